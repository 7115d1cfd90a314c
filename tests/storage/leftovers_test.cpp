// Temporary files left by killed writes: which names are ours, when one is
// stale, and their removal by opening, listing and deleting projects.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "files_fixture.h"
#include "lib/temp_names.h"
#include "storage/internal/files.h"
#include "storage/internal/folder.h"
#include "storage/internal/leftovers.h"
#include "storage_fixture.h"

namespace vireta::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using storage::ProjectPart;

TEST(TempNames, OursAreReadBack) {
  const struct {
    std::string name;
    std::optional<std::string> target;
    std::uint64_t pid;
    bool top, images, docs;  // is_own_temp_name per part
  } cases[] = {
      {".project.json.4120.7.tmp", "project.json", 4120, true, false, false},
      {".project.json.bak.1.0.tmp", "project.json.bak", 1, true, false, false},
      {".CONTEXTO.md.99.12.tmp", "CONTEXTO.md", 99, true, false, false},
      {".project.json.corrupto-20250101-101010.5.5.tmp", "project.json.corrupto-20250101-101010", 5, true, false,
       false},
      {".img_1.png.7.0.tmp", "img_1.png", 7, false, true, false},
      {".doc_1.pdf.7.0.tmp", "doc_1.pdf", 7, false, false, true},
      {".notas.txt.7.0.tmp", "notas.txt", 7, false, false, false},
      {".img 1.png.7.0.tmp", "img 1.png", 7, false, false, false},
      {".project.json.x.7.tmp", std::nullopt, 0, false, false, false},
      {".project.json.7.x.tmp", std::nullopt, 0, false, false, false},
      {".project.json.7..tmp", std::nullopt, 0, false, false, false},
      {".project.json..7.tmp", std::nullopt, 0, false, false, false},
      {"project.json.7.7.tmp", std::nullopt, 0, false, false, false},
      {".project.json.7.7.temp", std::nullopt, 0, false, false, false},
      {"..7.7.tmp", std::nullopt, 0, false, false, false},
      {".project.json.99999999999999999999999.1.tmp", std::nullopt, 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = storage::parse_temp_name(c.name);
    ASSERT_EQ(parsed.has_value(), c.target.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->target, *c.target);
      EXPECT_EQ(parsed->pid, c.pid);
    }
    EXPECT_EQ(storage::is_own_temp_name(ProjectPart::top, c.name), c.top);
    EXPECT_EQ(storage::is_own_temp_name(ProjectPart::images, c.name), c.images);
    EXPECT_EQ(storage::is_own_temp_name(ProjectPart::docs, c.name), c.docs);
  }
  // What the writes make is what is read back.
  EXPECT_EQ(storage::parse_temp_name(storage::next_temp_name("project.json"))->pid,
            static_cast<std::uint64_t>(::getpid()));
}

TEST(TempNames, StaleWhenTheWriterIsGoneOrCameLater) {
  const Clock::time_point t0 = Clock::now();
  const storage::ProcessStart started = [t0](std::uint64_t pid) -> std::optional<Clock::time_point> {
    if (pid == 10) return t0 - 1h;  // running since before the file
    if (pid == 11) return t0 + 1h;  // started after the file: the pid was taken again
    if (pid == 12) return t0 + 2s;  // start times are read to about a second
    return std::nullopt;            // gone
  };
  const struct {
    std::uint64_t pid;
    bool stale;
  } cases[] = {{10, false}, {11, true}, {12, false}, {13, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pid);
    EXPECT_EQ(storage::is_stale_temp({"project.json", c.pid}, t0, started), c.stale);
  }
}

// A process id that is not running: a child that has ended and been reaped.
std::uint64_t dead_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<std::uint64_t>(child);
}

void set_modified(const fs::path& file, Clock::time_point when) {
  const auto since = when.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const timespec times[2] = {{seconds.count(), 0}, {seconds.count(), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class LeftoversTest : public ::testing::Test {
 protected:
  Answer list() { return h.call("list_projects", {{"root", h.projects.string()}}); }
  Answer read(const std::string& id) { return h.call("read_project", {{"root", h.projects.string()}, {"id", id}}); }
  Answer remove(const std::string& id) { return h.call("delete_project", {{"root", h.projects.string()}, {"id", id}}); }
  fs::path folder(const std::string& id) { return h.projects / id; }

  StorageHarness h;
};

TEST_F(LeftoversTest, OpeningAndListingRemoveOnlyStaleFilesOfOurs) {
  const std::uint64_t gone = dead_pid();
  const std::uint64_t self = static_cast<std::uint64_t>(::getpid());
  const auto temp = [](std::string_view target, std::uint64_t pid) { return storage::temp_file_name(target, pid, 3); };
  write_file(folder("p_1") / "project.json", R"({"name":"uno"})");
  const struct {
    std::string path;  // inside p_1
    bool removed_by_list, removed_by_open;
  } cases[] = {
      {temp("project.json", gone), true, true},
      {temp("CONTEXTO.md", gone), true, true},
      {temp("project.json", 1), false, false},       // a live process, whatever its program is named
      {temp("project.json.bak", self), true, true},  // ours, but written before this run began
      {temp("notas.txt", gone), false, false},
      {".project.json.x.1.tmp", false, false},
      {"images/" + temp("img_1.png", gone), false, true},
      {"docs/" + temp("doc_1.pdf", gone), false, true},
      {"images/" + temp("project.json", gone), false, false},
  };
  for (const auto& c : cases) write_file(folder("p_1") / c.path, "partial");
  // A write of ours that is under way right now.
  const fs::path live = folder("p_1") / temp("project.json", self);
  write_file(live, "in flight");
  set_modified(folder("p_1") / temp("project.json.bak", self), Clock::now() - 24h);

  ASSERT_EQ(list().kind, Answer::Kind::json);
  for (const auto& c : cases) {
    SCOPED_TRACE("after listing: " + c.path);
    EXPECT_EQ(fs::exists(folder("p_1") / c.path), !c.removed_by_list);
  }
  const Answer opened = read("p_1");
  ASSERT_EQ(opened.kind, Answer::Kind::json) << opened.error;
  EXPECT_EQ(opened.value["name"], "uno");
  for (const auto& c : cases) {
    SCOPED_TRACE("after opening: " + c.path);
    EXPECT_EQ(fs::exists(folder("p_1") / c.path), !c.removed_by_open);
  }
  EXPECT_TRUE(fs::exists(live));
}

// Starts a first save of a new project in a child process and kills it
// (SIGKILL) once the temporary file holds 64 MiB: what a crash leaves.
void kill_a_first_save(const fs::path& project_json) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    const std::string chunk(1 << 20, 'x');
    auto folder = storage::Folder::open_root(project_json.parent_path(), storage::Create::yes);
    if (!folder) ::_exit(1);
    (void)storage::atomic_write_at(*folder, "project.json", [&](const storage::ChunkWriter& write) -> Result<void> {
      for (int i = 0; i < 64; ++i) {
        if (auto ok = write(chunk); !ok) return ok;
      }
      (void)!::write(ready[1], "1", 1);
      for (;;) ::pause();  // killed here, in the middle of the write
    });
    ::_exit(1);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(temp_files(project_json.parent_path()).size(), 1u);
  ASSERT_FALSE(fs::exists(project_json));
}

TEST_F(LeftoversTest, AKilledFirstSaveLeavesNothingBehind) {
  // Deleted by its id, as the interface does for a project it knows.
  kill_a_first_save(folder("p_nuevo") / "project.json");
  const Answer deleted = remove("p_nuevo");
  EXPECT_EQ(deleted.kind, Answer::Kind::json) << deleted.error;
  EXPECT_FALSE(fs::exists(folder("p_nuevo")));

  // Or gone with the next listing.
  kill_a_first_save(folder("p_otro") / "project.json");
  write_file(folder("p_1") / "project.json", "{}");
  const Answer listed = list();
  ASSERT_EQ(listed.kind, Answer::Kind::json) << listed.error;
  EXPECT_EQ(listed.value, Json::array({Json{{"id", "p_1"}}}));
  EXPECT_FALSE(fs::exists(folder("p_otro")));
  EXPECT_TRUE(temp_files(h.projects).empty());
}

TEST_F(LeftoversTest, AFolderOfOurTemporaryFilesCanBeDeleted) {
  const std::uint64_t self = static_cast<std::uint64_t>(::getpid());
  // Ours and still written: deleting the project is still the user's call.
  write_file(folder("p_1") / storage::temp_file_name("project.json", self, 1), "x");
  write_file(folder("p_1") / "images" / storage::temp_file_name("img_1.png", self, 2), "x");
  EXPECT_EQ(remove("p_1").kind, Answer::Kind::json);
  EXPECT_FALSE(fs::exists(folder("p_1")));
  // A file of someone else's beside them keeps the folder.
  write_file(folder("p_2") / storage::temp_file_name("project.json", self, 1), "x");
  write_file(folder("p_2") / storage::temp_file_name("tesis.odt", self, 1), "mine");
  EXPECT_EQ(remove("p_2").error,
            "La carpeta «p_2» no es un proyecto de Vireta (no tiene project.json); no se borró nada");
  EXPECT_TRUE(fs::exists(folder("p_2")));
}

// An export writes beside its target under a temporary name; a killed export
// leaves that file (hundreds of MB for an archive), and the next export into
// the same folder removes it, and nothing else.
TEST_F(LeftoversTest, AnExportRemovesOnlyStaleTemporaryFilesOfOursBesideIt) {
  const fs::path out = h.dir.path() / "exportaciones";
  const std::uint64_t gone = dead_pid();
  const std::uint64_t self = static_cast<std::uint64_t>(::getpid());
  const auto ours = [](std::string_view target, std::uint64_t pid) { return own_temp_name(target, pid, 0x5eed); };
  write_file(folder("p_1") / "project.json", R"({"name":"uno"})");
  const fs::path victim = h.dir.path() / "victima.pdf";
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {ours("informe.pdf", gone), true},
      {ours("proyecto.zip", gone) + ".Ab3xY9", true},  // the file libzip writes beside ours
      {ours("tabla.xlsx", 1), false},                  // a live process: a Vireta run from a renamed copy
      {ours("tabla.csv", self), true},                 // ours, but written before this run began
      {".informe.pdf.4242.3.tmp", false},              // look-alikes of other programs
      {".vireta-4242-notas.txt.part", false},
      {"informe.pdf.part", false},
      {".~lock.tabla.xlsx#", false},
      {"informe.pdf", false},
  };
  const struct {
    const char* name;
    std::function<Answer()> run;
  } exports[] = {
      {"a file export",
       [&] {
         h.grants->record(out / "conteos.csv");
         return h.call(raw_request("write_file", {{"x-path", (out / "conteos.csv").string()}}, "a;b\n"));
       }},
      {"a project archive",
       [&] {
         h.grants->record(out / "proyecto.zip");
         return h.call("export_project",
                       {{"root", h.projects.string()}, {"id", "p_1"}, {"dest", (out / "proyecto.zip").string()}});
       }},
  };
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    fs::remove_all(out);
    for (const auto& c : cases) write_file(out / c.name, "partial");
    set_modified(out / ours("tabla.csv", self), Clock::now() - 24h);
    // A write of ours under way right now, a link and a folder under our names.
    const fs::path live = out / ours("informe.pdf", self);
    write_file(live, "in flight");
    write_file(victim, "safe");
    fs::create_symlink(victim, out / ours("enlace.pdf", gone));
    fs::create_directories(out / ours("carpeta", gone));

    const Answer done = e.run();
    ASSERT_NE(done.kind, Answer::Kind::error) << done.error;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(fs::exists(out / c.name), !c.removed);
    }
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::is_symlink(out / ours("enlace.pdf", gone)));
    EXPECT_TRUE(fs::is_directory(out / ours("carpeta", gone)));
    EXPECT_EQ(read_file(victim), "safe");
  }
}

}  // namespace
}  // namespace vireta::testing
