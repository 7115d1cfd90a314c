// Shared pieces of the storage tests: a temporary folder, the command table
// with the storage commands, calls through it, and zip fixtures.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_context.h"
#include "lib/channel.h"
#include "lib/config.h"
#include "lib/path_grants.h"
#include "lib/runtime.h"
#include "storage/storage.h"

namespace vireta::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& p);
void write_file(const fs::path& p, std::string_view bytes);
// Every path below `dir`, relative, sorted ("images", "images/a.png", ...).
std::vector<std::string> tree(const fs::path& dir);
// Names of the temporary files (".<name>.<pid>.<n>.tmp" and own_temp_name's) anywhere below `dir`.
std::vector<std::string> temp_files(const fs::path& dir);

// The storage commands over real folders: `home` holds Documents, `data` the
// per-user data folder, `projects` the default projects folder, made as on a
// first start.
class StorageHarness {
 public:
  explicit StorageHarness(StorageOptions options = {});

  // Waits for the answer, however the command gives it.
  Answer call(const std::string& command, Json args);
  // Adds the command's name to a request and runs it.
  Answer call(Request req);
  // Builds a new command table over the same data folder (a later run).
  void restart();

  TempDir dir;
  fs::path documents;
  fs::path data;
  fs::path projects;                          // documents / "Vireta", the default
  std::chrono::system_clock::time_point now;  // the injected clock
  StorageOptions options;
  AppConfig config{};
  Runtime runtime{1, 1};
  std::unique_ptr<PathGrants> grants;
  std::unique_ptr<AppContext> app;
  std::unique_ptr<CommandTable> table;
};

// ---- zip fixtures ----------------------------------------------------------

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = false;
  bool symlink = false;
};
// Writes a zip with these entries, in order.
void make_zip(const fs::path& path, const std::vector<ZipEntry>& entries);

// One central-directory record, read from the archive's bytes.
struct CentralEntry {
  std::string name;
  unsigned method = 0;
  unsigned dos_time = 0;
  unsigned dos_date = 0;
  unsigned extra_length = 0;
  std::uint32_t local_offset = 0;
  std::uint32_t compressed_size = 0;
};
std::vector<CentralEntry> central_directory(const std::string& zip_bytes);

}  // namespace vireta::testing
