// SoundFont playback beside FluidSynth: a multi-track General MIDI song,
// written here as a Standard MIDI File, rendered by one SoundFont-only layer
// per channel and by `fluidsynth -F` from the same file and the same
// SoundFont; prints both times and their ratio. Runs from scripts/bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tonewright/engine/src/engine/engine.h"
#include "tonewright/engine/src/soundfont/reader.h"

namespace tonewright {
namespace {

constexpr float kRate = 48000;
constexpr int kTicksPerQuarter = 480;
constexpr int kSamplesPerTick = 50;  // 120 BPM at 48 kHz
constexpr std::size_t kBlock = 256;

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

void write_smf(const std::filesystem::path& path, const std::vector<NoteEvent>& events) {
  std::string file = "MThd";
  put_be(file, 6, 4);
  put_be(file, 1, 2);
  put_be(file, 1 + std::size(kInstruments), 2);
  put_be(file, kTicksPerQuarter, 2);
  auto track = [&](const std::string& body) {
    file += "MTrk";
    put_be(file, static_cast<std::uint32_t>(body.size()), 4);
    file += body;
  };
  std::string tempo;
  put_var(tempo, 0);
  tempo += "\xFF\x51\x03";
  put_be(tempo, 500000, 3);
  put_var(tempo, 0);
  tempo += std::string("\xFF\x2F\x00", 3);
  track(tempo);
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
    put_var(body, 0);
    body += std::string("\xFF\x2F\x00", 3);
    track(body);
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

int run() {
  const std::filesystem::path sf2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (!std::filesystem::exists(sf2)) {
    std::printf("skipped: %s is missing (Debian package fluid-soundfont-gm)\n", sf2.c_str());
    return 0;
  }
  const int bars = 32;
  const auto events = compose(bars);
  const auto dir = std::filesystem::temp_directory_path() / "tonewright-soundfont-bench";
  std::filesystem::create_directories(dir);
  const auto midi = dir / "song.mid", wav = dir / "fluidsynth.wav";
  write_smf(midi, events);

  auto load_start = std::chrono::steady_clock::now();
  auto file = sfbk_parse(sf2);
  if (!file) {
    std::printf("cannot read the SoundFont: %s\n", file.error.c_str());
    return 1;
  }
  std::vector<SynthEngine> layers;
  std::array<int, 16> layer_of{};
  layer_of.fill(-1);
  for (const Instrument& instrument : kInstruments) {
    auto preset =
        build_soundfont_preset(*file.value, instrument.channel == 9 ? 128 : 0, instrument.channel == 9 ? 0 : instrument.program);
    if (!preset) {
      std::printf("cannot build a preset: %s\n", preset.error.c_str());
      return 1;
    }
    layer_of[instrument.channel] = static_cast<int>(layers.size());
    layers.push_back(engine_new(soundfont_layer(std::make_shared<const SoundFontPreset>(std::move(*preset.value)))));
  }
  const double load = seconds_since(load_start);

  const std::uint64_t total =
      (static_cast<std::uint64_t>(bars) * 4 * kTicksPerQuarter + 2 * kTicksPerQuarter) * kSamplesPerTick;
  std::vector<float> left(kBlock), right(kBlock);
  double checksum = 0;
  std::size_t next = 0;
  auto render_start = std::chrono::steady_clock::now();
  for (std::uint64_t pos = 0; pos < total; pos += kBlock) {
    while (next < events.size() && events[next].tick * kSamplesPerTick < pos + kBlock) {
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
    for (SynthEngine& layer : layers) engine_render(layer, left.data(), right.data(), kBlock);
    checksum += left[0];
  }
  const double render = seconds_since(render_start);

  std::string command = "fluidsynth -ni -q -r 48000 -F '" + wav.string() + "' '" + sf2.string() + "' '" +
                        midi.string() + "' >/dev/null 2>&1";
  auto peer_start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  const double peer = seconds_since(peer_start);
  const double audio = static_cast<double>(total) / kRate;
  std::printf("song: %.1f s of audio, %zu note events, %zu instruments\n", audio, events.size() / 2, std::size(kInstruments));
  std::printf("tonewright: load %.3f s, render %.3f s (%.1fx real time)  [%g]\n", load, render, audio / render,
              checksum);
  if (status != 0) {
    std::printf("fluidsynth: not run (exit status %d)\n", status);
    return 0;
  }
  std::printf("fluidsynth -F: %.3f s including its load (%.1fx real time)\n", peer, audio / peer);
  std::printf("ratio tonewright (load + render) / fluidsynth: %.2f\n", (load + render) / peer);
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace tonewright

int main() { return tonewright::run(); }
