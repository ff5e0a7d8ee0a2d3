#include "tonewright/engine/src/soundfont/reader.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/text/text.h"

namespace tonewright {

namespace {

// pdta sub-chunks beyond this size are refused rather than read into memory.
constexpr std::uint64_t kMaxHydraChunk = 268435456;
// Decoded frames of one compressed sample (over six minutes at 44.1 kHz); a
// stream that decodes to more is refused.
constexpr std::uint64_t kMaxDecodedFrames = std::uint64_t{1} << 24;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
bool id_is(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

std::string_view as_text(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

std::string lossy_utf8(std::span<const std::uint8_t> b) { return tramsel::base::text::to_valid_utf8(as_text(b)); }

// The Unicode white-space characters, encoded: trimmed from names after the
// bytes have been made valid UTF-8, so a match is always a whole character.
constexpr std::string_view kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

std::size_t leading_white_space(std::string_view s) {
  for (std::string_view w : kWhiteSpace) {
    if (s.starts_with(w)) return w.size();
  }
  return 0;
}

std::size_t trailing_white_space(std::string_view s) {
  for (std::string_view w : kWhiteSpace) {
    if (s.ends_with(w)) return w.size();
  }
  return 0;
}

std::string file_stem_text(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  return tramsel::base::text::to_valid_utf8(stem);
}

std::uint64_t source_length(const SoundFontFile& f) {
  if (f.memory) return f.memory->size();
  std::error_code ec;
  const auto size = std::filesystem::file_size(f.path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

struct Hydra {
  std::map<std::string, std::vector<std::uint8_t>> chunks;
};

template <typename T, typename Read>
std::optional<std::string> decode_table(const Hydra& h, const char* id, std::size_t record, bool required,
                                        std::vector<T>& out, Read read) {
  const auto it = h.chunks.find(id);
  if (it == h.chunks.end()) {
    if (required) return std::string("missing ") + id + " chunk";
    return std::nullopt;
  }
  const std::vector<std::uint8_t>& bytes = it->second;
  if (required && (bytes.size() < record || bytes.size() % record != 0)) return std::string("bad ") + id + " chunk";
  const std::size_t count = bytes.size() / record;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(read(bytes.data() + i * record));
  return std::nullopt;
}

ModulatorRecord read_modulator(const std::uint8_t* p) {
  ModulatorRecord m;
  m.source = u16(p);
  m.destination = u16(p + 2);
  m.amount = static_cast<float>(static_cast<std::int16_t>(u16(p + 4)));
  m.amountSource = u16(p + 6);
  m.transform = u16(p + 8);
  return m;
}

BagRecord read_bag(const std::uint8_t* p) { return {u16(p), u16(p + 2)}; }
GeneratorRecord read_generator(const std::uint8_t* p) { return {u16(p), u16(p + 2)}; }

bool plausible_id(const std::uint8_t* id) {
  for (int i = 0; i < 4; ++i) {
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  }
  return true;
}

// Where the chunk after one of `size` bytes at `body` starts. The rule pads an
// odd size by one byte, but some writers leave the pad out; the padded place
// is taken unless only the unpadded one holds a chunk header that fits.
Outcome<std::uint64_t> next_chunk(const SoundFontFile& f, std::uint64_t body, std::uint64_t size, std::uint64_t end) {
  const std::uint64_t unpadded = body + size;
  if ((size & 1) == 0) return Outcome<std::uint64_t>{unpadded, {}};
  const auto fits = [&](std::uint64_t at) -> Outcome<bool> {
    if (at + 8 > end) return Outcome<bool>{false, {}};
    auto header = sf_read_at(f, at, 8);
    if (!header) return Outcome<bool>::fail(header.error);
    const std::uint8_t* h = header.value->data();
    return Outcome<bool>{plausible_id(h) && at + 8 + u32(h + 4) <= end, {}};
  };
  auto padded = fits(unpadded + 1);
  if (!padded) return Outcome<std::uint64_t>::fail(padded.error);
  if (!*padded.value) {
    auto bare = fits(unpadded);
    if (!bare) return Outcome<std::uint64_t>::fail(bare.error);
    if (*bare.value) return Outcome<std::uint64_t>{unpadded, {}};
  }
  return Outcome<std::uint64_t>{unpadded + 1, {}};
}

Outcome<SoundFontFile> parse(SoundFontFile f) {
  const std::uint64_t length = source_length(f);
  auto head = sf_read_at(f, 0, 12);
  if (!head) return Outcome<SoundFontFile>::fail(head.error);
  const std::uint8_t* h = head.value->data();
  if (!id_is(h, "RIFF") || !id_is(h + 8, "sfbk")) {
    return Outcome<SoundFontFile>::fail(f.path.string() + ": not a SoundFont");
  }
  const std::uint64_t limit = std::min<std::uint64_t>(length, std::uint64_t{u32(h + 4)} + 8);
  Hydra hydra;
  std::string inam;
  bool have_inam = false;
  for (std::uint64_t pos = 12; pos + 8 <= limit;) {
    auto ch = sf_read_at(f, pos, 8);
    if (!ch) return Outcome<SoundFontFile>::fail(ch.error);
    const std::uint64_t size = u32(ch.value->data() + 4);
    const std::uint64_t body = pos + 8;
    if (id_is(ch.value->data(), "LIST") && body + 4 <= limit) {
      auto type = sf_read_at(f, body, 4);
      if (!type) return Outcome<SoundFontFile>::fail(type.error);
      const std::uint8_t* t = type.value->data();
      const std::uint64_t end = std::min(body + size, limit);
      for (std::uint64_t sp = body + 4; sp + 8 <= end;) {
        auto sub = sf_read_at(f, sp, 8);
        if (!sub) return Outcome<SoundFontFile>::fail(sub.error);
        const std::uint8_t* sid = sub.value->data();
        const std::uint64_t ssize = u32(sid + 4);
        const std::uint64_t sbody = sp + 8;
        if (id_is(t, "INFO") && id_is(sid, "INAM") && ssize <= 4095) {
          auto text = sf_read_at(f, sbody, ssize);
          if (!text) return Outcome<SoundFontFile>::fail(text.error);
          std::string name = read_fixed_name(*text.value);
          if (name.empty()) {
            name = lossy_utf8(*text.value);
            while (!name.empty() && name.back() == '\0') name.pop_back();
          }
          inam = name;
          have_inam = true;
        } else if (id_is(t, "sdta") && id_is(sid, "smpl")) {
          f.sampleDataOffset = sbody;
          f.sampleDataLength = sbody >= length ? 0 : std::min(ssize, length - sbody);
        } else if (id_is(t, "pdta")) {
          if (ssize > kMaxHydraChunk) return Outcome<SoundFontFile>::fail("hydra chunk too large");
          auto bytes = sf_read_at(f, sbody, ssize);
          if (!bytes) return Outcome<SoundFontFile>::fail(bytes.error);
          hydra.chunks[std::string(reinterpret_cast<const char*>(sid), 4)] = std::move(*bytes.value);
        }
        auto next = next_chunk(f, sbody, ssize, end);
        if (!next) return Outcome<SoundFontFile>::fail(next.error);
        sp = *next.value;
      }
    }
    auto next = next_chunk(f, body, size, limit);
    if (!next) return Outcome<SoundFontFile>::fail(next.error);
    pos = *next.value;
  }

  std::optional<std::string> err;
  if ((err = decode_table(hydra, "phdr", 38, true, f.presetHeaders, [](const std::uint8_t* p) {
         PresetHeader ph;
         ph.name = read_fixed_name({p, 20});
         ph.preset = u16(p + 20);
         ph.bank = u16(p + 22);
         ph.bagIndex = u16(p + 24);
         return ph;
       })) ||
      (err = decode_table(hydra, "pbag", 4, true, f.presetBags, read_bag)) ||
      (err = decode_table(hydra, "pgen", 4, true, f.presetGenerators, read_generator)) ||
      (err = decode_table(hydra, "pmod", 10, false, f.presetModulators, read_modulator)) ||
      (err = decode_table(hydra, "imod", 10, false, f.instrumentModulators, read_modulator)) ||
      (err = decode_table(hydra, "inst", 22, true, f.instruments, [](const std::uint8_t* p) {
         return InstrumentHeader{read_fixed_name({p, 20}), u16(p + 20)};
       })) ||
      (err = decode_table(hydra, "ibag", 4, true, f.instrumentBags, read_bag)) ||
      (err = decode_table(hydra, "igen", 4, true, f.instrumentGenerators, read_generator)) ||
      (err = decode_table(hydra, "shdr", 46, true, f.sampleHeaders, [](const std::uint8_t* p) {
         SampleHeader s;
         s.start = u32(p + 20);
         s.end = u32(p + 24);
         s.loopStart = u32(p + 28);
         s.loopEnd = u32(p + 32);
         s.sampleRate = u32(p + 36);
         s.pitch = p[40];
         s.pitchCorrection = static_cast<std::int8_t>(p[41]);
         s.sampleType = u16(p + 44);
         return s;
       }))) {
    return Outcome<SoundFontFile>::fail(*err);
  }
  f.presets = build_preset_list(f.presetHeaders);
  f.name = have_inam ? inam : std::string();
  if (f.name.empty()) f.name = file_stem_text(f.path);
  return Outcome<SoundFontFile>{std::move(f), {}};
}

// Generator values of one zone with a mark for each one the zone sets.
struct GeneratorSet {
  std::array<std::int32_t, kGeneratorCount> value{};
  std::array<bool, kGeneratorCount> present{};
};

bool unsigned_generator(int g) {
  return g == sfgen::kInstrument || g == sfgen::kKeyRange || g == sfgen::kVelRange || g == sfgen::kSampleId;
}

struct Zone {
  GeneratorSet gens;
  std::vector<ModulatorRecord> mods;
};

// Zones of the bags [first, last) (clamped), gathered with their generators and modulators.
std::vector<Zone> gather_zones(std::uint64_t first, std::uint64_t last, const std::vector<BagRecord>& bags,
                               const std::vector<GeneratorRecord>& gens, const std::vector<ModulatorRecord>& mods) {
  std::vector<Zone> zones;
  last = std::min<std::uint64_t>(last, bags.size());
  for (std::uint64_t b = first; b < last; ++b) {
    Zone z;
    const std::uint64_t g0 = std::min<std::uint64_t>(bags[b].generatorIndex, gens.size());
    const std::uint64_t g1 = b + 1 < bags.size() ? std::min<std::uint64_t>(bags[b + 1].generatorIndex, gens.size())
                                                 : gens.size();
    for (std::uint64_t g = g0; g < g1; ++g) {
      const GeneratorRecord& r = gens[g];
      if (r.oper >= kGeneratorCount) continue;
      z.gens.value[r.oper] = unsigned_generator(r.oper) ? static_cast<std::int32_t>(r.amount & 0xFFFF)
                                                        : static_cast<std::int16_t>(r.amount & 0xFFFF);
      z.gens.present[r.oper] = true;
    }
    const std::uint64_t m0 = std::min<std::uint64_t>(bags[b].modulatorIndex, mods.size());
    const std::uint64_t m1 = b + 1 < bags.size() ? std::min<std::uint64_t>(bags[b + 1].modulatorIndex, mods.size())
                                                 : mods.size();
    for (std::uint64_t m = m0; m < m1; ++m) {
      if (!(mods[m].destination & 0x8000)) z.mods.push_back(mods[m]);
    }
    zones.push_back(std::move(z));
  }
  return zones;
}

void merge_modulators(std::vector<ModulatorRecord>& into, const std::vector<ModulatorRecord>& from) {
  for (const ModulatorRecord& m : from) {
    auto same = std::find_if(into.begin(), into.end(), [&](const ModulatorRecord& x) { return same_modulator(x, m); });
    if (same != into.end()) {
      *same = m;
    } else {
      into.push_back(m);
    }
  }
}

const std::vector<ModulatorRecord>& default_modulators() {
  static const std::vector<ModulatorRecord> mods = {
      {960, 0x0502, 48, 0, 0}, {-2400, 0x0102, 8, 0x0D02, 0}, {960, 0x0587, 48, 0, 0}, {960, 0x058B, 48, 0, 0},
      {50, 0x000D, 6, 0, 0},   {50, 0x0081, 6, 0, 0},         {1000, 0x028A, 17, 0, 0}};
  return mods;
}

bool not_added_from_preset(int g) {
  return g <= 4 || g == 12 || g == 41 || (g >= 43 && g <= 47) || g == 50 || g == 53 || g == 54 || g == 57 ||
         g == 58;
}

// Intersects a zone range with the preset zone's, keeping the high limit at 127.
bool intersect_range(std::int32_t& range, const GeneratorSet& preset, int g) {
  int lo = range & 0xFF, hi = (range >> 8) & 0xFF;
  if (preset.present[g]) {
    lo = std::max(lo, preset.value[g] & 0xFF);
    hi = std::min(hi, (preset.value[g] >> 8) & 0xFF);
  }
  hi = std::min(hi, 127);
  range = lo | (hi << 8);
  return hi >= lo;
}

struct MemoryStream {
  const std::vector<std::uint8_t>* bytes;
  std::size_t pos;
};

std::size_t mem_read(void* ptr, std::size_t size, std::size_t count, void* source) {
  auto* s = static_cast<MemoryStream*>(source);
  const std::size_t want = size * count;
  const std::size_t n = std::min(want, s->bytes->size() - s->pos);
  std::memcpy(ptr, s->bytes->data() + s->pos, n);
  s->pos += n;
  return size == 0 ? 0 : n / size;
}

int mem_seek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(source);
  std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(s->pos)
                                                                  : static_cast<std::int64_t>(s->bytes->size());
  const std::int64_t target = base + offset;
  if (target < 0 || target > static_cast<std::int64_t>(s->bytes->size())) return -1;
  s->pos = static_cast<std::size_t>(target);
  return 0;
}

long mem_tell(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->pos); }

std::string vorbis_error_text(int code) {
  switch (code) {
    case OV_EREAD: return "read from media failed";
    case OV_ENOTVORBIS: return "not Vorbis data";
    case OV_EVERSION: return "Vorbis version mismatch";
    case OV_EBADHEADER: return "invalid Vorbis bitstream header";
    case OV_EFAULT: return "internal logic fault";
    case OV_EIMPL: return "feature not implemented";
    case OV_EINVAL: return "invalid argument";
    case OV_ENOSEEK: return "bitstream is not seekable";
    case OV_EBADLINK: return "invalid stream section";
    case OV_HOLE: return "interruption in the data";
    default: return "decoder error " + std::to_string(code);
  }
}

// Decodes an Ogg Vorbis stream into 16-bit samples of its first channel.
Outcome<std::vector<std::int16_t>> decode_vorbis(const std::vector<std::uint8_t>& bytes) {
  using Result = Outcome<std::vector<std::int16_t>>;
  MemoryStream stream{&bytes, 0};
  OggVorbis_File vf;
  const ov_callbacks callbacks{mem_read, mem_seek, nullptr, mem_tell};
  if (const int rc = ov_open_callbacks(&stream, &vf, nullptr, 0, callbacks); rc < 0) {
    return Result::fail("vorbis: " + vorbis_error_text(rc));
  }
  const vorbis_info* info = ov_info(&vf, -1);
  const int channels = info ? info->channels : 0;
  if (channels < 1) {
    ov_clear(&vf);
    return Result::fail("vorbis: invalid Vorbis bitstream header");
  }
  std::vector<std::int16_t> out;
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (total > 0) out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, kMaxDecodedFrames)));
  std::vector<char> buffer(4096 * static_cast<std::size_t>(channels));
  int section = 0;
  for (;;) {
    const long n = ov_read(&vf, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &section);
    if (n == 0) break;
    if (n < 0) {
      ov_clear(&vf);
      return Result::fail("vorbis: " + vorbis_error_text(static_cast<int>(n)));
    }
    const vorbis_info* now = ov_info(&vf, section);
    const int ch = now && now->channels > 0 ? now->channels : channels;
    const std::size_t frames = static_cast<std::size_t>(n) / (2 * static_cast<std::size_t>(ch));
    if (out.size() + frames > kMaxDecodedFrames) {
      ov_clear(&vf);
      return Result::fail("vorbis: stream too long");
    }
    for (std::size_t i = 0; i < frames; ++i) {
      const std::size_t at = i * 2 * static_cast<std::size_t>(ch);
      out.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(buffer[at]) |
                                              (static_cast<std::uint8_t>(buffer[at + 1]) << 8)));
    }
  }
  ov_clear(&vf);
  return Result{std::move(out), {}};
}

struct PooledSample {
  std::uint32_t index;  // in the preset's samples
  std::uint64_t start, end, loopStart, loopEnd;
};

// The frames of one sample (with the four zeros), from the file's cache or read
// now; nothing, with no error, when the header points outside the sample data.
Outcome<std::shared_ptr<const SampleFrames>> sample_frames(const SoundFontFile& file, std::uint32_t id) {
  using Result = Outcome<std::shared_ptr<const SampleFrames>>;
  SoundFontSampleCache& cache = *file.sampleCache;
  {
    std::lock_guard lock(cache.mutex);
    const auto at = cache.frames.find(id);
    if (at != cache.frames.end()) {
      if (auto held = at->second.lock()) return Result{std::move(held), {}};
    }
  }
  const SampleHeader& sh = file.sampleHeaders[id];
  SampleFrames frames;
  if (sh.sampleType & kSampleTypeVorbis) {
    if (sh.start >= sh.end || sh.end > file.sampleDataLength) return Result{nullptr, {}};
    auto bytes = sf_read_at(file, file.sampleDataOffset + sh.start, std::uint64_t{sh.end} - sh.start);
    if (!bytes) return Result::fail(bytes.error);
    auto decoded = decode_vorbis(*bytes.value);
    if (!decoded) return Result::fail(decoded.error);
    frames = std::move(*decoded.value);
  } else {
    if (sh.start >= sh.end || 2 * std::uint64_t{sh.end} > file.sampleDataLength) return Result{nullptr, {}};
    const std::uint64_t n = std::uint64_t{sh.end} - sh.start;
    auto bytes = sf_read_at(file, file.sampleDataOffset + 2 * std::uint64_t{sh.start}, 2 * n);
    if (!bytes) return Result::fail(bytes.error);
    const std::uint8_t* b = bytes.value->data();
    frames.resize(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) frames[i] = static_cast<std::int16_t>(u16(b + 2 * i));
  }
  frames.insert(frames.end(), 4, 0);
  auto shared = std::make_shared<const SampleFrames>(std::move(frames));
  std::lock_guard lock(cache.mutex);
  // Another build may have read the same sample meanwhile; one copy is kept.
  auto& slot = cache.frames[id];
  if (auto held = slot.lock()) return Result{std::move(held), {}};
  slot = shared;
  if (cache.frames.size() >= cache.sweepAt) {
    std::erase_if(cache.frames, [](const auto& entry) { return entry.second.expired(); });
    cache.sweepAt = 2 * cache.frames.size() + 64;
  }
  return Result{std::move(shared), {}};
}

}  // namespace

std::array<std::int32_t, kGeneratorCount> soundfont_default_generators() {
  std::array<std::int32_t, kGeneratorCount> g{};
  g[8] = 13500;
  for (int i : {21, 23, 25, 26, 27, 28, 30, 33, 34, 35, 36, 38}) g[i] = -12000;
  g[43] = 127 << 8;
  g[44] = 127 << 8;
  g[46] = g[47] = g[58] = -1;
  g[56] = 100;
  return g;
}

namespace {

std::uint64_t next_sample_position(const SoundFontPreset& preset) {
  if (preset.samples.empty()) return 0;
  const PresetSample& last = preset.samples.back();
  return last.first + last.frames->size();
}

}  // namespace

std::uint32_t add_preset_sample(SoundFontPreset& preset, SampleFrames frames) {
  frames.insert(frames.end(), 4, 0);
  preset.samples.push_back({next_sample_position(preset), std::make_shared<const SampleFrames>(std::move(frames))});
  return static_cast<std::uint32_t>(preset.samples.size() - 1);
}

std::string read_fixed_name(std::span<const std::uint8_t> field) {
  std::size_t n = 0;
  while (n < field.size() && field[n] != 0) ++n;
  if (n == field.size()) n = std::min<std::size_t>(n, 20);
  const std::string text = lossy_utf8(field.first(n));
  std::string_view t = text;
  while (std::size_t k = leading_white_space(t)) t.remove_prefix(k);
  while (std::size_t k = trailing_white_space(t)) t.remove_suffix(k);
  return std::string(t);
}

std::vector<SoundFontListEntry> build_preset_list(const std::vector<PresetHeader>& headers) {
  std::vector<SoundFontListEntry> list;
  for (std::size_t i = 0; i + 1 < headers.size(); ++i) {
    list.push_back({headers[i].name, headers[i].bank, headers[i].preset});
  }
  std::stable_sort(list.begin(), list.end(), [](const SoundFontListEntry& a, const SoundFontListEntry& b) {
    return a.bank != b.bank ? a.bank < b.bank : a.preset < b.preset;
  });
  return list;
}

Outcome<std::vector<std::uint8_t>> sf_read_at(const SoundFontFile& source, std::uint64_t offset,
                                              std::uint64_t length) {
  using Result = Outcome<std::vector<std::uint8_t>>;
  if (source.memory) {
    const std::uint64_t end = offset + length;
    if (end < offset) return Result::fail("soundfont: bad offset");
    if (end > source.memory->size()) return Result::fail("bundled soundfont: read past its end");
    return Result{std::vector<std::uint8_t>(source.memory->begin() + static_cast<std::ptrdiff_t>(offset),
                                            source.memory->begin() + static_cast<std::ptrdiff_t>(end)),
                  {}};
  }
  std::FILE* file = std::fopen(source.path.c_str(), "rb");
  if (!file) return Result::fail(source.path.string() + ": " + std::strerror(errno));
  // Never allocate past what the file really holds.
  std::error_code ec;
  const auto size = std::filesystem::file_size(source.path, ec);
  const std::uint64_t end = offset + length;
  if (ec || end < offset || end > static_cast<std::uint64_t>(size)) {
    std::fclose(file);
    return Result::fail("failed to fill whole buffer");
  }
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
      std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
    const std::string text = std::strerror(errno);
    std::fclose(file);
    return Result::fail(text);
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  const std::size_t got = length ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (got != bytes.size()) return Result::fail(failed ? std::strerror(errno) : "failed to fill whole buffer");
  return Result{std::move(bytes), {}};
}

Outcome<SoundFontFile> sfbk_parse(const std::filesystem::path& path) {
  SoundFontFile f;
  f.path = path;
  return parse(std::move(f));
}

Outcome<SoundFontFile> sfbk_parse_bytes(const std::filesystem::path& folder, std::string_view file_name,
                                        std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  SoundFontFile f;
  f.path = folder / std::filesystem::path(std::string(file_name));
  f.memory = bytes ? std::move(bytes) : std::make_shared<const std::vector<std::uint8_t>>();
  return parse(std::move(f));
}

Outcome<SoundFontPreset> build_soundfont_preset(const SoundFontFile& file, std::uint16_t bank, std::uint16_t program) {
  using Result = Outcome<SoundFontPreset>;
  const auto& headers = file.presetHeaders;
  std::size_t found = headers.size();
  for (std::size_t i = 0; i + 1 < headers.size(); ++i) {
    if (headers[i].bank == bank && headers[i].preset == program) {
      found = i;
      break;
    }
  }
  if (found == headers.size()) {
    return Result::fail(file.name + ": no preset " + std::to_string(bank) + ":" + std::to_string(program));
  }
  SoundFontPreset preset;
  preset.name = headers[found].name;

  std::vector<Zone> pzones = gather_zones(headers[found].bagIndex, headers[found + 1].bagIndex, file.presetBags,
                                          file.presetGenerators, file.presetModulators);
  Zone pglobal;
  std::map<std::uint32_t, PooledSample> pooled;
  for (std::size_t pz = 0; pz < pzones.size(); ++pz) {
    const Zone& own = pzones[pz];
    if (!own.gens.present[sfgen::kInstrument]) {
      if (pz == 0) pglobal = own;
      continue;
    }
    GeneratorSet effective = pglobal.gens;
    for (int g = 0; g < kGeneratorCount; ++g) {
      if (own.gens.present[g]) {
        effective.value[g] = own.gens.value[g];
        effective.present[g] = true;
      }
    }
    std::vector<ModulatorRecord> pmods = pglobal.mods;
    merge_modulators(pmods, own.mods);

    const std::uint64_t inst = static_cast<std::uint64_t>(own.gens.value[sfgen::kInstrument]);
    if (file.instruments.size() < 2 || inst >= file.instruments.size() - 1) continue;
    std::vector<Zone> izones = gather_zones(file.instruments[inst].bagIndex, file.instruments[inst + 1].bagIndex,
                                            file.instrumentBags, file.instrumentGenerators, file.instrumentModulators);
    Zone iglobal;
    for (std::size_t iz = 0; iz < izones.size(); ++iz) {
      const Zone& zone = izones[iz];
      if (!zone.gens.present[sfgen::kSampleId]) {
        if (iz == 0) iglobal = zone;
        continue;
      }
      std::vector<ModulatorRecord> mods = default_modulators();
      merge_modulators(mods, iglobal.mods);
      merge_modulators(mods, zone.mods);
      mods.insert(mods.end(), pmods.begin(), pmods.end());

      std::array<std::int32_t, kGeneratorCount> gens = soundfont_default_generators();
      for (int g = 0; g < kGeneratorCount; ++g) {
        if (iglobal.gens.present[g]) gens[g] = iglobal.gens.value[g];
      }
      for (int g = 0; g < kGeneratorCount; ++g) {
        if (zone.gens.present[g]) gens[g] = zone.gens.value[g];
      }
      if (!intersect_range(gens[sfgen::kKeyRange], effective, sfgen::kKeyRange) ||
          !intersect_range(gens[sfgen::kVelRange], effective, sfgen::kVelRange)) {
        continue;
      }
      for (int g = 0; g < kGeneratorCount; ++g) {
        if (effective.present[g] && !not_added_from_preset(g)) gens[g] += effective.value[g];
      }
      const std::uint64_t sample_id = static_cast<std::uint64_t>(gens[sfgen::kSampleId]);
      const std::size_t nsamples = file.sampleHeaders.size();
      const bool id_ok = (nsamples >= 2 && sample_id < nsamples - 1) || (nsamples == 1 && sample_id == 0);
      if (!id_ok) continue;
      const SampleHeader& sh = file.sampleHeaders[sample_id];
      if (sh.sampleType & kSampleTypeRom) continue;

      auto at = pooled.find(static_cast<std::uint32_t>(sample_id));
      if (at == pooled.end()) {
        auto frames = sample_frames(file, static_cast<std::uint32_t>(sample_id));
        if (!frames) return Result::fail(frames.error);
        if (!*frames.value) continue;
        const std::uint64_t n = (*frames.value)->size() - 4;
        std::uint64_t loop_start = 0, loop_end = 0;
        if (sh.sampleType & kSampleTypeVorbis) {
          // The loop points of a compressed sample count from its own first frame.
          loop_start = std::min<std::uint64_t>(n, sh.loopStart);
          loop_end = std::min<std::uint64_t>(n, sh.loopEnd);
        } else {
          const auto rel = [&](std::uint32_t point) {
            const std::int64_t d = static_cast<std::int64_t>(point) - static_cast<std::int64_t>(sh.start);
            return std::min<std::uint64_t>(n, static_cast<std::uint64_t>(std::max<std::int64_t>(d, 0)));
          };
          loop_start = rel(sh.loopStart);
          loop_end = rel(sh.loopEnd);
        }
        const auto index = static_cast<std::uint32_t>(preset.samples.size());
        const std::uint64_t base = next_sample_position(preset);
        preset.samples.push_back({base, std::move(*frames.value)});
        at = pooled.emplace(static_cast<std::uint32_t>(sample_id),
                            PooledSample{index, base, base + n, base + loop_start, base + loop_end})
                 .first;
      }
      PresetZone pzone;
      pzone.sample = at->second.index;
      pzone.start = at->second.start;
      pzone.end = at->second.end;
      pzone.loopStart = at->second.loopStart;
      pzone.loopEnd = at->second.loopEnd;
      pzone.modStart = preset.modulators.size();
      preset.modulators.insert(preset.modulators.end(), mods.begin(), mods.end());
      pzone.modEnd = preset.modulators.size();
      pzone.generators = gens;
      pzone.sampleRate = sh.sampleRate;
      pzone.pitch = sh.pitch;
      pzone.pitchCorrection = sh.pitchCorrection;
      pzone.keyLo = static_cast<std::uint8_t>(gens[sfgen::kKeyRange] & 0xFF);
      pzone.keyHi = static_cast<std::uint8_t>((gens[sfgen::kKeyRange] >> 8) & 0xFF);
      pzone.velLo = static_cast<std::uint8_t>(gens[sfgen::kVelRange] & 0xFF);
      pzone.velHi = static_cast<std::uint8_t>((gens[sfgen::kVelRange] >> 8) & 0xFF);
      preset.zones.push_back(pzone);
    }
  }
  if (preset.zones.empty()) {
    return Result::fail(file.name + ": preset " + preset.name + " has no playable samples");
  }
  return Result{std::move(preset), {}};
}

}  // namespace tonewright
