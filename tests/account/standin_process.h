// The account and Google stand-ins as child processes of the test
// (support/standin_process.h), with what their tests read from them.
//
//   StandinProcess account(VIRETA_ACCOUNT_STANDIN);
//   account.control("/__standin/script", {{"path", "/health"}, {"responses", ...}});
//   Json log = account.log();  // every request received, oldest first
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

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

// A loopback port with nothing listening on it.
inline int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace vireta::testing
