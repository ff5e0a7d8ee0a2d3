// The two walks of find in files: the parallel candidate search and the
// single-threaded folder search.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/text/text.h"
#include "penwick/src/findfiles/findfiles.h"
#include "penwick/src/findfiles/folding.h"
#include "penwick/src/lib/args.h"
#include "platform/walk/walk.h"

namespace penwick {

namespace text = tramsel::base::text;
namespace walk = tramsel::platform::walk;
using tramsel::platform::shell::StreamChannel;

std::variant<CandidateList, std::string> find_candidates(AppState& s, const FindRequest& r, StreamChannel progress) {
  auto cancel = s.ops.flag(r.op);
  auto resolved = s.drives.resolve(r.drive, r.path);
  if (resolved.index()) {
    s.ops.forget(r.op);
    return std::get<1>(resolved);
  }
  CandidateList out = search_candidates(std::get<0>(resolved), r, *cancel, std::move(progress));
  s.ops.forget(r.op);
  return out;
}

std::string search_hits_json(const std::vector<SearchHit>& hits) {
  JsonWriter w;
  w.begin_array();
  for (const auto& h : hits) {
    w.begin_object().key("path").begin_array();
    for (const auto& seg : h.path) w.string(seg);
    w.end_array().key("isDir").boolean(h.is_dir).end_object();
  }
  w.end_array();
  return w.take();
}

namespace {

// Reads a regular file (a link is read through) of less than the limit,
// testing the size of what it names and never reading past the limit.
std::optional<std::string> read_searchable(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) >= kMaxCandidateBytes) return std::nullopt;
  std::string out(std::size_t(st.st_size), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += std::size_t(n);
  }
  out.resize(got);
  return out;
}

}  // namespace

std::variant<std::vector<SearchHit>, std::string> search_folder_tree(AppState& s, const DrivePath& folder, std::string_view pattern,
                                                                     const std::optional<std::string>& needle_text, std::uint32_t op,
                                                                     StreamChannel progress) {
  auto cancel = s.ops.flag(op);
  auto resolved = s.drives.resolve(folder.drive, folder.path);
  if (resolved.index()) {
    s.ops.forget(op);
    return std::get<1>(resolved);
  }
  const auto patterns = parse_name_patterns(pattern);
  std::optional<Needle> needle;
  if (needle_text && !needle_text->empty()) needle.emplace(*needle_text);

  struct Pending {
    std::string path;
    std::vector<std::string> segments;
  };
  std::vector<Pending> stack{{std::get<0>(resolved), folder.path}};
  std::vector<SearchHit> hits;
  std::uint64_t folders = 0;
  auto full = [&] { return hits.size() >= kMaxSearchHits; };

  while (!stack.empty()) {
    if (cancel->load() || full()) break;
    Pending dir = std::move(stack.back());
    stack.pop_back();
    if (++folders % 16 == 1) {
      JsonWriter w;
      w.begin_object().key("dir").begin_array();
      for (const auto& seg : dir.segments) w.string(seg);
      w.end_array().key("hits").number(std::uint64_t(hits.size())).end_object();
      progress.send(w.take());
    }
    DIR* d = ::opendir(dir.path.c_str());
    if (!d) continue;
    struct Item {
      std::string name;
      bool is_dir, is_link;
    };
    std::vector<Item> items;
    while (dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      std::string p = dir.path + (dir.path.back() == '/' ? "" : "/") + std::string(name);
      if (::lstat(p.c_str(), &st) != 0) continue;
      items.push_back({std::string(name), S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)});
    }
    ::closedir(d);
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name > b.name; });
    for (const auto& it : items) {
      std::string name = text::to_valid_utf8(it.name);
      std::string path = dir.path + (dir.path.back() == '/' ? "" : "/") + it.name;
      std::vector<std::string> segs = dir.segments;
      segs.push_back(name);
      bool matches = name_matches_any(patterns, it.name);
      if (matches && !needle) {
        hits.push_back({segs, it.is_dir});
        if (full()) break;
        if (it.is_dir) stack.push_back({path, std::move(segs)});
      } else if (matches) {
        if (it.is_dir) {
          stack.push_back({path, std::move(segs)});
          continue;
        }
        auto bytes = read_searchable(path);
        if (!bytes) continue;
        if (needle->found_in(text::to_valid_utf8(*bytes))) {
          hits.push_back({std::move(segs), false});
          if (full()) break;
        }
      } else if (it.is_dir) {
        stack.push_back({path, std::move(segs)});
      }
    }
  }
  s.ops.forget(op);
  return hits;
}

}  // namespace penwick
