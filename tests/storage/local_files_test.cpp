// Files outside the projects folder: reading a picked file, writing an
// exported one. Only paths granted by a dialog in this run are used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files_fixture.h"
#include "storage/internal/file_commands.h"
#include "storage/internal/files.h"

namespace vireta::testing {
namespace {

// The cases check that mixed-case extensions are accepted and that only the text after the last
// dot of the file name counts: "a.b.JPEG" passes, while a dot in a folder name ("/dir.pdf/file"),
// a later extension ("x.pdf.txt"), a trailing blank, a bare ".pdf" name and an empty name are all
// refused.
TEST(LocalFileTypes, ExtensionAfterTheLastDotOfTheName) {
  const struct {
    const char* name;
    bool readable;
  } cases[] = {
      {"/home/ana/Foto.TIF", true},
      {"scan.Pdf", true},
      {"a.b.JPEG", true},
      {"x.cr2", true},
      {"x.RW2", true},
      {"x.webp", true},
      {"x.srw", true},
      {"notes", false},
      {"/home/ana/.pdf", false},
      {"a.txt", false},
      {"a.", false},
      {"/dir.pdf/file", false},
      {"x.pdf.txt", false},
      {"x.tiff ", false},
      {"", false},
      {"x.heic", false},
  };
  for (const auto& c : cases) {
    // Each failure is labelled with its name, so the case that broke is visible among the sixteen.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(storage::is_readable_local_type(c.name), c.readable);
  }
}

// A failed write carries a code the page words in Spanish; the system's text follows it.
TEST(WriteFailures, TheFailuresAUserCanActOnAreCoded) {
  // Each listed errno maps to a code prefix, except EIO, whose empty prefix means the answer is
  // the system's text alone.
  const struct {
    int error;
    const char* code;
  } cases[] = {
      {ENOSPC, "DISK_FULL: "},    {EDQUOT, "DISK_FULL: "},    {EACCES, "NO_PERMISSION: "},
      {EPERM, "NO_PERMISSION: "}, {EROFS, "NO_PERMISSION: "}, {EFBIG, "FILE_TOO_LARGE: "},
      {ENOENT, "NO_FOLDER: "},    {ENOTDIR, "NO_FOLDER: "},   {EIO, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(storage::errno_text(c.error));
    // The const char* prefix is joined to errno_text's string, so ENOSPC is expected as
    // "DISK_FULL: " followed by the system's text for ENOSPC.
    EXPECT_EQ(storage::write_errno_text(c.error), c.code + storage::errno_text(c.error));
  }
}

TEST(WriteFailures, AFullDiskAndAMissingFolderAreTold) {
  // Every write to /dev/full fails with ENOSPC, so the disk-full path runs without filling a real
  // disk.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  auto written = storage::write_all(full, "bytes");
  ::close(full);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "DISK_FULL: " + storage::errno_text(ENOSPC));

  // The parent folder does not exist, so the replacement fails with ENOENT and is coded NO_FOLDER.
  auto missing = storage::replace_file("/no/such/folder/tabla.csv", "a,b\n");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "NO_FOLDER: " + storage::errno_text(ENOENT));
}

class LocalFilesTest : public ::testing::Test {
 protected:
  // Reads go as a JSON command with the path as an argument; writes go as a raw request carrying
  // the path in the x-path header and the bytes as the body.
  Answer read_local(const fs::path& path) { return h.call("read_local_file", {{"path", path.string()}}); }
  Answer write(const std::string& path, std::string_view bytes) {
    return h.call(raw_request("write_file", {{"x-path", path}}, bytes));
  }

  StorageHarness h;
  // The fixture does not create this folder; tests create it through write_file or
  // create_directories, and one test relies on it never being made.
  fs::path outside = h.dir.path() / "escritorio";
};

TEST_F(LocalFilesTest, ReadOnlyWhatADialogGranted) {
  const fs::path photo = outside / "Foto 1.TIF";
  const std::string bytes = all_byte_values();
  write_file(photo, bytes);

  // Before any grant, the path is refused with its own text; after the grant, the same path reads
  // back byte for byte.
  EXPECT_EQ(error_of(read_local(photo)),
            "Archivo no autorizado: " + photo.string() + " (elegilo con el diálogo de abrir)");
  h.grants->record(photo);
  EXPECT_EQ(bytes_of(read_local(photo)), bytes);

  // A granted path whose file is gone: the system's text alone.
  const fs::path gone = outside / "scan.Pdf";
  h.grants->record(gone);
  // A granted but absent file gets no prefix, only the system's ENOENT text.
  EXPECT_EQ(error_of(read_local(gone)), "No such file or directory");
}

TEST_F(LocalFilesTest, ASizeLimitRefusesALargerFileBeforeReadingIt) {
  const fs::path paper = outside / "paper.pdf";
  write_file(paper, std::string(1000, 'x'));
  h.grants->record(paper);
  const auto read_max = [&](Json max) {
    return h.call("read_local_file", {{"path", paper.string()}, {"maxBytes", max}});
  };
  // The limit is inclusive: a 1000-byte file passes a maxBytes of 1000, and null means no limit.
  EXPECT_EQ(bytes_of(read_max(1000)).size(), 1000u);
  EXPECT_EQ(bytes_of(read_max(nullptr)).size(), 1000u);
  // One byte under the size is refused, and the message names both the file size and the limit.
  EXPECT_EQ(error_of(read_max(999)), "TOO_LARGE: El archivo pesa 1000 bytes; se admiten hasta 999 bytes");
  EXPECT_NE(error_of(read_max("mucho")), "");
}

TEST_F(LocalFilesTest, AProjectRecordSavedToAFileIsReadOnceGranted) {
  const fs::path record = outside / "Conteo (cambios sin guardar).JSON";
  write_file(record, R"({"id":"p_1"})");
  // Without a grant the refusal must be something other than the type error, which shows that
  // ".JSON" passes the type check.
  EXPECT_NE(error_of(read_local(record)), "Tipo de archivo no admitido");
  h.grants->record(record);
  EXPECT_EQ(bytes_of(read_local(record)), R"({"id":"p_1"})");
}

TEST_F(LocalFilesTest, UnsupportedTypesAreRefusedEvenWhenGranted) {
  const fs::path names[] = {outside / "notes", outside / ".pdf", outside / "clave.txt"};
  for (const auto& path : names) {
    SCOPED_TRACE(path);
    write_file(path, "secret");
    h.grants->record(path);
    // A grant does not override the type check; each of the three names is still refused for its
    // type.
    EXPECT_EQ(error_of(read_local(path)), "Tipo de archivo no admitido");
  }
}

TEST_F(LocalFilesTest, ADotDotAfterALinkReadsTheGrantedFile) {
  // "escritorio/link/../a.png" is lexically the granted "escritorio/a.png",
  // but the system would resolve it through the link to "otra/a.png".
  write_file(outside / "a.png", "granted");
  write_file(h.dir.path() / "otra" / "a.png", "not granted");
  // The link is made while its target is missing; the target folder is created on the next line.
  fs::create_directory_symlink(h.dir.path() / "otra" / "sub", outside / "link");
  fs::create_directories(h.dir.path() / "otra" / "sub");
  h.grants->record(outside / "a.png");
  // The expected "granted" shows that ".." is resolved by removing the previous name from the
  // text, not by following "link" to "otra/sub".
  EXPECT_EQ(bytes_of(h.call("read_local_file", {{"path", (outside / "link").string() + "/../a.png"}})), "granted");
}

TEST_F(LocalFilesTest, WriteFileChecksHeaderThenBodyThenGrant) {
  const std::string path = (outside / "informe.csv").string();
  // The checks run in order: a missing header is reported first, then a JSON body where bytes were
  // expected, and only then the missing grant.
  EXPECT_EQ(error_of(h.call(json_request_with_headers("write_file", {}))), "Falta el encabezado x-path");
  EXPECT_EQ(error_of(h.call(json_request_with_headers("write_file", {{"x-path", path}}))),
            "Se esperaba un cuerpo binario");
  EXPECT_EQ(error_of(write(path, "a;b")), "Destino no autorizado: " + path + " (elegilo con el diálogo de guardar)");
  // None of the refusals created the destination's folder.
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(LocalFilesTest, WritesAGrantedPathByteExact) {
  fs::create_directories(outside);
  const fs::path report = outside / "Proyecto - Análisis 1.xlsx";
  h.grants->record(report);
  const std::string bytes = all_byte_values();
  expect_null(write(report.string(), bytes));
  EXPECT_EQ(read_file(report), bytes);
  // An empty body still replaces the file and leaves it empty.
  expect_null(write(report.string(), ""));
  EXPECT_EQ(read_file(report), "");
  // A successful write leaves no temporary file beside the target.
  EXPECT_TRUE(temp_files(outside).empty());

  // No folder is created for a path whose folder is missing.
  const fs::path nowhere = outside / "falta" / "informe.pdf";
  h.grants->record(nowhere);
  // The write does not create the missing folder; ENOENT comes back coded as NO_FOLDER.
  EXPECT_EQ(error_of(write(nowhere.string(), "%PDF")), "NO_FOLDER: No such file or directory");
  EXPECT_FALSE(fs::exists(outside / "falta"));
}

TEST_F(LocalFilesTest, OverwriteKeepsPermissionsAndNeverWritesThroughALink) {
  fs::create_directories(outside);
  const fs::path csv = outside / "conteos.csv";
  write_file(csv, "old");
  ASSERT_EQ(::chmod(csv.c_str(), 0640), 0);
  h.grants->record(csv);
  expect_null(write(csv.string(), "new"));
  EXPECT_EQ(read_file(csv), "new");
  struct stat st {};
  ASSERT_EQ(::stat(csv.c_str(), &st), 0);
  // The replacement keeps the 0640 mode that was set before the overwrite.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A link at the chosen path is replaced by the file; its target is untouched.
  const fs::path target = h.dir.path() / "ajeno.txt";
  write_file(target, "keep");
  const fs::path link = outside / "enlace.csv";
  fs::create_symlink(target, link);
  h.grants->record(link);
  // Writing to a link replaces the link itself with a regular file, and the target keeps "keep".
  expect_null(write(link.string(), "export"));
  EXPECT_EQ(read_file(target), "keep");
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(read_file(link), "export");

  // A folder at the chosen path is refused.
  fs::create_directories(outside / "carpeta.csv");
  h.grants->record(outside / "carpeta.csv");
  // EISDIR is not among the coded errnos, so the answer is the system's bare text.
  EXPECT_EQ(error_of(write((outside / "carpeta.csv").string(), "x")), "Is a directory");
}

TEST_F(LocalFilesTest, AReadOnlyFileIsRefusedAndKept) {
  fs::create_directories(outside);
  const fs::path pdf = outside / "informe firmado.pdf";
  write_file(pdf, "%PDF firmado");
  ASSERT_EQ(::chmod(pdf.c_str(), 0444), 0);
  h.grants->record(pdf);
  // The refusal reads READ_ONLY, not the NO_PERMISSION that write_errno_text gives EACCES; the
  // content, the 0444 mode and the absence of temporary files are all checked afterwards.
  EXPECT_EQ(error_of(write(pdf.string(), "%PDF nuevo")), "READ_ONLY: " + storage::errno_text(EACCES));
  EXPECT_EQ(read_file(pdf), "%PDF firmado");
  struct stat st {};
  ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_TRUE(temp_files(outside).empty());
}

TEST_F(LocalFilesTest, AFailedWriteLeavesTheExistingFileIntact) {
  const fs::path pdf = outside / "informe.pdf";
  write_file(pdf, "%PDF previous report");
  h.grants->record(pdf);
  {
    // While cap is alive, an 8 KiB body, twice the 4096 cap, fails with the EFBIG text; the block
    // ends the cap before the file is checked.
    FileSizeCap cap(4096);
    EXPECT_EQ(error_of(write(pdf.string(), std::string(8 * 1024, 'x'))), "FILE_TOO_LARGE: File too large");
  }
  EXPECT_EQ(read_file(pdf), "%PDF previous report");
  EXPECT_TRUE(temp_files(outside).empty());
}

// A NUL ends a path for the system: ".../secreto.txt\0.png" would pass the
// type check and the grant (a dialog answer once recorded it whole) and open
// ".../secreto.txt". Every path argument refuses it.
TEST_F(LocalFilesTest, APathWithANulIsRefusedEverywhere) {
  write_file(outside / "secreto.txt", "SECRET");
  make_zip(outside / "ajeno.vireta", {{"project.json", "{}"}});
  write_file(h.projects / "p_1" / "project.json", "{}");
  // Each path with a NUL is recorded as granted, so any refusal must come from the NUL check, not
  // from a missing grant.
  const auto with_nul = [&](const std::string& before, const std::string& after) {
    const fs::path p = outside / (before + std::string(1, '\0') + after);
    h.grants->record(p);
    return p.string();
  };
  const std::string root_with_nul = h.projects.string() + std::string(1, '\0') + "/x";
  h.grants->record(root_with_nul);
  // A snapshot of the whole temporary tree, compared at the end to show that no call created or
  // changed anything.
  const auto before = tree(h.dir.path());
  // Every answer is computed while the array is built, so all six calls have run before the loop
  // checks any of them.
  const struct {
    const char* name;
    Answer answer;
  } cases[] = {
      {"read_local_file", read_local(with_nul("secreto.txt", ".png"))},
      {"write_file", write(with_nul("informe.csv", ".pdf"), "a;b")},
      {"export_project dest",
       h.call("export_project", {{"root", h.projects.string()}, {"id", "p_1"}, {"dest", with_nul("p.vireta", "x")}})},
      {"import_project src",
       h.call("import_project",
              {{"root", h.projects.string()}, {"src", with_nul("ajeno.vireta", ".zip")}, {"newId", "p_2"}})},
      {"root of a JSON command", h.call("list_projects", {{"root", root_with_nul}})},
      {"x-root header",
       h.call(raw_request("write_image", {{"x-root", root_with_nul}, {"x-project", "p_1"}, {"x-image", "i"}}, "x"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.answer), "Ruta inválida: contiene un carácter nulo");
  }
  EXPECT_EQ(tree(h.dir.path()), before);
}

}  // namespace
}  // namespace vireta::testing
