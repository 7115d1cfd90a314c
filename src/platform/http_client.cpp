/*
 * Performs one HTTP exchange with libcurl's easy interface, blocking the calling thread until it
 * ends. http_perform first refuses addresses and headers whose bytes fail its checks, so nothing
 * reaches the network with them. It then builds a fresh curl handle whose header and body
 * callbacks share one Transfer record with it through curl's user pointers. on_header starts over
 * for each response, records the final status and asks the caller's skip_body; on_body appends or
 * hands chunks to the caller's on_body. The result is the response, a response marked
 * body_skipped, or an HttpError carrying a failure kind, text and whether a final head arrived.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "lib/handle.h"
#include "lib/text.h"

namespace vireta::platform {

namespace {

using CurlEasy = Handle<CURL, curl_easy_cleanup>;
using CurlList = Handle<curl_slist, curl_slist_free_all>;

// curl_global_init is not thread-safe, so call_once makes every concurrent first request wait for
// a single initialisation.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The characters allowed in an HTTP header name (RFC 9110 tokens); the cast keeps std::isalnum
// away from negative char values.
bool is_token_char(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Only the end also drops CR and LF, because curl hands each header line over with its line ending
// still attached.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// State shared by the two callbacks and http_perform. head_done turns true once a final (200 or
// above) head has ended, skipping once the caller has declined that body, and out_of_memory once a
// callback caught an exception.
struct Transfer {
  CURL* curl = nullptr;
  const HttpRequest* request = nullptr;
  HttpResponse response;
  bool head_done = false;
  bool skipping = false;
  bool out_of_memory = false;
};

// Exceptions must not cross curl's C frames: any one is recorded, and returning 0 instead of n
// makes curl abort the transfer with a write error.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  try {
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      // Each response of the exchange (interim, redirect, final) starts over.
      t->response.headers.clear();
      t->head_done = false;
      return n;
    }
    // A blank line ends a head. Interim heads such as 100 Continue are ignored, so head_done and
    // status stay unset until a head of 200 or above; a following status line clears them again.
    if (trim(line).empty()) {
      long status = 0;
      curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200) {
        t->head_done = true;
        t->response.status = static_cast<int>(status);
        t->skipping = t->request->skip_body && t->request->skip_body(t->response.status);
      }
      return n;
    }
    // Lines with no colon are dropped; name and value are trimmed, so "Accept:  json\r\n" becomes
    // {"Accept", "json"}.
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      t->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                       std::string(trim(line.substr(colon + 1))));
    }
    return n;
  } catch (...) {
    t->out_of_memory = true;
    return 0;
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Taking fewer bytes than offered makes curl stop with CURLE_WRITE_ERROR; http_perform checks
  // skipping before the error code, so this ends as a skipped body rather than a failure.
  if (t->skipping) return 0;  // ends the transfer; reported as a skipped body
  try {
    // The caller's sink sees the response's status and headers so far, and answering false stops
    // the transfer the same way.
    if (t->request->on_body) return t->request->on_body(t->response, std::string_view(data, n)) ? n : 0;
    t->response.body.append(data, n);
    return n;
  } catch (...) {
    t->out_of_memory = true;
    return 0;
  }
}

HttpFailure kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return HttpFailure::timeout;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpFailure::connect;
    default: return HttpFailure::transfer;
  }
}

// Requests rejected before any exchange; head_received is always false for them.
tl::unexpected<HttpError> refused(std::string text) {
  return tl::unexpected(HttpError{HttpFailure::refused, std::move(text), false});
}

}  // namespace

// Only tab and printable ASCII pass, so CR, LF and bytes of 127 or above fail: "a\r\nX: y" is
// rejected rather than becoming a second header line.
bool is_safe_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 32 && c <= 126);
  });
}

// Names compare case-insensitively and the loop keeps overwriting, so with two matching headers
// the later one wins.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  std::optional<std::string> found;
  for (const auto& [key, value] : headers) {
    if (ascii_iequals(key, name)) found = value;
  }
  return found;
}

tl::expected<HttpResponse, HttpError> http_perform(const HttpRequest& request) {
  const bool https = request.url.starts_with("https://");
  if (!https && !request.url.starts_with("http://")) return refused("Dirección no admitida");
  // Every URL byte must lie between 33 and 126, which rules out spaces, control bytes and
  // non-ASCII text.
  if (!std::all_of(request.url.begin(), request.url.end(),
                   [](char c) { return static_cast<unsigned char>(c) > 32 && static_cast<unsigned char>(c) < 127; }))
    return refused("Dirección no admitida");

  // Checked before the handle exists: nothing reaches the network with a bad header.
  CurlList headers;
  for (const auto& [name, value] : request.headers) {
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); }))
      return refused("Nombre de encabezado no válido");
    if (!is_safe_header_value(value)) return refused("El encabezado " + name + " contiene caracteres no permitidos");
    // For curl, "Name;" sends a header with an empty value, while "Name:" would remove that header
    // altogether.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) return refused("Sin memoria para la solicitud");
    // curl_slist_append returned the same list grown: hand it over without freeing it.
    (void)headers.release();
    headers.reset(next);
  }
  // "Expect:" stops curl's automatic Expect: 100-continue. Without a body, "Content-Type:" drops
  // the form type curl adds to a bodyless POST; the nullptr entry is skipped.
  for (const char* line : {"Expect:", request.body ? nullptr : "Content-Type:"}) {
    if (!line) continue;
    curl_slist* next = curl_slist_append(headers.get(), line);
    if (!next) return refused("Sin memoria para la solicitud");
    // curl_slist_append returned the same list grown: hand it over without freeing it.
    (void)headers.release();
    headers.reset(next);
  }

  global_init();
  CurlEasy curl(curl_easy_init());
  if (!curl) return refused("No se pudo crear el cliente HTTP");
  CURL* h = curl.get();

  Transfer transfer;
  transfer.curl = h;
  transfer.request = &request;
  // curl writes its detailed message into this buffer, which must stay alive until
  // curl_easy_perform returns.
  char error_text[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  // Stops curl from using signals for its time-outs, which a multithreaded process needs.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  // The allowed protocols bind redirects too: an http address that moves to https
  // (the usual upgrade) needs https allowed, while the redirect rule below keeps
  // every move on https.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, https ? "https" : request.follow_https_redirects ? "http,https" : "http");
  // The limit covers the whole exchange, redirects included.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes curl check that the certificate names the host.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.follow_https_redirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  } else {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  }
  // curl keeps only the pointer, so the list must outlive curl_easy_perform; headers lives until
  // this function returns.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  if (request.body) {
    // Giving the size first lets the body hold NUL bytes; curl does not copy it, so request.body
    // must stay valid through the transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "POST") {
    // A bodyless POST is sent with Content-Length 0.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  } else if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  // Once the caller has declined the body, whatever happens to it no longer matters.
  if (transfer.skipping && !transfer.out_of_memory) {
    transfer.response.body.clear();
    transfer.response.body_skipped = true;
    return std::move(transfer.response);
  }
  if (code != CURLE_OK) {
    // curl's detailed buffer text is preferred and its generic text for the code is the fallback;
    // a callback's out-of-memory overrides both.
    std::string text = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
    if (transfer.out_of_memory) text = "Sin memoria para la respuesta";
    // head_done tells the caller whether a final head arrived before the failure; read_failure
    // uses it to decide whether to report OFFLINE.
    return tl::unexpected(HttpError{kind_of(code), std::move(text), transfer.head_done});
  }
  return std::move(transfer.response);
}

}  // namespace vireta::platform
