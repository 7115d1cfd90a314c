#!/usr/bin/env bash
# Window smoke test under Xvfb: the window opens 1440x900 centred and loads the
# interface from the embedded files; a close click is held back until the page
# answers with app_exit (exit 0); with a page that never answers, the watchdog
# exits 0 about 8 s after the click.
#   smoke.sh <vireta executable> <vireta_xwin> <vireta_drag_source>
set -euo pipefail
exe=$1 xwin=$2 drag=$3
work=$(mktemp -d)
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

failures=0
check() { if eval "$2"; then echo "ok - $1"; else echo "not ok - $1"; failures=$((failures + 1)); fi; }

# Starts the app with a private HOME and offline network; prints the window line.
start_app() {
  local home="$work/home-$1"; shift
  mkdir -p "$home"
  env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_CONFIG_HOME="$home/config" http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 \
    "$@" "$exe" >"$home/out.log" 2>&1 &
  app=$!
  win=""
  for _ in $(seq 300); do
    win=$("$xwin" find Vireta 2>/dev/null) && break
    sleep 0.1
  done
}

# 1. Geometry, embedded page, close handshake answered by the page. The page
# renders only once its start-up has registered the close handler.
ready_probe="(function poll(){if(document.getElementById('root').children.length)fetch('vireta://app/__ipc/test_log',{method:'POST',body:JSON.stringify({text:'page ready'})});else setTimeout(poll,50);})();"
start_app answered VIRETA_TEST_PAGE_SCRIPT="$ready_probe"
check "window appears" '[ -n "$win" ]'
for _ in $(seq 300); do grep -q 'vireta-test: page ready' "$work/home-answered/out.log" && break; sleep 0.1; done
check "page starts up from the embedded files" "grep -q 'vireta-test: page ready' '$work/home-answered/out.log'"
# Geometry once the window is mapped and placed (a busy machine can show the
# X window at 0,0 for a moment before GTK moves it).
win=$("$xwin" find Vireta 2>/dev/null || true)
read -r id x y w h <<<"${win:-0 0 0 0 0}"
check "window is 1440x900 (got ${w}x${h})" '[ "$w" = 1440 ] && [ "$h" = 900 ]'
check "window is centred (got $x,$y)" '[ "$x" = 240 ] && [ "$y" = 90 ]'
start=$(date +%s%N)
"$xwin" close "$id"
"$xwin" close "$id"
code=0; wait "$app" || code=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
check "closed by the page's app_exit with 0 (code $code after ${took} ms)" '[ "$code" = 0 ] && [ "$took" -lt 7500 ]'

# 2. A page that never answers: the watchdog ends the process.
start_app silent VIRETA_TEST_SILENT_PAGE=1
read -r id x y w h <<<"${win:-0 0 0 0 0}"
sleep 2
start=$(date +%s%N)
"$xwin" close "$id"
sleep 1
check "close is held back while the page is silent" 'kill -0 "$app" 2>/dev/null'
code=0; wait "$app" || code=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
check "watchdog exits 0 about 8 s after the close (code $code after ${took} ms)" \
  '[ "$code" = 0 ] && [ "$took" -ge 7500 ] && [ "$took" -lt 12000 ]'

# 3. The window's channel, driven from inside the page.
probe=$(cat "$(dirname "$0")/channel_probe.js")
start_app probe VIRETA_TEST_PAGE_SCRIPT="$probe"
for _ in $(seq 300); do grep -q 'probe done' "$work/home-probe/out.log" && break; sleep 0.1; done
probe_out=$(grep -o 'vireta-test: .*' "$work/home-probe/out.log" | sed 's/^vireta-test: //' || true)
echo "$probe_out" | grep -E '^(not )?ok - ' || true
probe_ok=$(echo "$probe_out" | grep -c '^ok - ' || true)
check "page probe finished" 'echo "$probe_out" | grep -q "probe done"'
check "channel probe: all checks pass ($probe_ok ok)" '! echo "$probe_out" | grep -q "^not ok" && [ "$probe_ok" -ge 8 ]'
kill -TERM "$app"; sleep 0.2
"$xwin" find Vireta >/dev/null 2>&1 && "$xwin" close "$("$xwin" find Vireta | cut -d" " -f1)" || true
wait "$app" 2>/dev/null || true

# 4. A file dragged from another program onto the window reaches the page as
# an event with its path (the web view itself hides dropped files from pages).
dropped="$work/muestra 1.tif"
echo data >"$dropped"
listener="window.addEventListener('vireta-native',(e)=>{if(e.detail.event==='files-dropped')fetch('vireta://app/__ipc/test_log',{method:'POST',body:JSON.stringify({text:'dropped '+JSON.stringify(e.detail.payload.paths)})});});"
start_app drop VIRETA_TEST_PAGE_SCRIPT="$listener"
read -r id x y w h <<<"${win:-0 0 0 0 0}"
sleep 2
"$drag" "$dropped" & source_pid=$!
for _ in $(seq 50); do "$xwin" find drag-source >/dev/null 2>&1 && break; sleep 0.1; done
read -r sid sx sy sw sh <<<"$("$xwin" find drag-source || echo 0 0 0 0 0)"
xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((sx + sw / 2 + step * 40)) $((sy + sh / 2 + step * 40)); sleep 0.05
done
xdotool mousemove $((x + w / 2)) $((y + h / 2)); sleep 0.3
xdotool mousemove $((x + w / 2 + 10)) $((y + h / 2 + 10)); sleep 0.3
xdotool mouseup 1
for _ in $(seq 100); do grep -q 'vireta-test: dropped' "$work/home-drop/out.log" && break; sleep 0.1; done
check "dropped file reaches the page with its path" "grep -qF 'dropped [\"$dropped\"]' \"$work/home-drop/out.log\""
kill "$source_pid" 2>/dev/null || true
kill -9 "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true

echo "$(( 9 - failures )) passed, $failures failed"
[ "$failures" -eq 0 ]
