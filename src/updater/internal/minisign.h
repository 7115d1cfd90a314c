// minisign signatures checked with OpenSSL: Ed25519 over the file ("Ed",
// legacy) or over its BLAKE2b-512 hash ("ED", prehashed), the key id, and the
// global signature over the signature and the trusted comment.
//
//   auto key = parse_public_key(config_key);          // base64 of the .pub file
//   auto sig = parse_signature(release.signature);    // base64 of the .minisig file
//   auto ok = verify_file(*key, *sig, fd);            // reads fd from its start
//
// Every function is pure or reads only the descriptor it is given; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace vireta::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Strict base64 (RFC 4648 alphabet, padding only at the end); nullopt otherwise.
[[nodiscard]] std::optional<std::string> decode_base64(std::string_view text);

// `text` is base64 of the two-line public-key file, or that file itself.
[[nodiscard]] Result<PublicKey> parse_public_key(std::string_view text);
// `text` is base64 of the four-line signature file.
[[nodiscard]] Result<Signature> parse_signature(std::string_view text);

// Checks the key id and the global signature over the signature and the
// trusted comment: after it, the trusted comment can be believed. It needs no
// file, so a release can be refused before its package is downloaded.
[[nodiscard]] Result<void> verify_comment(const PublicKey& key, const Signature& sig);

// Everything `verify_comment` checks, and the file's signature. The file is
// read through `fd` from offset 0 (pread), never reopened by path.
[[nodiscard]] Result<void> verify_file(const PublicKey& key, const Signature& sig, int fd);

// Key id as minisign prints it (upper-case hex, little-endian).
[[nodiscard]] std::string key_id_text(const KeyId& id);

}  // namespace vireta::updater
