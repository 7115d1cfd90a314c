// Cellpose runs: the version check and one segmentation, each a child process
// of the user's Python interpreter started with an argument vector.
//
//   Result<std::string> v = cellpose_check_run("python3", 60s);
//   CellposeParams p{"python3", "cyto3", "0", false};
//   if (auto bad = validate_params(p); !bad) ...;
//   Result<SegmentationResult> r = cellpose_segment_run(png_bytes, p, 900s);
//
// Both block the calling thread: call them on `Runtime::blocking()`.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "lib/channel.h"
#include "lib/result.h"
#include "media/internal/label_mask.h"

namespace vireta::media {

inline constexpr std::chrono::milliseconds kCheckTimeout{60'000};
inline constexpr std::chrono::milliseconds kSegmentTimeout{900'000};
inline constexpr size_t kErrorTailLines = 6;
inline constexpr std::string_view kInputName = "imagen.png";
inline constexpr std::string_view kMaskEnding = "_cp_masks.png";

struct CellposeParams {
  std::string python = "python3";
  std::string model = "cyto3";
  std::string diameter = "0";
  bool use_gpu = false;
};

// ASCII letters, digits, "-", "_" and "." only (and not empty).
[[nodiscard]] bool valid_model(std::string_view model);
// The model as it may go to Cellpose: a name by valid_model, or the full path
// of a model file this process can read (a path cannot start like an option).
// Anything else fails with the text the interface shows.
[[nodiscard]] Result<void> check_model(const std::string& model);
// A decimal floating-point number: optional sign, digits with an optional
// fraction, optional exponent; no surrounding blanks.
[[nodiscard]] bool valid_diameter(std::string_view diameter);

// The interpreter's arguments for one segmentation, in order.
[[nodiscard]] std::vector<std::string> segment_arguments(const CellposeParams& p, const std::filesystem::path& image,
                                                         const std::filesystem::path& out_dir);

// The last `lines` lines of an error stream, decoded lossily as UTF-8. A
// carriage return ends a line as a line feed does (CR LF is one end): a
// progress bar redraws itself after a bare CR.
[[nodiscard]] std::string error_tail(std::string_view stream, size_t lines = kErrorTailLines);

// The first entry, in listing order, whose path ends with "_cp_masks.png".
[[nodiscard]] std::optional<std::filesystem::path> find_mask_file(const std::vector<std::filesystem::path>& listing);

[[nodiscard]] Result<std::string> cellpose_check_run(std::string python, std::chrono::milliseconds timeout,
                                                     std::stop_token stop = {});

// `p` must have passed the validation; the temporary folder is gone on return.
[[nodiscard]] Result<SegmentationResult> cellpose_segment_run(const Bytes& image, const CellposeParams& p,
                                                              std::chrono::milliseconds timeout,
                                                              std::stop_token stop = {});

}  // namespace vireta::media
