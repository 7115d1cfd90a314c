#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "updater/internal/download.h"
#include "updater/internal/install.h"

namespace vireta::updater {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Folder {
  fs::path path;
  Folder() {
    char tmpl[] = "/tmp/vireta-install-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~Folder() { fs::remove_all(path); }
};

Result<std::unique_ptr<PrivateFile>> package_with(std::string_view bytes) {
  auto file = PrivateFile::create("package");
  if (file) {
    if (auto ok = (*file)->append(bytes); !ok) return fail(ok.error());
  }
  return file;
}

TEST(Install, ReplacesTheExecutableAtomicallyWithMode0755) {
  Folder dir;
  const fs::path target = dir.path / "vireta";
  std::ofstream(target) << "old";
  fs::permissions(target, fs::perms::owner_all);
  // A process that has the old file open keeps reading the old bytes: the
  // new file replaces the name, never the old file's contents.
  const int old_fd = ::open(target.c_str(), O_RDONLY);
  const mode_t old_umask = ::umask(077);

  auto package = package_with("new version");
  ASSERT_TRUE(package) << package.error();
  auto done = install_executable((*package)->fd(), target);
  ::umask(old_umask);
  ASSERT_TRUE(done) << done.error();

  EXPECT_EQ(slurp(target), "new version");
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  char buf[8] = {};
  EXPECT_EQ(::pread(old_fd, buf, sizeof buf, 0), 3);
  EXPECT_STREQ(buf, "old");
  ::close(old_fd);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "nothing left beside it";
}

TEST(Install, AFailureLeavesTheTargetAndNoTemporaryFile) {
  Folder dir;
  auto package = package_with("new version");
  ASSERT_TRUE(package);

  // The target's name is a folder: the rename fails after the copy.
  const fs::path folder_target = dir.path / "vireta";
  fs::create_directory(folder_target);
  std::ofstream(folder_target / "keep") << "x";
  auto refused = install_executable((*package)->fd(), folder_target);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("No se pudo instalar la actualización en " + folder_target.string() + ": "))
      << refused.error();
  EXPECT_EQ(slurp(folder_target / "keep"), "x");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

  auto missing = install_executable((*package)->fd(), dir.path / "no-such-folder" / "vireta");
  EXPECT_FALSE(missing);
}

TEST(PrivateFile, LivesInAFolderOnlyItsOwnerCanEnterAndGoesWithIt) {
  fs::path folder;
  {
    auto file = PrivateFile::create("package");
    ASSERT_TRUE(file) << file.error();
    folder = (*file)->folder();
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_TRUE((*file)->append("abc"));
    EXPECT_EQ((*file)->size(), 3u);
  }
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace vireta::updater
