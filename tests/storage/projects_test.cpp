// The six project commands over real temporary folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "files_fixture.h"
#include "storage/internal/files.h"
#include "storage/internal/folder.h"
#include "storage/internal/json_text.h"
#include "storage/internal/project_files.h"
#include "storage_fixture.h"
#include "support/condition_budget.h"

namespace vireta::testing {
namespace {

using namespace std::chrono_literals;

Json value_of(const Answer& a) {
  EXPECT_EQ(a.kind, Answer::Kind::json) << a.error;
  return a.value;
}

class ProjectsTest : public ::testing::Test {
 protected:
  Answer write(const std::string& id, Json data) {
    return h.call("write_project", {{"root", h.projects.string()}, {"id", id}, {"data", std::move(data)}});
  }
  // A save made on the version whose `updatedAt` is `expected`.
  Answer write_on(const std::string& id, Json data, Json expected) {
    return h.call("write_project", {{"root", h.projects.string()},
                                    {"id", id},
                                    {"data", std::move(data)},
                                    {"expectedUpdatedAt", std::move(expected)}});
  }
  Answer read(const std::string& id) { return h.call("read_project", {{"root", h.projects.string()}, {"id", id}}); }
  Answer list() { return h.call("list_projects", {{"root", h.projects.string()}}); }
  Answer remove(const std::string& id) { return h.call("delete_project", {{"root", h.projects.string()}, {"id", id}}); }
  fs::path folder(const std::string& id) { return h.projects / id; }

  StorageHarness h;
};

TEST_F(ProjectsTest, IdentifierRuleInEveryCommand) {
  const std::string ids[] = {"..", ".", "", std::string(65, 'a'), "a/b", "ñ", "a b", "../x"};
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    const std::string root = h.projects.string();
    const struct {
      const char* command;
      Json args;
    } calls[] = {
        {"read_project", {{"root", root}, {"id", id}}},
        {"write_project", {{"root", root}, {"id", id}, {"data", Json::object()}}},
        {"write_context", {{"root", root}, {"id", id}, {"text", "x"}}},
        {"delete_project", {{"root", root}, {"id", id}}},
        {"export_project", {{"root", root}, {"id", id}, {"dest", "/tmp/x.vireta"}}},
        {"import_project", {{"root", root}, {"src", "/tmp/x.vireta"}, {"newId", id}}},
    };
    for (const auto& c : calls) {
      SCOPED_TRACE(c.command);
      EXPECT_EQ(error_of(h.call(c.command, c.args)), "Identificador inválido: " + id);
    }
  }
  EXPECT_FALSE(fs::exists(h.projects.parent_path() / "x"));
  const std::string longest(64, 'a');
  EXPECT_EQ(write(longest, Json::object()).kind, Answer::Kind::json);
  EXPECT_EQ(value_of(read(longest))["id"], longest);
}

TEST_F(ProjectsTest, ArgumentsAreExtractedBeforeAnythingRuns) {
  const std::string root = h.projects.string();
  EXPECT_EQ(error_of(h.call("read_project", {{"root", root}})),
            "invalid args `id` for command `read_project`: command read_project missing required key id");
  EXPECT_NE(error_of(h.call("read_project", {{"root", root}, {"id", 7}}))
                .find("invalid args `id` for command `read_project`: "),
            std::string::npos);
  EXPECT_NE(error_of(h.call("read_project", {{"root", root}, {"id", nullptr}})).find("invalid args `id`"),
            std::string::npos);
  EXPECT_EQ(error_of(h.call("write_project", {{"root", root}, {"id", "p_1"}})),
            "invalid args `data` for command `write_project`: command write_project missing required key data");
  Request raw;
  raw.command = "read_project";
  raw.raw = true;
  raw.body = {1, 2, 3};
  EXPECT_EQ(error_of(h.call(raw)),
            "invalid args `root` for command `read_project`: expected a value for key `root` but the call carried a "
            "bytes payload");
  raw.command = "write_project";
  EXPECT_NE(error_of(h.call(raw)).find("invalid args `root`"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(h.projects));
}

TEST_F(ProjectsTest, WritesTheProjectForm) {
  ASSERT_EQ(
      write("p_1", Json::parse(R"({"name":"Ñandú \"1\"","id":"x","analyses":[{"b":1,"a":9007199254740993}]})")).kind,
      Answer::Kind::json);
  EXPECT_EQ(read_file(folder("p_1") / "project.json"),
            "{\n  \"analyses\": [\n    {\n      \"a\": 9007199254740993,\n      \"b\": 1\n    }\n  ],\n"
            "  \"id\": \"x\",\n  \"name\": \"Ñandú \\\"1\\\"\"\n}");
  EXPECT_FALSE(fs::exists(folder("p_1") / "project.json.bak"));
  const Json back = value_of(read("p_1"));
  EXPECT_EQ(back["id"], "p_1");
  EXPECT_EQ(back["analyses"][0]["a"].get<std::int64_t>(), 9007199254740993);
  EXPECT_FALSE(back.contains("_recovered"));

  EXPECT_EQ(error_of(write("p_2", Json::array())), "Los datos del proyecto no son un objeto JSON");
  Json deep = Json::object();
  for (int i = 0; i < 1200; ++i) deep = Json{{"k", std::move(deep)}};
  EXPECT_EQ(error_of(write("p_2", deep)), storage::too_deep_text());
  EXPECT_FALSE(fs::exists(folder("p_2")));
}

TEST_F(ProjectsTest, BackupLifeCycle) {
  const fs::path bak = folder("p_1") / "project.json.bak";
  const auto backup_value = [&] { return Json::parse(read_file(bak))["n"].get<int>(); };
  const auto written_at = h.now;

  ASSERT_EQ(write("p_1", {{"n", 1}}).kind, Answer::Kind::json);
  EXPECT_FALSE(fs::exists(bak));  // the very first save has nothing to back up
  ASSERT_EQ(write("p_1", {{"n", 2}}).kind, Answer::Kind::json);
  ASSERT_TRUE(fs::exists(bak));
  EXPECT_EQ(backup_value(), 1);
  const auto backup_time = fs::last_write_time(bak);

  h.now = std::chrono::file_clock::to_sys(backup_time) + 600s;  // still fresh
  ASSERT_EQ(write("p_1", {{"n", 3}}).kind, Answer::Kind::json);
  EXPECT_EQ(backup_value(), 1);

  h.now = std::chrono::file_clock::to_sys(backup_time) + 601s;  // stale: refreshed from what is on disk
  ASSERT_EQ(write("p_1", {{"n", 4}}).kind, Answer::Kind::json);
  EXPECT_EQ(backup_value(), 3);

  h.now = written_at - 3600s;  // the backup seems to come from the future: refreshed
  ASSERT_EQ(write("p_1", {{"n", 5}}).kind, Answer::Kind::json);
  EXPECT_EQ(backup_value(), 4);

  // A damaged project.json never replaces a good backup.
  write_file(folder("p_1") / "project.json", "{\"n\": 6");
  h.now = written_at + 7200s;
  ASSERT_EQ(write("p_1", {{"n", 7}}).kind, Answer::Kind::json);
  EXPECT_EQ(backup_value(), 4);
  EXPECT_TRUE(temp_files(h.projects).empty());
}

TEST_F(ProjectsTest, RecoversFromTheBackupAndKeepsTheDamagedFile) {
  ASSERT_EQ(write("p_1", {{"name", "uno"}}).kind, Answer::Kind::json);
  ASSERT_EQ(write("p_1", {{"name", "dos"}}).kind, Answer::Kind::json);
  const std::string truncated = "{\n  \"name\": \"tr";
  write_file(folder("p_1") / "project.json", truncated);

  const Json listed = value_of(list());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "uno");
  EXPECT_EQ(listed[0]["_recovered"], true);
  EXPECT_EQ(listed[0]["id"], "p_1");
  EXPECT_EQ(tree(folder("p_1")),
            (std::vector<std::string>{"project.json", "project.json.bak"}));  // listing changes nothing

  const Json opened = value_of(read("p_1"));
  EXPECT_EQ(opened["name"], "uno");
  EXPECT_EQ(opened["_recovered"], true);
  EXPECT_EQ(opened["id"], "p_1");
  const fs::path kept = folder("p_1") / storage::damaged_copy_name(h.now);
  ASSERT_TRUE(fs::exists(kept));
  EXPECT_EQ(opened["_damagedCopy"], storage::damaged_copy_name(h.now));
  EXPECT_EQ(read_file(kept), truncated);

  // A second open in the same second keeps a second copy beside the first.
  ASSERT_EQ(value_of(read("p_1"))["_recovered"], true);
  EXPECT_TRUE(fs::exists(kept.string() + "-2"));

  // The recovery save then writes a sound file.
  ASSERT_EQ(write("p_1", {{"name", "uno"}}).kind, Answer::Kind::json);
  EXPECT_FALSE(value_of(read("p_1")).contains("_recovered"));
}

constexpr std::string_view kNewer =
    "CONFLICT: otra pestaña o ventana de Vireta guardó este proyecto después de la versión que tiene esta; no se "
    "reemplazó";

constexpr std::string_view kGone =
    "GONE: el proyecto ya no está en la carpeta de proyectos (se borró o se movió desde otra pestaña o ventana); no "
    "se guardó";

TEST_F(ProjectsTest, ASaveReplacesOnlyTheVersionItWasMadeOn) {
  const auto stored_n = [&] { return Json::parse(read_file(folder("p_1") / "project.json"))["n"].get<int>(); };
  ASSERT_EQ(write("p_1", {{"n", 1}, {"updatedAt", 100}}).kind, Answer::Kind::json);

  ASSERT_EQ(value_of(write_on("p_1", {{"n", 2}, {"updatedAt", 200}}, 100)), nullptr);
  // A second tab that read version 100 too: refused, and the first tab's save stays.
  EXPECT_EQ(error_of(write_on("p_1", {{"n", 3}, {"updatedAt", 300}}, 100)), kNewer);
  EXPECT_EQ(stored_n(), 2);
  // The same time written as a double, and null as no check at all.
  ASSERT_EQ(value_of(write_on("p_1", {{"n", 4}, {"updatedAt", 400}}, 200.0)), nullptr);
  ASSERT_EQ(value_of(write_on("p_1", {{"n", 5}, {"updatedAt", 500}}, nullptr)), nullptr);
  // Without the argument a write replaces whatever is there, as archive imports need.
  ASSERT_EQ(value_of(write("p_1", {{"n", 6}, {"updatedAt", 600}})), nullptr);
  EXPECT_EQ(stored_n(), 6);
  EXPECT_NE(error_of(write_on("p_1", {{"n", 7}}, "600")).find("invalid args `expectedUpdatedAt` for command"),
            std::string::npos);
  EXPECT_EQ(stored_n(), 6);
  // A hand-written file, in another form: read whole.
  write_file(folder("p_1") / "project.json", R"({"n":6,"updatedAt":600})");
  ASSERT_EQ(value_of(write_on("p_1", {{"n", 6}, {"updatedAt", 600}}, 600)), nullptr);

  // Only the project's own time counts, not one of a record inside it.
  ASSERT_EQ(value_of(write("p_1", {{"analyses", {{{"updatedAt", 650}}}}, {"n", 7}, {"updatedAt", 700}})), nullptr);
  EXPECT_EQ(error_of(write_on("p_1", {{"n", 8}}, 650)), kNewer);
  ASSERT_EQ(value_of(write_on("p_1", {{"n", 8}, {"updatedAt", 800}}, 700)), nullptr);

  // A version without a time of its own was never read by the page.
  write_file(folder("p_1") / "project.json", R"({"n":8})");
  EXPECT_EQ(error_of(write_on("p_1", {{"n", 9}}, 800)), kNewer);

  // A damaged project.json: the version on disk is the backup's, which the page opened.
  write_file(folder("p_1") / "project.json.bak", R"({"n":10,"updatedAt":1000})");
  write_file(folder("p_1") / "project.json", R"({"n":11,"updatedAt":1100)");
  EXPECT_EQ(error_of(write_on("p_1", {{"n", 12}}, 1100)), kNewer);
  ASSERT_EQ(value_of(write_on("p_1", {{"n", 12}, {"updatedAt", 1200}}, 1000)), nullptr);
  EXPECT_EQ(stored_n(), 12);

  // A project removed meanwhile is not brought back by a save made before.
  EXPECT_EQ(error_of(write_on("p_gone", {{"n", 1}}, 100)), kGone);
  EXPECT_FALSE(fs::exists(folder("p_gone")));
  // Nor is a folder that holds neither file.
  fs::create_directories(folder("p_empty"));
  EXPECT_EQ(error_of(write_on("p_empty", {{"n", 1}}, 100)), kGone);
  EXPECT_TRUE(fs::is_empty(folder("p_empty")));

  // Unreadable is not missing.
  fs::create_directories(folder("p_dir") / "project.json");
  EXPECT_EQ(error_of(write_on("p_dir", {{"n", 1}}, 100)), "No se pudo leer project.json: Is a directory");
  EXPECT_TRUE(temp_files(h.projects).empty());
}

TEST_F(ProjectsTest, ASaveOfAProjectWhoseFolderWentCreatesNothing) {
  ASSERT_EQ(write("p_1", {{"n", 1}, {"updatedAt", 100}}).kind, Answer::Kind::json);
  const auto version = [&](const std::string& id) {
    return value_of(h.call("read_project", {{"root", h.projects.string()}, {"id", id}, {"versionOnly", true}}));
  };
  EXPECT_EQ(version("p_1"), (Json{{"updatedAt", 100}}));
  EXPECT_EQ(version("p_none"), (Json{{"gone", true}}));

  // The projects folder moved away (or its disk unmounted) while the project was open.
  const fs::path moved = h.projects.parent_path() / "Vireta movida";
  fs::rename(h.projects, moved);
  const std::string refusal = error_of(write_on("p_1", {{"n", 2}, {"updatedAt", 200}}, 100));
  EXPECT_EQ(refusal,
            "GONE: la carpeta de proyectos ya no está donde estaba (se movió, se borró o se desconectó su disco); no "
            "se guardó");
  EXPECT_FALSE(fs::exists(h.projects));
  EXPECT_EQ(version("p_1"), (Json{{"gone", true}}));
  EXPECT_FALSE(fs::exists(h.projects));
  EXPECT_EQ(Json::parse(read_file(moved / "p_1" / "project.json"))["n"], 1);
  // An empty folder in its place (a mount point with nothing mounted) gets no project.
  fs::create_directories(h.projects);
  EXPECT_EQ(error_of(write_on("p_1", {{"n", 2}, {"updatedAt", 200}}, 100)), kGone);
  EXPECT_TRUE(fs::is_empty(h.projects));
}

TEST_F(ProjectsTest, ADamagedRecordWithoutBackupIsSaidAndKept) {
  constexpr std::string_view kDamaged =
      "DAMAGED: el project.json que está en el disco no se puede leer (está dañado y no tiene una copia de respaldo "
      "que se pueda leer); no se guardó y el archivo quedó como estaba";
  ASSERT_EQ(write("p_1", {{"n", 1}, {"updatedAt", 100}}).kind, Answer::Kind::json);
  // Written compact by another program, its first comma lost, and no backup yet.
  const std::string compact = R"({"n":1 "updatedAt":100})";
  write_file(folder("p_1") / "project.json", compact);
  ASSERT_FALSE(fs::exists(folder("p_1") / "project.json.bak"));
  EXPECT_EQ(error_of(write_on("p_1", {{"n", 2}, {"updatedAt", 200}}, 100)), kDamaged);
  EXPECT_EQ(error_of(h.call("read_project", {{"root", h.projects.string()}, {"id", "p_1"}, {"versionOnly", true}})),
            kDamaged);
  EXPECT_EQ(tree(folder("p_1")), (std::vector<std::string>{"project.json"}));
  EXPECT_EQ(read_file(folder("p_1") / "project.json"), compact);

  // Printed as this program prints it, with the time still on its last lines: saved over as before.
  write_file(folder("p_1") / "project.json", "{\n  \"n\": 1\n  \"updatedAt\": 100\n}");
  ASSERT_EQ(value_of(write_on("p_1", {{"n", 2}, {"updatedAt", 200}}, 100)), nullptr);
  EXPECT_EQ(Json::parse(read_file(folder("p_1") / "project.json"))["n"], 2);
}

// The project folder locked as another Vireta does in the middle of a save: in
// a child process, until `release` is called or the test ends.
class OtherWriter {
 public:
  explicit OtherWriter(const fs::path& folder) {
    int held[2];
    if (::pipe(held) != 0 || ::pipe(go_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(held[0]);
      ::close(go_[1]);
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      (void)!::write(held[1], "1", 1);
      char byte = 0;
      const bool go = ::read(go_[0], &byte, 1) == 1;
      // Its save lands before the lock is let go.
      if (go && !atomic_write(folder / "project.json", R"({"n":2,"updatedAt":200})")) ::_exit(1);
      ::_exit(0);
    }
    ::close(held[1]);
    ::close(go_[0]);
    char byte = 0;
    locked_ = ::read(held[0], &byte, 1) == 1;
    ::close(held[0]);
  }
  ~OtherWriter() { release(false); }

  [[nodiscard]] bool locked() const { return locked_; }
  // Lets the lock go, after writing version 200 when `write`; true when all went well.
  bool release(bool write) {
    if (pid_ <= 0) return false;
    if (write) (void)!::write(go_[1], "1", 1);
    ::close(go_[1]);
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
  bool locked_ = false;
};

// A save through the table, not waited for: its answer arrives on the future.
std::future<Answer> start(const CommandTable& table, Request req) {
  auto answer = std::make_shared<std::promise<Answer>>();
  auto future = answer->get_future();
  table.find(req.command)->run(std::move(req), [answer](Answer a) { answer->set_value(std::move(a)); });
  return future;
}

Request save_request(const fs::path& root, const std::string& id, Json data, Json expected) {
  Request req;
  req.command = "write_project";
  req.text =
      Json{{"root", root.string()}, {"id", id}, {"data", std::move(data)}, {"expectedUpdatedAt", expected}}.dump();
  return req;
}

constexpr std::string_view kBusy =
    "BUSY: otra pestaña, ventana o programa lleva más de 5 segundos guardando este proyecto; se puede volver a "
    "intentar en un momento";

// Two Vireta processes on one projects folder: the compare and the write of one save
// are one step for the other process too.
TEST_F(ProjectsTest, AnotherProcessSavingInBetweenIsSeen) {
  h.options.lock_wait = kConditionBudget;
  h.restart();
  ASSERT_EQ(write("p_1", {{"n", 1}, {"updatedAt", 100}}).kind, Answer::Kind::json);
  OtherWriter other(folder("p_1"));
  ASSERT_TRUE(other.locked());
  // A save made on version 100 here, while the other process is in the middle of its own.
  auto answer = start(*h.table, save_request(h.projects, "p_1", {{"n", 3}, {"updatedAt", 300}}, 100));
  EXPECT_NE(answer.wait_for(0s), std::future_status::ready) << "the save did not wait for the lock";
  ASSERT_TRUE(other.release(true));
  ASSERT_EQ(answer.wait_for(kConditionBudget), std::future_status::ready);
  EXPECT_EQ(error_of(answer.get()), kNewer) << "the save replaced a version it had not seen";
  EXPECT_EQ(Json::parse(read_file(folder("p_1") / "project.json"))["n"], 2);
}

// Saves stuck behind another process's lock wait without a worker: the one
// worker of this runtime answers everything else meanwhile, and each save
// gives up with BUSY while the lock is still held, losing nothing.
TEST_F(ProjectsTest, SavesWaitingForTheFolderHoldNoWorkerAndGiveUpWithBusy) {
  h.options.lock_wait = 300ms;
  h.restart();
  ASSERT_EQ(write("p_1", {{"n", 1}, {"updatedAt", 100}}).kind, Answer::Kind::json);
  ASSERT_EQ(write("p_2", {{"n", 20}, {"updatedAt", 100}}).kind, Answer::Kind::json);
  const std::string before = read_file(folder("p_1") / "project.json");
  Dispatcher dispatcher(*h.table, h.runtime, [](std::function<void()> fn) { fn(); });
  auto dispatched = [&dispatcher](Request req) {
    auto answer = std::make_shared<std::promise<Answer>>();
    auto future = answer->get_future();
    dispatcher.dispatch(std::move(req), [answer](Answer a) { answer->set_value(std::move(a)); });
    return future;
  };
  auto json_request = [&](const std::string& command, Json args) {
    Request req;
    req.command = command;
    req.text = args.dump();
    return req;
  };

  OtherWriter other(folder("p_1"));
  ASSERT_TRUE(other.locked());
  std::vector<std::future<Answer>> saves;
  for (int i = 0; i < 16; ++i)
    saves.push_back(dispatched(save_request(h.projects, "p_1", {{"n", 100 + i}, {"updatedAt", 200}}, 100)));
  auto read_other = dispatched(json_request("read_project", {{"root", h.projects.string()}, {"id", "p_2"}}));
  auto listed = dispatched(json_request("list_projects", {{"root", h.projects.string()}}));
  ASSERT_EQ(read_other.wait_for(kConditionBudget), std::future_status::ready);
  EXPECT_EQ(value_of(read_other.get())["n"], 20);
  ASSERT_EQ(listed.wait_for(kConditionBudget), std::future_status::ready);
  EXPECT_EQ(value_of(listed.get()).size(), 2u);
  for (auto& save : saves) {
    ASSERT_EQ(save.wait_for(kConditionBudget), std::future_status::ready);
    EXPECT_EQ(error_of(save.get()), kBusy);
  }
  EXPECT_EQ(read_file(folder("p_1") / "project.json"), before);
  ASSERT_TRUE(other.release(false));
  // Free again: the next try of the page saves.
  EXPECT_EQ(value_of(write_on("p_1", {{"n", 2}, {"updatedAt", 300}}, 100)), nullptr);
  EXPECT_TRUE(temp_files(h.projects).empty());
}

TEST_F(ProjectsTest, MissingFileFallsBackWithoutACopy) {
  write_file(folder("p_1") / "project.json.bak", R"({"name":"respaldo"})");
  const Json opened = value_of(read("p_1"));
  EXPECT_EQ(opened["_recovered"], true);
  EXPECT_EQ(tree(folder("p_1")), std::vector<std::string>{"project.json.bak"});
}

TEST_F(ProjectsTest, UnreadableIsNotDamaged) {
  // A folder where project.json should be cannot be read; the older backup
  // must not be answered, or the next save would overwrite a sound file.
  fs::create_directories(folder("p_1") / "project.json");
  write_file(folder("p_1") / "project.json.bak", R"({"name":"viejo"})");
  const std::string text = error_of(read("p_1"));
  EXPECT_EQ(text, "No se pudo abrir el proyecto: No se pudo leer project.json: Is a directory");
  const Json listed = value_of(list());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], (Json{{"id", "p_1"}, {"_broken", "No se pudo leer project.json: Is a directory"}}));
}

TEST_F(ProjectsTest, BrokenProjects) {
  const std::string bad = "{\"a\": \xFF\xFE}";
  const std::string parse_error = storage::parse_json_text(bad).error();
  const std::string broken = "project.json dañado (" + parse_error + ") y sin copia de respaldo";
  const std::string bad_name =
      "el nombre de la carpeta no sirve para un proyecto (solo letras sin tilde, números, \"-\" y \"_\", sin espacios): "
      "cambiale el nombre para abrirlo";
  const struct {
    const char* name;
    std::string folder;
    std::optional<std::string> file;
    std::optional<std::string> backup;
    std::optional<Json> entry;  // nullopt: not listed
  } cases[] = {
      {"0xFF bytes, no backup", "p_ff", bad, std::nullopt, Json{{"id", "p_ff"}, {"_broken", broken}}},
      {"0xFF bytes, broken backup", "p_fb", bad, "[", Json{{"id", "p_fb"}, {"_broken", broken}}},
      {"only a broken backup", "p_ob", std::nullopt, "{",
       Json{{"id", "p_ob"}, {"_broken", "project.json dañado (no está en la carpeta) y sin copia de respaldo"}}},
      {"not an object", "p_arr", "[1]", std::nullopt,
       Json{{"id", "p_arr"},
            {"_broken", "project.json dañado (el contenido no es un objeto JSON) y sin copia de respaldo"}}},
      // No other command takes such a name as an id: listed unread, with what to do.
      {"a blank in the name, readable", "Mi proyecto", "{}", std::nullopt,
       Json{{"id", "Mi proyecto"}, {"_broken", bad_name}}},
      {"a blank in the name, broken", "roto blanco", "{", std::nullopt,
       Json{{"id", "roto blanco"}, {"_broken", bad_name}}},
      {"a bad name, only a backup", "copia.vieja", std::nullopt, "{}",
       Json{{"id", "copia.vieja"}, {"_broken", bad_name}}},
      {"a name that is not UTF-8, broken", "p\xFF", "{", std::nullopt,
       Json{{"id", "p\xEF\xBF\xBD"}, {"_broken", bad_name}}},
      {"a bad name without a project file", "Fotos viejas", std::nullopt, std::nullopt, std::nullopt},
      {"unrelated folder", "fotos", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    fs::create_directories(folder(c.folder));
    if (c.file) write_file(folder(c.folder) / "project.json", *c.file);
    if (c.backup) write_file(folder(c.folder) / "project.json.bak", *c.backup);
  }
  write_file(h.projects / "suelto.txt", "x");
  write_file(h.projects / "p_ok" / "project.json", R"({"name":"bien"})");
  // A link is never followed, whatever its name.
  fs::create_directory_symlink(folder("p_ok"), folder("Enlace roto"));

  const Answer answer = list();
  const Json listed = value_of(answer);
  EXPECT_NO_THROW((void)listed.dump());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](const Json& e) { return c.entry && e["id"] == (*c.entry)["id"]; });
    if (c.entry) {
      ASSERT_NE(found, listed.end());
      EXPECT_EQ(*found, *c.entry);
    }
  }
  EXPECT_EQ(listed.size(), 9u);  // eight broken and p_ok
  EXPECT_EQ(error_of(read("p_ff")), "No se pudo abrir el proyecto: " + broken);
}

TEST_F(ProjectsTest, AMissingProjectsFolderIsSaidAndNeverMade) {
  const auto missing = [](const fs::path& folder) {
    return "NO_FOLDER: la carpeta de proyectos «" + folder.string() +
           "» no está (se movió, se borró o se desconectó su disco); no se creó nada en su lugar";
  };
  // A folder there before and gone now (renamed, or on a disk or share not connected now),
  // default or chosen: said by a listing, a new project's first save and an import, never
  // made again empty, which would hide the real one (and take it inside) once it is back.
  const fs::path chosen = h.dir.path() / "Disco externo" / "Vireta";
  h.grants->record(chosen);
  const fs::path fallback = h.data / "Proyectos";
  const fs::path archive = h.dir.path() / "p.vireta";
  make_zip(archive, {{"project.json", R"({"name":"importado"})"}});
  h.grants->record(archive);
  fs::remove(h.projects);
  for (const fs::path& root : {h.projects, fallback, chosen}) {
    SCOPED_TRACE(root);
    EXPECT_EQ(error_of(h.call("list_projects", {{"root", root.string()}})), missing(root));
    EXPECT_EQ(error_of(h.call("write_project", {{"root", root.string()}, {"id", "p_1"}, {"data", {{"n", 1}}}})),
              missing(root));
    EXPECT_EQ(
        error_of(h.call("import_project", {{"root", root.string()}, {"src", archive.string()}, {"newId", "p_2"}})),
        missing(root));
    EXPECT_FALSE(fs::exists(root));
  }
  EXPECT_FALSE(fs::exists(chosen.parent_path()));
  fs::create_directories(chosen.parent_path());  // the mount point, with nothing mounted
  EXPECT_EQ(error_of(h.call("list_projects", {{"root", chosen.string()}})), missing(chosen));
  EXPECT_TRUE(fs::is_empty(chosen.parent_path()));

  // Back in its place, it is listed as it was.
  fs::create_directories(h.projects);
  write_file(folder("p_1") / "project.json", R"({"name":"uno"})");
  EXPECT_EQ(value_of(list()), Json::array({Json{{"name", "uno"}, {"id", "p_1"}}}));

  write_file(h.dir.path() / "archivo", "x");
  h.grants->record(h.dir.path() / "archivo");
  EXPECT_EQ(error_of(h.call("list_projects", {{"root", (h.dir.path() / "archivo").string()}})), "Not a directory");
}

TEST_F(ProjectsTest, DeleteRemovesOnlyProjectFolders) {
  write_file(folder("p_1") / "project.json", "{}");
  write_file(folder("p_1") / "images" / "img_1.png", "png");
  write_file(folder("p_bak") / "project.json.bak", "{}");
  write_file(folder("p_imp") / "images" / "img_1.png", "png");  // what a refused import leaves
  write_file(folder("p_imp") / "docs" / "doc_1.pdf", "pdf");
  fs::create_directories(folder("p_empty"));
  write_file(folder("p_ctx") / "CONTEXTO.md", "# notas");
  write_file(folder("p_ctx") / "images" / "img_1.png", "png");
  write_file(folder("ctxdir") / "CONTEXTO.md" / "x", "mine");
  fs::create_directories(folder("linked"));
  fs::create_symlink(folder("Documents"), folder("linked") / "images");
  write_file(folder("Documents") / "tesis.odt", "mine");
  write_file(folder("mixed") / "images" / "img_1.png", "png");
  write_file(folder("mixed") / "notas.txt", "mine");
  write_file(folder("odd") / "images" / "foto.jpg", "mine");
  fs::create_directories(folder("dirjson") / "project.json");
  write_file(h.projects / "plain", "x");

  const struct {
    const char* id;
    bool removed;
  } cases[] = {
      {"p_1", true},  {"p_bak", true},    {"p_imp", true},  {"p_empty", true}, {"Documents", false}, {"mixed", false},
      {"odd", false}, {"dirjson", false}, {"plain", false}, {"p_ctx", true},   {"ctxdir", false},    {"linked", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const Answer a = remove(c.id);
    if (c.removed) {
      EXPECT_EQ(a.kind, Answer::Kind::json) << a.error;
      EXPECT_FALSE(fs::exists(folder(c.id)));
    } else {
      EXPECT_EQ(error_of(a), std::string("La carpeta «") + c.id +
                                 "» no es un proyecto de Vireta (no tiene project.json); no se borró nada");
      EXPECT_TRUE(fs::exists(folder(c.id)));
    }
  }
  EXPECT_EQ(read_file(folder("Documents") / "tesis.odt"), "mine");
  EXPECT_EQ(value_of(remove("p_nunca")), nullptr);
}

TEST_F(ProjectsTest, FailedWritesLeaveTheOldContent) {
  // A folder where project.json should be: the rename fails.
  fs::create_directories(folder("p_dir") / "project.json" / "inside");
  EXPECT_EQ(error_of(write("p_dir", {{"n", 1}})), "Is a directory");
  EXPECT_TRUE(fs::is_directory(folder("p_dir") / "project.json" / "inside"));

  // A file where the project folder should be.
  write_file(folder("p_file"), "not a folder");
  EXPECT_FALSE(error_of(write("p_file", {{"n", 1}})).empty());
  EXPECT_FALSE(
      error_of(h.call("write_context", {{"root", h.projects.string()}, {"id", "p_file"}, {"text", "x"}})).empty());
  EXPECT_EQ(read_file(folder("p_file")), "not a folder");

  // CONTEXTO.md as a folder.
  fs::create_directories(folder("p_ctx") / "CONTEXTO.md");
  EXPECT_EQ(error_of(h.call("write_context", {{"root", h.projects.string()}, {"id", "p_ctx"}, {"text", "x"}})),
            "Is a directory");
  EXPECT_TRUE(temp_files(h.projects).empty());
}

TEST(ProjectSize, ARecordPastTheLimitIsRefusedAndTheOldOneStays) {
  StorageOptions options;
  options.limits.project_json = std::uint64_t{1} << 20;
  StorageHarness h(options);
  auto write = [&](const std::string& text) {
    return h.call("write_project", {{"root", h.projects.string()}, {"id", "p_big"}, {"data", {{"notes", text}}}});
  };
  ASSERT_EQ(value_of(write("pequeño")), nullptr);
  // Printed: "{", line break, two blanks, "\"notes\": ", the text quoted, line break, "}".
  const std::size_t frame = std::string("{\n  \"notes\": \"\"\n}").size();
  ASSERT_EQ(value_of(write(std::string((std::size_t{1} << 20) - frame, 'x'))), nullptr);
  const Answer over = write(std::string((std::size_t{1} << 20) - frame + 1, 'x'));
  ASSERT_EQ(over.kind, Answer::Kind::error);
  EXPECT_EQ(over.error, "TOO_LARGE: el proyecto ocuparía más de 1 MB en project.json");
  EXPECT_EQ(read_file(h.projects / "p_big" / "project.json").size(), std::size_t{1} << 20);
  EXPECT_TRUE(temp_files(h.projects).empty());
  // A new project that is too large leaves no folder behind.
  const Answer fresh = h.call("write_project", {{"root", h.projects.string()},
                                                {"id", "p_nuevo"},
                                                {"data", {{"notes", std::string(std::size_t{2} << 20, 'x')}}}});
  EXPECT_EQ(fresh.kind, Answer::Kind::error);
  EXPECT_FALSE(fs::exists(h.projects / "p_nuevo"));
}

TEST_F(ProjectsTest, WriteContext) {
  fs::create_directories(folder("p_1"));  // written after the project's first save
  const Answer a = h.call("write_context", {{"root", h.projects.string()}, {"id", "p_1"}, {"text", "# Notas ñ\n"}});
  EXPECT_EQ(value_of(a), (folder("p_1") / "CONTEXTO.md").string());
  EXPECT_EQ(read_file(folder("p_1") / "CONTEXTO.md"), "# Notas ñ\n");
  EXPECT_EQ(value_of(list()), Json::array());  // no project.json yet: not a project
  // The notes file is drawn from the record: any call a save's record fits in is taken.
  EXPECT_EQ(h.table->find("write_context")->body_limit, h.table->find("write_project")->body_limit);
  EXPECT_GT(h.table->find("write_context")->body_limit, std::size_t{300} << 20);
}

TEST(AtomicWrite, ConcurrentWritersLeaveOneWholePayload) {
  TempDir dir;
  const fs::path target = dir.path() / "sub" / "project.json";
  constexpr int kThreads = 12;
  constexpr int kRounds = 20;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string payload(256 * 1024 + t, static_cast<char>('a' + t));
      for (int r = 0; r < kRounds; ++r) {
        if (!atomic_write(target, payload)) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string content = read_file(target);
  ASSERT_FALSE(content.empty());
  const int t = content[0] - 'a';
  EXPECT_EQ(content, std::string(256 * 1024 + t, static_cast<char>('a' + t)));
  EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"sub", "sub/project.json"}));
}

TEST(AtomicWrite, DoesNotFollowALinkAtTheTemporaryName) {
  TempDir dir;
  // Temporary names are guessable; a link planted there must not be written through.
  const fs::path victim = dir.path() / "victim";
  write_file(victim, "safe");
  const fs::path target = dir.path() / "project.json";
  const std::string probe = storage::next_temp_name("project.json");  // the counter moves on
  const std::string stem = probe.substr(0, probe.size() - 4);
  const std::uint64_t taken = std::stoull(stem.substr(stem.rfind('.') + 1));
  for (std::uint64_t next = taken + 1; next <= taken + 4; ++next) {
    fs::create_symlink(victim, dir.path() / storage::temp_file_name("project.json", ::getpid(), next));
  }
  auto folder = storage::Folder::open_root(dir.path(), storage::Create::no);
  ASSERT_TRUE(folder);
  ASSERT_TRUE(storage::atomic_write_at(*folder, "project.json", "new"));
  EXPECT_EQ(read_file(victim), "safe");
  EXPECT_EQ(read_file(target), "new");
}

}  // namespace
}  // namespace vireta::testing
