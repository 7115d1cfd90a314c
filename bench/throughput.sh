#!/usr/bin/env bash
# The channel's raw-body throughput: a 50 MB body echoed through the test build's
# echo command in serve mode and in the window, against copying the same bytes
# through a loopback socket.
#   bench/throughput.sh
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$PWD/${VIRETA_BUILD:-build/test}/vireta
work=$(mktemp -d)
trap 'pkill -f "$exe" 2>/dev/null || true; kill ${xvfb:-0} 2>/dev/null || true; rm -rf "$work"' EXIT
size=$((50 * 1024 * 1024))
head -c "$size" /dev/urandom >"$work/body"

# Loopback reference: send the bytes and read them back over one TCP socket.
loop_ms=$(python3 - "$work/body" <<'PY'
import socket, sys, threading, time
data = open(sys.argv[1], 'rb').read()
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
def echo():
    c, _ = srv.accept(); got = 0
    while got < len(data):
        b = c.recv(1 << 20); got += len(b); c.sendall(b)
    c.close()
threading.Thread(target=echo, daemon=True).start()
s = socket.create_connection(srv.getsockname()); t = time.perf_counter()
threading.Thread(target=lambda: s.sendall(data), daemon=True).start()
got = 0
while got < len(data):
    got += len(s.recv(1 << 20))
print(round((time.perf_counter() - t) * 1000))
PY
)

# Serve mode.
HOME="$work/s" XDG_DATA_HOME="$work/s/d" "$exe" --serve --port 0 >"$work/serve.out" 2>&1 &
for _ in $(seq 50); do grep -q '#t=' "$work/serve.out" && break; sleep 0.1; done
addr=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/serve.out"); token=$(grep -o 't=[0-9a-f]*' "$work/serve.out" | cut -c3-)
serve_s=$(curl -s -o "$work/back" -w '%{time_total}' -H "x-vireta-token: $token" \
  -H 'content-type: application/octet-stream' --data-binary @"$work/body" "$addr/__ipc/test_echo")
cmp -s "$work/body" "$work/back" || { echo "serve mode echoed different bytes" >&2; exit 1; }
serve_ms=$(awk -v s="$serve_s" 'BEGIN { printf "%d", s * 1000 }')

# Window: the page builds the body and times fetch + arrayBuffer.
Xvfb :64 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
sleep 1
script="(async()=>{const b=new Uint8Array($size).map((_,i)=>i&255);const t=performance.now();
const r=await fetch('vireta://app/__ipc/test_echo',{method:'POST',body:b.buffer,headers:{'content-type':'application/octet-stream'}});
const back=await r.arrayBuffer();const ms=Math.round(performance.now()-t);
await fetch('vireta://app/__ipc/test_log',{method:'POST',body:JSON.stringify({text:'echo '+back.byteLength+' '+ms})});})();"
DISPLAY=:64 HOME="$work/w" XDG_DATA_HOME="$work/w/d" VIRETA_TEST_PAGE_SCRIPT="$script" timeout 60 "$exe" >"$work/window.out" 2>&1 &
for _ in $(seq 600); do grep -q 'vireta-test: echo' "$work/window.out" && break; sleep 0.1; done
window_ms=$(grep -o 'vireta-test: echo [0-9]* [0-9]*' "$work/window.out" | awk '{print $4}')

mb=50
rate() { awk -v ms="$1" -v mb="$mb" 'BEGIN { if (ms > 0) printf "%.0f MB/s", 2 * mb / (ms / 1000); else print "n/a" }'; }
echo "loopback socket: ${loop_ms} ms  ($(rate "$loop_ms") both ways)"
echo "serve mode:      ${serve_ms} ms  ($(rate "$serve_ms") both ways)  ratio $(awk -v a="$serve_ms" -v b="$loop_ms" 'BEGIN{printf "%.1f", a/b}')x"
echo "window:          ${window_ms:-n/a} ms  ($(rate "${window_ms:-0}") both ways)  ratio $(awk -v a="${window_ms:-0}" -v b="$loop_ms" 'BEGIN{printf "%.1f", a/b}')x"
