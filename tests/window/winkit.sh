# shellcheck shell=bash
# Sourced by the window tests written in shell; the same as winkit.py gives the Python ones.

# One budget for every condition, in seconds: long enough for WebKit to start on a
# loaded machine. Only a condition that never holds waits it out.
WAIT_S=300

# Polls until the command $1 succeeds; false once the budget is spent.
wait_for() {
  local end=$((SECONDS + WAIT_S))
  until eval "$1"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}

# Starts a private Xvfb on a display it picks itself, with its output in $1; sets
# xvfb (its id) and exports DISPLAY once it takes connections. Without -noreset the
# server resets when its last client leaves and drops a client that connects during
# the reset, so an app started just after another had ended could not open the display.
# With -r a key whose release a loaded machine delivers late does not repeat.
start_xvfb() {
  local log=$1 fifo number=""
  fifo=$(mktemp -u) && mkfifo "$fifo"
  Xvfb -displayfd 3 -noreset -r -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >"$log" 2>&1 &
  # shellcheck disable=SC2034 # read by the test that sources this
  xvfb=$!
  read -r number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$log" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

# Each app is started with setsid as the leader of a process group of its own: WebKit's
# web and network processes outlive the app for a moment and still write into its home
# (the shader cache), so a test waits for the whole group to end before it removes that
# home.

# Ends what is left of the group led by $1 and waits until none of it runs.
end_group() {
  local pgid=$1
  kill -TERM -- "-$pgid" 2>/dev/null || true
  for _ in $(seq 600); do kill -0 -- "-$pgid" 2>/dev/null || return 0; sleep 0.05; done
  kill -KILL -- "-$pgid" 2>/dev/null || true
  for _ in $(seq 600); do kill -0 -- "-$pgid" 2>/dev/null || return 0; sleep 0.05; done
}
