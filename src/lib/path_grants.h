// Paths the user chose in this run's file dialogs (or dropped on the window).
// Commands that read or write outside the projects folder accept only these.
//
//   grants.record("/home/ana/informe.pdf");      // by the dialog that returned it
//   if (!grants.allows(path)) return fail(...);  // by the command that uses it
//
// Thread rules: every member may be called from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace vireta {

class PathGrants {
 public:
  void record(const std::filesystem::path& path);
  // True when `path` is, after normalisation, one that was recorded.
  [[nodiscard]] bool allows(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;  // guarded by mutex_
};

}  // namespace vireta
