// minisign signature and public-key texts as they arrive in a release
// description and in the configuration, checked against a fixed key.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vireta::updater::decode_base64(text);
  (void)vireta::updater::parse_public_key(text);
  static const auto key = vireta::updater::parse_public_key(kPublicKey);
  auto sig = vireta::updater::parse_signature(text);
  if (sig && key) (void)vireta::updater::verify_comment(*key, *sig);
  return 0;
}
