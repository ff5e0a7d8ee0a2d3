// The language-server bridge: servers run as child processes registered by
// the page's id; messages go in framed with a "Content-Length:" header, and
// each server's output is unframed by a reader thread of its own and sent on
// the page's channel as JSON strings, ending with the "$/exit" notice. The
// bridge never parses the messages themselves.
//
//   servers.start(7, {"clangd"}, folder, channel);
//   servers.write(7, R"({"jsonrpc":"2.0","id":1,"method":"initialize",...})");
//   servers.stop(7);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/ipc.h"

namespace penwick {

// The largest body a server may announce; a longer one ends its reader.
inline constexpr std::uint64_t kMaxLspBody = 64ull << 20;
// The notice sent on a server's channel when its output ends.
inline constexpr std::string_view kLspExitNotice = R"({"jsonrpc":"2.0","method":"$/exit"})";

// One outgoing frame: the header and the message bytes.
std::string lsp_frame(std::string_view message);

// The value of a "Content-Length:" header line (trailing white space already
// removed), or none when the line is no such header or its value is unreadable.
struct HeaderValue {
  bool is_length = false;          // the line starts with exactly "Content-Length:"
  std::optional<std::uint64_t> length;  // its value when readable
};
HeaderValue read_length_header(std::string_view line);

// Reads framed messages from `fd` until the stream ends or is malformed,
// forwarding each body as text (invalid UTF-8 replaced). Stops when
// `forward` answers false. Does not send the exit notice nor close `fd`.
void lsp_read_loop(int fd, const std::function<bool(std::string)>& forward);

class LanguageServers {
 public:
  LanguageServers();
  // Ends every server still registered.
  ~LanguageServers();
  LanguageServers(const LanguageServers&) = delete;
  LanguageServers& operator=(const LanguageServers&) = delete;

  // Empty on success, else the answer's sentence.
  std::string start(std::uint32_t id, const std::vector<std::string>& cmd, const std::optional<std::string>& cwd,
                    tramsel::platform::shell::StreamChannel out);
  std::string write(std::uint32_t id, std::string_view json);
  void stop(std::uint32_t id);
  // The exit handler: takes every server out of the table and ends them all.
  void stop_all();
  std::size_t size();
  // The process id registered under `id` (tests).
  int pid_of(std::uint32_t id);
  // Reader threads still running, including those of servers already ended (tests).
  std::size_t readers() const { return readers_->load(); }

  struct Server;

 private:
  std::mutex mutex_;  // guards the table only; no server is ever ended while it is held
  std::map<std::uint32_t, std::shared_ptr<Server>> table_;
  std::shared_ptr<std::atomic<std::size_t>> readers_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace penwick
