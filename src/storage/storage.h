// Projects storage: the projects folder, each project's folder on disk, the
// safe write shared by every storage command, and the project archive.
//
//   register_storage_commands(table, app);   // at start-up, once
//
// Commands of this module check `root` with the ProjectRoots of the module's
// shared state (internal/context.h), then reach the files below it without
// following links (internal/folder.h, internal/project_folder.h):
//
//   auto root = ctx.roots.check(root_text);                  // refuses unknown folders
//   if (!root) return Answer::failure(root.error());
//   auto project = storage::open_project(*root, id, storage::Create::yes);
//
// Thread rules: every function may be called from any thread; `ProjectRoots`
// guards its own state. Nothing here keeps a file open between calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_context.h"
#include "lib/channel.h"
#include "lib/path_grants.h"
#include "lib/result.h"
#include "storage/storage_commands.h"

namespace vireta {

// ---- identifiers ------------------------------------------------------------

// 1 to 64 bytes, each an ASCII letter, a digit, "-" or "_".
[[nodiscard]] bool is_valid_id(std::string_view id) noexcept;
// Fails with "Identificador inválido: " + the id as received.
[[nodiscard]] Result<void> valid_id(std::string_view id);

// ---- safe writes -------------------------------------------------------------

// Writes a whole file: a temporary file in the target's folder (created with
// O_CREAT|O_EXCL|O_NOFOLLOW, named "." + name + "." + pid + "." + counter +
// ".tmp"), flushed to disk, renamed over the target, then the folder flushed.
// Missing parent folders are created. On failure the target keeps its old
// content, no temporary file stays, and the text is the system's.
[[nodiscard]] Result<void> atomic_write(const std::filesystem::path& path, std::string_view bytes);

// ---- projects folder ------------------------------------------------------------

// A projects folder that passed `ProjectRoots::check`: absolute, without a
// trailing separator, and known to the native side.
class ProjectsRoot {
 public:
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  friend class ProjectRoots;
  explicit ProjectsRoot(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

// The projects folders the native side accepts as `root`: the default ones
// (Documents/Vireta, the former Documents/Morvantis, <data>/Proyectos), every
// folder a dialog granted in this run (remembered from then on in
// <data_dir>/projects-folders.json), and the folders remembered earlier.
class ProjectRoots {
 public:
  // `defaults` is called once, on the first check that needs it.
  ProjectRoots(const PathGrants& grants, std::filesystem::path data_dir,
               std::function<std::vector<std::filesystem::path>()> defaults);

  // Refuses an empty, relative or unknown folder with a Spanish text.
  [[nodiscard]] Result<ProjectsRoot> check(std::string_view root);
  // Accepts `folder` from now on and remembers it (errors are reported on stderr).
  void remember(const std::filesystem::path& folder);

 private:
  void load_locked();
  void save_locked();
  const std::set<std::string>& defaults_locked();

  const PathGrants& grants_;
  const std::filesystem::path data_dir_;
  std::function<std::vector<std::filesystem::path>()> defaults_fn_;

  std::mutex mutex_;
  bool loaded_ = false;                            // guarded by mutex_
  std::vector<std::string> remembered_;            // guarded by mutex_, oldest first
  std::optional<std::set<std::string>> defaults_;  // guarded by mutex_
};

// ---- registration --------------------------------------------------------------------

// Counted in bytes as they come out of the archive, whatever it declares.
struct ArchiveLimits {
  std::uint64_t entries = 50000;
  // Twice a project of 2000 pictures with 300 cells each, far below what a
  // parse can hold in memory. write_project refuses to print a larger one,
  // so every saved project fits in an archive.
  std::uint64_t project_json = std::uint64_t{512} << 20;
  std::uint64_t file = std::uint64_t{1} << 30;
  std::uint64_t total = std::uint64_t{64} << 30;
};

// What tests replace; the defaults are the real clock, folders and disk.
struct StorageOptions {
  std::function<std::chrono::system_clock::time_point()> now;
  // The user's Documents folder, or nullopt when the system names none.
  std::function<std::optional<std::filesystem::path>()> documents_dir;
  // Bytes free for an unprivileged user on the file system holding the path.
  std::function<Result<std::uint64_t>(const std::filesystem::path&)> free_space;
  ArchiveLimits limits;
  // How long a save waits while another writer holds its project folder (another
  // window, a save stuck on a slow mount) before it answers BUSY (whose text says 5 s).
  std::chrono::milliseconds lock_wait{5000};
};

// register_storage_commands (storage_commands.h) with other clock, folders,
// disk and limits.
void register_storage_commands(CommandTable& table, AppContext& app, StorageOptions options);

}  // namespace vireta
