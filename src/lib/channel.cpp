/*
 * Runs the command channel. CommandTable maps each name to a thread, a runner, a text flag and a
 * body limit. Dispatcher looks a request up, parses its JSON text into args unless the command
 * keeps text, and posts the runner to the main thread or to the runtime's task workers.
 * run_command turns an exception from a runner into a failure answer. BoundedDom builds the parsed
 * Json through nlohmann's SAX interface with a depth cap, and the header helpers find headers
 * without regard to case and decode their values.
 */
#include "lib/channel.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <stdexcept>
#include <vector>

#include "lib/runtime.h"
#include "lib/text.h"

namespace vireta {

namespace {

// Tab plus bytes 32 to 126; anything else, including any byte of non-ASCII text, makes the header
// undecodable.
bool allowed_header_byte(unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); }

const std::string* find_header(const Request& req, std::string_view name) {
  // Linear scan; when a name repeats, the first match wins.
  for (const auto& [key, value] : req.headers) {
    if (ascii_iequals(key, name)) return &value;
  }
  return nullptr;
}

void run_command(const CommandTable::Command& cmd, Request req, const Reply& reply) noexcept {
  try {
    // The request moves in; a throwing runner is answered with its exception text, or a fixed text
    // for non-standard throws, at the default status 500.
    cmd.run(std::move(req), reply);
  } catch (const std::exception& e) {
    reply(Answer::failure(e.what()));
  } catch (...) {
    reply(Answer::failure("error interno"));
  }
}

// Builds the value as Json::parse does, refusing nesting deeper than 1000 levels rather
// than recursing into it. Json::parse with a callback could count the levels too, but
// after each object it scans the enclosing array or object for discarded values: a body
// with 20000 objects in an array took a minute to parse.
class BoundedDom final : public nlohmann::json_sax<Json> {
 public:
  explicit BoundedDom(Json& root) : root_(root) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool key(string_t& name) override {
    // slot_ points at the member just created; the next value event writes there through place.
    slot_ = &(*open_.back())[name];  // a repeated key takes the last value, as Json::parse
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    throw std::runtime_error(e.what());
  }

 private:
  // Only the open containers are held, and a value is only ever added to the innermost,
  // so no held pointer is moved by the vector or map it lives in.
  Json* place(Json value) {
    // The first value event fills root_ itself; for a scalar body such as 42, no container is ever
    // opened.
    if (open_.empty()) return &(root_ = std::move(value));
    if (open_.back()->is_array()) return &open_.back()->emplace_back(std::move(value));
    return &(*slot_ = std::move(value));
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    // The check runs before the push, so open_ never holds more than 1000 containers: the 1001st
    // open throws, and parse_json_args turns that into a failure.
    if (open_.size() >= 1000) throw std::runtime_error("JSON nesting deeper than 1000 levels");
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    // Pops the finished container, so its parent is innermost again; for an object, the next key
    // event resets slot_.
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;
  Json* slot_ = nullptr;
};

}  // namespace

Result<void> parse_json_args(Request& req) {
  // Raw calls and empty texts keep the default empty object in args.
  if (req.raw || req.text.empty()) return {};
  try {
    Json args;
    BoundedDom dom(args);
    // Parse errors throw from parse_error, so for a bad body nothing after this line runs and
    // req.args keeps its prior value.
    Json::sax_parse(std::string_view(req.text), &dom);
    req.args = std::move(args);
  } catch (const std::exception& e) {
    return fail(std::string("invalid JSON arguments: ") + e.what());
  }
  // The text is released once parsed, so a large body is not held twice while the command runs.
  req.text.clear();
  req.text.shrink_to_fit();
  return {};
}

Result<Bytes> raw_body(const Request& req) {
  if (!req.raw) return fail("Se esperaba un cuerpo binario");
  // Returning from a const reference copies the bytes; raw_body_view avoids that copy.
  return req.body;
}

Result<std::span<const std::uint8_t>> raw_body_view(const Request& req) {
  if (!req.raw) return fail("Se esperaba un cuerpo binario");
  return std::span<const std::uint8_t>(req.body);
}

std::optional<std::string> decode_header_value(std::string_view raw) {
  if (!std::all_of(raw.begin(), raw.end(), [](char c) { return allowed_header_byte(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  // "v=" + value parsed as a query: the first pair is "v", cut at the first "&".
  return form_decode(raw.substr(0, raw.find('&')));
}

Result<std::string> required_header(const Request& req, std::string_view name) {
  const std::string* raw = find_header(req, name);
  if (!raw) return fail("Falta el encabezado " + std::string(name));
  auto value = decode_header_value(*raw);
  if (!value) return fail("failed to convert header " + std::string(name) + " to a string: not visible ASCII");
  return *value;
}

std::optional<std::string> optional_header(const Request& req, std::string_view name) {
  const std::string* raw = find_header(req, name);
  if (!raw) return std::nullopt;
  return decode_header_value(*raw);
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

std::string command_not_found(std::string_view name) { return "command " + std::string(name) + " not found"; }

void CommandTable::add(std::string name, std::function<Answer(const Request&)> fn, std::size_t body_limit) {
  // The synchronous function is wrapped into the common runner form; keeps_text is false, so the
  // dispatcher parses JSON first.
  commands_[std::move(name)] = {Thread::task, [fn = std::move(fn)](Request req, Reply reply) { reply(fn(req)); }, false,
                                body_limit};
}

void CommandTable::add_async(std::string name, std::function<void(Request, Reply)> fn, std::size_t body_limit) {
  commands_[std::move(name)] = {Thread::task, std::move(fn), false, body_limit};
}

void CommandTable::add_text(std::string name, std::size_t body_limit, std::function<Answer(Request&)> fn) {
  commands_[std::move(name)] = {Thread::task, [fn = std::move(fn)](Request req, Reply reply) { reply(fn(req)); }, true,
                                body_limit};
}

void CommandTable::add_text_async(std::string name, std::size_t body_limit, std::function<void(Request, Reply)> fn) {
  commands_[std::move(name)] = {Thread::task, std::move(fn), true, body_limit};
}

void CommandTable::add_raw(std::string name, std::size_t body_limit, std::function<Answer(const Request&)> fn) {
  // Raw commands are stored like JSON ones: parse_json_args returns at once for raw requests, so
  // their bodies reach the runner untouched.
  add(std::move(name), std::move(fn), body_limit);
}

void CommandTable::add_raw_async(std::string name, std::size_t body_limit, std::function<void(Request, Reply)> fn) {
  add_async(std::move(name), std::move(fn), body_limit);
}

void CommandTable::add_main(std::string name, std::function<Answer(const Request&)> fn) {
  // No limit is passed, so main-thread commands take kJsonBodyLimit and get parsed arguments.
  commands_[std::move(name)] = {Thread::main, [fn = std::move(fn)](Request req, Reply reply) { reply(fn(req)); }};
}

const CommandTable::Command* CommandTable::find(std::string_view name) const {
  const auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

Dispatcher::Dispatcher(const CommandTable& table, Runtime& runtime, std::function<void(std::function<void()>)> to_main)
    : table_(table), runtime_(runtime), to_main_(std::move(to_main)) {}

std::size_t Dispatcher::body_limit(std::string_view command) const {
  const CommandTable::Command* cmd = table_.find(command);
  // An unknown name still gets a limit, so the transport's size check comes before dispatch's 404.
  return cmd ? cmd->body_limit : kJsonBodyLimit;
}

void Dispatcher::dispatch(Request req, Reply reply) const {
  const CommandTable::Command* cmd = table_.find(req.command);
  if (!cmd) {
    // An unknown command answers 404, and a bad JSON body answers 400 below.
    reply(Answer::failure(command_not_found(req.command), 404));
    return;
  }
  if (!cmd->keeps_text) {
    if (auto parsed = parse_json_args(req); !parsed) {
      reply(Answer::failure(parsed.error(), 400));
      return;
    }
  }
  if (cmd->thread == CommandTable::Thread::main) {
    // The command is captured by pointer into table_'s map; the request moves into the job and
    // reply is copied.
    to_main_([cmd, req = std::move(req), reply]() mutable { run_command(*cmd, std::move(req), reply); });
    return;
  }
  runtime_.post([cmd, req = std::move(req), reply]() mutable { run_command(*cmd, std::move(req), reply); });
}

}  // namespace vireta
