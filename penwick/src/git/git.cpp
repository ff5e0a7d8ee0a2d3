#include "penwick/src/git/git.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "base/text/text.h"
#include "penwick/src/findfiles/findfiles.h"
#include "penwick/src/lib/args.h"
#include "platform/os/process.h"

namespace penwick {

namespace os = tramsel::platform::os;
namespace text = tramsel::base::text;
namespace fs = std::filesystem;

namespace {

// A git that waits on something (a network file system, a lock) is given up on.
constexpr auto kGitDeadline = std::chrono::seconds(30);

std::string trimmed(const std::string& bytes) { return std::string(text::trim_unicode_space(text::to_valid_utf8(bytes))); }

std::optional<std::string> repository_of(const std::string& file) {
  fs::path dir = fs::path(file).parent_path();
  while (true) {
    struct stat st;
    if (::lstat((dir / ".git").c_str(), &st) == 0) return dir.string();
    fs::path up = dir.parent_path();
    if (up == dir || dir.empty()) return std::nullopt;
    dir = up;
  }
}

std::optional<std::string> relative_path(const std::string& repo, const std::string& file) {
  auto below = [](const fs::path& root, const fs::path& p) -> std::optional<std::string> {
    auto r = p.lexically_relative(root);
    if (r.empty() || *r.begin() == "..") return std::nullopt;
    std::string out;
    for (const auto& part : r) {
      if (part == ".") continue;
      if (!out.empty()) out += '/';
      out += text::to_valid_utf8(part.string());
    }
    if (out.empty()) return std::nullopt;
    return out;
  };
  std::error_code ec;
  fs::path crepo = fs::canonical(repo, ec);
  if (ec) crepo = repo;
  fs::path cfile = fs::canonical(file, ec);
  if (ec) cfile = file;
  if (auto r = below(crepo, cfile)) return r;
  return below(fs::path(repo), fs::path(file));
}

std::string unix_line_ends(std::string s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> run_git(const std::string& folder, const std::vector<std::string>& args) {
  os::SpawnOptions o;
  o.argv = {"git", "-C", folder};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_PAGER", "cat"}};
  // Output is held only up to the largest text the page is given.
  auto run = os::run_captured(o, kMaxCandidateBytes, kGitDeadline);
  if (!run.started || run.too_large || run.exit_code != 0) return std::nullopt;
  return std::move(run.output);
}

std::string GitInfo::to_json() const {
  JsonWriter w;
  w.begin_object().key("branch").string(branch).key("head");
  if (head) w.string(*head);
  else w.null();
  w.end_object();
  return w.take();
}

std::variant<std::optional<GitInfo>, std::string> read_git_info(AppState& s, const DrivePath& file) {
  auto resolved = s.drives.resolve(file.drive, file.path);
  if (resolved.index()) return std::get<1>(resolved);
  const std::string path = std::get<0>(resolved);
  auto repo = repository_of(path);
  if (!repo) return std::optional<GitInfo>{};
  auto branch = run_git(*repo, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!branch) return std::optional<GitInfo>{};
  GitInfo info;
  info.branch = trimmed(*branch);
  if (info.branch == "HEAD") {
    if (auto id = run_git(*repo, {"rev-parse", "--short", "HEAD"})) info.branch = trimmed(*id);
  }
  if (info.branch.empty()) return std::optional<GitInfo>{};
  auto rel = relative_path(*repo, path);
  if (!rel) return std::optional<GitInfo>{};
  auto shown = run_git(*repo, {"show", "HEAD:" + *rel});
  if (shown) info.head = unix_line_ends(decode_text_bytes(*shown));
  return std::optional<GitInfo>{std::move(info)};
}

}  // namespace penwick
