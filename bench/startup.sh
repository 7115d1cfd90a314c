#!/usr/bin/env bash
# Start-up to the interface's first load in the window, against a bare WebKitGTK
# window loading an empty page, alternating under one Xvfb; each process is timed
# from spawn to its load line and then ended by its process id.
#   bench/startup.sh [runs]      (default 7; VIRETA_BUILD names an optimised build with the
#                                 test hooks and the bench helpers, default build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
build=${VIRETA_BUILD:-build/bench}
exe=$build/vireta bare=$build/bench/vireta_bare_webview
work=$(mktemp -d)
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
read -r display <"$work/displayfd"
export DISPLAY=":$display"

# Milliseconds from spawn until the program prints a line matching $2; the
# program is then ended.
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
stats() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%5d / %5d / %5d", a[1], a[int((NR+1)/2)], a[NR]}'; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

app_times=() bare_times=()
for i in $(seq "$runs"); do
  bare_times+=("$(time_to bare loaded env HOME="$work/b$i" "$bare")")
  app_times+=("$(time_to app 'vireta-test: loaded' env HOME="$work/a$i" XDG_DATA_HOME="$work/a$i/d" \
    VIRETA_TEST_REPORT_LOAD=1 "$exe")")
done
echo "start-up to first load, $runs runs each, min / median / max ms"
echo "  bare web view  $(stats "${bare_times[@]}")"
echo "  vireta         $(stats "${app_times[@]}")   $(awk -v a="$(median "${app_times[@]}")" -v b="$(median "${bare_times[@]}")" 'BEGIN { printf "%.2fx the bare web view (goal <= 1.15)", a / b }')"
