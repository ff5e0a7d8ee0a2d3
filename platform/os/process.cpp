#include "platform/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace tramsel::platform::os {

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

bool executable_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EACCES;
    return false;
  }
  return ::access(path.c_str(), X_OK) == 0;
}

std::string current_folder() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

// Writes to a child that has gone must fail with EPIPE, not end the editor.
void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::mutex own_env_mutex;
// The variables set for this process alone, with the value each had before (none: unset).
std::map<std::string, std::optional<std::string>, std::less<>>& own_env() {
  static std::map<std::string, std::optional<std::string>, std::less<>> names;
  return names;
}

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> out;
  std::lock_guard lock(own_env_mutex);
  auto given = [&](std::string_view key) {
    for (const auto& [k, v] : extra)
      if (k == key) return true;
    return false;
  };
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    std::string_view key = kv.substr(0, eq);
    if (!own_env().count(key) && !given(key)) out.emplace_back(kv);
  }
  for (const auto& [k, before] : own_env())
    if (before && !given(k)) out.push_back(k + "=" + *before);
  for (const auto& [k, v] : extra) out.push_back(k + "=" + v);
  return out;
}

int open_pidfd(int pid) {
#ifdef SYS_pidfd_open
  return int(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

void set_for_this_process(const std::string& name, const std::string& value) {
  std::lock_guard lock(own_env_mutex);
  if (!own_env().count(name)) {
    const char* before = std::getenv(name.c_str());
    own_env()[name] = before ? std::optional<std::string>(before) : std::nullopt;
  }
  setenv(name.c_str(), value.c_str(), 1);
}

std::optional<std::string> find_program(std::string_view name) {
  if (name.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  if (name.find('/') != std::string_view::npos) {
    std::string path = name[0] == '/' ? std::string(name) : current_folder() + "/" + std::string(name);
    if (executable_file(path)) return path;
    return std::nullopt;
  }
  const char* path_env = std::getenv("PATH");
  std::string_view dirs = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
  int last_error = ENOENT;
  while (true) {
    auto colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate = std::string(dir) + (dir.back() == '/' ? "" : "/") + std::string(name);
      errno = 0;
      if (executable_file(candidate)) return candidate;
      if (errno == EACCES) last_error = EACCES;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  errno = last_error;
  return std::nullopt;
}

std::variant<Process, int> Process::start(const SpawnOptions& o) {
  if (o.argv.empty() || o.argv[0].empty()) return ENOENT;
  ignore_sigpipe_once();
  auto program = find_program(o.argv[0]);
  if (!program) return errno ? errno : ENOENT;
  if (!o.folder.empty()) {
    struct stat st;
    if (::stat(o.folder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  }

  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
  if (o.pipe_stdin && ::pipe2(in_pipe, O_CLOEXEC) != 0) return errno;
  Fd in_read(in_pipe[0]), in_write(in_pipe[1]);
  if (o.pipe_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) return errno;
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (o.pipe_stdin) posix_spawn_file_actions_adddup2(&actions, in_read.get(), 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (o.pipe_stdout) posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!o.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, o.folder.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (o.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);

  std::vector<char*> args;
  for (const auto& a : o.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_text = environment_with(o.env);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program->c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return rc;

  Process p;
  p.pid_ = pid;
  p.stdin_ = std::move(in_write);
  p.stdout_ = std::move(out_read);
  return p;
}

Process::Process(Process&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)), status_(std::exchange(o.status_, std::nullopt)), stdin_(std::move(o.stdin_)),
      stdout_(std::move(o.stdout_)) {}

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    leave();
    pid_ = std::exchange(o.pid_, -1);
    status_ = std::exchange(o.status_, std::nullopt);
    stdin_ = std::move(o.stdin_);
    stdout_ = std::move(o.stdout_);
  }
  return *this;
}

Process::~Process() { leave(); }

void Process::leave() {
  stdin_.reset();
  stdout_.reset();
  if (pid_ <= 0 || status_) return;
  int status;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
  int pid = pid_;
  try {
    std::thread([pid] {
      int st;
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to spare: the child is collected when the editor ends.
  }
  pid_ = -1;
}

void Process::signal(int sig) {
  if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

std::optional<int> Process::wait_for(std::chrono::milliseconds limit) {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto collect = [this]() -> bool {
    int st;
    pid_t r;
    do r = ::waitpid(pid_, &st, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
      status_ = st;
      return true;
    }
    if (r < 0 && errno == ECHILD) {  // collected elsewhere: it has ended
      status_ = 0;
      return true;
    }
    return false;
  };
  if (collect()) return status_;
  Fd pidfd(open_pidfd(pid_));
  while (true) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return collect() ? status_ : std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    if (pidfd) {
      pollfd p{pidfd.get(), POLLIN, 0};
      ::poll(&p, 1, int(std::min<long long>(left, INT_MAX)));
    } else {
      ::usleep(useconds_t(std::min<long long>(left, 5) * 1000));
    }
    if (collect()) return status_;
  }
}

std::optional<int> Process::exit_code() const {
  if (!status_) return std::nullopt;
  if (WIFEXITED(*status_)) return WEXITSTATUS(*status_);
  if (WIFSIGNALED(*status_)) return 128 + WTERMSIG(*status_);
  return std::nullopt;
}

void Process::terminate(std::chrono::milliseconds grace) {
  if (pid_ <= 0 || status_) return;
  signal(SIGTERM);
  if (wait_for(grace)) return;
  signal(SIGKILL);
  wait_for(grace);
}

CapturedRun run_captured(const SpawnOptions& options, std::size_t max_output, std::chrono::milliseconds deadline) {
  CapturedRun run;
  SpawnOptions o = options;
  o.pipe_stdin = false;
  o.pipe_stdout = true;
  auto started = Process::start(o);
  if (auto* err = std::get_if<int>(&started)) {
    run.start_error = *err;
    return run;
  }
  run.started = true;
  Process& p = std::get<Process>(started);
  auto end = std::chrono::steady_clock::now() + deadline;
  char buf[65536];
  bool out_of_time = false;
  while (true) {
    auto now = std::chrono::steady_clock::now();
    if (now >= end) {
      out_of_time = true;
      break;
    }
    pollfd pfd{p.output().get(), POLLIN, 0};
    int left = int(std::min<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1, INT_MAX));
    int r = ::poll(&pfd, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) continue;
    ssize_t n = ::read(p.output().get(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    std::size_t room = max_output - run.output.size();
    if (std::size_t(n) > room) {
      run.output.append(buf, room);
      run.too_large = true;
      break;
    }
    run.output.append(buf, std::size_t(n));
  }
  p.output().reset();
  if (out_of_time || run.too_large) {
    p.terminate(std::chrono::milliseconds(500));
    return run;
  }
  auto now = std::chrono::steady_clock::now();
  auto left = end > now ? std::chrono::duration_cast<std::chrono::milliseconds>(end - now) : std::chrono::milliseconds(0);
  if (!p.wait_for(left)) {
    p.terminate(std::chrono::milliseconds(500));
    return run;
  }
  run.exit_code = p.exit_code();
  return run;
}

}  // namespace tramsel::platform::os
