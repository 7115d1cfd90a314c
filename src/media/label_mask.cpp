/*
 * Turns a label-mask PNG into one box per label. Each stored row feeds its non-zero samples to a
 * table that keeps, for each label, the box around its pixels and their count; the table then
 * gives the boxes ordered top to bottom, left to right. Label 0 is background and makes no box.
 */
#include "media/internal/label_mask.h"

#include <algorithm>

#include "media/internal/png_io.h"

namespace vireta::media {

Json to_json(const SegmentationResult& r) {
  Json cells = Json::array();
  for (const auto& c : r.cells) {
    Json cell = Json::object();
    cell["x"] = c.x;
    cell["y"] = c.y;
    cell["w"] = c.w;
    cell["h"] = c.h;
    cell["area"] = c.area;
    cells.push_back(std::move(cell));
  }
  Json out = Json::object();
  out["width"] = r.width;
  out["height"] = r.height;
  out["cells"] = std::move(cells);
  return out;
}

// try_emplace stores records_.size() only for a new label, which is exactly where its record is
// pushed. Example: label 5 at (3, 2), then at (1, 4), gives left 1, top 2, right 3, bottom 4,
// count 2.
void LabelTable::add(std::uint32_t label, std::uint32_t x, std::uint32_t y) {
  auto [it, fresh] = index_.try_emplace(label, records_.size());
  if (fresh) {
    records_.push_back({x, y, x, y, 1});
    return;
  }
  Record& r = records_[it->second];
  r.left = std::min(r.left, x);
  r.top = std::min(r.top, y);
  r.right = std::max(r.right, x);
  r.bottom = std::max(r.bottom, y);
  ++r.count;
}

// Each pixel's first stored sample is its label, and 16-bit samples are big-endian. Example with
// 2-bit grey: x = 3 is bit 6 of byte 0, so shift = 8 - 2 - 6 = 0 and the mask is 3.
void LabelTable::add_row(std::uint32_t y, const std::uint8_t* row, std::uint32_t width, int bit_depth, int channels) {
  const size_t step = static_cast<size_t>(channels) * static_cast<size_t>(bit_depth);  // bits per pixel
  for (std::uint32_t x = 0; x < width; ++x) {
    const size_t bit = step * x;
    std::uint32_t label;
    if (bit_depth == 16) {
      label = (static_cast<std::uint32_t>(row[bit / 8]) << 8) | row[bit / 8 + 1];
    } else if (bit_depth == 8) {
      label = row[bit / 8];
    } else {
      // Sub-byte samples are packed from the most significant bit down.
      const unsigned shift = 8 - bit_depth - static_cast<unsigned>(bit % 8);
      label = (row[bit / 8] >> shift) & ((1u << bit_depth) - 1);
    }
    if (label != 0) add(label, x, y);
  }
}

// The sizes include both edges, so a one-pixel cell is 1 × 1. When two boxes share a top-left
// corner, the stable sort keeps the order in which their labels were first met.
SegmentationResult LabelTable::result(std::uint32_t width, std::uint32_t height) const {
  SegmentationResult out{width, height, {}};
  out.cells.reserve(records_.size());
  for (const auto& r : records_)
    out.cells.push_back({r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, r.count});
  std::stable_sort(out.cells.begin(), out.cells.end(),
                   [](const CellBox& a, const CellBox& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return out;
}

Result<SegmentationResult> mask_to_boxes(const std::filesystem::path& path) {
  LabelTable table;
  auto header = read_png_rows(path, [&table](const PngHeader& h, std::uint32_t y, const std::uint8_t* row) {
    table.add_row(y, row, h.width, h.bit_depth, h.channels);
  });
  if (!header) return fail(header.error());
  return table.result(header->width, header->height);
}

}  // namespace vireta::media
