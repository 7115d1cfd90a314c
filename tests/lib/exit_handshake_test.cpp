#include "lib/exit_handshake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/condition_budget.h"

namespace vireta {
namespace {

using namespace std::chrono_literals;

struct FakeShell : ShellControl {
  void emit(std::string_view event, const nlohmann::json&) override {
    std::lock_guard lock(mutex);
    events.emplace_back(event);
  }
  void request_exit(int code) override {
    std::lock_guard lock(mutex);
    exits.push_back(code);
    exited_at = std::chrono::steady_clock::now();
  }
  void say_close_waits() override { ++said_waits; }
  size_t exit_count() {
    std::lock_guard lock(mutex);
    return exits.size();
  }
  std::atomic<int> said_waits{0};
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<int> exits;
  std::chrono::steady_clock::time_point exited_at;
};

// Waits, within the one budget, for the watchdog's exit.
bool wait_exit(FakeShell& shell) {
  const auto deadline = std::chrono::steady_clock::now() + vireta::testing::kConditionBudget;
  while (shell.exit_count() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return shell.exit_count() == 1;
}

TEST(ExitHandshake, TwoCloseRequestsSendOneEventAndHoldTheWindow) {
  FakeShell shell;
  ExitHandshake exit(shell, 1h);
  EXPECT_FALSE(exit.on_close_requested());
  EXPECT_FALSE(exit.on_close_requested());
  EXPECT_FALSE(exit.on_exit_requested(std::nullopt));
  EXPECT_EQ(shell.events, std::vector<std::string>{"app-close-requested"});
  EXPECT_TRUE(shell.exits.empty());
}

TEST(ExitHandshake, AppExitBeforeAnyCloseExitsAtOnceWithoutTheEvent) {
  FakeShell shell;
  ExitHandshake exit(shell, 1h);
  exit.app_exit();
  EXPECT_EQ(shell.exits, std::vector<int>{0});
  EXPECT_TRUE(shell.events.empty());
  EXPECT_TRUE(exit.on_close_requested());
  EXPECT_TRUE(exit.on_exit_requested(std::nullopt));
}

TEST(ExitHandshake, ExitWithACodeGoesThroughWhileACloseIsPending) {
  FakeShell shell;
  ExitHandshake exit(shell, 1h);
  EXPECT_FALSE(exit.on_close_requested());
  EXPECT_TRUE(exit.on_exit_requested(0));
  EXPECT_TRUE(exit.on_exit_requested(3));
}

TEST(ExitHandshake, WatchdogExitsWithZeroOnceAndThenClosesGoThrough) {
  FakeShell shell;
  ExitHandshake exit(shell, 50ms);
  EXPECT_FALSE(exit.on_close_requested());
  ASSERT_TRUE(wait_exit(shell));
  EXPECT_EQ(shell.exits, std::vector<int>{0});
  EXPECT_TRUE(exit.exit_requested());
  EXPECT_TRUE(exit.on_close_requested());
  EXPECT_EQ(shell.events.size(), 1u);
}

TEST(ExitHandshake, AnsweredCloseLeavesTheWatchdogSilentUntilDestruction) {
  FakeShell shell;
  {
    ExitHandshake exit(shell, 1h);
    EXPECT_FALSE(exit.on_close_requested());
    exit.app_exit();
  }  // joins the watchdog without it firing
  EXPECT_EQ(shell.exits, std::vector<int>{0});
}

// A page still keeping a large record's changes holds the close: the watchdog waits the
// hold from then, so the page is not cut while it reports that it works.
TEST(ExitHandshake, AHoldGivesThePageMoreTime) {
  FakeShell shell;
  ExitHandshake exit(shell, 200ms, 2s, 1h);
  EXPECT_FALSE(exit.on_close_requested());
  std::this_thread::sleep_for(100ms);
  const auto held = std::chrono::steady_clock::now();
  exit.hold();
  ASSERT_TRUE(wait_exit(shell));
  if (exit.exit_requested() && shell.exited_at < held) GTEST_SKIP() << "the machine stalled past the watchdog";
  EXPECT_GE(shell.exited_at - held, 2s);
}

// However often the page holds, the window is not kept open past the limit.
TEST(ExitHandshake, HoldsReachNoFurtherThanTheLimit) {
  FakeShell shell;
  ExitHandshake exit(shell, 100ms, 100ms, 300ms);
  exit.hold();  // before any close: nothing to hold
  EXPECT_FALSE(exit.on_close_requested());
  const auto deadline = std::chrono::steady_clock::now() + vireta::testing::kConditionBudget;
  while (shell.exit_count() == 0 && std::chrono::steady_clock::now() < deadline) {
    exit.hold();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(shell.exits, std::vector<int>{0});
  exit.hold();  // after the exit: nothing happens
  EXPECT_EQ(shell.exit_count(), 1u);
}

// A large record keeps the page's main thread busy for as long as its size takes: that time
// never counts, and once the page answers again it still has the whole watchdog.
TEST(ExitHandshake, ABusyPageIsWaitedForAndThenHasTheWatchdogAgain) {
  FakeShell shell;
  ExitHandshake exit(shell, 50ms, 1h, 1h);
  exit.page_busy(true);  // before the close: nothing said yet
  EXPECT_EQ(shell.said_waits, 0);
  EXPECT_FALSE(exit.on_close_requested());
  EXPECT_EQ(shell.said_waits, 1);
  // Many watchdogs' worth of busy time: the only deadline left is the hour's limit.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(shell.exit_count(), 0u);
  const auto answered = std::chrono::steady_clock::now();
  exit.page_busy(false);
  ASSERT_TRUE(wait_exit(shell));
  EXPECT_GE(shell.exited_at, answered);
  EXPECT_EQ(shell.said_waits, 1);
}

// The words wait for a reason to say them: a page that holds, or one found busy.
TEST(ExitHandshake, TheCloseSaysItWaitsOnceAHoldOrABusyPageMakesIt) {
  FakeShell shell;
  ExitHandshake exit(shell, 1h, 1h, 1h);
  EXPECT_FALSE(exit.on_close_requested());
  EXPECT_EQ(shell.said_waits, 0);  // a page with nothing to keep exits before anyone could read it
  exit.hold();
  exit.page_busy(true);
  exit.page_busy(false);
  exit.hold();
  EXPECT_EQ(shell.said_waits, 1);
}

// A hung page looks busy for ever: the limit still ends the process.
TEST(ExitHandshake, ABusyPageStillEndsAtTheLimit) {
  FakeShell shell;
  ExitHandshake exit(shell, 50ms, 50ms, 300ms);
  const auto requested = std::chrono::steady_clock::now();
  EXPECT_FALSE(exit.on_close_requested());
  exit.page_busy(true);
  exit.hold();
  ASSERT_TRUE(wait_exit(shell));
  EXPECT_GE(shell.exited_at - requested, 300ms);
  EXPECT_EQ(shell.exits, std::vector<int>{0});
}

}  // namespace
}  // namespace vireta
