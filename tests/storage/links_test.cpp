// Links planted inside the projects folder: no command reads, writes or
// deletes where they point.
#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <map>

#include "files_fixture.h"

namespace vireta::testing {
namespace {

// A part of the refusal text for a command that meets a link. The listing test also looks for it
// inside an entry's _broken text.
constexpr const char* kLinkWords = "es un enlace: Vireta no sigue enlaces dentro de la carpeta de proyectos";

// Everything below `dir`, links as their targets' text, nothing followed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // recursive_directory_iterator does not descend into linked folders by default, so each link is
  // recorded as its target text and nothing behind it is read. Comparing snapshots taken before
  // and after a call shows any file written, changed, added or removed outside.
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), dir).string();
    if (it->is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      out[rel] = read_file(it->path());
    } else {
      out[rel] = "<dir>";
    }
  }
  return out;
}

// Gives entry names in archive order. When the archive cannot be opened it gives an empty list, so
// a missing archive compares as holding nothing.
std::vector<std::string> zip_names(const fs::path& path) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  std::vector<std::string> out;
  if (!zip) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) out.push_back(zip_get_name(zip, i, 0));
  // Closes the archive without writing anything to it.
  zip_discard(zip);
  return out;
}

// A projects folder with a sound project p_ok, and a folder outside it that
// looks like a project too.
struct Scene {
  // The outside folder "ajeno" holds a project.json, an image and a document, so a followed link
  // would find real files there instead of failing on missing ones.
  Scene() {
    write_file(outside / "secreto.png", "SECRET PNG");
    write_file(outside / "secreto.pdf", "%PDF secret");
    write_file(outside / "ajeno" / "project.json", R"({"name":"ajeno"})");
    write_file(outside / "ajeno" / "images" / "img_x.png", "SECRET IMAGE");
    write_file(outside / "ajeno" / "docs" / "doc_x.pdf", "%PDF SECRET DOC");
    write_file(project("p_ok") / "project.json", R"({"name":"propio"})");
    write_file(project("p_ok") / "images" / "img_1.png", "own png");
    write_file(project("p_ok") / "docs" / "doc_1.pdf", "%PDF own");
  }
  fs::path project(const std::string& id) const { return h.projects / id; }
  std::string root() const { return h.projects.string(); }

  // Adds the projects root to each call, so cases pass only their own arguments.
  Answer json(const std::string& command, Json args) {
    args["root"] = root();
    return h.call(command, std::move(args));
  }
  Answer raw(const std::string& command, Headers headers, std::string_view body) {
    // The root header goes first among the headers.
    headers.insert(headers.begin(), {"x-root", root()});
    return h.call(raw_request(command, headers, body));
  }

  StorageHarness h;
  // Declared after h because its initializer reads h.dir, and members are initialized in
  // declaration order.
  fs::path outside = h.dir.path() / "afuera";
};

// Each case builds a fresh scene, plants links, snapshots the outside folder, runs one command,
// checks for a refusal or a success, runs its own check, and finally requires the outside folder
// unchanged.
TEST(PlantedLinks, NoCommandReachesOutside) {
  using Plant = std::function<void(Scene&)>;
  const Plant image_link = [](Scene& s) {
    fs::create_symlink(s.outside / "secreto.png", s.project("p_ok") / "images" / "img_l.png");
  };
  const Plant doc_link = [](Scene& s) {
    fs::create_symlink(s.outside / "secreto.pdf", s.project("p_ok") / "docs" / "doc_l.pdf");
  };
  // The whole project folder p_l is a link to the outside look-alike.
  const Plant project_link = [](Scene& s) { fs::create_directory_symlink(s.outside / "ajeno", s.project("p_l")); };
  // p_i is a real folder with its own project.json, but its images and docs folders are links.
  const Plant images_link = [](Scene& s) {
    write_file(s.project("p_i") / "project.json", "{}");
    fs::create_directory_symlink(s.outside / "ajeno" / "images", s.project("p_i") / "images");
    fs::create_directory_symlink(s.outside / "ajeno" / "docs", s.project("p_i") / "docs");
  };
  const Plant record_link = [](Scene& s) {
    fs::create_directories(s.project("p_r"));
    fs::create_symlink(s.outside / "ajeno" / "project.json", s.project("p_r") / "project.json");
  };
  // p_b has no project.json at all, only a backup that is a link.
  const Plant backup_link = [](Scene& s) {
    fs::create_directories(s.project("p_b"));
    fs::create_symlink(s.outside / "ajeno" / "project.json", s.project("p_b") / "project.json.bak");
  };

  using Call = std::function<Answer(Scene&)>;
  using Check = std::function<void(Scene&, const Answer&)>;
  const Check none = [](Scene&, const Answer&) {};
  const struct {
    const char* name;
    Plant plant;
    Call call;
    const char* refusal;  // a part of the error text; nullptr: it succeeds without reaching outside
    Check check;
  } cases[] = {
      {"read_image through a linked image", image_link,
       [](Scene& s) {
         return s.json("read_image", {{"project", "p_ok"}, {"image", "img_l"}});
       },
       kLinkWords, none},
      {"copy_image from a linked image", image_link,
       [](Scene& s) {
         // The copy is refused before anything is made, so the destination project p_2 must not
         // exist afterwards.
         return s.json("copy_image",
                       {{"fromProject", "p_ok"}, {"fromImage", "img_l"}, {"toProject", "p_2"}, {"toImage", "img_2"}});
       },
       kLinkWords, [](Scene& s, const Answer&) { EXPECT_FALSE(fs::exists(s.project("p_2"))); }},
      {"export_project after copying a linked image leaves it out", image_link,
       [](Scene& s) {
         (void)s.json("copy_image",
                      {{"fromProject", "p_ok"}, {"fromImage", "img_l"}, {"toProject", "p_ok"}, {"toImage", "img_c"}});
         const fs::path dest = s.h.dir.path() / "p.vireta";
         s.h.grants->record(dest);
         // The copy's answer is ignored; only the archive's contents matter here.
         return s.json("export_project", {{"id", "p_ok"}, {"dest", dest.string()}});
       },
       nullptr,
       [](Scene& s, const Answer&) {
         // Only p_ok's real files are archived; neither img_l nor any copy of it, img_c, is there.
         EXPECT_EQ(zip_names(s.h.dir.path() / "p.vireta"),
                   (std::vector<std::string>{"project.json", "images/img_1.png", "docs/doc_1.pdf"}));
       }},
      {"write_image over a linked image replaces the link", image_link,
       [](Scene& s) {
         // The write puts a regular file where the link was, and the final snapshot shows the
         // outside png untouched.
         return s.raw("write_image", {{"x-project", "p_ok"}, {"x-image", "img_l"}}, "new");
       },
       nullptr,
       [](Scene& s, const Answer&) {
         EXPECT_EQ(read_file(s.project("p_ok") / "images" / "img_l.png"), "new");
         EXPECT_FALSE(fs::is_symlink(s.project("p_ok") / "images" / "img_l.png"));
       }},
      {"delete_image of a linked image removes the link only", image_link,
       [](Scene& s) {
         return s.json("delete_image", {{"project", "p_ok"}, {"image", "img_l"}});
       },
       nullptr,
       [](Scene& s, const Answer&) {
         // symlink_status checks the link itself, so this passes only if the link is gone, not
         // merely its target.
         EXPECT_FALSE(fs::exists(fs::symlink_status(s.project("p_ok") / "images" / "img_l.png")));
       }},
      {"read_doc through a linked document", doc_link,
       [](Scene& s) {
         return s.json("read_doc", {{"project", "p_ok"}, {"doc", "doc_l"}});
       },
       kLinkWords, none},

      {"read_project of a linked project", project_link,
       [](Scene& s) {
         return s.json("read_project", {{"id", "p_l"}});
       },
       kLinkWords, none},
      {"list_projects skips a linked project", project_link, [](Scene& s) { return s.json("list_projects", {}); },
       nullptr,
       [](Scene&, const Answer& a) {
         // The linked project p_l is skipped, leaving p_ok alone.
         ASSERT_EQ(a.value.size(), 1u);
         EXPECT_EQ(a.value[0]["id"], "p_ok");
       }},
      {"write_project into a linked project", project_link,
       [](Scene& s) {
         return s.json("write_project", {{"id", "p_l"}, {"data", {{"name", "pisado"}}}});
       },
       kLinkWords, none},
      {"write_context into a linked project", project_link,
       [](Scene& s) {
         return s.json("write_context", {{"id", "p_l"}, {"text", "x"}});
       },
       kLinkWords, none},
      {"write_image into a linked project", project_link,
       [](Scene& s) {
         return s.raw("write_image", {{"x-project", "p_l"}, {"x-image", "img_n"}}, "new");
       },
       kLinkWords, none},
      {"read_image from a linked project", project_link,
       [](Scene& s) {
         return s.json("read_image", {{"project", "p_l"}, {"image", "img_x"}});
       },
       kLinkWords, none},
      {"delete_image in a linked project", project_link,
       [](Scene& s) {
         return s.json("delete_image", {{"project", "p_l"}, {"image", "img_x"}});
       },
       kLinkWords, none},
      {"copy_image into a linked project", project_link,
       [](Scene& s) {
         return s.json("copy_image",
                       {{"fromProject", "p_ok"}, {"fromImage", "img_1"}, {"toProject", "p_l"}, {"toImage", "img_n"}});
       },
       kLinkWords, none},
      {"write_doc into a linked project", project_link,
       [](Scene& s) {
         return s.raw("write_doc", {{"x-project", "p_l"}, {"x-doc", "doc_n"}}, "%PDF new");
       },
       kLinkWords, none},
      {"read_doc from a linked project", project_link,
       [](Scene& s) {
         return s.json("read_doc", {{"project", "p_l"}, {"doc", "doc_x"}});
       },
       kLinkWords, none},
      {"delete_doc in a linked project", project_link,
       [](Scene& s) {
         return s.json("delete_doc", {{"project", "p_l"}, {"doc", "doc_x"}});
       },
       kLinkWords, none},
      {"export_project of a linked project", project_link,
       [](Scene& s) {
         // The archive goes under the harness folder, outside both the projects folder and the
         // snapshotted one, and is recorded in h.grants before the call.
         const fs::path dest = s.h.dir.path() / "p.vireta";
         s.h.grants->record(dest);
         return s.json("export_project", {{"id", "p_l"}, {"dest", dest.string()}});
       },
       kLinkWords, [](Scene& s, const Answer&) { EXPECT_FALSE(fs::exists(s.h.dir.path() / "p.vireta")); }},
      {"delete_project of a linked project", project_link,
       [](Scene& s) {
         // A linked project folder gets the same answer as a folder without project.json, and the
         // link stays.
         return s.json("delete_project", {{"id", "p_l"}});
       },
       "La carpeta «p_l» no es un proyecto de Vireta (no tiene project.json); no se borró nada",
       [](Scene& s, const Answer&) { EXPECT_TRUE(fs::is_symlink(s.project("p_l"))); }},

      {"write_image into a linked images folder", images_link,
       [](Scene& s) {
         return s.raw("write_image", {{"x-project", "p_i"}, {"x-image", "img_n"}}, "new");
       },
       kLinkWords, none},
      {"read_image from a linked images folder", images_link,
       [](Scene& s) {
         return s.json("read_image", {{"project", "p_i"}, {"image", "img_x"}});
       },
       kLinkWords, none},
      {"delete_image in a linked images folder", images_link,
       [](Scene& s) {
         return s.json("delete_image", {{"project", "p_i"}, {"image", "img_x"}});
       },
       kLinkWords, none},
      {"copy_image out of a linked images folder", images_link,
       [](Scene& s) {
         // The refused copy must not create the target image in p_ok either.
         return s.json("copy_image",
                       {{"fromProject", "p_i"}, {"fromImage", "img_x"}, {"toProject", "p_ok"}, {"toImage", "img_n"}});
       },
       kLinkWords,
       [](Scene& s, const Answer&) { EXPECT_FALSE(fs::exists(s.project("p_ok") / "images" / "img_n.png")); }},
      {"write_doc into a linked docs folder", images_link,
       [](Scene& s) {
         return s.raw("write_doc", {{"x-project", "p_i"}, {"x-doc", "doc_n"}}, "%PDF new");
       },
       kLinkWords, none},
      {"delete_doc in a linked docs folder", images_link,
       [](Scene& s) {
         return s.json("delete_doc", {{"project", "p_i"}, {"doc", "doc_x"}});
       },
       kLinkWords, none},
      {"export_project leaves linked folders out", images_link,
       [](Scene& s) {
         const fs::path dest = s.h.dir.path() / "p.vireta";
         s.h.grants->record(dest);
         return s.json("export_project", {{"id", "p_i"}, {"dest", dest.string()}});
       },
       nullptr,
       [](Scene& s, const Answer&) {
         // The linked images and docs folders are left out, so only project.json is archived.
         EXPECT_EQ(zip_names(s.h.dir.path() / "p.vireta"), std::vector<std::string>{"project.json"});
       }},
      {"delete_project removes the links, not what they point to", images_link,
       [](Scene& s) {
         // The project's links are removed along with it; the unchanged snapshot shows the outside
         // folders they pointed to untouched.
         return s.json("delete_project", {{"id", "p_i"}});
       },
       nullptr, [](Scene& s, const Answer&) { EXPECT_FALSE(fs::exists(fs::symlink_status(s.project("p_i")))); }},

      {"read_project through a linked project.json", record_link,
       [](Scene& s) {
         return s.json("read_project", {{"id", "p_r"}});
       },
       kLinkWords, none},
      {"list_projects lists a linked project.json as broken", record_link,
       [](Scene& s) { return s.json("list_projects", {}); }, nullptr,
       [](Scene&, const Answer& a) {
         // p_r must be listed, with its link refusal in _broken and no name, so the outside file's
         // name never shows.
         bool seen = false;
         for (const auto& e : a.value) {
           if (e["id"] != "p_r") continue;
           seen = true;
           EXPECT_NE(e.value("_broken", std::string()).find(kLinkWords), std::string::npos) << e.dump();
           EXPECT_FALSE(e.contains("name"));
         }
         EXPECT_TRUE(seen);
       }},
      {"write_project over a linked project.json replaces the link", record_link,
       [](Scene& s) {
         return s.json("write_project", {{"id", "p_r"}, {"data", {{"name", "propio"}}}});
       },
       nullptr,
       [](Scene& s, const Answer&) {
         EXPECT_FALSE(fs::is_symlink(s.project("p_r") / "project.json"));
         // The backup that a write makes is never taken from the file the link points to.
         EXPECT_FALSE(fs::exists(s.project("p_r") / "project.json.bak"));  // never a copy of the outside file
       }},
      {"read_project through a linked backup", backup_link,
       [](Scene& s) {
         // The linked backup is not used either, so reading fails as if project.json were missing
         // and there were no backup.
         return s.json("read_project", {{"id", "p_b"}});
       },
       "project.json dañado (no está en la carpeta) y sin copia de respaldo", none},
  };
  // A new Scene per case keeps one case's links from reaching the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    c.plant(s);
    const auto before = snapshot(s.outside);
    const Answer a = c.call(s);
    if (c.refusal) {
      // On an unexpected success, a JSON answer is dumped; any other answer is shown as "bytes".
      EXPECT_EQ(a.kind, Answer::Kind::error) << (a.kind == Answer::Kind::json ? a.value.dump() : "bytes");
      EXPECT_NE(a.error.find(c.refusal), std::string::npos) << a.error;
    } else {
      EXPECT_NE(a.kind, Answer::Kind::error) << a.error;
    }
    c.check(s, a);
    // Refused or not, no case may leave any change in the outside folder.
    EXPECT_EQ(snapshot(s.outside), before);
  }
}

}  // namespace
}  // namespace vireta::testing
