// minisign signature and public-key texts as they arrive in a release
// description and in the configuration, checked against a fixed key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/internal/minisign.h"

namespace {

// The key that signed the seeds in corpus/minisign, so runs reach the global
// signature's check with a well-formed signature.
constexpr std::string_view kPublicKey =
    "untrusted comment: minisign public key 2A28D00CAF165376\nRWR2UxavDNAoKpSVazFOLeHlKnRrojzyHKilnozHLv+Ykm7kqH9fhZhy\n";

// Standard base64 with padding, as the release description carries a file.
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 3; ++j) v = (v << 8) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    for (std::size_t j = 0; j < 4; ++j) out += j <= n ? kAlphabet[(v >> (18 - 6 * j)) & 63] : '=';
  }
  return out;
}

void check(std::string_view text) {
  static const auto key = vireta::updater::parse_public_key(kPublicKey);
  (void)vireta::updater::parse_public_key(text);
  auto sig = vireta::updater::parse_signature(text);
  if (sig && key) (void)vireta::updater::verify_comment(*key, *sig);
}

}  // namespace

// Each input as it stands (strict base64 of the files, or not), and encoded:
// mutations of the files' own lines then reach the parsers, where mutations of
// their base64 would mostly decode to noise.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vireta::updater::decode_base64(text);
  check(text);
  check(base64(text));
  return 0;
}
