// Helpers of the file-command tests: raw requests as the page sends them,
// answers read back, and a cap on file sizes that makes writes fail.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

#include "storage_fixture.h"

namespace vireta::testing {

// The page's header encoding: every byte but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as %XX.
inline std::string encode_header(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : value) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// A raw-body request; header values are encoded here, like the page does.
inline Request raw_request(std::string command, const Headers& headers, std::string_view body) {
  Request req;
  req.command = std::move(command);
  req.raw = true;
  req.body.assign(body.begin(), body.end());
  for (const auto& [name, value] : headers) req.headers.emplace_back(name, encode_header(value));
  return req;
}

// The same headers on a JSON request (the body is then not raw bytes).
inline Request json_request_with_headers(std::string command, const Headers& headers) {
  Request req = raw_request(std::move(command), headers, "");
  req.raw = false;
  req.body.clear();
  return req;
}

inline std::string error_of(const Answer& a) {
  EXPECT_EQ(a.kind, Answer::Kind::error) << (a.kind == Answer::Kind::json ? a.value.dump() : "bytes");
  return a.error;
}

inline void expect_null(const Answer& a) {
  EXPECT_EQ(a.kind, Answer::Kind::json) << a.error;
  EXPECT_TRUE(a.value.is_null());
}

inline std::string bytes_of(const Answer& a) {
  EXPECT_EQ(a.kind, Answer::Kind::bytes) << a.error;
  return std::string(a.bytes.begin(), a.bytes.end());
}

// Every byte value, NULs included, so a round trip that treats the bytes as
// text shows.
inline std::string all_byte_values(size_t repeat = 4) {
  std::string out;
  for (size_t r = 0; r < repeat; ++r)
    for (int b = 0; b < 256; ++b) out += static_cast<char>(b);
  return out;
}

// Caps the size of files this process writes (root included): a write past
// the cap fails with EFBIG, as on a full disk.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit cap = saved_;
    cap.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &cap);
  }
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_handler_);
  }
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;

 private:
  rlimit saved_{};
  sighandler_t saved_handler_ = SIG_DFL;
};

}  // namespace vireta::testing
