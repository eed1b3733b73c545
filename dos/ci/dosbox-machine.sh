# shellcheck shell=bash
# Sourced by dos/ci/run-dosbox.sh (the checks) and scripts/dosbox.sh (to watch), so that both
# start DOSBox as the machine the driver expects: a VGA-only adapter, no sound, no joystick or
# serial ports, XMS without EMS or upper memory.
#
# dosbox_conf DRIVE prints the configuration; its [autoexec] mounts DRIVE as C: and goes
# there, and the caller appends the lines to run.
dosbox_conf() { # DRIVE
    cat << EOF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=vgaonly
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[dos]
xms=true
ems=false
umb=false
[autoexec]
mount c "$1"
c:
EOF
}
