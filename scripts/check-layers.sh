#!/usr/bin/env bash
# Checks that modules include only what lies below them (docs/modules.md).
# Prints each offending include and exits non-zero when there is one.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
fail=0

# rule <folder> <find options> <forbidden include pattern (ERE)> <why>
rule() {
  local dir="$1" depth="$2" pattern="$3" why="$4"
  [ -d "$dir" ] || return 0
  local hits
  hits=$(find "$dir" $depth -type f \( -name '*.h' -o -name '*.cpp' \) -not -path '*/tests/*' -not -path '*/bench/*' -print0 2>/dev/null \
         | xargs -0 -r grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "layering: $why"; echo "$hits" | sed 's/^/  /'; fail=1
  fi
}

rule platform "" "common/|capture/|service/|calibration/|frontend/|recorder/|controlpanel/|outside/" \
  "the platform layer depends on nothing of the suite"
rule platform/base "" "Qt(Gui|Widgets|Network)|Q(Image|Painter|Widget|Pixmap)\\b|platform/(system|gdi|gdiplus|ui|net|media)/" \
  "platform/base is the bottom layer and links no GUI"
rule capture/richtext "" "capture/(model|document|render|view|frame|app|gallery|calibration)/|QtWidgets|Q(Widget|Dialog|TextEdit)\\b|platform/ui/" \
  "the rich-text layout and editor lie below the page object model, which makes hidden editors"
rule capture/model "" "capture/(document|render|view|frame|app|gallery|calibration)/|QtWidgets|Q(Widget|Dialog)\\b|platform/ui/" \
  "the page object model lies below the document, rendering and views"
rule capture/document "" "capture/(render|view|frame|app)/" "the document lies below rendering and views"
rule capture/render "" "capture/(view|frame|app)/" "rendering lies below the views"
rule capture/view "" "capture/(frame|app)/" "the views lie below the frame"
rule capture/frame "" "capture/app/" "the frame lies below the application"
rule capture/meetings/records "" "Qt|Q[A-Z][A-Za-z]+\\b|platform/(ui|gdi|gdiplus|net)/" \
  "the meeting records are a GUI-free protocol library"
rule common/protocol "" "Qt|Q[A-Z][A-Za-z]+\\b|platform/(ui|gdi|gdiplus|net)/" \
  "the device-service protocol is a GUI-free library"
rule service "" "QtWidgets|QtGui|Q(Widget|Image|Painter|GuiApplication|Application)\\b|platform/(ui|gdi|gdiplus)/|calibration/screens/" \
  "the device service links no display library"
rule calibration "-maxdepth 1" "QtWidgets|QtGui|Q(Widget|Image|Painter|GuiApplication|Application)\\b|platform/(ui|gdi|gdiplus)/" \
  "the calibration core is headless (the service links it)"

[ $fail -eq 0 ] && echo "layering: ok"
exit $fail
