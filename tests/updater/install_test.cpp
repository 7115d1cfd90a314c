/*
 * Tests installing a downloaded package over the executable, the private file a download writes
 * into, and the start-up cleanup of what killed updates leave. package_with fills a PrivateFile,
 * and install_executable copies from its descriptor beside the target before renaming the copy
 * into place. killed_download forks a child that writes a package, reports its folder through a
 * pipe and is then killed with SIGKILL, so remove_update_leftovers meets a folder whose owner is
 * gone. Folder gives each test its own directory under /tmp, removed on scope exit.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/temp_names.h"
#include "platform/processes.h"
#include "updater/internal/download.h"
#include "updater/internal/install.h"
#include "updater/internal/leftovers.h"

namespace vireta::updater {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // The empty braces form the end iterator, so the whole file is read as bytes.
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Folder {
  fs::path path;
  Folder() {
    char tmpl[] = "/tmp/vireta-install-test-XXXXXX";
    // mkdtemp edits tmpl in place; the result is copied into path before tmpl goes out of scope.
    path = ::mkdtemp(tmpl);
  }
  ~Folder() { fs::remove_all(path); }
};

Result<std::unique_ptr<PrivateFile>> package_with(std::string_view bytes) {
  auto file = PrivateFile::create("package");
  if (file) {
    // An append error takes the place of the file, so the caller gets one Result either way and
    // the partly written file is dropped.
    if (auto ok = (*file)->append(bytes); !ok) return fail(ok.error());
  }
  return file;
}

TEST(Install, ReplacesTheExecutableAtomicallyWithMode0755) {
  Folder dir;
  const fs::path target = dir.path / "vireta";
  std::ofstream(target) << "old";
  // The old file is owner-only, so the 0755 checked later must come from the install.
  fs::permissions(target, fs::perms::owner_all);
  // A process that has the old file open keeps reading the old bytes: the
  // new file replaces the name, never the old file's contents.
  const int old_fd = ::open(target.c_str(), O_RDONLY);
  // Under umask 077 a newly created file loses its group and other bits, so finding 0755
  // afterwards shows the install sets the mode itself.
  const mode_t old_umask = ::umask(077);

  auto package = package_with("new version");
  ASSERT_TRUE(package) << package.error();
  auto done = install_executable((*package)->fd(), target);
  ::umask(old_umask);
  ASSERT_TRUE(done) << done.error();

  EXPECT_EQ(slurp(target), "new version");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  char buf[8] = {};
  // The old descriptor still reads the 3 bytes "old"; buf starts zeroed, so the result is a
  // terminated string.
  EXPECT_EQ(::pread(old_fd, buf, sizeof buf, 0), 3);
  EXPECT_STREQ(buf, "old");
  ::close(old_fd);
  // Exactly one entry remains: the temporary copy was renamed, not left beside the target.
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
  // The copy can be written, but renaming a file over a non-empty folder fails.
  auto refused = install_executable((*package)->fd(), folder_target);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("No se pudo instalar la actualización en " + folder_target.string() + ": "))
      << refused.error();
  // The folder's contents stay as they were.
  EXPECT_EQ(slurp(folder_target / "keep"), "x");
  // Only the folder itself remains, so the temporary copy was removed after the failed rename.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

  // Installing also fails when the target's parent folder does not exist.
  auto missing = install_executable((*package)->fd(), dir.path / "no-such-folder" / "vireta");
  EXPECT_FALSE(missing);
}

TEST(PrivateFile, LivesInAFolderOnlyItsOwnerCanEnterAndGoesWithIt) {
  fs::path folder;
  {
    auto file = PrivateFile::create("package");
    ASSERT_TRUE(file) << file.error();
    folder = (*file)->folder();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the owner may enter the folder: mode 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_TRUE((*file)->append("abc"));
    EXPECT_EQ((*file)->size(), 3u);
  }
  // Leaving the scope destroys the PrivateFile, and its folder goes with it.
  EXPECT_FALSE(fs::exists(folder));
}

// A child that starts a download into `temp_root` and is killed (SIGKILL)
// with the package half written: what kill -9 during an update leaves.
fs::path killed_download(const fs::path& temp_root) {
  int ready[2];
  if (::pipe(ready) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::setenv("TMPDIR", temp_root.c_str(), 1);
    // The child sets TMPDIR to temp_root first, so the package is created there, where the cleanup
    // will look.
    auto file = PrivateFile::create(kPackageFileName);
    // 1 << 20 is 1 MiB of 'x'; on any failure the child exits without writing the folder name, so
    // the parent returns an empty path.
    if (!file || !(*file)->append(std::string(1 << 20, 'x'))) ::_exit(1);
    const std::string folder = (*file)->folder().string();
    (void)!::write(ready[1], folder.data(), folder.size());
    ::close(ready[1]);
    // Waits forever, so only the parent's SIGKILL ends it and no destructor runs to remove the
    // folder.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  std::string folder;
  char buf[256];
  // Reads until end of file, which comes once the child has closed its write end.
  for (ssize_t n; (n = ::read(ready[0], buf, sizeof buf)) > 0;) folder.append(buf, static_cast<size_t>(n));
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return folder;
}

TEST(UpdateLeftovers, StartUpRemovesOnlyWhatKilledUpdatesOfOursLeft) {
  Folder exe_dir, temp_root;
  const fs::path download = killed_download(temp_root.path);
  ASSERT_FALSE(download.empty());
  ASSERT_TRUE(fs::exists(download / kPackageFileName)) << "the killed download left its package";
  // A pid known to be dead: a child that has exited and been reaped.
  const std::uint64_t gone = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return static_cast<std::uint64_t>(child);
  }();
  const std::uint64_t self = static_cast<std::uint64_t>(::getpid());
  // Names in own_temp_name's form for a given pid, so the rows differ only in which process they
  // name.
  const auto copy = [](std::uint64_t pid) { return own_temp_name("vireta", pid, 0xfeed); };

  // Beside the executable.
  const struct {
    std::string name;
    bool removed;
  } beside[] = {
      {copy(gone), true},
      {copy(1), false},     // a live process, whatever its program is named
      {copy(self), false},  // an installation of this process, under way
      {"vireta", false},
      {".vireta.update-3735928559", false},  // another program's, or an older naming
      {".vireta.4242.1.tmp", false},
      {"vireta.part", false},
  };
  for (const auto& b : beside) std::ofstream(exe_dir.path / b.name) << "x";
  // A symlink named like a leftover of another pid (gone + 1) must survive the cleanup.
  fs::create_symlink(exe_dir.path / "vireta", exe_dir.path / copy(gone + 1));

  // In the temporary folder.
  auto live = PrivateFile::create(kPackageFileName);  // a download of this process, under way
  ASSERT_TRUE(live);
  // Same folder name as this process's live download, but under temp_root, so the pid in it is
  // this process's own.
  const fs::path live_in_tmp = temp_root.path / (*live)->folder().filename();
  fs::create_directory(live_in_tmp);  // the same name, under the test's temporary folder
  std::ofstream(live_in_tmp / kPackageFileName) << "x";
  const std::string pid_text = std::to_string(gone);
  const struct {
    std::string name;
    bool removed;
  } folders[] = {
      {"vireta-update." + pid_text + ".Ab3xY9", true},
      {"vireta-update." + pid_text + ".Zz9", false},
      {"vireta-update-key-abcdefgh", false},  // the update stand-in's own key folder
      {"vireta-update-Ab3xY9", false},
      {"vireta-update." + pid_text + ".Qq1Qq1", false},  // holds something a download never makes
  };
  for (const auto& f : folders) fs::create_directory(temp_root.path / f.name);
  // folders[4] gets a file that a download never writes, which must keep it from being removed.
  std::ofstream(temp_root.path / folders[4].name / "notas.txt") << "x";

  // The real process check is passed in, so gone, pid 1 and this process are judged as they really
  // are.
  remove_update_leftovers(exe_dir.path, temp_root.path, [](std::uint64_t pid) { return process_started(pid); });

  EXPECT_FALSE(fs::exists(download)) << "the killed download's folder and package";
  EXPECT_TRUE(fs::exists(live_in_tmp / kPackageFileName));
  for (const auto& b : beside) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(fs::exists(exe_dir.path / b.name), !b.removed);
  }
  // is_symlink looks at the link itself, not at what it points to.
  EXPECT_TRUE(fs::is_symlink(exe_dir.path / copy(gone + 1)));
  for (const auto& f : folders) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(fs::exists(temp_root.path / f.name), !f.removed);
  }
  // The unexpected file inside folders[4] is kept as well.
  EXPECT_TRUE(fs::exists(temp_root.path / folders[4].name / "notas.txt"));
}

}  // namespace
}  // namespace vireta::updater
