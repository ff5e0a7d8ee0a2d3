#include "tonewright/engine/src/osc/catalog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/text/text.h"
#include "base/wave/wave.h"
#include "tonewright/engine/src/osc/generators.h"
#include "tonewright/engine/src/soundfont/library.h"

namespace tonewright {

namespace fs = std::filesystem;

namespace {

// User tables larger than this are refused instead of read into memory.
constexpr std::uint64_t kMaxWavFileBytes = 128ull << 20;

struct FamilyLabels {
  std::string_view prefix;  // empty: the members have their own names
  std::string_view type;
  bool own_category;        // false: the category is "Comb"
};

constexpr FamilyLabels kFamilyLabels[kFactoryFamilyCount] = {
    {"", "Analog", true},          {"Tolvane", "Analog", true},   {"Quorin", "Shaped", true},
    {"Pemtor", "Triangle", true},  {"Hunter", "Shaped", true},    {"Vendralo", "Triangle", true},
    {"Squad", "Triangle", true},   {"Larkmoss", "Analog", true},  {"Dulvique", "Analog", true},
    {"Ombrel", "Analog", true},    {"Skarven", "Saw", true},      {"Tessik", "Saw", true},
    {"Pavrok", "Saw", true},       {"Wexlor", "Saw", true},       {"Hollow", "Shaped", true},
    {"Switch", "Pulse", true},     {"ModernPW", "Pulse", true},   {"Kinetic", "Pulse", true},
    {"Pulse", "Pulse", true},      {"Horizon", "Comb", false},    {"SyncLav", "Sync", true},
    {"Esquire", "Comb", false},    {"Harvond", "Comb", false},    {"Spect A", "Metallic", true},
    {"Spect X", "Metallic", true}, {"Klangor", "Metallic", true}, {"Induct", "Metallic", true},
    {"Scorpio", "Comb", false},    {"Belview", "Comb", false},    {"Chendom", "Comb", false},
    {"Glefan", "Comb", false},     {"Sqarbel", "Metallic", true}, {"Obob", "Formant", true},
    {"Oskelt", "Comb", false},     {"Particl", "Dense", true},    {"Vokz", "Formant", true},
    {"Flux", "Comb", false},       {"Alweg", "Comb", false},      {"Tronic", "Comb", false},
    {"Duotone", "Duotone", true},  {"Bobanab", "Comb", false},    {"Melotic", "Comb", false},
    {"Cluster", "Dense", true},    {"Micoten", "Comb", false},    {"Orland", "Comb", false},
    {"Neuton", "Comb", false},     {"Xfer", "Comb", false},       {"Resyn", "Sync", true},
    {"Sano", "Comb", false},       {"SquRoo", "Comb", false},
};

constexpr std::string_view kClassicNames[5] = {"Sine", "Triangle", "TriSaw", "Saw", "Square"};
constexpr std::string_view kClassicGroups[8] = {"saw",       "square",   "triangle",    "pulse",
                                                "saw-square", "sine-tri", "pulse-fixed", "additive"};
constexpr std::string_view kClassicFamily[8] = {"Saw",       "Square",        "Triangle",    "Pulse",
                                                "Saw/Square", "Sine/Triangle", "Fixed Pulse", "Additive"};
constexpr std::string_view kClassicShort[8] = {"Saw", "Pulse", "Triangle", "Pulse", "Saw", "Triangle", "Pulse", "Shaped"};

constexpr std::string_view kSq80Names[75] = {
    "SAW",     "BELL",    "SINE",    "SQUARE",  "PULSE",   "NOISE 1", "NOISE 2", "NOISE 3", "BASS",    "PIANO",
    "EL PNO",  "VOICE 1", "VOICE 2", "KICK",    "REED",    "ORGAN",   "SYNTH 1", "SYNTH 2", "SYNTH 3", "FORMT 1",
    "FORMT 2", "FORMT 3", "FORMT 4", "FORMT 5", "PULSE 2", "SQR 2",   "4 OCTS",  "PRIME",   "BASS 2",  "E PNO 2",
    "OCTAVE",  "OCT+5",   "SAW 2",   "TRIANG",  "REED 2",  "REED 3",  "GRIT 1",  "GRIT 2",  "GRIT 3",  "GLINT 1",
    "GLINT 2", "GLINT 3", "CLAV",    "BRASS",   "STRING",  "DIGIT 1", "DIGIT 2", "BELL 2",  "ALIEN",   "BREATH",
    "VOICE 3", "STEAM",   "METAL",   "CHIME",   "BOWING",  "PICK 1",  "PICK 2",  "MALLET",  "SLAP",    "PLINK",
    "PLUCK",   "PLUNK",   "CLICK",   "CHIFF",   "THUMP",   "LOGDRM",  "KICK 2",  "SNARE",   "TOMTOM",  "HI HAT",
    "DRUMS 1", "DRUMS 2", "DRUMS 3", "DRUMS 4", "DRUMS 5"};

constexpr std::string_view kWaldorfNames[52] = {
    "WW 01 Resonant",  "WW 02 Resonant2", "WW 03 MalletSyn", "WW 04 Sqr-Sweep", "WW 05 Bellish",
    "WW 06 Pul-Sweep", "WW 07 Saw-Sweep", "WW 08 MellowSaw", "WW 09 Feedback",  "WW 10 Add Harm",
    "WW 11 Reso3 HP",  "WW 12 Wind Syn",  "WW 13 High Harm", "WW 14 Clipper",   "WW 15 Organ Syn",
    "WW 16 SquareSaw", "WW 17 Formant 1", "WW 18 Polated",   "WW 19 Transient", "WW 20 ElectricP",
    "WW 21 Robotic",   "WW 22 StrongHrm", "WW 23 PercOrgan", "WW 24 ClipSweep", "WW 25 ResoHarms",
    "WW 26 2 Echoes",  "WW 27 Formant 2", "WW 28 FmntVocal", "WW 29 Microsync", "WW 31 Glassy",
    "WW 33 Sawsync1",  "WW 35 Sawsync3",  "WW 37 Pulsync2",  "WW 39 Sinsync1",  "WW 41 Sinsync3",
    "WW 43 Pwmsaw",    "WW 45 Distorte",  "WW 47 Fuzzsync",  "WW 49 Kstrong2",  "WW 51 1-2-3-4-5",
    "WW 53 Wavetrip1", "WW 54 Wavetrip2", "WW 55 Wavetrip3", "WW 56 Wavetrip4", "WW 57 MaleVoice",
    "WW 58 Low Piano", "WW 59 ResoSweep", "WW 60 Xmas Bell", "WW 61 FM Piano",  "WW 62 Fat Organ",
    "WW 63 Vibes",     "WW 64 Chorus 2"};

constexpr std::string_view kPpgNames[7] = {"PP 64 Dark Sweep", "PP 66 Harmonic Rise", "PP 68 Dense Wash",
                                           "PP 6A Bright Clusters", "PP 6C Metal Noise", "PP 6E Mid Wash A",
                                           "PP 6E Mid Wash B"};

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The stem's bytes as text, each invalid UTF-8 sequence replaced.
std::string lossy_name(const fs::path& path) { return tramsel::base::text::to_valid_utf8(path.stem().string()); }

WavRead wav_fail(WavErrorKind kind, std::uint64_t value = 0) {
  WavRead r;
  r.error = {kind, value, {}};
  return r;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> factory_family_member(std::optional<std::uint64_t> index) {
  std::uint64_t i = index.value_or(0);
  for (std::uint32_t k = 0; k < kFactoryFamilyCount; ++k) {
    if (i < FACTORY_FAMILIES[k].members) return {k, static_cast<std::uint32_t>(i)};
    i -= FACTORY_FAMILIES[k].members;
  }
  return {kFactoryFamilyCount - 1, FACTORY_FAMILIES[kFactoryFamilyCount - 1].members - 1u};
}

std::string factory_table_name(std::uint32_t family, std::uint32_t member) {
  family = std::min<std::uint32_t>(family, kFactoryFamilyCount - 1);
  if (family == 0) return std::string(kClassicNames[std::min<std::uint32_t>(member, 4)]);
  return std::string(kFamilyLabels[family].prefix) + " " + std::to_string(member + 1);
}

std::string_view factory_family_type(std::uint32_t family) {
  return kFamilyLabels[std::min<std::uint32_t>(family, kFactoryFamilyCount - 1)].type;
}

std::vector<WavetableSource> builtin_wavetable_list() {
  std::vector<WavetableSource> list;
  list.reserve(kBuiltinWavetableCount);
  for (std::uint64_t i = 0; i < 323; ++i) {
    const auto [k, m] = factory_family_member(i);
    list.push_back({WavetableKind::Factory, i, factory_table_name(k, m), std::nullopt, std::nullopt});
  }
  for (int c = 0; c < 128; ++c) {
    list.push_back({WavetableKind::ClassicShape, std::nullopt,
                    "Classic " + std::string(kClassicGroups[c / 16]) + " " + std::to_string(c % 16), std::nullopt,
                    static_cast<std::uint8_t>(c)});
  }
  for (std::uint64_t i = 0; i < 75; ++i) {
    list.push_back({WavetableKind::Sq80, i, std::string(kSq80Names[i]), std::nullopt, std::nullopt});
  }
  for (std::uint64_t i = 0; i < 52; ++i) {
    list.push_back({WavetableKind::Waldorf, i, std::string(kWaldorfNames[i]), std::nullopt, std::nullopt});
  }
  for (std::uint64_t i = 0; i < 7; ++i) {
    list.push_back({WavetableKind::Ppg, i, std::string(kPpgNames[i]), std::nullopt, std::nullopt});
  }
  return list;
}

std::vector<WavetableSource> scan_wavetable_folder(std::vector<WavetableSource> entries, const fs::path& folder) {
  std::vector<fs::path> files = wav_files_in(folder);
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    entries.push_back({WavetableKind::UserFile, std::nullopt, lossy_name(file), file, std::nullopt});
  }
  return entries;
}

WavetableCatalog make_wavetable_catalog(std::span<const fs::path> user_folders) {
  WavetableCatalog catalog = builtin_wavetable_list();
  for (const fs::path& folder : user_folders) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) catalog = scan_wavetable_folder(std::move(catalog), folder);
  }
  return catalog;
}

Outcome<WaveData> catalog_wavetable(const WavetableCatalog& catalog, std::size_t i) {
  using Result = Outcome<WaveData>;
  if (i >= catalog.size()) return Result::fail("wavetable " + std::to_string(i) + " is out of range");
  const WavetableSource& e = catalog[i];
  const std::uint64_t index = e.index.value_or(0);
  switch (e.kind) {
    case WavetableKind::Factory: {
      const auto [k, m] = factory_family_member(e.index);
      return Result{generate_factory_table(k, m), {}};
    }
    case WavetableKind::ClassicShape:
      return Result{generate_classic_shape_table(e.code.value_or(0)), {}};
    case WavetableKind::Sq80:
      if (auto w = generate_sq80_table(index)) return Result{std::move(*w), {}};
      return Result::fail("SQ-80 wave " + std::to_string(index) + " is not available");
    case WavetableKind::Waldorf:
      if (auto w = generate_waldorf_table(index)) return Result{std::move(*w), {}};
      return Result::fail("WAVE table " + std::to_string(index) + " is not available");
    case WavetableKind::Ppg:
      if (auto w = generate_ppg_table(index)) return Result{std::move(*w), {}};
      return Result::fail("PPG table " + std::to_string(index) + " is not available");
    case WavetableKind::UserFile: {
      if (!e.path) return Result::fail("folder entry has no path");
      WavRead r = read_wavetable_file(*e.path);
      if (r.wave) return Result{std::move(*r.wave), {}};
      return Result::fail(wav_error_text(r.error));
    }
  }
  return Result::fail("wavetable " + std::to_string(i) + " is out of range");
}

std::optional<std::uint64_t> wavetable_source_parse(std::string_view source) {
  if (!source.starts_with("wt:")) return std::nullopt;
  std::string_view digits = source.substr(3);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::string format_wavetable_source(std::uint64_t number) { return "wt:" + std::to_string(number); }

std::string_view wavetable_source_family_name(const WavetableSource& e) {
  switch (e.kind) {
    case WavetableKind::Factory: return factory_family_type(factory_family_member(e.index).first);
    case WavetableKind::ClassicShape: return kClassicFamily[std::min(e.code.value_or(0) / 16, 7)];
    case WavetableKind::Sq80: return "SQ-80";
    case WavetableKind::Waldorf: return "Waldorf";
    case WavetableKind::Ppg: return "PPG";
    case WavetableKind::UserFile: return "User";
  }
  return "User";
}

std::string_view wavetable_source_short_name(const WavetableSource& e) {
  switch (e.kind) {
    case WavetableKind::Factory: return factory_family_type(factory_family_member(e.index).first);
    case WavetableKind::ClassicShape: return kClassicShort[std::min(e.code.value_or(0) / 16, 7)];
    case WavetableKind::Sq80: return "SQ-80";
    case WavetableKind::Waldorf: return "Wave";
    case WavetableKind::Ppg: return "PPG";
    case WavetableKind::UserFile: return "User";
  }
  return "User";
}

std::string wavetable_source_category(const WavetableSource& e) {
  switch (e.kind) {
    case WavetableKind::Factory: {
      const std::uint32_t k = factory_family_member(e.index).first;
      return kFamilyLabels[k].own_category ? std::string(FACTORY_FAMILIES[k].name) : "Comb";
    }
    case WavetableKind::ClassicShape: return std::string(wavetable_source_family_name(e));
    case WavetableKind::Sq80: {
      const std::uint64_t i = e.index.value_or(0);
      static constexpr std::pair<std::uint64_t, std::string_view> kBands[] = {
          {8, "Classic"},       {16, "Sampled"},    {19, "Additive"}, {24, "Formants"}, {32, "Band Limited"},
          {49, "More Waves"},   {54, "Inharmonic"}, {65, "Attacks"},  {70, "Drums"}};
      for (const auto& [below, name] : kBands) {
        if (i < below) return std::string(name);
      }
      return "Drum Kits";
    }
    case WavetableKind::Waldorf: return "Wave";
    case WavetableKind::Ppg: return "PPG";
    case WavetableKind::UserFile: {
      std::string_view name = e.name;
      const std::size_t underscore = name.find('_');
      if (underscore == 0) return "Other";
      if (underscore != std::string_view::npos) name = name.substr(0, underscore);
      while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == ' ' ||
                               name.back() == '-')) {
        name.remove_suffix(1);
      }
      name = tramsel::base::text::trim_ascii(name);
      return name.empty() ? "Other" : std::string(name);
    }
  }
  return "Other";
}

std::string wav_error_text(const WavError& e) {
  switch (e.kind) {
    case WavErrorKind::Io: return "I/O error: " + e.io;
    case WavErrorKind::NotRiffWave: return "not a RIFF/WAVE file";
    case WavErrorKind::NoData: return "no data chunk found";
    case WavErrorKind::FormatTag: return "unsupported format tag " + std::to_string(e.value) + " (expected 3 = IEEE float)";
    case WavErrorKind::BitDepth: return "unsupported bit depth " + std::to_string(e.value) + " (expected 32)";
    case WavErrorKind::Channels: return "unsupported channel count " + std::to_string(e.value) + " (expected 1)";
    case WavErrorKind::SampleCount: return "sample count " + std::to_string(e.value) + " is not a multiple of 2048";
    case WavErrorKind::NoSamples: return "data chunk holds no samples";
    case WavErrorKind::TooLarge: return "I/O error: file too large";
  }
  return "I/O error";
}

WavRead parse_wavetable_wav(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return wav_fail(WavErrorKind::NotRiffWave);
  }
  std::uint16_t tag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  const std::uint64_t size = bytes.size();
  for (std::uint64_t pos = 12;;) {
    if (pos + 8 > size) return wav_fail(WavErrorKind::NoData);
    const std::uint8_t* h = bytes.data() + pos;
    const std::uint64_t len = le32(h + 4);
    const std::uint64_t body = pos + 8;
    if (body + len > size) return wav_fail(WavErrorKind::NoData);
    if (std::memcmp(h, "fmt ", 4) == 0 && len >= 16) {
      const std::uint8_t* f = bytes.data() + body;
      // An extensible header names integer or float samples in its sub-format.
      tag = tramsel::base::wave::sample_format(bytes.subspan(body, len));
      channels = le16(f + 2);
      rate = le32(f + 4);
      bits = le16(f + 14);
    } else if (std::memcmp(h, "data", 4) == 0) {
      if (tag != 3) return wav_fail(WavErrorKind::FormatTag, tag);
      if (bits != 32) return wav_fail(WavErrorKind::BitDepth, bits);
      if (channels != 1) return wav_fail(WavErrorKind::Channels, channels);
      const std::uint64_t count = len / 4;
      if (count % 2048 != 0) return wav_fail(WavErrorKind::SampleCount, count);
      // An empty table has no frame to band-limit.
      if (count == 0) return wav_fail(WavErrorKind::NoSamples);
      WaveData w;
      w.frame_len = 2048;
      w.frames = count / 2048;
      w.sample_rate = rate;
      w.samples.resize(static_cast<std::size_t>(count));
      std::memcpy(w.samples.data(), bytes.data() + body, static_cast<std::size_t>(count) * 4);
      WavRead r;
      r.wave = std::move(w);
      return r;
    }
    pos = body + len + (len & 1);
  }
}

WavRead read_wavetable_file(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    WavRead r = wav_fail(WavErrorKind::Io);
    r.error.io = std::strerror(errno);
    return r;
  }
  std::vector<std::uint8_t> bytes;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (!ec && size > kMaxWavFileBytes) {
    std::fclose(f);
    return wav_fail(WavErrorKind::TooLarge);
  }
  if (!ec) bytes.reserve(static_cast<std::size_t>(size));
  std::uint8_t buf[65536];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    bytes.insert(bytes.end(), buf, buf + n);
    if (bytes.size() > kMaxWavFileBytes) {
      std::fclose(f);
      return wav_fail(WavErrorKind::TooLarge);
    }
    if (n < sizeof buf) break;
  }
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) {
    WavRead r = wav_fail(WavErrorKind::Io);
    r.error.io = std::strerror(err);
    return r;
  }
  return parse_wavetable_wav(bytes);
}

}  // namespace tonewright
