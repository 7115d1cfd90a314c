/*
 * Appends the channel origins and any serve origin to the policy text, and checks an operation
 * name against the permission list.
 */
#include "lib/config.h"

#include <algorithm>

namespace vireta {

std::string AppConfig::content_security_policy(const std::string& serve_origin) const {
  std::string extra;
  for (const auto& origin : connect_src_origins) extra += " " + origin;
  if (!serve_origin.empty()) extra += " " + serve_origin;
  // connect-src is the policy's last directive.
  return csp + extra;
}

bool AppConfig::permits(const std::string& operation) const {
  // The match is exact, and an empty list permits nothing.
  return std::find(permissions.begin(), permissions.end(), operation) != permissions.end();
}

}  // namespace vireta
