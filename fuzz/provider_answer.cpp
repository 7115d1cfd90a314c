// A provider's answer as the relay reads it: a 2xx body becomes the value the
// page receives (serialised as the channel does), any other body a coded error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ai/relay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the key to cut out, so redaction meets keys that are
  // short, long and absent.
  static constexpr std::string_view kKeys[] = {"", "k", "sk-test-key", "AIzaSyFuzzKey0123456789"};
  const std::string_view key = kKeys[data[0] % 4];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  if (auto value = vireta::ai::success_value(body, key)) (void)value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  (void)vireta::ai::error_text(400 + data[0] % 200, body, key);
  return 0;
}
