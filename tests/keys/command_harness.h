// A command table, runtime and dispatcher for tests, with a blocking call.
//
//   CommandHarness h;
//   register_keys_commands(h.table, h.app, store);
//   Answer a = h.call("has_api_key", {{"provider", "gemini"}});
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "lib/app_context.h"
#include "lib/channel.h"
#include "lib/config.h"
#include "lib/runtime.h"
#include "support/condition_budget.h"

namespace vireta::testing {

struct CommandHarness {
  explicit CommandHarness(unsigned task_workers = 4)
      : config(build_configuration()),
        runtime(task_workers, 16),
        app{config, runtime, grants, std::filesystem::temp_directory_path()},
        dispatcher(table, runtime, [](std::function<void()> f) { f(); }) {}
  ~CommandHarness() { runtime.stop(); }

  // Starts a call; the future holds the answer.
  std::future<Answer> start(std::string command, Json args = Json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Request req;
    req.command = std::move(command);
    req.args = std::move(args);
    dispatcher.dispatch(std::move(req), [promise](Answer a) { promise->set_value(std::move(a)); });
    return future;
  }

  Answer call(std::string command, Json args = Json::object(), std::chrono::milliseconds limit = kConditionBudget) {
    auto future = start(std::move(command), std::move(args));
    if (future.wait_for(limit) != std::future_status::ready) return Answer::failure("test: no answer in time");
    return future.get();
  }

  AppConfig config;
  Runtime runtime;
  PathGrants grants;
  AppContext app;
  CommandTable table;
  Dispatcher dispatcher;
};

}  // namespace vireta::testing
