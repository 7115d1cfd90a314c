#include <algorithm>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "storage/internal/json_spans.h"
#include "storage/internal/json_text.h"

namespace vireta::storage {

// print_project_json_to's form from the slices: the same layout, with the
// members of each object put in the order (and with the duplicates dropped)
// that nlohmann's std::map would have given them.
//
// A large array (the images of an analysis, the detections of an image) is
// printed by several threads, each a run of its elements into its own text;
// the texts go to the writer in order, so the bytes are the same.
class JsonSpans::Printer : public ProjectJsonOut {
 public:
  Printer(const JsonSpans& spans, const ChunkWriter& write, bool may_split)
      : ProjectJsonOut(write), s_(spans), may_split_(may_split) {}
  Printer(const JsonSpans& spans, const ChunkWriter& write, std::string buffer)
      : ProjectJsonOut(write, std::move(buffer)), s_(spans), may_split_(false) {}

  bool value(Index node, std::size_t depth) {
    const Node& n = s_.nodes_[node];
    switch (n.kind()) {
      case Kind::object: return object(node, depth + 1);
      case Kind::array: return array(node, depth + 1);
      case Kind::plain:
      case Kind::decoded: string(node); return true;
      case Kind::integer:
      case Kind::literal: out_.append(s_.text_, n.at, n.length()); return true;
      case Kind::floating: append_json_double(out_, s_.floats_[n.at]); return true;
    }
    return false;
  }

 private:
  struct Member {
    std::string_view key;  // decoded
    Index key_node;        // the value follows it; also the member's position
  };

  bool object(Index node, std::size_t depth) {
    if (!enter(depth)) return false;
    const Index end = s_.nodes_[node].at;
    if (node + 1 == end) {
      out_ += "{}";
      return true;
    }
    // The members of the objects being printed share one vector, each object
    // its range at the end, so no object allocates its own.
    const std::size_t base = members_.size();
    for (Index k = node + 1; k < end; k = s_.next(k + 1)) members_.push_back({s_.string_value(k), k});
    const std::size_t stop = members_.size();
    // Byte order of the keys (std::string's, unsigned), equal keys in the
    // order written, of which only the last is printed: std::map's keeping.
    std::sort(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end(),
              [](const Member& a, const Member& b) {
                const int c = a.key.compare(b.key);
                return c != 0 ? c < 0 : a.key_node < b.key_node;
              });
    out_ += '{';
    bool first = true;
    for (std::size_t m = base; m < stop; ++m) {
      if (m + 1 < stop && members_[m + 1].key == members_[m].key) continue;
      const Index key = members_[m].key_node;  // members_ may grow below
      out_ += first ? "\n" : ",\n";
      first = false;
      indent(depth);
      string(key);
      out_ += ": ";
      if (!value(key + 1, depth) || !maybe_flush()) return false;
    }
    members_.resize(base);
    out_ += '\n';
    indent(depth - 1);
    out_ += '}';
    return true;
  }

  bool array(Index node, std::size_t depth) {
    if (!enter(depth)) return false;
    const Index end = s_.nodes_[node].at;
    if (node + 1 == end) {
      out_ += "[]";
      return true;
    }
    if (may_split_ && end - node >= kSplitNodes && s_.next(node + 1) != end) return split_array(node, depth);
    out_ += '[';
    bool first = true;
    for (Index e = node + 1; e < end; e = s_.next(e)) {
      out_ += first ? "\n" : ",\n";
      first = false;
      indent(depth);
      if (!value(e, depth) || !maybe_flush()) return false;
    }
    out_ += '\n';
    indent(depth - 1);
    out_ += ']';
    return true;
  }

  // Arrays of fewer nodes than this are printed by one thread; a run of
  // elements handed to another thread holds about kRunNodes nodes.
  static constexpr Index kSplitNodes = 1 << 18;
  static constexpr Index kRunNodes = 1 << 16;

  // One run of elements [first, stop) printed as array() prints them, the
  // first one led by ",\n" unless it opens the array, into `text`: a buffer of
  // an earlier run, so the pages stay mapped. Allocating and freeing megabytes
  // per run made the kernel's copy into the file several times slower while
  // other threads of the process ran (every unmap stops them all).
  static Result<std::string> print_run(const JsonSpans& spans, Index first, Index stop, bool opens, std::size_t depth,
                                       std::string text) {
    const ChunkWriter unused = [](std::string_view) -> Result<void> { return {}; };
    Printer printer(spans, unused, std::move(text));
    for (Index e = first; e < stop; e = spans.next(e)) {
      printer.out_ += e == first && opens ? "\n" : ",\n";
      printer.indent(depth);
      if (!printer.value(e, depth)) return fail(printer.error());
    }
    return std::move(printer.out_);
  }

  bool split_array(Index node, std::size_t depth) {
    const Index end = s_.nodes_[node].at;
    std::vector<std::pair<Index, Index>> runs;
    for (Index first = node + 1; first < end;) {
      Index stop = first;
      while (stop < end && stop - first < kRunNodes) stop = s_.next(stop);
      runs.emplace_back(first, stop);
      first = stop;
    }
    out_ += '[';
    if (!flush()) return false;
    // At most `lanes` runs are printed ahead of the one being written, so the
    // texts waiting in memory stay a few megabytes whatever the project's size.
    const std::size_t lanes = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
    std::vector<std::future<Result<std::string>>> ahead;
    std::vector<std::string> spare;  // texts already written, their capacity kept
    std::size_t started = 0;
    const auto start_next = [&] {
      const auto [first, stop] = runs[started];
      std::string text;
      if (!spare.empty()) {
        text = std::move(spare.back());
        spare.pop_back();
      }
      // Without a thread to spare, a run is printed when its turn comes.
      ahead.push_back(std::async(std::launch::async | std::launch::deferred, print_run, std::cref(s_), first, stop,
                                 started == 0, depth, std::move(text)));
      ++started;
    };
    bool ok = true;
    for (std::size_t written = 0; written < runs.size() && (ok || written < started); ++written) {
      while (ok && started < runs.size() && started < written + lanes) start_next();
      Result<std::string> text = ahead[written].get();
      if (ok && !text) ok = failed(text.error());
      if (ok) {
        out_.swap(*text);
        ok = flush();
        out_.swap(*text);
        spare.push_back(std::move(*text));
      }
    }
    out_.clear();
    out_.reserve(kChunk + 4096);
    if (!ok) return false;
    out_ += '\n';
    indent(depth - 1);
    out_ += ']';
    return true;
  }

  void string(Index node) {
    const Node& n = s_.nodes_[node];
    if (n.kind() == Kind::plain) {
      // The reader checked the bytes: UTF-8 with nothing to escape, since
      // quotes, backslashes and control characters come only escaped.
      out_ += '"';
      out_.append(s_.text_, n.at, n.length());
      out_ += '"';
    } else {
      // Decoded from valid UTF-8 and \u escapes: always UTF-8 itself.
      (void)append_json_string(out_, s_.string_value(node));
    }
  }

  const JsonSpans& s_;
  const bool may_split_;
  std::vector<Member> members_;
};

Result<void> JsonSpans::print_to(Index node, const ChunkWriter& write) const {
  Printer printer(*this, write, true);
  if (!printer.value(node, 0) || !printer.flush()) return fail(printer.error());
  return {};
}

}  // namespace vireta::storage
