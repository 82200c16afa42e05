#!/usr/bin/env bash
# Draws the program's icon in the usual hicolor sizes (needs ImageMagick): a panel with three
# shaded bars, like the window's rows.
set -euo pipefail
cd "$(dirname "$0")/icons"
for size in 16 24 32 48 64 128 256; do
  s=$size
  u=$(( s / 16 > 0 ? s / 16 : 1 ))
  convert -size ${s}x${s} xc:none \
    -fill '#d4d0c8' -stroke '#808080' -strokewidth $u \
    -draw "roundrectangle $u,$u $((s - u - 1)),$((s - u - 1)) $((2 * u)),$((2 * u))" \
    -stroke none \
    -fill '#0000ff' -draw "rectangle $((3 * u)),$((3 * u)) $((11 * u)),$((5 * u))" \
    -fill '#5555ff' -draw "rectangle $((3 * u)),$((7 * u)) $((7 * u)),$((9 * u))" \
    -fill '#0000aa' -draw "rectangle $((3 * u)),$((11 * u)) $((13 * u)),$((13 * u))" \
    quillonscan-$s.png
done
# The Windows icon (program and installer) holds the sizes Windows picks from.
convert quillonscan-16.png quillonscan-24.png quillonscan-32.png quillonscan-48.png \
  quillonscan-256.png quillonscan.ico
