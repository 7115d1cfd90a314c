// The updater's state between the page's calls: the release the last check
// offered, the package downloaded and verified for it, and whether a download
// or an installation is running. The commands of updater.h are thin wrappers.
//
//   Updater updater(settings);                 // installs over settings.executable
//   auto offer = updater.check();              // null, or what the dialog shows
//   auto done = updater.download_and_install("0.4.0", sink);
//
// Thread rules: every member may be called from any thread; `check`,
// `download` and `install` block on the network or the disk.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/config.h"
#include "lib/result.h"
#include "updater/internal/download.h"
#include "updater/internal/release.h"

namespace vireta::updater {

struct Settings {
  std::string endpoint;    // the release description's address
  std::string public_key;  // base64 of the minisign public-key file
  std::string current_version;
  std::filesystem::path executable;  // recorded at start-up: what is replaced
  std::string platform;              // the release's platform key, "linux-x86_64"
  bool loopback_http = false;        // test build only: plain http to a loopback stand-in
  std::chrono::milliseconds check_timeout{30000};
  std::chrono::milliseconds download_timeout{std::chrono::hours(2)};
};

// From the configuration; in the test build VIRETA_TEST_UPDATE_ENDPOINT (a
// loopback http address), VIRETA_TEST_UPDATE_PUBKEY and
// VIRETA_TEST_UPDATE_TIMEOUT_MS may stand in for the endpoint, key and time-outs.
[[nodiscard]] Settings settings_from(const AppConfig& config, std::filesystem::path executable);

class Updater {
 public:
  // Installs the verified package read through the descriptor.
  using Installer = std::function<Result<void>(int package_fd)>;

  explicit Updater(Settings settings, Installer installer = {});

  // null when nothing newer is offered, else {version, currentVersion, date, notes, host}.
  [[nodiscard]] Result<nlohmann::json> check();
  // Downloads and verifies the package of the offered `version`.
  [[nodiscard]] Result<void> download(std::string_view version, const DownloadSink& sink);
  // Installs the package `download` verified for `version`.
  [[nodiscard]] Result<void> install(std::string_view version);
  [[nodiscard]] Result<void> download_and_install(std::string_view version, const DownloadSink& sink);

  [[nodiscard]] const Settings& settings() const { return settings_; }

 private:
  struct Busy;
  [[nodiscard]] Result<Release> begin(std::string_view version);
  void end();
  [[nodiscard]] Result<void> fetch_verified(const Release& release, const DownloadSink& sink);
  [[nodiscard]] Result<void> install_verified(const Version& version);

  const Settings settings_;
  const Installer installer_;

  std::mutex mutex_;
  std::optional<Release> offered_;
  std::unique_ptr<PrivateFile> verified_;
  std::optional<Version> verified_version_;
  bool busy_ = false;
};

}  // namespace vireta::updater
