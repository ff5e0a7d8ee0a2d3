#include "caverla/engine/src/store/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/files/files.h"
#include "caverla/engine/src/store/names.h"

namespace caverla::store {

std::optional<std::string> read_file(const std::filesystem::path& path, std::uint64_t limit, int* error) {
  auto fail = [&](int e) -> std::optional<std::string> {
    if (error) *error = e;
    return std::nullopt;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(e);
  }
  // The size is checked before anything is allocated for it.
  if (std::uint64_t(st.st_size) > limit) {
    ::close(fd);
    return fail(EFBIG);
  }
  std::string out(std::size_t(st.st_size), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return fail(e);
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

int write_file(const std::filesystem::path& path, std::string_view bytes) {
  return tramsel::base::files::write_atomically(path.string(), bytes);
}

int write_file_unsynced(const std::filesystem::path& path, std::string_view bytes) {
  std::string temp = path.string() + ".part-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  ::fchmod(fd, 0644);
  int e = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      e = errno;
      break;
    }
    at += std::size_t(n);
  }
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && std::rename(temp.c_str(), path.c_str()) != 0) e = errno;
  if (e != 0) ::unlink(temp.c_str());
  return e;
}

int sync_files_below(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int e = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  return e;
}

int make_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return ec.value() ? ec.value() : EIO;
  if (!std::filesystem::is_directory(folder, ec)) return ENOTDIR;
  return 0;
}

std::string cannot_write(const std::filesystem::path& file, int error) {
  return "cannot write " + file.string() + ": " + os_error_text(error);
}

bool path_within(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  auto o = outer.lexically_normal(), i = inner.lexically_normal();
  auto oe = o.end();
  if (!o.empty() && o.filename().empty()) --oe;  // a trailing separator
  auto [a, b] = std::mismatch(o.begin(), oe, i.begin(), i.end());
  return a == oe;
}

}  // namespace caverla::store
