// The names of the temporary files Vireta leaves beside a file it replaces
// outside the projects folder (an export, the executable during an update):
// hidden, with a fixed prefix, the writer's pid and a random part, so that a
// later run can tell a file a killed write left behind from anything else in
// that folder, and never mistake another program's file for one of ours.
//
//   const std::string temp = own_temp_name("informe.pdf");  // ".vireta-4242-9f0c…e1.informe.pdf.part"
//   if (auto pid = own_temp_pid(name); pid && !alive(*pid)) remove(name);
//
// Pure functions of their arguments (own_temp_name reads the pid and a random
// source); any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vireta {

// ".vireta-" + pid + "-" + 16 hex digits + "." + target + ".part"; a target
// name longer than 120 bytes is cut (at a character boundary) so the whole
// stays within the file systems' 255-byte limit.
[[nodiscard]] std::string own_temp_name(std::string_view target, std::uint64_t pid, std::uint64_t random);
[[nodiscard]] std::string own_temp_name(std::string_view target);

// The writer's pid when `name` is one of those names, or one of them with
// the ".XXXXXX" that libzip adds to the file it writes beside an archive
// (six letters or digits); nullopt for any other name.
[[nodiscard]] std::optional<std::uint64_t> own_temp_pid(std::string_view name);

}  // namespace vireta
