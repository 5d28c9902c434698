#!/usr/bin/env bash
# Draws the suite's own clip art (simple shapes and signs for the board) with ImageMagick.
# The pictures are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
draw() { # name, stroke width, then ImageMagick draw options
  local name="$1"; shift
  convert -size 256x256 xc:none -strokewidth 8 "$@" "$name.png"
}
draw circle        -fill '#e53935' -stroke '#8e1c1a' -draw 'circle 128,128 128,20'
draw square        -fill '#1e88e5' -stroke '#0d47a1' -draw 'rectangle 32,32 224,224'
draw triangle      -fill '#43a047' -stroke '#1b5e20' -draw 'polygon 128,24 232,224 24,224'
draw star          -fill '#fdd835' -stroke '#f57f17' -draw 'polygon 128,16 156,96 240,96 172,148 198,232 128,182 58,232 84,148 16,96 100,96'
draw hexagon       -fill '#8e24aa' -stroke '#4a148c' -draw 'polygon 128,20 222,74 222,182 128,236 34,182 34,74'
draw diamond       -fill '#00acc1' -stroke '#006064' -draw 'polygon 128,16 232,128 128,240 24,128'
draw heart         -fill '#d81b60' -stroke '#880e4f' -draw 'path "M 128,228 C 20,150 20,60 80,44 C 110,36 128,60 128,80 C 128,60 146,36 176,44 C 236,60 236,150 128,228 Z"'
draw arrow-right   -fill '#fb8c00' -stroke '#e65100' -draw 'polygon 20,100 150,100 150,40 236,128 150,216 150,156 20,156'
draw arrow-left    -fill '#fb8c00' -stroke '#e65100' -draw 'polygon 236,100 106,100 106,40 20,128 106,216 106,156 236,156'
draw arrow-up      -fill '#fb8c00' -stroke '#e65100' -draw 'polygon 100,236 100,106 40,106 128,20 216,106 156,106 156,236'
draw arrow-down    -fill '#fb8c00' -stroke '#e65100' -draw 'polygon 100,20 100,150 40,150 128,236 216,150 156,150 156,20'
draw check         -fill none -stroke '#2e7d32' -strokewidth 28 -draw 'polyline 36,136 100,200 220,60'
draw cross         -fill none -stroke '#c62828' -strokewidth 28 -draw 'line 48,48 208,208' -draw 'line 208,48 48,208'
draw plus          -fill '#3949ab' -stroke none -draw 'rectangle 108,32 148,224' -draw 'rectangle 32,108 224,148'
draw minus         -fill '#3949ab' -stroke none -draw 'rectangle 32,108 224,148'
draw equals        -fill '#3949ab' -stroke none -draw 'rectangle 32,80 224,116' -draw 'rectangle 32,140 224,176'
draw smiley        -fill '#ffeb3b' -stroke '#f9a825' -draw 'circle 128,128 128,16' -fill '#3e2723' -stroke none -draw 'circle 92,100 92,116' -draw 'circle 164,100 164,116' -fill none -stroke '#3e2723' -strokewidth 12 -draw 'arc 64,96 192,200 20,160'
draw sun           -fill '#ffca28' -stroke '#ff8f00' -draw 'circle 128,128 128,72' -strokewidth 14 -draw 'line 128,8 128,44' -draw 'line 128,212 128,248' -draw 'line 8,128 44,128' -draw 'line 212,128 248,128' -draw 'line 43,43 68,68' -draw 'line 188,188 213,213' -draw 'line 43,213 68,188' -draw 'line 188,68 213,43'
draw cloud         -fill '#eceff1' -stroke '#78909c' -draw 'circle 90,140 90,96' -draw 'circle 150,118 150,58' -draw 'circle 196,150 196,112' -stroke none -draw 'rectangle 60,150 210,186'
draw raindrop      -fill '#29b6f6' -stroke '#01579b' -draw 'path "M 128,20 C 150,80 210,130 200,170 C 190,220 150,240 128,240 C 106,240 66,220 56,170 C 46,130 106,80 128,20 Z"'
draw lightning     -fill '#ffd600' -stroke '#f57f17' -draw 'polygon 150,12 60,140 120,140 96,244 200,104 138,104'
draw house         -fill '#8d6e63' -stroke '#4e342e' -draw 'rectangle 56,120 200,232' -fill '#c62828' -draw 'polygon 128,24 232,124 24,124' -fill '#ffe082' -draw 'rectangle 108,164 148,232'
draw tree          -fill '#6d4c41' -stroke '#3e2723' -draw 'rectangle 112,170 144,240' -fill '#388e3c' -stroke '#1b5e20' -draw 'circle 128,104 128,16'
draw flag          -fill '#5d4037' -stroke none -draw 'rectangle 40,20 54,240' -fill '#e53935' -stroke '#b71c1c' -draw 'polygon 54,28 224,64 54,112'
draw speech-bubble -fill '#ffffff' -stroke '#455a64' -draw 'roundrectangle 20,28 236,172 30,30' -draw 'polygon 70,168 60,228 120,170'
draw light-bulb    -fill '#fff176' -stroke '#f9a825' -draw 'circle 128,100 128,24' -fill '#9e9e9e' -stroke '#616161' -draw 'rectangle 100,168 156,220'
