// A loopback port with nothing listening on it, for "connection refused" cases.
//
// The port stays bound (never listening) for the rest of the test process, so a
// test running in parallel cannot take it between the call and the connection:
// a connection to it is always refused.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vireta::testing {

inline int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("closed_port: no socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("closed_port: no port");
  }
  // The descriptor is kept open on purpose until the process ends.
  return ntohs(addr.sin_port);
}

}  // namespace vireta::testing
