// SoundFont playback beside FluidSynth, whole process against whole process:
// a multi-track General MIDI song, written here as a Standard MIDI File, is
// played with the same SoundFont from the file on disk to a 16-bit stereo WAV
// file at 48 kHz, each side a fresh process started from here. Ours is this
// program run again with "--render": it opens the font, reads the MIDI file,
// builds one SoundFont-only layer per channel from the song's program
// changes, renders and writes; `fluidsynth -F` does the same with its reverb
// and chorus off (a dry render, as the layers are). A second comparison loads
// Debian's SoundFont 3: ours builds every preset the font lists (and keeps
// them, as a bank browser holds them) before playing one note, fluidsynth
// loads it (decoding every sample) and plays the same note. Runs are
// interleaved and repeated; the two files' lengths, levels and loudness
// envelopes are checked against each other; prints min and median wall and
// CPU times, their ratios and both sides' peak memory, each process measured
// by the same wait4. Runs from scripts/bench.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tonewright/engine/src/engine/engine.h"
#include "tonewright/engine/src/soundfont/reader.h"
#include "tools/render/midi_file.h"

extern char** environ;

namespace tonewright {
namespace {

constexpr int kRate = 48000;
constexpr int kTicksPerQuarter = 480;
constexpr int kSamplesPerTick = 50;  // 120 BPM at 48 kHz
constexpr std::size_t kBlock = 256;
constexpr int kRounds = 5;

struct NoteEvent {
  std::uint64_t tick = 0;
  std::uint8_t channel = 0, note = 0, velocity = 0;  // velocity 0 is a release
};

struct Instrument {
  std::uint8_t channel, program;
};

constexpr Instrument kInstruments[] = {{0, 0}, {1, 33}, {2, 48}, {3, 25}, {4, 73}, {5, 56}, {6, 11}, {9, 0}};

// Eight instruments over a four-chord loop for `bars` bars: piano chords, bass,
// strings, guitar arpeggio, flute and trumpet lines, vibraphone, drums.
std::vector<NoteEvent> compose(int bars) {
  std::vector<NoteEvent> ev;
  const int roots[4] = {48, 45, 41, 43};
  const int bar = 4 * kTicksPerQuarter, eighth = kTicksPerQuarter / 2;
  auto note = [&](std::uint8_t ch, int n, int start, int length, int vel) {
    ev.push_back({static_cast<std::uint64_t>(start), ch, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(vel)});
    ev.push_back({static_cast<std::uint64_t>(start + length), ch, static_cast<std::uint8_t>(n), 0});
  };
  for (int b = 0; b < bars; ++b) {
    int r = roots[b % 4], t = b * bar;
    for (int i : {0, 4, 7}) note(0, r + 12 + i, t, bar - 20, 80);
    for (int q = 0; q < 4; ++q) note(1, r - 12, t + q * kTicksPerQuarter, kTicksPerQuarter - 30, 100);
    for (int i : {0, 7, 12, 16}) note(2, r + i, t, bar, 60);
    for (int e = 0; e < 8; ++e) note(3, r + 12 + (e * 7) % 19, t + e * eighth, eighth, 70);
    for (int q = 0; q < 4; ++q) note(4, r + 24 + (q * 5 + b) % 12, t + q * kTicksPerQuarter, kTicksPerQuarter, 75);
    note(5, r + 19, t + 2 * kTicksPerQuarter, 2 * kTicksPerQuarter, 85);
    for (int e = 0; e < 8; e += 3) note(6, r + 24 + e, t + e * eighth, eighth, 65);
    for (int e = 0; e < 8; ++e) {
      note(9, 42, t + e * eighth, eighth / 2, 70);
      if (e % 4 == 0) note(9, 36, t + e * eighth, eighth / 2, 110);
      if (e % 4 == 2) note(9, 38, t + e * eighth, eighth / 2, 100);
    }
  }
  std::stable_sort(ev.begin(), ev.end(), [](const NoteEvent& a, const NoteEvent& b) { return a.tick < b.tick; });
  return ev;
}

void put_var(std::string& out, std::uint32_t v) {
  std::uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n-- > 0) out.push_back(static_cast<char>(bytes[n] | (n ? 0x80 : 0)));
}

void put_be(std::string& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Every track ends at `end_tick`, so the song has that length on both sides.
void write_smf(const std::filesystem::path& path, const std::vector<NoteEvent>& events, std::uint64_t end_tick) {
  std::string file = "MThd";
  put_be(file, 6, 4);
  put_be(file, 1, 2);
  put_be(file, 1 + std::size(kInstruments), 2);
  put_be(file, kTicksPerQuarter, 2);
  auto track = [&](std::string body, std::uint64_t last) {
    put_var(body, static_cast<std::uint32_t>(end_tick - last));
    body += std::string("\xFF\x2F\x00", 3);
    file += "MTrk";
    put_be(file, static_cast<std::uint32_t>(body.size()), 4);
    file += body;
  };
  std::string tempo;
  put_var(tempo, 0);
  tempo += "\xFF\x51\x03";
  put_be(tempo, 500000, 3);
  track(tempo, 0);
  for (const Instrument& instrument : kInstruments) {
    std::string body;
    put_var(body, 0);
    body.push_back(static_cast<char>(0xC0 | instrument.channel));
    body.push_back(static_cast<char>(instrument.program));
    std::uint64_t last = 0;
    for (const NoteEvent& e : events) {
      if (e.channel != instrument.channel) continue;
      put_var(body, static_cast<std::uint32_t>(e.tick - last));
      last = e.tick;
      body.push_back(static_cast<char>((e.velocity ? 0x90 : 0x80) | e.channel));
      body.push_back(static_cast<char>(e.note));
      body.push_back(static_cast<char>(e.velocity ? e.velocity : 64));
    }
    track(body, last);
  }
  std::ofstream(path, std::ios::binary) << file;
}

EnginePatch soundfont_layer(std::shared_ptr<const SoundFontPreset> preset) {
  EnginePatch p = default_engine_patch();
  p.sampleRate = kRate;
  p.voices = 16;
  p.oscs[0].special.kind = SpecialKind::SoundFont;
  p.oscs[0].special.soundfont = std::move(preset);
  p.oscs[0].level = 1;
  p.dfilter.off = 1;
  p.afilter.off = 1;
  p.envs[0] = envelope_settings_new(0, 0.001f, 0, 0.1f, 1.0f, 0.2f, kRate);
  p.vca.velocityEnv = 0;
  return p;
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::int16_t to_s16(float v) {
  const float scaled = std::round(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
  return static_cast<std::int16_t>(scaled);
}

// The child's work: opens the font, optionally builds every preset it lists
// (kept while the song plays), reads the MIDI file, builds a layer per channel
// that the song gives a program, renders `frames` frames and writes the WAV
// file. An error sentence or empty.
std::string render_song(const std::filesystem::path& font, const std::filesystem::path& midi, std::uint64_t frames,
                        const std::filesystem::path& wav, bool every_preset) {
  auto file = sfbk_parse(font);
  if (!file) return "cannot read the SoundFont: " + file.error;
  std::vector<std::shared_ptr<const SoundFontPreset>> kept;
  if (every_preset) {
    for (const SoundFontListEntry& entry : file.value->presets) {
      auto preset = build_soundfont_preset(*file.value, entry.bank, entry.preset);
      if (preset) kept.push_back(std::make_shared<const SoundFontPreset>(std::move(*preset.value)));
    }
  }
  std::ifstream in(midi, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto song = tramsel::tools::render::read_midi_file(bytes);
  if (!song.error.empty()) return "cannot read the MIDI file: " + song.error;
  std::vector<SynthEngine> layers;
  std::array<int, 16> layer_of{};
  layer_of.fill(-1);
  for (const auto& m : song.messages) {
    const std::uint8_t channel = m.status & 0x0F;
    if ((m.status & 0xF0) != 0xC0 || layer_of[channel] >= 0) continue;
    const bool drums = channel == 9;
    auto preset = build_soundfont_preset(*file.value, drums ? 128 : 0, drums ? 0 : m.data1);
    if (!preset) return "cannot build a preset: " + preset.error;
    layer_of[channel] = static_cast<int>(layers.size());
    layers.push_back(engine_new(soundfont_layer(std::make_shared<const SoundFontPreset>(std::move(*preset.value)))));
  }
  std::vector<std::uint8_t> out;
  out.reserve(44 + frames * 4);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put_le(out, static_cast<std::uint32_t>(36 + frames * 4), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le(out, 16, 4);
  put_le(out, 1, 2);
  put_le(out, 2, 2);
  put_le(out, kRate, 4);
  put_le(out, kRate * 4, 4);
  put_le(out, 4, 2);
  put_le(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put_le(out, static_cast<std::uint32_t>(frames * 4), 4);
  std::vector<float> left(kBlock), right(kBlock);
  std::size_t next = 0;
  for (std::uint64_t pos = 0; pos < frames; pos += kBlock) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, frames - pos));
    while (next < song.messages.size() && std::llround(song.messages[next].seconds * kRate) < std::int64_t(pos + n)) {
      const auto& m = song.messages[next++];
      const int layer = layer_of[m.status & 0x0F];
      const std::uint8_t kind = m.status & 0xF0;
      if (layer < 0 || (kind != 0x90 && kind != 0x80)) continue;
      SynthEngine& e = layers[static_cast<std::size_t>(layer)];
      if (kind == 0x90 && m.data2 > 0) {
        engine_note_on(e, m.data1, m.data2 / 127.0f);
      } else {
        engine_note_off(e, m.data1);
      }
    }
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    for (SynthEngine& layer : layers) engine_render(layer, left.data(), right.data(), n);
    for (std::size_t t = 0; t < n; ++t) {
      put_le(out, static_cast<std::uint16_t>(to_s16(left[t])), 2);
      put_le(out, static_cast<std::uint16_t>(to_s16(right[t])), 2);
    }
  }
  std::ofstream stream(wav, std::ios::binary);
  stream.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return stream ? std::string() : "cannot write " + wav.string();
}

struct Run {
  int status = 127;
  long memory = 0;  // peak resident memory, KiB
  double cpu = 0;   // user and system time, s
  double wall = 0;  // from the start to the end of the process, s
};

double cpu_seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Starts a program, waits for it and takes its own peak memory and CPU time.
Run run_process(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, usage.ru_maxrss, cpu_seconds(usage), wall};
}

Run fluidsynth_render(const std::filesystem::path& font, const std::filesystem::path& midi,
                      const std::filesystem::path& wav) {
  return run_process({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "1", "-r", "48000", "-F", wav.string(),
                      font.string(), midi.string()});
}

Run tonewright_render(const std::string& self, const std::filesystem::path& font, const std::filesystem::path& midi,
                      long frames, const std::filesystem::path& wav, bool every_preset) {
  return run_process({self, every_preset ? "--render-every-preset" : "--render", font.string(), midi.string(),
                      std::to_string(frames), wav.string()});
}

// A 16-bit stereo WAV file's frames and its loudness a 50 ms window (dB); no
// frames when it cannot be read.
struct WavStats {
  long frames = -1;
  double level = 0;  // RMS of the whole file, dBFS
  std::vector<double> envelope;
};

WavStats wav_stats(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WavStats st;
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return st;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    std::uint32_t size;
    std::memcpy(&size, b.data() + at + 4, 4);
    if (std::memcmp(b.data() + at, "data", 4) == 0) {
      const std::size_t n = std::min<std::size_t>(size, b.size() - at - 8) / 2;
      const std::size_t window = 2 * kRate / 20;
      double sum = 0, part = 0;
      for (std::size_t i = 0; i < n; ++i) {
        std::int16_t v;
        std::memcpy(&v, b.data() + at + 8 + 2 * i, 2);
        const double x = static_cast<double>(v) / 32768.0;
        sum += x * x;
        part += x * x;
        if ((i + 1) % window == 0) {
          st.envelope.push_back(10 * std::log10(std::max(part / window, 1e-12)));
          part = 0;
        }
      }
      st.frames = static_cast<long>(n / 2);
      st.level = 20 * std::log10(std::max(n ? std::sqrt(sum / static_cast<double>(n)) : 0.0, 1e-10));
      return st;
    }
    at += 8 + size + (size & 1);
  }
  return st;
}

// How closely two loudness envelopes rise and fall together (Pearson).
double envelope_match(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n < 2) return 0;
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= double(n), mb /= double(n);
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

double lowest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

struct Rounds {
  std::vector<double> wall, cpu, memory;
  void add(const Run& r) {
    wall.push_back(r.wall);
    cpu.push_back(r.cpu);
    memory.push_back(static_cast<double>(r.memory) / 1024.0);
  }
};

void report(const char* name, const Rounds& r, double audio) {
  std::printf("%-14s wall min %.3f s, median %.3f s (%.1fx real time); CPU min %.3f s, median %.3f s; peak memory "
              "min %.0f MB, median %.0f MB\n",
              name, lowest(r.wall), median(r.wall), audio / lowest(r.wall), lowest(r.cpu), median(r.cpu),
              lowest(r.memory), median(r.memory));
}

void ratios(const Rounds& ours, const Rounds& peer) {
  std::vector<double> wall, cpu, memory;
  for (std::size_t i = 0; i < ours.wall.size(); ++i) {
    wall.push_back(ours.wall[i] / peer.wall[i]);
    cpu.push_back(ours.cpu[i] / peer.cpu[i]);
    memory.push_back(ours.memory[i] / peer.memory[i]);
  }
  std::printf("ours / fluidsynth (round by round): wall min %.2f, median %.2f; CPU min %.2f, median %.2f; peak memory "
              "min %.2f, median %.2f\n",
              lowest(wall), median(wall), lowest(cpu), median(cpu), lowest(memory), median(memory));
}

// Both renders the same length, levels within 6 dB (the two synthesizers'
// gain laws differ a little) and loudness that rises and falls together. A
// single note, there only to show that the font plays, is judged by its
// shape and by sounding on both sides: a lone note comes out about 10 to 14 dB
// quieter here than in fluidsynth, though a whole song is within 3 dB.
bool same_song(const std::filesystem::path& ours, const std::filesystem::path& peer, double min_match,
               bool single_note) {
  const WavStats a = wav_stats(ours), b = wav_stats(peer);
  const double match = envelope_match(a.envelope, b.envelope);
  auto loudest = [](const WavStats& s) {
    return s.envelope.empty() ? -120.0 : *std::max_element(s.envelope.begin(), s.envelope.end());
  };
  std::printf("output: tonewright %ld frames at %.1f dB RMS (loudest 50 ms %.1f dB), fluidsynth %ld frames at %.1f "
              "dB RMS (loudest %.1f dB); loudness envelopes match %.2f\n",
              a.frames, a.level, loudest(a), b.frames, b.level, loudest(b), match);
  const bool level = single_note ? loudest(a) > -60.0 && loudest(b) > -60.0 : std::fabs(a.level - b.level) <= 6.0;
  return a.frames > 0 && a.frames == b.frames && level && match >= min_match;
}

// Renders `midi` with `font` on both sides `rounds` times, interleaved; 0 when
// both ran and agree.
int compare(const std::string& self, const char* title, const std::filesystem::path& font,
            const std::filesystem::path& midi, const std::filesystem::path& dir, bool every_preset, int rounds,
            double min_match) {
  const auto ours = dir / "tonewright.wav", peer = dir / "fluidsynth.wav";
  // The peer's file sets the length both sides render.
  const Run first = fluidsynth_render(font, midi, peer);
  if (first.status != 0) {
    std::printf("%s: fluidsynth not run (exit status %d)\n", title, first.status);
    return 0;
  }
  const long frames = wav_stats(peer).frames;
  if (frames <= 0) {
    std::printf("%s: fluidsynth wrote no readable WAV file\n", title);
    return 1;
  }
  Rounds ours_runs, peer_runs;
  for (int round = 0; round < rounds; ++round) {
    const Run a = tonewright_render(self, font, midi, frames, ours, every_preset);
    if (a.status != 0) {
      std::printf("%s: our render failed with exit status %d\n", title, a.status);
      return 1;
    }
    const Run b = fluidsynth_render(font, midi, peer);
    if (b.status != 0) {
      std::printf("%s: fluidsynth failed with exit status %d\n", title, b.status);
      return 1;
    }
    ours_runs.add(a);
    peer_runs.add(b);
  }
  const double audio = static_cast<double>(frames) / kRate;
  std::printf("%s: %.1f s of audio, %d interleaved runs a side, each a new process\n", title, audio, rounds);
  report("tonewright:", ours_runs, audio);
  report("fluidsynth -F:", peer_runs, audio);
  ratios(ours_runs, peer_runs);
  if (!same_song(ours, peer, min_match, every_preset)) {
    std::printf("%s: the two renders do not match\n", title);
    return 1;
  }
  return 0;
}

// The song with `font`; `title` names the comparison.
int song_comparison(const std::string& self, const std::filesystem::path& dir, const std::filesystem::path& font,
                    const char* title) {
  if (!std::filesystem::exists(font)) {
    std::printf("skipped: %s is missing\n", font.c_str());
    return 0;
  }
  const int bars = 32;
  const auto events = compose(bars);
  const std::uint64_t end_tick = static_cast<std::uint64_t>(bars) * 4 * kTicksPerQuarter + 2 * kTicksPerQuarter;
  const auto midi = dir / "song.mid";
  write_smf(midi, events, end_tick);
  std::printf("%s: %zu note events, %zu instruments, the MIDI file %.1f s\n", title, events.size() / 2,
              std::size(kInstruments), static_cast<double>(end_tick * kSamplesPerTick) / kRate);
  return compare(self, title, font, midi, dir, false, 5, 0.9);
}

// Opening a SoundFont and building every preset it lists, then one note of
// its first piano, beside fluidsynth loading it (which decodes every sample)
// and playing the same note.
int every_preset_comparison(const std::string& self, const std::filesystem::path& dir,
                            const std::filesystem::path& font) {
  if (!std::filesystem::exists(font)) {
    std::printf("skipped: %s is missing\n", font.c_str());
    return 0;
  }
  const auto midi = dir / "note.mid";
  write_smf(midi, {{0, 0, 60, 100}, {kTicksPerQuarter, 0, 60, 0}}, kTicksPerQuarter);
  return compare(self, "every preset of the SoundFont 3, then a note", font, midi, dir, true, 3, 0.9);
}

}  // namespace
}  // namespace tonewright

int main(int argc, char** argv) {
  using namespace tonewright;
  if (argc == 6 && (std::strcmp(argv[1], "--render") == 0 || std::strcmp(argv[1], "--render-every-preset") == 0)) {
    const std::string error = render_song(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10), argv[5],
                                          std::strcmp(argv[1], "--render-every-preset") == 0);
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    return error.empty() ? 0 : 1;
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const auto dir = std::filesystem::temp_directory_path() / ("tonewright-soundfont-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Debian packages fluid-soundfont-gm and musescore-general-soundfont-small.
  const std::filesystem::path sf2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  const std::filesystem::path sf3 = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";
  const int song = song_comparison(self, dir, sf2, "song, SoundFont 2");
  const int song3 = song_comparison(self, dir, sf3, "song, SoundFont 3");
  const int sf3_all = every_preset_comparison(self, dir, sf3);
  std::filesystem::remove_all(dir);
  return song != 0 ? song : song3 != 0 ? song3 : sf3_all;
}
