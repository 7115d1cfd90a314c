// Image and document files of a project over real temporary folders.
#include <gtest/gtest.h>

#include <functional>

#include "files_fixture.h"

namespace vireta::testing {
namespace {

// Begins with "%PDF", which the document commands require, and then carries every byte value once.
// A write or read that alters any byte therefore shows.
const std::string kPdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n" + all_byte_values(1);

// Wrappers send each command as the page does. The write commands go as raw-body requests with
// root, project and id in x- headers. The others go as JSON arguments. All target the harness's
// projects folder unless another root is given.
class ProjectFilesTest : public ::testing::Test {
 protected:
  std::string root() const { return h.projects.string(); }

  Answer write_image(const std::string& project, const std::string& image, std::string_view bytes,
                     const std::string& root_text = {}) {
    return h.call(raw_request(
        "write_image", {{"x-root", root_text.empty() ? root() : root_text}, {"x-project", project}, {"x-image", image}},
        bytes));
  }
  Answer read_image(const std::string& project, const std::string& image) {
    return h.call("read_image", {{"root", root()}, {"project", project}, {"image", image}});
  }
  Answer delete_image(const std::string& project, const std::string& image) {
    return h.call("delete_image", {{"root", root()}, {"project", project}, {"image", image}});
  }
  Answer copy_image(const std::string& from_project, const std::string& from_image, const std::string& to_project,
                    const std::string& to_image) {
    return h.call("copy_image", {{"root", root()},
                                 {"fromProject", from_project},
                                 {"fromImage", from_image},
                                 {"toProject", to_project},
                                 {"toImage", to_image}});
  }
  Answer write_doc(const std::string& project, const std::string& doc, std::string_view bytes) {
    return h.call(raw_request("write_doc", {{"x-root", root()}, {"x-project", project}, {"x-doc", doc}}, bytes));
  }
  Answer read_doc(const std::string& project, const std::string& doc) {
    return h.call("read_doc", {{"root", root()}, {"project", project}, {"doc", doc}});
  }
  Answer delete_doc(const std::string& project, const std::string& doc) {
    return h.call("delete_doc", {{"root", root()}, {"project", project}, {"doc", doc}});
  }
  // An image id maps to <project>/images/<id>.png, and a document id to <project>/docs/<id>.pdf.
  fs::path image_file(const std::string& project, const std::string& image) const {
    return h.projects / project / "images" / (image + ".png");
  }
  fs::path doc_file(const std::string& project, const std::string& doc) const {
    return h.projects / project / "docs" / (doc + ".pdf");
  }
  // Files are written only into a project that is there, as after its first save.
  void make_project(const std::string& project, const fs::path& root = {}) const {
    // create_directories also makes any missing parents, including a chosen root.
    fs::create_directories((root.empty() ? h.projects : root) / project);
  }

  StorageHarness h;
};

TEST_F(ProjectFilesTest, RawBodyCommandsCheckHeadersInOrderThenTheBody) {
  const struct {
    const char* command;
    const char* third;
  } commands[] = {{"write_image", "x-image"}, {"write_doc", "x-doc"}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.command);
    // The third header carries an invalid id, yet no row reaches the id check, because each row
    // lacks either a header or a raw body.
    const Headers all = {{"x-root", root()}, {"x-project", "p_1"}, {c.third, "bad id"}};
    const struct {
      size_t headers;
      std::string error;
    } rows[] = {{0, "Falta el encabezado x-root"},
                {1, "Falta el encabezado x-project"},
                {2, std::string("Falta el encabezado ") + c.third},
                {3, "Se esperaba un cuerpo binario"}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.headers);
      // A JSON body: each header is still checked before the body.
      const Headers given(all.begin(), all.begin() + static_cast<long>(row.headers));
      EXPECT_EQ(error_of(h.call(json_request_with_headers(c.command, given))), row.error);
    }
  }
  // No failed request made the project folder.
  EXPECT_FALSE(fs::exists(h.projects / "p_1"));
}

TEST_F(ProjectFilesTest, IdentifierRuleOnEveryId) {
  // The refused ids are: empty, 65 characters, a space, a dot, a slash, "..", a non-ASCII letter
  // and a backslash. Every id argument of every command is held to the same rule.
  const std::string bad_ids[] = {"", std::string(65, 'a'), "a b", "a.b", "a/b", "..", "ñ", "img\\1"};
  for (const auto& bad : bad_ids) {
    SCOPED_TRACE(bad);
    const std::string expected = "Identificador inválido: " + bad;
    EXPECT_EQ(error_of(write_image(bad, "img_1", "x")), expected);
    EXPECT_EQ(error_of(write_image("p_1", bad, "x")), expected);
    EXPECT_EQ(error_of(read_image(bad, "img_1")), expected);
    EXPECT_EQ(error_of(read_image("p_1", bad)), expected);
    EXPECT_EQ(error_of(delete_image("p_1", bad)), expected);
    EXPECT_EQ(error_of(delete_image(bad, "img_1")), expected);
    EXPECT_EQ(error_of(copy_image(bad, "img_1", "p_2", "img_2")), expected);
    EXPECT_EQ(error_of(copy_image("p_1", bad, "p_2", "img_2")), expected);
    EXPECT_EQ(error_of(copy_image("p_1", "img_1", bad, "img_2")), expected);
    EXPECT_EQ(error_of(copy_image("p_1", "img_1", "p_2", bad)), expected);
    EXPECT_EQ(error_of(write_doc(bad, "doc_1", kPdf)), expected);
    EXPECT_EQ(error_of(write_doc("p_1", bad, kPdf)), expected);
    EXPECT_EQ(error_of(read_doc("p_1", bad)), expected);
    EXPECT_EQ(error_of(delete_doc(bad, "doc_1")), expected);
  }
  // The file id is checked before its project, the source before the destination.
  EXPECT_EQ(error_of(write_image("p.1", "img.1", "x")), "Identificador inválido: img.1");
  // The source project is named before the bad destination image, so the source is checked first.
  EXPECT_EQ(error_of(copy_image("p.1", "img_1", "p_2", "img.2")), "Identificador inválido: p.1");
  // None of the refused calls created anything.
  EXPECT_TRUE(fs::is_empty(h.projects)) << "nothing written";

  // 64 characters, one fewer than the refused 65, is accepted for both the project and the image.
  const std::string longest(64, 'z');
  make_project(longest);
  expect_null(write_image(longest, longest, "x"));
  EXPECT_EQ(bytes_of(read_image(longest, longest)), "x");
}

// A root that was never granted, a relative path and an empty string are each refused by all seven
// commands, and nothing is made at the unknown root.
TEST_F(ProjectFilesTest, UnknownOrRelativeRootIsRefused) {
  const fs::path outside = h.dir.path() / "elsewhere";
  const std::string roots[] = {outside.string(), "relative/Vireta", ""};
  for (const auto& r : roots) {
    SCOPED_TRACE(r);
    const Answer answers[] = {
        h.call(raw_request("write_image", {{"x-root", r}, {"x-project", "p_1"}, {"x-image", "img_1"}}, "x")),
        h.call("read_image", {{"root", r}, {"project", "p_1"}, {"image", "img_1"}}),
        h.call("delete_image", {{"root", r}, {"project", "p_1"}, {"image", "img_1"}}),
        h.call("copy_image",
               {{"root", r}, {"fromProject", "p_1"}, {"fromImage", "a"}, {"toProject", "p_2"}, {"toImage", "b"}}),
        h.call(raw_request("write_doc", {{"x-root", r}, {"x-project", "p_1"}, {"x-doc", "doc_1"}}, kPdf)),
        h.call("read_doc", {{"root", r}, {"project", "p_1"}, {"doc", "doc_1"}}),
        h.call("delete_doc", {{"root", r}, {"project", "p_1"}, {"doc", "doc_1"}}),
    };
    // Here each command only has to fail. The exact text is checked once below.
    for (const auto& a : answers) EXPECT_FALSE(error_of(a).empty());
  }
  EXPECT_EQ(error_of(write_image("p_1", "img_1", "x", outside.string())),
            "Carpeta de proyectos desconocida: " + outside.string() + " (elegila de nuevo en Configuración)");
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(ProjectFilesTest, ImageRoundTripIsByteExact) {
  // The default of four repeats gives 1024 bytes, NULs included.
  const std::string bytes = all_byte_values();
  make_project("p_1");
  expect_null(write_image("p_1", "img_1", bytes));
  EXPECT_EQ(read_file(image_file("p_1", "img_1")), bytes);
  EXPECT_EQ(bytes_of(read_image("p_1", "img_1")), bytes);

  // An empty body is zero bytes, not a failure; a second write replaces the first.
  expect_null(write_image("p_1", "img_1", ""));
  EXPECT_EQ(bytes_of(read_image("p_1", "img_1")), "");
  // Neither write left a temporary file among the projects.
  EXPECT_TRUE(temp_files(h.projects).empty());
}

TEST_F(ProjectFilesTest, RootHeaderIsDecodedAndAGrantedRootAccepted) {
  // The space, ñ and + are all percent-encoded in the header, so the root is accepted only if it
  // is decoded back to exactly the granted path.
  const fs::path chosen = h.dir.path() / "Mis proyectos ñ+1";
  h.grants->record(chosen);
  make_project("p_1", chosen);
  expect_null(write_image("p_1", "img_1", "png", chosen.string()));
  EXPECT_EQ(read_file(chosen / "p_1" / "images" / "img_1.png"), "png");
}

TEST_F(ProjectFilesTest, MissingFilesAreReportedOnReadAndIgnoredOnDelete) {
  // A missing file on read gets a prefix naming what was sought, followed by the system's text.
  EXPECT_EQ(error_of(read_image("p_1", "img_1")), "No se encontró la imagen: No such file or directory");
  EXPECT_EQ(error_of(read_doc("p_1", "doc_1")), "No se encontró el documento: No such file or directory");

  make_project("p_1");
  expect_null(write_image("p_1", "img_1", "x"));
  expect_null(write_doc("p_1", "doc_1", kPdf));
  // The second pass deletes files already gone and must still answer null.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    expect_null(delete_image("p_1", "img_1"));
    expect_null(delete_doc("p_1", "doc_1"));
  }
  EXPECT_FALSE(fs::exists(image_file("p_1", "img_1")));
  EXPECT_FALSE(fs::exists(doc_file("p_1", "doc_1")));
  // A delete in a project that does not exist succeeds without creating it.
  expect_null(delete_image("p_9", "img_9"));
  EXPECT_FALSE(fs::exists(h.projects / "p_9"));

  // A folder where the file should be is refused, never emptied.
  fs::create_directories(image_file("p_1", "img_2") / "inside");
  EXPECT_EQ(error_of(delete_image("p_1", "img_2")), "Is a directory");
  EXPECT_TRUE(fs::exists(image_file("p_1", "img_2") / "inside"));
}

TEST_F(ProjectFilesTest, CopyImageBetweenProjects) {
  const std::string bytes = all_byte_values();
  make_project("p_a");
  expect_null(write_image("p_a", "img_1", bytes));
  // The destination project does not exist yet. The copy still succeeds and writes the file into
  // it.
  ASSERT_FALSE(fs::exists(h.projects / "p_b"));
  expect_null(copy_image("p_a", "img_1", "p_b", "img_2"));
  EXPECT_EQ(read_file(image_file("p_b", "img_2")), bytes);
  EXPECT_EQ(read_file(image_file("p_a", "img_1")), bytes);

  // Onto an existing image: replaced. Onto itself: unchanged, not cut short.
  expect_null(write_image("p_a", "img_3", "other"));
  expect_null(copy_image("p_a", "img_3", "p_b", "img_2"));
  EXPECT_EQ(read_file(image_file("p_b", "img_2")), "other");
  // Copying onto itself must not truncate the file before reading it, so all 1024 bytes remain.
  expect_null(copy_image("p_a", "img_1", "p_a", "img_1"));
  EXPECT_EQ(read_file(image_file("p_a", "img_1")), bytes);

  // A missing source: the system's text; the destination stays as it was.
  EXPECT_EQ(error_of(copy_image("p_a", "img_9", "p_b", "img_2")), "No such file or directory");
  EXPECT_EQ(read_file(image_file("p_b", "img_2")), "other");
  // A copy that fails for a missing source does not create the destination project.
  EXPECT_EQ(error_of(copy_image("p_a", "img_9", "p_c", "img_1")), "No such file or directory");
  EXPECT_FALSE(fs::exists(h.projects / "p_c"));
  EXPECT_TRUE(temp_files(h.projects).empty());
}

TEST_F(ProjectFilesTest, DocumentsMustBePdfAndRoundTrip) {
  // The body must start with exactly the four bytes "%PDF". Empty, "%PD", JPEG bytes and lowercase
  // "%pdf" are all refused.
  const std::string not_pdf[] = {"", "%PD", "\xFF\xD8\xFF\xE0 JFIF", "%pdf-1.4"};
  for (const auto& body : not_pdf) {
    SCOPED_TRACE(body);
    EXPECT_EQ(error_of(write_doc("p_1", "doc_1", body)), "El archivo no es un PDF");
  }
  // p_1 does not exist, yet the answer is the PDF refusal, so the body is checked before the
  // project.
  EXPECT_FALSE(fs::exists(h.projects / "p_1"));

  make_project("p_1");
  // "%PDF" on its own is enough.
  expect_null(write_doc("p_1", "doc_1", "%PDF"));
  EXPECT_EQ(bytes_of(read_doc("p_1", "doc_1")), "%PDF");
  expect_null(write_doc("p_1", "doc_1", kPdf));
  EXPECT_EQ(read_file(doc_file("p_1", "doc_1")), kPdf);
  EXPECT_EQ(bytes_of(read_doc("p_1", "doc_1")), kPdf);
}

TEST_F(ProjectFilesTest, FailedWritesLeaveTheExistingFileIntact) {
  make_project("p_1");
  expect_null(write_image("p_1", "img_1", "old image"));
  // Written before the cap, this 8 KiB image is larger than 4096 bytes, so copying it later must
  // fail.
  expect_null(write_image("p_1", "img_big", std::string(8 * 1024, 'b')));
  expect_null(write_doc("p_1", "doc_1", "%PDF old"));
  {
    // Each file this process writes is capped at 4096 bytes for this block only. The destructor
    // restores the limit before the checks below.
    FileSizeCap cap(4096);
    const std::string big(64 * 1024, 'n');
    // The error is the code FILE_TOO_LARGE followed by the system's text for EFBIG.
    EXPECT_EQ(error_of(write_image("p_1", "img_1", big)), "FILE_TOO_LARGE: File too large");
    EXPECT_EQ(error_of(write_doc("p_1", "doc_1", "%PDF" + big)), "FILE_TOO_LARGE: File too large");
    EXPECT_EQ(error_of(copy_image("p_1", "img_big", "p_1", "img_1")), "FILE_TOO_LARGE: File too large");
  }
  // Each failed write left the earlier file whole, and no temporary file stayed behind.
  EXPECT_EQ(read_file(image_file("p_1", "img_1")), "old image");
  EXPECT_EQ(read_file(doc_file("p_1", "doc_1")), "%PDF old");
  EXPECT_TRUE(temp_files(h.projects).empty());
}

// What a record about to be written is checked against: the files that are there, and only
// those a command could have written.
TEST_F(ProjectFilesTest, ListProjectFilesNamesThePicturesAndDocumentsThere) {
  const auto list = [&](const std::string& project) {
    return h.call("list_project_files", {{"root", root()}, {"id", project}});
  };
  const auto files = [&](const std::string& project) {
    const Answer a = list(project);
    EXPECT_EQ(a.kind, Answer::Kind::json) << a.error;
    return a.value;
  };
  // Without the projects folder the listing answers the folder GONE text. With the folder present
  // but the project absent, it answers the project GONE text.
  fs::remove_all(h.projects);
  EXPECT_EQ(error_of(list("p_1")),
            "GONE: la carpeta de proyectos ya no está donde estaba (se movió, se borró o se desconectó su disco); "
            "no se guardó");
  fs::create_directories(h.projects);
  EXPECT_EQ(
      error_of(list("p_1")),
      "GONE: el proyecto ya no está en la carpeta de proyectos (se borró o se movió desde otra pestaña o ventana); "
      "no se guardó");
  // The id is checked before the project's existence, because p_1 is still absent here.
  EXPECT_EQ(error_of(list("bad id")), "Identificador inválido: bad id");

  make_project("p_1");
  // A project with no images or docs folder lists two empty arrays.
  EXPECT_EQ(files("p_1"), (Json{{"images", Json::array()}, {"docs", Json::array()}}));
  expect_null(write_image("p_1", "img_1", "png"));
  expect_null(write_image("p_1", "img_2", "png"));
  expect_null(write_doc("p_1", "doc_1", kPdf));
  // A deleted image is no longer listed.
  expect_null(delete_image("p_1", "img_2"));
  // Neither a folder under a picture's name, a name no id can have, nor another extension.
  fs::create_directories(image_file("p_1", "img_3"));
  write_file(h.projects / "p_1" / "images" / "mi foto.png", "x");
  write_file(h.projects / "p_1" / "images" / "img_4.jpg", "x");
  write_file(h.projects / "p_1" / "docs" / ".png", "x");
  EXPECT_EQ(files("p_1"), (Json{{"images", {"img_1"}}, {"docs", {"doc_1"}}}));
}

// A projects folder moved away or on a disk that went, and a project deleted or moved: no
// writer makes either again at its old place (a mount point, a name the user wants back).
TEST_F(ProjectFilesTest, WritesIntoAGoneProjectMakeNothing) {
  const std::string project_gone =
      "GONE: el proyecto ya no está en la carpeta de proyectos (se borró o se movió desde otra pestaña o ventana); ";
  const std::string folder_gone =
      "GONE: la carpeta de proyectos ya no está donde estaba (se movió, se borró o se desconectó su disco); ";
  const struct {
    const char* command;
    std::function<Answer()> write;
    std::string outcome;
  } writers[] = {
      {"write_image", [&] { return write_image("p_1", "img_1", "png"); }, "no se guardó la imagen"},
      {"write_doc", [&] { return write_doc("p_1", "doc_1", kPdf); }, "no se guardó el documento"},
      {"write_context",
       [&] {
         return h.call("write_context", {{"root", root()}, {"id", "p_1"}, {"text", "# Notas"}});
       },
       "no se escribió CONTEXTO.md"},
      {"copy_image", [&] { return copy_image("p_1", "img_0", "p_1", "img_1"); }, "no se guardó la imagen"},
  };
  // fs::remove deletes only an empty directory, so this relies on the fresh harness leaving its
  // projects folder empty.
  fs::remove(h.projects);
  // The first pass runs with no projects folder at all. The second runs with an empty one, where
  // only the project is gone.
  for (const bool folder_there : {false, true}) {
    // Then the projects folder is there but the project is not (an empty mount point).
    if (folder_there) fs::create_directories(h.projects);
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(w.command) + (folder_there ? " in a folder without the project" : " with no folder"));
      // The text is the GONE sentence for the situation followed by the writer's own outcome.
      EXPECT_EQ(error_of(w.write()), (folder_there ? project_gone : folder_gone) + w.outcome);
      // In neither pass did any writer create a folder, not even the projects folder itself.
      if (folder_there) {
        EXPECT_TRUE(fs::is_empty(h.projects));
      } else {
        EXPECT_FALSE(fs::exists(h.projects));
      }
    }
  }
  // Inside a project that is there, its own folders are made as needed.
  make_project("p_1");
  // Inside an existing project, the writes make images and docs on demand.
  expect_null(write_image("p_1", "img_0", "png"));
  expect_null(copy_image("p_1", "img_0", "p_1", "img_1"));
  expect_null(write_doc("p_1", "doc_1", kPdf));
  EXPECT_EQ(tree(h.projects / "p_1"),
            (std::vector<std::string>{"docs", "docs/doc_1.pdf", "images", "images/img_0.png", "images/img_1.png"}));
}

}  // namespace
}  // namespace vireta::testing
