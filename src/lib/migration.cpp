/*
 * Copies each legacy per-user folder into a hidden staging folder beside its target. It then
 * either renames the staging folder into place or, when the target already exists, moves over only
 * the entries the target lacks. A failed pair leaves a pending marker, so the next start retries
 * even though the target now exists, and a success removes the marker. A failure never stops the
 * other pairs; each failure is one line on the error stream.
 */
#include "lib/migration.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace vireta {

namespace fs = std::filesystem;

namespace {

fs::path staging_of(const fs::path& target) {
  // A target named data gives .data.migrando in the same parent folder, so the final rename stays
  // within that folder.
  return target.parent_path() / ("." + target.filename().string() + ".migrando");
}

// Left beside the target when a pair fails. The web view creates the target
// right after start-up, so "the target does not exist" cannot mean "not yet
// migrated": this marker is what makes the next start try again.
fs::path pending_marker_of(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".migracion-pendiente");
}

void report(std::ostream& err, const MigrationPair& pair, const std::string& error) {
  err << "No se pudo migrar " << pair.source.string() << " → " << pair.target.string() << ": " << error << "\n";
}

// Moves what `from` has and `into` lacks; entries already in `into` win.
std::error_code merge_missing(const fs::path& from, const fs::path& into) {
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path dest = into / it->path().filename();
    const auto status = fs::symlink_status(dest, ec);
    // A not_found status is not an error here, whatever ec holds; any other failure ends the
    // merge.
    if (ec && status.type() != fs::file_type::not_found) return ec;
    ec.clear();
    if (status.type() == fs::file_type::not_found) {
      fs::rename(it->path(), dest, ec);
    } else if (status.type() == fs::file_type::directory && it->is_directory(ec)) {
      // When both sides are folders, the merge recurses into them; a file present on both sides is
      // left as the target has it.
      ec = merge_missing(it->path(), dest);
    }
    if (ec) return ec;
  }
  return ec;
}

void migrate_pair(const MigrationPair& pair, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(pair.source, ec)) return;
  const fs::path pending = pending_marker_of(pair.target);
  const bool target_exists = fs::symlink_status(pair.target, ec).type() != fs::file_type::not_found;
  const bool retry = fs::exists(fs::symlink_status(pending, ec));
  // An existing target is touched only when a marker says an earlier attempt failed.
  if (target_exists && !retry) return;

  const fs::path staging = staging_of(pair.target);
  // Clears a staging folder left by an interrupted run so the copy starts empty.
  fs::remove_all(staging, ec);
  if (ec) {
    report(err, pair, ec.message());
    return;
  }
  auto fail_pair = [&](const std::error_code& error) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    // The marker is written for any failure, including a failed copy, so the pair is tried again
    // at the next start.
    std::ofstream(pending).put('\n');
    report(err, pair, error.message());
  };
  if (auto error = copy_dir_recursive(pair.source, staging)) return fail_pair(error);
  if (target_exists) {
    if (auto error = merge_missing(staging, pair.target)) return fail_pair(error);
    fs::remove_all(staging, ec);
  } else {
    fs::rename(staging, pair.target, ec);
    if (ec) return fail_pair(ec);
  }
  // Only a pair that got this far removes its marker.
  fs::remove(pending, ec);
}

}  // namespace

std::vector<MigrationPair> legacy_identifier(const std::string& identifier, const std::vector<fs::path>& roots) {
  std::vector<MigrationPair> pairs;
  for (const auto& root : roots) pairs.push_back({root / kLegacyIdentifier, root / identifier});
  return pairs;
}

std::error_code copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return ec;
  fs::directory_iterator it(source, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path dest = destination / it->path().filename();
    const auto status = it->symlink_status(ec);
    if (ec) return ec;
    if (fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      ec = copy_dir_recursive(it->path(), dest);
    } else {
      // overwrite_existing lets a copy into a folder that already holds the file replace it
      // instead of failing.
      fs::copy_file(it->path(), dest, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) return ec;
  }
  return ec;
}

void migrate_pairs(const std::vector<MigrationPair>& pairs, std::ostream& err) {
  for (const auto& pair : pairs) migrate_pair(pair, err);
}

void migrate_legacy_data(const std::string& identifier, const std::vector<fs::path>& roots) {
  // When the current identity is the legacy one, there is nothing to migrate, because source and
  // target would be the same folder.
  if (identifier == kLegacyIdentifier) return;
  migrate_pairs(legacy_identifier(identifier, roots), std::cerr);
}

}  // namespace vireta
