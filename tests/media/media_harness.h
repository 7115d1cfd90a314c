// Helpers shared by the media tests: raw-body calls through a command table,
// a private temporary folder, and PNG fixtures.
#pragma once

#include <png.h>
#include <stdlib.h>
#include <sys/types.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "keys/command_harness.h"
#include "media/internal/png_io.h"
#include "media/media_commands.h"
#include "storage/storage_commands.h"

namespace vireta::testing {

// A header value percent-encoded, as the page sends it.
// The names in project p_1's images folder under `root`, temporary ones included.
inline std::vector<std::string> images_left(const std::string& root) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root) / "p_1" / "images", ec))
    names.push_back(entry.path().filename().string());
  return names;
}

inline std::string encoded(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "media-test-XXXXXX").string();
    path = ::mkdtemp(name.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

struct MediaHarness : CommandHarness {
  MediaHarness() {
    register_media_commands(table, app, [this](std::string_view event, const Json& payload) {
      {
        std::lock_guard lock(events_mutex);
        events.emplace_back(std::string(event), payload);
      }
      if (on_event) on_event(event, payload);
    });
  }

  // Called on the command's thread after each event is recorded; set before the call.
  std::function<void(std::string_view, const Json&)> on_event;

  std::vector<std::pair<std::string, Json>> events_sent() {
    std::lock_guard lock(events_mutex);
    return events;
  }

  Answer call_raw(std::string command, Bytes body, std::vector<std::pair<std::string, std::string>> headers = {},
                  std::chrono::milliseconds limit = kConditionBudget) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Request req;
    req.command = std::move(command);
    req.raw = true;
    req.body = std::move(body);
    req.headers = std::move(headers);
    dispatcher.dispatch(std::move(req), [promise](Answer a) { promise->set_value(std::move(a)); });
    if (future.wait_for(limit) != std::future_status::ready) return Answer::failure("test: no answer in time");
    return future.get();
  }

 private:
  std::mutex events_mutex;
  std::vector<std::pair<std::string, Json>> events;
};

// The media commands beside the storage commands, with a projects folder the
// calls may use.
struct PixelsHarness : MediaHarness {
  TempDir home;
  std::string root;
  PixelsHarness() {
    register_storage_commands(table, app);
    root = (home.path / "Proyectos José+Ñu&Co").string();
    // Pictures go only into a project that is there, as after its first save.
    std::filesystem::create_directories(std::filesystem::path(root) / "p_1");
    grants.record(root);
  }
};

inline void write_file(const std::filesystem::path& p, const Bytes& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void write_text(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

// Whether the process runs; a killed grandchild may linger as a zombie until its
// new parent reaps it, and a zombie runs nothing.
inline bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// Waits for the process to end; false if it still runs after the budget.
inline bool process_ends(pid_t pid) {
  const auto give_up = std::chrono::steady_clock::now() + kConditionBudget;
  while (process_alive(pid)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether a live process has `entry` ("NAME=value") in its environment: finds what a
// test started even when it was ended before it could say its own id.
inline bool process_with_environment(const std::string& entry) {
  std::error_code ec;
  for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = proc.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ(proc.path() / "environ", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    // Each entry ends with a NUL; one put in front lets the first match like the others.
    const std::string nul(1, '\0');
    if ((nul + text).find(nul + entry + nul) == std::string::npos) continue;
    if (process_alive(static_cast<pid_t>(std::stol(name)))) return true;
  }
  return false;
}

// Waits until no live process has `entry` in its environment; false if one still runs
// after the budget.
inline bool no_process_with_environment(const std::string& entry) {
  const auto give_up = std::chrono::steady_clock::now() + kConditionBudget;
  while (process_with_environment(entry)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A greyscale PNG from rows of labels (8 or 16 bits).
inline Bytes gray_png(const std::vector<std::vector<unsigned>>& rows, int bit_depth = 8) {
  media::PngImage img;
  img.height = static_cast<std::uint32_t>(rows.size());
  img.width = rows.empty() ? 0 : static_cast<std::uint32_t>(rows[0].size());
  img.color_type = PNG_COLOR_TYPE_GRAY;
  img.bit_depth = bit_depth;
  for (const auto& row : rows) {
    for (unsigned v : row) {
      if (bit_depth == 16) img.pixels.push_back(static_cast<std::uint8_t>(v >> 8));
      img.pixels.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
  }
  return *media::encode_png(img);
}

}  // namespace vireta::testing
