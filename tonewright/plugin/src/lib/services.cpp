#include "tonewright/plugin/src/lib/services.h"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/files/files.h"
#include "base/text/text.h"
#include "platform/os/os.h"
#include "tonewright/engine/src/datadir/data_dir.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;
namespace text = tramsel::base::text;

ListingProgress::ListingProgress(std::uint64_t first, std::uint64_t second, std::uint64_t third)
    : offsets_{0, first, first + second}, total_(first + second + third) {}

ListingReport ListingProgress::report(int group, std::uint64_t done) const {
  return {"listing", offsets_[std::clamp(group, 0, 2)] + done, total_};
}

std::string path_error_text(std::string_view path, std::string_view error) {
  return std::string(path) + ": " + std::string(error);
}

std::string bank_damaged_text(std::string_view error) { return "the bank body is damaged: " + std::string(error); }

std::string fxpresets_error_text(std::string_view error) {
  return (synth_data_dir() / "fxpresets").string() + ": " + std::string(error);
}

std::optional<std::string_view> PathComponents::next_path_component() {
  while (!done_) {
    std::size_t slash = rest_.find('/');
    std::string_view piece = rest_.substr(0, slash);
    if (slash == std::string_view::npos) done_ = true;
    else rest_.remove_prefix(slash + 1);
    piece = text::trim_ascii(piece);
    if (!piece.empty()) return piece;
  }
  return std::nullopt;
}

std::optional<std::string> PathComponents::next_owned_path_component() {
  auto c = next_path_component();
  if (!c) return std::nullopt;
  return std::string(*c);
}

HydraFiles::HydraFiles(const fs::path& folder) {
  std::error_code ec;
  it_ = fs::directory_iterator(folder, ec);
  if (ec) it_ = fs::directory_iterator();
}

std::optional<fs::path> HydraFiles::next_hydra_file() {
  std::error_code ec;
  for (; it_ != fs::directory_iterator(); it_.increment(ec)) {
    if (ec) return std::nullopt;
    fs::path p = it_->path();
    std::string ext = p.extension().string();
    if (ext == ".hydra" && text::is_valid_utf8(ext)) {
      it_.increment(ec);
      if (ec) it_ = fs::directory_iterator();
      return p;
    }
  }
  return std::nullopt;
}

std::optional<std::string> open_url(std::string_view link) {
  if (link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0) return "only http(s) links can be opened";
  // The link is one argument of the opener, never part of a shell line.
  std::string error = tramsel::platform::os::spawn_detached({"xdg-open", std::string(link)});
  if (!error.empty()) return "the link could not be opened: " + error;
  return std::nullopt;
}

json::Value midi_learn_idle_status() {
  json::Value v = json::Value::object();
  v.set("on", false);
  v.set("armed", json::Value());
  v.set("capture", json::Value());
  v.set("active", json::Value());
  v.set("path", json::Value());
  v.set("owned", true);
  v.set("dirty", false);
  v.set("mappings", json::Value::array());
  return v;
}

fs::path midi_export_folder() {
  namespace os = tramsel::platform::os;
  if (auto run = os::env("XDG_RUNTIME_DIR"); run && !run->empty() && (*run)[0] == '/') return fs::path(*run) / "Tonewright MIDI";
  if (auto cache = os::env("XDG_CACHE_HOME"); cache && !cache->empty() && (*cache)[0] == '/')
    return fs::path(*cache) / "Tonewright MIDI";
  if (auto home = os::home_dir()) return fs::path(*home) / ".cache" / "Tonewright MIDI";
  return fs::path(os::temp_dir()) / ("Tonewright MIDI " + std::to_string(::getuid()));
}

std::string midi_file_name(std::string_view title) {
  std::string valid = text::to_valid_utf8(title);
  std::string out;
  for (std::size_t i = 0; i < valid.size();) {
    unsigned char c = static_cast<unsigned char>(valid[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    char32_t cp = c < 0x80 ? c : (c >> 5) == 6 ? (c & 0x1F) : (c >> 4) == 14 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len && i + k < valid.size(); ++k) cp = (cp << 6) | (valid[i + k] & 0x3F);
    bool keep = c == ' ' || c == '-' || c == '_' || c == '.' || u_isalnum(UChar32(cp));
    if (keep) out.append(valid, i, len);
    else out.push_back('_');
    i += len;
  }
  return out + ".mid";
}

namespace {

// Makes the export folder (and missing parents) for the user alone; a folder
// someone else owns, or a link in its place, is refused.
std::optional<std::string> make_private_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string(std::strerror(errno));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return std::string(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return std::string("it is not a folder");
  if (st.st_uid != ::getuid()) return std::string("another user owns it");
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

std::string shortest(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

ExportResult write_midi_temp(std::string_view title, std::string_view bytes) {
  fs::path folder = midi_export_folder();
  if (auto err = make_private_folder(folder)) return {{}, "cannot create " + folder.string() + ": " + *err};
  fs::path file = folder / midi_file_name(title);
  if (int e = tramsel::base::files::write_atomically(file.string(), bytes))
    return {{}, "cannot write " + file.string() + ": " + std::strerror(e)};
  return {file.string(), {}};
}

std::string classical_export_title(std::uint32_t style, std::uint32_t ensemble, std::uint32_t seed,
                                   std::uint32_t first, std::uint32_t count) {
  std::uint32_t n = std::clamp<std::uint32_t>(count, 1, 6);
  std::string ens = ensemble == 1 ? " Piano" : ensemble == 2 ? " Piano concerto" : "";
  std::uint64_t m = std::uint64_t(first) + 1, k = std::uint64_t(first) + n;
  std::string part = n < 2 ? "movement " + std::to_string(m) : "movements " + std::to_string(m) + "-" + std::to_string(k);
  return std::string("Tonewright ") + style_name(style) + ens + " - seed " + std::to_string(seed) + " - " + part;
}

std::string generative_export_title(std::uint32_t seed, float minutes) {
  return "Tonewright Ambient - seed " + std::to_string(seed) + " - " + shortest(minutes) + " min";
}

ExportResult export_classical_midi(std::uint32_t style, std::uint32_t ensemble, std::uint32_t seed,
                                   std::uint32_t first, std::uint32_t count) {
  std::uint32_t n = std::clamp<std::uint32_t>(count, 1, 6);
  std::uint32_t ens = ensemble == 1 || ensemble == 2 ? ensemble : 0;
  MidiBytes midi = cls_export_midi(seed, style_from_index(style), ens, first, n);
  if (!midi.error.empty()) return {{}, midi.error};
  return write_midi_temp(classical_export_title(style, ensemble, seed, first, count), midi.bytes);
}

ExportResult export_generative_midi(const GenSettings& settings, std::uint32_t seed, float minutes) {
  MidiBytes midi = gen_export_midi(settings, seed, minutes, 48000);
  if (!midi.error.empty()) return {{}, midi.error};
  return write_midi_temp(generative_export_title(seed, minutes), midi.bytes);
}

ExportResult check_midi_drag_path(std::string_view path) {
  ExportResult refused{{}, "not a Tonewright MIDI file: " + std::string(path)};
  fs::path p(path);
  if (p.extension() != ".mid") return refused;
  // Component by component, so "a/./b" and "a//b" name the same folder.
  fs::path parent = p.parent_path().lexically_normal(), folder = midi_export_folder().lexically_normal();
  auto strip = [](fs::path x) {
    std::string s = x.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
  };
  if (strip(parent) != strip(folder)) return refused;
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return refused;
  return {std::string(path), {}};
}

}  // namespace tonewright
