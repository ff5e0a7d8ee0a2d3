// Child processes with pipes: start a program found on PATH with its standard
// input and output as pipes (or the null device), signal it, wait for it with
// a deadline, or run it to the end capturing a bounded amount of its output.
//
//   auto p = Process::start({.argv = {"git", "--version"}, .pipe_stdout = true});
//   if (auto* child = std::get_if<Process>(&p)) child->wait_for(std::chrono::seconds(5));
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tramsel::platform::os {

// A file descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The full path of a program: a name with a slash is taken as it is (made
// absolute against the program's own current folder); any other name is
// looked up in the absolute folders of PATH only, so neither an empty nor a
// relative PATH entry can make a file of some document's folder run.
// None, with errno set, when nothing executable is found.
std::optional<std::string> find_program(std::string_view name);

// Sets an environment variable for this process alone: the programs it starts
// (tools, terminals, language servers) get the environment as it was. For the
// settings the editor gives the libraries it runs on.
void set_for_this_process(const std::string& name, const std::string& value);

struct SpawnOptions {
  std::vector<std::string> argv;  // program first
  std::string folder;             // working folder; empty keeps the current one
  std::vector<std::pair<std::string, std::string>> env;  // added to, or replacing in, the inherited environment
  bool pipe_stdin = false;   // else the null device
  bool pipe_stdout = false;  // else the null device
  bool new_session = false;  // detached from the editor's session and terminal
};

class Process {
 public:
  // Starts the program; the errno value when it cannot be started (not
  // found, no rights, bad working folder). The child gets no descriptor of
  // ours beyond its three standard streams, and default signal handling.
  static std::variant<Process, int> start(const SpawnOptions& options);

  Process(Process&& o) noexcept;
  Process& operator=(Process&& o) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A child still running is left to a reaper thread, never to become a zombie.
  ~Process();

  int pid() const { return pid_; }
  Fd& input() { return stdin_; }    // write end of the child's standard input
  Fd& output() { return stdout_; }  // read end of the child's standard output
  Fd take_input() { return std::move(stdin_); }
  Fd take_output() { return std::move(stdout_); }

  // Sends a signal unless the child has already been collected.
  void signal(int sig);
  // Waits until the child ends or the time is up; its wait status, or none.
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  // Exit code of an ended child (128 + signal when it was killed), or none.
  std::optional<int> exit_code() const;
  bool ended() const { return status_.has_value(); }
  // SIGTERM, up to `grace` for the child to end, then SIGKILL and up to `grace` again.
  void terminate(std::chrono::milliseconds grace);

 private:
  Process() = default;
  void leave();  // closes the pipes; a running child goes to a reaper thread
  int pid_ = -1;
  std::optional<int> status_;
  Fd stdin_, stdout_;
};

struct CapturedRun {
  bool started = false;
  int start_error = 0;         // errno when it could not start
  std::optional<int> exit_code;  // none when it was killed for the deadline or the limit
  std::string output;          // at most `max_output` bytes of standard output
  bool too_large = false;      // the output went past `max_output`; the child was ended
};

// Runs the program to its end with standard input from the null device,
// keeping up to `max_output` bytes of its standard output. A child that runs
// past the deadline, or prints more than the limit, is ended.
CapturedRun run_captured(const SpawnOptions& options, std::size_t max_output, std::chrono::milliseconds deadline);

}  // namespace tramsel::platform::os
