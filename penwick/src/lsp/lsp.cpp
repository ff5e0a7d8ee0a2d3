#include "penwick/src/lsp/lsp.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <system_error>
#include <thread>

#include "base/text/text.h"
#include "penwick/src/lib/args.h"
#include "platform/os/os.h"
#include "platform/os/process.h"

namespace penwick {

namespace os = tramsel::platform::os;
namespace text = tramsel::base::text;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kReadBuffer = 8192;
// A header line longer than this is no header a server writes; the reader ends.
constexpr std::size_t kMaxHeaderLine = 64 * 1024;
// How long an ended server gets to go after SIGTERM, and again after SIGKILL.
constexpr auto kKillGrace = 1000ms;

// Reads through one fixed buffer, as the stream arrives.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}

  // Bytes up to and including the next line feed; false at the end of the
  // stream, on a read error or when the line grows past the bound.
  bool line(std::string& out) {
    out.clear();
    while (true) {
      for (std::size_t i = pos_; i < len_; ++i) {
        if (buf_[i] == '\n') {
          out.append(buf_ + pos_, i + 1 - pos_);
          pos_ = i + 1;
          return true;
        }
      }
      out.append(buf_ + pos_, len_ - pos_);
      pos_ = len_ = 0;
      if (out.size() > kMaxHeaderLine) return false;
      if (!fill()) return false;
    }
  }

  // Exactly n bytes; the body grows as bytes arrive, never by the announced
  // number alone. Large remainders are read straight into the body.
  bool bytes(std::uint64_t n, std::string& out) {
    out.clear();
    std::size_t have = std::min<std::uint64_t>(n, len_ - pos_);
    out.append(buf_ + pos_, have);
    pos_ += have;
    while (out.size() < n) {
      std::size_t want = std::size_t(n - out.size());
      if (want < kReadBuffer) {
        if (!fill()) return false;
        std::size_t take = std::min(want, len_);
        out.append(buf_, take);
        pos_ = take;
        continue;
      }
      std::size_t step = std::min<std::size_t>(want, std::max<std::size_t>(out.size(), 1 << 20));
      std::size_t at = out.size();
      out.resize(at + step);
      ssize_t got = read_some(out.data() + at, step);
      if (got <= 0) return false;
      out.resize(at + std::size_t(got));
    }
    return true;
  }

 private:
  ssize_t read_some(char* into, std::size_t n) {
    while (true) {
      ssize_t got = ::read(fd_, into, n);
      if (got < 0 && errno == EINTR) continue;
      return got;
    }
  }
  bool fill() {
    ssize_t got = read_some(buf_, kReadBuffer);
    if (got <= 0) return false;
    pos_ = 0;
    len_ = std::size_t(got);
    return true;
  }

  int fd_;
  char buf_[kReadBuffer];
  std::size_t pos_ = 0, len_ = 0;
};

std::string error_text(int err) { return os::os_error_text(err); }

}  // namespace

std::string lsp_frame(std::string_view message) {
  std::string frame = "Content-Length: " + std::to_string(message.size()) + "\r\n\r\n";
  frame.append(message);
  return frame;
}

HeaderValue read_length_header(std::string_view line) {
  constexpr std::string_view key = "Content-Length:";
  HeaderValue h;
  if (line.substr(0, key.size()) != key) return h;
  h.is_length = true;
  std::string_view v = text::trim_unicode_space(line.substr(key.size()));
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return h;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return h;
    std::uint64_t d = std::uint64_t(c - '0');
    if (n > (UINT64_MAX - d) / 10) return h;
    n = n * 10 + d;
  }
  h.length = n;
  return h;
}

void lsp_read_loop(int fd, const std::function<bool(std::string)>& forward) {
  Reader in(fd);
  std::string line, body;
  while (true) {
    std::optional<std::uint64_t> length;
    while (true) {
      if (!in.line(line) || !text::is_valid_utf8(line)) return;
      std::string_view l = text::trim_end_unicode_space(line);
      if (l.empty()) break;
      HeaderValue h = read_length_header(l);
      if (h.is_length) length = h.length;
    }
    if (!length || *length == 0 || *length > kMaxLspBody) return;
    if (!in.bytes(*length, body)) return;
    if (!forward(text::to_valid_utf8(body))) return;
  }
}

// One running server. The input pipe is closed only under `write_mutex` (or
// when the record goes), so a stop and a write that overlap never touch a
// closed or reused descriptor.
struct LanguageServers::Server {
  explicit Server(os::Process p) : process(std::move(p)), input(process.take_input()) {}

  os::Process process;
  std::mutex write_mutex;
  os::Fd input;
  std::mutex end_mutex;

  // The server sees the end of its input; a write blocked on a full pipe
  // keeps the descriptor and fails once the server has gone.
  void close_input() {
    std::unique_lock lock(write_mutex, std::try_to_lock);
    if (lock) input.reset();
  }
  void signal(int sig) {
    std::lock_guard lock(end_mutex);
    process.signal(sig);
  }
  // Waits until the server has gone or the deadline passes.
  bool wait_until(std::chrono::steady_clock::time_point deadline) {
    std::lock_guard lock(end_mutex);
    auto now = std::chrono::steady_clock::now();
    auto left = deadline > now ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) : 0ms;
    return process.wait_for(left).has_value();
  }
};

namespace {

// Ends servers taken out of the table: end of input and SIGTERM for all, then
// SIGKILL for those still there after the grace time. Never waits without a limit.
void end_servers(const std::vector<std::shared_ptr<LanguageServers::Server>>& servers) {
  if (servers.empty()) return;
  for (const auto& s : servers) {
    s->close_input();
    s->signal(SIGTERM);
  }
  auto deadline = std::chrono::steady_clock::now() + kKillGrace;
  std::vector<std::shared_ptr<LanguageServers::Server>> left;
  for (const auto& s : servers)
    if (!s->wait_until(deadline)) left.push_back(s);
  for (const auto& s : left) s->signal(SIGKILL);
  deadline = std::chrono::steady_clock::now() + kKillGrace;
  for (const auto& s : left) s->wait_until(deadline);
}

}  // namespace

LanguageServers::LanguageServers() = default;

LanguageServers::~LanguageServers() { stop_all(); }

std::string LanguageServers::start(std::uint32_t id, const std::vector<std::string>& cmd, const std::optional<std::string>& cwd,
                                   tramsel::platform::shell::StreamChannel out) {
  if (cmd.empty() || cmd[0].empty()) return "No language server command";
  os::SpawnOptions o;
  o.argv = cmd;
  if (cwd) o.folder = *cwd;
  o.pipe_stdin = true;
  o.pipe_stdout = true;
  auto started = os::Process::start(o);
  if (auto* err = std::get_if<int>(&started)) return "Cannot start " + cmd[0] + ": " + error_text(*err);
  os::Process& p = std::get<os::Process>(started);
  if (!p.input()) {
    p.terminate(kKillGrace);
    return "No stdin for the language server";
  }
  if (!p.output()) {
    p.terminate(kKillGrace);
    return "No stdout for the language server";
  }
  os::Fd output = p.take_output();
  auto server = std::make_shared<Server>(std::move(p));

  std::shared_ptr<Server> replaced;
  {
    std::lock_guard lock(mutex_);
    auto it = table_.find(id);
    if (it != table_.end()) replaced = std::move(it->second);
    table_[id] = server;
  }
  end_servers(replaced ? std::vector{replaced} : std::vector<std::shared_ptr<Server>>{});

  try {
    ++*readers_;
    std::thread([fd = std::make_shared<os::Fd>(std::move(output)), out, readers = readers_] {
      lsp_read_loop(fd->get(), [&out](std::string message) {
        out.send(json_string(message));
        return true;
      });
      out.send(json_string(kLspExitNotice));
      --*readers;
    }).detach();
  } catch (const std::system_error& e) {
    --*readers_;
    // Without a reader nobody would see its messages: the start fails.
    {
      std::lock_guard lock(mutex_);
      auto it = table_.find(id);
      if (it != table_.end() && it->second == server) table_.erase(it);
    }
    end_servers({server});
    return "Cannot start " + cmd[0] + ": " + error_text(e.code().value());
  }
  return {};
}

std::string LanguageServers::write(std::uint32_t id, std::string_view json) {
  std::shared_ptr<Server> server;
  {
    std::lock_guard lock(mutex_);
    auto it = table_.find(id);
    if (it != table_.end()) server = it->second;
  }
  if (!server) return "The language server is not running";
  std::string frame = lsp_frame(json);
  // One frame is written whole before another to the same server begins.
  std::lock_guard lock(server->write_mutex);
  if (!server->input) return "The language server is not running";
  std::size_t done = 0;
  while (done < frame.size()) {
    ssize_t n = ::write(server->input.get(), frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "Cannot write to the language server: " + error_text(errno);
    if (n == 0) return "Cannot write to the language server: failed to write whole buffer";
    done += std::size_t(n);
  }
  return {};
}

void LanguageServers::stop(std::uint32_t id) {
  std::shared_ptr<Server> server;
  {
    std::lock_guard lock(mutex_);
    auto it = table_.find(id);
    if (it == table_.end()) return;
    server = std::move(it->second);
    table_.erase(it);
  }
  end_servers({server});
}

void LanguageServers::stop_all() {
  std::vector<std::shared_ptr<Server>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, s] : table_) all.push_back(std::move(s));
    table_.clear();
  }
  end_servers(all);
}

std::size_t LanguageServers::size() {
  std::lock_guard lock(mutex_);
  return table_.size();
}

int LanguageServers::pid_of(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = table_.find(id);
  return it == table_.end() ? -1 : it->second->process.pid();
}

}  // namespace penwick
