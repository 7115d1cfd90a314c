// The fixture of the archive tests: a projects folder with an injected free
// space and limits, and calls of export_project and import_project.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "files_fixture.h"

namespace vireta::testing {

class ArchiveTest : public ::testing::Test {
 protected:
  ArchiveTest() : h(make_options()) {}

  StorageOptions make_options() {
    StorageOptions o;
    o.free_space = [this](const fs::path&) -> Result<std::uint64_t> { return free_bytes; };
    o.limits = limits;
    return o;
  }
  void set_limits(ArchiveLimits l) {
    h.options.limits = l;
    h.restart();
  }

  fs::path project(const std::string& id) { return h.projects / id; }
  fs::path out(const std::string& name) { return h.dir.path() / "salida" / name; }

  Answer export_to(const std::string& id, const fs::path& dest, bool grant = true) {
    if (grant) h.grants->record(dest);
    return h.call("export_project", {{"root", h.projects.string()}, {"id", id}, {"dest", dest.string()}});
  }
  Answer import_from(const fs::path& src, const std::string& new_id, bool grant = true) {
    if (grant) h.grants->record(src);
    return h.call("import_project", {{"root", h.projects.string()}, {"src", src.string()}, {"newId", new_id}});
  }

  // One import per case ({name, entries, error}) into a new project "p_<n>":
  // a refusal answers the case's error and leaves no folder; an import that
  // goes through is handed to `imported` with the new id.
  template <class Cases>
  void import_cases(const Cases& cases, const std::string& stem,
                    const std::function<void(const std::string&)>& imported = {}) {
    fs::create_directories(out("x").parent_path());
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const fs::path src = out(stem + std::to_string(n) + ".vireta");
      const std::string id = "p_" + std::to_string(n++);
      make_zip(src, c.entries);
      const Answer a = import_from(src, id);
      if (c.error) {
        EXPECT_EQ(error_of(a), *c.error);
        EXPECT_FALSE(fs::exists(project(id)));
      } else {
        EXPECT_EQ(a.kind, Answer::Kind::json) << a.error;
        if (imported) imported(id);
      }
    }
  }

  // A project with everything an export must take or leave.
  void make_full_project(const std::string& id) {
    const fs::path p = project(id);
    write_file(p / "project.json", "{\n  \"name\": \"Tejido\",\n  \"schemaVersion\": 1\n}");
    write_file(p / "project.json.bak", "{}");
    write_file(p / "CONTEXTO.md", "# notas");
    write_file(p / "otro.txt", "x");
    write_file(p / "images" / "img_1.png", std::string(3000, 'a'));
    write_file(p / "images" / "img_2.png", "PNG2");
    write_file(p / "images" / "sub" / "img_3.png", "deeper");
    write_file(h.dir.path() / "afuera.png", "outside");
    fs::create_symlink(h.dir.path() / "afuera.png", p / "images" / "link.png");
    fs::create_symlink(h.dir.path(), p / "images" / "dirlink");
    write_file(p / "docs" / "doc_1.pdf", std::string(5000, 'd'));
    fs::create_symlink(h.dir.path() / "afuera.png", p / "docs" / "link.pdf");
    fs::create_directories(out("x").parent_path());
  }

  std::uint64_t free_bytes = std::uint64_t{1} << 40;
  ArchiveLimits limits;
  StorageHarness h;
};

}  // namespace vireta::testing
