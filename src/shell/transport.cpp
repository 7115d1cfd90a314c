#include "shell/transport.h"

#include <cctype>

namespace vireta {

Request build_request(std::string command, const std::string& content_type, std::string body,
                      std::vector<std::pair<std::string, std::string>> headers) {
  Request req;
  req.command = std::move(command);
  req.headers = std::move(headers);
  if (content_type.starts_with("application/octet-stream")) {
    req.raw = true;
    req.body.assign(body.begin(), body.end());
  } else {
    req.text = std::move(body);
  }
  return req;
}

EncodedAnswer encode_answer(const Answer& a) {
  switch (a.kind) {
    case Answer::Kind::json:
      return {a.status, "application/json", a.value.dump(-1, ' ', false, Json::error_handler_t::replace)};
    case Answer::Kind::bytes:
      return {a.status, "application/octet-stream", std::string(a.bytes.begin(), a.bytes.end())};
    case Answer::Kind::error:
      break;
  }
  return {a.status == 200 ? 500 : a.status, "text/plain; charset=utf-8", a.error};
}

std::string percent_decode_path(std::string_view s) {
  std::string out;
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2])) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace vireta
