// The pictures a run prepares share the pixel budget with the import: a
// preparation waits its turn (and a cancel ends the wait), and the decoded
// picture kept for the next tiles keeps its share until something that needs
// the room lets it go.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "media/internal/pixel_work.h"
#include "media_harness.h"

namespace vireta::testing {
namespace {

// Whether `done` is ready or a call waits for the budget, within the suite's budget.
bool waits_or_ends(std::future<Answer>& done) {
  const auto give_up = std::chrono::steady_clock::now() + kConditionBudget;
  while (std::chrono::steady_clock::now() < give_up) {
    if (media::PixelBudget::shared().waiting() > 0) return true;
    if (done.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) return true;
  }
  return false;
}

TEST(PrepareBudget, APreparationTakesThePixelBudgetAsTheImportDoes) {
  PixelsHarness h;
  media::PixelBudget& budget = media::PixelBudget::shared();
  ASSERT_EQ(budget.in_use(), 0u);
  std::vector<std::vector<unsigned>> rows(48, std::vector<unsigned>(64));
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < 64; ++x) rows[y][x] = unsigned(x * 3 + y);
  const Bytes png = gray_png(rows);
  const std::size_t picture_bytes = 64 * 48 * 4;
  for (const char* image : {"img_a", "img_b"})
    ASSERT_EQ(
        h.call_raw("write_image", png, {{"x-root", encoded(h.root)}, {"x-project", "p_1"}, {"x-image", image}}).kind,
        Answer::Kind::json);
  const auto prepare = [&](const char* image, const char* job) {
    return h.start("prepare_picture",
                   {{"root", h.root}, {"project", "p_1"}, {"image", image}, {"quality", 0.9}, {"job", job}});
  };

  std::size_t total = 0;
  {
    // All of it held elsewhere: the preparation waits, and a cancel ends the wait.
    auto all = budget.take(SIZE_MAX);
    total = all.bytes();
    auto waiting = prepare("img_a", "prep_1");
    ASSERT_TRUE(waits_or_ends(waiting));
    ASSERT_NE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "it did not wait its turn";
    h.call("pixels_cancel", {{"job", "prep_1"}});
    ASSERT_EQ(waiting.wait_for(kConditionBudget), std::future_status::ready);
    EXPECT_EQ(waiting.get().error, "Cancelado");

    // Given back, the budget lets the next one through.
    auto next = prepare("img_a", "prep_2");
    ASSERT_TRUE(waits_or_ends(next));
    all.release();
    ASSERT_EQ(next.wait_for(kConditionBudget), std::future_status::ready);
    const Answer jpeg = next.get();
    ASSERT_EQ(jpeg.kind, Answer::Kind::bytes) << jpeg.error;
  }
  // The picture kept for the next tiles of the image keeps its share.
  EXPECT_EQ(budget.in_use(), picture_bytes);

  // An import that lacks room lets that picture go instead of waiting for it.
  {
    auto most = budget.try_take(total - picture_bytes);
    ASSERT_TRUE(most);
    const Answer imported = h.call_raw("import_image", png,
                                       {{"x-root", encoded(h.root)},
                                        {"x-project", "p_1"},
                                        {"x-image", "img_c"},
                                        {"x-name", "c.png"},
                                        {"x-job", "import_1"}});
    ASSERT_EQ(imported.kind, Answer::Kind::json) << imported.error;
    EXPECT_EQ(budget.in_use(), total - picture_bytes);
  }
  EXPECT_EQ(budget.in_use(), 0u);
}

}  // namespace
}  // namespace vireta::testing
