/*
 * Checks PathGrants: record stores a path after normalising . and .. segments, and allows is true
 * only for an absolute path that normalises to a recorded one.
 */
#include "lib/path_grants.h"

#include <gtest/gtest.h>

#include <string>

namespace vireta {
namespace {

using namespace std::string_literals;

TEST(PathGrantsTest, AllowsOnlyWhatWasRecordedAfterNormalisation) {
  PathGrants grants;
  grants.record("/home/ana/datos/../informe.pdf");
  const struct {
    const char* name;
    std::string path;
    bool allowed;
  } cases[] = {
      {"same path", "/home/ana/informe.pdf", true},
      {"another spelling", "/home/ana/./informe.pdf", true},
      {"another file", "/home/ana/informe.png", false},
      {"relative", "informe.pdf", false},
      {"text after a NUL", "/home/ana/informe.pdf\0.png"s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grants.allows(c.path), c.allowed);
  }
}

TEST(PathGrantsTest, NeverRecordsAPathWithANul) {
  PathGrants grants;
  // A path containing a NUL is refused at record time, so neither it nor the text before the NUL
  // becomes allowed.
  grants.record("/home/ana/secreto.txt\0.png"s);
  EXPECT_FALSE(grants.allows("/home/ana/secreto.txt\0.png"s));
  EXPECT_FALSE(grants.allows("/home/ana/secreto.txt"));
}

}  // namespace
}  // namespace vireta
