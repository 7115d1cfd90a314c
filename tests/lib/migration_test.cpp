/*
 * Checks migrate_pairs, which copies each legacy data folder to its new name under both the local
 * and the roaming root. Each test builds its tree in a fresh mkdtemp folder, runs migrate() and
 * reads back the error text it returns, where an empty string means no pair failed. A staging
 * folder beside the target must be gone afterwards, and a leftover one is replaced. A target that
 * already holds data is left untouched, and one failing pair does not stop the next.
 */
#include "lib/migration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace vireta {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

class MigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vireta-migration-XXXXXX";
    // mkdtemp fills in the X's of tmpl in place and returns it, and assigning the result to the
    // path copies it before tmpl goes out of scope.
    root = mkdtemp(tmpl);
    local = root / "data";
    roaming = root / "config";
    fs::create_directories(local);
    fs::create_directories(roaming);
  }
  void TearDown() override { fs::remove_all(root); }

  // The local pair comes first and the roaming pair second, and migrate_pairs receives them in
  // that order.
  std::vector<MigrationPair> pairs() const {
    return {{local / kLegacyIdentifier, local / "com.vireta.desktop"},
            {roaming / kLegacyIdentifier, roaming / "com.vireta.desktop"}};
  }
  std::string migrate() {
    std::ostringstream err;
    migrate_pairs(pairs(), err);
    return err.str();
  }

  fs::path root, local, roaming;
};

TEST_F(MigrationTest, SourceOnlyIsCopiedAndLeftInPlace) {
  write(local / kLegacyIdentifier / "localstorage" / "db", "settings");
  write(local / kLegacyIdentifier / "top.txt", "t");
  EXPECT_EQ(migrate(), "");
  EXPECT_EQ(read(local / "com.vireta.desktop" / "localstorage" / "db"), "settings");
  EXPECT_EQ(read(local / "com.vireta.desktop" / "top.txt"), "t");
  EXPECT_EQ(read(local / kLegacyIdentifier / "localstorage" / "db"), "settings");
  EXPECT_FALSE(fs::exists(local / ".com.vireta.desktop.migrando"));
}

TEST_F(MigrationTest, ExistingTargetIsNeverTouched) {
  write(local / kLegacyIdentifier / "a", "old");
  fs::create_directories(local / "com.vireta.desktop");
  EXPECT_EQ(migrate(), "");
  // The target already existed, so not even the source's one file was copied into the empty
  // folder.
  EXPECT_TRUE(fs::is_empty(local / "com.vireta.desktop"));
}

TEST_F(MigrationTest, SymbolicLinksAreNotCopied) {
  write(local / kLegacyIdentifier / "real", "r");
  write(root / "outside" / "secret", "s");
  fs::create_symlink(root / "outside", local / kLegacyIdentifier / "dirlink");
  fs::create_symlink(root / "outside" / "secret", local / kLegacyIdentifier / "filelink");
  EXPECT_EQ(migrate(), "");
  EXPECT_TRUE(fs::exists(local / "com.vireta.desktop" / "real"));
  // symlink_status makes even a dangling link count as existing, so the check cannot miss a copied
  // link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(local / "com.vireta.desktop" / "dirlink")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(local / "com.vireta.desktop" / "filelink")));
}

TEST_F(MigrationTest, LeftoverStagingIsReplaced) {
  write(local / kLegacyIdentifier / "a", "fresh");
  write(local / ".com.vireta.desktop.migrando" / "stale", "x");
  EXPECT_EQ(migrate(), "");
  EXPECT_EQ(read(local / "com.vireta.desktop" / "a"), "fresh");
  EXPECT_FALSE(fs::exists(local / "com.vireta.desktop" / "stale"));
}

TEST_F(MigrationTest, FailedCopyIsReportedCleanedAndRetriedAfterTheTargetAppears) {
  write(local / kLegacyIdentifier / "settings", "A");
  // A FIFO in the local source makes that pair's copy fail.
  ASSERT_EQ(mkfifo((local / kLegacyIdentifier / "pipe").c_str(), 0600), 0);
  write(roaming / kLegacyIdentifier / "r", "roaming");

  const std::string err = migrate();
  EXPECT_NE(err.find("No se pudo migrar " + (local / kLegacyIdentifier).string() + " → " +
                     (local / "com.vireta.desktop").string() + ": "),
            std::string::npos)
      << err;
  // Exactly one line is written: only the local pair failed, and the roaming pair below was still
  // copied.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(local / ".com.vireta.desktop.migrando"));
  EXPECT_FALSE(fs::exists(local / "com.vireta.desktop"));
  EXPECT_EQ(read(roaming / "com.vireta.desktop" / "r"), "roaming");

  // The web view creates its folder before the next start; the old data must
  // still arrive, without overwriting what the new folder already holds.
  write(local / "com.vireta.desktop" / "settings", "new");
  write(local / "com.vireta.desktop" / "webview-cache", "c");
  fs::remove(local / kLegacyIdentifier / "pipe");
  write(local / kLegacyIdentifier / "projects" / "p1", "P");
  // The target now exists but was never filled, so the old data is merged in, while files already
  // present keep their contents.
  EXPECT_EQ(migrate(), "");
  EXPECT_EQ(read(local / "com.vireta.desktop" / "settings"), "new");
  EXPECT_EQ(read(local / "com.vireta.desktop" / "projects" / "p1"), "P");
  EXPECT_EQ(read(local / "com.vireta.desktop" / "webview-cache"), "c");

  // Once carried over, an existing target is left alone again.
  write(local / kLegacyIdentifier / "later", "L");
  EXPECT_EQ(migrate(), "");
  // After that merge the target counts as migrated, so a file added later to the source stays
  // behind.
  EXPECT_FALSE(fs::exists(local / "com.vireta.desktop" / "later"));
}

TEST(MigrationRoots, OnePairPerRootInOrder) {
  // Gives one pair per root, in the order the roots were given, with the target named by the
  // identifier passed in.
  const auto pairs = legacy_identifier("com.vireta.desktop", {"/d", "/c"});
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].source, fs::path("/d/com.morvantis.app"));
  EXPECT_EQ(pairs[0].target, fs::path("/d/com.vireta.desktop"));
  EXPECT_EQ(pairs[1].target, fs::path("/c/com.vireta.desktop"));
}

}  // namespace
}  // namespace vireta
