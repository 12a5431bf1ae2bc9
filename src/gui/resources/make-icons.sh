#!/usr/bin/env bash
# Draws the client's icons with ImageMagick. Run once after changing a drawing; the PNGs are
# committed so that the build needs no ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/icons"
blue='#2f6fb5'; green='#3a9a4a'; red='#c8383a'; orange='#e08a1e'; grey='#5a6470'
c() { convert -size "$1" xc:none -strokewidth 2 "${@:2}"; }

# Application and tray: a speech bubble with three dots.
c 64x64 -fill "$blue" -draw 'roundrectangle 4,6 60,46 10,10' -draw 'polygon 16,44 14,60 30,44' \
  -fill white -draw 'circle 18,26 22,26' -draw 'circle 32,26 36,26' -draw 'circle 46,26 50,26' app.png
# Sign-in: a person.
c 32x32 -fill "$blue" -draw 'circle 16,10 16,4' -draw 'roundrectangle 6,17 26,30 6,6' login.png
# Bill query: a sheet with lines.
c 32x32 -fill white -stroke "$grey" -draw 'rectangle 7,3 25,29' -stroke "$blue" \
  -draw 'line 11,10 21,10' -draw 'line 11,15 21,15' -draw 'line 11,20 21,20' -draw 'line 11,25 17,25' bill.png
# Balance refresh: a coin with a yuan-like cross.
c 32x32 -fill "$orange" -stroke '#9a5a0a' -draw 'circle 16,16 16,3' -stroke white -strokewidth 3 \
  -draw 'line 11,9 16,15' -draw 'line 21,9 16,15' -draw 'line 16,15 16,25' -draw 'line 11,18 21,18' balance.png
# Sub-accounts: two persons.
c 32x32 -fill "$green" -draw 'circle 11,10 11,5' -draw 'roundrectangle 3,16 19,28 5,5' \
  -fill "$blue" -draw 'circle 22,12 22,7' -draw 'roundrectangle 14,18 30,30 5,5' subaccount.png
# Templates: a bubble with lines.
c 32x32 -fill "$green" -draw 'roundrectangle 3,4 29,22 5,5' -draw 'polygon 8,21 7,29 15,21' \
  -stroke white -draw 'line 8,10 24,10' -draw 'line 8,16 20,16' notes.png
# Settings: a cog.
c 32x32 -fill "$grey" -draw 'circle 16,16 16,5' -strokewidth 5 -stroke "$grey" \
  -draw 'line 16,2 16,30' -draw 'line 2,16 30,16' -draw 'line 6,6 26,26' -draw 'line 26,6 6,26' \
  -strokewidth 1 -stroke none -fill white -draw 'circle 16,16 16,11' setting.png
# Exit: a power symbol.
c 32x32 -fill none -stroke "$red" -strokewidth 3 -draw 'arc 5,5 27,27 -60,240' -draw 'line 16,3 16,15' exit.png
# Remove the shown account: a red cross.
c 16x16 -stroke "$red" -strokewidth 2.5 -draw 'line 3,3 13,13' -draw 'line 13,3 3,13' delete.png
# Service chat: a small bubble.
c 16x16 -fill "$blue" -draw 'roundrectangle 1,2 15,11 3,3' -draw 'polygon 4,10 3,15 8,10' qq.png
# Service button background, 77 by 22: a rounded bar with a bubble at its left.
c 77x22 -fill '#e8f0fa' -stroke "$blue" -strokewidth 1 -draw 'roundrectangle 0,0 76,21 5,5' \
  -stroke none -fill "$blue" -draw 'roundrectangle 5,5 19,14 3,3' -draw 'polygon 8,13 7,18 12,13' \
  -fill white -draw 'circle 9,9 10,9' -draw 'circle 12,9 13,9' -draw 'circle 15,9 16,9' serviceqq.png
