#include "tonewright/app/fxpresets/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

#include "base/files/files.h"
#include "base/text/text.h"
#include "platform/os/os.h"
#include "tonewright/app/fxpresets/factory_table.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/store/tree.h"
#include "tonewright/engine/src/datadir/data_dir.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace text = tramsel::base::text;
using tramsel::platform::os::os_error_text;

namespace {

constexpr std::string_view kExtension = "zqfx";
constexpr const char* kMarker = "factory-version.txt";
// Nothing near this size is a preset; a bigger file is neither listed nor loaded.
constexpr std::uintmax_t kMaxPresetBytes = 16u << 20;

std::string failure(const fs::path& p, const std::error_code& ec) { return fx_display_path(p) + ": " + os_error_text(ec.value()); }

bool is_preset_name(const fs::path& p) { return extension_of(p) == kExtension; }

// Reads a whole preset file; false with `ec` set when it cannot.
bool read_file(const fs::path& p, std::string& out, std::error_code& ec) {
  std::uintmax_t size = fs::file_size(p, ec);
  if (ec) return false;
  if (size > kMaxPresetBytes) {
    ec = std::make_error_code(std::errc::file_too_large);
    return false;
  }
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    ec = std::error_code(errno ? errno : EIO, std::generic_category());
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    ec = std::make_error_code(std::errc::io_error);
    return false;
  }
  return true;
}

// Folders already entered, by their canonical form, so a link back into the
// tree is walked once.
struct Visited {
  std::set<fs::path> seen;
  bool enter(const fs::path& folder) {
    std::error_code ec;
    fs::path c = fs::canonical(folder, ec);
    return !ec && seen.insert(c).second;
  }
};

void walk_folders(const fs::path& root, const fs::path& folder, Visited& visited, std::vector<std::string>& out) {
  if (!visited.enter(folder)) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (!it->is_directory(e) || e) continue;
    out.push_back(slash_path_text(it->path().lexically_relative(root)));
    walk_folders(root, it->path(), visited, out);
  }
}

void walk_presets(const fs::path& folder, const fs::path& root, bool owned, std::string_view prefix, Visited& visited,
                  std::vector<FxPresetEntry>& out) {
  if (!visited.enter(folder)) return;
  std::vector<fs::path> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  for (const fs::path& p : entries) {
    std::error_code e;
    if (fs::is_directory(p, e)) {
      walk_presets(p, root, owned, prefix, visited, out);
      continue;
    }
    if (!is_preset_name(p)) continue;
    std::string content;
    if (!read_file(p, content, e) || !text::is_valid_utf8(content)) continue;
    auto preset = read_fx_preset_text(content);
    if (!preset || preset->format != kFxPresetFormat) continue;
    const std::string relative = slash_path_text(p.parent_path().lexically_relative(root));
    FxPresetEntry entry;
    entry.name = preset->name;
    if (owned) entry.folder = relative.empty() ? std::string(prefix.substr(0, prefix.size() - 1)) : std::string(prefix) + relative;
    else entry.folder = relative.empty() ? "Unsorted" : relative;
    entry.path = fx_display_path(p);
    entry.owned = owned;
    entry.mood = preset->mood;
    entry.note = preset->note;
    entry.uses = fx_preset_uses(*preset);
    out.push_back(std::move(entry));
  }
}

// The marker counts when it holds the current version: digits with one
// optional "+", white space around them allowed.
bool marker_is_current(const fs::path& dir) {
  std::string content;
  std::error_code ec;
  if (!read_file(dir / kMarker, content, ec)) return false;
  std::string_view t = text::trim_unicode_space(content);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  std::uint32_t n = 0;
  auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), n);
  return err == std::errc() && end == t.data() + t.size() && n == kFactoryFxVersion;
}

// One write-out at a time, in this process and across processes sharing the
// data folder, so two listings never delete each other's files.
class WriteOutLock {
 public:
  explicit WriteOutLock(const fs::path& folder) : guard_(mutex()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    fd_ = ::open((folder / ".factory-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~WriteOutLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriteOutLock(const WriteOutLock&) = delete;
  WriteOutLock& operator=(const WriteOutLock&) = delete;

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

}  // namespace

fs::path fx_presets_dir() { return synth_data_dir() / "fxpresets"; }
fs::path user_fx_root() { return fx_presets_dir() / "Users"; }
fs::path factory_fx_dir() { return fx_presets_dir() / "factory"; }

std::string fx_display_path(const fs::path& path) { return text::to_valid_utf8(path.native()); }

FxPath resolve_fx_folder(const fs::path& root, std::string_view folder) {
  fs::path out = root;
  std::size_t at = 0;
  while (at <= folder.size()) {
    std::size_t slash = folder.find('/', at);
    if (slash == std::string_view::npos) slash = folder.size();
    std::string_view piece = text::trim_unicode_space(folder.substr(at, slash - at));
    at = slash + 1;
    if (piece.empty() || text::equals_ascii_nocase(piece, "users")) continue;
    out /= safe_name(piece);
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec || !fs::is_directory(out, ec)) return {out, failure(out, ec ? ec : std::make_error_code(std::errc::not_a_directory))};
  return {out, {}};
}

std::string slash_path_text(const fs::path& path) {
  std::string out;
  for (const fs::path& part : path) {
    const std::string& s = part.native();
    if (s.empty() || s == "/" || s == "." || s == "..") continue;
    if (!out.empty()) out += '/';
    out += text::to_valid_utf8(s);
  }
  return out;
}

std::vector<std::string> list_fx_folders() {
  std::vector<std::string> out;
  Visited visited;
  walk_folders(user_fx_root(), user_fx_root(), visited, out);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> fx_preset_uses(const FxPreset& p) {
  const FxDto& f = p.fx;
  const std::pair<bool, const char*> table[] = {
      {f.chorusOn, "chorus"}, {f.flangerOn, "flanger"}, {f.phaserOn, "phaser"},   {f.distOn, "dist"},
      {f.lofiOn, "lofi"},     {f.wahOn, "wah"},         {f.rotaryOn, "rotary"},   {f.tremoloOn, "tremolo"},
      {f.vibratoOn, "vibrato"}, {f.eqOn, "eq"},         {f.delayOn, "delay"},     {f.bbdOn, "bbd"},
      {f.reverbOn, "reverb"}, {f.ampOn, "rig"},         {p.particle.on && p.particle.mix > 0.001f, "particle"}};
  std::vector<std::string> out;
  for (auto& [on, name] : table)
    if (on) out.emplace_back(name);
  return out;
}

void walk_fx_presets(const fs::path& folder, const fs::path& root, bool owned, std::string_view prefix,
                     std::vector<FxPresetEntry>& out) {
  Visited visited;
  walk_presets(folder, root, owned, prefix, visited, out);
}

std::vector<FxPresetEntry> collect_fx_presets() {
  std::vector<FxPresetEntry> out;
  walk_fx_presets(factory_fx_dir(), factory_fx_dir(), false, "", out);
  walk_fx_presets(user_fx_root(), user_fx_root(), true, "Users/", out);
  std::stable_sort(out.begin(), out.end(), [](const FxPresetEntry& a, const FxPresetEntry& b) {
    return a.folder != b.folder ? a.folder < b.folder : a.name < b.name;
  });
  return out;
}

FxPath check_fx_preset_path(std::string_view path) {
  const fs::path given{std::string(path)};
  if (!is_preset_name(given)) return {{}, "not an FX preset: " + std::string(path)};
  std::error_code ec;
  fs::path file = fs::canonical(given, ec);
  if (ec) return {{}, std::string(path) + ": " + os_error_text(ec.value())};
  fs::path store = fs::canonical(fx_presets_dir(), ec);
  if (ec) return {{}, failure(fx_presets_dir(), ec)};
  if (!lies_inside(file, store)) return {{}, std::string(path) + " is outside the FX preset folder"};
  return {file, {}};
}

FxPath guard_factory_preset(std::string_view path) {
  FxPath checked = check_fx_preset_path(path);
  if (!checked) return checked;
  std::error_code ec;
  fs::path users = fs::canonical(user_fx_root(), ec);
  if (ec || !lies_inside(checked.path, users)) return {{}, "factory FX presets cannot be changed — save a copy in Users"};
  return checked;
}

FxText load_fx_preset_text(std::string_view path) {
  FxPath checked = check_fx_preset_path(path);
  if (!checked) return {{}, checked.error};
  std::string content;
  std::error_code ec;
  if (!read_file(checked.path, content, ec)) return {{}, failure(checked.path, ec)};
  if (!text::is_valid_utf8(content)) return {{}, fx_display_path(checked.path) + ": the file is not UTF-8 text"};
  return {std::move(content), {}};
}

FxText save_fx_preset_file(const fs::path& root, const FxPreset& preset, std::string_view folder) {
  if (text::trim_unicode_space(preset.name).empty()) return {{}, "an FX preset needs a name"};
  FxPath dir = resolve_fx_folder(root, folder);
  if (!dir) return {{}, dir.error};
  const fs::path file = dir.path / (safe_name(preset.name) + "." + std::string(kExtension));
  const std::string content = write_fx_preset_pretty(preset);
  if (int e = tramsel::base::files::write_atomically(file.native(), content))
    return {{}, fx_display_path(file) + ": " + os_error_text(e)};
  return {fx_display_path(file), {}};
}

FactoryWrite ensure_factory_fx_presets() {
  const fs::path store = fx_presets_dir(), factory = factory_fx_dir();
  WriteOutLock lock(store);
  std::error_code ec;
  if (marker_is_current(factory) && fs::is_directory(factory, ec)) return {0, {}};
  // The new set is made beside the old one and takes its place whole, so a
  // listing sees the old set or the new one, and a failed write-out leaves
  // no marker and is tried again by the next listing.
  const fs::path staging = store / ".factory-new", old = store / ".factory-old";
  fs::remove_all(staging, ec);
  fs::remove_all(old, ec);
  ec.clear();
  fs::create_directories(staging, ec);
  if (ec) return {0, failure(factory, ec)};
  std::uint32_t written = 0;
  const std::vector<FxPreset> table = build_factory_fx_presets();
  for (const FxPreset& p : table)
    if (save_fx_preset_file(staging, p, p.category)) ++written;
  const bool complete = written == table.size();
  if (complete) {
    const std::string marker = std::to_string(kFactoryFxVersion) + "\n";
    if (int e = tramsel::base::files::write_atomically((staging / kMarker).native(), marker)) {
      fs::remove_all(staging, ec);
      return {0, fx_display_path(factory / kMarker) + ": " + os_error_text(e)};
    }
  }
  if (fs::exists(fs::symlink_status(factory, ec))) fs::rename(factory, old, ec);
  ec.clear();
  fs::rename(staging, factory, ec);
  if (ec) {
    std::error_code back;
    if (fs::exists(old, back)) fs::rename(old, factory, back);
    fs::remove_all(staging, back);
    return {0, failure(factory, ec)};
  }
  fs::remove_all(old, ec);
  return {written, {}};
}

}  // namespace tonewright
