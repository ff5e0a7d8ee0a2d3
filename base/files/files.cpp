#include "base/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

int write_atomically(const std::string& path, std::string_view bytes) {
  const std::string target = resolve_link(path);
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
