#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/shell.h"

namespace vireta {
namespace {

// What another thread hands the main thread before its loop runs (a request that came
// in during start-up, a quit among them) waits for the loop and runs there.
TEST(RunOnMain, WorkFromAnotherThreadWaitsForTheMainLoop) {
  std::atomic<bool> ran = false;
  std::thread::id ran_on;
  std::thread other([&] {
    run_on_main([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  other.join();
  EXPECT_FALSE(ran) << "ran at once on the calling thread";
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(ran);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace vireta
