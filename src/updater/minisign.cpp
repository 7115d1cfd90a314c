/*
 * Parses minisign public keys and signatures and verifies them with OpenSSL's Ed25519. The parse
 * functions peel base64 layers and line structure into fixed-size arrays and check exact byte
 * lengths. `verify_comment` checks the key id, then the global signature over the signature bytes
 * followed by the trusted comment. `verify_file` does that, then builds the signed message with
 * pread from offset 0 and verifies it. OpenSSL objects are freed by the Handle wrappers on every
 * return.
 */
#include "updater/internal/minisign.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>
#include "lib/handle.h"

namespace vireta::updater {

namespace {

using PKey = Handle<EVP_PKEY, EVP_PKEY_free>;
using MdCtx = Handle<EVP_MD_CTX, EVP_MD_CTX_free>;
using Md = Handle<EVP_MD, EVP_MD_free>;

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr size_t kChunk = 1 << 16;

const std::string kBad = "La firma de la actualización no es válida: ";

// Lines of a minisign file: "\n" separated, one final "\n" allowed.
std::vector<std::string_view> file_lines(std::string_view text) {
  // Only one final newline is dropped. So "a\nb\n" gives {"a","b"}, "a\n\n" gives {"a",""}, and ""
  // gives {""}.
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::uint8_t* sig, const void* msg, size_t len) {
  PKey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  // Ed25519 takes no digest and supports only one-shot verification. Any setup failure returns
  // false, the same as a mismatch.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig, 64, static_cast<const unsigned char*>(msg), len) == 1;
}

Result<size_t> read_at(int fd, std::uint8_t* out, size_t size, off_t offset) {
  for (;;) {
    // A short count is returned as is, and 0 means end of file.
    const ssize_t n = ::pread(fd, out, size, offset);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return fail(std::string("No se pudo leer el paquete descargado: ") + std::strerror(errno));
  }
}

// The message minisign signs: the whole file ("Ed") or its BLAKE2b-512 ("ED").
Result<std::vector<std::uint8_t>> signed_message(int fd, bool prehashed) {
  // Ed25519 verifies in one shot, so the legacy form needs the whole file in memory. The buffer is
  // reserved to the file's size.
  std::vector<std::uint8_t> out;
  MdCtx ctx;
  if (prehashed) {
    Md md(EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr));
    ctx.reset(EVP_MD_CTX_new());
    if (!md || !ctx || EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1)
      return fail("BLAKE2b-512 no está disponible en OpenSSL");
  } else {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
      return fail(std::string("No se pudo leer el paquete descargado: ") + std::strerror(errno));
    out.reserve(static_cast<size_t>(st.st_size));
  }
  std::vector<std::uint8_t> chunk(kChunk);
  // Reads by explicit offset, so the descriptor's current position does not matter.
  for (off_t offset = 0;;) {
    auto n = read_at(fd, chunk.data(), chunk.size(), offset);
    if (!n) return fail(n.error());
    if (*n == 0) break;
    offset += static_cast<off_t>(*n);
    if (prehashed) {
      if (EVP_DigestUpdate(ctx.get(), chunk.data(), *n) != 1) return fail("No se pudo calcular BLAKE2b-512");
    } else {
      out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    }
  }
  if (prehashed) {
    // Sized before Final because the digest is written straight into `out`.
    out.resize(64);
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != 64)
      return fail("No se pudo calcular BLAKE2b-512");
  }
  return out;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  // A trailing "==" counts as 2 padding characters and a single "=" as 1. Any '=' before the
  // padding fails the alphabet check, and so does whitespace, which EVP_DecodeBlock would
  // otherwise skip.
  const size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  const bool alphabet = std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(pad), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  });
  if (!alphabet) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  // EVP_DecodeBlock returns 3 bytes per 4 characters and keeps padding as zero bytes. Those bytes
  // are trimmed afterwards, so "TWE=" decodes to 3 bytes, then to 2.
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0 || static_cast<size_t>(n) != out.size()) return std::nullopt;
  out.resize(out.size() - pad);
  return out;
}

std::string key_id_text(const KeyId& id) {
  std::string out;
  // Bytes are printed last to first, so id bytes 01 02 … 08 give "0807060504030201".
  for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  const std::string bad = "La clave pública de actualizaciones no es válida";
  std::string file(text);
  // The key text is taken as the file itself if it begins with the untrusted-comment prefix,
  // otherwise as base64 of it.
  if (!text.starts_with(kUntrusted)) {
    auto decoded = decode_base64(text);
    if (!decoded) return fail(bad);
    file = std::move(*decoded);
  }
  const auto lines = file_lines(file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return fail(bad);
  const auto raw = decode_base64(lines[1]);
  // A key line decodes to 42 bytes: 2 algorithm bytes, then an 8-byte key id, then a 32-byte key.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return fail(bad);
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<Signature> parse_signature(std::string_view text) {
  const auto file = decode_base64(text);
  if (!file) return fail(kBad + "no está codificada en base64");
  const auto lines = file_lines(*file);
  if (lines.size() != 4) return fail(kBad + fmt::format("tiene {} líneas en lugar de 4", lines.size()));
  if (!lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail(kBad + "faltan sus comentarios");
  const auto raw = decode_base64(lines[1]);
  // A signature line decodes to 74 bytes: 2 algorithm bytes, then an 8-byte key id, then a 64-byte
  // signature.
  if (!raw || raw->size() != 74) return fail(kBad + "la línea de la firma está dañada");
  Signature sig;
  if (raw->compare(0, 2, "ED") == 0) {
    sig.prehashed = true;
  } else if (raw->compare(0, 2, "Ed") == 0) {
    sig.prehashed = false;
  } else {
    return fail(kBad + "algoritmo desconocido");
  }
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return fail(kBad + "la firma global está dañada");
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

Result<void> verify_comment(const PublicKey& key, const Signature& sig) {
  // The key id is compared first, so signing with another key yields a specific message naming
  // both ids.
  if (sig.key_id != key.key_id)
    return fail(kBad + "la firmó otra clave (" + key_id_text(sig.key_id) + " en lugar de " + key_id_text(key.key_id) +
                ")");
  // The global signature covers the 64 signature bytes followed by the trusted comment, so neither
  // can change without failing here.
  std::string global(sig.signature.begin(), sig.signature.end());
  global += sig.trusted_comment;
  if (!ed25519_verify(key.key, sig.global_signature.data(), global.data(), global.size()))
    return fail(kBad + "el comentario firmado fue alterado");
  return {};
}

Result<void> verify_file(const PublicKey& key, const Signature& sig, int fd) {
  // The cheap comment check runs before the package is read.
  if (auto ok = verify_comment(key, sig); !ok) return ok;
  auto message = signed_message(fd, sig.prehashed);
  if (!message) return fail(message.error());
  if (!ed25519_verify(key.key, sig.signature.data(), message->data(), message->size()))
    return fail(kBad + "el paquete no coincide con la firma");
  return {};
}

}  // namespace vireta::updater
