// The command channel: requests, answers, argument extraction and the table of
// named commands. Both transports (the window's custom scheme and serve mode's
// HTTP endpoint) build a `Request`, hand it to `Dispatcher::dispatch` and send
// back the `Answer` it replies with; no command knows which transport called it.
//
// Registering a command (in the module that owns it):
//
//   void register_storage_commands(CommandTable& table, const AppContext& app) {
//     table.add("read_project", [&app](const Request& req) -> Answer {
//       auto args = args_of<std::string, std::string>(req, "root", "id");
//       if (!args) return Answer::failure(args.error());
//       auto [root, id] = *args;
//       ...
//       return Answer::json(value);
//     });
//   }
//
// Thread rules: `add` commands run on the runtime's task workers and may block
// briefly (file and credential-store work). Long waits (HTTP, child processes)
// belong in `add_async` commands that hand the work to `Runtime::blocking()` or
// wait on timers, and call `reply` exactly once from any thread. `add_main`
// commands run on the main thread and must not block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/large_blocks.h"
#include "lib/result.h"

namespace vireta {

using Json = nlohmann::json;
// Bodies of requests and answers. Large ones live on huge pages (large_blocks.h):
// a transport reserves one buffer from the body's length, reads into it once
// and moves it along; nothing on the way copies it.
using Bytes = std::vector<std::uint8_t, LargeAllocator<std::uint8_t>>;

// A request's JSON text, on the same memory as Bytes. Takes any string.
class Text : public std::basic_string<char, std::char_traits<char>, LargeAllocator<char>> {
  using Base = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;

 public:
  Text() = default;
  Text(std::string_view s) : Base(s.data(), s.size()) {}
  Text(const char* s) : Base(s) {}
  Text& operator=(std::string_view s) {
    assign(s.data(), s.size());
    return *this;
  }
  Text& operator=(const char* s) { return *this = std::string_view(s); }
};

struct Request {
  std::string command;
  bool raw = false;  // true: `body` holds raw bytes; false: `args` holds the JSON object
  Json args = Json::object();
  // The JSON body as sent, until the dispatcher parses it into `args`; commands
  // registered with `add_text` receive it unparsed (see there).
  Text text;
  Bytes body;
  // Header names as sent (compared without case), values undecoded.
  std::vector<std::pair<std::string, std::string>> headers;
  // True once no one will read the answer (serve mode: the caller's connection
  // closed). Long work asks between pieces and stops, leaving nothing behind.
  // Empty when the transport cannot tell; ask through is_abandoned.
  std::function<bool()> abandoned;
};

[[nodiscard]] inline bool is_abandoned(const Request& req) { return req.abandoned && req.abandoned(); }

// The check reads nlohmann::json's invariant assertion in the implicit moves as a throw.
struct Answer {  // NOLINT(bugprone-exception-escape)
  enum class Kind { json, bytes, error };
  Kind kind = Kind::json;
  Json value;         // Kind::json
  Bytes bytes;        // Kind::bytes
  std::string error;  // Kind::error
  int status = 200;   // HTTP status the transports send

  static Answer json(Json v) { return {Kind::json, std::move(v), {}, {}, 200}; }
  static Answer null() { return json(nullptr); }
  static Answer raw(Bytes b) { return {Kind::bytes, {}, std::move(b), {}, 200}; }
  // A failed command: the text reaches the interface unchanged.
  static Answer failure(std::string text, int status = 500) { return {Kind::error, {}, {}, std::move(text), status}; }
};

// Turns a Result into an answer: the value as JSON, or the failure text.
template <class T>
Answer answer_of(const Result<T>& r) {
  if (!r) return Answer::failure(r.error());
  if constexpr (std::is_void_v<T>) {
    return Answer::null();
  } else {
    return Answer::json(Json(*r));
  }
}
inline Answer answer_of(const Result<void>& r) { return r ? Answer::null() : Answer::failure(r.error()); }

// ---- raw bodies and headers ----------------------------------------------

// The body's bytes, or "Se esperaba un cuerpo binario" when the call carried JSON.
[[nodiscard]] Result<Bytes> raw_body(const Request& req);
// The same bytes in place, without a copy; valid while `req` lives and is not changed.
[[nodiscard]] Result<std::span<const std::uint8_t>> raw_body_view(const Request& req);

// Decodes one header value: visible ASCII and tab only, then read as the value
// of "v=<value>" in a form-encoded query. nullopt when a byte is not allowed.
[[nodiscard]] std::optional<std::string> decode_header_value(std::string_view raw);

// "Falta el encabezado <name>" when absent; an English conversion error when a
// byte is outside visible ASCII and tab.
[[nodiscard]] Result<std::string> required_header(const Request& req, std::string_view name);

// Absent and undecodable headers both give nullopt.
[[nodiscard]] std::optional<std::string> optional_header(const Request& req, std::string_view name);

// ---- JSON arguments ------------------------------------------------------

// Parses `req.text` into `req.args` (an empty text is an empty object) and
// clears the text. Nesting deeper than 1000 levels is refused.
[[nodiscard]] Result<void> parse_json_args(Request& req);

std::string argument_error(std::string_view command, std::string_view key, std::string_view detail);

namespace internal {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace internal

// One JSON argument. `std::optional<T>` arguments may be absent or null.
template <class T>
[[nodiscard]] Result<T> arg(const Request& req, std::string_view key) {
  if (req.raw) {
    return fail(argument_error(
        req.command, key, "expected a value for key `" + std::string(key) + "` but the call carried a bytes payload"));
  }
  const auto it = req.args.is_object() ? req.args.find(key) : req.args.end();
  if (it == req.args.end()) {
    if constexpr (internal::is_optional<T>::value) {
      return T{};
    } else {
      return fail(
          argument_error(req.command, key, "command " + req.command + " missing required key " + std::string(key)));
    }
  }
  if constexpr (internal::is_optional<T>::value) {
    if (it->is_null()) return T{};
  }
  try {
    if constexpr (internal::is_optional<T>::value) {
      return T(it->template get<typename T::value_type>());
    } else {
      return it->template get<T>();
    }
  } catch (const nlohmann::json::exception& e) {
    return fail(argument_error(req.command, key, e.what()));
  }
}

// Several arguments in parameter order; the first failure is the answer.
//   auto a = args_of<std::string, std::optional<std::string>>(req, "root", "id");
template <class... T, class... K>
[[nodiscard]] Result<std::tuple<T...>> args_of(const Request& req, K... keys) {
  static_assert(sizeof...(T) == sizeof...(K));
  std::tuple<Result<T>...> parts;
  std::optional<std::string> error;
  auto take = [&]<size_t... I>(std::index_sequence<I...>) {
    const std::string_view names[] = {keys...};
    ((error ? void() : [&] {
       std::get<I>(parts) = arg<T>(req, names[I]);
       if (!std::get<I>(parts)) error = std::get<I>(parts).error();
     }()),
     ...);
  };
  take(std::index_sequence_for<T...>{});
  if (error) return fail(*error);
  return std::apply([](auto&... r) { return std::tuple<T...>(std::move(*r)...); }, parts);
}

// ---- the command table ---------------------------------------------------

using Reply = std::function<void(Answer)>;

// The largest request body a transport reads for a command unless its
// registration raises it: JSON arguments of every command but the few that
// carry whole files or projects. Larger calls are refused before their body is read.
inline constexpr std::size_t kJsonBodyLimit = std::size_t{16} << 20;
// One stored file: what a project archive may hold per file.
inline constexpr std::size_t kFileBodyLimit = std::size_t{1} << 30;

class CommandTable {
 public:
  enum class Thread { main, task };
  struct Command {
    Thread thread;
    std::function<void(Request, Reply)> run;
    bool keeps_text = false;  // the JSON body reaches the command unparsed
    std::size_t body_limit = kJsonBodyLimit;
  };

  // Every command's body limit is part of its registration: JSON commands
  // take kJsonBodyLimit unless they name a larger one, and a raw-body command
  // cannot be registered without its own.

  // A JSON command answered synchronously on a task worker.
  void add(std::string name, std::function<Answer(const Request&)> fn, std::size_t body_limit = kJsonBodyLimit);
  // A JSON command that replies later, from any thread, exactly once.
  void add_async(std::string name, std::function<void(Request, Reply)> fn, std::size_t body_limit = kJsonBodyLimit);
  // A task command that receives a JSON body as `req.text`, unparsed, for a
  // fast path over very large arguments; it calls parse_json_args itself when
  // it needs `args` (argument errors then come out as for any command).
  void add_text(std::string name, std::size_t body_limit, std::function<Answer(Request&)> fn);
  // The same, replying later, from any thread, exactly once.
  void add_text_async(std::string name, std::size_t body_limit, std::function<void(Request, Reply)> fn);
  // A command run at once on the main thread.
  void add_main(std::string name, std::function<Answer(const Request&)> fn);
  // Raw-body commands (a file as the body), answered synchronously or later.
  void add_raw(std::string name, std::size_t body_limit, std::function<Answer(const Request&)> fn);
  void add_raw_async(std::string name, std::size_t body_limit, std::function<void(Request, Reply)> fn);

  // Exact, byte-wise lookup: no case folding, trimming or prefixes.
  [[nodiscard]] const Command* find(std::string_view name) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

class Runtime;

// One dispatcher for both transports.
class Dispatcher {
 public:
  // `to_main` runs a function on the main thread (inline when already there).
  Dispatcher(const CommandTable& table, Runtime& runtime, std::function<void(std::function<void()>)> to_main);

  // Finds the command and starts it; `reply` is called exactly once, on the
  // main thread for main-thread commands, else on a runtime thread.
  void dispatch(Request req, Reply reply) const;

  // The body limit of the command named so (kJsonBodyLimit for unknown names,
  // which end as not found).
  [[nodiscard]] std::size_t body_limit(std::string_view command) const;

 private:
  const CommandTable& table_;
  Runtime& runtime_;
  std::function<void(std::function<void()>)> to_main_;
};

// The shell's not-found text, naming the command as sent.
std::string command_not_found(std::string_view name);

}  // namespace vireta
