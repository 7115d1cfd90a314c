// An import that fails or stops leaves no picture in the project's images
// folder: no record will ever name it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "media/media_harness.h"

namespace vireta {
namespace {

using testing::encoded;
using testing::gray_png;
using testing::images_left;
using testing::PixelsHarness;

// Every case imports under the same job id, and the only case that may keep a picture is checked
// before anything else, so each case's leftovers come only from its own import.
TEST(ImportStop, AnImportThatFailsOrIsCancelledLeavesNoPictureFile) {
  // A 400 x 300 picture of 16-bit samples whose values change along both axes; the largest, at x
  // 399 and y 299, is 6680, so the modulo never wraps.
  std::vector<std::vector<unsigned>> rows(300, std::vector<unsigned>(400));
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x) rows[y][x] = unsigned((x * 7 + y * 13) % 65536);
  const Bytes picture = gray_png(rows, 16);
  // Only the first half of the encoded picture, so decoding it fails.
  const Bytes damaged(picture.begin(), picture.begin() + std::ptrdiff_t(picture.size() / 2));

  enum class Cancel { never, before_the_write, after_the_write };
  const struct {
    const char* name;
    const Bytes& bytes;
    Cancel cancel;
    bool imported;
  } cases[] = {
      {"a whole picture, not cancelled", picture, Cancel::never, true},
      {"a damaged picture", damaged, Cancel::never, false},
      {"a cancel heard while the file is written", picture, Cancel::before_the_write, false},
      {"a cancel heard once the file has its name", picture, Cancel::after_the_write, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PixelsHarness h;
    // The page's cancel arrives while the storage command writes the picture.
    const CommandTable::Command write = *h.table.find("write_image");
    h.table.add_raw("write_image", kFileBodyLimit, [&h, &c, write](const Request& req) {
      if (c.cancel == Cancel::before_the_write) h.call("pixels_cancel", {{"job", "import_1"}});
      Answer written;
      // The wrapper returns whatever answer the real command handed to this callback by the time
      // run returns.
      write.run(req, [&written](Answer a) { written = std::move(a); });
      if (c.cancel == Cancel::after_the_write) h.call("pixels_cancel", {{"job", "import_1"}});
      return written;
    });
    // The root holds spaces, accents, '+' and '&', so it goes percent-encoded, as the page sends
    // it.
    const Answer answer = h.call_raw("import_image", c.bytes,
                                     {{"x-root", encoded(h.root)},
                                      {"x-project", "p_1"},
                                      {"x-image", "img_a"},
                                      {"x-name", "campo.png"},
                                      {"x-job", "import_1"}});
    if (c.imported) {
      ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
      EXPECT_EQ(images_left(h.root), std::vector<std::string>{"img_a.png"});
      continue;
    }
    EXPECT_EQ(answer.kind, Answer::Kind::error);
    // A damaged picture's error text is not checked; only a cancel must answer "Cancelado".
    if (c.cancel != Cancel::never) {
      EXPECT_EQ(answer.error, "Cancelado");
    }
    // images_left lists temporary names too, so this also proves no half-written file stays
    // behind.
    EXPECT_EQ(images_left(h.root), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vireta
