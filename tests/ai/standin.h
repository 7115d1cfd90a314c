// The provider stand-in (testing/providers/provider_standin.py) as a child
// process of the test, with its control calls. Each provider has its own address;
// a request at another provider's address is refused there as that provider would.
//
//   StandIn standin;
//   ::setenv("VIRETA_TEST_ANTHROPIC_BASE", standin.base("anthropic").c_str(), 1);
//   standin.script({{"path", "/v1/messages"}, {"responses", {{{"status", 529}, {"error", "Overloaded"}}}}});
//   Json log = standin.log();  // every provider request received, with the "provider" it came to
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "support/standin_process.h"

namespace vireta::testing {

class StandIn : public StandinProcess {
 public:
  StandIn() : StandinProcess(VIRETA_PROVIDER_STANDIN) {
    auto res = platform::http_perform({.method = "GET", .url = base() + "/__standin/addresses"});
    if (!res || res->status != 200) throw std::runtime_error("stand-in addresses unavailable");
    addresses_ = Json::parse(res->body);
  }

  using StandinProcess::base;
  // The address of one provider ("gemini", "openai", "anthropic").
  [[nodiscard]] std::string base(std::string_view provider) const { return addresses_.at(std::string(provider)); }

  void models(const Json& m) const { control("/__standin/models", m); }

 private:
  Json addresses_;
};

// The value of a logged request's header (names compared without case), or "".
inline std::string logged_header(const Json& entry, std::string_view name) {
  for (const auto& h : entry["headers"]) {
    const std::string key = h[0];
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(),
                                                [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return h[1];
  }
  return "";
}

inline bool has_logged_header(const Json& entry, std::string_view name) {
  for (const auto& h : entry["headers"]) {
    const std::string key = h[0];
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(),
                                                [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return true;
  }
  return false;
}

}  // namespace vireta::testing
