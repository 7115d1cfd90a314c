/*
 * Wires the updater into the shell's command table and starts the recorded executable again once
 * the process has ended. The executable path is recorded on the first call to either entry point,
 * and both the Updater's install target and the relaunch use that same path. Each registered
 * command is checked against the permission set and then runs on the runtime's blocking pool.
 * Download progress is turned into events tagged with the id the page supplied.
 */
#include "updater/updater.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/processes.h"
#include "updater/internal/install.h"
#include "updater/internal/leftovers.h"
#include "updater/internal/updater_core.h"

namespace vireta::updater {

namespace fs = std::filesystem;

namespace {

std::mutex executable_mutex;
fs::path startup_executable;  // guarded by executable_mutex

// The first recording wins, so later calls cannot replace the start-up path; if running_executable
// yields nothing, the path stays empty and the next call tries again.
void record_executable() {
  std::lock_guard lock(executable_mutex);
  if (!startup_executable.empty()) return;
  if (auto path = running_executable()) startup_executable = *path;
}

fs::path recorded_executable() {
  std::lock_guard lock(executable_mutex);
  return startup_executable;
}

nlohmann::json event_payload(const std::string& id, const DownloadEvent& e) {
  switch (e.kind) {
    case DownloadEvent::Kind::started:
      // An unknown content length is sent as JSON null rather than left out.
      return {{"id", id},
              {"event", "Started"},
              {"data", {{"contentLength", e.content_length ? nlohmann::json(*e.content_length) : nlohmann::json()}}}};
    case DownloadEvent::Kind::progress:
      return {{"id", id}, {"event", "Progress"}, {"data", {{"chunkLength", e.chunk_length}}}};
    case DownloadEvent::Kind::finished: break;
  }
  return {{"id", id}, {"event", "Finished"}};
}

}  // namespace

void register_updater_commands(CommandTable& table, const AppConfig& config, Runtime& runtime, EventSink emit) {
  record_executable();
  auto updater = std::make_shared<Updater>(settings_from(config, recorded_executable()));
  // What an update killed part-way left behind, each piece as large as the package.
  runtime.blocking([folder = recorded_executable().parent_path()] {
    remove_update_leftovers(folder, update_temp_root(), [](std::uint64_t pid) { return process_started(pid); });
  });

  // Like the shell's other built-in sets: refused unless the permission set names it.
  auto add = [&](const std::string& name, std::function<Answer(const Request&)> fn) {
    // config and runtime are captured by reference, so both must outlive the command table.
    table.add_async(name, [&config, &runtime, name, fn = std::move(fn)](Request req, Reply reply) {
      // The permission check runs before anything is queued, so a refused command never reaches
      // the blocking pool; the refusal carries status 403.
      if (!config.permits(name)) return reply(Answer::failure(name + " not allowed by the permission set", 403));
      runtime.blocking([fn, req = std::move(req), reply = std::move(reply)] {
        // Exceptions stop here: the page always gets its answer.
        try {
          reply(fn(req));
        } catch (const std::exception& e) {
          reply(Answer::failure(e.what()));
        }
      });
    });
  };
  auto sink_for = [emit](std::string id) {
    return [emit, id = std::move(id)](const DownloadEvent& e) { emit(kDownloadEvent, event_payload(id, e)); };
  };

  add("updater.check", [updater](const Request&) { return answer_of(updater->check()); });
  add("updater.download", [updater, sink_for](const Request& req) {
    auto args = args_of<std::string, std::string>(req, "id", "version");
    if (!args) return Answer::failure(args.error());
    return answer_of(updater->download(std::get<1>(*args), sink_for(std::get<0>(*args))));
  });
  add("updater.install", [updater](const Request& req) {
    auto version = arg<std::string>(req, "version");
    if (!version) return Answer::failure(version.error());
    return answer_of(updater->install(*version));
  });
  add("updater.download_and_install", [updater, sink_for](const Request& req) {
    auto args = args_of<std::string, std::string>(req, "id", "version");
    if (!args) return Answer::failure(args.error());
    return answer_of(updater->download_and_install(std::get<1>(*args), sink_for(std::get<0>(*args))));
  });
}

Result<void> relaunch_after_exit(char** argv) {
  record_executable();
  const fs::path exe = recorded_executable();
  // Checked before forking, so an unrunnable path fails with no child created.
  if (exe.empty() || ::access(exe.c_str(), X_OK) != 0)
    return fail("No se puede reiniciar Vireta: " + exe.string() + " no se puede ejecutar");
  int gate[2];
  // O_CLOEXEC keeps the write end out of any program this process later executes, so only this
  // process holds the gate open.
  if (::pipe2(gate, O_CLOEXEC) != 0) return fail(std::string("No se puede reiniciar Vireta: ") + std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(gate[0]);
    ::close(gate[1]);
    return fail(std::string("No se puede reiniciar Vireta: ") + std::strerror(err));
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on. Keep the standard streams and
    // the read end of the gate; nothing else of the old process reaches the new one.
    ::close(gate[1]);
    // The read end moves to fd 3, just past the standard streams, so close_range can close
    // everything from 4 up. dup2 clears close-on-exec on the copy, so it is set again and the
    // relaunched program does not inherit the gate.
    if (gate[0] != 3) {
      ::dup2(gate[0], 3);
      ::fcntl(3, F_SETFD, FD_CLOEXEC);
    }
    ::syscall(SYS_close_range, 4u, ~0u, 0u);
    // The signal mask survives fork and execv, so it is emptied here to start the new program with
    // nothing blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The gate reads end-of-file when the old process has ended.
    for (char byte;;) {
      const ssize_t n = ::read(3, &byte, 1);
      // Only end-of-file or a real error ends the wait; EINTR retries the read.
      if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    ::execv(exe.c_str(), argv);
    ::_exit(127);
  }
  ::close(gate[0]);
  // gate[1] stays open until this process ends.
  return {};
}

}  // namespace vireta::updater
