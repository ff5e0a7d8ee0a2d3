#include "base/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace tramsel::base::files {
namespace {

std::string resolve_link(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return path;  // a dangling link is replaced like a file
  return buf;
}

// The temporaries of write_atomically: mkostemp's six letters and digits.
constexpr std::string_view kTemporaryMarker = ".part-";
constexpr std::size_t kTemporaryTag = 6;

const std::int64_t process_start = file_clock_ns();

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kWritePiece));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

bool read_all_at(int fd, void* out, std::size_t size, off_t offset) {
  auto* at = static_cast<char*>(out);
  while (size > 0) {
    ssize_t n = ::pread(fd, at, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    offset += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t file_clock_ns() {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::int64_t process_start_ns() { return process_start; }

std::optional<std::string_view> part_file_target(std::string_view name, std::string_view marker, std::size_t tag_max) {
  const auto at = name.rfind(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view tag = name.substr(at + marker.size());
  if (tag.empty() || tag.size() > tag_max) return std::nullopt;
  for (char c : tag)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
  return name.substr(0, at);
}

bool changed_before(const struct stat& st, std::int64_t since_ns) {
  return S_ISREG(st.st_mode) && std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec < since_ns;
}

namespace {

void remove_stale(int dir, std::string_view marker, std::size_t tag_max, std::int64_t since_ns,
                  const std::function<bool(std::string_view)>& of_target,
                  const std::function<bool(const std::string&)>& in_use) {
  const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return;
  }
  while (const dirent* e = readdir(d)) {
    const auto target = part_file_target(e->d_name, marker, tag_max);
    if (!target || !of_target(*target)) continue;
    struct stat st;
    if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !changed_before(st, since_ns)) continue;
    if (in_use && in_use(e->d_name)) continue;
    unlinkat(dir, e->d_name, 0);
  }
  closedir(d);
}

}  // namespace

void remove_stale_part_files(int dir, std::string_view target_name, std::string_view marker, std::size_t tag_max,
                             std::int64_t since_ns, const std::function<bool(const std::string&)>& in_use) {
  remove_stale(dir, marker, tag_max, since_ns, [&](std::string_view t) { return t == target_name; }, in_use);
}

void remove_stale_temporaries(int dir, const std::function<bool(std::string_view)>& of_target, std::int64_t since_ns) {
  remove_stale(dir, kTemporaryMarker, kTemporaryTag, since_ns, of_target, {});
}

int make_folders(const std::string& path, mode_t mode) {
  if (path.empty()) return ENOENT;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : EEXIST;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), mode) == 0) continue;
    const int e = errno;
    if (e == EEXIST && stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return e;
  }
  return 0;
}

int write_atomically(const std::string& path, std::string_view bytes) {
  const std::string target = resolve_link(path);
  // Temporaries that an earlier process was stopped with go first.
  if (int dir = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    const auto slash = target.find_last_of('/');
    remove_stale_part_files(dir, slash == std::string::npos ? target : target.substr(slash + 1), kTemporaryMarker,
                            kTemporaryTag, process_start);
    close(dir);
  }
  // A unique name, so two writers of one file never share a temporary.
  std::vector<char> temp(target.begin(), target.end());
  for (char c : std::string_view(".part-XXXXXX")) temp.push_back(c);
  temp.push_back('\0');
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat old;
  // Keep the permissions of the file being replaced; a new file gets the usual 0644 under the umask.
  if (stat(target.c_str(), &old) == 0) {
    fchmod(fd, old.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  int e = write_all(fd, bytes);
  if (e == 0 && fsync(fd) != 0 && errno != EINVAL) e = errno;
  if (close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && std::rename(temp.data(), target.c_str()) != 0) e = errno;
  if (e != 0) unlink(temp.data());
  return e;
}

}  // namespace tramsel::base::files
