/*
 * Starts the program. parse_args reads --serve and --port, and build_config_on_thread builds the
 * configuration on its own pthread. run then migrates legacy data, makes the data folder, wires
 * the runtime, grants, command table and dispatcher into a window or serve shell, registers the
 * commands and runs the shell. end_process flushes output, relaunches when asked, and ends with
 * _exit.
 */
#include "app/app.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "app/commands.h"
#include "lib/config.h"
#include "lib/migration.h"
#include "lib/runtime.h"
#include "lib/test_seams.h"
#include "platform/known_folders.h"
#include "shell/dialogs.h"
#if VIRETA_HAS_UPDATER
#include "updater/updater.h"
#endif

namespace vireta {

namespace fs = std::filesystem;

namespace {

constexpr size_t kConfigStack = 8u << 20;

struct Options {
  bool serve = false;
  int port = -1;  // -1: the fixed default port
};

std::optional<Options> parse_args(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--serve") {
      o.serve = true;
    } else if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      // strtol must consume the whole argument and land in 0..65535; "80x" and "70000" both give
      // nullopt.
      if (!end || *end || port < 0 || port > 65535) return std::nullopt;
      o.port = static_cast<int>(port);
    } else {
      return std::nullopt;
    }
  }
  return o;
}

struct ConfigJob {
  std::optional<AppConfig> config;
  std::string error;
};

void* build_config_thread(void* data) noexcept {
  auto* job = static_cast<ConfigJob*>(data);
  try {
#ifdef VIRETA_TEST_HOOKS
    if (std::getenv("VIRETA_TEST_FAIL_CONFIG")) throw std::runtime_error("test hook");
#endif
    // Every exception is caught here, because the routine is noexcept and one escaping a pthread
    // start routine would end the process. The message reaches the caller through job.error.
    job->config = build_configuration();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

// The record is built on a thread of its own with an 8 MiB stack.
std::optional<AppConfig> build_config_on_thread() {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, build_config_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "vireta: no se pudo crear el hilo de la configuración: %s\n", std::strerror(rc));
    return std::nullopt;
  }
  // job lives on this stack, so the thread has to be joined before job is read or goes out of
  // scope.
  pthread_join(thread, nullptr);
  if (!job.config) {
    std::fprintf(stderr, "vireta: falló la construcción de la configuración: %s\n", job.error.c_str());
    return std::nullopt;
  }
  return std::move(job.config);
}

// A user without a home folder still gets a working (if short-lived) place.
fs::path or_temporary(std::optional<fs::path> folder, const char* under_home) {
  // Falls back to /tmp plus the usual home-relative folder, e.g. /tmp/.local/share, to which run
  // appends the identifier.
  return folder ? *folder : fs::path("/tmp") / under_home;
}

[[noreturn]] void end_process(int code, bool relaunch, char** argv) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (relaunch) {
#if VIRETA_HAS_UPDATER
    // The executable recorded at start-up: after an update, /proc/self/exe
    // names the old, replaced file.
    if (auto started = updater::relaunch_after_exit(argv); !started)
      std::fprintf(stderr, "vireta: %s\n", started.error().c_str());
#else
    // Without the updater, the process replaces itself in place. execv returns only on failure,
    // after which the message is printed and the exit still happens.
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "vireta: no se pudo reiniciar: %s\n", std::strerror(errno));
#endif
  }
  // Commands still in flight (a provider request, a Cellpose run) must not
  // hold the exit: every file is written through a temporary and a rename.
  _exit(code);
}

}  // namespace

int run(int argc, char** argv) {
  const auto options = parse_args(argc, argv);
  if (!options) {
    std::fprintf(stderr, "uso: vireta [--serve [--port N]]\n");
    return 2;
  }
  const auto config = build_config_on_thread();
  if (!config) return 101;

  std::vector<fs::path> user_roots;  // local first, then roaming
  for (auto root : {platform::data_home(), platform::config_home()})
    if (root) user_roots.push_back(*root);
  migrate_legacy_data(config->identifier, user_roots);

  const fs::path data_dir = or_temporary(platform::data_home(), ".local/share") / config->identifier;
  const fs::path cache_dir = or_temporary(platform::cache_home(), ".cache") / config->identifier;
  std::error_code ec;
  // The error_code overload keeps a failed create from throwing; start-up goes on either way.
  fs::create_directories(data_dir, ec);

  Runtime runtime;
  PathGrants grants;
  CommandTable table;
  Dispatcher dispatcher(table, runtime, run_on_main);
  ShellDeps deps{*config, dispatcher, grants, data_dir, cache_dir};

  auto shell = options->serve ? make_serve_shell(deps, options->port) : make_window_shell(deps);
  if (!shell) {
    std::fprintf(stderr, "error al iniciar Vireta: %s\n", shell.error().c_str());
    return 101;
  }
  // A test variable can shorten the exit watchdog; otherwise kCloseWatchdog applies.
  ExitHandshake exit(**shell, test_millis("VIRETA_TEST_EXIT_WATCHDOG_MS").value_or(kCloseWatchdog));
  (*shell)->attach(exit);

  BuiltinHooks hooks;
  // The serve shell leaves dialogs to the page, while the window shell uses native dialogs that
  // are given grants.
  if (options->serve) {
    hooks.page_dialogs = true;
  } else {
    hooks.open_dialog = [&grants](Request r, Reply reply) {
      native_open_dialog(std::move(r), std::move(reply), grants);
    };
    hooks.save_dialog = [&grants](Request r, Reply reply) {
      native_save_dialog(std::move(r), std::move(reply), grants);
    };
    hooks.message_dialog = native_message_dialog;
  }
  AppContext app{*config, runtime, grants, data_dir};
  register_commands(table, {app, exit, **shell, std::move(hooks)});

  // run returns only when the shell ends; end_process never returns, so run's locals are never
  // destroyed.
  const int code = (*shell)->run();
  end_process(code, (*shell)->relaunch_requested, argv);
}

}  // namespace vireta
