#!/usr/bin/env bash
# Checks that every folder includes only what it may (docs/layers.md explains each rule).
# Two kinds of rules:
#   allow <folder> "<folders it may include besides itself>"   every folder with sources has one;
#   rule <folder> <find options> <forbidden include (ERE)> <why>  libraries a folder must not use.
# A folder's own subfolders with rules of their own are checked by those. Tests, benchmarks,
# fuzz targets and test helpers (tests/, bench/, fuzz/, testing/) are not checked.
# Prints each offending include and exits non-zero when there is one.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
fail=0
tops="platform common capture service calibration frontend recorder controlpanel outside"

# --- what each folder may include ("platform/*": any platform folder)
allowed=()
allow() { allowed+=("$1|$2"); }

allow platform/base ""
allow platform/system "platform/base platform/sandbox"
allow platform/sandbox ""
allow platform/gdi "platform/base"
allow platform/gdiplus "platform/base platform/gdi platform/system"
allow platform/gdiplus/metafileplayer "platform/base platform/gdi platform/gdiplus platform/sandbox"
allow platform/richtext "platform/base platform/gdi"
allow platform/net "platform/base platform/system"
allow platform/ui "platform/base platform/system platform/gdi platform/richtext"
allow platform/print "platform/base platform/gdi"
allow platform/media "platform/base platform/system platform/gdi platform/ui platform/sound"
allow platform/media/movieplayer "platform/base platform/media platform/sandbox"
allow platform/sound "platform/base"

allow outside/bluetooth "platform/base"
allow outside/hidreceiver "platform/base"
allow outside/oem "platform/base"
allow outside/pdf "platform/base platform/system"
allow outside/pendevice "platform/base platform/system"
allow outside/meetingserver "common/meetingrecords platform/base platform/system platform/net"
allow outside/website ""
allow outside/teamspot "platform/base platform/system"

allow common/protocol "platform/base"
allow common/meetingrecords "platform/base"
allow common "common/protocol outside/oem platform/base platform/system"
allow calibration "common common/protocol platform/base platform/system"
allow calibration/screens "calibration common platform/*"
allow calibration/library "calibration calibration/screens common platform/*"
allow service "calibration common common/protocol outside/hidreceiver outside/pendevice platform/base platform/system"
allow frontend "calibration calibration/screens common common/protocol outside/bluetooth platform/*"
allow controlpanel "calibration calibration/screens common platform/*"
allow recorder "platform/base platform/system platform/gdi platform/ui platform/media"

allow capture/meetings/pac "platform/base platform/system platform/sandbox"
allow capture/meetings "common/meetingrecords capture/meetings/pac platform/base platform/system platform/net"
allow capture/meetings/dialogs "capture/meetings common/meetingrecords platform/*"
allow capture/resources "platform/base"
allow capture/richtext "platform/base platform/gdi platform/gdiplus platform/richtext"
allow capture/model "capture/richtext platform/base platform/gdi platform/gdiplus platform/richtext"
allow capture/outbox "capture/model common/meetingrecords platform/base"
allow capture/document "capture/model capture/outbox capture/richtext capture/meetings common/meetingrecords common/protocol platform/*"
allow capture/render "capture/document capture/model capture/richtext outside/pdf platform/*"
allow capture/view "capture/render capture/document capture/model capture/richtext capture/resources common common/protocol platform/*"
allow capture/gallery "platform/*"
allow capture/calibration "calibration common common/protocol platform/*"
allow capture/frame "capture/view capture/render capture/document capture/model capture/richtext capture/resources capture/gallery capture/calibration capture/meetings capture/meetings/dialogs common/meetingrecords common common/protocol recorder platform/*"
allow capture/app "capture/frame capture/view capture/render capture/document capture/model capture/richtext capture/resources capture/gallery capture/calibration capture/meetings capture/meetings/dialogs common/meetingrecords common common/protocol recorder platform/*"

# shellcheck disable=SC2086
sources=$(find $tops -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -not -path '*/tests/*' \
            -not -path '*/bench/*' -not -path '*/fuzz/*' -not -path '*/testing/*' 2>/dev/null | sort)
hits=$(printf '%s\n' "$sources" | tr '\n' '\0' | xargs -0 -r grep -HnE \
         "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(echo "$tops" | tr ' ' '|'))/" 2>/dev/null)
report=$( { printf '%s\n' "${allowed[@]}" | sed 's/^/R|/'; printf '%s\n' "$sources" | sed 's/^/S|/';
            printf '%s\n' "$hits" | sed 's/^/I|/'; } | awk -F'|' '
  function folder_of(path,   best, f) {
    best = ""
    for (f in allowedOf)
      if ((path == f || index(path, f "/") == 1) && length(f) > length(best)) best = f
    return best
  }
  function dir_of(path) { sub(/\/[^\/]*$/, "", path); return path }
  function may(from, to,   n, i, list) {
    if (from == to) return 1
    n = split(allowedOf[from], list, " ")
    for (i = 1; i <= n; ++i) {
      if (list[i] == to) return 1
      if (list[i] ~ /\/\*$/ && index(to, substr(list[i], 1, length(list[i]) - 1)) == 1) return 1
    }
    return 0
  }
  $1 == "R" { allowedOf[$2] = $3; next }
  $1 == "S" {
    f = folder_of(dir_of($2))
    if (f == "" && !(dir_of($2) in seen)) { seen[dir_of($2)] = 1; print "no rule for the folder " dir_of($2) }
    next
  }
  $1 == "I" {
    line = substr($0, 3)
    split(line, parts, ":")
    from = folder_of(dir_of(parts[1]))
    target = line; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
    to = folder_of(dir_of(target))
    if (from != "" && to != "" && !may(from, to))
      print from " may not include " to ": " line
  }')
if [ -n "$report" ]; then
  echo "layering: folders include only what docs/layers.md allows them"
  echo "$report" | sed 's/^/  /'
  fail=1
fi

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

rule platform/base "" "Qt(Gui|Widgets|Network)|Q(Image|Painter|Widget|Pixmap)\\b" \
  "platform/base is the bottom layer and links no GUI"
rule platform/system "" "Qt(Gui|Widgets|Network)|Q(Image|Painter|Widget|Pixmap|GuiApplication|Application)\\b" \
  "platform/system wraps system services and links no GUI"
rule platform/sandbox "" "Qt|Q[A-Z][A-Za-z]+\\b" \
  "the confinement of helper programs links no Qt"
rule capture/richtext "" "QtWidgets|Q(Widget|Dialog|TextEdit)\\b" \
  "the rich-text layout and editor lie below the page object model, which makes hidden editors"
rule capture/model "" "QtWidgets|Q(Widget|Dialog)\\b" \
  "the page object model lies below the document, rendering and views"
rule common/meetingrecords "" "Qt|Q[A-Z][A-Za-z]+\\b" \
  "the meeting records are a GUI-free protocol library"
rule capture/outbox "" "Qt|Q[A-Z][A-Za-z]+\\b" \
  "the meeting outbox only turns changes into records: no Qt"
rule capture/meetings "-maxdepth 1" "QtWidgets|QtGui|Q(Widget|Dialog|Image|Painter|GuiApplication|Application)\\b" \
  "the meeting session is a transport and a protocol: it uses no widgets"
rule common/protocol "" "Qt|Q[A-Z][A-Za-z]+\\b" \
  "the device-service protocol is a GUI-free library"
rule service "" "QtWidgets|QtGui|Q(Widget|Image|Painter|GuiApplication|Application)\\b" \
  "the device service links no display library"
rule calibration "-maxdepth 1" "QtWidgets|QtGui|Q(Widget|Image|Painter|GuiApplication|Application)\\b" \
  "the calibration core is headless (the service links it)"

# --- the document's rooms see the main window only through the roles they use (Host*.h); the
# whole host interface, WBDocHost.h, is for the document's own sources (WBDoc*).
hosts=$(grep -lE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"capture/document/WBDocHost\.h"' \
          capture/document/*.h capture/document/*.cpp 2>/dev/null | grep -vE '/WBDoc[A-Za-z]*\.(h|cpp)$')
if [ -n "$hosts" ]; then
  echo "layering: a room of the document includes the whole host interface (WBDocHost.h)"
  echo "$hosts" | sed 's/^/  /'
  fail=1
fi

# --- no module's tests or fuzz targets link a module built on it: such a test-only circle lets
# a module's tests reach upward past the layers above. Read from each kavro_module call's DEPS
# and TEST_DEPS.
# shellcheck disable=SC2086
circles=$(find $tops -name CMakeLists.txt -print0 2>/dev/null | sort -z | xargs -0 -r cat | awk '
  function add(word) {
    if (word ~ /^(DEPS|TEST_DEPS|PROGRAM_DEPS|OUTPUT_NAME|PROGRAM)$/) { mode = word; return }
    if (word ~ /^(SHARED|GUI_TESTS|WIDGET_TESTS)$/) { mode = ""; return }
    if (target == "") { target = word; return }
    if (mode == "DEPS") deps[target] = deps[target] " " word
    else if (mode == "TEST_DEPS") testDeps[target] = testDeps[target] " " word
  }
  # True when module reaches goal through its DEPS.
  function reaches(module, goal,   n, i, list) {
    if (module == goal) return 1
    if (module in seen) return 0
    seen[module] = 1
    n = split(deps[module], list, " ")
    for (i = 1; i <= n; ++i) if (reaches(list[i], goal)) return 1
    return 0
  }
  {
    line = $0; sub(/#.*/, "", line)
    if (!inCall) {
      if (line !~ /^[[:space:]]*kavro_module\(/) next
      sub(/^[[:space:]]*kavro_module\(/, "", line); inCall = 1; target = ""; mode = ""
    }
    done = sub(/\).*/, "", line)
    n = split(line, words, /[[:space:]]+/)
    for (i = 1; i <= n; ++i) if (words[i] != "") add(words[i])
    if (done) inCall = 0
  }
  END {
    for (m in testDeps) {
      n = split(testDeps[m], list, " ")
      for (i = 1; i <= n; ++i) {
        delete seen
        if (reaches(list[i], m)) print m "'"'"'s tests link " list[i] ", which is built on it"
      }
    }
  }')
if [ -n "$circles" ]; then
  echo "layering: a module's tests link only modules below it"
  echo "$circles" | sed 's/^/  /'
  fail=1
fi

[ $fail -eq 0 ] && echo "layering: ok"
exit $fail
