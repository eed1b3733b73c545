#!/usr/bin/env bash
# Remakes the shipped raw fonts from Terminus Font (SIL OFL 1.1), as Debian's
# console-setup-linux package ships it in PSF form with Unicode tables:
#   terminus-derived-8x14.fnt, -8x16.fnt   glyphs put in code page 437 order
#   terminus-derived-8x19.fnt              the 16-line glyphs padded to 19 lines, shades,
#                                          box drawing and blocks continued into the added lines
#   terminus-derived-8x8.fnt               derived from the 14-line glyphs by make_8x8.py
# usage: fonts/make-fonts.sh [VGACELL_BINARY]   (default build/vgacell)
set -euo pipefail
cd "$(dirname "$0")"
vgacell=$(realpath "${1:-../build/vgacell}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download console-setup-linux >/dev/null && dpkg-deb -x console-setup-linux_*.deb x)
fonts="$work/x/usr/share/consolefonts"
for height in 14 16; do
  # FullGreek has the double box lines; Uni2 fills the few codes it lacks.
  zcat "$fonts/FullGreek-Terminus$height.psf.gz" > "$work/full$height.psf"
  zcat "$fonts/Uni2-Terminus$height.psf.gz" > "$work/uni$height.psf"
  "$vgacell" font import "$work/full$height.psf" "$work/uni$height.psf" --cp437 \
    -o "terminus-derived-8x$height.fnt"
done
"$vgacell" font import "$work/full16.psf" "$work/uni16.psf" --cp437 --height 19 --join-lines \
  -o terminus-derived-8x19.fnt
python3 make_8x8.py terminus-derived-8x14.fnt terminus-derived-8x8.fnt
ls -l terminus-derived-*.fnt
