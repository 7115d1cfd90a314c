#include "media/internal/pixel_commands.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "lib/text.h"
#include "media/internal/on_blocking.h"
#include "media/internal/picture_codecs.h"
#include "media/internal/pixel_work.h"
#include "media/internal/png_io.h"
#include "media/internal/prepare.h"
#include "media/internal/raw_develop.h"
#include "media/internal/tiff_picture.h"

namespace vireta::media {

namespace {

// The text that tells the interface to do the work with its own reader.
constexpr std::string_view kFallback = "FALLBACK: ";

// The largest picture file the import takes. Decoding holds about four times
// the file's size at once (the file, its samples, the 8-bit plane and the RGBA
// picture: an uncompressed 16-bit TIFF of N bytes makes N/2 pixels, 2N bytes
// of RGBA), and the whole pixel budget is 1 GiB: a larger file could not fit
// even alone. 256 MiB of 8-bit samples is also 16384 x 16384 pixels, the
// largest canvas the web view draws. The interface refuses the same size
// (interface/images/sizeLimit.ts).
constexpr std::uint64_t kMaxImportBytes = std::uint64_t{256} << 20;
constexpr std::string_view kTooLarge = "TOO_LARGE: ";

// ---- cancellation -------------------------------------------------------------

class Cancellations {
 public:
  void cancel(const std::string& job) {
    std::lock_guard lock(mutex_);
    if (ids_.insert(job).second) order_.push_back(job);
    // Job ids are fresh per run or import; the oldest are forgotten.
    while (order_.size() > 4096) {
      ids_.erase(order_.front());
      order_.pop_front();
    }
  }
  bool cancelled(const std::optional<std::string>& job) const {
    if (!job) return false;
    std::lock_guard lock(mutex_);
    return ids_.count(*job) != 0;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> ids_;
  std::deque<std::string> order_;
};

// ---- the storage commands, called in place -------------------------------------

Answer call(const CommandTable& table, Request req) {
  const auto* command = table.find(req.command);
  if (!command) return Answer::failure(command_not_found(req.command));
  std::promise<Answer> answer;
  auto future = answer.get_future();
  command->run(std::move(req), [&answer](Answer a) { answer.set_value(std::move(a)); });
  return future.get();
}

// Header values travel percent-encoded, as the page sends them.
std::string header_value(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Request json_request(std::string command, Json args) {
  Request req;
  req.command = std::move(command);
  req.args = std::move(args);
  return req;
}

// ---- decoded stored pictures, kept for the tiles of one image ------------------

// A decoded picture with its share of the pixel budget: given back when the
// last holder, the cache or a call working on it, lets the picture go.
struct HeldPicture {
  Rgba picture;
  PixelBudget::Hold hold;
};

class PictureCache {
 public:
  using Decoded = Result<std::shared_ptr<const Rgba>>;

  // The picture under `key` if it is decoded already.
  std::shared_ptr<const Rgba> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    return find_locked(key);
  }

  // Lets go of the least recently used picture that no call works on, other
  // than `keep`; whether there was one.
  bool drop_unused(const std::string& keep = {}) {
    std::shared_ptr<const Rgba> dropped;
    {
      std::lock_guard lock(mutex_);
      for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->first == keep || it->second.use_count() != 1) continue;
        dropped = std::move(it->second);
        entries_.erase(std::next(it).base());
        break;
      }
    }
    // Freed, and its share given back, outside the lock.
    return dropped != nullptr;
  }

  // The picture under `key`, decoded by `decode` on a miss. The tiles of one image are
  // asked for together: a caller that finds the picture being decoded waits for that
  // decode instead of running its own.
  template <class Decode>
  Decoded get(const std::string& key, Decode decode) {
    std::promise<Decoded> mine;
    {
      std::unique_lock lock(mutex_);
      if (auto hit = find_locked(key)) return hit;
      if (auto running = decoding_.find(key); running != decoding_.end()) {
        std::shared_future<Decoded> other = running->second;
        lock.unlock();
        return other.get();
      }
      decoding_.emplace(key, mine.get_future().share());
    }
    Decoded made = fail("");
    try {
      made = decode();
    } catch (...) {
      made = fail("No se pudo decodificar la imagen");
    }
    {
      std::lock_guard lock(mutex_);
      if (made) put_locked(key, *made);
      decoding_.erase(key);
    }
    mine.set_value(made);
    return made;
  }

 private:
  std::shared_ptr<const Rgba> find_locked(const std::string& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first != key) continue;
      entries_.splice(entries_.begin(), entries_, it);
      return it->second;
    }
    return nullptr;
  }
  void put_locked(const std::string& key, std::shared_ptr<const Rgba> picture) {
    entries_.remove_if([&](const auto& e) { return e.first == key; });
    entries_.emplace_front(key, std::move(picture));
    std::size_t bytes = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
      bytes += it->second->pixels.size();
      // The newest stays whatever its size.
      if (it != entries_.begin() && bytes > kBytes) {
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }

  static constexpr std::size_t kBytes = std::size_t{384} << 20;
  std::mutex mutex_;
  std::list<std::pair<std::string, std::shared_ptr<const Rgba>>> entries_;
  std::map<std::string, std::shared_future<Decoded>> decoding_;
};

struct State {
  const CommandTable& table;
  AppContext& app;
  MediaEvents events;
  Cancellations cancellations;
  PictureCache pictures;

  void progress(const std::optional<std::string>& job, const std::string& image, double share) const {
    if (job && events) events(kPixelsProgress, {{"job", *job}, {"image", image}, {"share", share}});
  }
};

// The side of the thumbnail the import answers with: sharp in a grid cell on a
// screen of twice the density.
constexpr std::uint32_t kThumbnailSide = 320;

std::string base64(const Bytes& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += abc[(v >> k) & 63];
  }
  if (i < bytes.size()) {
    const std::uint32_t v = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// ---- import -------------------------------------------------------------------

std::string lower_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  std::string ext(dot == std::string_view::npos ? name : name.substr(dot + 1));
  for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return ext;
}

bool is_raw_name(std::string_view name) {
  static const std::set<std::string, std::less<>> raw = {"raw", "dng", "cr2", "nef", "nrw", "arw",
                                                         "orf", "rw2", "raf", "pef", "srw"};
  return raw.count(lower_extension(name)) != 0;
}

bool starts(std::span<const std::uint8_t> b, std::initializer_list<std::uint8_t> prefix) {
  return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

struct Decoded {
  Rgba picture;
  int bit_depth = 8;
  std::optional<int> channels;
  std::vector<std::string> channel_names;
  std::optional<double> pixel_size_um;
};

// The decoder the interface would choose: RAW by name, then the first bytes,
// then a TIFF extension. Every TIFF is drawn or refused here; formats the web
// view draws itself (BMP, WebP, GIF) answer a fallback.
Result<Decoded> decode_file(const std::string& name, const Bytes& bytes, const DecodeWatch& watch) {
  const std::span<const std::uint8_t> b(bytes.data(), bytes.size());
  Decoded d;
  if (is_raw_name(name)) {
    auto image = develop_raw_image(bytes, raw_extension(name), std::filesystem::temp_directory_path(), watch);
    if (!image) return fail(image.error());
    d.picture = {image->width, image->height, std::vector<std::uint8_t>(std::size_t{image->width} * image->height * 4)};
    const auto& rgb = image->pixels;
    auto& rgba = d.picture.pixels;
    parallel_rows(
        std::size_t{image->width} * image->height,
        [&](std::size_t s, std::size_t e) {
          for (std::size_t i = s; i < e; ++i) {
            rgba[i * 4] = rgb[i * 3];
            rgba[i * 4 + 1] = rgb[i * 3 + 1];
            rgba[i * 4 + 2] = rgb[i * 3 + 2];
            rgba[i * 4 + 3] = 255;
          }
        },
        1 << 16);
    return d;
  }
  const bool tiff = starts(b, {0x49, 0x49, 0x2a, 0x00}) || starts(b, {0x4d, 0x4d, 0x00, 0x2a});
  const bool png = starts(b, {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a});
  const bool jpeg = starts(b, {0xff, 0xd8, 0xff});
  const std::string ext = lower_extension(name);
  if (tiff || (!png && !jpeg && (ext == "tif" || ext == "tiff"))) {
    // Another known picture format under a TIFF name goes to the web view.
    const bool other = !tiff && (starts(b, {'R', 'I', 'F', 'F'}) || starts(b, {'G', 'I', 'F', '8'}) ||
                                 (starts(b, {'B', 'M'}) && b.size() >= 26));
    if (!other) {
      auto t = read_tiff(b, watch);
      if (!t) return fail(t.error().text);
      d.picture = {t->width, t->height, std::move(t->rgba)};
      d.bit_depth = t->bit_depth;
      d.channels = t->channels;
      d.channel_names = std::move(t->channel_names);
      d.pixel_size_um = t->pixel_size_um;
      return d;
    }
  }
  if (png || jpeg) {
    // What libpng or libjpeg cannot read, the web view may still draw; a picture
    // refused for its size, or for declaring more than the file holds, is refused for good.
    auto picture = read_picture(b, watch);
    if (!picture)
      return fail((picture.error().fallback ? std::string(kFallback) : std::string()) + picture.error().text);
    d.picture = std::move(*picture);
    return d;
  }
  return fail(std::string(kFallback) + "formato del visor web");
}

struct ImportCall {
  std::string root, project, image, name;
  std::optional<std::string> path;
  std::optional<std::string> job;
  Bytes body;
  std::function<bool()> abandoned;  // the request's
};

Result<ImportCall> import_call(Request& req) {
  ImportCall c;
  c.abandoned = req.abandoned;
  if (req.raw) {
    for (auto [key, field] :
         {std::pair{"x-root", &c.root}, {"x-project", &c.project}, {"x-image", &c.image}, {"x-name", &c.name}}) {
      auto v = required_header(req, key);
      if (!v) return fail(v.error());
      *field = std::move(*v);
    }
    c.job = optional_header(req, "x-job");
    c.body = std::move(req.body);
    return c;
  }
  auto args = args_of<std::string, std::string, std::string, std::string>(req, "root", "project", "image", "path");
  if (!args) return fail(args.error());
  std::tie(c.root, c.project, c.image, *(c.path = std::string())) = std::move(*args);
  auto job = arg<std::optional<std::string>>(req, "job");
  if (!job) return fail(job.error());
  c.job = std::move(*job);
  const std::size_t slash = c.path->find_last_of("/\\");
  c.name = slash == std::string::npos ? *c.path : c.path->substr(slash + 1);
  return c;
}

Answer import_image(State& s, ImportCall c) {
  // The page's cancel, or a page gone before the answer: either way no record will name the picture.
  const auto stopped = [&] { return s.cancellations.cancelled(c.job) || (c.abandoned && c.abandoned()); };
  if (stopped()) return Answer::failure(std::string(kCancelled));
  Bytes bytes;
  if (c.path) {
    // The file is measured before it is opened; one read, into the buffer decoded.
    Answer read = call(s.table, json_request("read_local_file", {{"path", *c.path}, {"maxBytes", kMaxImportBytes}}));
    if (read.kind == Answer::Kind::error) {
      if (read.error.starts_with(kTooLarge)) read.error.erase(0, kTooLarge.size());
      return read;
    }
    bytes = std::move(read.bytes);
  } else {
    if (c.body.size() > kMaxImportBytes)
      return Answer::failure("El archivo pesa " + size_text(c.body.size()) + "; se admiten hasta " +
                             size_text(kMaxImportBytes));
    bytes = std::move(c.body);
  }
  // The shares follow what each step costs a large microscope picture.
  s.progress(c.job, c.image, 0.1);
  // Decoding holds a few copies of the picture: the decoder tells how much once it
  // has read the header, and waits here for that share of the budget.
  PixelBudget::Hold hold;
  DecodeWatch watch;
  watch.holding = [&](std::uint64_t working) {
    hold = PixelBudget::shared().take(static_cast<std::size_t>(std::min<std::uint64_t>(working, SIZE_MAX)),
                                      [&] { return s.pictures.drop_unused(); });
  };
  watch.cancelled = stopped;
  auto decoded = decode_file(c.name, bytes, watch);
  if (stopped()) return Answer::failure(std::string(kCancelled));
  if (!decoded) return Answer::failure(decoded.error());
  Bytes().swap(bytes);
  s.progress(c.job, c.image, 0.5);
  if (stopped()) return Answer::failure(std::string(kCancelled));
  const Rgba& picture = decoded->picture;
  auto png = encode_png_fast(picture.pixels, picture.width, picture.height, watch.cancelled);
  if (!png) return Answer::failure(png.error());
  if (stopped()) return Answer::failure(std::string(kCancelled));
  auto thumbnail = thumbnail_png(picture, kThumbnailSide);
  if (!thumbnail) return Answer::failure(thumbnail.error());
  s.progress(c.job, c.image, 0.85);
  if (stopped()) return Answer::failure(std::string(kCancelled));
  const std::size_t png_bytes = png->size();
  Request write;
  write.command = "write_image";
  write.raw = true;
  write.body = std::move(*png);
  write.headers = {
      {"x-root", header_value(c.root)}, {"x-project", header_value(c.project)}, {"x-image", header_value(c.image)}};
  // The write stops too, before the file takes its name.
  write.abandoned = stopped;
  Answer written = call(s.table, std::move(write));
  if (stopped()) {
    // Heard once the file had its name: the image id is this import's own, so the file goes.
    if (written.kind != Answer::Kind::error)
      call(s.table, json_request("delete_image", {{"root", c.root}, {"project", c.project}, {"image", c.image}}));
    return Answer::failure(std::string(kCancelled));
  }
  if (written.kind == Answer::Kind::error) return written;

  Json record = {{"width", picture.width},
                 {"height", picture.height},
                 {"bitDepth", decoded->bit_depth},
                 {"bytes", png_bytes},
                 {"thumbnail", base64(*thumbnail)}};
  if (decoded->channels) record["channels"] = *decoded->channels;
  if (!decoded->channel_names.empty()) record["channelNames"] = decoded->channel_names;
  if (decoded->pixel_size_um) record["pixelSizeUm"] = *decoded->pixel_size_um;
  return Answer::json(std::move(record));
}

// ---- preparation ------------------------------------------------------------------

Result<DisplayTables> display_tables(const Json& d) {
  DisplayTables t;
  const auto table = [](const Json& v, std::array<std::uint8_t, 256>& out) -> bool {
    if (!v.is_array() || v.size() != 256) return false;
    for (std::size_t i = 0; i < 256; ++i) {
      if (!v[i].is_number_integer() || v[i].get<int>() < 0 || v[i].get<int>() > 255) return false;
      out[i] = static_cast<std::uint8_t>(v[i].get<int>());
    }
    return true;
  };
  const Json& levels = d.contains("levels") ? d["levels"] : Json();
  if (!levels.is_array() || levels.size() != 3) return fail("Ajustes de imagen inválidos");
  for (int c = 0; c < 3; ++c)
    if (!table(levels[c], t.levels[c])) return fail("Ajustes de imagen inválidos");
  if (d.contains("weights")) {
    const Json& w = d["weights"];
    const Json& out = d.contains("out") ? d["out"] : Json();
    if (!w.is_array() || w.size() != 3 || !out.is_array() || out.size() != 3)
      return fail("Ajustes de imagen inválidos");
    for (int c = 0; c < 3; ++c) {
      if (!w[c].is_number() || !table(out[c], t.out[c])) return fail("Ajustes de imagen inválidos");
      t.weights[c] = w[c].get<double>();
    }
    t.mixed = true;
  }
  return t;
}

// Math.round of the web: the nearest whole number, halves upward.
double js_round(double x) {
  const double f = std::floor(x);
  return x - f >= 0.5 ? f + 1 : f;
}

struct Geometry {
  Region source;
  std::uint32_t width = 1, height = 1;
};

// A region is sent with its longer side at most `max_side`, never enlarged.
Geometry sent_geometry(const Region& r, double max_side) {
  const double s = std::min(1.0, max_side / std::max(r.w, r.h));
  return {r, static_cast<std::uint32_t>(std::max(1.0, js_round(r.w * s))),
          static_cast<std::uint32_t>(std::max(1.0, js_round(r.h * s)))};
}

// An example crop: the box grown by `pad` on each side and clipped to the
// picture, shrunk to `max` or enlarged towards 96 px (at most 4 times); the
// same arithmetic as the interface's crop geometry.
Geometry crop_geometry(double W, double H, const Region& box, double pad, double max) {
  const double bw = box.w * W, bh = box.h * H;
  const double left = std::max(0.0, box.x * W - bw * pad);
  const double top = std::max(0.0, box.y * H - bh * pad);
  const double right = std::min(W, (box.x + box.w) * W + bw * pad);
  const double bottom = std::min(H, (box.y + box.h) * H + bh * pad);
  const double sw = std::max(1.0, right - left), sh = std::max(1.0, bottom - top);
  const double longer = std::max(sw, sh);
  double s0 = std::min(1.0, max / longer);
  if (!(s0 > 0)) s0 = 1;
  const double s = std::max(s0, std::min(4.0, 96 / longer));
  return {{left, top, sw, sh},
          static_cast<std::uint32_t>(std::max(1.0, js_round(sw * s))),
          static_cast<std::uint32_t>(std::max(1.0, js_round(sh * s)))};
}

Result<Region> region_arg(const Json& r) {
  try {
    return Region{r.at("x").get<double>(), r.at("y").get<double>(), r.at("w").get<double>(), r.at("h").get<double>()};
  } catch (const Json::exception&) {
    return fail("Región inválida");
  }
}

Answer prepare_picture(State& s, const Request& req) {
  auto args = args_of<std::string, std::string, std::string, double>(req, "root", "project", "image", "quality");
  if (!args) return Answer::failure(args.error());
  const auto& [root, project, image, quality] = *args;
  auto job = arg<std::optional<std::string>>(req, "job");
  if (!job) return Answer::failure(job.error());
  auto max_side = arg<std::optional<double>>(req, "maxSide");
  auto pad = arg<std::optional<double>>(req, "pad");
  auto max_crop = arg<std::optional<double>>(req, "max");
  if (!max_side || !pad || !max_crop) return Answer::failure("Argumentos inválidos");
  if (!(quality >= 0 && quality <= 1)) return Answer::failure("Calidad inválida");
  const auto given = [&](const char* key) { return req.args.contains(key) && !req.args[key].is_null(); };
  std::optional<DisplayTables> display;
  if (given("display")) {
    auto t = display_tables(req.args["display"]);
    if (!t) return Answer::failure(t.error());
    display = *t;
  }
  const auto cancelled = [&] { return s.cancellations.cancelled(*job); };
  if (cancelled()) return Answer::failure(std::string(kCancelled));
  const auto geometry_of = [&](double W, double H) -> Result<Geometry> {
    Geometry g;
    if (given("box")) {
      auto box = region_arg(req.args["box"]);
      if (!box) return fail(box.error());
      g = crop_geometry(W, H, *box, pad->value_or(0.25), max_crop->value_or(160));
    } else if (given("region")) {
      auto region = region_arg(req.args["region"]);
      if (!region) return fail(region.error());
      const Region& r = *region;
      if (!(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= W && r.y + r.h <= H))
        return fail("Región inválida");
      g = sent_geometry(r, max_side->value_or(1536));
    } else {
      g = sent_geometry({0, 0, W, H}, max_side->value_or(1536));
    }
    if (g.width > 16384 || g.height > 16384 || !(g.source.w > 0 && g.source.h > 0)) return fail("Región inválida");
    return g;
  };

  Answer read = call(s.table, json_request("read_image", {{"root", root}, {"project", project}, {"image", image}}));
  if (read.kind == Answer::Kind::error) return read;
  auto header = check_picture_header({read.bytes.data(), read.bytes.size()});
  if (!header) return Answer::failure(header.error());
  // Keyed by the file's contents too: an image replaced under its id is decoded anew.
  const std::string key = root + '\n' + project + '\n' + image + '\n' + std::to_string(read.bytes.size()) + '\n' +
                          std::to_string(crc32(0, read.bytes.data(), static_cast<uInt>(read.bytes.size())));
  // What the preparation holds beside the picture, for its sides as the header
  // gives them or as its orientation turns them: the scaling, the RGB and the JPEG.
  std::uint64_t working = 0;
  for (const auto& [w, h] : {std::pair{header->width, header->height}, std::pair{header->height, header->width}}) {
    if (auto g = geometry_of(w, h))
      working = std::max(
          working, resample_bytes(w, h, g->source, g->width, g->height) + std::uint64_t{g->width} * g->height * 4);
  }

  // The budget is taken before the picture is used: a call that waits holds no
  // picture, so that another may let that picture go to make room.
  std::shared_ptr<const Rgba> picture;
  PixelBudget::Hold hold;
  for (;;) {
    if (cancelled()) return Answer::failure(std::string(kCancelled));
    picture = s.pictures.find(key);
    const std::uint64_t want = working + (picture ? 0 : header->working);
    if (auto taken = PixelBudget::shared().try_take(static_cast<std::size_t>(std::min<std::uint64_t>(want, SIZE_MAX)),
                                                    picture ? picture->pixels.size() : 0)) {
      hold = std::move(*taken);
      break;
    }
    picture.reset();
    if (!s.pictures.drop_unused(key)) PixelBudget::shared().wait_for_room();
  }
  if (!picture) {
    auto decoded = s.pictures.get(key, [&]() -> PictureCache::Decoded {
      DecodeWatch watch;
      watch.cancelled = cancelled;
      auto made = decode_picture({read.bytes.data(), read.bytes.size()}, watch);
      if (!made) return fail(made.error());
      auto held = std::make_shared<HeldPicture>();
      held->picture = std::move(*made);
      held->hold = hold.split(held->picture.pixels.size());
      return std::shared_ptr<const Rgba>(held, &held->picture);
    });
    if (!decoded) return Answer::failure(decoded.error());
    picture = std::move(*decoded);
  }
  Bytes().swap(read.bytes);
  const Rgba& p = *picture;
  auto g = geometry_of(p.width, p.height);
  if (!g) return Answer::failure(g.error());
  if (cancelled()) return Answer::failure(std::string(kCancelled));
  auto pixels = resample_region(p, g->source, g->width, g->height);
  if (display) apply_display(pixels, *display);
  auto jpeg = encode_jpeg(rgb_over_black(pixels), g->width, g->height, static_cast<int>(js_round(quality * 100)));
  if (!jpeg) return Answer::failure(jpeg.error());
  return Answer::raw(std::move(*jpeg));
}

}  // namespace

void register_pixel_commands(CommandTable& table, AppContext& app, MediaEvents events) {
  auto state = std::shared_ptr<State>(new State{table, app, std::move(events), {}, {}});
  table.add_raw_async("import_image", kFileBodyLimit, [state](Request req, Reply reply) {
    auto c = import_call(req);
    if (!c) return reply(Answer::failure(c.error()));
    on_blocking(state->app.runtime, std::move(reply),
                [state, c = std::move(*c)]() mutable { return import_image(*state, std::move(c)); });
  });
  table.add_async("prepare_picture", [state](Request req, Reply reply) {
    on_blocking(state->app.runtime, std::move(reply),
                [state, req = std::move(req)]() { return prepare_picture(*state, req); });
  });
  table.add("pixels_cancel", [state](const Request& req) {
    auto job = arg<std::string>(req, "job");
    if (!job) return Answer::failure(job.error());
    state->cancellations.cancel(*job);
    return Answer::null();
  });
}

}  // namespace vireta::media
