#include "lib/channel.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <stdexcept>

#include "lib/runtime.h"
#include "lib/text.h"

namespace vireta {

namespace {

bool allowed_header_byte(unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); }

const std::string* find_header(const Request& req, std::string_view name) {
  for (const auto& [key, value] : req.headers) {
    if (ascii_iequals(key, name)) return &value;
  }
  return nullptr;
}

void run_command(const CommandTable::Command& cmd, Request req, const Reply& reply) noexcept {
  try {
    cmd.run(std::move(req), reply);
  } catch (const std::exception& e) {
    reply(Answer::failure(e.what()));
  } catch (...) {
    reply(Answer::failure("error interno"));
  }
}

}  // namespace

Result<void> parse_json_args(Request& req) {
  if (req.raw || req.text.empty()) return {};
  // Deep nesting is refused rather than recursed into.
  int depth = 0;
  auto limit = [&depth](int, Json::parse_event_t event, Json&) {
    if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
      if (++depth > 1000) throw std::runtime_error("JSON nesting deeper than 1000 levels");
    } else if (event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end) {
      --depth;
    }
    return true;
  };
  try {
    req.args = Json::parse(std::string_view(req.text), limit);
  } catch (const std::exception& e) {
    return fail(std::string("invalid JSON arguments: ") + e.what());
  }
  req.text.clear();
  req.text.shrink_to_fit();
  return {};
}

Result<Bytes> raw_body(const Request& req) {
  if (!req.raw) return fail("Se esperaba un cuerpo binario");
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

std::string command_not_found(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

void CommandTable::add(std::string name, std::function<Answer(const Request&)> fn, std::size_t body_limit) {
  commands_[std::move(name)] = {
      Thread::task, [fn = std::move(fn)](Request req, Reply reply) { reply(fn(req)); }, false, body_limit};
}

void CommandTable::add_async(std::string name, std::function<void(Request, Reply)> fn, std::size_t body_limit) {
  commands_[std::move(name)] = {Thread::task, std::move(fn), false, body_limit};
}

void CommandTable::add_text(std::string name, std::size_t body_limit, std::function<Answer(Request&)> fn) {
  commands_[std::move(name)] = {
      Thread::task, [fn = std::move(fn)](Request req, Reply reply) { reply(fn(req)); }, true, body_limit};
}

void CommandTable::add_raw(std::string name, std::size_t body_limit, std::function<Answer(const Request&)> fn) {
  add(std::move(name), std::move(fn), body_limit);
}

void CommandTable::add_raw_async(std::string name, std::size_t body_limit, std::function<void(Request, Reply)> fn) {
  add_async(std::move(name), std::move(fn), body_limit);
}

void CommandTable::add_main(std::string name, std::function<Answer(const Request&)> fn) {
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
  return cmd ? cmd->body_limit : kJsonBodyLimit;
}

void Dispatcher::dispatch(Request req, Reply reply) const {
  const CommandTable::Command* cmd = table_.find(req.command);
  if (!cmd) {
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
    to_main_([cmd, req = std::move(req), reply]() mutable { run_command(*cmd, std::move(req), reply); });
    return;
  }
  runtime_.post([cmd, req = std::move(req), reply]() mutable { run_command(*cmd, std::move(req), reply); });
}

}  // namespace vireta
