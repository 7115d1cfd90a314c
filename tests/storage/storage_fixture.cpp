/*
 * Helpers for the storage tests: a temporary folder removed with its contents, small file readers
 * and writers, a harness that registers the storage commands over real folders and waits for each
 * answer, and zip builders and readers. StorageHarness lays out home/Documents, a data folder and
 * the projects folder under one TempDir. It then fills any missing clock or documents-folder hook
 * in its options with a lambda that reads its own fields, and builds a fresh command table, which
 * restart can rebuild later over the same folders. call looks the command up, runs it with a
 * callback that fulfils a promise, and gives up after kConditionBudget. make_zip writes archives
 * through libzip, and central_directory parses the bytes back by hand so tests can check the
 * stored headers.
 */
#include "storage_fixture.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "lib/temp_names.h"
#include "support/condition_budget.h"

namespace vireta::testing {

TempDir::TempDir() {
  // mkdtemp replaces the trailing six X characters in place, so the pattern must be a writable
  // string that ends in exactly that suffix.
  std::string pattern = (fs::temp_directory_path() / "vireta-storage-XXXXXX").string();
  // Throws so that no harness is built over a folder that was never made.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing inside the destructor.
  fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  // Streaming the whole buffer copies every byte in binary mode; a file that cannot be opened
  // yields an empty string.
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& p, std::string_view bytes) {
  // Parents are created first so tests can write nested paths under a fresh folder; trunc drops
  // any earlier contents.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> out;
  // The iterator also yields folders, so both "images" and "images/a.png" appear; relative paths
  // keep the list independent of where the temporary folder lies.
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
    out.push_back(fs::relative(it->path(), dir).string());
  // Directory order is unspecified, so sorting makes the result comparable with a literal list.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> temp_files(const fs::path& dir) {
  std::vector<std::string> out;
  // A folder that was never created simply has no temporary files, instead of the iterator
  // throwing.
  if (!fs::exists(dir)) return out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    // A name counts either by the dot-prefixed .tmp shape or when own_temp_pid recognises it; full
    // paths are kept so a failing test shows where each file is.
    if ((name.starts_with(".") && name.ends_with(".tmp")) || own_temp_pid(name)) out.push_back(it->path().string());
  }
  return out;
}

StorageHarness::StorageHarness(StorageOptions opts)
    : documents(dir.path() / "home" / "Documents"),
      data(dir.path() / "data" / "com.vireta.desktop"),
      projects(documents / "Vireta"),
      now(std::chrono::system_clock::now()),
      options(std::move(opts)) {
  // The lambdas capture this and read now and documents at call time, so a test that moves now
  // forward sees the new time in its next command.
  if (!options.now) options.now = [this] { return now; };
  if (!options.documents_dir) options.documents_dir = [this] { return std::optional<fs::path>(documents); };
  // As a first start leaves it: default_projects_dir made the folder, and no other command makes one.
  fs::create_directories(projects);
  // Runs last so the commands are registered with the completed options, over folders that already
  // exist.
  restart();
}

void StorageHarness::restart() {
  // Table and grants are new on each restart, so grants from an earlier run are gone, while
  // config, runtime and the data folder carry over as a later start would see them.
  table = std::make_unique<CommandTable>();
  grants = std::make_unique<PathGrants>();
  // The context takes the new *grants, so it has to be made after them.
  app = std::make_unique<AppContext>(AppContext{config, runtime, *grants, data});
  register_storage_commands(*table, *app, options);
}

Answer StorageHarness::call(const std::string& command, Json args) {
  Request req;
  req.command = command;
  req.args = std::move(args);
  return call(std::move(req));
}

Answer StorageHarness::call(Request req) {
  const auto* cmd = table->find(req.command);
  // An unknown name throws, so a misspelt command fails the test at once instead of waiting for an
  // answer.
  if (!cmd) throw std::runtime_error("no command " + req.command);
  // A command may answer later, from a runtime thread (a save waiting for its folder).
  auto answer = std::make_shared<std::promise<Answer>>();
  auto future = answer->get_future();
  cmd->run(std::move(req), [answer](Answer a) { answer->set_value(std::move(a)); });
  // A command that never answers fails the test after kConditionBudget (300 s) instead of hanging
  // it.
  if (future.wait_for(kConditionBudget) != std::future_status::ready) throw std::runtime_error("no answer");
  return future.get();
}

void make_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  int code = 0;
  // ZIP_TRUNCATE rewrites any archive already at the path instead of adding to it.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) throw std::runtime_error("zip_open");
  for (const auto& e : entries) {
    // With free flag 0 libzip reads e.data in place, so the entries must stay alive until
    // zip_close, which is when the bytes are written.
    zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
    const zip_int64_t i = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_RAW);
    if (i < 0) throw std::runtime_error(std::string("zip_file_add: ") + zip_strerror(zip));
    // Entries are stored uncompressed unless one asks for deflate, so tests can build archives
    // with either method.
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(i), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    // Following the Unix convention, a symlink mode in the upper 16 bits of the external
    // attributes marks the entry as a link whose data is its target.
    if (e.symlink)
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  // Problems with the sources only surface here, because libzip writes the whole archive at close.
  if (zip_close(zip) != 0) throw std::runtime_error(std::string("zip_close: ") + zip_strerror(zip));
}

namespace {

// Little-endian read: bytes 0x34 0x12 give 0x1234; callers must pass offsets inside the buffer.
unsigned u16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t u32(const std::string& b, size_t at) {
  // Low half first: bytes 01 00 02 00 give 0x00020001.
  return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

}  // namespace

std::vector<CentralEntry> central_directory(const std::string& b) {
  // End of central directory: the last "PK\5\6".
  const size_t eocd = b.rfind(std::string("PK\x05\x06", 4));
  // Without that record there is neither a count nor a starting offset to read.
  if (eocd == std::string::npos) throw std::runtime_error("no end of central directory");
  // Offset 10 of the record holds the total number of entries and offset 16 the directory's start,
  // counted from the beginning of the file.
  const unsigned count = u16(b, eocd + 10);
  size_t at = u32(b, eocd + 16);
  std::vector<CentralEntry> out;
  for (unsigned i = 0; i < count; ++i) {
    // 0x02014b50 is the central header signature read little-endian; any other value means the
    // walk along the records went wrong.
    if (u32(b, at) != 0x02014b50) throw std::runtime_error("bad central record");
    CentralEntry e;
    // Fixed fields from the record start: method 10, time 12, date 14, compressed size 20, name
    // length 28, extra 30, comment 32, local header offset 42.
    e.method = u16(b, at + 10);
    e.dos_time = u16(b, at + 12);
    e.dos_date = u16(b, at + 14);
    e.compressed_size = u32(b, at + 20);
    const unsigned name_length = u16(b, at + 28);
    e.extra_length = u16(b, at + 30);
    const unsigned comment_length = u16(b, at + 32);
    e.local_offset = u32(b, at + 42);
    // The name follows the 46-byte fixed part.
    e.name = b.substr(at + 46, name_length);
    out.push_back(e);
    // For example, a 5-byte name with 24 extra bytes and no comment moves 46 + 5 + 24 + 0 = 75
    // bytes on to the next record.
    at += 46 + name_length + e.extra_length + comment_length;
  }
  return out;
}

}  // namespace vireta::testing
