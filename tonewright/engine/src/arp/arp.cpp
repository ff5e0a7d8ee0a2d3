#include "tonewright/engine/src/arp/arp.h"

#include <algorithm>
#include <cmath>

#include "base/text/text.h"
#include "tonewright/engine/src/names/names.h"

namespace tonewright {
namespace {

constexpr std::array<float, 18> kDivisionQuarters = {
    32,   16,    12,     8,          6,          4,          4,           2,           1,
    0.5f, 0.25f, 0.125f, 2.6666667f, 1.3333334f, 0.6666667f, 0.33333334f, 0.16666667f, 0.083333336f};
constexpr std::array<std::string_view, 9> kModes = {"up",       "down",   "updn",  "upanddn", "order",
                                                    "randonce", "random", "chord", "phrase"};
constexpr std::array<std::string_view, 6> kOctaveModes = {"up", "dn", "updn", "alt", "alt2", "random"};

enum : std::uint8_t { kUp, kDown, kUpDn, kUpAndDn, kOrder, kRandOnce, kRandom, kChord, kPhrase };

std::uint32_t splitmix_draw(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<std::uint32_t>(z >> 32);
}

std::size_t draw_index(std::uint64_t& state, std::size_t k) {
  std::uint32_t v = splitmix_draw(state);
  return v < k ? v : v % k;
}

float draw_fraction(std::uint64_t& state) { return static_cast<float>(splitmix_draw(state) * 0x1p-32); }

float xorshift_fraction(std::uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return static_cast<float>(x * 0x1p-32);
}

std::uint8_t raise(std::uint8_t note, std::size_t octaves) {
  return static_cast<std::uint8_t>(std::min<std::size_t>(note + 12 * octaves, 255));
}

float swing_factor(float swing, std::uint64_t index) {
  float s = std::clamp(swing, 25.0f, 75.0f) / 50.0f;
  return std::clamp(index % 2 == 0 ? s : 2.0f - s, 0.5f, 1.5f);
}

}  // namespace

float arp_division_quarters(std::uint64_t division) { return kDivisionQuarters[std::min<std::uint64_t>(division, 17)]; }

std::string_view arp_mode_name(std::uint8_t mode) { return kModes[std::min<std::uint8_t>(mode, 8)]; }
std::uint8_t arp_mode_parse(std::string_view text) { return match_name(text, kModes); }
std::string_view arp_octave_mode_name(std::uint8_t mode) { return kOctaveModes[std::min<std::uint8_t>(mode, 5)]; }
std::uint8_t arp_octave_mode_parse(std::string_view text) { return match_name(text, kOctaveModes); }

std::uint8_t seq_direction_parse(std::string_view text) {
  text = tramsel::base::text::trim_ascii(text);
  static constexpr std::array<std::string_view, 9> kNames = {"fwd",      "forward",   "back",     "backward", "reverse",
                                                             "pingpong", "ping-pong", "pendulum", "random"};
  static constexpr std::array<std::uint8_t, 9> kCodes = {0, 0, 1, 1, 1, 2, 2, 2, 3};
  std::uint8_t i = match_name(text, kNames);
  return i == kNameNone ? kNameNone : kCodes[i];
}

ArpState arp_state_new(const ArpSettings& settings, float sample_rate) {
  ArpState a;
  a.settings = settings;
  a.noteVelocity.fill(0.8f);
  a.sampleRate = sample_rate;
  return a;
}

SeqState seq_state_new() {
  SeqState s;
  s.pingpong.fill(1);
  return s;
}

void arp_note_input(ArpState& arp, SeqState& seq, std::uint8_t note, float velocity) {
  arp.noteVelocity[note & 127] = std::isnan(velocity) ? 0.0f : std::clamp(velocity, 0.0f, 1.0f);
  if (std::find(arp.held.begin(), arp.held.end(), note) == arp.held.end()) arp.held.push(note);
  arp.latched.clear();
  bool was_down = arp.keysDown;
  arp.keysDown = true;
  arp_rebuild(arp);
  if (!was_down) {
    arp.step = 0;
    arp.samplesToNext = 0;
  }
  seq.transposeNote = note;
  seq.lastKey = note;
  seq.gated = true;
  sequencer_reset_positions(seq);
}

void arp_note_off(ArpState& arp, std::uint8_t note) {
  for (std::size_t i = arp.held.size(); i-- > 0;) {
    if (arp.held[i] == note) arp.held.erase(i);
  }
  if (!arp.held.empty()) {
    arp_rebuild(arp);
    return;
  }
  if (!arp.settings.latch) {
    arp.keysDown = false;
    arp.latched.clear();
  } else if (arp.latched.empty()) {
    for (std::uint8_t n : arp.pattern) arp.latched.push(n);
  }
  arp_rebuild(arp);
}

void arp_rebuild(ArpState& a) {
  const FixedList<std::uint8_t, 128>* held = &a.held;
  a.pressOrder.clear();
  if (!held->empty()) {
    for (std::uint8_t n : *held) a.pressOrder.push(n);
  } else if (a.settings.latch && !a.latched.empty()) {
    for (std::uint8_t n : a.latched) a.pressOrder.push(n);
  } else {
    a.pattern.clear();
    return;
  }
  a.sorted.clear();
  {
    std::array<bool, 256> seen{};
    for (std::uint8_t n : a.pressOrder) seen[n] = true;
    for (std::size_t n = 0; n < 256; ++n) {
      if (seen[n]) a.sorted.push(static_cast<std::uint8_t>(n));
    }
  }
  std::size_t k = std::clamp<std::size_t>(a.settings.octaveRange, 1, 6);
  auto& p = a.pattern;
  p.clear();
  auto up_run = [&] {
    for (std::size_t i = 0; i < k; ++i) {
      for (std::uint8_t n : a.sorted) p.push(raise(n, i));
    }
  };
  switch (a.settings.mode) {
    case kDown:
      for (std::size_t i = k; i-- > 0;) {
        for (std::size_t j = a.sorted.size(); j-- > 0;) p.push(raise(a.sorted[j], i));
      }
      break;
    case kUpDn: {
      up_run();
      std::size_t len = p.size();
      for (std::size_t j = len; j-- > 0;) p.push(p[j]);
      break;
    }
    case kUpAndDn: {
      up_run();
      std::size_t len = p.size();
      if (len >= 3) {
        for (std::size_t j = len - 1; j-- > 0;) p.push(p[j]);
      }
      break;
    }
    case kOrder:
      for (std::size_t i = 0; i < k; ++i) {
        for (std::uint8_t n : a.pressOrder) p.push(raise(n, i));
      }
      break;
    case kRandOnce:
      up_run();
      for (std::size_t j = p.size(); j >= 2; --j) std::swap(p[j - 1], p[draw_index(a.rng, j)]);
      break;
    case kChord:
      for (std::size_t i = 0; i < k; ++i) p.push(raise(a.sorted[0], i));
      break;
    default:
      up_run();
      break;
  }
  if (k > 1) {
    std::size_t len = p.size();
    switch (a.settings.octaveMode) {
      case 2:
        if (len >= 3) {
          for (std::size_t j = len - 1; j-- > 1;) p.push(p[j]);
        }
        break;
      case 3:
        for (std::size_t j = len; j-- > 0;) p.push(p[j]);
        break;
      case 4:
        if (len >= 2) {
          for (std::size_t j = len - 1; j-- > 0;) p.push(p[j]);
        }
        break;
      case 5:
        // Each element moves to its pitch class's lowest held note plus a random octave.
        for (std::size_t j = 0; j < len; ++j) {
          std::uint8_t base = p[j];
          for (std::uint8_t n : a.sorted) {
            if (n % 12 == p[j] % 12) {
              base = n;
              break;
            }
          }
          p[j] = static_cast<std::uint8_t>(std::min<std::size_t>(base + 12 * draw_index(a.rng, k), 127));
        }
        break;
      default:
        break;
    }
  }
  std::size_t length = a.settings.length;
  if (length != 0 && !p.empty()) {
    if (length < p.size()) {
      p.truncate(length);
    } else {
      std::size_t base = p.size();
      for (std::size_t j = base; j < length; ++j) p.push(p[j % base]);
    }
  }
  a.step = p.empty() ? 0 : a.step % p.size();
}

void arp_chord_sort(std::array<std::uint8_t, 32>& notes, std::uint8_t& count) {
  std::sort(notes.begin(), notes.begin() + count);
  count = static_cast<std::uint8_t>(std::unique(notes.begin(), notes.begin() + count) - notes.begin());
}

void arp_advance(ArpState& a, std::uint64_t elapsed, ArpStepEvents& out) {
  if (!a.settings.enabled || !a.keysDown || a.pattern.empty()) return;
  const ArpSettings& s = a.settings;
  const double straight = arp_division_quarters(s.division) * 60.0 / std::clamp(s.tempo, 30.0f, 240.0f) * a.sampleRate;
  std::uint64_t h = a.samplesToNext;
  for (std::size_t emitted = 0; elapsed >= h && emitted < kArpMaxStepsPerCall; ++emitted) {
    const std::size_t len = a.pattern.size();
    ArpStepEvent ev;
    if (s.mode == kRandom) {
      ev.notes[0] = std::min<std::uint8_t>(a.pattern[draw_index(a.rng, len)], 127);
      ev.count = 1;
    } else {
      std::uint8_t b = a.pattern[a.step % len];
      if (s.mode == kChord) {
        auto add = [&](std::uint8_t c) {
          if (ev.count < 32) ev.notes[ev.count++] = static_cast<std::uint8_t>(std::min(b / 12 * 12 + c % 12, 127));
        };
        if (!a.held.empty()) {
          for (std::uint8_t c : a.held) add(c);
        } else if (s.latch) {
          for (std::uint8_t c : a.latched) add(c);
        }
        arp_chord_sort(ev.notes, ev.count);
      } else {
        ev.notes[0] = std::min<std::uint8_t>(b, 127);
        ev.count = 1;
      }
    }
    std::uint8_t ratchets = 1;
    if (s.chance > 0 && s.ratchet > 0) {
      std::uint8_t c = s.ratchet < 48 ? 2 : (s.ratchet < 96 ? 4 : 8);
      if (s.chance >= draw_fraction(a.rng) * 100.0f) ratchets = c;
    }
    double J = std::max(swing_factor(s.swing, a.step) * straight, 16.0);
    std::uint64_t shift = ratchets == 8 ? 3 : (ratchets == 4 ? 2 : (ratchets == 2 ? 1 : 0));
    std::uint64_t L = static_cast<std::uint64_t>(std::floor(J)) >> shift;
    double gate = std::max(static_cast<double>(L) * std::clamp(s.gate, 5.0f, 150.0f) / 100.0, 4.0);
    float vel = 0;
    for (std::uint8_t i = 0; i < ev.count; ++i) vel = std::max(vel, a.noteVelocity[ev.notes[i] & 127]);
    ev.velocity = vel > 0 ? vel : 0.8f;
    ev.gate = static_cast<std::uint64_t>(gate);
    ev.interval = std::max<std::uint64_t>(L, 1);
    ev.ratchets = ratchets;
    out.push(ev);
    a.step = (a.step + 1) % len;
    std::uint64_t c = static_cast<std::uint64_t>(std::floor(std::max(swing_factor(s.swing, a.step) * straight, 16.0)));
    if (elapsed == h) {
      a.samplesToNext = c;
      return;
    }
    elapsed -= h;
    h = c;
  }
  a.samplesToNext = h > elapsed ? h - elapsed : 0;
}

double sequencer_step_samples(const SeqState& seq, float sample_rate) {
  return static_cast<double>(sample_rate) * arp_division_quarters(seq.settings.division) * 60.0 /
         std::clamp(seq.tempo, 30.0f, 240.0f);
}

void sequencer_reset_positions(SeqState& seq) {
  seq.timeToNext = 0;
  seq.stepCounter = 0;
  seq.pingpong.fill(1);
  seq.playing.fill(false);
  for (std::size_t t = 0; t < 8; ++t) {
    std::uint64_t m = std::clamp<std::uint64_t>(seq.settings.tracks[t].length, 1, 64);
    seq.positions[t] = seq.settings.direction == 1 ? m - 1 : 0;
  }
}

void sequencer_advance(SeqState& seq, std::uint64_t elapsed, float sample_rate, SeqNoteEvents& out) {
  if (!seq.settings.enabled || !(seq.running || seq.gated)) return;
  const double d = sequencer_step_samples(seq, sample_rate);
  if (d <= 1 || elapsed == 0) return;
  double f = static_cast<double>(elapsed);
  double e = seq.timeToNext;
  while (f > 0) {
    if (e <= 0) {
      double o = std::max(static_cast<double>(elapsed) - f, 0.0);
      for (std::size_t t = 0; t < 8; ++t) {
        const SeqTrackSettings& track = seq.settings.tracks[t];
        if (!track.on) continue;
        std::uint64_t m = std::clamp<std::uint64_t>(track.length, 1, 64);
        std::uint64_t cur = seq.positions[t] % m;
        switch (seq.settings.direction) {
          case 1:
            seq.positions[t] = (cur + m - 1) % m;
            break;
          case 2:
            if (m == 1) {
              seq.positions[t] = 0;
            } else {
              if ((cur == m - 1 && seq.pingpong[t] == 1) || (cur == 0 && seq.pingpong[t] == -1)) {
                seq.pingpong[t] = static_cast<std::int8_t>(-seq.pingpong[t]);
              }
              std::int64_t next = static_cast<std::int64_t>(cur) + seq.pingpong[t];
              seq.positions[t] =
                  static_cast<std::uint64_t>(std::clamp<std::int64_t>(next, 0, static_cast<std::int64_t>(m - 1)));
            }
            break;
          case 3:
            seq.positions[t] = std::min<std::uint64_t>(
                static_cast<std::uint64_t>(std::floor(static_cast<double>(m) * xorshift_fraction(seq.rng))), m - 1);
            break;
          default:
            seq.positions[t] = cur + 1 >= m ? 0 : cur + 1;
            break;
        }
        seq.playing[t] = true;
        seq.currentStep[t] = static_cast<std::uint8_t>(cur);
        const SeqStepSettings& st = track.steps[cur];
        if (!st.on) continue;
        bool plays = st.chance >= 100 || st.chance >= xorshift_fraction(seq.rng) * 100.0f;
        if (!plays) continue;
        int note = std::clamp(static_cast<int>(st.note) + static_cast<int>(seq.transposeNote), 0, 127);
        std::uint8_t count = std::clamp<std::uint8_t>(st.ratchet, 1, 4);
        double G = std::max(std::clamp(st.gate, 5.0f, 150.0f) / 100.0 * d, 1.0);
        std::uint64_t per_gate = static_cast<std::uint64_t>(std::max(std::floor(G) / count, 1.0));
        double K = std::floor(std::clamp(st.nudge, 0.0f, 50.0f) / 100.0 * d);
        double spacing = (d - K) / count;
        for (std::uint8_t k = 0; k < count; ++k) {
          SeqNoteEvent ev;
          ev.gate = per_gate;
          ev.start = static_cast<std::uint64_t>(K + o + std::floor(k * spacing));
          ev.velocity = std::clamp(st.velocity, 0.0f, 1.0f);
          ev.mod = std::clamp(st.modValue, -1.0f, 1.0f);
          ev.note = static_cast<std::uint8_t>(note);
          out.push(ev);
        }
      }
      double x = (std::clamp(seq.settings.swing, 25.0f, 75.0f) - 50.0) / 50.0;
      bool even = std::fmod(seq.stepCounter, 2.0) == 0.0;
      e = even ? std::max((1 - x) * d, 1.0) : std::max((1 + x) * d, 1.0);
      seq.stepCounter += 1;
    }
    double g = std::min(e, f);
    e -= g;
    f -= g;
  }
  seq.timeToNext = e;
}

}  // namespace tonewright
