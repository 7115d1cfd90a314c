// Carries per-user data left under the former identity (com.morvantis.app)
// over to the current one, at every start, before the window exists.
//
//   migrate_legacy_data(config.identifier);  // never fails; reports on stderr
//
// Thread rules: runs on the main thread before anything else uses the folders.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace vireta {

inline constexpr const char* kLegacyIdentifier = "com.morvantis.app";

struct MigrationPair {
  std::filesystem::path source;
  std::filesystem::path target;
};

// The pairs for the per-user roots, in the order given (the start-up passes
// the local data root first, then the roaming configuration root).
std::vector<MigrationPair> legacy_identifier(const std::string& identifier,
                                             const std::vector<std::filesystem::path>& roots);

// Copies a folder tree; symbolic links are skipped, not followed. The first
// failure ends the copy; what was copied stays.
std::error_code copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

// Migrates each pair; failures are one line each on `err`.
void migrate_pairs(const std::vector<MigrationPair>& pairs, std::ostream& err);

void migrate_legacy_data(const std::string& identifier, const std::vector<std::filesystem::path>& roots);

}  // namespace vireta
