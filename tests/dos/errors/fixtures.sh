#!/bin/bash
# The files of hostile.txt's command lines, written into the DOS drive DRIVE (which holds the
# DOS folder, VGACELL.DRV among it): sessions too long or too odd to keep in the tree, and a
# driver image whose entry table is zeroed.
#   fixtures.sh DRIVE
set -euo pipefail
drive=$1
sessions=$drive/SESS
mkdir -p "$sessions"

repeat() { # COUNT CHARACTER
    head -c "$1" /dev/zero | tr '\0' "$2"
}

# 65,536 calls, then a bad line: its number needs more than 16 bits.
awk 'BEGIN { for (i = 0; i < 65536; ++i) print "Nop"; print "Bogus" }' > "$sessions/NOPS.TXT"
# A comment of 100 KB: the line buffer need not hold what no one reads.
{ printf 'Nop # '; repeat 100000 c; printf '\n'; } > "$sessions/LONGCOM.TXT"
# 4,095 bytes before the CR LF: as much as the line buffer holds, the CR not counted.
{ printf 'Nop'; repeat 4092 ' '; printf '\r\n'; } > "$sessions/EDGE.TXT"
# 10 KB of text in one line: more than the line buffer holds.
{ printf 'WriteText "'; repeat 10000 x; printf '" 7\n'; } > "$sessions/LONGTEXT.TXT"
printf 'Nop\0\n' > "$sessions/NULBYTE.TXT"
printf 'Nop\r\nNop\r\n\032' > "$sessions/CTRLZ.TXT"

# VGACELL.DRV with its 26 entry pointers zeroed (the relocation still adds the load segment).
module=$(( $(od -An -tu2 -j8 -N2 "$drive/VGACELL.DRV") * 16 ))
cp "$drive/VGACELL.DRV" "$drive/ZEROED.DRV"
dd if=/dev/zero of="$drive/ZEROED.DRV" bs=1 seek="$module" count=104 conv=notrunc status=none

# A full disk: a 360 KB floppy image (mounted as D: by run-dosbox.sh) and a session whose
# results take more.
awk 'BEGIN { for (i = 0; i < 6000; ++i) print "GetInfo" }' > "$sessions/FULL.TXT"
rm -f "$drive/../full.img"
mformat -C -f 360 -i "$drive/../full.img" ::
