// The provider stand-in (testing/providers/provider_standin.py) as a child
// process of the test, with its control calls.
//
//   StandIn standin;
//   standin.script({{"path", "/v1/messages"}, {"responses", {{{"status", 503}}}}});
//   Json log = standin.log();  // every provider request received
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "support/standin_process.h"

namespace vireta::testing {

class StandIn : public StandinProcess {
 public:
  StandIn() : StandinProcess(VIRETA_PROVIDER_STANDIN) {}

  void models(const Json& m) const { control("/__standin/models", m); }
};

// The value of a logged request's header (names compared without case), or "".
inline std::string logged_header(const Json& entry, std::string_view name) {
  for (const auto& h : entry["headers"]) {
    const std::string key = h[0];
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return h[1];
  }
  return "";
}

inline bool has_logged_header(const Json& entry, std::string_view name) {
  for (const auto& h : entry["headers"]) {
    const std::string key = h[0];
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return true;
  }
  return false;
}

}  // namespace vireta::testing
