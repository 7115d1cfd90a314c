#!/usr/bin/env bash
# Start-up to the interface's first load in the window, against a bare WebKitGTK
# window loading an empty page, side by side under one Xvfb.
#   bench/startup.sh [runs]      (needs a build with VIRETA_TEST_HOOKS=ON and VIRETA_BUILD_BENCH=ON; VIRETA_BUILD names it, default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
build=${VIRETA_BUILD:-build/test}
exe=$build/vireta bare=$build/bench/vireta_bare_webview
work=$(mktemp -d)
Xvfb :63 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
trap 'kill $xvfb; rm -rf "$work"' EXIT
export DISPLAY=:63; sleep 1

# Milliseconds from spawn until the program prints a line matching $2; the
# program is then killed.
time_to() {
  local out="$work/$1.out" start end pid
  : >"$out"
  start=$(date +%s%N)
  "${@:3}" >"$out" 2>/dev/null &
  pid=$!
  until grep -q "$2" "$out"; do sleep 0.005; done
  end=$(date +%s%N)
  kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  echo $(( (end - start) / 1000000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

app_times=() bare_times=()
for i in $(seq "$runs"); do
  bare_times+=("$(time_to bare loaded env HOME="$work/b$i" "$bare")")
  app_times+=("$(time_to app 'vireta-test: loaded' env HOME="$work/a$i" XDG_DATA_HOME="$work/a$i/d" \
    VIRETA_TEST_REPORT_LOAD=1 "$exe")")
done
a=$(printf '%s\n' "${app_times[@]}" | median)
b=$(printf '%s\n' "${bare_times[@]}" | median)
echo "bare webview: median ${b} ms   (${bare_times[*]})"
echo "vireta:       median ${a} ms   (${app_times[*]})"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio vireta/bare: %.2f (goal <= 1.15)\n", a / b }'
