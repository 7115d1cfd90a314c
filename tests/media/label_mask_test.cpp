/*
 * Checks mask_to_boxes, which reads a PNG mask and answers its width, height and one box per
 * nonzero label, and to_json, which turns that answer into the wire form. Masks are built from
 * rows of labels by gray_png, or as raw PngImage values through encode_png, then written to a
 * temporary folder and scanned. Each CellBox is given as x, y, width, height and area, the order
 * to_json names them.
 */
#include "media/internal/label_mask.h"

#include <gtest/gtest.h>

#include "media_harness.h"

namespace vireta::media {
namespace {

using vireta::testing::gray_png;
using vireta::testing::TempDir;
using vireta::testing::write_file;
using Rows = std::vector<std::vector<unsigned>>;

// The folder is deleted when this returns, so the answer must hold everything read from the file.
Result<SegmentationResult> scan_png(const Bytes& png) {
  TempDir dir;
  write_file(dir.path / "m_cp_masks.png", png);
  return mask_to_boxes(dir.path / "m_cp_masks.png");
}

// Boxes come sorted by top row, then by left edge, not by label. In the first case label 3 covers
// columns 1 to 2 of rows 0 to 1, giving x 1, y 0, w 2, h 2, area 4. Label 7 covers four pixels
// from column 2 to 3 and row 0 to 2, giving w 2, h 3, area 4.
TEST(MaskToBoxes, ScansLabelsIntoSortedBoxes) {
  const struct {
    const char* name;
    Rows rows;
    int bit_depth;
    std::vector<CellBox> cells;
  } cases[] = {
      {"touching cells keep their own labels",
       {{0, 3, 3, 7}, {0, 3, 3, 7}, {0, 0, 7, 7}},
       8,
       {{1, 0, 2, 2, 4}, {2, 0, 2, 3, 4}}},
      {"cells on every edge",
       {{5, 0, 0, 6}, {0, 0, 0, 0}, {8, 8, 8, 8}},
       8,
       {{0, 0, 1, 1, 1}, {3, 0, 1, 1, 1}, {0, 2, 4, 1, 4}}},
      {"one label in two regions is one cell spanning both",
       {{9, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 9}},
       8,
       {{0, 0, 4, 3, 2}}},
      {"labels with gaps in their numbering", {{0, 0, 200, 0}, {1, 0, 0, 0}}, 8, {{2, 0, 1, 1, 1}, {0, 1, 1, 1, 1}}},
      {"16-bit labels read most significant byte first",
       {{300, 300, 44}, {0, 65535, 0}},
       16,
       {{0, 0, 2, 1, 2}, {2, 0, 1, 1, 1}, {1, 1, 1, 1, 1}}},
      {"boxes that start on the same row come ordered by x",
       {{0, 2, 1, 0}, {1, 0, 0, 4}},
       8,
       {{0, 0, 3, 2, 2}, {1, 0, 1, 1, 1}, {3, 1, 1, 1, 1}}},
      {"an empty mask has no cells", {{0, 0, 0}, {0, 0, 0}}, 16, {}},
  };
  // The answer's size must match the rows even when no cell is found.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = scan_png(gray_png(c.rows, c.bit_depth));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->width, c.rows[0].size());
    EXPECT_EQ(r->height, c.rows.size());
    EXPECT_EQ(r->cells, c.cells);
  }
}

// The RGB pixels are (0,9,9), (4,0,0), (4,7,7): only the red samples 0, 4, 4 count, so label 4
// spans x 1 to 2. Green and blue in the first pixel would add a cell if read.
TEST(MaskToBoxes, ReadsTheFirstSampleOnlyAndNeverExpandsPalettes) {
  // RGB: red is the label, green and blue are noise that must not count.
  PngImage rgb{3, 1, PNG_COLOR_TYPE_RGB, 8, {0, 9, 9, 4, 0, 0, 4, 7, 7}, {}};
  auto r = scan_png(*encode_png(rgb));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->cells, (std::vector<CellBox>{{1, 0, 2, 1, 2}}));

  // A 4-bit palette mask: the index is the label, whatever colour it names.
  PngImage palette{4, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x02, 0x20}, {0, 0, 0, 255, 255, 255, 10, 20, 30}};
  r = scan_png(*encode_png(palette));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->cells, (std::vector<CellBox>{{1, 0, 2, 1, 2}}));
}

// A missing file answers the system's text exactly; a file that is not a PNG only has to answer
// some text.
TEST(MaskToBoxes, FailuresAnswerTheSystemOrDecoderText) {
  TempDir dir;
  auto missing = mask_to_boxes(dir.path / "nada.png");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");

  write_file(dir.path / "roto.png", Bytes{'n', 'o', ' ', 'p', 'n', 'g', 0, 0, 0});
  auto broken = mask_to_boxes(dir.path / "roto.png");
  ASSERT_FALSE(broken);
  EXPECT_FALSE(broken.error().empty());

  // Dropping the last 20 bytes cuts into the picture's data, and the scan must fail rather than
  // answer part of a mask.
  Bytes cut = gray_png({{1, 2, 3}, {4, 5, 6}});
  cut.resize(cut.size() - 20);
  write_file(dir.path / "cortado.png", cut);
  EXPECT_FALSE(mask_to_boxes(dir.path / "cortado.png"));

  // An interlaced mask is held whole: a header's claim of 10248 x 196611 is
  // refused before its 2 GB are allocated.
  const Bytes bomb{0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
                   0x00, 0x00, 0x28, 0x08, 0x00, 0x03, 0x00, 0x03, 0x08, 0x00, 0x00, 0x00, 0x01, 0x4e, 0x74, 0x48,
                   0x73, 0x00, 0x00, 0x00, 0x04, 0x67, 0x41, 0x4d, 0x41, 0x00, 0x00, 0xb1, 0x8f, 0x0b, 0xfc, 0x61,
                   0x05, 0x00, 0x00, 0x00, 0x01, 0x73, 0x42, 0x49, 0x54, 0x08, 0xe6, 0x0a, 0x5b, 0x99, 0x00, 0x00,
                   0x00, 0x35, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x45, 0x8b, 0xcf, 0x0a, 0x44, 0x82, 0x82};
  write_file(dir.path / "enorme.png", bomb);
  auto huge = mask_to_boxes(dir.path / "enorme.png");
  ASSERT_FALSE(huge);
  EXPECT_NE(huge.error().find("se admiten hasta"), std::string::npos) << huge.error();
}

// An empty list of cells must come out as an empty JSON array.
TEST(MaskToBoxes, WireFormHasTheFieldsAsWholeNumbers) {
  const Json j = to_json({5, 4, {{1, 2, 3, 4, 5}}});
  EXPECT_EQ(j, Json::parse(R"({"width":5,"height":4,"cells":[{"x":1,"y":2,"w":3,"h":4,"area":5}]})"));
  EXPECT_EQ(to_json({2, 2, {}})["cells"], Json::array());
}

}  // namespace
}  // namespace vireta::media
