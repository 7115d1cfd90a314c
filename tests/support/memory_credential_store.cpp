/*
 * Keeps credentials in a map keyed by service and user, guarded by one mutex so that tests can
 * call the store from several threads. get, set and remove each count the call first. Each then
 * returns the text of any failure arranged for that operation and service, instead of touching the
 * entries. fail and clear_failures edit those arrangements, while peek and calls read state
 * without counting or failing.
 */
#include "support/memory_credential_store.h"

namespace vireta::platform {

namespace {

// Failures match on operation and service only, so one arranged failure applies to every user of
// that service.
std::optional<std::string> arranged(const auto& failures, MemoryCredentialStore::Op op, std::string_view service) {
  const auto it = failures.find(std::pair{op, std::string(service)});
  if (it == failures.end()) return std::nullopt;
  return it->second;
}

}  // namespace

Result<std::optional<std::string>> MemoryCredentialStore::get(std::string_view service, std::string_view user) {
  std::lock_guard lock(mutex_);
  // The count rises before the failure check, so failed calls are counted too.
  ++calls_[static_cast<int>(Op::get)];
  if (auto text = arranged(failures_, Op::get, service)) return vireta::fail(*text);
  const auto it = entries_.find(std::pair{std::string(service), std::string(user)});
  // A missing entry is a success holding no value, distinct from an arranged failure.
  if (it == entries_.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

Result<void> MemoryCredentialStore::set(std::string_view service, std::string_view user, std::string_view secret) {
  std::lock_guard lock(mutex_);
  ++calls_[static_cast<int>(Op::set)];
  if (auto text = arranged(failures_, Op::set, service)) return vireta::fail(*text);
  // Overwrites any secret already stored for the same service and user.
  entries_[std::pair{std::string(service), std::string(user)}] = std::string(secret);
  return {};
}

Result<void> MemoryCredentialStore::remove(std::string_view service, std::string_view user) {
  std::lock_guard lock(mutex_);
  ++calls_[static_cast<int>(Op::remove)];
  if (auto text = arranged(failures_, Op::remove, service)) return vireta::fail(*text);
  // Removing an absent entry still succeeds.
  entries_.erase(std::pair{std::string(service), std::string(user)});
  return {};
}

void MemoryCredentialStore::fail(Op op, std::string_view service, std::string text) {
  std::lock_guard lock(mutex_);
  // A second call for the same operation and service replaces the earlier text.
  failures_[std::pair{op, std::string(service)}] = std::move(text);
}

void MemoryCredentialStore::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

std::optional<std::string> MemoryCredentialStore::peek(std::string_view service, std::string_view user) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(std::pair{std::string(service), std::string(user)});
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

int MemoryCredentialStore::calls(Op op) const {
  std::lock_guard lock(mutex_);
  // Op values index calls_ directly: get 0, set 1, remove 2.
  return calls_[static_cast<int>(op)];
}

}  // namespace vireta::platform
