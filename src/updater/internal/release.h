// The release description at the update endpoint and the rules it must meet:
// versions, addresses, the trusted comment's version. Plain values in and
// out; nothing here touches the network or the disk.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace vireta::updater {

// The release description may not be larger than this.
inline constexpr std::size_t kMaxReleaseBytes = 1u << 20;

// No package may be larger than this, whatever the description or the server
// says. The package is the one executable with the interface inside it, some
// tens of MB; 256 MiB leaves room to grow and stops a server that streams
// without end from filling the temporary folder before the signature is checked.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{256} << 20;

// A semantic version: "1.2.3", "1.2.3-beta.2", "1.2.3+build"; a leading "v"
// is tolerated. Build metadata takes no part in comparisons.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;

  [[nodiscard]] std::string text() const;
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return std::is_eq(a <=> b); }
};
[[nodiscard]] std::optional<Version> parse_version(std::string_view text);

// https with a host; plain http only to a loopback address, and only when
// `loopback_http` (the test build's seam) allows it.
[[nodiscard]] Result<void> check_address(std::string_view url, bool loopback_http);

// The host named by an address ("updates.vireta.app"), without port.
[[nodiscard]] std::string address_host(std::string_view url);

struct Release {
  Version version;
  std::string notes;  // "" when the release has none
  std::string date;   // pub_date as published, "" when absent
  std::string url;
  std::string signature;              // base64 of the minisign signature file
  std::optional<std::uint64_t> size;  // the package's size in bytes, when the description gives it
};

// The release for `platform` when it is newer than `current`, nullopt when it
// is not; a failure text when the description is unusable.
[[nodiscard]] Result<std::optional<Release>> parse_release(std::string_view body, const Version& current,
                                                           std::string_view platform, bool loopback_http);

// The version a release's trusted comment carries as a "version:X.Y.Z" word.
[[nodiscard]] Result<Version> trusted_version(std::string_view trusted_comment);

}  // namespace vireta::updater
