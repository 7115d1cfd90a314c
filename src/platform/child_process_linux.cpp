// The Linux side of child processes: posix_spawn with file actions, pidfd to
// notice the child's end while its pipes are drained, process groups to end
// everything it started.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/child_process.h"

// posix_spawnp is handed the parent's environment unchanged through this.
extern char** environ;

namespace vireta::platform {

namespace {

std::string system_text(int err) { return std::strerror(err); }

// Owns one descriptor, -1 meaning none. Moving leaves the source at -1, so only one owner ever
// closes it.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  ~Fd() { reset(); }
  void reset() noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Pipe {
  Fd read, write;
};

// Both ends are close-on-exec so no other spawned child inherits them; dup2 in the file actions
// clears that flag on the copies the child gets.
Result<Pipe> make_pipe(int flags) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | flags) != 0) return fail(system_text(errno));
  Pipe p;
  p.read.fd = fds[0];
  p.write.fd = fds[1];
  return p;
}

struct SpawnActions {
  posix_spawn_file_actions_t a;
  SpawnActions() { posix_spawn_file_actions_init(&a); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&a); }
};

struct SpawnAttr {
  posix_spawnattr_t a;
  SpawnAttr() { posix_spawnattr_init(&a); }
  ~SpawnAttr() { posix_spawnattr_destroy(&a); }
};

// Ends the child's whole group and reaps the child.
void kill_and_reap(pid_t pid, bool reaped) {
  ::kill(-pid, SIGKILL);
  // The negative pid targets the process group whose id is the child's pid, set by
  // POSIX_SPAWN_SETPGROUP with group 0, so descendants are killed too. waitpid is skipped when the
  // child was already reaped and retried on EINTR.
  if (!reaped) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

// Reads until EAGAIN (returns true and keeps the descriptor) or until end of stream or an error
// (closes it and returns false). It needs a non-blocking descriptor, or the last read would wait.
bool drain(Fd& fd, std::string& into) {
  std::array<char, 65536> buf;
  for (;;) {
    const ssize_t n = ::read(fd.fd, buf.data(), buf.size());
    if (n > 0) {
      into.append(buf.data(), static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    fd.reset();  // end of stream or a read error: nothing more to come
    return false;
  }
}

}  // namespace

Result<ChildOutcome> run_child(const ChildSpec& child) {
  auto out = make_pipe(0);
  if (!out) return fail(out.error());
  auto err = make_pipe(0);
  if (!err) return fail(err.error());
  // Non-blocking, so the stop callback's write never blocks even if earlier wake bytes filled the
  // pipe.
  auto wake = make_pipe(O_NONBLOCK);
  if (!wake) return fail(wake.error());
  ::fcntl(out->read.fd, F_SETFL, O_NONBLOCK);
  ::fcntl(err->read.fd, F_SETFL, O_NONBLOCK);

  SpawnActions actions;
  posix_spawn_file_actions_addopen(&actions.a, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions.a, out->write.fd, 1);
  posix_spawn_file_actions_adddup2(&actions.a, err->write.fd, 2);
  posix_spawn_file_actions_addchdir_np(&actions.a, child.work_dir.c_str());
  // Leaves the child only descriptors 0, 1 and 2.
  posix_spawn_file_actions_addclosefrom_np(&actions.a, 3);

  SpawnAttr attr;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // The child starts with an empty signal mask and these signals at their default action, whatever
  // the parent had blocked or ignored.
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setflags(&attr.a, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr.a, 0);
  posix_spawnattr_setsigmask(&attr.a, &none);
  posix_spawnattr_setsigdefault(&attr.a, &defaults);

  std::vector<char*> argv;
  argv.reserve(child.args.size() + 2);
  argv.push_back(const_cast<char*>(child.program.c_str()));
  for (const auto& a : child.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // An empty program name would make posix_spawnp search for "" in PATH; the
  // system's answer for it is the same as for any missing program.
  if (child.program.empty()) return fail(system_text(ENOENT));

  pid_t pid = -1;
  // posix_spawnp returns its error number rather than setting errno.
  if (const int rc = ::posix_spawnp(&pid, child.program.c_str(), &actions.a, &attr.a, argv.data(), environ); rc != 0)
    return fail(system_text(rc));
  // The parent's write ends must close, or reads never see end of stream and the loop below only
  // ends at the deadline.
  out->write.reset();
  err->write.reset();

  // pidfd_open may fail and return -1; Fd then holds -1 and the loop falls back to polling in
  // short slices.
  const Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  std::optional<std::stop_callback<std::function<void()>>> on_stop;
  if (child.stop.stop_possible()) {
    const int wfd = wake->write.fd;
    // If a stop was already requested, the callback runs at construction, so the first poll wakes
    // at once.
    on_stop.emplace(child.stop, std::function<void()>([wfd] { [[maybe_unused]] auto n = ::write(wfd, "x", 1); }));
  }

  ChildOutcome result;
  bool reaped = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + child.timeout;
  // Each turn reaps, checks completion, stop and deadline, then polls and drains. It ends normally
  // only once the child is reaped and both pipes reach end of stream, so a descendant holding a
  // pipe open keeps it going until the deadline.
  for (;;) {
    if (!reaped) {
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        reaped = true;
      } else if (r < 0 && errno != EINTR) {
        const int e = errno;
        kill_and_reap(pid, true);
        return fail(system_text(e));
      }
    }
    if (reaped && out->read.fd < 0 && err->read.fd < 0) break;
    if (child.stop.stop_requested()) {
      kill_and_reap(pid, reaped);
      result.status = ChildOutcome::Status::stopped;
      return result;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill_and_reap(pid, reaped);
      result.status = ChildOutcome::Status::timed_out;
      return result;
    }
    std::array<pollfd, 4> fds{};
    nfds_t n = 0;
    for (int fd : {out->read.fd, err->read.fd, wake->read.fd}) {
      if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    }
    // A pidfd stays readable once the child has exited, so after reaping it is left out of the
    // poll.
    const bool watch_exit = !reaped && pidfd.fd >= 0;
    if (watch_exit) fds[n++] = {pidfd.fd, POLLIN, 0};
    // Without a pidfd the child's end is noticed by polling in short slices.
    const long long slice = (reaped || watch_exit) ? left.count() : std::min<long long>(left.count(), 20);
    // The clamp keeps the cast to int from overflowing for very long time-outs.
    const int ready = ::poll(fds.data(), n, static_cast<int>(std::min<long long>(slice, 1 << 30)));
    if (ready < 0 && errno != EINTR) {
      const int e = errno;
      kill_and_reap(pid, reaped);
      return fail(system_text(e));
    }
    // Both pipes are drained whichever was ready; an empty one returns EAGAIN at once.
    if (out->read.fd >= 0) drain(out->read, result.out);
    if (err->read.fd >= 0) drain(err->read, result.err);
  }

  // status comes from the successful waitpid; any end other than a normal exit is counted as
  // signalled.
  if (WIFEXITED(status)) {
    result.status = ChildOutcome::Status::exited;
    result.exit_code = WEXITSTATUS(status);
  } else {
    result.status = ChildOutcome::Status::signalled;
  }
  return result;
}

}  // namespace vireta::platform
