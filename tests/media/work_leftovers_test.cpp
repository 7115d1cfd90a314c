// kill -9 during a RAW import or a Cellpose run leaves the RAW copy (up to the
// import limit) or the private working folder in the temporary folder; the
// next start removes them, and nothing that is not such a leftover.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "media/internal/cellpose.h"
#include "media/internal/raw_develop.h"
#include "media_harness.h"
#include "support/condition_budget.h"

namespace vireta::testing {
namespace {

namespace fs = std::filesystem;

// Runs `work` in a child process; true when the child died of SIGKILL.
bool killed_during(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::optional<fs::path> entry_starting(const fs::path& folder, std::string_view prefix) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(prefix)) return e.path();
  return std::nullopt;
}

struct TmpdirAs {
  std::optional<std::string> before;
  explicit TmpdirAs(const fs::path& dir) {
    if (const char* old = std::getenv("TMPDIR")) before = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpdirAs() {
    if (before)
      ::setenv("TMPDIR", before->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
};

TEST(WorkLeftovers, StartUpRemovesWhatKilledImportsAndRunsOfOursLeft) {
  TempDir root, elsewhere;
  const TmpdirAs tmpdir(root.path);

  // The real import and the real run, killed part-way.
  ASSERT_TRUE(killed_during([&] {
    (void)media::develop_raw(Bytes(4096, 0x5A), "nef", root.path, [](const auto&) { ::kill(::getpid(), SIGKILL); });
  }));
  const fs::path python = elsewhere.path / "python";
  write_text(python, "#!/bin/sh\nkill -9 $PPID\n");  // Cellpose's process outlives the app that started it
  fs::permissions(python, fs::perms::owner_all);
  ASSERT_TRUE(killed_during([&] {
    media::CellposeParams p;
    p.python = python.string();
    (void)media::cellpose_segment_run(Bytes(64, 1), p, std::chrono::minutes(5));
  }));
  const auto raw_copy = entry_starting(root.path, "vireta-raw-");
  const auto run_folder = entry_starting(root.path, "vireta-cellpose-");
  ASSERT_TRUE(raw_copy) << "the killed import left its copy";
  ASSERT_TRUE(run_folder && fs::exists(*run_folder / "imagen.png")) << "the killed run left its folder";

  const std::string gone = raw_copy->filename().string().substr(11, raw_copy->filename().string().find('-', 11) - 11);
  const std::string self = std::to_string(::getpid());
  const fs::path victim = elsewhere.path / "victima.nef";
  write_text(victim, "safe");
  const struct {
    std::string name;
    bool folder, removed;
  } others[] = {
      {"vireta-check-" + gone + "-Zz9Zz9", true, true},
      {"vireta-raw-1-Ab3xY9.cr2", false, false},             // a live process, whatever its program is named
      {"vireta-raw-" + self + "-Ab3xY9.dng", false, false},  // an import of this process, under way
      {"vireta-cellpose-" + self + "-Ab3xY9", true, false},
      {"vireta-raw-Ab3xY9.nef", false, false},  // an older naming: whose it is cannot be told
      {"vireta-raw-" + gone + "-Ab3.nef", false, false},
      {"vireta-cellpose-" + gone + "-Ab3xY9", false, false},  // a file under a folder's name
      {"vireta-raw-" + gone + "-Ab3xY9", false, false},       // a copy always has its extension
      {"otro-" + gone + "-Ab3xY9.nef", false, false},
  };
  for (const auto& o : others) {
    if (o.folder) {
      fs::create_directory(root.path / o.name);
      write_text(root.path / o.name / "x", "x");
    } else {
      write_text(root.path / o.name, "x");
    }
  }
  fs::create_symlink(victim, root.path / ("vireta-raw-" + gone + "-Lk1Lk1.nef"));

  {
    MediaHarness h;  // start-up
    const auto deadline = std::chrono::steady_clock::now() + kConditionBudget;
    while ((fs::exists(*raw_copy) || fs::exists(*run_folder) || fs::exists(root.path / others[0].name)) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(fs::exists(*raw_copy));
  EXPECT_FALSE(fs::exists(*run_folder));
  for (const auto& o : others) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(fs::exists(root.path / o.name), !o.removed);
  }
  EXPECT_TRUE(fs::is_symlink(root.path / ("vireta-raw-" + gone + "-Lk1Lk1.nef")));
  EXPECT_TRUE(fs::exists(victim));
}

}  // namespace
}  // namespace vireta::testing
