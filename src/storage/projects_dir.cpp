/*
 * Finds the user's Documents folder from the XDG user-dirs file and chooses the default projects
 * folder under it. documents_from_user_dirs parses the file's text, xdg_documents_dir supplies the
 * home and config folders and reads a Documents set to home as none, default_folder_candidates
 * lists the default folders, and default_projects_dir creates the one to use: Vireta, else a
 * non-empty Morvantis, else <data_dir>/Proyectos.
 */
#include "storage/internal/projects_dir.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/known_folders.h"
#include "storage/internal/files.h"

namespace vireta::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The double-quoted value at the start of `s`, escapes undone; nullopt when unterminated.
std::optional<std::string> quoted_value(std::string_view s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    // A backslash keeps whatever follows, so \" gives a quote; a lone trailing backslash is kept
    // as text and the loop ends unterminated.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out.push_back(s[++i]);
    } else if (s[i] == '"') {
      return out;
    } else {
      out.push_back(s[i]);
    }
  }
  return std::nullopt;
}

std::string strip_trailing_slashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

// Each XDG_DOCUMENTS_DIR line that parses replaces the result, so the last one wins; others are
// skipped. A value resolving to home itself yields an empty path. Example: "$HOME/Docs/" with home
// "/home/u" gives "/home/u/Docs".
std::optional<fs::path> documents_from_user_dirs(std::string_view text, const fs::path& home) {
  std::optional<fs::path> result;
  const std::string home_text = strip_trailing_slashes(home.lexically_normal().native());
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = skip_blanks(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (!line.starts_with(kKey)) continue;
    line = skip_blanks(line.substr(kKey.size()));
    // A longer key such as XDG_DOCUMENTS_DIRX passes starts_with but fails here.
    if (line.empty() || line.front() != '=') continue;
    const auto value = quoted_value(skip_blanks(line.substr(1)));
    if (!value) continue;
    std::string path;
    if (std::string_view(*value).starts_with("$HOME")) {
      const std::string_view rest = std::string_view(*value).substr(5);
      // "$HOMEX" is refused; only "$HOME" alone or followed by "/" is expanded.
      if (!rest.empty() && rest.front() != '/') continue;
      path = home_text + std::string(rest);
    } else if (!value->empty() && value->front() == '/') {
      path = *value;
    } else {
      continue;
    }
    path = strip_trailing_slashes(fs::path(path).lexically_normal().native());
    result = path == home_text ? fs::path() : fs::path(path);
  }
  return result;
}

std::optional<fs::path> xdg_documents_dir() {
  const auto home = platform::home_dir();
  const auto config = platform::config_home();
  if (!home || !config) return std::nullopt;
  std::optional<fs::path> documents;
  if (auto text = read_whole_file(*config / "user-dirs.dirs")) documents = documents_from_user_dirs(*text, *home);
  // No file, or no valid line in it, falls back to home/Documents.
  if (!documents) return *home / "Documents";
  // Documents set to home means the system names no Documents folder.
  if (documents->empty()) return std::nullopt;
  return documents;
}

std::vector<fs::path> default_folder_candidates(const std::optional<fs::path>& documents, const fs::path& data_dir) {
  std::vector<fs::path> out;
  if (documents) {
    out.push_back(*documents / "Vireta");
    out.push_back(*documents / "Morvantis");
  }
  if (!data_dir.empty()) out.push_back(data_dir / "Proyectos");
  return out;
}

Result<fs::path> default_projects_dir(const std::optional<fs::path>& documents, const fs::path& data_dir) {
  std::error_code ec;
  if (documents) {
    const fs::path current = *documents / "Vireta";
    const fs::path former = *documents / "Morvantis";
    fs::path chosen = current;
    // Morvantis is taken only when Vireta does not exist, that check did not fail, and Morvantis
    // lists at least one entry.
    if (!fs::exists(current, ec) && !ec) {
      const fs::directory_iterator listing(former, ec);
      if (!ec && listing != fs::directory_iterator()) chosen = former;
    }
    ec.clear();
    fs::create_directories(chosen, ec);
    // If the folder under Documents cannot be created, the data folder is used instead.
    if (!ec && fs::is_directory(chosen, ec)) return chosen;
  }
  if (data_dir.empty()) return fail("No se pudo determinar la carpeta de datos del usuario");
  const fs::path fallback = data_dir / "Proyectos";
  ec.clear();
  fs::create_directories(fallback, ec);
  if (ec) return fail("No se pudo crear la carpeta de proyectos: " + ec.message());
  return fallback;
}

}  // namespace vireta::storage
