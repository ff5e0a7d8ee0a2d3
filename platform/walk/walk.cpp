#include "platform/walk/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/walk/gitignore.h"

namespace tramsel::platform::walk {

namespace {

// The ignore rules that a folder adds, linked to those of its parent.
struct IgnoreNode {
  std::shared_ptr<const IgnoreNode> parent;
  std::string rel;  // the folder below the root, "/"-separated; "" for the root
  IgnoreRules dot_ignore, git_ignore, exclude;
  bool has_git = false;
  bool any() const { return !dot_ignore.empty() || !git_ignore.empty() || !exclude.empty(); }
};

std::string_view below(std::string_view rel, const IgnoreNode& n) {
  return n.rel.empty() ? rel : rel.substr(n.rel.size() + 1);
}

// ".ignore" files come before ".gitignore" files, which come before the
// repositories' exclude files and then the global file; within each kind the
// deepest folder that has a matching rule decides. Git's own files count only
// up to the nearest enclosing repository.
bool is_ignored(const IgnoreNode* node, std::string_view rel, bool is_dir, const IgnoreRules& global) {
  for (const IgnoreNode* n = node; n; n = n->parent.get()) {
    if (n->dot_ignore.empty()) continue;
    Match m = n->dot_ignore.match(below(rel, *n), is_dir);
    if (m != Match::None) return m == Match::Ignore;
  }
  Match gi = Match::None, ex = Match::None;
  for (const IgnoreNode* n = node; n; n = n->parent.get()) {
    if (gi == Match::None && !n->git_ignore.empty()) gi = n->git_ignore.match(below(rel, *n), is_dir);
    if (ex == Match::None && !n->exclude.empty()) ex = n->exclude.match(below(rel, *n), is_dir);
    if (n->has_git) break;
  }
  if (gi != Match::None) return gi == Match::Ignore;
  if (ex != Match::None) return ex == Match::Ignore;
  return global.match(rel, is_dir) == Match::Ignore;
}

// The git folder that a ".git" entry stands for: the folder itself, or the one a
// "gitdir: ..." file names (linked work trees and submodules).
std::string git_dir_of(const std::string& folder, bool is_dir) {
  std::string dot_git = folder + "/.git";
  if (is_dir) return dot_git;
  std::ifstream in(dot_git);
  std::string line;
  std::getline(in, line);
  if (line.rfind("gitdir:", 0) != 0) return {};
  std::string dir = line.substr(7);
  while (!dir.empty() && (dir.front() == ' ' || dir.front() == '\t')) dir.erase(0, 1);
  while (!dir.empty() && (dir.back() == '\r' || dir.back() == ' ')) dir.pop_back();
  if (dir.empty()) return {};
  return dir[0] == '/' ? dir : folder + "/" + dir;
}

FileType type_of_mode(mode_t m) {
  if (S_ISREG(m)) return FileType::File;
  if (S_ISDIR(m)) return FileType::Dir;
  if (S_ISLNK(m)) return FileType::Link;
  return FileType::Other;
}

// A listed folder, kept open while entries in it wait to be reported.
struct OpenDir {
  int fd;
  std::atomic<int>& held;
  OpenDir(int f, std::atomic<int>& h) : fd(f), held(h) { ++held; }
  ~OpenDir() {
    ::close(fd);
    --held;
  }
  OpenDir(const OpenDir&) = delete;
  OpenDir& operator=(const OpenDir&) = delete;
};

struct Work {
  // A folder to list...
  std::string path, rel;
  int depth = 0;
  std::shared_ptr<const IgnoreNode> ignore;
  // ...or files already admitted, to report, with their folder.
  std::vector<Entry> files;
  std::shared_ptr<const OpenDir> dir;
};

constexpr std::size_t kInlineFiles = 64;
constexpr std::size_t kListingBytes = 32 * 1024;
constexpr std::size_t kBatchFiles = 32;
// Folders whose batches wait in the stack stay open up to this many; past
// it their batches name their files by path alone.
constexpr int kHeldFolders = 256;

class Walker {
 public:
  Walker(const WalkOptions& o, const std::function<Next(const Entry&)>& visit) : o_(o), visit_(visit) {
    if (o_.ignore_files) global_ = IgnoreRules::read(o_.global_excludes.empty() ? global_excludes_path() : o_.global_excludes);
  }

  void run(const std::string& root) {
    Entry r;
    r.path = root;
    r.name_at = root.rfind('/') == std::string::npos ? 0 : root.rfind('/') + 1;
    struct stat st;
    if (::stat(root.c_str(), &st) != 0) {
      r.error = errno;
      visit_(r);
      return;
    }
    r.type = type_of_mode(st.st_mode);
    if (report(r) == Next::Quit || r.type != FileType::Dir) return;
    if (o_.max_depth && *o_.max_depth <= 0) return;
    stack_.push_back(Work{root, "", 0, nullptr, {}, nullptr});
    std::size_t n = std::max<std::size_t>(1, o_.threads);
    // Every walking thread is our own, so what the callback keeps a thread
    // (read buffers) goes when the walk ends; the caller only waits.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < n; ++i) {
      try {
        threads.emplace_back([this] {
          if (o_.nice > 0) setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), std::min(19, getpriority(PRIO_PROCESS, 0) + o_.nice));
          work();
        });
      } catch (...) {
        break;  // fewer threads than asked: the walk still finishes
      }
    }
    if (threads.empty()) work();
    for (auto& t : threads) t.join();
  }

 private:
  Next report(const Entry& e) {
    if (quit_.load(std::memory_order_relaxed)) return Next::Quit;
    if (visit_(e) == Next::Quit) {
      quit_ = true;
      std::lock_guard lock(mutex_);
      wake_.notify_all();
      return Next::Quit;
    }
    return Next::Continue;
  }

  void work() {
    while (true) {
      Work w;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || !stack_.empty() || busy_ == 0; });
        if (quit_ || stack_.empty()) {
          wake_.notify_all();
          return;
        }
        w = std::move(stack_.back());
        stack_.pop_back();
        ++busy_;
      }
      if (w.files.empty()) list(w);
      else
        for (const Entry& f : w.files)
          if (report(f) == Next::Quit) break;
      std::lock_guard lock(mutex_);
      if (--busy_ == 0 && stack_.empty()) wake_.notify_all();
    }
  }

  void push(std::vector<Work> more) {
    if (more.empty()) return;
    std::lock_guard lock(mutex_);
    for (auto& w : more) stack_.push_back(std::move(w));
    wake_.notify_all();
  }

  void list(const Work& w) {
    const int fd = ::open(w.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      Entry e;
      e.path = w.path;
      e.name_at = w.path.rfind('/') == std::string::npos ? 0 : w.path.rfind('/') + 1;
      e.depth = w.depth;
      e.error = errno ? errno : EIO;
      report(e);
      return;
    }
    auto dir = std::make_shared<const OpenDir>(fd, held_);
    struct Raw {
      std::string name;
      unsigned char type;
    };
    std::vector<Raw> raw;
    bool has_gitignore = false, has_ignore = false;
    int dot_git = -1;  // 1 folder, 0 file
    // The listing goes straight from the kernel into one buffer a thread.
    thread_local std::unique_ptr<char[]> listing(new char[kListingBytes]);
    while (true) {
      ssize_t n = ::getdents64(fd, listing.get(), kListingBytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // an error part-way keeps what was listed, as readdir does
      for (ssize_t at = 0; at < n;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(listing.get() + at);
        at += d->d_reclen;
        std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        unsigned char t = d->d_type;
        if (t == DT_UNKNOWN) {
          struct stat st;
          t = ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                  ? (S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN)
                  : DT_UNKNOWN;
        }
        if (o_.ignore_files) {
          if (name == ".gitignore") has_gitignore = true;
          else if (name == ".ignore") has_ignore = true;
          else if (name == ".git") dot_git = t == DT_DIR ? 1 : 0;
        }
        raw.push_back({std::string(name), t});
      }
    }

    std::shared_ptr<const IgnoreNode> node = w.ignore;
    if (o_.ignore_files && (has_gitignore || has_ignore || dot_git >= 0)) {
      auto n = std::make_shared<IgnoreNode>();
      n->parent = w.ignore;
      n->rel = w.rel;
      if (has_ignore) n->dot_ignore = IgnoreRules::read(w.path + "/.ignore");
      if (has_gitignore) n->git_ignore = IgnoreRules::read(w.path + "/.gitignore");
      if (dot_git >= 0) {
        n->has_git = true;
        std::string git_dir = git_dir_of(w.path, dot_git == 1);
        if (!git_dir.empty()) n->exclude = IgnoreRules::read(git_dir + "/info/exclude");
      }
      // A folder that adds nothing keeps its parent's chain, except that a
      // repository root still stops the parents' git files.
      if (n->any() || n->has_git) node = std::move(n);
    }

    bool enter = !o_.max_depth || w.depth + 1 < *o_.max_depth;
    std::vector<Work> dirs;
    std::vector<Entry> files;
    for (auto& r : raw) {
      Entry e;
      e.path.reserve(w.path.size() + 1 + r.name.size());
      e.path = w.path;
      if (e.path.empty() || e.path.back() != '/') e.path += '/';
      e.name_at = e.path.size();
      e.path += r.name;
      e.depth = w.depth + 1;
      e.dir_fd = fd;
      e.type = r.type == DT_REG ? FileType::File : r.type == DT_DIR ? FileType::Dir : r.type == DT_LNK ? FileType::Link : FileType::Other;
      if (o_.filter && !o_.filter(e)) continue;
      std::string rel = w.rel.empty() ? r.name : w.rel + "/" + r.name;
      if (o_.ignore_files && is_ignored(node.get(), rel, e.type == FileType::Dir, global_)) continue;
      if (e.type == FileType::File) {
        files.push_back(std::move(e));
        continue;
      }
      bool is_dir = e.type == FileType::Dir;
      std::string path = is_dir && enter ? e.path : std::string();
      if (report(e) == Next::Quit) return;
      if (is_dir && enter) dirs.push_back(Work{std::move(path), std::move(rel), w.depth + 1, node, {}, nullptr});
    }
    push(std::move(dirs));
    if (files.size() <= kInlineFiles) {
      for (const Entry& f : files)
        if (report(f) == Next::Quit) return;
      return;
    }
    // Many files in one folder: other threads take batches of them.
    const bool hold = held_.load() <= kHeldFolders;
    std::vector<Work> batches;
    for (std::size_t i = kBatchFiles; i < files.size(); i += kBatchFiles) {
      Work b;
      if (hold) b.dir = dir;
      else
        for (std::size_t k = i; k < std::min(files.size(), i + kBatchFiles); ++k) files[k].dir_fd = -1;
      auto last = std::min(files.size(), i + kBatchFiles);
      b.files.assign(std::make_move_iterator(files.begin() + long(i)), std::make_move_iterator(files.begin() + long(last)));
      batches.push_back(std::move(b));
    }
    push(std::move(batches));
    for (std::size_t i = 0; i < kBatchFiles; ++i)
      if (report(files[i]) == Next::Quit) return;
  }

  const WalkOptions& o_;
  const std::function<Next(const Entry&)>& visit_;
  IgnoreRules global_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Work> stack_;
  std::size_t busy_ = 0;
  std::atomic<bool> quit_{false};
  std::atomic<int> held_{0};
};

}  // namespace

void walk(const std::string& root, const WalkOptions& options, const std::function<Next(const Entry&)>& visit) {
  Walker(options, visit).run(root);
}

}  // namespace tramsel::platform::walk
