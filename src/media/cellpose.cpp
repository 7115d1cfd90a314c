/*
 * Runs Cellpose as a child of the user's Python interpreter, always inside a fresh private
 * temporary folder. The PrivateDir destructor removes that folder on every return path. The check
 * run asks the interpreter for the installed cellpose version. The segmentation run writes the
 * image into the folder, runs the command-line tool with its output sent there, lists the folder,
 * and turns the first mask found into boxes. The model and diameter validators and the argument
 * builder are kept apart so parameters are checked before they reach the argument vector. Failure
 * texts are the Spanish ones the interface shows.
 */
#include "media/internal/cellpose.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "lib/text.h"
#include "media/internal/work_leftovers.h"
#include "platform/child_process.h"

namespace vireta::media {

namespace fs = std::filesystem;
using platform::ChildOutcome;
using platform::run_child;

namespace {

// Prints the installed distribution's version. When cellpose is absent, the lookup raises and the
// interpreter exits non-zero.
constexpr std::string_view kVersionScript = "import importlib.metadata as m; print(m.version('cellpose'))";

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// Returns an empty string for an all-blank input.
std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(first, last - first + 1));
}

// A private folder, removed with its contents when the run ends. Python puts
// its working folder first on the module path, so the child never runs where
// a stray "cellpose.py" could stand in for the real package.
struct PrivateDir {
  fs::path path;
  ~PrivateDir() {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// path is set only after mkdtemp succeeds, so a failed creation leaves the destructor nothing to
// remove.
Result<void> make_private_dir(PrivateDir& dir, std::string_view prefix) {
  // The pid in the name lets a later start remove the folder a killed run left.
  std::string name = (fs::temp_directory_path() / work_temp_stem(prefix)).string() + "XXXXXX";
  if (!::mkdtemp(name.data())) return fail(std::strerror(errno));
  dir.path = name;
  return {};
}

Result<void> write_new_file(const fs::path& path, const Bytes& bytes) {
  // O_EXCL with O_NOFOLLOW makes the open fail when anything, a symlink included, already stands
  // at the path. The file is readable by its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried, and short writes go on from the count written so far.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is kept before close, which may overwrite it.
      const int e = errno;
      ::close(fd);
      return fail(std::strerror(e));
    }
    done += static_cast<size_t>(n);
  }
  // An error that surfaces only at close still fails the write.
  if (::close(fd) != 0) return fail(std::strerror(errno));
  return {};
}

}  // namespace

bool valid_model(std::string_view model) {
  if (model.empty()) return false;
  for (char c : model) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

Result<void> check_model(const std::string& model) {
  if (valid_model(model)) return {};
  // A model that is not a plain name must be an absolute path. It cannot then read as an option,
  // and a NUL byte would cut c_str short.
  if (!model.starts_with('/') || model.find('\0') != std::string::npos) return fail("Parámetros de Cellpose inválidos");
  const auto unreadable = [&model](std::string_view why) {
    return "No se puede leer el modelo de Cellpose «" + utf8_lossy(model) + "»: " + std::string(why);
  };
  // Looked at, never opened: a device or a pipe named here is not touched.
  struct stat st {};
  // stat follows symbolic links, so a link to a readable regular file passes.
  if (::stat(model.c_str(), &st) != 0) return fail(unreadable(std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return fail(unreadable("no es un archivo"));
  if (::access(model.c_str(), R_OK) != 0) return fail(unreadable(std::strerror(errno)));
  return {};
}

// Examples: "30", "-1.5e3", ".5" and "5." pass; "", ".", "1e" and " 3" fail.
bool valid_diameter(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // mantissa counts digits on both sides of the point, so at least one digit is needed somewhere.
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// Each value is one vector element, so model and diameter reach the interpreter as single
// arguments with no shell in between.
std::vector<std::string> segment_arguments(const CellposeParams& p, const fs::path& image, const fs::path& out_dir) {
  std::vector<std::string> args = {"-m",        "cellpose",      "--image_path", image.string(), "--pretrained_model",
                                   p.model,     "--diameter",    p.diameter,     "--save_png",   "--no_npy",
                                   "--savedir", out_dir.string()};
  if (p.use_gpu) args.emplace_back("--use_gpu");
  return args;
}

// Example: "a\r\nb\rc\n" with lines = 2 yields "b\nc". A trailing line break adds no empty line,
// and lines = 0 yields "". The views point into text, which outlives the deque.
std::string error_tail(std::string_view stream, size_t lines) {
  const std::string text = utf8_lossy(stream);
  std::deque<std::string_view> kept;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find_first_of("\r\n");
    kept.push_back(rest.substr(0, end));
    if (kept.size() > lines) kept.pop_front();
    if (end == std::string_view::npos) break;
    const size_t next = rest.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    rest = rest.substr(next);
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '\n';
    out += kept[i];
  }
  return out;
}

std::optional<fs::path> find_mask_file(const std::vector<fs::path>& listing) {
  for (const auto& p : listing) {
    if (p.native().ends_with(kMaskEnding)) return p;
  }
  return std::nullopt;
}

Result<std::string> cellpose_check_run(std::string python, std::chrono::milliseconds timeout, std::stop_token stop) {
  // A blank interpreter setting falls back to "python3".
  if (is_blank(python)) python = "python3";
  const auto not_found = [&python](std::string_view why) {
    return "No se encontró Python en «" + python + "»: " + std::string(why);
  };
  PrivateDir dir;
  if (auto made = make_private_dir(dir, kCheckPrefix); !made) return fail(not_found(made.error()));
  auto run = run_child({python, {"-c", std::string(kVersionScript)}, dir.path, timeout, std::move(stop)});
  if (!run) return fail(not_found(run.error()));
  switch (run->status) {
    case ChildOutcome::Status::timed_out:
    case ChildOutcome::Status::stopped: return fail("Python tardó demasiado en responder");
    // Death by a signal gets the same text as a non-zero exit.
    case ChildOutcome::Status::signalled:
      return fail("Python funciona, pero Cellpose no está instalado (pip install cellpose)");
    case ChildOutcome::Status::exited: break;
  }
  if (run->exit_code != 0) return fail("Python funciona, pero Cellpose no está instalado (pip install cellpose)");
  return trim(utf8_lossy(run->out));
}

Result<SegmentationResult> cellpose_segment_run(const Bytes& image, const CellposeParams& p,
                                                std::chrono::milliseconds timeout, std::stop_token stop) {
  PrivateDir dir;
  if (auto made = make_private_dir(dir, kCellposePrefix); !made) return fail(made.error());
  const fs::path input = dir.path / kInputName;
  if (auto written = write_new_file(input, image); !written) return fail(written.error());

  auto run = run_child({p.python, segment_arguments(p, input, dir.path), dir.path, timeout, std::move(stop)});
  if (!run) return fail("No se pudo ejecutar Python: " + run.error());
  // A stop request and a timeout both give this text.
  if (run->status == ChildOutcome::Status::timed_out || run->status == ChildOutcome::Status::stopped)
    return fail("Cellpose tardó más de 15 minutos");
  if (run->status != ChildOutcome::Status::exited || run->exit_code != 0)
    return fail("Cellpose falló: " + error_tail(run->err));

  std::vector<fs::path> listing;
  std::error_code ec;
  fs::directory_iterator it(dir.path, ec);
  if (ec) return fail(ec.message());
  // An error while iterating ends the listing quietly, and the entries gathered so far are still
  // searched.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    listing.push_back(it->path());
  }
  const auto mask = find_mask_file(listing);
  if (!mask) return fail("Cellpose no generó la máscara (¿versión sin --save_png?)");
  // The mask is read before dir goes out of scope, so the file still exists while it is scanned.
  return mask_to_boxes(*mask);
}

}  // namespace vireta::media
