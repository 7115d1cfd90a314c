/*
 * Checks the plain functions behind releases: version parsing and ordering, which update addresses
 * are accepted, the version read from a signature's trusted comment, and how download progress is
 * grouped into events. Each table lists inputs with their expected outcome and runs them under
 * SCOPED_TRACE, so a failure names its row.
 */
#include <gtest/gtest.h>

#include "updater/internal/download.h"
#include "updater/internal/release.h"

namespace vireta::updater {
namespace {

TEST(Version, OrderFollowsSemanticVersioning) {
  // Each row is lower than the next.
  const char* ordered[] = {"0.3.0",        "v0.3.1",        "0.4.0-alpha", "0.4.0-alpha.1", "0.4.0-alpha.beta",
                           "0.4.0-beta.2", "0.4.0-beta.11", "0.4.0-rc.1",  "0.4.0+build.7", "0.10.0",
                           "1.0.0",        "10.0.0"};
  // Only neighbours are compared, so a failure names the exact pair that is out of order.
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    SCOPED_TRACE(std::string(ordered[i]) + " < " + ordered[i + 1]);
    const auto a = parse_version(ordered[i]), b = parse_version(ordered[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_LT(*a, *b);
  }
  // A leading v and build metadata are ignored in comparison, so these two are equal.
  EXPECT_EQ(*parse_version("v0.4.0"), *parse_version("0.4.0+linux"));
  // text() drops the v and the build part but keeps the prerelease.
  EXPECT_EQ(parse_version("v1.2.3-rc.1+b")->text(), "1.2.3-rc.1");
}

TEST(Version, RefusesWhatIsNotAVersion) {
  // Covers missing or extra parts, leading zeros, empty prerelease or build identifiers,
  // surrounding spaces, a sign, and a major number too large to hold.
  for (const char* text : {"", "0.4", "0.4.0.1", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
                           " 1.2.3", "1.2.3 ", "-1.2.3", "99999999999999999999.0.0"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_version(text));
  }
}

TEST(Address, HttpsOnlyUnlessTheTestSeamAllowsLoopback) {
  const struct {
    const char* url;
    bool release_build, test_seam;
  } cases[] = {
      {"https://updates.vireta.app/updates/latest.json", true, true},
      {"https://cdn.example.org:8443/p/vireta", true, true},
      {"http://updates.vireta.app/updates/latest.json", false, false},
      {"http://127.0.0.1:8080/updates/latest.json", false, true},
      {"http://localhost:9/packages/x", false, true},
      {"http://[::1]:9/x", false, true},
      {"http://127.0.0.2:8080/x", false, false},
      {"http://localhost.example.org/x", false, false},
      {"ftp://updates.vireta.app/x", false, false},
      {"file:///tmp/vireta", false, false},
      {"https://", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The second argument chooses whether loopback http is allowed.
    EXPECT_EQ(bool(check_address(c.url, false)), c.release_build);
    EXPECT_EQ(bool(check_address(c.url, true)), c.test_seam);
  }
  EXPECT_EQ(check_address("http://updates.vireta.app/x", false).error(),
            "Las actualizaciones solo se descargan por https: http://updates.vireta.app/x");
  // address_host drops the scheme, port and path.
  EXPECT_EQ(address_host("https://updates.vireta.app/updates/latest.json"), "updates.vireta.app");
  EXPECT_EQ(address_host("http://127.0.0.1:8080/x"), "127.0.0.1");
}

TEST(TrustedComment, CarriesExactlyOneVersion) {
  const struct {
    const char* comment;
    const char* version;  // nullptr: refused
  } cases[] = {
      {"version:0.4.0", "0.4.0"},
      {"timestamp:1765640000\tversion:0.4.0\tfile:vireta", "0.4.0"},
      {"Vireta version:v1.0.0-rc.1", "1.0.0-rc.1"},
      {"timestamp:1765640000\tfile:vireta\tprehashed", nullptr},
      {"version:", nullptr},
      {"version:0.4", nullptr},
      {"version:0.4.0 version:0.4.0", nullptr},
      {"versión:0.4.0", nullptr},
      {"myversion:0.4.0", nullptr},
      {"", nullptr},
  };
  // A comment passes only with exactly one whole-word version: field whose value parses;
  // myversion:, versión: and a repeated field are all refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    auto v = trusted_version(c.comment);
    if (c.version) {
      ASSERT_TRUE(v) << v.error();
      EXPECT_EQ(v->text(), c.version);
    } else {
      EXPECT_FALSE(v);
    }
  }
}

TEST(Progress, CoalescedToOneEventPerInterval) {
  using namespace std::chrono_literals;
  std::vector<DownloadEvent> events;
  // Interval of 100 ms between progress events.
  ProgressCoalescer progress([&](const DownloadEvent& e) { events.push_back(e); }, 100ms);
  // A zero time point as origin keeps the times exact and independent of the real clock.
  const auto t0 = ProgressCoalescer::Clock::time_point{};
  // The started event carries 1000 as content_length, checked below.
  progress.started(1000);
  // Pieces every 30 ms: the first goes at once, then one event per 100 ms
  // carries every byte held back since the previous one.
  for (int i = 0; i < 10; ++i) progress.received(10, t0 + i * 30ms);
  // finished must first flush the 10 bytes still held back from the piece at 270, so the sum of
  // chunks equals the 100 bytes received.
  progress.finished();

  // At least started, one progress and finished; the exact split is checked below.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::started);
  EXPECT_EQ(events.front().content_length, 1000u);
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::finished);
  std::vector<std::uint64_t> chunks;
  // Only progress events are gathered, so started and finished do not affect the split.
  for (const auto& e : events)
    if (e.kind == DownloadEvent::Kind::progress) chunks.push_back(e.chunk_length);
  // Sent at 0, 120 (4 pieces: 30..120), 240 (4 pieces: 150..240), then the rest (270) at the end.
  EXPECT_EQ(chunks, (std::vector<std::uint64_t>{10, 40, 40, 10}));
}

}  // namespace
}  // namespace vireta::updater
