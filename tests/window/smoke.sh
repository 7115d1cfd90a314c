#!/usr/bin/env bash
# Window smoke test under Xvfb: the window opens 1440x900 centred and loads the
# interface from the embedded files; a close click is held back until the page
# answers with app_exit (exit 0); with a page that never answers, the watchdog
# (shortened through the test build's seam) ends the process with 0.
# Every step waits for what it needs to see, never for a fixed time.
#   smoke.sh <vireta executable> <vireta_xwin> <vireta_drag_source>
set -euo pipefail
exe=$1 xwin=$2 drag=$3
work=$(mktemp -d)
xvfb=""
groups=()
. "$(dirname "$0")/winkit.sh"
cleanup() {
  for g in "${groups[@]}"; do end_group "$g"; done
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if ! start_xvfb "$work/xvfb.log"; then
  echo "0 passed, 1 failed"
  exit 1
fi

passes=0 failures=0
check() {
  if eval "$2"; then
    echo "ok - $1"; passes=$((passes + 1))
  else
    echo "not ok - $1"; failures=$((failures + 1))
    # The app's own output says why it ended; the folder is gone after the test.
    if [ -n "${log:-}" ] && [ -f "$log" ]; then sed 's/^/#   /' "$log" | tail -n 20; fi
  fi
}
watchdog_line='la página no respondió al pedido de cierre'

# Reports "page ready" through the channel once the interface has rendered, which
# happens only after its start-up has registered the close handler.
ready_probe="(function poll(){if(document.getElementById('root').children.length)fetch('vireta://app/__ipc/test_log',{method:'POST',body:JSON.stringify({text:'page ready'})});else setTimeout(poll,50);})();"

# Starts the app with a private HOME and offline network, then waits for its
# window and for the page to report ready. Sets app, log and win.
start_app() {
  local home="$work/home-$1"; shift
  mkdir -p "$home"
  log="$home/out.log"
  setsid env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_CONFIG_HOME="$home/config" http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 \
    "$@" "$exe" >"$log" 2>&1 &
  app=$!
  groups+=("$app")
  wait_for "grep -q 'vireta-test: page ready' '$log' || ! kill -0 $app 2>/dev/null" || true
  win=$("$xwin" find Vireta 2>/dev/null || true)
}

# 1. Geometry, embedded page, close handshake answered by the page.
start_app answered VIRETA_TEST_PAGE_SCRIPT="$ready_probe"
check "page starts up from the embedded files" "grep -q 'vireta-test: page ready' '$log'"
check "window appears" '[ -n "$win" ]'
read -r id x y w h <<<"${win:-0 0 0 0 0}"
check "window is 1440x900 (got ${w}x${h})" '[ "$w" = 1440 ] && [ "$h" = 900 ]'
check "window is centred (got $x,$y)" '[ "$x" = 240 ] && [ "$y" = 90 ]'
icons=$(xprop -len 1000000 -id "${id:-0}" -notype _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ' || true)
check "window carries its icon at 32, 128 and 256 px (got ${icons:-none})" \
  '[ "$icons" = "Icon (32 x 32) Icon (128 x 128) Icon (256 x 256) " ]'
"$xwin" close "$id"
"$xwin" close "$id"
code=0; wait "$app" || code=$?
check "closed by the page's app_exit with 0 (code $code), not by the watchdog" \
  "[ '$code' = 0 ] && ! grep -q '$watchdog_line' '$log'"

# 2. A page that never answers: the close is held back until the watchdog ends
# the process, which it says on its way out.
start_app silent VIRETA_TEST_SILENT_PAGE=1 VIRETA_TEST_EXIT_WATCHDOG_MS=1000 VIRETA_TEST_PAGE_SCRIPT="$ready_probe"
read -r id x y w h <<<"${win:-0 0 0 0 0}"
"$xwin" close "$id"
code=0; wait "$app" || code=$?
check "close held back until the watchdog ended the process with 0 (code $code)" \
  "[ '$code' = 0 ] && [ \$(grep -c '$watchdog_line' '$log') = 1 ]"

# 3. The window's channel, driven from inside the page.
probe=$(cat "$(dirname "$0")/channel_probe.js")
start_app probe VIRETA_TEST_PAGE_SCRIPT="$ready_probe$probe" VIRETA_TEST_EXIT_WATCHDOG_MS=2000
wait_for "grep -q 'probe done' '$log' || ! kill -0 $app 2>/dev/null" || true
probe_out=$(grep -o 'vireta-test: .*' "$log" | sed 's/^vireta-test: //' || true)
echo "$probe_out" | grep -E '^(not )?ok - ' || true
probe_ok=$(echo "$probe_out" | grep -c '^ok - ' || true)
check "page probe finished" 'echo "$probe_out" | grep -q "probe done"'
check "channel probe: all checks pass ($probe_ok ok)" '! echo "$probe_out" | grep -q "^not ok" && [ "$probe_ok" -ge 8 ]'
kill -TERM "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true

# 4. A file dragged from another program onto the window reaches the page as
# an event with its path (the web view itself hides dropped files from pages).
# The page reports when the drag first moves over it; the source reports when
# its drag has begun.
dropped="$work/muestra 1.tif"
echo data >"$dropped"
listener="let over=false;const say=(t)=>fetch('vireta://app/__ipc/test_log',{method:'POST',body:JSON.stringify({text:t})});for(const t of ['dragenter','dragover'])window.addEventListener(t,()=>{if(!over){over=true;say('drag over');}},true);window.addEventListener('vireta-native',(e)=>{if(e.detail.event==='files-dropped')say('dropped '+JSON.stringify(e.detail.payload.paths));});"
start_app drop VIRETA_TEST_PAGE_SCRIPT="$listener$ready_probe" VIRETA_TEST_EXIT_WATCHDOG_MS=2000
read -r id x y w h <<<"${win:-0 0 0 0 0}"
"$drag" "$dropped" >"$work/drag.log" 2>&1 & source_pid=$!
# Found by its title the window may not be mapped yet, and a press before it is lands nowhere.
wait_for "xdotool search --onlyvisible --name '^drag-source\$' >/dev/null 2>&1" || true
read -r sid sx sy sw sh <<<"$("$xwin" find drag-source || echo 0 0 0 0 0)"
# Press, then past the drag threshold a step at a time until the source says the drag
# began; a press the source never saw is let go and made again, within the budget.
end=$((SECONDS + WAIT_S))
until grep -q 'drag-begin' "$work/drag.log" || [ "$SECONDS" -ge "$end" ]; do
  xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) mousedown 1
  for step in $(seq 10); do
    xdotool mousemove $((sx + sw / 2 + step * 10)) $((sy + sh / 2 + step * 10))
    for _ in $(seq 20); do grep -q 'drag-begin' "$work/drag.log" && break 2; sleep 0.05; done
  done
  grep -q 'drag-begin' "$work/drag.log" || xdotool mouseup 1
done
# Over the window, wiggling until the page sees the drag.
wiggle=0
end=$((SECONDS + WAIT_S))
until grep -q 'vireta-test: drag over' "$log" || [ "$SECONDS" -ge "$end" ]; do
  wiggle=$((wiggle + 1))
  xdotool mousemove $((x + w / 2 + wiggle % 2 * 10)) $((y + h / 2 + wiggle % 2 * 10))
  for _ in $(seq 20); do grep -q 'vireta-test: drag over' "$log" && break; sleep 0.05; done
done
xdotool mouseup 1
wait_for "grep -q 'vireta-test: dropped' '$log'" || true
check "dropped file reaches the page with its path" "grep -qF 'dropped [\"$dropped\"]' \"$log\""
kill "$source_pid" 2>/dev/null || true
wait "$source_pid" 2>/dev/null || true
kill -TERM "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
