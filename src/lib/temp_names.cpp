/*
 * Builds the hidden names of temporary files and recognises them again. own_temp_name joins the
 * prefix, the writer's pid, the random part as 16 hex digits, the target cut to at most 120 bytes,
 * and the ".part" ending. own_temp_pid reads a name back in the same order and yields the pid only
 * when every part matches. A name may also carry a six-character alphanumeric tail after ".part".
 */
#include "lib/temp_names.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <random>

#include <fmt/format.h>

namespace vireta {

namespace {

constexpr std::string_view kPrefix = ".vireta-";
constexpr std::string_view kSuffix = ".part";
constexpr std::size_t kRandomDigits = 16;
constexpr std::size_t kMaxTarget = 120;

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Example: in a 130-byte target where byte 120 falls inside a multibyte character, end steps back
// to that character's lead byte, so the whole character is dropped instead of being split.
std::string_view cut_target(std::string_view target) {
  if (target.size() <= kMaxTarget) return target;
  std::size_t end = kMaxTarget;
  // Never in the middle of a UTF-8 sequence: continuation bytes are 10xxxxxx.
  while (end > 0 && (static_cast<unsigned char>(target[end]) & 0xC0) == 0x80) --end;
  return target.substr(0, end);
}

}  // namespace

std::string own_temp_name(std::string_view target, std::uint64_t pid, std::uint64_t random) {
  // {:016x} always gives exactly 16 lowercase hex digits, which is the only form own_temp_pid's
  // is_hex accepts.
  return fmt::format("{}{}-{:016x}.{}{}", kPrefix, pid, random, cut_target(target), kSuffix);
}

std::string own_temp_name(std::string_view target) {
  // One generator per thread, seeded once, so threads share no generator state and need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return own_temp_name(target, static_cast<std::uint64_t>(::getpid()), random());
}

std::optional<std::uint64_t> own_temp_pid(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = name.substr(kPrefix.size());
  const std::size_t dash = rest.find('-');
  // A uint64 has at most 20 decimal digits. A dash at position 0 means the pid is empty.
  if (dash == 0 || dash == std::string_view::npos || dash > 20) return std::nullopt;
  std::uint64_t pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
  // The end check makes every byte before the dash a digit, so "12a" is refused, and pid 0 is
  // refused too.
  if (error != std::errc() || end != rest.data() + dash || pid == 0) return std::nullopt;
  rest.remove_prefix(dash + 1);
  if (rest.size() < kRandomDigits + 1 || !std::all_of(rest.begin(), rest.begin() + kRandomDigits, is_hex) ||
      rest[kRandomDigits] != '.')
    return std::nullopt;
  rest.remove_prefix(kRandomDigits + 1);
  // libzip's own temporary file beside ours: our name and ".XXXXXX".
  if (rest.size() > 7 && rest[rest.size() - 7] == '.' && std::all_of(rest.end() - 6, rest.end(), is_alnum))
    rest.remove_suffix(7);
  // At least one byte of target must come before ".part".
  if (rest.size() <= kSuffix.size() || !rest.ends_with(kSuffix)) return std::nullopt;
  return pid;
}

}  // namespace vireta
