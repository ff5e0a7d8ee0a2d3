#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "penwick/src/lsp/lsp.h"
#include "penwick/src/tests/fixture.h"

namespace penwick::testing {
namespace {

using namespace std::chrono_literals;

// Messages read by the reader from bytes written into a pipe.
std::vector<std::string> unframe(const std::string& bytes) {
  ::signal(SIGPIPE, SIG_IGN);  // the reader may stop before the writer is done
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += std::size_t(n);
    }
    close(fds[1]);
  });
  std::vector<std::string> out;
  lsp_read_loop(fds[0], [&](std::string m) {
    out.push_back(std::move(m));
    return true;
  });
  close(fds[0]);
  writer.join();
  return out;
}

TEST(LspFraming, HeadersAndBodiesAsServersWriteThem) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> messages;
  } cases[] = {
      {"two in one buffer", "Content-Length: 2\r\n\r\n{}Content-Length: 7\r\n\r\n{\"a\":1}", {"{}", "{\"a\":1}"}},
      {"bare line feeds", "Content-Length: 2\n\n{}", {"{}"}},
      {"lower case is no header", "content-length: 2\r\n\r\n{}", {}},
      {"spaces around the value", "Content-Length:   17  \r\n\r\n{\"jsonrpc\":\"2.0\"}", {"{\"jsonrpc\":\"2.0\"}"}},
      {"a plus sign", "Content-Length: +2\r\n\r\n{}", {"{}"}},
      {"1x clears the length", "Content-Length: 2\r\nContent-Length: 1x\r\n\r\n{}", {}},
      {"the last length counts", "Content-Length: 9\r\nContent-Length: 2\r\n\r\n{}", {"{}"}},
      {"other headers are ignored", "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}", {"{}"}},
      {"a length of 0 ends", "Content-Length: 0\r\n\r\nContent-Length: 2\r\n\r\n{}", {}},
      {"no length ends", "\r\nContent-Length: 2\r\n\r\n{}", {}},
      {"lengths count bytes", "Content-Length: 4\r\n\r\n\"é\"Content-Length: 2\r\n\r\n{}", {"\"é\"", "{}"}},
      {"invalid UTF-8 in a body", "Content-Length: 3\r\n\r\na\xff" "b", {"a\xEF\xBF\xBD" "b"}},
      {"a header that is not UTF-8 ends", "Content-Length: 2\xff\r\n\r\n{}", {}},
      {"a body cut short", "Content-Length: 10\r\n\r\n{}", {}},
      {"past the 64 MiB bound", "Content-Length: 67108865\r\n\r\n{}", {}},
      {"just over u64", "Content-Length: 18446744073709551616\r\n\r\n{}", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(unframe(c.bytes), c.messages) << c.name;

  EXPECT_EQ(unframe(std::string(200000, 'x')), std::vector<std::string>{}) << "an endless header line";
  std::string big(100000, 'z');
  EXPECT_EQ(unframe("Content-Length: 100000\r\n\r\n" + big), std::vector<std::string>{big}) << "read past the buffer";
  EXPECT_EQ(lsp_frame("{}"), "Content-Length: 2\r\n\r\n{}");
  EXPECT_EQ(lsp_frame("é"), "Content-Length: 2\r\n\r\né");
  EXPECT_EQ(kLspExitNotice.size(), 35u);
}

bool alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// Whether a process has really gone (not even a zombie waiting to be collected).
template <class F>
bool eventually(F done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Whether the pipe on the process's standard input holds as much as it can: the
// other end of it is opened through /proc to ask.
bool pipe_is_full(int pid) {
  int fd = ::open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int queued = 0;
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  const bool full = ::ioctl(fd, FIONREAD, &queued) == 0 && size > 0 && queued >= size;
  ::close(fd);
  return full;
}

bool gone_within(int pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!alive(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class Lsp : public Backend {
 protected:
  void SetUp() override {
    Backend::SetUp();
    // A server that answers each message with {"echo": <message>} and exits on "bye".
    script = root / "echo_server.py";
    write_file(script, R"(import sys, json
out = sys.stdout.buffer
def send(text):
    b = text.encode()
    out.write(b"Content-Length: %d\r\n\r\n" % len(b) + b)
    out.flush()
while True:
    length = None
    while True:
        line = sys.stdin.buffer.readline()
        if not line: sys.exit(0)
        line = line.strip()
        if not line: break
        if line.lower().startswith(b"content-length:"): length = int(line.split(b":")[1])
    body = sys.stdin.buffer.read(length).decode()
    if body == "bye": sys.exit(0)
    send(json.dumps({"echo": body}))
)");
  }
  // The channels outlive every reader thread that may still send on them.
  void TearDown() override {
    state->lsp->stop_all();
    auto end = std::chrono::steady_clock::now() + 10s;
    while (state->lsp->readers() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(state->lsp->readers(), 0u);
    Backend::TearDown();
  }
  std::string start_body(std::uint32_t id, std::uint64_t channel, const std::string& cmd = "") {
    std::string c = cmd.empty() ? "[\"python3\"," + json_string(script.string()) + "]" : cmd;
    return "{\"id\":" + std::to_string(id) + ",\"cmd\":" + c + ",\"cwd\":" + json_string(root.string()) +
           ",\"out\":" + Harness::channel_arg(channel) + "}";
  }
  Answer write(std::uint32_t id, const std::string& message) {
    return call("lsp_write", "{\"id\":" + std::to_string(id) + ",\"json\":" + json_string(message) + "}");
  }
  // The channel's messages decoded from their JSON strings, once `count` have arrived
  // (the echo server is a Python program, slow to start on a busy machine).
  std::vector<std::string> received(std::uint64_t channel, std::size_t count) {
    auto end = std::chrono::steady_clock::now() + 30s;
    while (page->channel_messages(channel).size() < count && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(5ms);
    std::vector<std::string> out;
    for (const auto& m : page->channel_messages(channel)) out.emplace_back(parse_json(m).as_string());
    return out;
  }
  fs::path script;
};

TEST_F(Lsp, MessagesGoThereAndBackThenTheExitNotice) {
  auto ch = page->new_channel();
  ASSERT_EQ(call("lsp_start", start_body(1, ch)).data, "null");
  EXPECT_EQ(write(1, "{\"jsonrpc\":\"2.0\",\"method\":\"x\"}").data, "null");
  EXPECT_EQ(write(1, "héllo").data, "null");
  EXPECT_EQ(received(ch, 2), (std::vector<std::string>{R"({"echo": "{\"jsonrpc\":\"2.0\",\"method\":\"x\"}"})", R"({"echo": "h\u00e9llo"})"}));
  // The server ends by itself: the notice follows its last message, writes fail, stop is quiet.
  EXPECT_EQ(write(1, "bye").data, "null");
  auto all = received(ch, 3);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2], kLspExitNotice);
  std::this_thread::sleep_for(100ms);
  auto late = write(1, "{}");
  EXPECT_EQ(late.kind, Answer::Kind::Error);
  EXPECT_EQ(late.data.rfind("Cannot write to the language server: ", 0), 0u) << late.data;
  EXPECT_EQ(call("lsp_stop", R"({"id":1})").data, "null");
  EXPECT_EQ(state->lsp->size(), 0u);
  EXPECT_EQ(call("lsp_stop", R"({"id":99})").data, "null");
  EXPECT_EQ(write(1, "{}").data, "The language server is not running");
}

TEST_F(Lsp, StartFailuresAreWordedAndNothingIsRegistered) {
  auto ch = page->new_channel();
  EXPECT_EQ(call("lsp_start", start_body(2, ch, "[]")).data, "No language server command");
  EXPECT_EQ(call("lsp_start", start_body(2, ch, "[\"\"]")).data, "No language server command");
  EXPECT_EQ(call("lsp_start", start_body(2, ch, "[\"no-such-server-penwick\",\"--stdio\"]")).data,
            "Cannot start no-such-server-penwick: No such file or directory (os error 2)");
  // A program planted in the document's folder is not found by name.
  write_file(c / "doc" / "planted-server", "#!/bin/sh\nexit 0\n");
  fs::permissions(c / "doc" / "planted-server", fs::perms::owner_all);
  std::string body = "{\"id\":2,\"cmd\":[\"planted-server\"],\"cwd\":" + json_string((c / "doc").string()) +
                     ",\"out\":" + Harness::channel_arg(ch) + "}";
  EXPECT_EQ(call("lsp_start", body).data.rfind("Cannot start planted-server: ", 0), 0u);
  body = "{\"id\":2,\"cmd\":[\"python3\"],\"cwd\":" + json_string((c / "missing").string()) + ",\"out\":" + Harness::channel_arg(ch) + "}";
  EXPECT_EQ(call("lsp_start", body).data, "Cannot start python3: No such file or directory (os error 2)");
  EXPECT_EQ(state->lsp->size(), 0u);
}

TEST_F(Lsp, StartingTwiceReplacesTheFirstServer) {
  auto first = page->new_channel(), second = page->new_channel();
  ASSERT_EQ(call("lsp_start", start_body(5, first)).data, "null");
  int pid1 = state->lsp->pid_of(5);
  ASSERT_EQ(call("lsp_start", start_body(5, second)).data, "null");
  EXPECT_NE(state->lsp->pid_of(5), pid1);
  EXPECT_EQ(state->lsp->size(), 1u);
  EXPECT_TRUE(gone_within(pid1, 3s));
  EXPECT_EQ(received(first, 1), std::vector<std::string>{std::string(kLspExitNotice)});
  EXPECT_EQ(write(5, "x").data, "null");
  EXPECT_EQ(received(second, 1), std::vector<std::string>{R"({"echo": "x"})"});
}

TEST_F(Lsp, AServerThatIgnoresSigtermIsKilledOutsideTheTableLock) {
  // Reads nothing, ignores SIGTERM: only SIGKILL ends it.
  // It says when the trap is set, so a loaded machine cannot end it with the first SIGTERM.
  const fs::path trapped = root / "trapped";
  write_file(root / "stubborn.sh", "#!/bin/sh\ntrap '' TERM\ntouch '" + trapped.string() + "'\nwhile :; do sleep 0.05; done\n");
  fs::permissions(root / "stubborn.sh", fs::perms::owner_all);
  auto a = page->new_channel(), b = page->new_channel(), c2 = page->new_channel();
  ASSERT_EQ(call("lsp_start", start_body(7, a, "[" + json_string((root / "stubborn.sh").string()) + "]")).data, "null");
  ASSERT_EQ(call("lsp_start", start_body(8, b)).data, "null");
  ASSERT_TRUE(eventually([&] { return fs::exists(trapped); }, 10s)) << "the trap is set";
  int stubborn = state->lsp->pid_of(7);
  // A write that fills the pipe blocks; neither it nor the kill holds up other servers.
  auto blocked = std::async(std::launch::async, [&] { return write(7, std::string(1 << 20, 'x')); });
  ASSERT_TRUE(eventually([&] { return pipe_is_full(stubborn); }, 10s)) << "the write is blocked on the full pipe";
  ASSERT_EQ(blocked.wait_for(0ms), std::future_status::timeout);
  auto t0 = std::chrono::steady_clock::now();
  auto replacing = std::async(std::launch::async, [&] { return call("lsp_start", start_body(7, c2)); });
  std::this_thread::sleep_for(100ms);
  // While the old server gets its grace time, other servers are served at once.
  auto t1 = std::chrono::steady_clock::now();
  EXPECT_EQ(write(8, "ping").data, "null");
  EXPECT_EQ(call("lsp_stop", R"({"id":123})").data, "null");
  auto others = std::chrono::steady_clock::now() - t1;
  EXPECT_EQ(replacing.wait_for(0ms), std::future_status::timeout) << "the replaced server had its grace time";
  EXPECT_LT(others, 500ms) << "other servers waited for the kill";
  EXPECT_EQ(replacing.get().data, "null");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << "SIGKILL follows the grace time";
  EXPECT_TRUE(gone_within(stubborn, 3s));
  auto w = blocked.get();
  EXPECT_EQ(w.kind, Answer::Kind::Error);
  EXPECT_EQ(w.data.rfind("Cannot write to the language server: ", 0), 0u) << w.data;
  EXPECT_EQ(received(a, 1), std::vector<std::string>{std::string(kLspExitNotice)});
}

TEST_F(Lsp, TheExitHandlerEndsEveryServer) {
  std::vector<int> pids;
  for (std::uint32_t id : {11u, 12u, 13u}) {
    ASSERT_EQ(call("lsp_start", start_body(id, page->new_channel())).data, "null");
    pids.push_back(state->lsp->pid_of(id));
  }
  state->lsp->stop_all();
  EXPECT_EQ(state->lsp->size(), 0u);
  for (int pid : pids) EXPECT_TRUE(gone_within(pid, 3s)) << pid;
}

}  // namespace
}  // namespace penwick::testing
