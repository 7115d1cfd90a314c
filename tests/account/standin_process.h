// The account and Google stand-ins as child processes of the test
// (support/standin_process.h), with what their tests read from them.
//
//   StandinProcess account(VIRETA_ACCOUNT_STANDIN);
//   account.control("/__standin/script", {{"path", "/health"}, {"responses", ...}});
//   Json log = account.log();  // every request received, oldest first
#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "support/ports.h"
#include "support/standin_process.h"

namespace vireta::testing {

// The value of a logged request's header (names compared without case), or nullopt.
inline std::optional<std::string> logged_header(const Json& entry, std::string_view name) {
  for (const auto& h : entry["headers"]) {
    const std::string key = h[0];
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return h[1].get<std::string>();
  }
  return std::nullopt;
}

}  // namespace vireta::testing
