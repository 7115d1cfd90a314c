// Serve mode's request heads: the length finder over whatever arrived, then
// the parser and the lookups the serving code makes on a parsed head.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/http_head.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t n = vireta::head_length(bytes);
  if (n > bytes.size()) __builtin_trap();
  auto head = vireta::parse_head(n ? bytes.substr(0, n) : bytes);
  if (!head) return 0;
  (void)head->path();
  (void)head->find("content-length");
  (void)head->count("host");
  (void)vireta::query_value(head->query(), "t");
  return 0;
}
