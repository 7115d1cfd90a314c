// The pure rules of the project archive: which entry names an import writes,
// and the texts of its limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/storage.h"

namespace vireta::storage {

struct ArchiveTarget {
  std::string folder;  // "images" or "docs"
  std::string file;    // S + ".png" or S + ".pdf", S by the identifier rule
};

// The file an import writes for an entry name, or nullopt when the entry is
// skipped. Names holding NUL are skipped; other bytes are read as UTF-8 with
// replacement and every backslash becomes "/"; then only "images/S.png" and
// "docs/S.pdf" pass, exactly (lower case, no further folders).
[[nodiscard]] std::optional<ArchiveTarget> archive_target(std::string_view raw_name);

// The entry name as the messages show it (UTF-8, backslashes as "/").
[[nodiscard]] std::string archive_display_name(std::string_view raw_name);

// True for the file names an import writes into `folder` ("images" or "docs").
[[nodiscard]] bool is_archive_file_name(std::string_view folder, std::string_view file);

std::string too_many_entries_text(std::uint64_t count);
std::string record_too_large_text();
std::string file_too_large_text(std::string_view display_name, const ArchiveLimits& limits);
std::string total_too_large_text(const ArchiveLimits& limits);
std::string newer_schema_text();

// True when `schemaVersion` is a number written as a whole number of 2 or more.
[[nodiscard]] bool is_newer_schema(const Json& project);

}  // namespace vireta::storage
