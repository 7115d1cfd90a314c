#!/usr/bin/env bash
# The update end to end in the real window under Xvfb, against the update-server
# stand-in: the menu's "Buscar actualizaciones…" (clicked with the X pointer)
# finds a newer signed version, installs it over a copy of the executable in a
# temporary folder, and "Reiniciar Vireta" starts the new executable while the
# old process exits 0; a tampered package leaves the old executable
# byte-identical.
#   update_window.sh <vireta executable> <vireta_xwin> <update stand-in>
set -euo pipefail
exe=$1 xwin=$2 standin=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
. "$here/../window/winkit.sh"
groups=()
cleanup() {
  for g in "${groups[@]}"; do end_group "$g"; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

xvfb=""
start_xvfb "$work/xvfb.log"
pids+=("$xvfb")

python3 "$standin" >"$work/standin.out" &
pids+=($!)
wait_for "[ -s '$work/standin.out' ]"
base="http://127.0.0.1:$(head -1 "$work/standin.out")"
key=$(curl -sf "$base/__standin/key" | python3 -c 'import json, sys; print(json.load(sys.stdin)["publicKey"])')

# One budget, in tenths of a second of nothing new, for every wait below.
budget=$((WAIT_S * 10))
failures=0
check() { if eval "$2"; then echo "ok - $1"; else echo "not ok - $1"; failures=$((failures + 1)); fi; }

# The new version: it reports its version and its arguments, then ends.
cat >"$work/next" <<'EOF'
#!/bin/sh
echo "vireta 0.4.0 started with: $*" >>"$VIRETA_TEST_RELAUNCH_LOG"
EOF
package=$(base64 -w0 "$work/next")

# Publishes 0.4.0 (tampered or not), then runs a copy of the executable from
# its own folder and clicks where the page's probe says. Sets $app and $log.
run_case() {
  local name=$1 expect=$2 tamper=$3
  local home="$work/$name"
  mkdir -p "$home/app"
  cp "$exe" "$home/app/vireta"
  curl -sf -X POST "$base/__standin/reset" >/dev/null
  curl -sf -X POST "$base/__standin/release" -d "{\"version\": \"0.4.0\", \"package\": \"$package\", \"notes\": \"- Uno\\n- Dos\"$tamper}" >/dev/null
  log="$home/out.log"
  setsid env -u DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_CONFIG_HOME="$home/config" VIRETA_TEST_RELAUNCH_LOG="$home/relaunch.log" \
    VIRETA_TEST_UPDATE_ENDPOINT="$base/updates/latest.json" VIRETA_TEST_UPDATE_PUBKEY="$key" \
    VIRETA_TEST_PAGE_SCRIPT="const EXPECT = '$expect'; $(cat "$here/update_probe.js")" \
    "$home/app/vireta" >"$log" 2>&1 &
  app=$!
  groups+=("$app")
  # Clicks each place the page asks for, once, until the page has said its last word
  # or the app has ended; gives up only after a whole budget with nothing new.
  local asked=0 idle=0 lines
  while [ "$idle" -lt "$budget" ] && kill -0 "$app" 2>/dev/null; do
    grep -aqs 'probe failed\|vireta-test: refused' "$log" && break
    mapfile -t lines < <(grep -as '^vireta-test: click ' "$log" || true)
    if [ "${#lines[@]}" -gt "$asked" ]; then
      local line=${lines[$asked]}
      asked=$((asked + 1)) idle=0
      # The page's coordinates are the window's: no window manager, no frame.
      local win
      win=$("$xwin" find Vireta) || continue
      read -r _ x y w h <<<"$win"
      read -r _ _ _ px py <<<"$line"
      xdotool mousemove $((x + px)) $((y + py)) click 1
      continue
    fi
    idle=$((idle + 1))
    sleep 0.1
  done
}

# Sets code to the app's exit code once it has ended by itself, or to "none" (and ends
# the app) when it is still running after a whole budget.
wait_app() {
  for _ in $(seq "$budget"); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  code=0
  if kill -0 "$app" 2>/dev/null; then
    kill "$app"; wait "$app" || true
    code=none
  else
    wait "$app" || code=$?
  fi
}

# 1. A newer signed version installs and relaunches.
run_case good ready ""
wait_app
grep -a 'vireta-test: ready after' "$log" || true
check "the menu's check offers 0.4.0" "grep -aq 'vireta-test: offered 0.4.0' '$log'"
check "the installation ends in «Actualización lista»" "grep -aq 'vireta-test: ready after' '$log'"
check "the old process exits 0 (code $code)" '[ "$code" = 0 ]'
check "the new executable started from the same path" "grep -q 'vireta 0.4.0 started' '$work/good/relaunch.log' 2>/dev/null"
check "the executable was replaced by the signed package" "cmp -s '$work/next' '$work/good/app/vireta'"
check "the new executable has mode 755" '[ "$(stat -c %a "$work/good/app/vireta")" = 755 ]'
check "nothing else is left beside it" '[ "$(ls -A "$work/good/app")" = vireta ]'

# 2. A package whose bytes do not match the signature is refused.
run_case tampered refused ', "tamper": "package"'
grep -a 'vireta-test: refused' "$log" || true
check "the refusal is shown" "grep -aq 'vireta-test: refused: No se pudo instalar la actualización: La firma de la actualización no es válida: el paquete no coincide con la firma' '$log'"
check "the old executable is byte-identical" "cmp -s '$exe' '$work/tampered/app/vireta'"
check "nothing else is left beside it" '[ "$(ls -A "$work/tampered/app")" = vireta ]'
read -r id _ <<<"$("$xwin" find Vireta || echo 0)"
"$xwin" close "$id" || true
wait_app
check "the old version closes normally (code $code)" '[ "$code" = 0 ]'
check "nothing was relaunched" '[ ! -e "$work/tampered/relaunch.log" ]'

grep -a 'probe failed' "$work"/*/out.log || true
echo "$(( 12 - failures )) passed, $failures failed"
[ "$failures" -eq 0 ]
