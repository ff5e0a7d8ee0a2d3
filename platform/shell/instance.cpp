#include "platform/shell/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tramsel::platform::shell {

std::string private_runtime_dir(const std::string& app_id) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && *runtime ? runtime : "/tmp";
  std::string dir = base + "/" + app_id + "-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  struct stat st;
  // Ours alone, or not at all: another user's folder could hand us forged launches.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) return {};
  return dir;
}

std::string instance_socket_path(const std::string& app_id) {
  const std::string dir = private_runtime_dir(app_id);
  return dir.empty() ? "" : dir + "/instance.sock";
}

bool hand_over_to_running_instance(const std::string& socket_path, const std::vector<std::string>& argv) {
  if (socket_path.empty()) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof addr.sun_path) return close(fd), false;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return close(fd), false;
  char cwd[PATH_MAX];
  std::string msg = getcwd(cwd, sizeof cwd) ? cwd : "";
  for (const auto& a : argv) msg.append(1, '\0').append(a);
  if (msg.size() > kMaxHandover) msg.resize(kMaxHandover);
  std::uint32_t n = std::uint32_t(msg.size());
  std::string frame(reinterpret_cast<const char*>(&n), 4);
  frame += msg;
  std::size_t done = 0;
  while (done < frame.size()) {
    ssize_t w = send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (w <= 0) break;
    done += std::size_t(w);
  }
  char ack;
  recv(fd, &ack, 1, 0);  // the running instance has taken it
  close(fd);
  return done == frame.size();
}

Start hand_over_or_claim(const std::string& socket_path, const std::vector<std::string>& argv) {
  if (socket_path.empty()) return Start::Instance;
  if (hand_over_to_running_instance(socket_path, argv)) return Start::HandedOver;
  const std::string lock_path = socket_path.substr(0, socket_path.rfind('/') + 1) + "instance.lock";
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Start::Instance;
  // The instance that starts first listens within seconds; one that never does is passed by.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Start::Instance;  // kept open: the lock lasts as long as this process
    if (hand_over_to_running_instance(socket_path, argv)) {
      close(fd);
      return Start::HandedOver;
    }
    if (std::chrono::steady_clock::now() > give_up) {
      close(fd);
      return Start::Instance;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace tramsel::platform::shell
