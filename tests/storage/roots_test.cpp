// The projects folder: its default, and which folders `root` may name.
#include <gtest/gtest.h>

#include "storage_fixture.h"

namespace vireta::testing {
namespace {

// Sends `list_projects` with only a root, so the answer's kind shows whether that root was
// accepted.
Answer list(StorageHarness& h, const std::string& root) { return h.call("list_projects", {{"root", root}}); }

// Each case sets up Documents before the first query. The former Morvantis folder is chosen only
// when it holds something and Vireta is absent. An empty former folder, or an existing Vireta,
// leads to Vireta.
TEST(DefaultProjectsDir, Choice) {
  const struct {
    const char* name;
    bool vireta_exists;
    bool morvantis_has_a_file;
    bool morvantis_empty;
    const char* expected;  // relative to the harness's folder
  } cases[] = {
      {"fresh", false, false, false, "home/Documents/Vireta"},
      {"former folder with a file", false, true, false, "home/Documents/Morvantis"},
      {"former folder empty", false, false, true, "home/Documents/Vireta"},
      {"both", true, true, false, "home/Documents/Vireta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StorageHarness h;
    // Removes the harness's ready-made projects folder so only the folders each case creates
    // decide the answer.
    fs::remove(h.projects);  // before the first start
    if (c.vireta_exists) fs::create_directories(h.documents / "Vireta");
    if (c.morvantis_has_a_file) write_file(h.documents / "Morvantis" / "p_1" / "project.json", "{}");
    if (c.morvantis_empty) fs::create_directories(h.documents / "Morvantis");
    // `default_projects_dir` takes no arguments, so an empty object is sent.
    const Answer a = h.call("default_projects_dir", Json::object());
    ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
    EXPECT_EQ(a.value, (h.dir.path() / c.expected).string());
    // Answering the default also creates that folder on disk.
    EXPECT_TRUE(fs::is_directory(h.dir.path() / c.expected));
  }
}

// When Documents is unknown or cannot hold the folder, the answer falls back to `Proyectos` inside
// the data folder. An error is returned only when that also fails.
TEST(DefaultProjectsDir, FallsBackToTheDataFolder) {
  {
    StorageOptions no_documents;
    // A `documents_dir` that yields an empty optional stands for a system with no Documents
    // folder.
    no_documents.documents_dir = [] { return std::optional<fs::path>(); };
    StorageHarness h(no_documents);
    const Answer a = h.call("default_projects_dir", Json::object());
    EXPECT_EQ(a.value, (h.data / "Proyectos").string());
    EXPECT_TRUE(fs::is_directory(h.data / "Proyectos"));
    // The fallback folder is also accepted as a root by later commands.
    EXPECT_EQ(list(h, (h.data / "Proyectos").string()).kind, Answer::Kind::json);
  }
  {
    StorageHarness h;  // Documents is a file: its folder cannot be made
    fs::remove_all(h.documents);
    // Replacing Documents with a plain file makes creating any folder beneath it fail.
    write_file(h.documents, "x");
    const Answer a = h.call("default_projects_dir", Json::object());
    EXPECT_EQ(a.value, (h.data / "Proyectos").string());
  }
  {
    StorageHarness h;  // neither can be made
    fs::remove_all(h.documents);
    write_file(h.documents, "x");
    // With the data folder also a file, both choices fail, and the error text carries the system's
    // reason after the colon.
    write_file(h.data, "x");
    const Answer a = h.call("default_projects_dir", Json::object());
    ASSERT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.error, "No se pudo crear la carpeta de proyectos: Not a directory");
  }
}

// Every command that takes a root must refuse the same bad roots with the same message, whatever
// its other arguments are.
TEST(RootCheck, Refusals) {
  StorageHarness h;
  const std::string stranger = (h.dir.path() / "otra").string();
  // The last case normalises to the parent of the projects folder, which is not itself a known
  // folder, so it is refused like any stranger.
  const struct {
    std::string root;
    std::string error;
  } cases[] = {
      {"", "Falta la carpeta de proyectos"},
      {"Vireta", "La carpeta de proyectos debe ser una ruta absoluta: Vireta"},
      {"./x", "La carpeta de proyectos debe ser una ruta absoluta: ./x"},
      {stranger, "Carpeta de proyectos desconocida: " + stranger + " (elegila de nuevo en Configuración)"},
      {"/", "Carpeta de proyectos desconocida: / (elegila de nuevo en Configuración)"},
      {h.projects.string() + "/..",
       "Carpeta de proyectos desconocida: " + h.projects.string() + "/.. (elegila de nuevo en Configuración)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    for (const char* command : {"list_projects", "read_project", "write_project", "write_context", "delete_project",
                                "export_project", "import_project"}) {
      SCOPED_TRACE(command);
      // Every argument any command reads is supplied, so only the root can cause the refusal.
      const Answer a = h.call(command, {{"root", c.root},
                                        {"id", "p_1"},
                                        {"newId", "p_1"},
                                        {"data", Json::object()},
                                        {"text", ""},
                                        {"src", "/x"},
                                        {"dest", "/x"}});
      ASSERT_EQ(a.kind, Answer::Kind::error);
      EXPECT_EQ(a.error, c.error);
    }
  }
  // A refused root is never created on disk.
  EXPECT_FALSE(fs::exists(h.dir.path() / "otra"));
}

// Known roots are compared after normalisation, so a trailing slash and a detour through `x/..`
// still match. The former Morvantis folder and the data-folder fallback are accepted alongside the
// current default.
TEST(RootCheck, DefaultsAreKnown) {
  StorageHarness h;
  fs::create_directories(h.documents / "Morvantis");
  fs::create_directories(h.data / "Proyectos");
  for (const fs::path& root : {h.projects, fs::path(h.projects.string() + "/"), h.documents / "Morvantis",
                               h.data / "Proyectos", h.documents / "x" / ".." / "Vireta"}) {
    SCOPED_TRACE(root);
    EXPECT_EQ(list(h, root.string()).kind, Answer::Kind::json);
  }
}

// A folder the user picks becomes a valid root only once granted. The grant is saved in
// `projects-folders.json`, so it survives a restart.
TEST(RootCheck, ChosenFoldersAreRemembered) {
  StorageHarness h;
  const fs::path chosen = h.dir.path() / "elegida";
  const fs::path other = h.dir.path() / "otra";
  fs::create_directories(chosen);
  EXPECT_EQ(list(h, chosen.string()).kind, Answer::Kind::error);

  h.grants->record(chosen);  // the folder dialog's answer
  ASSERT_EQ(list(h, chosen.string()).kind, Answer::Kind::json);
  EXPECT_TRUE(fs::exists(h.data / "projects-folders.json"));

  h.restart();  // a later run: no grants
  EXPECT_EQ(list(h, chosen.string()).kind, Answer::Kind::json);
  EXPECT_EQ(list(h, chosen.string() + "/").kind, Answer::Kind::json);
  // A sibling folder that was never granted is still refused after the restart.
  EXPECT_EQ(list(h, other.string()).kind, Answer::Kind::error);

  // The default answered once stays known when Documents moves later.
  ASSERT_EQ(h.call("default_projects_dir", Json::object()).kind, Answer::Kind::json);
  // Moving Documents and restarting changes what the default would be now. The old default still
  // lists because answering it earlier also remembered it.
  h.documents = h.dir.path() / "home" / "Documentos";
  h.restart();
  EXPECT_EQ(list(h, (h.dir.path() / "home" / "Documents" / "Vireta").string()).kind, Answer::Kind::json);
}

// An unparseable `projects-folders.json` does not block the default folder. New grants are still
// saved and read back after a restart.
TEST(RootCheck, DamagedMemoryIsIgnored) {
  StorageHarness h;
  write_file(h.data / "projects-folders.json", std::string(5000, '['));
  h.restart();
  EXPECT_EQ(list(h, h.projects.string()).kind, Answer::Kind::json);
  const fs::path chosen = h.dir.path() / "elegida";
  fs::create_directories(chosen);
  h.grants->record(chosen);
  EXPECT_EQ(list(h, chosen.string()).kind, Answer::Kind::json);
  h.restart();
  EXPECT_EQ(list(h, chosen.string()).kind, Answer::Kind::json);
}

}  // namespace
}  // namespace vireta::testing
