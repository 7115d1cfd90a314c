// The folders of one project below a checked projects folder, opened without
// following links (folder.h), and the files named by ids inside them.
//
//   auto name = image_file(project, image);                   // checks both ids
//   if (!name) return Answer::failure(name.error());
//   auto images = open_file_folder(root, *name, Create::yes);  // root/project/images
//   if (!images) return Answer::failure(images.error().text);
//   atomic_write_at(*images, name->file, bytes);
#pragma once

#include <string>
#include <string_view>

#include "lib/result.h"

#include "storage/internal/folder.h"
#include "storage/storage.h"

namespace vireta::storage {

// A file of a project named by ids that passed the identifier rule.
struct ProjectFile {
  std::string project;
  std::string folder;  // "images" or "docs"
  std::string file;    // id + ".png" or ".pdf"
};

// images/<image>.png of `project`; checks the image id, then the project id.
[[nodiscard]] Result<ProjectFile> image_file(std::string_view project, std::string_view image);
// docs/<doc>.pdf of `project`; checks the document id, then the project id.
[[nodiscard]] Result<ProjectFile> doc_file(std::string_view project, std::string_view doc);

// The projects folder itself (made when missing with Create::yes).
[[nodiscard]] SysResult<Folder> open_projects_folder(const ProjectsRoot& root, Create create);
// root/id; `id` must have passed the identifier rule.
[[nodiscard]] SysResult<Folder> open_project(const ProjectsRoot& root, std::string_view id, Create create);
// root/project/folder of a file.
[[nodiscard]] SysResult<Folder> open_file_folder(const ProjectsRoot& root, const ProjectFile& file, Create create);

// Which place a write found missing: the project's folder, or the projects folder itself.
enum class Gone { project, projects_folder };

// "GONE: " and what is missing, then `outcome` ("no se guardó"): the page holds the
// project as gone on this code and writes nothing more until the user chooses.
[[nodiscard]] std::string gone_text(Gone which, std::string_view outcome);

// The folder of a project that is there, for writing into it; a missing projects
// folder or project folder fails with gone_text(…, outcome), and neither is made:
// a folder moved away or on a disk that went must not come back empty in its place.
[[nodiscard]] Result<Folder> open_existing_project(const ProjectsRoot& root, std::string_view id,
                                                   std::string_view outcome);

}  // namespace vireta::storage
