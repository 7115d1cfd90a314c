/*
 * Parses and orders semantic version strings, checks update addresses and turns a release
 * description into a Release for this platform. parse_version serves two callers: parse_release,
 * which reads the description's version and drops anything not newer than the running one, and
 * trusted_version, which takes the one version: word from a signed comment. Versions compare by
 * major, minor and patch, then by pre-release identifiers. parse_release runs check_address last,
 * so every Release it returns has an accepted address.
 */
#include "updater/internal/release.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "lib/json_depth.h"
#include "lib/test_seams.h"
#include "lib/text.h"

namespace vireta::updater {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Leading zeros are refused ("01" fails, "0" passes), which keeps one spelling per value;
// from_chars then rejects anything above the 64-bit range.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool identifier_ok(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Always yields at least one part: "a..b" split on '.' gives "a", "", "b", so callers catch empty
// identifiers through identifier_ok.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Numeric identifiers rank below alphanumeric ones and compare as numbers.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool na = all_digits(a), nb = all_digits(b);
  // Ordering by length first matches numeric order only because parse_version never stores a
  // numeric identifier with a leading zero: "2" against "11" is less, one digit against two.
  if (na && nb) return a.size() != b.size() ? a.size() <=> b.size() : a <=> b;
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

}  // namespace

std::string Version::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (size_t i = 0; i < pre.size(); ++i) out += (i == 0 ? "-" : ".") + pre[i];
  return out;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); std::is_neq(c)) return c;
  // A pre-release ranks below the release itself.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Identifiers are compared pairwise up to the shorter list, and if all match the longer list
  // wins: 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0.
  for (size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); std::is_neq(c)) return c;
  }
  return a.pre.size() <=> b.pre.size();
}

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // Build metadata after the first '+' is validated and then discarded, so it never affects
  // ordering; "1.0.0+" fails on its one empty identifier.
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.'))
      if (!identifier_ok(id)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view pre;
  // Only the first '-' starts the pre-release, so later hyphens stay inside identifiers:
  // "1.0.0-rc-1" has the single identifier "rc-1".
  if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    if (pre.empty()) return std::nullopt;
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  Version v;
  const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (!pre.empty()) {
    for (auto id : split(pre, '.')) {
      if (!identifier_ok(id) || (all_digits(id) && !number(id))) return std::nullopt;
      v.pre.emplace_back(id);
    }
  }
  return v;
}

Result<void> check_address(std::string_view url, bool loopback_http) {
  if (url.starts_with("https://")) {
    const std::string host = address_host(url);
    if (!host.empty()) return {};
  } else if (loopback_http && url.starts_with("http://")) {
    const size_t slash = url.find('/', 7);
    if (is_loopback_http_origin(url.substr(0, slash))) return {};
  }
  return fail("Las actualizaciones solo se descargan por https: " + std::string(url));
}

std::string address_host(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) return std::string(rest.substr(0, rest.find(']') + 1));
  return std::string(rest.substr(0, rest.find(':')));
}

Result<std::optional<Release>> parse_release(std::string_view body, const Version& current, std::string_view platform,
                                             bool loopback_http) {
  if (body.size() > kMaxReleaseBytes) return fail("La descripción de la versión supera 1 MiB");
  // A description nests three levels; deep nesting is refused before anything walks it.
  const auto parsed = parse_json_bounded(body, 32);
  if (!parsed || !parsed->is_object()) return fail("La descripción de la versión no es un JSON válido");
  const nlohmann::json& json = *parsed;
  const auto string_field = [&json](const char* key) -> std::optional<std::string> {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto version_text = string_field("version");
  const auto version = version_text ? parse_version(*version_text) : std::nullopt;
  if (!version) return fail("La descripción de la versión no tiene un número de versión válido");
  // An equal or older version is not an error: the empty optional means there is nothing to offer.
  if (*version <= current) return std::optional<Release>();

  Release release;
  release.version = *version;
  release.notes = string_field("notes").value_or("");
  release.date = string_field("pub_date").value_or("");
  const nlohmann::json* entry = nullptr;
  if (const auto platforms = json.find("platforms"); platforms != json.end() && platforms->is_object()) {
    const auto it = platforms->find(std::string(platform));
    if (it != platforms->end() && it->is_object()) entry = &*it;
  }
  if (!entry) return fail("La versión " + version->text() + " no tiene paquete para " + std::string(platform));
  const auto url = entry->find("url");
  const auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string())
    return fail("El paquete de " + std::string(platform) + " no indica su dirección y su firma");
  release.url = url->get<std::string>();
  release.signature = signature->get<std::string>();
  // The size is optional, but when present it must be a positive unsigned integer, so 0, -5 and
  // 1.5 all fail. It may be at most kMaxPackageBytes.
  if (const auto size = entry->find("size"); size != entry->end()) {
    if (!size->is_number_unsigned() || size->get<std::uint64_t>() == 0)
      return fail("El paquete de " + std::string(platform) + " indica un tamaño inválido");
    release.size = size->get<std::uint64_t>();
    if (*release.size > kMaxPackageBytes)
      return fail("El paquete de la versión " + version->text() + " pesa " + size_text(*release.size) +
                  "; se admiten hasta " + size_text(kMaxPackageBytes));
  }
  if (auto ok = check_address(release.url, loopback_http); !ok) return fail(ok.error());
  return std::optional<Release>(std::move(release));
}

// Exactly one space- or tab-separated word may start with "version:". "timestamp:5 version:2.1.0"
// gives 2.1.0, while two such words fail even if equal, and a single unparsable one fails too.
Result<Version> trusted_version(std::string_view comment) {
  std::optional<Version> found;
  size_t words = 0;
  for (size_t i = 0; i < comment.size();) {
    const size_t start = comment.find_first_not_of(" \t", i);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(comment.find_first_of(" \t", start), comment.size());
    const std::string_view word = comment.substr(start, end - start);
    if (word.starts_with("version:")) {
      ++words;
      found = parse_version(word.substr(8));
    }
    i = end;
  }
  if (words != 1 || !found) return fail("el comentario firmado no indica una sola versión (version:X.Y.Z)");
  return *found;
}

}  // namespace vireta::updater
