/*
 * Runs the registered updater commands against an UpdateStandin server. SeamEnvironment sets two
 * environment variables before the harness and commands are created, and unsets them when it
 * leaves scope, so its lifetime must cover every call. One test checks the offer from
 * updater.check, the refusal of a download without an id, and the three events of a download. The
 * other checks that commands outside the permission set answer 403.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>

#include "keys/command_harness.h"
#include "update_standin.h"
#include "updater/updater.h"

namespace vireta::updater {
namespace {

using testing::CommandHarness;
using testing::UpdateStandin;

// The test build's seams point the registered updater at the stand-in.
struct SeamEnvironment {
  // Overwrite flag 1 replaces any value left in the process by an earlier test.
  explicit SeamEnvironment(const UpdateStandin& server) {
    ::setenv("VIRETA_TEST_UPDATE_ENDPOINT", server.endpoint().c_str(), 1);
    ::setenv("VIRETA_TEST_UPDATE_PUBKEY", server.public_key.c_str(), 1);
  }
  ~SeamEnvironment() {
    ::unsetenv("VIRETA_TEST_UPDATE_ENDPOINT");
    ::unsetenv("VIRETA_TEST_UPDATE_PUBKEY");
  }
};

TEST(UpdaterCommands, CheckAndDownloadReportToThePage) {
  UpdateStandin server;
  server.publish({{"version", "9.0.0"}, {"packageText", "nuevo"}, {"notes", "- Uno"}});
  SeamEnvironment seams(server);
  CommandHarness h;
  std::mutex mutex;
  std::vector<std::pair<std::string, Json>> events;
  // Events may be emitted from runtime threads, so the callback locks the mutex before recording
  // one.
  register_updater_commands(h.table, h.config, h.runtime, [&](std::string_view name, const Json& payload) {
    std::lock_guard lock(mutex);
    events.emplace_back(name, payload);
  });

  const Answer offer = h.call("updater.check");
  ASSERT_EQ(offer.kind, Answer::Kind::json) << offer.error;
  EXPECT_EQ(offer.value["version"], "9.0.0");
  EXPECT_EQ(offer.value["currentVersion"], h.config.version);
  EXPECT_EQ(offer.value["notes"], "- Uno");
  EXPECT_EQ(offer.value["host"], "127.0.0.1");

  const Answer missing = h.call("updater.download", {{"version", "9.0.0"}});
  // Only the missing id differs from the call below, so that absence alone causes the error.
  EXPECT_EQ(missing.kind, Answer::Kind::error);
  // Download only: installing here would replace the test's own executable.
  const Answer done = h.call("updater.download", {{"id", "d1"}, {"version", "9.0.0"}});
  ASSERT_EQ(done.kind, Answer::Kind::json) << done.error;
  EXPECT_TRUE(done.value.is_null());

  // Locked so that no late event is appended while the list is read.
  std::lock_guard lock(mutex);
  ASSERT_EQ(events.size(), 3u);
  for (const auto& [name, payload] : events) EXPECT_EQ(name, "updater-download");
  // packageText "nuevo" is five bytes, so contentLength and the single chunk are both 5.
  EXPECT_EQ(events[0].second, Json({{"id", "d1"}, {"event", "Started"}, {"data", {{"contentLength", 5}}}}));
  EXPECT_EQ(events[1].second, Json({{"id", "d1"}, {"event", "Progress"}, {"data", {{"chunkLength", 5}}}}));
  EXPECT_EQ(events[2].second, Json({{"id", "d1"}, {"event", "Finished"}}));
}

TEST(UpdaterCommands, RefusedOutsideThePermissionSet) {
  UpdateStandin server;
  SeamEnvironment seams(server);
  CommandHarness h;
  // Only check is allowed, so each of the other three names must be refused.
  h.config.permissions = {"updater.check"};
  register_updater_commands(h.table, h.config, h.runtime, [](std::string_view, const Json&) {});
  EXPECT_EQ(h.call("updater.check").kind, Answer::Kind::json);
  for (const char* name : {"updater.download", "updater.install", "updater.download_and_install"}) {
    SCOPED_TRACE(name);
    const Answer refused = h.call(name, {{"id", "x"}, {"version", "9.0.0"}});
    EXPECT_EQ(refused.status, 403);
    // The error text is built from the command's name, which the test reproduces exactly.
    EXPECT_EQ(refused.error, std::string(name) + " not allowed by the permission set");
  }
}

}  // namespace
}  // namespace vireta::updater
