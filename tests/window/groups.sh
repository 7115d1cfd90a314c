# Sourced by the window tests. Each app is started with setsid as the leader of a
# process group of its own: WebKit's web and network processes outlive the app for a
# moment and still write into its home (the shader cache), so a test waits for the whole
# group to end before it removes that home.

# Ends what is left of the group led by $1 and waits until none of it runs.
end_group() {
  local pgid=$1
  kill -TERM -- "-$pgid" 2>/dev/null || true
  for _ in $(seq 600); do kill -0 -- "-$pgid" 2>/dev/null || return 0; sleep 0.05; done
  kill -KILL -- "-$pgid" 2>/dev/null || true
  for _ in $(seq 600); do kill -0 -- "-$pgid" 2>/dev/null || return 0; sleep 0.05; done
}
