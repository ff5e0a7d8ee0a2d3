// SoundFont playback beside FluidSynth, the same work on both sides: a
// multi-track General MIDI song, written here as a Standard MIDI File, played
// with the same SoundFont from the file on disk to a 16-bit stereo WAV file at
// 48 kHz. Tonewright loads the font, builds one SoundFont-only layer per
// channel, renders and writes; `fluidsynth -F` does the same with its reverb
// and chorus off (a dry render, as the layers are). Runs are interleaved and
// repeated; the two files' lengths and levels are checked against each other;
// prints min and median times, their ratios and peak memory. Runs from
// scripts/bench.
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

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::int16_t to_s16(float v) {
  const float scaled = std::round(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
  return static_cast<std::int16_t>(scaled);
}

// Loads, renders `frames` frames and writes the WAV file; an error sentence or empty.
std::string tonewright_render(const std::filesystem::path& sf2, const std::vector<NoteEvent>& events,
                              std::uint64_t frames, const std::filesystem::path& wav) {
  auto file = sfbk_parse(sf2);
  if (!file) return "cannot read the SoundFont: " + file.error;
  std::vector<SynthEngine> layers;
  std::array<int, 16> layer_of{};
  layer_of.fill(-1);
  for (const Instrument& instrument : kInstruments) {
    const bool drums = instrument.channel == 9;
    auto preset = build_soundfont_preset(*file.value, drums ? 128 : 0, drums ? 0 : instrument.program);
    if (!preset) return "cannot build a preset: " + preset.error;
    layer_of[instrument.channel] = static_cast<int>(layers.size());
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
    while (next < events.size() && events[next].tick * kSamplesPerTick < pos + n) {
      const NoteEvent& e = events[next++];
      SynthEngine& layer = layers[static_cast<std::size_t>(layer_of[e.channel])];
      if (e.velocity) {
        engine_note_on(layer, e.note, e.velocity / 127.0f);
      } else {
        engine_note_off(layer, e.note);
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

struct PeerRun {
  int status = 127;
  long memory = 0;     // peak resident memory, KiB
  double cpu = 0;      // user and system time, s
};

double cpu_seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double own_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return cpu_seconds(u);
}

// Runs fluidsynth and waits for it.
PeerRun fluidsynth_render(const std::filesystem::path& sf2, const std::filesystem::path& midi,
                                       const std::filesystem::path& wav) {
  const std::string args[] = {"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "1", "-r", "48000",
                              "-F", wav.string(), sf2.string(), midi.string()};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "fluidsynth", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, usage.ru_maxrss, cpu_seconds(usage)};
}

// Frames and RMS level (dBFS) of a 16-bit stereo WAV file; frames -1 when unreadable.
std::pair<long, double> wav_stats(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return {-1, 0};
  for (std::size_t at = 12; at + 8 <= b.size();) {
    std::uint32_t size;
    std::memcpy(&size, b.data() + at + 4, 4);
    if (std::memcmp(b.data() + at, "data", 4) == 0) {
      const std::size_t n = std::min<std::size_t>(size, b.size() - at - 8) / 2;
      double sum = 0;
      for (std::size_t i = 0; i < n; ++i) {
        std::int16_t v;
        std::memcpy(&v, b.data() + at + 8 + 2 * i, 2);
        sum += static_cast<double>(v) * v;
      }
      const double rms = n ? std::sqrt(sum / static_cast<double>(n)) / 32768.0 : 0;
      return {static_cast<long>(n / 2), 20 * std::log10(std::max(rms, 1e-10))};
    }
    at += 8 + size + (size & 1);
  }
  return {-1, 0};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int song_comparison() {
  const std::filesystem::path sf2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (!std::filesystem::exists(sf2)) {
    std::printf("skipped: %s is missing (Debian package fluid-soundfont-gm)\n", sf2.c_str());
    return 0;
  }
  const int bars = 32;
  const auto events = compose(bars);
  const std::uint64_t end_tick = static_cast<std::uint64_t>(bars) * 4 * kTicksPerQuarter + 2 * kTicksPerQuarter;
  const auto dir = std::filesystem::temp_directory_path() / ("tonewright-soundfont-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto midi = dir / "song.mid", ours = dir / "tonewright.wav", peer = dir / "fluidsynth.wav";
  write_smf(midi, events, end_tick);

  // The peer's file sets the length both sides render. Its peak memory is
  // taken from this first run, while this process is still small: a child's
  // peak counts what it shared with its parent before it started fluidsynth.
  const PeerRun first = fluidsynth_render(sf2, midi, peer);
  if (first.status != 0) {
    std::printf("fluidsynth: not run (exit status %d)\n", first.status);
    std::filesystem::remove_all(dir);
    return 0;
  }
  const auto [frames, peer_level] = wav_stats(peer);
  if (frames <= 0) {
    std::printf("fluidsynth wrote no readable WAV file\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  std::printf("song: %.1f s of audio (%ld frames, the MIDI file %.1f s), %zu note events, %zu instruments\n",
              static_cast<double>(frames) / kRate, frames,
              static_cast<double>(end_tick * kSamplesPerTick) / kRate, events.size() / 2, std::size(kInstruments));

  std::vector<double> ours_times, peer_times, ours_cpu, peer_cpu;
  std::string failure;
  for (int round = 0; round < kRounds && failure.empty(); ++round) {
    auto t = std::chrono::steady_clock::now();
    const double cpu = own_cpu_seconds();
    failure = tonewright_render(sf2, events, static_cast<std::uint64_t>(frames), ours);
    ours_cpu.push_back(own_cpu_seconds() - cpu);
    ours_times.push_back(seconds_since(t));
    t = std::chrono::steady_clock::now();
    const PeerRun run = fluidsynth_render(sf2, midi, peer);
    peer_times.push_back(seconds_since(t));
    peer_cpu.push_back(run.cpu);
    if (run.status != 0) failure = "fluidsynth failed with exit status " + std::to_string(run.status);
  }
  if (!failure.empty()) {
    std::printf("%s\n", failure.c_str());
    std::filesystem::remove_all(dir);
    return 1;
  }
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  const auto [ours_frames, ours_level] = wav_stats(ours);
  const auto [peer_frames, peer_level_now] = wav_stats(peer);
  std::filesystem::remove_all(dir);

  const double audio = static_cast<double>(frames) / kRate;
  const auto lowest = [](const std::vector<double>& t) { return *std::min_element(t.begin(), t.end()); };
  const auto report = [&](const char* name, const std::vector<double>& t, const std::vector<double>& cpu) {
    std::printf("%-14s min %.3f s, median %.3f s (%.1fx real time); CPU min %.3f s, median %.3f s\n", name, lowest(t),
                median(t), audio / lowest(t), lowest(cpu), median(cpu));
  };
  std::printf("%d interleaved runs a side, loading the font and writing the file included\n", kRounds);
  report("tonewright:", ours_times, ours_cpu);
  report("fluidsynth -F:", peer_times, peer_cpu);
  std::printf("speed fluidsynth / tonewright (above 1: tonewright is faster): min %.2f, median %.2f; CPU min %.2f, "
              "median %.2f\n",
              lowest(peer_times) / lowest(ours_times), median(peer_times) / median(ours_times),
              lowest(peer_cpu) / lowest(ours_cpu), median(peer_cpu) / median(ours_cpu));
  std::printf("peak memory: tonewright %.0f MB, fluidsynth %.0f MB\n", self.ru_maxrss / 1024.0, first.memory / 1024.0);
  std::printf("output: tonewright %ld frames at %.1f dB RMS, fluidsynth %ld frames at %.1f dB RMS\n", ours_frames,
              ours_level, peer_frames, peer_level_now);
  // Same length; levels within 6 dB (the two synthesizers' gain laws differ a little).
  if (ours_frames != peer_frames || std::fabs(ours_level - peer_level) > 6.0) {
    std::printf("the two renders do not match\n");
    return 1;
  }
  return 0;
}

// Opening a SoundFont 3 and building every preset it lists (each kept, as a
// bank browser holds them) beside fluidsynth loading it, which decodes every
// sample, and playing one short note.
int sf3_comparison() {
  const std::filesystem::path sf3 = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";
  if (!std::filesystem::exists(sf3)) {
    std::printf("skipped: %s is missing (Debian package musescore-general-soundfont-small)\n", sf3.c_str());
    return 0;
  }
  const auto dir = std::filesystem::temp_directory_path() / ("tonewright-soundfont-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto midi = dir / "note.mid", peer = dir / "fluidsynth.wav";
  write_smf(midi, {{0, 0, 60, 100}, {kTicksPerQuarter, 0, 60, 0}}, kTicksPerQuarter);
  std::vector<double> ours_times, peer_times;
  std::size_t built = 0, presets = 0;
  std::string failure;
  for (int round = 0; round < 3 && failure.empty(); ++round) {
    auto t = std::chrono::steady_clock::now();
    {
      auto file = sfbk_parse(sf3);
      if (!file) {
        failure = "cannot read the SoundFont: " + file.error;
        break;
      }
      std::vector<std::shared_ptr<const SoundFontPreset>> kept;
      for (const SoundFontListEntry& entry : file.value->presets) {
        auto preset = build_soundfont_preset(*file.value, entry.bank, entry.preset);
        if (preset) kept.push_back(std::make_shared<const SoundFontPreset>(std::move(*preset.value)));
      }
      built = kept.size();
      presets = file.value->presets.size();
    }
    ours_times.push_back(seconds_since(t));
    t = std::chrono::steady_clock::now();
    const PeerRun run = fluidsynth_render(sf3, midi, peer);
    peer_times.push_back(seconds_since(t));
    if (run.status != 0) failure = "fluidsynth failed with exit status " + std::to_string(run.status);
  }
  std::filesystem::remove_all(dir);
  if (!failure.empty()) {
    std::printf("%s\n", failure.c_str());
    return 1;
  }
  const auto lowest = [](const std::vector<double>& t) { return *std::min_element(t.begin(), t.end()); };
  std::printf("SoundFont 3 (%zu presets): tonewright opens it and builds %zu presets in min %.3f s, median %.3f s; "
              "fluidsynth loads it and plays a note in min %.3f s, median %.3f s; ratio tonewright / fluidsynth "
              "min %.2f, median %.2f\n",
              presets, built, lowest(ours_times), median(ours_times), lowest(peer_times), median(peer_times),
              lowest(ours_times) / lowest(peer_times), median(ours_times) / median(peer_times));
  return 0;
}

}  // namespace
}  // namespace tonewright

int main() {
  const int song = tonewright::song_comparison();
  const int sf3 = tonewright::sf3_comparison();
  return song != 0 ? song : sf3;
}
