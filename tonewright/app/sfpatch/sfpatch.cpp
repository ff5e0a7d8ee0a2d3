#include "tonewright/app/sfpatch/sfpatch.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include "base/text/text.h"
#include "tonewright/app/bridge/engine_block.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/store/tree.h"
#include "tonewright/engine/src/engine/engine.h"
#include "tonewright/engine/src/soundfont/library.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace text = tramsel::base::text;

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool version_word(std::string_view w) {
  return std::all_of(w.begin(), w.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'V' || c == 'v'; });
}

// A space before every upper-case letter that follows a lower-case one.
std::string split_case(std::string_view s) {
  std::string out;
  UChar32 prev = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(s.size());) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    if (c >= 0 && prev > 0 && u_isupper(c) && u_islower(prev)) out += ' ';
    out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    prev = c;
  }
  return out;
}

std::string preset_entry_name(const std::string& own, const std::string& display, std::size_t count) {
  if (own.empty()) return count == 1 ? display : std::string();
  if (count == 1) {
    const std::string lower = text::ascii_lower(own);
    for (const char* generic : {"piano", "preset", "default", "instrument", "sound bank"})
      if (lower == generic) return display;
  }
  return own;
}

constexpr int kBlock = 512;

}  // namespace

std::string soundfont_display_name(const fs::path& path) {
  std::string s = text::to_valid_utf8(path.stem().string());
  for (std::string_view marker : {"-V", "-v", "_V", "_v", "+"}) {
    const std::size_t at = s.find(marker);
    if (at != std::string::npos && at > 3 && at + marker.size() < s.size() && s[at + marker.size()] >= '0' &&
        s[at + marker.size()] <= '9')
      s.resize(at);
  }
  std::string unbracketed;
  int depth = 0;
  for (char c : s) {
    if (c == '(' || c == '[') ++depth;
    else if (c == ')' || c == ']') depth = std::max(0, depth - 1);
    else if (depth == 0) unbracketed += c;
  }
  std::vector<std::string> words;
  for (std::size_t i = 0; i < unbracketed.size();) {
    while (i < unbracketed.size() && is_space(unbracketed[i])) ++i;
    std::size_t j = i;
    while (j < unbracketed.size() && !is_space(unbracketed[j])) ++j;
    if (j > i) words.push_back(unbracketed.substr(i, j - i));
    i = j;
  }
  std::string t;
  if (words.empty()) {
    t = std::string(text::trim_unicode_space(unbracketed));
  } else {
    std::size_t keep = words.size();
    while (keep > 0 && version_word(words[keep - 1])) --keep;
    if (keep == 0) keep = words.size();
    for (std::size_t i = 0; i < keep; ++i) t += (i ? " " : "") + words[i];
  }
  std::replace(t.begin(), t.end(), '_', ' ');
  if (t.find(' ') == std::string::npos) t = split_case(t);
  return std::string(text::trim_unicode_space(t));
}

std::vector<SoundFontEntry> soundfont_list_entries() {
  std::vector<SoundFontEntry> out;
  for (const fs::path& p : list_soundfonts()) {
    SoundFontEntry e;
    e.file = text::to_valid_utf8(p.filename().string());
    e.name = soundfont_display_name(p);
    auto opened = open_soundfont(p);
    if (!opened) {
      e.error = opened.error;
    } else {
      const auto& presets = (*opened.value)->presets;
      for (const SoundFontListEntry& s : presets)
        e.presets.push_back({preset_entry_name(s.name, e.name, presets.size()), s.bank, s.preset,
                             std::string(gm_family_name(s.bank, s.preset))});
    }
    out.push_back(std::move(e));
  }
  return out;
}

SynthParams patch_from_soundfont_preset(std::string_view file, std::uint16_t bank, std::uint16_t program, std::string_view name) {
  SynthParams p = synth_params_default();
  for (OscDto& o : p.oscs) o.on = false;
  if (p.oscs.empty()) p.oscs.push_back(osc_default());
  OscDto osc = osc_default();
  osc.source = format_soundfont_source(file, bank, program);
  osc.wtName = std::string(name);
  osc.level = 1.0f;
  osc.pan = 0.5f;
  osc.width = 64.0f;
  osc.mode = "freq";
  osc.pitchMode = "semitone";
  osc.on = true;
  p.oscs[0] = std::move(osc);
  std::erase_if(p.mods, [](const ModDto& m) { return m.source != "pitchbend"; });
  if (!p.lfos.empty()) p.lfos[0].amount = 0.0f;
  p.dfilter.on = false;
  p.afilter.on = false;
  p.analogOn = false;
  p.vca.velocityEnv = 0.0f;
  if (!p.envs.empty()) {
    EnvDto& e = p.envs[0];
    e.delay = e.attack = e.hold = e.decay = 0.0f;
    e.sustain = 1.0f;
    e.release = 20.0f;
  }
  p.voices = std::max<std::uint8_t>(p.voices, 32);
  return p;
}

void apply_soundfont_level(SynthParams& patch, double rms) {
  if (!(rms >= 0.000001) || patch.oscs.empty()) return;
  const double gain_db = std::clamp(-20.0 - 20.0 * std::log10(rms), -18.0, 18.0);
  const float g = static_cast<float>(std::pow(10.0, gain_db / 20.0));
  const float down = std::min(g, 1.0f);
  patch.oscs[0].level = std::clamp(down * patch.oscs[0].level, 0.0f, 1.0f);
  patch.level = std::clamp(g / down * patch.level, 0.0f, 1024.0f);
}

void measure_soundfont_preset(SynthParams& patch) {
  if (patch.oscs.empty()) return;
  auto ref = soundfont_source_parse(patch.oscs[0].source);
  if (!ref) return;
  auto preset = load_soundfont_preset(ref->file, ref->bank, ref->preset);
  if (!preset) return;
  int lo = 127, hi = 0;
  for (const PresetZone& z : (*preset.value)->zones) {
    lo = std::min<int>(lo, z.keyLo);
    hi = std::max<int>(hi, z.keyHi);
  }
  if (std::max(lo, 21) > std::min(hi, 108)) return;
  const int note = lo > 60 ? lo : std::min(hi, 60);
  const WavetableCache none;
  SynthEngine engine = engine_new(engine_patch_from_params(patch, 48000.0f, none));
  engine_note_on(engine, static_cast<std::uint8_t>(note), 0.7f);
  std::vector<float> left(kBlock), right(kBlock);
  double sum = 0;
  for (int block = 0; block < 23 + 37; ++block) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    engine_render(engine, left.data(), right.data(), kBlock);
    if (block < 23) continue;
    for (int i = 0; i < kBlock; ++i) sum += double(left[i]) * left[i] + double(right[i]) * right[i];
  }
  apply_soundfont_level(patch, std::sqrt(sum / (37.0 * 2 * kBlock)));
}

std::string write_soundfont_patch(const fs::path& folder, std::string_view soundfont, std::string_view category,
                                  std::string_view patch_name, const SynthParams& patch) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return display_path(folder) + ": " + ec.message();
  PatchFileRecord r = patch_meta_defaults(std::string(patch_name), write_synth_params_compact(patch));
  r.category = std::string(category);
  r.mood = "Acoustic";
  r.author = "Tonewright";
  r.origin = "soundfont";
  r.designer = std::string(soundfont);
  r.bank = "Users/Soundfonts/" + std::string(soundfont) + "/" + std::string(category);
  return write_patch_file(folder / patch_file_name(patch_name), r);
}

SoundFontBuild soundfont_build_into(const fs::path& out) {
  SoundFontBuild b;
  // Two SoundFonts whose names clean to one folder get apart folders, so the
  // second never clears the first's fresh patches.
  std::set<fs::path> claimed;
  for (const SoundFontEntry& e : soundfont_list_entries()) {
    if (!e.error.empty()) {
      b.errors.push_back(e.file + ": " + e.error);
      continue;
    }
    const std::string base = safe_name(e.name);
    fs::path folder = out / base;
    for (int n = 2; claimed.contains(folder); ++n) folder = out / (base + " " + std::to_string(n));
    claimed.insert(folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
    const bool single_piano =
        e.presets.size() == 1 && (e.presets[0].program < 8 || text::ascii_lower(e.name).find("piano") != std::string::npos);
    std::set<std::string> used;
    for (const SoundFontPresetEntry& p : e.presets) {
      std::string name = p.name;
      if (!used.insert(text::ascii_lower(name)).second) {
        name += " (" + std::to_string(p.bank) + "-" + std::to_string(p.program) + ")";
        used.insert(text::ascii_lower(name));
      }
      const std::string category = single_piano ? std::string("Piano") : p.family;
      SynthParams patch = patch_from_soundfont_preset(e.file, p.bank, p.program, name);
      measure_soundfont_preset(patch);
      if (std::string err = write_soundfont_patch(folder / safe_name(category), e.name, category, name, patch); !err.empty())
        b.errors.push_back(e.file + ": " + name + ": " + err);
      else
        ++b.written;
      if (single_piano) {
        SynthParams warm = patch;
        warm.afilter.on = true;
        warm.afilter.cutoff = 92.0f;
        warm.afilter.reso = 0.0f;
        warm.afilter.keytrack = 60.0f;
        warm.oscs[0].wtName = p.name;
        const std::string warm_name = name + " Warm";
        if (std::string err = write_soundfont_patch(folder / "Piano", e.name, "Piano", warm_name, warm); !err.empty())
          b.errors.push_back(e.file + ": " + warm_name + ": " + err);
        else
          ++b.written;
      }
    }
  }
  return b;
}

SoundFontBuildResult soundfont_build() {
  SoundFontBuildResult r;
  const fs::path out = users_dir() / "Soundfonts";
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) {
    r.error = display_path(out) + ": " + ec.message();
    return r;
  }
  SoundFontBuild b = soundfont_build_into(out);
  r.report.written = b.written;
  r.report.errors = std::move(b.errors);
  return r;
}

}  // namespace tonewright
