#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "media_harness.h"

namespace vireta::media {
namespace {

using namespace std::chrono_literals;
using platform::ChildOutcome;
using platform::run_child;
using vireta::testing::process_alive;
using vireta::testing::process_ends;
using vireta::testing::TempDir;

constexpr const char* kEcho =
    "import sys, os, json; print(json.dumps({'argv': sys.argv[1:], 'cwd': os.getcwd(), 'stdin': sys.stdin.read()}))";

TEST(RunChild, PassesEveryArgumentUnchangedWithoutAShell) {
  TempDir dir;
  const std::vector<std::string> hostile = {
      "; touch pwned", "$(touch pwned)", "`touch pwned`", "a b  c", "", "*", "\"'"};
  std::vector<std::string> args = {"-c", kEcho};
  args.insert(args.end(), hostile.begin(), hostile.end());
  auto out = run_child({"python3", args, dir.path, 30s});
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->status, ChildOutcome::Status::exited);
  EXPECT_EQ(out->exit_code, 0) << out->err;
  const Json seen = Json::parse(out->out);
  EXPECT_EQ(seen["argv"], Json(hostile));
  EXPECT_EQ(seen["cwd"], dir.path.string());
  EXPECT_EQ(seen["stdin"], "");  // input is closed, not the test's terminal
  EXPECT_FALSE(std::filesystem::exists(dir.path / "pwned"));
}

TEST(RunChild, CapturesErrorStreamAndExitCode) {
  TempDir dir;
  auto out =
      run_child({"python3", {"-c", "import sys; sys.stderr.write('mal\\n' * 70000); sys.exit(3)"}, dir.path, 30s});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->status, ChildOutcome::Status::exited);
  EXPECT_EQ(out->exit_code, 3);
  EXPECT_EQ(out->err.size(), 4u * 70000);  // more than a pipe's buffer: drained while waiting
}

TEST(RunChild, MissingProgramAnswersTheSystemText) {
  TempDir dir;
  for (const char* program : {"/no/such/python", "no-such-python-vireta", " python3", "python3 -c 1", ""}) {
    SCOPED_TRACE(program);
    auto out = run_child({program, {}, dir.path, 5s});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "No such file or directory");
  }
}

TEST(RunChild, TimeOutAndStopEndTheWholeGroup) {
  TempDir dir;
  // A time-out: a short one, since nothing needs the child to have got anywhere.
  auto out = run_child({"sleep", {"300"}, dir.path, 50ms});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->status, ChildOutcome::Status::timed_out);

  // A stop request, once the child has started a grandchild in its group and reported
  // both ids: the time-out and the stop end the group the same way, and this one can be
  // timed by what the child says rather than by the clock.
  const std::string script =
      "import os, subprocess, time; p = subprocess.Popen(['sleep', '300']); "
      "open('pids.tmp', 'w').write(f'{os.getpid()} {p.pid}'); os.rename('pids.tmp', 'pids'); time.sleep(300)";
  std::stop_source stop;
  const auto pids_file = dir.path / "pids";
  std::atomic<bool> done = false;
  std::thread stopper([&stop, &done, pids_file] {
    while (!done && !std::filesystem::exists(pids_file)) std::this_thread::sleep_for(10ms);
    stop.request_stop();
  });
  out = run_child({"python3", {"-c", script}, dir.path, 600s, stop.get_token()});
  done = true;
  stopper.join();
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->status, ChildOutcome::Status::stopped);
  std::ifstream pids(pids_file);
  pid_t child = 0, grandchild = 0;
  pids >> child >> grandchild;
  ASSERT_GT(child, 0);
  EXPECT_FALSE(process_alive(child));
  EXPECT_TRUE(process_ends(grandchild));
}

}  // namespace
}  // namespace vireta::media
