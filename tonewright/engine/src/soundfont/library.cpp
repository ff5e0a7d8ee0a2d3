#include "tonewright/engine/src/soundfont/library.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>
#include <unistd.h>

#include "base/text/text.h"
#include "tonewright/engine/src/datadir/data_dir.h"

namespace tonewright {

namespace fs = std::filesystem;
using tramsel::base::text::equals_ascii_nocase;
using tramsel::base::text::is_valid_utf8;
using tramsel::base::text::trim_ascii;

namespace {

constexpr const char* kSettingFile = "soundfonts.json";

// The part of a file name after its last dot; none for a name whose only dot leads.
std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<std::uint16_t> parse_number(std::string_view text) {
  text = trim_ascii(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    if (v > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(v);
}

std::optional<std::string> folder_value(const std::string& text) {
  const std::size_t key = text.find("\"folder\"");
  if (key == std::string::npos) return std::nullopt;
  std::size_t i = key + 8;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i >= text.size() || text[i] != ':') return std::nullopt;
  ++i;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i >= text.size() || text[i] != '"') return std::nullopt;
  ++i;
  std::string value;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return value;
    if (c == '\\') {
      if (++i >= text.size()) return std::nullopt;
      const char e = text[i];
      value.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
    } else {
      value.push_back(c);
    }
  }
  return std::nullopt;
}

std::string lower_name(const fs::path& path) {
  std::string out;
  icu::UnicodeString::fromUTF8(path.filename().string()).toLower().toUTF8String(out);
  return out;
}

std::uint64_t write_time(const fs::path& path, std::error_code& ec) {
  const auto t = fs::last_write_time(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(t.time_since_epoch().count());
}

struct FileEntry {
  std::uint64_t modified;
  std::shared_ptr<const SoundFontFile> file;
};

std::mutex& file_cache_lock() {
  static std::mutex m;
  return m;
}
std::map<fs::path, FileEntry>& file_cache() {
  static std::map<fs::path, FileEntry> c;
  return c;
}

using PresetKey = std::tuple<fs::path, std::uint16_t, std::uint16_t>;
std::mutex& preset_cache_lock() {
  static std::mutex m;
  return m;
}
std::map<PresetKey, std::weak_ptr<const SoundFontPreset>>& preset_cache() {
  static std::map<PresetKey, std::weak_ptr<const SoundFontPreset>> c;
  return c;
}

}  // namespace

fs::path soundfont_folder(const fs::path& data_dir) {
  std::ifstream in(data_dir / kSettingFile, std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    if (is_valid_utf8(s)) {
      if (auto value = folder_value(s); value && !trim_ascii(*value).empty()) return fs::path(*value);
    }
  }
  return data_dir / "SoundFonts";
}

std::optional<std::string> soundfont_folder_setting(const fs::path& data_dir, std::string_view folder) {
  std::error_code ignored;
  fs::create_directories(data_dir, ignored);
  std::string text = "{\"folder\":\"";
  for (char c : folder) {
    if (c == '"' || c == '\\') text.push_back('\\');
    text.push_back(c);
  }
  text += "\"}";
  const fs::path target = data_dir / kSettingFile;
  static std::atomic<unsigned> writes{0};
  const fs::path temp = data_dir / (std::string(kSettingFile) + ".tmp" + std::to_string(::getpid()) + "-" +
                                    std::to_string(writes.fetch_add(1)));
  const auto fail = [&](int err) { return target.string() + ": " + std::strerror(err); };
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) return fail(errno);
  const bool wrote = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const int write_err = errno;
  if (std::fclose(out) != 0 || !wrote) {
    const int err = wrote ? errno : write_err;
    fs::remove(temp, ignored);
    return fail(err);
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    fs::remove(temp, ignored);
    return fail(err);
  }
  return std::nullopt;
}

fs::path resolve_soundfont_path(const fs::path& data_dir, std::string_view file) {
  const bool drive = file.size() >= 3 && ((file[0] >= 'A' && file[0] <= 'Z') || (file[0] >= 'a' && file[0] <= 'z')) &&
                     file[1] == ':' && (file[2] == '\\' || file[2] == '/');
  const bool prefix = file.starts_with("\\\\") || file.starts_with("//") || file.starts_with("/");
  if (drive || prefix) return fs::path(std::string(file));
  return soundfont_folder(data_dir) / fs::path(std::string(file));
}

namespace {

// The top-level entries of a folder, in listing order, that `keep` accepts;
// entries that cannot be read are skipped and an unreadable folder gives none.
template <typename Keep>
std::vector<fs::path> folder_entries(const fs::path& folder, Keep keep) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    fs::path path = folder / it->path().filename();
    if (keep(path)) out.push_back(std::move(path));
  }
  return out;
}

}  // namespace

std::vector<fs::path> soundfont_files_in(const fs::path& folder) {
  return folder_entries(folder, [](const fs::path& path) {
    const std::string name = path.filename().string();
    const std::string_view ext = extension_of(name);
    if (ext.size() != 3 || !(equals_ascii_nocase(ext, "sf2") || equals_ascii_nocase(ext, "sf3"))) return false;
    std::error_code st;
    return fs::is_regular_file(path, st) && !st;
  });
}

std::vector<fs::path> wav_files_in(const fs::path& folder) {
  return folder_entries(folder, [](const fs::path& path) {
    return equals_ascii_nocase(extension_of(path.filename().string()), "wav");
  });
}

std::vector<fs::path> list_soundfonts(const fs::path& data_dir) {
  std::vector<fs::path> files = soundfont_files_in(soundfont_folder(data_dir));
  std::vector<std::pair<std::string, fs::path>> keyed;
  for (auto& f : files) keyed.emplace_back(lower_name(f), std::move(f));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> out;
  for (auto& [key, path] : keyed) out.push_back(std::move(path));
  return out;
}

Outcome<std::shared_ptr<const SoundFontFile>> open_soundfont(const fs::path& path) {
  using Result = Outcome<std::shared_ptr<const SoundFontFile>>;
  std::error_code ec;
  const std::uint64_t modified = write_time(path, ec);
  if (ec) return Result::fail(path.string() + ": " + ec.message());
  {
    std::lock_guard<std::mutex> guard(file_cache_lock());
    const auto it = file_cache().find(path);
    if (it != file_cache().end() && it->second.modified == modified) return Result{it->second.file, {}};
  }
  auto parsed = sfbk_parse(path);
  if (!parsed) return Result::fail(parsed.error);
  auto shared = std::make_shared<const SoundFontFile>(std::move(*parsed.value));
  {
    std::lock_guard<std::mutex> guard(file_cache_lock());
    file_cache()[path] = FileEntry{modified, shared};
  }
  return Result{std::move(shared), {}};
}

Outcome<std::shared_ptr<const SoundFontPreset>> load_soundfont_preset(const fs::path& data_dir, std::string_view file,
                                                                       std::uint16_t bank, std::uint16_t preset) {
  using Result = Outcome<std::shared_ptr<const SoundFontPreset>>;
  const fs::path path = resolve_soundfont_path(data_dir, file);
  const PresetKey key{path, bank, preset};
  {
    std::lock_guard<std::mutex> guard(preset_cache_lock());
    const auto it = preset_cache().find(key);
    if (it != preset_cache().end()) {
      if (auto alive = it->second.lock()) return Result{std::move(alive), {}};
    }
  }
  auto opened = open_soundfont(path);
  if (!opened) return Result::fail(opened.error);
  auto built = build_soundfont_preset(**opened.value, bank, preset);
  if (!built) return Result::fail(built.error);
  auto shared = std::make_shared<const SoundFontPreset>(std::move(*built.value));
  {
    std::lock_guard<std::mutex> guard(preset_cache_lock());
    auto& cache = preset_cache();
    for (auto it = cache.begin(); it != cache.end();) {
      it = it->second.expired() ? cache.erase(it) : std::next(it);
    }
    cache[key] = shared;
  }
  return Result{std::move(shared), {}};
}

fs::path soundfont_folder() { return soundfont_folder(synth_data_dir()); }
std::optional<std::string> soundfont_folder_setting(std::string_view folder) {
  return soundfont_folder_setting(synth_data_dir(), folder);
}
fs::path resolve_soundfont_path(std::string_view file) { return resolve_soundfont_path(synth_data_dir(), file); }
std::vector<fs::path> list_soundfonts() { return list_soundfonts(synth_data_dir()); }
Outcome<std::shared_ptr<const SoundFontPreset>> load_soundfont_preset(std::string_view file, std::uint16_t bank,
                                                                       std::uint16_t preset) {
  return load_soundfont_preset(synth_data_dir(), file, bank, preset);
}

std::optional<SoundFontSource> soundfont_source_parse(std::string_view text) {
  if (text.size() < 3 || !text.starts_with("sf:")) return std::nullopt;
  const std::string_view rest = text.substr(3);
  const std::size_t bar = rest.rfind('|');
  if (bar == std::string_view::npos) return std::nullopt;
  const std::string_view numbers = rest.substr(bar + 1);
  const std::size_t colon = numbers.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto bank = parse_number(numbers.substr(0, colon));
  const auto preset = parse_number(numbers.substr(colon + 1));
  if (!bank || !preset) return std::nullopt;
  return SoundFontSource{std::string(rest.substr(0, bar)), *bank, *preset};
}

std::string format_soundfont_source(std::string_view file, std::uint16_t bank, std::uint16_t preset) {
  return "sf:" + std::string(file) + "|" + std::to_string(bank) + ":" + std::to_string(preset);
}

std::string_view gm_family_name(std::uint16_t bank, std::uint16_t program) {
  static constexpr std::string_view kFamilies[16] = {
      "Piano", "Chromatic Percussion", "Organ", "Guitar",     "Bass",       "Strings", "Ensemble",   "Brass",
      "Reed",  "Pipe",                 "Synth Lead", "Synth Pad", "Synth Effects", "Ethnic", "Percussive", "Sound Effects"};
  if (bank >= 120) return "Drum Kits";
  return kFamilies[std::min(program / 8, 15)];
}

}  // namespace tonewright
