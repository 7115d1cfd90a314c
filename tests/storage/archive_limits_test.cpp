// The archive's limits against what it really holds: entry sizes it
// declares falsely, the sum, the free space, an oversized project.json.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>

#include "archive_fixture.h"
#include "storage/internal/archive_rules.h"

namespace vireta::testing {
namespace {

TEST_F(ArchiveTest, SizeLimitsCountRealBytes) {
  // The limits are 100 bytes for project.json, 1 MiB per file and 1.5 MiB in total.
  ArchiveLimits small;
  small.project_json = 100;
  small.file = 1 << 20;
  small.total = (std::uint64_t{3} << 20) / 2;
  set_limits(small);
  fs::create_directories(out("x").parent_path());
  const std::string mib(1 << 20, 'z');
  // The record prefix {"a":" is 6 bytes and the closing "} adds 2, so 92 x's make exactly 100
  // bytes and 93 make 101. A backslash name is reported with "/". Two entries that share a name
  // after that both count toward the 1.5 MiB sum, so they reach 2 MiB.
  const struct {
    const char* name;
    std::vector<ZipEntry> entries;
    std::optional<std::string> error;
  } cases[] = {
      {"project.json at the limit", {{"project.json", "{\"a\":\"" + std::string(92, 'x') + "\"}"}}, std::nullopt},
      {"project.json one byte over",
       {{"project.json", "{\"a\":\"" + std::string(93, 'x') + "\"}"}},
       "project.json es demasiado grande"},
      {"a file at the limit", {{"project.json", "{}"}, {"images/a.png", mib, true}}, std::nullopt},
      {"a file one byte over",
       {{"project.json", "{}"}, {"images\\big.png", mib + "!", true}},
       "«images/big.png» es demasiado grande (más de 1 MB)"},
      {"the sum over",
       {{"project.json", "{}"}, {"images/a.png", mib, true}, {"docs/b.pdf", mib, true}},
       storage::total_too_large_text(small)},
      {"repeated names count twice",
       {{"project.json", "{}"}, {"images/a.png", mib}, {"images\\a.png", mib}},
       storage::total_too_large_text(small)},
  };
  // The cases are written as limite<n>.vireta and imported as p_<n>.
  import_cases(cases, "limite");
}

// Rewrites the uncompressed size of entry `index` in both headers.
void declare_size(const fs::path& zip_path, size_t index, std::uint32_t size) {
  // This patches the raw bytes of a written archive so that its declared sizes lie about the data.
  std::string bytes = read_file(zip_path);
  const auto put32 = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  // The end-of-central-directory record is found by its signature, searched from the end. Its
  // field at offset 16 gives where the central directory starts.
  const size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
  size_t at = static_cast<unsigned char>(bytes[eocd + 16]) | static_cast<unsigned char>(bytes[eocd + 17]) << 8 |
              static_cast<unsigned char>(bytes[eocd + 18]) << 16;
  const auto u16 = [&](size_t p) {
    return static_cast<unsigned char>(bytes[p]) | static_cast<unsigned char>(bytes[p + 1]) << 8;
  };
  // Each central header is 46 fixed bytes followed by the name, extra field and comment, whose
  // lengths sit at +28, +30 and +32. Skipping them walks to entry `index`.
  for (size_t i = 0; i < index; ++i) at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  // The uncompressed size sits at +24 in the central header and at +22 in the local header, whose
  // position central_directory supplies.
  put32(at + 24, size);
  put32(central_directory(bytes).at(index).local_offset + 22, size);
  write_file(zip_path, bytes);
}

TEST_F(ArchiveTest, DeclaredSizesAreNotTrusted) {
  ArchiveLimits small;
  small.file = 1 << 20;
  set_limits(small);
  const fs::path src = out("miente.vireta");
  fs::create_directories(src.parent_path());
  make_zip(src, {{"project.json", "{}"}, {"images/a.png", std::string(3 << 20, 'z'), true}});
  // The 3 MiB entry now claims to be 10 bytes. The refusal shows that the 1 MiB limit is checked
  // against the bytes actually produced.
  declare_size(src, 1, 10);
  EXPECT_EQ(error_of(import_from(src, "p_1")), "«images/a.png» es demasiado grande (más de 1 MB)");
  EXPECT_FALSE(fs::exists(project("p_1")));
}

TEST_F(ArchiveTest, DeclaredSizesDoNotPassTheFreeSpaceCheck) {
  // Two images of 1.5 MiB that the archive says are 10 bytes each, on a disk
  // with 2 MiB free: the bytes written are counted against the free space.
  const fs::path src = out("miente.vireta");
  fs::create_directories(src.parent_path());
  const std::string image((3 << 20) / 2, 'z');
  make_zip(src, {{"project.json", "{}"}, {"images/a.png", image, true}, {"images/b.png", image, true}});
  declare_size(src, 1, 10);
  declare_size(src, 2, 10);
  // Only 2 MiB is free, while the real data is 3 MiB and the declared total is about 22 bytes.
  free_bytes = 2 << 20;
  EXPECT_EQ(error_of(import_from(src, "p_1")),
            "No hay espacio suficiente en el disco: el proyecto ocupa más de los 2 MB que quedan libres");
  EXPECT_FALSE(fs::exists(project("p_1")));

  // The limit on the sum stops the entry that passes it, whatever it declares.
  ArchiveLimits small;
  // With the total limit at 2 MiB and ample free space, the second image pushes the real sum over
  // the limit.
  small.total = 2 << 20;
  set_limits(small);
  free_bytes = std::uint64_t{1} << 40;
  EXPECT_EQ(error_of(import_from(src, "p_2")), storage::total_too_large_text(small));
  EXPECT_FALSE(fs::exists(project("p_2")));
}

// A zip source that makes `size` bytes of {"a":"xxx...x"} as libzip reads
// them, so a huge record never sits in the test's memory.
class RecordSource {
 public:
  explicit RecordSource(std::uint64_t size) : size_(size) {}
  static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<RecordSource*>(self)->handle(data, len, cmd);
  }

 private:
  zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      // OPEN rewinds to the start so that the data can be read again from the beginning.
      case ZIP_SOURCE_OPEN: at_ = 0; return 0;
      case ZIP_SOURCE_READ: {
        auto* out = static_cast<char*>(data);
        // size_ - at_ is the remainder, so a read at the end returns 0.
        const std::uint64_t n = std::min<std::uint64_t>(len, size_ - at_);
        for (std::uint64_t i = 0; i < n; ++i, ++at_) {
          // The first six bytes are the prefix, the last two are the closing quote and brace, and
          // everything between is 'x'. That yields size_ bytes of valid JSON.
          out[i] = at_ < 6 ? "{\"a\":\""[at_] : at_ == size_ - 2 ? '"' : at_ == size_ - 1 ? '}' : 'x';
        }
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = size_;
        st->valid |= ZIP_STAT_SIZE;
        // STAT reports the full size up front without producing any data.
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
      // The source owns itself: libzip's FREE command deletes it, which is why make_record_zip
      // allocates with new and never deletes.
      case ZIP_SOURCE_FREE: delete this; return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default: return -1;
    }
  }

  const std::uint64_t size_;
  std::uint64_t at_ = 0;
};

void make_record_zip(const fs::path& path, std::uint64_t record_size) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(zip, nullptr);
  // On success the source belongs to the archive and is released through ZIP_SOURCE_FREE.
  zip_source_t* source = zip_source_function(zip, &RecordSource::callback, new RecordSource(record_size));
  ASSERT_GE(zip_file_add(zip, "project.json", source, 0), 0);
  // zip_close writes the archive, and that is when the callback produces and deflates every byte.
  ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

// This process's resident memory in bytes ("VmRSS" or "VmHWM", the peak).
std::uint64_t memory_kib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key + ":")) return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

TEST_F(ArchiveTest, OversizedRecordIsRefusedInBoundedMemory) {
  // 512 MiB and one byte of JSON that deflates to a few hundred kilobytes.
  const fs::path src = out("enorme.vireta");
  fs::create_directories(src.parent_path());
  // The default limit is 512 MiB, so the record is one byte over it.
  const std::uint64_t limit = ArchiveLimits{}.project_json;
  ASSERT_EQ(limit, std::uint64_t{512} << 20);
  make_record_zip(src, limit + 1);
  // The record is nearly all 'x', so the archive stays under 8 MiB.
  ASSERT_LT(fs::file_size(src), std::uintmax_t{8} << 20);

  // Start the peak over from here (Linux: "5" resets the peak to the current size).
  const bool peak_reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
  const std::uint64_t before = memory_kib("VmRSS");
  EXPECT_EQ(error_of(import_from(src, "p_1")), "project.json es demasiado grande");
  if (peak_reset) {
    // The peak may grow by less than 32 MiB, far below the size of the record, so the import must
    // not hold it whole.
    EXPECT_LT(memory_kib("VmHWM") - before, std::uint64_t{32} << 20);
  }
  EXPECT_FALSE(fs::exists(project("p_1")));
  // A refused import also leaves no temporary files in the projects folder.
  EXPECT_TRUE(temp_files(h.projects).empty());
}

TEST_F(ArchiveTest, FreeSpaceIsCheckedFirst) {
  const fs::path src = out("grande.vireta");
  fs::create_directories(src.parent_path());
  make_zip(src, {{"project.json", "{}"}, {"images/a.png", std::string(3 << 20, 'z'), true}, {"otro", "x"}});
  // The project holds over 3 MiB against 2 MiB free, and the message reports both figures in MB.
  free_bytes = 2 << 20;
  EXPECT_EQ(error_of(import_from(src, "p_1")),
            "No hay espacio suficiente en el disco: el proyecto ocupa 3 MB y quedan 2 MB libres");
  EXPECT_FALSE(fs::exists(project("p_1")));
  // With 3 MiB free, the same archive imports.
  free_bytes = 3 << 20;
  EXPECT_EQ(import_from(src, "p_1").kind, Answer::Kind::json);
}

}  // namespace
}  // namespace vireta::testing
