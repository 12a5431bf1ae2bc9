#!/usr/bin/env bash
# Renders the application icon's PNG sizes from telvoro.svg (rsvg-convert, from librsvg2-bin).
# Run after changing the drawing; the PNGs are committed so that the build needs no renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 128 256; do
  rsvg-convert -w "$size" -h "$size" telvoro.svg -o "telvoro-$size.png"
done
