#include "platform/shell/instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tramsel::platform::shell {
namespace {

namespace fs = std::filesystem;

// A start that took the instance's place and listens only later, as a window
// that loads its toolkit first does: it tells `ready` once it holds the place,
// then takes one hand-over and writes what it was handed to `out`.
[[noreturn]] void slow_instance(const std::string& socket_path, int ready, int out) {
  const bool claimed = hand_over_or_claim(socket_path, {"prog"}) == Start::Instance;
  const char c = claimed ? 'y' : 'n';
  (void)!write(ready, &c, 1);
  if (!claimed) _exit(2);
  usleep(400 * 1000);
  unlink(socket_path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) _exit(3);
  int c2 = accept(fd, nullptr, nullptr);
  std::uint32_t n = 0;
  if (recv(c2, &n, 4, MSG_WAITALL) != 4 || n > kMaxHandover) _exit(4);
  std::string msg(n, '\0');
  if (recv(c2, msg.data(), n, MSG_WAITALL) != ssize_t(n)) _exit(5);
  (void)!send(c2, "k", 1, MSG_NOSIGNAL);
  (void)!write(out, msg.data(), msg.size());
  _exit(0);
}

TEST(Instance, StartsAtOnceMakeOneInstanceAndTheOthersHandOverToIt) {
  const fs::path dir = fs::temp_directory_path() / ("instance_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  const std::string socket_path = instance_socket_path("test.app");
  ASSERT_FALSE(socket_path.empty());

  int ready[2], out[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t first = fork();
  if (first == 0) slow_instance(socket_path, ready[1], out[1]);
  close(ready[1]);
  close(out[1]);
  char claimed = 0;
  ASSERT_EQ(read(ready[0], &claimed, 1), 1);
  ASSERT_EQ(claimed, 'y');

  // No socket yet: this start waits for the first one's and hands its file over.
  EXPECT_EQ(hand_over_or_claim(socket_path, {"prog", "file.txt"}), Start::HandedOver);
  std::string got;
  char buf[256];
  for (ssize_t r; (r = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, std::size_t(r));
  EXPECT_NE(got.find(std::string("\0file.txt", 9)), std::string::npos) << got;
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The instance is gone and its socket left behind: the next start is the instance.
  EXPECT_TRUE(fs::exists(socket_path));
  EXPECT_EQ(hand_over_or_claim(socket_path, {"prog"}), Start::Instance);
  close(ready[0]);
  close(out[0]);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tramsel::platform::shell
