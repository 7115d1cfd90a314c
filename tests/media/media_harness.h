// Helpers shared by the media tests: raw-body calls through a command table,
// a private temporary folder, and PNG fixtures.
#pragma once

#include <png.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "keys/command_harness.h"
#include "media/internal/png_io.h"
#include "media/media_commands.h"

namespace vireta::testing {

struct MediaHarness : CommandHarness {
  MediaHarness() { register_media_commands(table, app); }

  Answer call_raw(std::string command, Bytes body, std::vector<std::pair<std::string, std::string>> headers = {},
                  std::chrono::milliseconds limit = std::chrono::seconds(60)) {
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
};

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

inline void write_file(const std::filesystem::path& p, const Bytes& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
