#!/usr/bin/env bash
# The documents view in the real window under Xvfb: a stored PDF is drawn page by
# page in the viewer, and a fact's page button brings its page to the top. Leaves a
# screenshot when VIRETA_WINDOW_SHOTS names a folder.
#   documents_window.sh <vireta executable>
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb=""
app=""
. "$here/winkit.sh"
cleanup() {
  [ -n "$app" ] && end_group "$app"
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work/xvfb.log"

failures=0
check() { if eval "$2"; then echo "ok - $1"; else echo "not ok - $1"; failures=$((failures + 1)); fi; }

pdf=$(python3 "$here/documents_pdf.py" 6)
probe=$(sed "s|__PDF__|$pdf|" "$here/documents_probe.js")
home="$work/home"
mkdir -p "$home/Documents"
setsid env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_CONFIG_HOME="$home/config" http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 \
  VIRETA_TEST_PAGE_SCRIPT="$probe" "$exe" >"$work/out.log" 2>&1 &
app=$!
wait_for "grep -qE 'vireta-test: documents (ready|failed)' '$work/out.log' || ! kill -0 $app 2>/dev/null" || true
grep -o 'vireta-test: .*' "$work/out.log" | grep -v 'page ready' || true
read -r pages ink <<<"$(sed -n 's/.*vireta-test: pages \([0-9]*\) ink \([0-9]*\).*/\1 \2/p' "$work/out.log" | tail -1)"
read -r offset ink4 <<<"$(sed -n 's/.*vireta-test: page 4 offset \([0-9]*\) ink \([0-9]*\).*/\1 \2/p' "$work/out.log" | tail -1)"
check "the viewer has a place for each of the 6 pages (got ${pages:-none})" '[ "${pages:-0}" = 6 ]'
check "the first page is drawn with its text (${ink:-0} dark pixels)" '[ "${ink:-0}" -gt 200 ]'
check "the page button brings page 4 to the top (offset ${offset:-none} px)" '[ -n "${offset:-}" ] && [ "$offset" -le 20 ]'
check "page 4 is drawn (${ink4:-0} dark pixels)" '[ "${ink4:-0}" -gt 200 ]'
if [ -n "${VIRETA_WINDOW_SHOTS:-}" ]; then
  mkdir -p "$VIRETA_WINDOW_SHOTS"
  import -window root "$VIRETA_WINDOW_SHOTS/documents-window.png" 2>/dev/null || true
fi
end_group "$app"
wait "$app" 2>/dev/null || true
app=""

echo "$(( 4 - failures )) passed, $failures failed"
[ "$failures" -eq 0 ]
