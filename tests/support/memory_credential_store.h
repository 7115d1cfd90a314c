// A credential store in memory for tests, with failures they can arrange per
// operation and service.
//
//   MemoryCredentialStore store;
//   store.fail(MemoryCredentialStore::Op::get, "com.vireta.desktop", "Cannot autolaunch D-Bus");
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/credential_store.h"

namespace vireta::platform {

// Entries in memory, with arranged failures.
class MemoryCredentialStore final : public CredentialStore {
 public:
  enum class Op { get, set, remove };

  Result<std::optional<std::string>> get(std::string_view service, std::string_view user) override;
  Result<void> set(std::string_view service, std::string_view user, std::string_view secret) override;
  Result<void> remove(std::string_view service, std::string_view user) override;

  // Every later `op` on `service` fails with `text` until cleared.
  void fail(Op op, std::string_view service, std::string text);
  void clear_failures();

  // Inspection for tests, bypassing the arranged failures.
  [[nodiscard]] std::optional<std::string> peek(std::string_view service, std::string_view user) const;
  [[nodiscard]] int calls(Op op) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> entries_;
  std::map<std::pair<Op, std::string>, std::string, std::less<>> failures_;
  int calls_[3] = {0, 0, 0};
};

}  // namespace vireta::platform
