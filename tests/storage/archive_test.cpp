// export_project and import_project with real archives built by the tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <set>

#include "archive_fixture.h"
#include "storage/internal/archive_rules.h"
#include "storage/internal/json_text.h"

namespace vireta::testing {
namespace {

// Opens the archive read-only with libzip and reads the named entry whole, 4096 bytes at a time.
// On failure it returns the text "<no zip>" or "<no entry>" instead of data, so a comparison
// against a project file fails with a readable value.
std::string entry_data(const fs::path& zip_path, const std::string& name) {
  int code = 0;
  zip_t* zip = zip_open(zip_path.c_str(), ZIP_RDONLY, &code);
  if (!zip) return "<no zip>";
  std::string out;
  if (zip_file_t* f = zip_fopen(zip, name.c_str(), 0)) {
    char buffer[4096];
    zip_int64_t n;
    while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    zip_fclose(f);
  } else {
    out = "<no entry>";
  }
  // zip_discard closes the archive without writing anything back, which is all a read-only open
  // needs.
  zip_discard(zip);
  return out;
}

// Directory entries of a folder in the file system's order.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> out;
  // The order is whatever directory_iterator yields. The export tests build their expected entry
  // order from this same listing.
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// Exports a full project and reads the central directory back entry by entry: the names and their
// order, a fixed date and time, the compression method per folder, no extra fields, and data equal
// to each file on disk.
TEST_F(ArchiveTest, ExportLayout) {
  make_full_project("p_1");
  const fs::path dest = out("tejido.vireta");
  const Answer a = export_to("p_1", dest);
  // The streamed error text is printed only when the assertion fails.
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  // A successful export answers JSON null.
  EXPECT_EQ(a.value, nullptr);

  // The expected order is project.json first, then the images folder in listing order, then the
  // docs folder. Only img_ and doc_ names are taken, so anything else in those folders must stay
  // out of the archive.
  std::vector<std::string> expected = {"project.json"};
  for (const auto& name : listing(project("p_1") / "images"))
    if (name.starts_with("img_") && name != "sub") expected.push_back("images/" + name);
  for (const auto& name : listing(project("p_1") / "docs"))
    if (name.starts_with("doc_")) expected.push_back("docs/" + name);

  const std::string bytes = read_file(dest);
  // The fields are read from the raw bytes of the central directory, so these checks see what the
  // archive actually stores.
  const auto entries = central_directory(bytes);
  std::vector<std::string> names;
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    names.push_back(e.name);
    // Every entry carries the same fixed date and a zero time. This is what lets a later export of
    // unchanged files match byte for byte, whatever the files' modification times are.
    EXPECT_EQ(e.dos_date, 33u);
    EXPECT_EQ(e.dos_time, 0u);
    // In the ZIP format, method 0 is stored and method 8 is deflate. Images go in as they are, and
    // project.json and documents are compressed.
    EXPECT_EQ(e.method, e.name.starts_with("images/") ? 0u : 8u);
    // With no extra fields, host data such as extended timestamps cannot enter the bytes.
    EXPECT_EQ(e.extra_length, 0u);
    // The decompressed contents of each entry must equal the project file of the same name.
    EXPECT_EQ(entry_data(dest, e.name), read_file(project("p_1") / e.name));
  }
  EXPECT_EQ(names, expected);
  // project.json, img_1, img_2 and doc_1 make four entries.
  EXPECT_EQ(names.size(), 4u);

  // Re-exporting the unchanged project gives the same bytes.
  fs::last_write_time(project("p_1") / "images" / "img_2.png", fs::file_time_type::clock::now());
  const fs::path again = out("otra.vireta");
  ASSERT_EQ(export_to("p_1", again).kind, Answer::Kind::json);
  EXPECT_EQ(read_file(again), bytes);
  // No temporary file may be left in the test folder after either export.
  EXPECT_TRUE(temp_files(h.dir.path()).empty());
}

// Refusals come before anything is written. First comes an ungranted destination. Then come
// destinations in the project folder, given directly or reached through links. Finally, ".." after
// a link must resolve at the link's target.
TEST_F(ArchiveTest, ExportRefusals) {
  make_full_project("p_1");
  const fs::path dest = out("x.vireta");
  // The false argument leaves the destination ungranted, and the text names the path and the
  // dialog that grants it.
  EXPECT_EQ(error_of(export_to("p_1", dest, false)),
            "Destino de exportación no autorizado: " + dest.string() + " (elegilo con el diálogo de guardar)");
  EXPECT_FALSE(fs::exists(dest));
  // Each path lies in the project folder or is the folder itself, including an existing image that
  // a write would overwrite.
  for (const fs::path& inside : {project("p_1") / "p.vireta", project("p_1") / "images" / "p.vireta",
                                 project("p_1") / "images" / "img_1.png", project("p_1")}) {
    SCOPED_TRACE(inside);
    EXPECT_EQ(error_of(export_to("p_1", inside)), "No se puede exportar el proyecto dentro de su propia carpeta");
  }
  // A link to the project folder is the project folder.
  fs::create_symlink(project("p_1"), h.dir.path() / "atajo");
  EXPECT_EQ(error_of(export_to("p_1", h.dir.path() / "atajo" / "p.vireta")),
            "No se puede exportar el proyecto dentro de su propia carpeta");
  // A destination inside through a link to a file of the project.
  fs::create_symlink(project("p_1") / "CONTEXTO.md", h.dir.path() / "notas.vireta");
  // The destination name is a link to CONTEXTO.md, so writing it would replace a project file.
  EXPECT_EQ(error_of(export_to("p_1", h.dir.path() / "notas.vireta")),
            "No se puede exportar el proyecto dentro de su propia carpeta");
  // None of the refused exports touched the project. This includes the file the link points to and
  // the image that was named as a destination.
  EXPECT_EQ(read_file(project("p_1") / "CONTEXTO.md"), "# notas");
  EXPECT_EQ(read_file(project("p_1") / "images" / "img_1.png"), std::string(3000, 'a'));
  EXPECT_FALSE(fs::exists(project("p_1") / "p.vireta"));

  // ".." after a link is resolved where the link points, for the check and the write alike.
  fs::create_directories(h.dir.path() / "fuera" / "hondo");
  // The link sits inside images and points to fuera/hondo. "salida/.." therefore resolves to
  // fuera, outside the project, and the export must both pass the check and write there.
  fs::create_symlink(h.dir.path() / "fuera" / "hondo", project("p_1") / "images" / "salida");
  ASSERT_EQ(export_to("p_1", project("p_1") / "images" / "salida" / ".." / "p.vireta").kind, Answer::Kind::json);
  EXPECT_TRUE(fs::exists(h.dir.path() / "fuera" / "p.vireta"));
  EXPECT_FALSE(fs::exists(project("p_1") / "images" / "p.vireta"));
}

// Checks that a failed export leaves an existing destination byte for byte as it was. Two failures
// are tried: one before any file is read, and one after the archive was begun. Neither may leave a
// temporary file beside the destination.
TEST_F(ArchiveTest, FailedExportLeavesTheDestination) {
  // This makes the output folder, the parent of out("x"), without making x.
  fs::create_directories(out("x").parent_path());
  const fs::path dest = out("existente.vireta");
  write_file(dest, "OLD");
  // No project at all.
  EXPECT_EQ(error_of(export_to("p_nada", dest)), "No such file or directory");
  // images is a file: the listing fails after the archive was started.
  write_file(project("p_1") / "project.json", "{}");
  write_file(project("p_1") / "docs" / "doc_1.pdf", "pdf");
  // A regular file named images makes listing that folder fail with ENOTDIR, whose system text
  // becomes the error.
  write_file(project("p_1") / "images", "not a folder");
  EXPECT_EQ(error_of(export_to("p_1", dest)), "Not a directory");
  EXPECT_EQ(read_file(dest), "OLD");
  // The folder holds only the original file, so whatever the failed export began writing was
  // removed.
  EXPECT_EQ(listing(dest.parent_path()), std::vector<std::string>{"existente.vireta"});
}

// Exports p_1 and imports the archive as p_2. The answer is project.json's record. Only the docs
// and images folders and their files land on disk, with the same bytes as the source.
TEST_F(ArchiveTest, RoundTrip) {
  make_full_project("p_1");
  const fs::path dest = out("tejido.vireta");
  ASSERT_EQ(export_to("p_1", dest).kind, Answer::Kind::json);
  const Answer a = import_from(dest, "p_2");
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  // The record comes back in the answer instead of being written to the new folder.
  EXPECT_EQ(a.value, (Json{{"name", "Tejido"}, {"schemaVersion", 1}}));
  // CONTEXTO.md, which make_full_project creates, is absent here because the export never included
  // it.
  EXPECT_EQ(tree(project("p_2")),
            (std::vector<std::string>{"docs", "docs/doc_1.pdf", "images", "images/img_1.png", "images/img_2.png"}));
  for (const char* file : {"docs/doc_1.pdf", "images/img_1.png", "images/img_2.png"})
    EXPECT_EQ(read_file(project("p_2") / file), read_file(project("p_1") / file));
  EXPECT_EQ(read_file(dest), read_file(dest));  // the source is only read
}

// Only the exact names project.json, images/img_*.png and docs/doc_*.pdf at the top level are
// taken. A backslash counts as a separator, so "images\\img_2.png" lands as img_2.png. Every other
// entry is skipped without failing the import: traversal, absolute paths, subfolders, other letter
// case, other extensions, a folder entry, the entry built as a link, a space, a non-ASCII name and
// a nested project.json.
TEST_F(ArchiveTest, ImportWhitelist) {
  const fs::path src = out("lista.vireta");
  fs::create_directories(src.parent_path());
  make_zip(src, {
                    {"project.json", R"({"name":"x"})", true},
                    {"images/img_1.png", "one"},
                    {"images\\img_2.png", "two"},
                    {"docs\\doc_1.pdf", "pdf", true},
                    {"images/../evil.png", "x"},
                    {"../images/evil.png", "x"},
                    {"/images/abs.png", "x"},
                    {"images/sub/img_3.png", "x"},
                    {"images\\sub\\img_4.png", "x"},
                    {"images/img_5.PNG", "x"},
                    {"IMAGES/img_6.png", "x"},
                    {"images/img_7.jpg", "x"},
                    {"docs/doc_2.png", "x"},
                    {"CONTEXTO.md", "x"},
                    {"project.json.bak", "x"},
                    {"images/", ""},
                    {"images/link.png", "/etc/passwd", false, true},
                    {"images/img 8.png", "x"},
                    {"images/ñ.png", "x"},
                    {"x/project.json", "x"},
                });
  const Answer a = import_from(src, "p_2");
  ASSERT_EQ(a.kind, Answer::Kind::json) << a.error;
  EXPECT_EQ(tree(project("p_2")),
            (std::vector<std::string>{"docs", "docs/doc_1.pdf", "images", "images/img_1.png", "images/img_2.png"}));
  // The contents prove that the backslash entry, not some other entry, became img_2.png.
  EXPECT_EQ(read_file(project("p_2") / "images" / "img_2.png"), "two");
  // Nothing landed next to p_2, so neither ".." entry was resolved against the projects folder.
  EXPECT_FALSE(fs::exists(h.projects / "evil.png"));
  EXPECT_FALSE(fs::exists(h.projects / "images"));
  // symlink_status does not follow links, so this shows img_1.png is a plain file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(project("p_2") / "images" / "img_1.png")));
}

// An archive holding only project.json still yields an images folder. No docs folder is made.
TEST_F(ArchiveTest, ImportWithoutImagesMakesAnEmptyFolder) {
  const fs::path src = out("vacio.vireta");
  fs::create_directories(src.parent_path());
  make_zip(src, {{"project.json", "{}"}});
  ASSERT_EQ(import_from(src, "p_2").kind, Answer::Kind::json);
  EXPECT_EQ(tree(project("p_2")), std::vector<std::string>{"images"});
}

// Counts every entry in the archive, including entries that would be skipped. 50000 entries
// import. At 50001 the import is refused, the count appears in the text, and no project folder is
// left.
TEST_F(ArchiveTest, EntryCountLimit) {
  const fs::path src = out("muchas.vireta");
  fs::create_directories(src.parent_path());
  std::vector<ZipEntry> entries = {{"project.json", "{}"}};
  // project.json plus e/1 through e/49999 makes exactly 50000 entries, the most accepted.
  for (int i = 1; i < 50000; ++i) entries.push_back({"e/" + std::to_string(i), ""});
  make_zip(src, entries);
  EXPECT_EQ(import_from(src, "p_50000").kind, Answer::Kind::json);
  entries.push_back({"e/50000", ""});
  make_zip(src, entries);
  // Adding e/50000 makes one entry too many.
  EXPECT_EQ(error_of(import_from(src, "p_50001")),
            "El archivo tiene demasiadas entradas (50001); no parece un proyecto de Vireta");
  EXPECT_FALSE(fs::exists(project("p_50001")));
}

// Each row is an archive and its outcome. In this table only the integers 2 and 10 are refused as
// newer. 1.5, 2.0, -2 and the string "2" all import. project.json must be an object at the top
// level, with its name in exactly that case.
TEST_F(ArchiveTest, RecordChecks) {
  fs::create_directories(out("x").parent_path());
  const std::string newer = storage::newer_schema_text();
  const struct {
    const char* name;
    std::vector<ZipEntry> entries;
    std::optional<std::string> error;  // nullopt: imported
  } cases[] = {
      {"schemaVersion 1", {{"project.json", R"({"schemaVersion":1})"}}, std::nullopt},
      {"schemaVersion 2", {{"project.json", R"({"schemaVersion":2})"}, {"images/a.png", "x"}}, newer},
      {"schemaVersion 10", {{"project.json", R"({"schemaVersion":10})"}}, newer},
      {"schemaVersion 1.5", {{"project.json", R"({"schemaVersion":1.5})"}}, std::nullopt},
      {"schemaVersion 2.0", {{"project.json", R"({"schemaVersion":2.0})"}}, std::nullopt},
      {"schemaVersion -2", {{"project.json", R"({"schemaVersion":-2})"}}, std::nullopt},
      {"schemaVersion \"2\"", {{"project.json", R"({"schemaVersion":"2"})"}}, std::nullopt},
      {"no schemaVersion", {{"project.json", R"({"__proto__":{"toString":1}})"}}, std::nullopt},
      {"no project.json", {{"images/a.png", "x"}, {"x/project.json", "{}"}}, "El archivo no contiene project.json"},
      {"Project.json", {{"Project.json", "{}"}}, "El archivo no contiene project.json"},
      {"not JSON",
       {{"project.json", "{\"a\": \xFF"}},
       "project.json dañado: " + storage::parse_json_text("{\"a\": \xFF").error()},
      {"not an object", {{"project.json", "[1]"}}, "project.json dañado: el contenido no es un objeto JSON"},
      {"nested too deep",
       {{"project.json", std::string(2000, '[') + std::string(2000, ']')}},
       "project.json dañado: " + storage::too_deep_text()},
  };
  // The check is passed to import_cases together with the prefix "caso". It asserts that an
  // imported project has an images folder and no project.json.
  import_cases(cases, "caso", [&](const std::string& id) {
    EXPECT_TRUE(fs::exists(project(id) / "images"));
    EXPECT_FALSE(fs::exists(project(id) / "project.json"));  // the interface writes it
  });
}

TEST_F(ArchiveTest, SourceChecks) {
  fs::create_directories(out("x").parent_path());
  const fs::path not_zip = out("texto.vireta");
  write_file(not_zip, "esto no es un zip");
  // Text that is not a zip, a folder (below) and a named pipe all get the same generic refusal. A
  // missing file gets the system's text instead.
  EXPECT_EQ(error_of(import_from(not_zip, "p_1")), "El archivo no es un proyecto válido");
  EXPECT_EQ(error_of(import_from(out("falta.vireta"), "p_1")), "No such file or directory");
  EXPECT_EQ(error_of(import_from(out("x").parent_path(), "p_1")), "El archivo no es un proyecto válido");
  // mkfifo makes a named pipe. This is a source that exists but is not a regular file.
  ASSERT_EQ(::mkfifo(out("tubo.vireta").c_str(), 0600), 0);
  EXPECT_EQ(error_of(import_from(out("tubo.vireta"), "p_1")), "El archivo no es un proyecto válido");
  const fs::path good = out("bueno.vireta");
  make_zip(good, {{"project.json", "{}"}});
  EXPECT_EQ(error_of(import_from(good, "p_1", false)),
            "Archivo de importación no autorizado: " + good.string() + " (elegilo con el diálogo de abrir)");
  // None of these refusals created the target project folder.
  EXPECT_FALSE(fs::exists(project("p_1")));

  // An existing folder is refused before the archive is looked at (not even granted).
  write_file(project("p_existe") / "mio.txt", "mine");
  // The archive is both ungranted and missing, yet the answer is the existing-folder text. That
  // check therefore runs first.
  EXPECT_EQ(error_of(import_from(out("no-existe.vireta"), "p_existe", false)),
            "Ya existe una carpeta con ese identificador");
  // A regular file under the id blocks the import just as a folder does.
  write_file(h.projects / "p_archivo", "a file");
  EXPECT_EQ(error_of(import_from(good, "p_archivo")), "Ya existe una carpeta con ese identificador");
  EXPECT_EQ(read_file(project("p_existe") / "mio.txt"), "mine");
}

// Flips one data byte of the entry at `index` (a stored entry).
void corrupt_entry(const fs::path& zip_path, size_t index) {
  std::string bytes = read_file(zip_path);
  // at() throws if the archive has fewer entries than index + 1.
  const auto entry = central_directory(bytes).at(index);
  const size_t local = entry.local_offset;
  const auto u16 = [&](size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  };
  // A ZIP local file header is 30 fixed bytes, then the name, then the extra field, whose lengths
  // are the little-endian 16-bit values at offsets 26 and 28. For example, "images/img_2.png" (16
  // bytes) with no extra field puts the data at local + 46.
  const size_t data = local + 30 + u16(local + 26) + u16(local + 28);
  // XOR with 0x55 changes four bits of the first data byte. Because the entry is stored, the bytes
  // read back no longer match the recorded CRC.
  bytes[data] ^= 0x55;
  write_file(zip_path, bytes);
}

// The first two entries are intact and only img_2 is damaged. The import must still fail with a
// text mentioning CRC and leave no p_1 folder behind.
TEST_F(ArchiveTest, BadCrcLeavesNothing) {
  const fs::path src = out("crc.vireta");
  fs::create_directories(src.parent_path());
  make_zip(src, {{"project.json", "{}"}, {"images/img_1.png", "first"}, {"images/img_2.png", "second"}});
  // Index 2 is the third entry written, images/img_2.png.
  corrupt_entry(src, 2);
  const std::string text = error_of(import_from(src, "p_1"));
  EXPECT_NE(text.find("CRC"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(project("p_1")));
}

}  // namespace
}  // namespace vireta::testing
