// The pure rules: identifiers, temporary names, the archive whitelist, the
// Documents folder, backup freshness, dated names.
#include <gtest/gtest.h>

#include <ctime>

#include "storage/internal/archive_rules.h"
#include "storage/internal/files.h"
#include "storage/internal/project_files.h"
#include "storage/internal/projects_dir.h"
#include "storage/storage.h"

namespace vireta::storage {
namespace {

using namespace std::chrono_literals;

// The cases accept 1 to 64 ASCII letters, digits, underscores and hyphens. They refuse empty ids,
// dots, slashes, backslashes, spaces, non-ASCII characters and an embedded NUL.
TEST(Identifier, Rule) {
  const struct {
    std::string id;
    bool ok;
  } cases[] = {
      {"p_0123456789abcdef", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"..", false},
      {".", false},
      {"a/b", false},
      {"a b", false},
      {"ñ", false},
      {"A-Z_09", true},
      {"a.png", false},
      {std::string("a\0b", 3), false},
      {"a\\b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(is_valid_id(c.id), c.ok);
    // `valid_id` gives either the id or a message naming it, so its success must agree with
    // `is_valid_id`.
    const auto checked = valid_id(c.id);
    EXPECT_EQ(checked.has_value(), c.ok);
    // Ids containing a NUL are left out of the message check.
    if (!c.ok && c.id.find('\0') == std::string::npos) {
      EXPECT_EQ(checked.error(), "Identificador inválido: " + c.id);
    }
  }
  // A byte that is not valid UTF-8 is not echoed raw; the message carries a replacement sequence
  // in its place.
  EXPECT_EQ(valid_id("\xFF").error(), "Identificador inválido: \xEF\xBF\xBD");
}

// A temporary name is a dot, the target name, two numbers and `.tmp`. For example, `project.json`
// with 4120 and 7 gives `.project.json.4120.7.tmp`. `next_temp_name` picks the numbers itself, so
// two calls differ.
TEST(TempFileName, Form) {
  EXPECT_EQ(temp_file_name("project.json", 4120, 7), ".project.json.4120.7.tmp");
  EXPECT_EQ(temp_file_name("CONTEXTO.md", 1, 0), ".CONTEXTO.md.1.0.tmp");
  const auto a = next_temp_name("project.json");
  const auto b = next_temp_name("project.json");
  EXPECT_TRUE(a.starts_with(".project.json.")) << a;
  EXPECT_NE(a, b);
}

// Only flat entries under `images` with `.png`, or `docs` with `.pdf`, whose stem is a valid
// identifier, are taken from an archive. Backslashes count as separators, while folder and
// extension are case-sensitive. Everything else, project files included, gives `nullopt`.
TEST(ArchiveTarget, Whitelist) {
  const struct {
    std::string name;
    std::optional<std::string> target;  // folder/file
  } cases[] = {
      {"images/img_1.png", "images/img_1.png"},
      {"docs/doc_1.pdf", "docs/doc_1.pdf"},
      {"images\\img_2.png", "images/img_2.png"},
      {"docs\\doc_2.pdf", "docs/doc_2.pdf"},
      {"project.json", std::nullopt},
      {"project.json.bak", std::nullopt},
      {"CONTEXTO.md", std::nullopt},
      {"images/", std::nullopt},
      {"images/../x.png", std::nullopt},
      {"images/..\\x.png", std::nullopt},
      {"../images/x.png", std::nullopt},
      {"/images/x.png", std::nullopt},
      {"images/sub/x.png", std::nullopt},
      {"images\\sub\\x.png", std::nullopt},
      {"images/x.PNG", std::nullopt},
      {"IMAGES/x.png", std::nullopt},
      {"images/x.pdf", std::nullopt},
      {"docs/x.png", std::nullopt},
      {"images/.png", std::nullopt},
      {"images/a.b.png", std::nullopt},
      {"images/ñ.png", std::nullopt},
      {"images/" + std::string(64, 'a') + ".png", "images/" + std::string(64, 'a') + ".png"},
      {"images/" + std::string(65, 'a') + ".png", std::nullopt},
      {std::string("images/a.png\0x", 14), std::nullopt},
      {"images/\xFF.png", std::nullopt},
      {"C:\\images\\x.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t = archive_target(c.name);
    ASSERT_EQ(t.has_value(), c.target.has_value());
    if (t) {
      // The target comes back split into folder and file; joined with a slash, it shows
      // backslashes were turned into forward slashes.
      EXPECT_EQ(t->folder + "/" + t->file, *c.target);
    }
  }
}

// Default `ArchiveLimits` allow 1024 MB per file and 64 GB in total, as the texts show.
TEST(ArchiveRules, Texts) {
  EXPECT_EQ(too_many_entries_text(50001),
            "El archivo tiene demasiadas entradas (50001); no parece un proyecto de Vireta");
  EXPECT_EQ(file_too_large_text("images/a.png", ArchiveLimits{}),
            "«images/a.png» es demasiado grande (más de 1024 MB)");
  EXPECT_EQ(total_too_large_text(ArchiveLimits{}), "El proyecto descomprimido ocupa más de 64 GB; no se importó");
}

// Only an object whose `schemaVersion` is an integer above 1 counts as newer, even the largest
// unsigned 64-bit value. Numbers written as floats such as `2.0` or `2e0`, negatives, strings, a
// missing key and a non-object do not.
TEST(ArchiveRules, NewerSchema) {
  const struct {
    const char* json;
    bool newer;
  } cases[] = {
      {R"({"schemaVersion":1})", false},
      {R"({"schemaVersion":2})", true},
      {R"({"schemaVersion":37})", true},
      {R"({"schemaVersion":18446744073709551615})", true},
      {R"({"schemaVersion":1.5})", false},
      {R"({"schemaVersion":2.0})", false},
      {R"({"schemaVersion":2e0})", false},
      {R"({"schemaVersion":-3})", false},
      {R"({"schemaVersion":"2"})", false},
      {R"({})", false},
      {R"([2])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(is_newer_schema(Json::parse(c.json)), c.newer);
  }
}

// The last `XDG_DOCUMENTS_DIR` line wins, and its value must be quoted and either start with
// `$HOME` followed by a slash or end, or be absolute. A trailing slash is dropped and backslash
// escapes are honoured. Pointing it at home itself yields an empty path, meaning switched off.
TEST(UserDirs, Documents) {
  const std::filesystem::path home = "/home/ana";
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> documents;  // "" = switched off
  } cases[] = {
      {"usual", "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n", "/home/ana/Documentos"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/datos/docs/\"", "/datos/docs"},
      {"comments and others", "# XDG_DOCUMENTS_DIR=\"$HOME/no\"\nXDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n", std::nullopt},
      {"blanks", "  XDG_DOCUMENTS_DIR = \"$HOME/Mis documentos\"", "/home/ana/Mis documentos"},
      {"escapes", "XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"", "/home/ana/a\"b"},
      {"last one wins", "XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"", "/home/ana/b"},
      {"relative is ignored", "XDG_DOCUMENTS_DIR=\"docs\"", std::nullopt},
      {"unquoted is ignored", "XDG_DOCUMENTS_DIR=$HOME/docs", std::nullopt},
      {"$HOMEX is ignored", "XDG_DOCUMENTS_DIR=\"$HOMEX/docs\"", std::nullopt},
      {"longer key is ignored", "XDG_DOCUMENTS_DIRS=\"$HOME/docs\"", std::nullopt},
      {"home switches it off", "XDG_DOCUMENTS_DIR=\"$HOME/\"", ""},
      {"home alone", "XDG_DOCUMENTS_DIR=\"$HOME\"", ""},
      {"empty file", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = documents_from_user_dirs(c.text, home);
    ASSERT_EQ(d.has_value(), c.documents.has_value());
    if (d) {
      EXPECT_EQ(d->string(), *c.documents);
    }
  }
}

// A backup is fresh when written at most 600 s before now, inclusive. One dated after now is not
// fresh.
TEST(Backup, Freshness) {
  const auto t = std::chrono::system_clock::now();
  const struct {
    const char* name;
    std::chrono::system_clock::duration age;
    bool fresh;
  } cases[] = {
      {"just written", 0s, true},    {"five minutes", 300s, true},
      {"600 s exactly", 600s, true}, {"a nanosecond more", 600s + 1ns, false},
      {"an hour", 3600s, false},     {"from the future", -1s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first argument is the backup's time and the second is the present.
    EXPECT_EQ(backup_is_fresh(t, t + c.age), c.fresh);
  }
}

// The name appends `.corrupto-` and the local date and time as `YYYYMMDD-HHMMSS`, zero-padded.
// `tm_mon` counts from zero, so 2 prints as 03.
TEST(DamagedCopy, Name) {
  std::tm local{};
  local.tm_year = 2025 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 14;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 7;
  // A value of -1 lets `mktime` decide daylight saving, so converting back to local time returns
  // the same fields.
  local.tm_isdst = -1;
  // `mktime` reads the fields as local time, matching the local time used in the name.
  const auto t = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(damaged_copy_name(t), "project.json.corrupto-20250314-090507");
}

}  // namespace
}  // namespace vireta::storage
