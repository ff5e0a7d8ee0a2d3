// The candidate search's walk: a parallel walk that tests each file whose
// name passes, and sends kept files to the page as it finds them.
#include <fcntl.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/crypto/crypto.h"
#include "base/json/writer.h"
#include "base/text/text.h"
#include "penwick/src/findfiles/findfiles.h"
#include "penwick/src/findfiles/folding.h"
#include "penwick/src/lib/args.h"
#include "platform/walk/walk.h"

namespace penwick {

namespace crypto = tramsel::base::crypto;
namespace json = tramsel::base::json;
namespace text = tramsel::base::text;
namespace walk = tramsel::platform::walk;
using tramsel::platform::shell::StreamChannel;

namespace {

// How much nicer than the window's threads the walking threads are: the page
// reads and draws the results on those while the walk runs.
constexpr int kWalkerNice = 5;

// The processors this process may run on (fewer than the machine's when it
// is pinned to some), at most 12; 4 when unknown.
std::size_t walker_threads(std::size_t asked) {
  if (asked) return std::min<std::size_t>(asked, 64);
  cpu_set_t set;
  unsigned n = sched_getaffinity(0, sizeof set, &set) == 0 ? unsigned(CPU_COUNT(&set)) : std::thread::hardware_concurrency();
  return n == 0 ? 4 : std::min(n, 12u);
}

// The segments below `root` of a path under it, repaired to valid text; none when it is not below.
std::optional<std::vector<std::string>> segments_below(const std::string& root, const std::string& path) {
  std::string prefix = root.empty() || root.back() != '/' ? root + "/" : root;
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::vector<std::string> out;
  std::string_view rest = std::string_view(path).substr(prefix.size());
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty()) out.push_back(text::to_valid_utf8(part));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

// Gathers kept files into batches for the page: one message for many files,
// sent once it is large or old enough, so results arrive as they are found
// without a message (and a page-side wake-up) per file.
class FoundBatches {
 public:
  explicit FoundBatches(StreamChannel channel) : channel_(std::move(channel)) {}
  void add(std::string_view file_json) {
    std::lock_guard lock(mutex_);
    if (batch_.empty()) {
      // Room for the whole batch at once, so it is not copied as it grows.
      batch_.reserve(kBatchBytes + file_json.size() + 16);
      batch_ = "{\"files\":[";
      opened_ = Clock::now();
    } else {
      batch_ += ',';
    }
    batch_ += file_json;
    if (batch_.size() >= kBatchBytes || Clock::now() - opened_ >= kBatchAge) send_locked();
  }
  void flush() {
    std::lock_guard lock(mutex_);
    if (!batch_.empty()) send_locked();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kBatchBytes = 1 << 17;  // large messages cost more than their share on the way to the page
  static constexpr auto kBatchAge = std::chrono::milliseconds(40);
  void send_locked() {
    batch_ += "]}";
    channel_.send(std::move(batch_));
    batch_.clear();
  }
  StreamChannel channel_;
  std::mutex mutex_;
  std::string batch_;
  Clock::time_point opened_;
};

void append_number(std::string& out, std::uint64_t n) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, std::size_t(end - digits));
}

// What the page is sent of one kept file.
struct Sending {
  const Needle* lines_of = nullptr;  // the lines that may hold the needle
  const CharReach* reach = nullptr;  // with lines_of: the runs of lines a match can reach
  const FindRequest* exact = nullptr;  // the plain query's matches themselves
};

// One kept file for the page, written into `out` (emptied first): its segments and the
// chunks of text to match, or its matches; false when it has none to send.
bool found_file_json(std::string& out, const std::vector<std::string>& segments, std::string_view text, const Sending& how) {
  out.clear();
  out += "{\"path\":[";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) out += ',';
    json::append_quoted(out, segments[i]);
  }
  out += "],";
  auto line = [&](std::uint64_t number, std::string_view t) {
    out += '[';
    append_number(out, number);
    out += ',';
    json::append_quoted(out, t);
  };
  if (how.exact) {
    const auto m = plain_matches(text, how.lines_of->text(), how.exact->case_sensitive, how.exact->whole_word, how.exact->listed);
    if (!m.count) return false;
    out += "\"count\":";
    append_number(out, m.count);
    // Each line's number and its matches, then the lines' text in one piece as Base64: the page's script
    // engine takes such a text in at a fraction of the cost of many strings with escapes (tabs, quotes), and
    // the page decodes a file's lines only when it shows them.
    out += ",\"at\":[";
    thread_local std::string joined;
    joined.clear();
    for (std::size_t i = 0; i < m.lines.size(); ++i) {
      if (i) {
        out += ',';
        joined += '\n';
      }
      joined += m.lines[i].text;
      append_number(out, m.lines[i].number);
      out += ',';
      append_number(out, (m.lines[i].to - m.lines[i].from) / 2);
      for (std::size_t k = m.lines[i].from; k < m.lines[i].to; ++k) {
        out += ',';
        append_number(out, m.spans[k]);
      }
    }
    out += "],\"text\":\"";
    out += crypto::base64_encode(crypto::bytes_of(joined));
    out += "\"}";
    return true;
  }
  out += "\"chunks\":[";
  bool first = true;
  auto chunk = [&](std::uint64_t number, std::string_view t) {
    if (!first) out += ',';
    first = false;
    line(number, t);
    out += ']';
  };
  if (how.lines_of && how.reach) {
    for (const auto& run : runs_holding(text, *how.lines_of, *how.reach)) chunk(run.number, run.text);
  } else if (how.lines_of) {
    for (const auto& l : lines_holding(text, *how.lines_of)) chunk(l.number, l.text);
  } else {
    chunk(1, text);
  }
  out += "]}";
  return true;
}

}  // namespace

std::string CandidateList::to_json() const {
  JsonWriter w;
  w.begin_object().key("files").begin_array();
  for (const auto& f : files) {
    w.begin_array();
    for (const auto& s : f) w.string(s);
    w.end_array();
  }
  w.end_array();
  w.key("scanned").number(scanned).key("skippedBinary").number(skipped_binary).key("skippedLarge").number(skipped_large);
  w.key("unreadable").number(unreadable).key("truncated").boolean(truncated);
  if (streamed) w.key("streamed").boolean(true);
  w.end_object();
  return w.take();
}

CandidateList search_candidates(const std::string& root, const FindRequest& r, const std::atomic<bool>& cancel, StreamChannel progress) {
  const auto include = parse_name_patterns(r.filters);
  std::optional<std::vector<NamePattern>> exclude;
  if (!text::trim_unicode_space(r.exclude).empty()) exclude = parse_name_patterns(r.exclude);
  std::optional<Needle> needle;
  if (r.needle && !r.needle->empty()) needle.emplace(*r.needle);

  std::atomic<std::uint64_t> kept{0}, scanned{0}, binary{0}, large{0}, unreadable{0};
  std::atomic<bool> truncated{false};
  std::optional<FoundBatches> batches;
  if (r.found) batches.emplace(r.found);
  // Lines are enough when a match cannot span a line break: a plain needle.
  const Needle* lines_of = needle && !r.whole_text && needle->text().find_first_of("\r\n") == std::string::npos ? &*needle : nullptr;
  // An expression that may span lines: the runs of lines around the needle that its characters reach.
  std::optional<CharReach> reach;
  if (lines_of && r.reach) reach.emplace(*r.reach);
  Sending how{lines_of, reach ? &*reach : nullptr, nullptr};
  if (lines_of && !reach && r.exact && plain_matchable(needle->text())) how.exact = &r;
  std::mutex found_mutex;
  std::vector<std::string> found;

  walk::WalkOptions o;
  o.threads = walker_threads(r.threads);
  o.nice = kWalkerNice;
  o.ignore_files = r.gitignore;
  o.global_excludes = r.global_excludes;
  if (!r.subfolders) o.max_depth = 1;
  if (exclude) {
    o.filter = [&exclude](const walk::Entry& e) {
      std::string_view name = e.name();
      return !text::is_valid_utf8(name) || !name_matches_any(*exclude, name);
    };
  }
  walk::walk(root, o, [&](const walk::Entry& e) {
    if (cancel.load(std::memory_order_relaxed)) return walk::Next::Quit;
    if (e.error || e.type != walk::FileType::File) return walk::Next::Continue;
    if (!name_matches_any(include, e.name())) return walk::Next::Continue;
    // Only a file that would have been searched makes the limit cut the search short.
    if (kept.load(std::memory_order_relaxed) >= kMaxCandidates) {
      truncated = true;
      return walk::Next::Quit;
    }
    std::uint64_t n = scanned.fetch_add(1) + 1;
    if (n % 64 == 0) {
      JsonWriter w;
      w.begin_object().key("scanned").number(n).key("hits").number(kept.load()).end_object();
      progress.send(w.take());
    }
    std::string_view kept_text;
    const int dir = e.dir_fd >= 0 ? e.dir_fd : AT_FDCWD;
    const char* name = e.dir_fd >= 0 ? e.path.c_str() + e.name_at : e.path.c_str();
    switch (probe_file_content(dir, name, needle ? &*needle : nullptr, batches ? &kept_text : nullptr)) {
      case ProbeOutcome::Binary: ++binary; break;
      case ProbeOutcome::Large: ++large; break;
      case ProbeOutcome::Unreadable: ++unreadable; break;
      case ProbeOutcome::NoMatch: break;
      case ProbeOutcome::Keep:
        if (kept.fetch_add(1) < kMaxCandidates) {
          {
            std::lock_guard lock(found_mutex);
            found.push_back(e.path);
          }
          if (batches) {
            if (auto below = segments_below(root, e.path)) {
              std::vector<std::string> segs = r.path;
              segs.insert(segs.end(), below->begin(), below->end());
              // One text a thread, reused from file to file.
              thread_local std::string file_json;
              if (found_file_json(file_json, segs, kept_text, how)) batches->add(file_json);
            }
          }
        } else {
          truncated = true;
          return walk::Next::Quit;
        }
        break;
    }
    return walk::Next::Continue;
  });
  if (batches) batches->flush();

  CandidateList out;
  struct Keyed {
    std::vector<std::string> key;
    std::vector<std::string> segments;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(found.size());
  for (const auto& p : found) {
    auto below = segments_below(root, p);
    if (!below) continue;
    Keyed k;
    for (const auto& seg : *below) k.key.push_back(lower_full_utf8(seg));
    k.segments = r.path;
    k.segments.insert(k.segments.end(), below->begin(), below->end());
    keyed.push_back(std::move(k));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  for (auto& k : keyed) out.files.push_back(std::move(k.segments));
  out.scanned = scanned;
  out.skipped_binary = binary;
  out.skipped_large = large;
  out.unreadable = unreadable;
  out.truncated = truncated;
  out.streamed = batches.has_value();
  return out;
}


}  // namespace penwick
