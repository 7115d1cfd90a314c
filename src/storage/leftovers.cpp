/*
 * Finds and deletes temporary files left by writes whose process is gone. A name like
 * ".<target>.<pid>.<counter>.tmp" is parsed and matched against the files a project part writes. A
 * regular file is removed when no start time comes back for its pid, or when the process started
 * after the file was last changed. remove_project_leftovers sweeps the project folder and, when
 * asked, its images and docs folders; remove_stale_own_temps judges names with own_temp_pid
 * instead. ProcessStart is passed in, so the process lookup can be replaced.
 */
#include "storage/internal/leftovers.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

#include "lib/temp_names.h"
#include "platform/processes.h"
#include "storage/internal/archive_rules.h"
#include "storage/internal/project_files.h"

namespace vireta::storage {

namespace {

using Clock = std::chrono::system_clock;

// Process start times are read to about a second; a file written in the
// first instants of its process must not look older than it.
constexpr std::chrono::seconds kStartSlack{5};

std::optional<std::uint64_t> decimal(std::string_view digits) {
  // At most 20 characters, every one a digit; from_chars refuses a value past uint64's range, such
  // as twenty nines.
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

// Split from the right so dots in the target stay in it: ".notes.md.4321.7.tmp" gives counter 7,
// pid 4321 and target "notes.md". pid_dot == 0 refuses an empty target.
std::optional<TempName> parse_temp_name(std::string_view name) {
  constexpr std::string_view kEnd = ".tmp";
  if (!name.starts_with('.') || !name.ends_with(kEnd)) return std::nullopt;
  std::string_view rest = name.substr(1, name.size() - 1 - kEnd.size());
  const size_t counter_dot = rest.rfind('.');
  if (counter_dot == std::string_view::npos || !decimal(rest.substr(counter_dot + 1))) return std::nullopt;
  rest = rest.substr(0, counter_dot);
  const size_t pid_dot = rest.rfind('.');
  if (pid_dot == std::string_view::npos || pid_dot == 0) return std::nullopt;
  const auto pid = decimal(rest.substr(pid_dot + 1));
  if (!pid) return std::nullopt;
  return TempName{std::string(rest.substr(0, pid_dot)), *pid};
}

bool is_own_temp_name(ProjectPart part, std::string_view name) {
  const auto temp = parse_temp_name(name);
  if (!temp) return false;
  switch (part) {
    case ProjectPart::top:
      return temp->target == kProjectFile || temp->target == kBackupFile || temp->target == kContextFile ||
             temp->target.starts_with(std::string(kProjectFile) + ".corrupto-");
    case ProjectPart::images: return is_archive_file_name("images", temp->target);
    case ProjectPart::docs: return is_archive_file_name("docs", temp->target);
  }
  return false;
}

bool is_stale_temp(const TempName& temp, Clock::time_point modified, const ProcessStart& started) {
  const auto start = started(temp.pid);
  // With the process started at second 100, a file changed at second 96 is kept and one at 94
  // removed: its process must be another that later reused the pid.
  return !start || modified < *start - kStartSlack;
}

// Counts only deletions that succeeded; a listing error gives 0, and a file that cannot be read or
// unlinked is passed over.
std::size_t remove_stale_temps(const Folder& folder, ProjectPart part, const ProcessStart& started) {
  auto names = list_names(folder);
  if (!names) return 0;
  std::size_t removed = 0;
  for (const auto& name : *names) {
    if (!is_own_temp_name(part, name)) continue;
    const auto st = stat_at(folder, name);
    if (!st || !S_ISREG(st->st_mode)) continue;
    // is_own_temp_name has already shown that the name parses.
    if (!is_stale_temp(*parse_temp_name(name), modified_time(*st), started)) continue;
    if (::unlinkat(folder.fd(), name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

std::size_t remove_project_leftovers(const Folder& project, PartsToo parts, const ProcessStart& started) {
  std::size_t removed = remove_stale_temps(project, ProjectPart::top, started);
  if (parts == PartsToo::no) return removed;
  for (const auto& [name, part] : {std::pair{"images", ProjectPart::images}, std::pair{"docs", ProjectPart::docs}}) {
    // Part folders are never created here; a missing one is skipped.
    if (auto folder = project.open(name, Create::no)) removed += remove_stale_temps(*folder, part, started);
  }
  return removed;
}

std::size_t remove_stale_own_temps(const Folder& folder, const ProcessStart& started) {
  auto names = list_names(folder);
  if (!names) return 0;
  std::size_t removed = 0;
  for (const auto& name : *names) {
    const auto pid = own_temp_pid(name);
    if (!pid) continue;
    const auto st = stat_at(folder, name);
    if (!st || !S_ISREG(st->st_mode)) continue;
    // The target stays empty: is_stale_temp reads only the pid.
    if (!is_stale_temp(TempName{{}, *pid}, modified_time(*st), started)) continue;
    if (::unlinkat(folder.fd(), name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

ProcessStart system_process_start() {
  return [](std::uint64_t pid) { return process_started(pid); };
}

}  // namespace vireta::storage
