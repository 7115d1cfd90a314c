// Label masks to cells: every non-zero label of a mask becomes one box.
//
//   LabelTable table;
//   for each row y: table.add_row(y, row_bytes, width, bit_depth, channels);
//   SegmentationResult r = table.result(width, height);   // sorted by y, then x
//
// The label of a pixel is its first stored sample (16-bit samples big-endian);
// further samples are ignored. A label's pixels need not touch: all pixels of
// one label make one cell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "lib/channel.h"
#include "lib/result.h"

namespace vireta::media {

struct CellBox {
  std::uint32_t x = 0, y = 0, w = 0, h = 0, area = 0;
  bool operator==(const CellBox&) const = default;
};

struct SegmentationResult {
  std::uint32_t width = 0, height = 0;
  std::vector<CellBox> cells;
};

// The wire form: {"width","height","cells":[{"x","y","w","h","area"}...]}.
Json to_json(const SegmentationResult& r);

class LabelTable {
 public:
  // `row` holds `width` pixels of `channels` samples of `bit_depth` bits (1, 2,
  // 4, 8 or 16), packed as PNG stores them.
  void add_row(std::uint32_t y, const std::uint8_t* row, std::uint32_t width, int bit_depth, int channels);
  [[nodiscard]] SegmentationResult result(std::uint32_t width, std::uint32_t height) const;

 private:
  struct Record {
    std::uint32_t left, top, right, bottom, count;
  };
  void add(std::uint32_t label, std::uint32_t x, std::uint32_t y);
  std::unordered_map<std::uint32_t, size_t> index_;
  std::vector<Record> records_;  // in order of first appearance
};

// Decodes the PNG at `path` without transforming its samples and scans it.
[[nodiscard]] Result<SegmentationResult> mask_to_boxes(const std::filesystem::path& path);

}  // namespace vireta::media
