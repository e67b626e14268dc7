#!/usr/bin/env bash
# Pictures of the screens as an operator meets them, taken on a real X server (Xvfb) from the
# launcher's own windows: the report dialog, the progress window during a run, the question and
# message after it, the costing preview and the allowance code mapping form.
#   tools/screenshots/screens.sh [BUILD_DIR] [TAG]
# writes screen-<name>-<TAG>.png (TAG default "now") into this folder. Needs xvfb, x11-apps (xwd),
# xdotool and netpbm; none of them is needed by the program or its tests.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
tag="${2:-now}"
program="$build/bin/tarnotable"
work=$(mktemp -d)
display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY="$display" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$work/runtime"
sleep 1

# A window by its title, waiting up to 60 s for it.
window() { timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
# The window as a PNG.
shoot() {
  sleep 0.7
  xwd -silent -id "$1" | xwdtopnm 2>/dev/null | pnmtopng >"$here/screen-$2-$tag.png"
  echo "$here/screen-$2-$tag.png"
}
# A key to a window, through the X server's test extension, as typed on the keyboard.
key() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key "$2"
}

# A company large enough that the run shows its progress for a while.
"$program" demo-db "$work/company.db" --employees 1500 --year 2025 --seed 7 >/dev/null
context=(--db "$work/company.db" --user ADMIN --year 2025 --month 12 --company "Lion City Precision Engineering Pte Ltd"
  --reports-root "$work/REPORTS" --templates "$build/bin/RPT")

"$program" dialog "${context[@]}" &
app=$!
dialog=$(window "Pivot Table Report")
shoot "$dialog" dialog
# Process over the whole year: the progress window, then the question after the workbook.
key "$dialog" alt+p
progress=$(window "Progress Bar")
sleep 1.5
shoot "$progress" progress
question=$(timeout 600 xdotool search --sync --onlyvisible --name "^tarnotable\$" | head -1)
shoot "$question" open-question
key "$question" y
sleep 1.5
if message=$(timeout 5 xdotool search --sync --onlyvisible --name "^tarnotable\$" | head -1) && [ -n "$message" ]; then
  shoot "$message" open-answer
  key "$message" Return
fi
# Report: the costing preview of December.
sleep 1
key "$dialog" alt+r
preview=$(timeout 300 xdotool search --sync --onlyvisible --name "^Report$" | head -1)
shoot "$preview" preview
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=""

"$program" mapping "${context[@]}" &
app=$!
mapping=$(window "Allowance Code Mapping Setup")
shoot "$mapping" mapping
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=""
