// The update-server stand-in (testing/updates/update_standin.py) as a child
// process of the test, with an updater pointed at it.
//
//   UpdateStandin server;
//   server.publish({{"version", "0.4.0"}, {"packageText", "new"}});
//   Updater updater(server.settings("0.3.0", target), installer);
#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/http_client.h"
#include "support/standin_process.h"
#include "updater/internal/updater_core.h"

namespace vireta::testing {

class UpdateStandin : public StandinProcess {
 public:
  UpdateStandin() : StandinProcess(VIRETA_UPDATE_STANDIN) {
    auto res = platform::http_perform({.method = "GET", .url = base() + "/__standin/key"});
    if (!res || res->status != 200) throw std::runtime_error("update stand-in key unavailable");
    const Json key = Json::parse(res->body);
    public_key = key["publicKey"];
    other_public_key = key["otherPublicKey"];
  }

  // Signs and publishes a release (see the stand-in's /__standin/release).
  void publish(const Json& release) const { control("/__standin/release", release); }

  [[nodiscard]] std::string endpoint() const { return base() + "/updates/latest.json"; }

  [[nodiscard]] updater::Settings settings(std::string current = "0.3.0", std::filesystem::path executable = {}) const {
    return {.endpoint = endpoint(),
            .public_key = public_key,
            .current_version = std::move(current),
            .executable = std::move(executable),
            .platform = "linux-x86_64",
            .loopback_http = true,
            .check_timeout = std::chrono::seconds(10),
            .download_timeout = std::chrono::seconds(10)};
  }

  std::string public_key;
  std::string other_public_key;
};

}  // namespace vireta::testing
