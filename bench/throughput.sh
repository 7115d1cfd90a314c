#!/usr/bin/env bash
# The channel's raw-body throughput: a 50 MiB body echoed through the test build's
# test_echo command, each transport against its anchor measured in the same run:
#   serve mode  against a C++ store-and-forward loopback server (and the streaming
#               loopback, the socket's own floor), one C++ client for all of them;
#   the window  against WebKitGTK's own floor: a bare window whose scheme handler
#               answers the same bytes (bench/bare_scheme.c), the same page script
#               timing fetch + arrayBuffer with performance.now() inside the page.
#   downloads   the scheme's GET against a loopback HTTP GET from the vireta://app page
#               (bench/scheme_get.c), both from memory, for the choice between them.
#   bench/throughput.sh [runs]     (default 7; VIRETA_BUILD names an optimised build
#                                   with the test hooks and the bench helpers, default build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
build=${VIRETA_BUILD:-build/bench}
exe=$PWD/$build/vireta bare=$PWD/$build/bench/vireta_bare_scheme client=$PWD/$build/bench/vireta_echo_bench
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Serve mode, next to the loopback anchors.
HOME="$work/s" XDG_DATA_HOME="$work/s/d" "$exe" --serve --port 0 >"$work/serve.out" 2>&1 &
serve=$!
pids+=("$serve")
for _ in $(seq 100); do grep -q '#t=' "$work/serve.out" && break; sleep 0.1; done
addr=$(grep -o '127.0.0.1:[0-9]*' "$work/serve.out" | head -1)
token=$(grep -o 't=[0-9a-f]*' "$work/serve.out" | head -1 | cut -c3-)
"$client" --mib 50 --runs "$runs" --serve "$addr" --token "$token"
kill "$serve"; wait "$serve" 2>/dev/null || true

# The window, under its own Xvfb.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
pids+=("$!")
read -r display <"$work/displayfd"
export DISPLAY=":$display"
# The first echo of each process warms both ends and is left out.
script="(async()=>{const b=new Uint8Array(50<<20).map((_,i)=>(i*31)&255);const ms=[];
for(let k=0;k<=$runs;k++){const t=performance.now();
const r=await fetch('vireta://app/__ipc/test_echo',{method:'POST',body:b.buffer,headers:{'content-type':'application/octet-stream'}});
const back=new Uint8Array(await r.arrayBuffer());const took=performance.now()-t;
if(back.length!==b.length||back[12345]!==b[12345]||back[b.length-1]!==b[b.length-1])throw new Error('echo differs');
if(k>0)ms.push(Math.round(took));}
await fetch('vireta://app/__ipc/test_log',{method:'POST',headers:{'content-type':'application/json'},body:JSON.stringify({text:'echo '+ms.join(' ')})});})();"
# Milliseconds of each echo in one process of "$@".
window_run() {
  local out="$work/window.out"
  : >"$out"
  env HOME="$work/w" XDG_DATA_HOME="$work/w/d" VIRETA_TEST_PAGE_SCRIPT="$script" "$@" >"$out" 2>/dev/null &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 1200); do grep -q 'vireta-test: .*echo' "$out" && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  grep -o 'echo [0-9 ]*' "$out" | cut -c6-
}
vireta_ms=() bare_ms=()
for _ in 1 2; do  # two rounds, alternating, so that drift falls on both
  bare_ms+=($(window_run "$bare"))
  vireta_ms+=($(window_run "$exe"))
done
stats() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%6d / %6d / %6d", a[1], a[int((NR+1)/2)], a[NR]}'; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "window echo of 50 MiB, ${#vireta_ms[@]} runs each, min / median / max ms"
echo "  bare scheme handler (floor)  $(stats "${bare_ms[@]}")"
echo "  vireta window (test_echo)    $(stats "${vireta_ms[@]}")   $(awk -v a="$(median "${vireta_ms[@]}")" -v b="$(median "${bare_ms[@]}")" 'BEGIN{printf "%.2fx the floor (goal <= 1.3)", a/b}')"

# Downloads into the page: the scheme's GET against a loopback HTTP GET.
out="$work/get.out"
"$PWD/$build/bench/vireta_scheme_get" "$runs" >"$out" 2>/dev/null &
get=$!
pids+=("$get")
for _ in $(seq 1200); do grep -q 'vireta-test: get' "$out" && break; kill -0 "$get" 2>/dev/null || break; sleep 0.1; done
kill "$get" 2>/dev/null || true; wait "$get" 2>/dev/null || true
line=$(grep -o 'get [0-9 |]*' "$out" | cut -c5-)
scheme_get=(${line%%|*}) loopback_get=(${line##*|})
echo "download of 50 MiB into the window's page, ${#scheme_get[@]} runs each, min / median / max ms"
echo "  custom scheme GET            $(stats "${scheme_get[@]}")"
echo "  loopback HTTP GET            $(stats "${loopback_get[@]}")   $(awk -v a="$(median "${scheme_get[@]}")" -v b="$(median "${loopback_get[@]}")" 'BEGIN{printf "the scheme takes %.2fx as long", a/b}')"
