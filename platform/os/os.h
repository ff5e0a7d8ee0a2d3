// Operating-system facilities behind small interfaces, implemented for Linux
// with the nearest real facility: known folders, error codes in the Windows
// numbering the products word, launchers, an HTTP client, the recycle bin and
// the mounted volumes. Each interface has a real implementation here and is
// small enough for a test to replace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tramsel::platform::os {

// ---- known folders --------------------------------------------------------
// $HOME; $XDG_CONFIG_HOME (else ~/.config) for roaming data; $XDG_DATA_HOME
// (else ~/.local/share) for local data; the temporary folder. None when unset.
std::optional<std::string> home_dir();
std::optional<std::string> roaming_data_dir();
std::optional<std::string> local_data_dir();
std::string temp_dir();
// Folder of the running executable, or none.
std::optional<std::string> exe_path();
std::optional<std::string> exe_dir();
std::optional<std::string> env(const char* name);

// ---- error codes ----------------------------------------------------------
// The Windows code that an errno value corresponds to, or 0 when none does.
std::uint32_t windows_code(int err);
// The system's own message for an errno value.
std::string system_message(int err);
// "message (os error N)", the form of errors the backup store reports.
std::string os_error_text(int err);

// ---- launchers ------------------------------------------------------------
// Starts programs and does not wait for them. Every call answers an empty
// text when the program started, else the error text.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // The path or link with the desktop's default handler (xdg-open).
  virtual std::string open(const std::string& target) = 0;
  // A command line through /bin/sh in a new terminal window, in `folder`,
  // so that what it prints is seen; `args` are its positional parameters
  // ($1 on), which carry values the line must not read as shell text.
  virtual std::string run_shell(const std::string& line, const std::string& folder, const std::vector<std::string>& args) = 0;
  // A terminal window in `folder`.
  virtual std::string terminal(const std::string& folder) = 0;
};
std::shared_ptr<Launcher> system_launcher();
// The system launcher's error when no terminal program is installed.
inline constexpr const char* kNoTerminal = "no terminal program was found: install one (such as xterm) or name it in the TERMINAL variable";

// The error text for how xdg-open ended (its exit code: 2 no such file, 3 no
// handler, others the handler's failure); empty when it succeeded or still runs.
std::string opener_error(std::optional<int> exit_code);

// Starts `argv` detached (its own session, standard input from /dev/null) in
// `folder` when given; empty on success, else the error text. argv[0] is
// looked up in the absolute folders of PATH (find_program in process.h).
std::string spawn_detached(const std::vector<std::string>& argv, const std::string& folder = {});

// ---- HTTP -----------------------------------------------------------------
struct HttpResponse {
  bool ok = false;        // a final response arrived within the limits
  long status = 0;
  std::string body;
  bool too_large = false;  // the body passed max_body
  std::string error;
};
struct HttpRequest {
  std::string url;
  long connect_timeout_ms = 4000;
  long total_timeout_ms = 15000;
  std::size_t max_body = 65536;
  long max_redirects = 10;
};
HttpResponse http_get(const HttpRequest& request);

// ---- recycle bin ----------------------------------------------------------
class Trash {
 public:
  virtual ~Trash() = default;
  // Moves the item to the recycle bin; 0 on success, else an errno value.
  virtual int move_to_trash(const std::string& path) = 0;
};
std::shared_ptr<Trash> system_trash();  // the freedesktop.org trash

// ---- volumes --------------------------------------------------------------
struct Volume {
  std::string mount_point;
  std::string kind;  // "removable", "fixed", "cdrom", "ram", "network"
  std::string label;
};
// User-visible mounted volumes besides the root file system, from the mount table.
std::vector<Volume> mounted_volumes();

// The folder where the desktop mounted the network share \\server\share, or
// none when it is not mounted. GVfs mounts SMB shares below
// $XDG_RUNTIME_DIR/gvfs in folders named "smb-share:server=S,share=T" (with
// further keys such as user= or domain= when given); names compare without
// regard to ASCII case, as share names do.
std::optional<std::string> network_share_mount(std::string_view server, std::string_view share);

}  // namespace tramsel::platform::os
