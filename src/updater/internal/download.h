// The package's download: streamed into a private folder (mkdtemp, 0700) and
// reported as Started / Progress / Finished events, progress coalesced so the
// page receives about ten events a second at most.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "platform/http_client.h"

namespace vireta::updater {

struct DownloadEvent {
  enum class Kind { started, progress, finished };
  Kind kind;
  std::optional<std::uint64_t> content_length;  // started: the size the server gave, if any
  std::uint64_t chunk_length = 0;               // progress: bytes since the previous event
};
using DownloadSink = std::function<void(const DownloadEvent&)>;

// Turns every received piece into at most one Progress event per `interval`;
// the bytes of held-back pieces go into the next event.
class ProgressCoalescer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressCoalescer(DownloadSink sink, std::chrono::milliseconds interval = std::chrono::milliseconds(100));

  void started(std::optional<std::uint64_t> content_length);
  void received(std::uint64_t bytes, Clock::time_point now);
  // Sends what is held back, then Finished.
  void finished();

 private:
  DownloadSink sink_;
  std::chrono::milliseconds interval_;
  std::optional<Clock::time_point> last_;
  std::uint64_t held_ = 0;
};

// The private folder's name is this prefix, the pid and six random
// characters (mkdtemp's); the package inside it is kPackageFileName. A later
// start tells a killed download's folder by them (leftovers.h).
inline constexpr std::string_view kDownloadFolderPrefix = "vireta-update.";
inline constexpr const char* kPackageFileName = "package";

// Where private folders are made: $TMPDIR when it is an absolute path, else /tmp.
[[nodiscard]] std::filesystem::path update_temp_root();

// One file in a fresh private folder; both are removed when this goes. The
// file is read back only through `fd()`, never reopened by path.
class PrivateFile {
 public:
  [[nodiscard]] static Result<std::unique_ptr<PrivateFile>> create(std::string_view name);
  ~PrivateFile();
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] std::uint64_t size() const { return size_; }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] Result<void> append(std::string_view bytes);

 private:
  PrivateFile() = default;
  std::filesystem::path folder_;
  std::filesystem::path file_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// GETs `url` into a private file, never more than `cap` bytes: a longer
// Content-Length is refused before the body, a longer body is cut at the cap.
// With `expected` (the size the release description gives) the package must
// be exactly that long. Fails with a Spanish text on any status but 200, a
// transport failure, a size over the cap or a full disk; the partial file and
// its folder are gone by then.
[[nodiscard]] Result<std::unique_ptr<PrivateFile>> download_package(const std::string& url,
                                                                    std::chrono::milliseconds timeout,
                                                                    const DownloadSink& sink, std::uint64_t cap,
                                                                    std::optional<std::uint64_t> expected);

// A transport failure in the updater's words, the transport's own text after them.
[[nodiscard]] std::string network_failure(const platform::HttpError& error);

}  // namespace vireta::updater
