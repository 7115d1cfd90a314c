/*
 * Registers the media commands. Each handler checks its request on the calling thread and replies
 * with a failure at once if a check fails. Otherwise it moves what the work needs into a job that
 * on_blocking runs on the runtime's blocking pool, and that job's Answer becomes the reply.
 * Registration also queues the removal of stale temporary work on that pool, and registers the
 * pixel commands last.
 */
#include "media/media_commands.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "lib/test_seams.h"
#include "media/internal/cellpose.h"
#include "media/internal/on_blocking.h"
#include "media/internal/pixel_commands.h"
#include "media/internal/raw_develop.h"
#include "media/internal/work_leftovers.h"
#include "platform/path_text.h"
#include "platform/processes.h"

namespace vireta {

namespace {

using media::on_blocking;
using std::chrono::milliseconds;

// When the test seam gives a value, it replaces the normal timeout of both Cellpose runs.
milliseconds timeout_or(milliseconds normal) { return test_millis("VIRETA_TEST_CELLPOSE_TIMEOUT_MS").value_or(normal); }

void decode_raw(AppContext& app, Request req, Reply reply) {
  auto body = raw_body(req);
  if (!body) return reply(Answer::failure(body.error()));
  // Without an x-name header, the name "imagen.raw" gives the extension "raw". The name is checked
  // before its extension is taken.
  const std::string name = optional_header(req, "x-name").value_or("imagen.raw");
  if (auto ok = check_path_text(name); !ok) return reply(Answer::failure(ok.error()));
  on_blocking(app.runtime, std::move(reply), [bytes = std::move(*body), ext = media::raw_extension(name)]() -> Answer {
    auto png = media::develop_raw(bytes, ext, std::filesystem::temp_directory_path());
    if (!png) return Answer::failure(png.error());
    return Answer::raw(std::move(*png));
  });
}

void cellpose_check(AppContext& app, Request req, Reply reply) {
  auto python = arg<std::string>(req, "python");
  if (!python) return reply(Answer::failure(python.error()));
  if (auto ok = check_path_text(*python); !ok) return reply(Answer::failure(ok.error()));
  on_blocking(app.runtime, std::move(reply), [python = std::move(*python)]() -> Answer {
    auto version = media::cellpose_check_run(python, timeout_or(media::kCheckTimeout));
    if (!version) return Answer::failure(version.error());
    return Answer::json(*version);
  });
}

void cellpose_segment(AppContext& app, Request req, Reply reply) {
  auto body = raw_body(req);
  if (!body) return reply(Answer::failure(body.error()));
  media::CellposeParams p;
  // A header that is missing or holds only whitespace falls back. Example: an x-python of " "
  // gives "python3".
  const auto or_default = [](std::optional<std::string> v, std::string_view fallback) {
    return v && v->find_first_not_of(" \t\r\n\f\v") != std::string::npos ? std::move(*v) : std::string(fallback);
  };
  p.python = or_default(optional_header(req, "x-python"), "python3");
  if (auto ok = check_path_text(p.python); !ok) return reply(Answer::failure(ok.error()));
  p.model = or_default(optional_header(req, "x-model"), "cyto3");
  p.diameter = optional_header(req, "x-diameter").value_or("0");
  // Only the exact text "1" turns the GPU on; any other value, such as "true", leaves it off.
  p.use_gpu = optional_header(req, "x-gpu") == "1";
  // The model and the diameter are checked before any child process starts, so a bad value costs
  // no run.
  if (auto model = media::check_model(p.model); !model) return reply(Answer::failure(model.error()));
  if (!media::valid_diameter(p.diameter)) return reply(Answer::failure("Parámetros de Cellpose inválidos"));
  on_blocking(app.runtime, std::move(reply), [image = std::move(*body), p = std::move(p)]() -> Answer {
    auto result = media::cellpose_segment_run(image, p, timeout_or(media::kSegmentTimeout));
    if (!result) return Answer::failure(result.error());
    return Answer::json(media::to_json(*result));
  });
}

}  // namespace

void register_media_commands(CommandTable& table, AppContext& app, MediaEvents events) {
  // What killed RAW imports and Cellpose runs left, a RAW copy up to the import limit.
  app.runtime.blocking([] {
    // The error_code form stops a missing temporary folder from throwing on the pool; in that case
    // nothing is removed.
    std::error_code ec;
    const auto temp_root = std::filesystem::temp_directory_path(ec);
    if (!ec) media::remove_work_leftovers(temp_root, [](std::uint64_t pid) { return process_started(pid); });
  });
  // Every handler captures app by reference, so app must outlive every call the table makes to
  // them.
  table.add_raw_async("decode_raw", kFileBodyLimit,
                      [&app](Request req, Reply reply) { decode_raw(app, std::move(req), std::move(reply)); });
  table.add_async("cellpose_check",
                  [&app](Request req, Reply reply) { cellpose_check(app, std::move(req), std::move(reply)); });
  table.add_raw_async("cellpose_segment", kFileBodyLimit,
                      [&app](Request req, Reply reply) { cellpose_segment(app, std::move(req), std::move(reply)); });
  media::register_pixel_commands(table, app, std::move(events));
}

}  // namespace vireta
