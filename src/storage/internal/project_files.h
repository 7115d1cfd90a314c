// The files of one project folder: project.json, its backup, the copy kept of
// a damaged project.json, and the tests that a folder is a project's.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/channel.h"
#include "lib/result.h"
#include "storage/internal/folder.h"

namespace vireta::storage {

using Clock = std::chrono::system_clock;

inline constexpr const char* kProjectFile = "project.json";
inline constexpr const char* kBackupFile = "project.json.bak";
inline constexpr const char* kContextFile = "CONTEXTO.md";
inline constexpr std::chrono::seconds kBackupMaxAge{600};

// A backup written at `modified` is fresh at `now` when it is at most 600 s
// old (600 s exactly included) and not from the future.
[[nodiscard]] bool backup_is_fresh(Clock::time_point modified, Clock::time_point now);

// Refreshes project.json.bak from project.json when the backup is missing or
// not fresh and project.json parses. Never fails.
void backup_project_file(const Folder& folder, Clock::time_point now);

// Parses the bytes of a project file: a JSON object, nesting bounded.
[[nodiscard]] Result<Json> parse_project_bytes(std::string_view bytes);

// The check reads nlohmann::json's invariant assertion in the implicit moves as a throw.
struct ProjectRead {  // NOLINT(bugprone-exception-escape)
  Json value;
  bool recovered = false;
  // The bytes of a project.json that did not parse when the value came from
  // the backup; they must be kept before anything overwrites project.json.
  std::optional<std::string> damaged;
};

// "project.json dañado (" + first error + ") y sin copia de respaldo".
[[nodiscard]] std::string damaged_text(std::string_view first_error);

// project.json, or the backup when project.json is missing or does not parse.
// Another read failure of project.json (a folder or a link in its place, an
// I/O error) fails without looking at the backup, so a sound file is never
// replaced by an older copy.
[[nodiscard]] Result<ProjectRead> read_project_folder(const Folder& folder);

// The version on disk as stored_updated_at finds it.
struct StoredVersion {  // NOLINT(bugprone-exception-escape): as ProjectRead
  enum class State {
    found,    // `updated_at` is the version's member, null when it has none
    none,     // neither file is there to parse: no project
    damaged,  // project.json is there but neither it nor the backup parses
  };
  State state = State::none;
  Json updated_at;
};

// The `updatedAt` of the version read_project_folder would answer: the member
// of project.json, or of the backup when project.json is missing or does not
// parse. Each file is read in pieces and nothing else of it is kept, so a
// large project costs no second copy in memory. Fails as read_project_folder
// does when project.json cannot be read.
[[nodiscard]] Result<StoredVersion> stored_updated_at(const Folder& folder);

// The top-level `updatedAt` of a project.json in the form write_project prints,
// read from the file's last bytes only: the member, last by the order of keys,
// on a line of its own indented by two blanks (a deeper line has more, and no
// string holds a line break). nullopt when the file is not in that form or
// the member is not a plain number; the file is not otherwise checked.
[[nodiscard]] std::optional<double> printed_updated_at(const Folder& folder);

// "project.json.corrupto-YYYYMMDD-HHMMSS" in local time.
[[nodiscard]] std::string damaged_copy_name(Clock::time_point now);

// Writes `bytes` beside project.json under the dated name (a suffix "-2",
// "-3"... when taken); the path written.
[[nodiscard]] Result<std::filesystem::path> keep_damaged_copy(const Folder& folder, std::string_view bytes,
                                                              Clock::time_point now);

// A folder that delete_project may remove: it holds project.json or its
// backup as a regular file, or it holds nothing but what the program writes
// before the first save (CONTEXTO.md, and the folders images and docs with
// only S.png and S.pdf files), which is what a refused import leaves, and
// the temporary files of our writes (all a killed first save leaves).
// Links count as foreign: nothing is followed.
[[nodiscard]] bool is_removable_project_folder(const Folder& folder);

}  // namespace vireta::storage
