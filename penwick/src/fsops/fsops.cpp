#include "penwick/src/fsops/fsops.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>

#include "base/crypto/crypto.h"
#include "base/files/files.h"
#include "base/text/text.h"
#include "penwick/src/datadir/datadir.h"
#include "penwick/src/lib/args.h"
#include "penwick/src/update/update.h"
#include "platform/os/os.h"

namespace penwick {

namespace os = tramsel::platform::os;

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

Answer err(int e) { return Answer::error(io_error_text(e)); }

// What an item is when it is not read as a file: a pipe holds a read until
// another program writes to it, and a device may never end.
const char* not_a_file(mode_t mode) {
  if (S_ISFIFO(mode)) return "Is a pipe";
  if (S_ISSOCK(mode)) return "Is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device";
  return nullptr;
}

// Opens an item to read it as a file; -1 with `failure` set otherwise. The
// open does not block, so a pipe put in the item's place after the first
// look cannot hold it either.
int open_to_read(const std::string& path, Answer& failure) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (const char* what = not_a_file(st.st_mode)) {
      failure = Answer::error(what);
      return -1;
    }
  }
  Fd f(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (f.fd < 0) {
    failure = err(errno);
    return -1;
  }
  if (fstat(f.fd, &st) == 0) {
    if (const char* what = not_a_file(st.st_mode)) {
      failure = Answer::error(what);
      return -1;
    }
  }
  int flags = fcntl(f.fd, F_GETFL);
  if (flags >= 0) fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK);
  return f.release();
}

// The cancel flag of one long operation, dropped from the registry when the operation ends.
class CancelFlag {
 public:
  CancelFlag(AppState& s, std::uint32_t op) : s_(s), op_(op), flag_(s.ops.flag(op)) {}
  ~CancelFlag() { s_.ops.forget(op_); }
  CancelFlag(const CancelFlag&) = delete;
  CancelFlag& operator=(const CancelFlag&) = delete;
  bool raised() const { return flag_->load(); }

 private:
  AppState& s_;
  std::uint32_t op_;
  OpRegistry::Flag flag_;
};

// The resolved path or the answer to give instead.
std::variant<std::string, Answer> resolve(AppState& s, const DrivePath& p) {
  auto r = s.drives.resolve(p.drive, p.path);
  if (r.index() == 1) return Answer::error(std::get<1>(r));
  return std::get<0>(r);
}

bool names_root(const DrivePath& p) {
  for (const auto& seg : p.path)
    if (seg != ".") return false;
  return true;
}

std::string base_name(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string dir_name(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

double mtime_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return double(std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

bool read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

void entry_json(JsonWriter& w, const std::string& name, const struct stat& st, bool is_dir, bool link) {
  w.begin_object().key("name").string(name).key("isDir").boolean(is_dir);
  w.key("size").number(is_dir ? std::uint64_t(0) : std::uint64_t(st.st_size));
  w.key("mtime").number(mtime_ms(st));
  w.key("hidden").boolean(!name.empty() && name[0] == '.');
  if (link) w.key("link").boolean(true);
  w.end_object();
}

// Where a write to `path` must land: the file its symbolic links finally
// name, so a replacing rename never turns a link into a plain file.
std::string write_through(const std::string& path) {
  std::string cur = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
    char buf[PATH_MAX];
    ssize_t n = readlink(cur.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return cur;
    std::string target(buf, std::size_t(n));
    cur = target[0] == '/' ? target : dir_name(cur) + "/" + target;
  }
  return cur;
}

int write_all(int fd, const char* data, std::size_t n) { return tramsel::base::files::write_all(fd, std::string_view(data, n)); }

// Reads up to `n` bytes, fewer at the end of the file; errno on failure.
// The room `out` has reserved is read into directly; past it, a small buffer
// grows `out` only as data comes. The room is opened a step at a time (the
// string must be sized before it is read into, which clears it): each step
// is cleared and then read into while it is still in the processor's cache,
// instead of clearing the whole answer through memory first.
int read_up_to(int fd, std::string& out, std::uint64_t n) {
  constexpr std::size_t kStep = 256u << 10;
  char buf[1 << 16];
  while (n > 0) {
    std::size_t at = out.size();
    std::size_t room = std::size_t(std::min<std::uint64_t>({n, out.capacity() - at, kStep}));
    if (room >= sizeof buf) {
      out.resize(at + room);
      ssize_t r = read(fd, out.data() + at, room);
      int e = r < 0 ? errno : 0;
      out.resize(at + std::size_t(std::max<ssize_t>(r, 0)));
      if (e == EINTR) continue;
      if (e) return e;
      if (r == 0) break;
      n -= std::uint64_t(r);
      continue;
    }
    ssize_t r = read(fd, buf, std::size_t(std::min<std::uint64_t>(n, sizeof buf)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) break;
    out.append(buf, std::size_t(r));
    n -= std::uint64_t(r);
  }
  return 0;
}

// Moves a file's bytes from `in` to `out` (both at their current positions)
// in blocks. The kernel copies them itself where it can, with no trip through
// our memory; where it declines (another kind of file system, a pipe, a file
// it cannot copy), read and write take over for the rest of the copy.
class BlockCopier {
 public:
  BlockCopier(int in, int out, std::size_t block) : in_(in), out_(out), block_(block) {}

  // Copies up to one block, fewer only at the end of the source; the count
  // of bytes copied, or -errno on failure.
  std::int64_t next() {
    std::size_t got = 0;
    while (got < block_) {
      if (kernel_) {
        ssize_t n = copy_file_range(in_, nullptr, out_, nullptr, block_ - got, 0);
        if (n > 0) {
          got += std::size_t(n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -errno;
        // Declined, or 0: the end of the file, unless this is a file the
        // kernel reports as empty that read() still gives bytes. A read decides.
        char probe[1 << 16];
        ssize_t r = read(in_, probe, std::min(sizeof probe, block_ - got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -errno;
        if (r == 0) break;
        if (int e = write_all(out_, probe, std::size_t(r))) return -e;
        got += std::size_t(r);
        kernel_ = false;
        continue;
      }
      if (buf_.empty()) buf_.assign(std::min(block_, tramsel::base::files::kWritePiece), '\0');
      ssize_t n = read(in_, buf_.data(), std::min(buf_.size(), block_ - got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -errno;
      if (n == 0) break;
      if (int e = write_all(out_, buf_.data(), std::size_t(n))) return -e;
      got += std::size_t(n);
    }
    return std::int64_t(got);
  }

 private:
  int in_, out_;
  std::size_t block_;
  bool kernel_ = true;
  std::string buf_;  // for read and write, once the kernel declined
};

namespace files = tramsel::base::files;

constexpr std::string_view kPartMarker = ".lm-part-";
constexpr std::size_t kTagMax = 32;
constexpr const char* kChanged = "The file being written was changed or removed by another program";

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder a target lies in, held open so that every step of one chunk or
// copy names the same folder whatever is renamed or swapped meanwhile.
struct Folder {
  Fd fd{-1};
  std::string target_name, part_name;
};
int open_folder(const std::string& target, const std::string& part, Folder& f) {
  f.fd.fd = open(dir_name(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f.fd.fd < 0) return errno;
  f.target_name = base_name(target);
  f.part_name = base_name(part);
  return 0;
}

// A part file made afresh, never through a link and never one that someone
// else made: whatever stands at its name goes first (a stale part file of
// the same tag, or something planted there), then the file is created
// exclusively. -errno on failure.
int create_part(const Folder& f) {
  unlinkat(f.fd.fd, f.part_name.c_str(), 0);
  const int fd = openat(f.fd.fd, f.part_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd >= 0 ? fd : -errno;
}

// Deletes the part file at its name if it is still the file open as `fd`.
void remove_own_part(const Folder& f, int fd) {
  struct stat mine, there;
  if (fstat(fd, &mine) == 0 && fstatat(f.fd.fd, f.part_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_file(mine, there))
    unlinkat(f.fd.fd, f.part_name.c_str(), 0);
}
// The same for a part file known by its entry.
void remove_own_part(const PartFiles::Entry& e) {
  struct stat mine, there;
  if (fstat(e.file->fd, &mine) == 0 && lstat(e.part.c_str(), &there) == 0 && same_file(mine, there))
    unlink(e.part.c_str());
}

// Just before the replacing rename: the part file is still the one written
// and the target has not turned into a link or a folder meanwhile. The
// answer to give instead, or nothing.
std::optional<Answer> check_before_rename(const Folder& f, int fd) {
  struct stat mine, there;
  if (fstat(fd, &mine) != 0 || fstatat(f.fd.fd, f.part_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(mine, there))
    return Answer::error(kChanged);
  if (fstatat(f.fd.fd, f.target_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(there.st_mode)) return Answer::error(kChanged);
    if (S_ISDIR(there.st_mode)) return Answer::error("A folder with this name exists");
  }
  return std::nullopt;
}

// Part files of the target that a stopped save or copy left behind.
void remove_stale_parts(AppState& s, const Folder& f, const std::string& folder) {
  // The name before the marker is the target's, or its shortened form.
  const auto stem = files::part_file_target(f.part_name, kPartMarker, kTagMax);
  if (!stem) return;
  files::remove_stale_part_files(f.fd.fd, *stem, kPartMarker, kTagMax, s.started_ns, [&](const std::string& name) {
    return s.parts.holds((folder == "/" ? "" : folder) + "/" + name);
  });
}

// Whether a folder's entry is a part file that a stopped save or copy left.
bool stale_part(AppState& s, const std::string& folder, const std::string& name, const struct stat& st) {
  return files::changed_before(st, s.started_ns) && files::part_file_target(name, kPartMarker, kTagMax) &&
         !s.parts.holds((folder == "/" ? "" : folder) + "/" + name);
}

// A copy's part-file tag: "c" and 64 random bits, so that nobody can place
// anything at its name beforehand.
std::string copy_tag() {
  std::uint64_t r = 0;
  if (getrandom(&r, sizeof r, 0) != sizeof r) r = (std::uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
  char tag[24];
  std::snprintf(tag, sizeof tag, "c%016llx", static_cast<unsigned long long>(r));
  return tag;
}

thread_local int tree_error = 0;
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  if (remove(path) != 0) {
    tree_error = errno;
    return 1;
  }
  return 0;
}
int make_writable(const char* path, const struct stat* st, int flag, struct FTW*) {
  if (flag != FTW_SL) chmod(path, (st->st_mode & 07777) | S_IWUSR);
  return 0;
}
int remove_tree(const std::string& path) {
  tree_error = 0;
  // Physical walk: links are removed themselves, never followed out of the tree.
  if (nftw(path.c_str(), remove_entry, 32, FTW_DEPTH | FTW_PHYS) != 0) return tree_error ? tree_error : errno;
  return 0;
}

}  // namespace

std::string io_error_text(int e) {
  switch (os::windows_code(e)) {
    case 2:
    case 3:
    case 15:
    case 53:
    case 67: return "Not found";
    case 5:
    case 10013: return "Access denied";
    case 80:
    case 183: return "Already exists";
    case 145: return "The folder is not empty";
    case 19: return "The drive is read-only";
    case 39:
    case 112: return "The disk is full";
    case 170: return "The file is in use by another program";
    default: break;
  }
  std::string m = os::system_message(e);
  if (auto at = m.find(" (os error"); at != std::string::npos) m.resize(at);
  return m;
}

std::string hex_lower(const unsigned char* bytes, std::size_t n) {
  static const char* d = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) out += d[bytes[i] >> 4], out += d[bytes[i] & 15];
  return out;
}

static std::string part_file_stem(const std::string& name, long name_max) {
  if (name_max <= 0) name_max = 255;
  const std::size_t room = std::size_t(name_max) > kPartMarker.size() + kTagMax ? std::size_t(name_max) - kPartMarker.size() - kTagMax : 0;
  if (name.size() <= room) return name;
  // A name too long to take the marker and the longest tag keeps its start,
  // cut between characters, and a hash of the whole name that tells apart
  // names that start alike.
  const auto digest = tramsel::base::crypto::sha256_slices({tramsel::base::crypto::bytes_of(name)});
  const std::string hash = "~" + hex_lower(digest.data(), 8);
  std::size_t cut = room > hash.size() ? room - hash.size() : 0;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + hash;
}

std::string part_file_path(const std::string& target, const std::string& tag) {
  std::string name = base_name(target);
  std::string dir = dir_name(target);
  const long name_max = pathconf(dir.empty() ? "/" : dir.c_str(), _PC_NAME_MAX);
  return (dir == "/" ? "" : dir) + "/" + part_file_stem(name, name_max) + std::string(kPartMarker) + tag;
}

std::string drive_path_json(const DrivePath& p) {
  JsonWriter w;
  w.begin_object().key("drive").string(p.drive).key("path").begin_array();
  for (const auto& s : p.path) w.string(s);
  w.end_array().end_object();
  return w.take();
}

const tramsel::base::json::Record<WriteHdr>& json_record(std::type_identity<WriteHdr>) {
  static const auto r = tramsel::base::json::Record<WriteHdr>("WriteHdr")
                            .field("drive", &WriteHdr::drive)
                            .field("path", &WriteHdr::path)
                            .field("tag", &WriteHdr::tag)
                            .field("append", &WriteHdr::append)
                            .field("last", &WriteHdr::last)
                            .field("mtime", &WriteHdr::mtime);
  return r;
}

std::variant<WriteHdr, std::string> parse_write_header(const std::string& header) {
  for (unsigned char c : header)
    if (!(c == '\t' || (c >= 0x20 && c < 0x7F))) return std::string("failed to convert header to a str");
  std::string decoded;
  auto hv = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == '%' && i + 2 < header.size() && hv(header[i + 1]) >= 0 && hv(header[i + 2]) >= 0) {
      decoded += char(hv(header[i + 1]) * 16 + hv(header[i + 2]));
      i += 2;
    } else {
      decoded += header[i];
    }
  }
  if (!tramsel::base::text::is_valid_utf8(decoded)) return std::string("invalid utf-8 sequence in the x-lm header");
  auto h = tramsel::base::json::read_text<WriteHdr>(decoded, tramsel::base::json::kEditorPolicy);
  if (!h) return h.error().text();
  return std::move(h).value();
}

Answer fs_stat(AppState& s, const DrivePath& p) {
  auto r = resolve(s, p);
  if (r.index()) return std::get<1>(r);
  const std::string& path = std::get<0>(r);
  struct stat st;
  bool own = false;
  if (stat(path.c_str(), &st) != 0) {
    if (lstat(path.c_str(), &st) != 0) {
      int e = errno;
      if (e == ENOENT || e == ENOTDIR || e == ENODEV || e == ENXIO) return Answer::json("null");
      return err(e);
    }
    own = true;
  }
  JsonWriter w;
  entry_json(w, names_root(p) ? "" : base_name(path), st, S_ISDIR(st.st_mode) && !own, false);
  return Answer::json(w.take());
}

Answer fs_list(AppState& s, const DrivePath& p) {
  auto r = resolve(s, p);
  if (r.index()) return std::get<1>(r);
  const std::string& path = std::get<0>(r);
  DIR* d = opendir(path.c_str());
  if (!d) return err(errno);
  JsonWriter w;
  w.begin_array();
  int dfd = dirfd(d);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (stale_part(s, path, name, st)) {
      unlinkat(dfd, e->d_name, 0);
      continue;
    }
    bool link = S_ISLNK(st.st_mode);
    bool own = link;
    if (link) {
      struct stat target;
      if (fstatat(dfd, e->d_name, &target, 0) == 0) {
        st = target;
        own = false;
      }
    }
    entry_json(w, name, st, S_ISDIR(st.st_mode) && !own, link);
  }
  closedir(d);
  w.end_array();
  return Answer::json(w.take());
}

Answer fs_read(AppState& s, const DrivePath& p, std::optional<std::uint64_t> limit) {
  auto r = resolve(s, p);
  if (r.index()) return std::get<1>(r);
  Answer failure;
  Fd f(open_to_read(std::get<0>(r), failure));
  if (f.fd < 0) return failure;
  struct stat st;
  std::uint64_t size = 0;
  if (fstat(f.fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Answer::error("Is a folder");
    size = std::uint64_t(st.st_size);
  }
  std::string out;
  // Reserve by the file's real size, never by what the caller asked for.
  out.reserve(std::size_t(std::min(limit.value_or(size), size)));
  if (int e = read_up_to(f.fd, out, limit.value_or(UINT64_MAX))) return err(e);
  return Answer::bytes(std::move(out));
}

Answer fs_read_range(AppState& s, const DrivePath& p, std::uint64_t offset, std::uint64_t len) {
  auto r = resolve(s, p);
  if (r.index()) return std::get<1>(r);
  Answer failure;
  Fd f(open_to_read(std::get<0>(r), failure));
  if (f.fd < 0) return failure;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return err(errno);
  if (S_ISDIR(st.st_mode)) return Answer::error("Is a folder");
  std::uint64_t size = std::uint64_t(st.st_size);
  if (len == 0 || offset >= size) return Answer::bytes({});
  if (lseek(f.fd, off_t(offset), SEEK_SET) < 0) return err(errno);
  std::uint64_t n = std::min(len, size - offset);
  std::string out;
  out.reserve(std::size_t(std::min<std::uint64_t>(n, kRangeCap)));
  if (int e = read_up_to(f.fd, out, n)) return err(e);
  return Answer::bytes(std::move(out));
}

static bool good_tag(const std::string& tag, std::size_t max) {
  if (tag.empty() || tag.size() > max) return false;
  for (unsigned char c : tag)
    if (!std::isalnum(c)) return false;
  return true;
}

Answer write_chunk(AppState& s, const WriteHdr& h, const std::string& bytes) {
  if (h.path.empty()) return Answer::error("Invalid path");
  auto r = resolve(s, DrivePath{h.drive, h.path});
  if (r.index()) return std::get<1>(r);
  if (!good_tag(h.tag, kTagMax)) return Answer::error("Bad write tag");
  // One write is the chunks of one target and tag; what the previous chunk
  // left is kept under that name.
  const std::string key = std::get<0>(r) + '\0' + h.tag;
  const std::string target = write_through(std::get<0>(r));
  const std::optional<PartFiles::Entry> earlier = s.parts.find(key);
  // A refused chunk leaves no part file behind, whatever earlier chunks wrote.
  auto refuse = [&](Answer a) {
    if (earlier) remove_own_part(*earlier);
    s.parts.forget(key);
    return a;
  };
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return refuse(Answer::error("A folder with this name exists"));
  if (exists && read_only(st)) return refuse(Answer::error("The file is read-only"));
  std::string parent = dir_name(target);
  if (parent.empty()) return refuse(Answer::error("Invalid path"));
  if (int e = mkdir_all(parent)) return refuse(err(e));
  // Named once its folder is there: how long a name may be is the folder's.
  const std::string part = part_file_path(target, h.tag);
  Folder folder;
  if (int e = open_folder(target, part, folder)) return refuse(err(e));

  PartFiles::Entry entry;
  if (!h.append) {
    if (earlier) remove_own_part(*earlier);  // the write starts again
    remove_stale_parts(s, folder, parent);
    const int fd = create_part(folder);
    if (fd < 0) {
      s.parts.forget(key);
      // The target itself may be writable: what stops the save is its folder.
      if (-fd == EACCES || -fd == EPERM) return Answer::error("The folder cannot be written");
      return err(-fd);
    }
    entry = {part, std::make_shared<PartFiles::File>(fd), 0};
  } else {
    // A later chunk must find its part file as the previous one left it:
    // the same file, of the size written so far. Anything else (removed,
    // replaced, resized, or the target now leading elsewhere) would make a
    // file of the last chunks alone.
    if (!earlier || earlier->part != part) return refuse(Answer::error(kChanged));
    entry = *earlier;
    struct stat mine, there;
    if (fstat(entry.file->fd, &mine) != 0 || std::uint64_t(mine.st_size) != entry.size ||
        fstatat(folder.fd.fd, folder.part_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(mine, there))
      return refuse(Answer::error(kChanged));
  }
  const int fd = entry.file->fd;
  auto fail = [&](Answer a) {
    remove_own_part(folder, fd);
    s.parts.forget(key);
    return a;
  };
  if (int e = write_all(fd, bytes.data(), bytes.size())) return fail(err(e));
  entry.size += bytes.size();
  // The chunks wait in the page cache for the flush below, which writes them
  // out as one synchronous run. Starting each chunk's write-back at once
  // makes it background work, which the disk's write-back throttling holds
  // to a short queue: slower on the whole, most of all on a quiet disk.
  if (!h.last) {
    s.parts.put(key, entry);
    return Answer::json("null");
  }
  // A failed flush keeps the target as it was.
  if (fsync(fd) != 0) return fail(err(errno));
  if (exists) {
    fchmod(fd, st.st_mode & 07777);
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Another owner's file keeps our ownership; the write itself stands.
    }
  }
  if (h.mtime > 0) {
    double secs = std::floor(h.mtime / 1000.0);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(secs);
    times[1].tv_nsec = long((h.mtime - secs * 1000.0) * 1e6) / 100 * 100;
    futimens(fd, times);
  }
  if (auto changed = check_before_rename(folder, fd)) return fail(*changed);
  if (renameat(folder.fd.fd, folder.part_name.c_str(), folder.fd.fd, folder.target_name.c_str()) != 0)
    return fail(err(errno));
  s.parts.forget(key);
  return Answer::json("null");
}

Answer abort_write(AppState& s, const DrivePath& p, const std::string& tag) {
  auto r = resolve(s, p);
  if (r.index()) return std::get<1>(r);
  if (!good_tag(tag, SIZE_MAX)) return Answer::json("null");
  const std::string key = std::get<0>(r) + '\0' + tag;
  if (auto earlier = s.parts.find(key)) {
    remove_own_part(*earlier);
    s.parts.forget(key);
  }
  unlink(part_file_path(write_through(std::get<0>(r)), tag).c_str());
  return Answer::json("null");
}

Answer fs_mkdir(AppState& s, const DrivePath& p) {
  auto r = resolve(s, p);
  if (r.index()) return std::get<1>(r);
  if (int e = mkdir_all(std::get<0>(r))) return err(e);
  return Answer::json("null");
}

Answer fs_remove(AppState& s, const DrivePath& p, bool trash) {
  if (p.path.empty()) return Answer::error("Refusing to delete a drive root");
  auto r = resolve(s, p);
  if (r.index()) return std::get<1>(r);
  const std::string& path = std::get<0>(r);
  if (names_root(p) || path == "/" || dir_name(path).empty()) return Answer::error("Refusing to delete a drive root");
  if (trash) {
    if (int e = s.env.trash->move_to_trash(path))
      return Answer::error("Cannot move to the recycle bin: " + os::system_message(e) +
                           ". Use Shift+Delete to delete permanently.");
    return Answer::json("null");
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return err(errno);
  if (!S_ISDIR(st.st_mode)) {
    if (unlink(path.c_str()) == 0) return Answer::json("null");
    int e = errno;
    if ((e == EACCES || e == EPERM) && read_only(st) && !S_ISLNK(st.st_mode)) {
      if (chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return err(errno);
      if (unlink(path.c_str()) == 0) return Answer::json("null");
      e = errno;
    }
    return err(e);
  }
  int e = remove_tree(path);
  if (e == EACCES || e == EPERM) {
    nftw(path.c_str(), make_writable, 32, FTW_PHYS);
    e = remove_tree(path);
  }
  if (e) return err(e);
  return Answer::json("null");
}

Answer fs_rename(AppState& s, const DrivePath& from, const DrivePath& to) {
  if (from.path.empty() || to.path.empty()) return Answer::error("Invalid path");
  auto a = resolve(s, from);
  if (a.index()) return std::get<1>(a);
  auto b = resolve(s, to);
  if (b.index()) return std::get<1>(b);
  // A drive's root is never moved away, nor replaced by a folder moved onto it.
  auto root = [](const DrivePath& p, const std::string& path) {
    return names_root(p) || path == "/" || dir_name(path).empty();
  };
  if (root(from, std::get<0>(a)) || root(to, std::get<0>(b))) return Answer::error("Refusing to rename a drive root");
  if (int e = mkdir_all(dir_name(std::get<0>(b)))) return err(e);
  if (rename(std::get<0>(a).c_str(), std::get<0>(b).c_str()) != 0) {
    if (errno == EXDEV) return Answer::json("false");
    return err(errno);
  }
  return Answer::json("true");
}

Answer fs_copy(AppState& s, const DrivePath& from, const DrivePath& to, std::uint32_t op,
               const tramsel::platform::shell::StreamChannel& progress) {
  CancelFlag cancel(s, op);
  auto a = resolve(s, from);
  if (a.index()) return std::get<1>(a);
  auto b = resolve(s, to);
  if (b.index()) return std::get<1>(b);
  if (to.path.empty()) return Answer::error("Invalid path");
  const std::string& source = std::get<0>(a);
  std::string target = write_through(std::get<0>(b));
  struct stat st;
  if (stat(source.c_str(), &st) != 0) return err(errno);
  if (S_ISDIR(st.st_mode)) return Answer::error("Is a folder");
  if (const char* what = not_a_file(st.st_mode)) return Answer::error(what);
  if (int e = mkdir_all(dir_name(target))) return err(e);
  std::uint64_t size = std::uint64_t(st.st_size);
  Answer failure;
  Fd in(open_to_read(source, failure));
  if (in.fd < 0) return failure;
  // Small copies also go through a part file, so a failure half-way never
  // leaves the target half written; only large ones report blocks and cancel.
  bool large = size >= kLargeCopy;
  {
    const std::string part = part_file_path(target, copy_tag());
    Folder folder;
    if (int e = open_folder(target, part, folder)) return err(e);
    remove_stale_parts(s, folder, dir_name(target));
    const int made = create_part(folder);
    if (made < 0) return err(-made);
    const auto file = std::make_shared<PartFiles::File>(made);
    const int out = made;
    // Known while it runs, so that no sweep of stale part files takes it.
    const std::string key = std::string("copy") + '\0' + part;
    s.parts.put(key, {part, file, 0});
    auto give_up = [&](Answer answer) {
      remove_own_part(folder, out);
      s.parts.forget(key);
      return answer;
    };
    const std::size_t block = large ? kCopyBlock : std::size_t(std::max<std::uint64_t>(size, 1));
    BlockCopier copier(in.fd, out, block);
    if (large && cancel.raised()) return give_up(Answer::error("Cancelled"));
    for (;;) {
      std::int64_t got = copier.next();
      if (got < 0) return give_up(err(int(-got)));
      if (got == 0) break;
      // Blocks wait in the page cache for the flush below (see write_chunk).
      if (large) progress.send(std::to_string(got));
      if (large && cancel.raised()) return give_up(Answer::error("Cancelled"));
      if (std::size_t(got) < block) break;
    }
    // A failed flush keeps the target as it was.
    if (fsync(out) != 0) return give_up(err(errno));
    fchmod(out, st.st_mode & 07777);
    if (auto changed = check_before_rename(folder, out)) return give_up(*changed);
    if (renameat(folder.fd.fd, folder.part_name.c_str(), folder.fd.fd, folder.target_name.c_str()) != 0)
      return give_up(err(errno));
    s.parts.forget(key);
    if (!large) progress.send(std::to_string(size));
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, target.c_str(), times, 0);
  return Answer::json("null");
}

Answer fs_du(AppState& s, const DrivePath& p, std::uint32_t op) {
  CancelFlag cancel(s, op);
  auto r = resolve(s, p);
  if (r.index()) return std::get<1>(r);
  struct stat st;
  if (lstat(std::get<0>(r).c_str(), &st) != 0) return err(errno);
  std::uint64_t size = 0, files = 0, dirs = 0;
  if (!S_ISDIR(st.st_mode)) {
    size = std::uint64_t(st.st_size);
    files = 1;
  } else {
    std::vector<std::string> stack{std::get<0>(r)};
    while (!stack.empty()) {
      std::string dir = std::move(stack.back());
      stack.pop_back();
      if (cancel.raised()) break;
      DIR* d = opendir(dir.c_str());
      if (!d) continue;
      int dfd = dirfd(d);
      while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        struct stat es;
        if (fstatat(dfd, e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(es.st_mode)) {
          ++dirs;
          stack.push_back(dir + (dir == "/" ? "" : "/") + e->d_name);
        } else {
          ++files;
          size += std::uint64_t(es.st_size);
        }
      }
      closedir(d);
    }
  }
  JsonWriter w;
  w.begin_object().key("size").number(size).key("files").number(files).key("dirs").number(dirs).end_object();
  return Answer::json(w.take());
}

Answer fs_space(AppState& s, const DrivePath& p) {
  auto r = resolve(s, p);
  if (r.index()) return std::get<1>(r);
  struct statvfs v;
  if (statvfs(std::get<0>(r).c_str(), &v) != 0) return err(errno);
  JsonWriter w;
  w.begin_object().key("total").number(std::uint64_t(v.f_blocks) * v.f_frsize);
  w.key("free").number(std::uint64_t(v.f_bavail) * v.f_frsize).end_object();
  return Answer::json(w.take());
}

Answer fs_hash(AppState& s, const DrivePath& p, std::uint32_t op) {
  CancelFlag cancel(s, op);
  auto r = resolve(s, p);
  if (r.index()) return std::get<1>(r);
  Answer failure;
  Fd f(open_to_read(std::get<0>(r), failure));
  if (f.fd < 0) return failure;
  struct stat st;
  if (fstat(f.fd, &st) == 0 && S_ISDIR(st.st_mode)) return err(EISDIR);  // a folder cannot be opened as a file
  struct Md {
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    ~Md() { EVP_MD_CTX_free(c); }
  } sha256, sha1;
  EVP_DigestInit_ex(sha256.c, EVP_sha256(), nullptr);
  EVP_DigestInit_ex(sha1.c, EVP_sha1(), nullptr);
  std::string buf(1 << 20, '\0');
  std::uint64_t size = 0;
  for (bool first = true;; first = false) {
    if (!first && cancel.raised()) return Answer::error("Cancelled");
    ssize_t n;
    do n = read(f.fd, buf.data(), buf.size());
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE) break;
    if (n < 0) return err(errno);
    if (n == 0) break;
    EVP_DigestUpdate(sha256.c, buf.data(), std::size_t(n));
    EVP_DigestUpdate(sha1.c, buf.data(), std::size_t(n));
    size += std::uint64_t(n);
  }
  unsigned char d256[32], d1[20];
  unsigned len = 0;
  EVP_DigestFinal_ex(sha256.c, d256, &len);
  EVP_DigestFinal_ex(sha1.c, d1, &len);
  JsonWriter w;
  w.begin_object().key("sha256").string(hex_lower(d256, 32)).key("sha1").string(hex_lower(d1, 20));
  w.key("size").number(size).end_object();
  return Answer::json(w.take());
}

Answer fs_info(AppState& s) {
  auto drives = s.drives.enumerate();
  JsonWriter w;
  w.begin_object().key("platform").string("linux").key("drives").begin_array();
  for (const auto& d : drives)
    w.begin_object().key("id").string(d.id).key("root").string(d.root).key("label").string(d.label).key("kind").string(d.kind).end_object();
  w.end_array().key("home");
  auto home = os::home_dir();
  std::optional<DrivePath> located;
  if (home) {
    auto l = s.drives.locate(*home);
    if (l.index() == 0) located = std::get<0>(l);
  }
  if (located) w.raw(drive_path_json(*located));
  else w.null();
  std::string user = os::env("USERNAME").value_or(os::env("USER").value_or(""));
  w.key("user").string(user).key("sep").string("/").key("version").string(kAppVersion);
  w.key("portable").boolean(is_portable()).end_object();
  return Answer::json(w.take());
}

Answer fs_abs(AppState& s, const DrivePath& p) {
  auto r = resolve(s, p);
  if (r.index()) return std::get<1>(r);
  return Answer::json(json_string(std::get<0>(r)));
}

Answer fs_locate(AppState& s, const std::vector<std::string>& paths) {
  JsonWriter w;
  w.begin_array();
  for (const auto& text : paths) {
    auto l = s.drives.locate(text);
    if (l.index() == 0) w.raw(drive_path_json(std::get<0>(l)));
    else w.null();
  }
  w.end_array();
  return Answer::json(w.take());
}

std::string located_read_json(AppState& s, const std::string& text, std::uint64_t limit) {
  JsonWriter w;
  w.begin_object().key("loc");
  auto l = s.drives.locate(text);
  if (l.index()) return w.null().end_object().take();
  const DrivePath& p = std::get<0>(l);
  w.raw(drive_path_json(p));
  Answer st = fs_stat(s, p);
  w.key("stat");
  if (st.kind == Answer::Kind::Json) w.raw(st.data);
  else w.null();
  // A path that cannot be asked about (a name the drive refuses) is no file still to be made.
  if (st.kind == Answer::Kind::Error) w.key("error").string(st.data);
  w.key("bytes");
  // Only a regular file is read: a device or pipe may never end, and its
  // open goes the usual way. A size of 0 may be a file the system makes as it
  // is read (/proc): read with no room at all, it would pass for empty.
  auto r = resolve(s, p);
  struct stat sb;
  if (r.index() == 0 && stat(std::get<0>(r).c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
      std::uint64_t(sb.st_size) <= limit && (sb.st_size > 0 || limit > 0)) {
    Answer b = fs_read(s, p, limit);
    if (b.kind == Answer::Kind::Bytes) w.string(tramsel::base::crypto::base64_encode(tramsel::base::crypto::bytes_of(b.data)));
    else w.null();
  } else {
    w.null();
  }
  return w.end_object().take();
}

}  // namespace penwick
