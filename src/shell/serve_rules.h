// Who may call serve mode, judged on a request's head alone, before any body
// byte is read: Host must be our loopback address and port; command calls
// need the launch token and no foreign Origin, and their declared body must
// fit the command's limit; the event stream needs the token in its query;
// page files take no body.
//
//   ServeRules rules{port, token, [&](std::string_view c) { return dispatcher.body_limit(c); }};
//   if (Admission a = admit_head(head, rules); a.status) refuse(a);
//
// Pure; no I/O.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "shell/http_head.h"

namespace vireta {

struct ServeRules {
  ServeRules(int port, std::string token, std::function<std::size_t(std::string_view command)> body_limit);

  std::string host;    // "127.0.0.1:<port>"
  std::string origin;  // "http://127.0.0.1:<port>"
  std::string token;
  std::function<std::size_t(std::string_view command)> body_limit;
};

inline constexpr std::string_view kCommandPrefix = "/__ipc/";
inline constexpr std::string_view kEventsPath = "/__events";

[[nodiscard]] Admission admit_head(const RequestHead& head, const ServeRules& rules);

}  // namespace vireta
