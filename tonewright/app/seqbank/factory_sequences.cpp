#include "tonewright/app/seqbank/factory_sequences.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tonewright/app/patch/defaults.h"

namespace tonewright {

namespace {

enum class Melody { Riff, Arpeggio, Walk, Stab };

struct SequenceStyle {
  std::string_view name;
  std::vector<int> scale;
  std::vector<std::string_view> leadPatterns, secondPatterns;
  std::vector<std::uint32_t> lengths, pulseLengths;
  std::array<std::string_view, 5> firstWords, secondWords;
  std::uint64_t division;
  float gateLow, gateHigh, swing, ratchetChance, nudgeRange, chanceChance;
  Melody melodyMode;
};

const std::vector<SequenceStyle>& styles() {
  using M = Melody;
  static const std::vector<SequenceStyle> table = {
      {"Techno", {0, 2, 3, 5, 7, 8, 10},
       {"..x...x...x...x.", "x.x.x.x.x.x.x.x.", ".xx..xx..xx..xx.", "..x.x.x...x.x.xx", "x..x..x..x..x.x."},
       {"....x.......x...", "......x.......x."}, {16, 16, 32}, {3, 5, 7},
       {"Warehouse", "Concrete", "Steel", "Midnight", "Hollow"}, {"Pulse", "Drive", "Tunnel", "Engine", "Strobe"},
       10, 25, 50, 50, 0.04f, 0, 0.06f, M::Riff},
      {"House", {0, 2, 3, 5, 7, 9, 10},
       {"..x...x...x...x.", "x..x..x...x..x..", "..xx..x...xx..x.", "x...x.x.x...x.x."},
       {"x.......x.......", "....x.......x..."}, {16, 32}, {},
       {"Sunday", "Velvet", "Golden", "Rooftop", "Disco"}, {"Groove", "Shuffle", "Bounce", "Jack", "Strut"},
       10, 35, 65, 56, 0.02f, 4, 0.04f, M::Riff},
      {"Deep House", {0, 2, 3, 7, 10},
       {"...x......x.....", "..x....x..x.....", "x......x...x....", "...x..x....x..x."},
       {"......x.......x."}, {16, 32}, {},
       {"Late", "Smoky", "Blue", "Warm", "Underground"}, {"Chord", "Lounge", "Haze", "Dub", "Room"},
       10, 60, 95, 58, 0, 6, 0.08f, M::Stab},
      {"Trance", {0, 2, 3, 5, 7, 8, 10},
       {"xxxxxxxxxxxxxxxx", "x.xxx.xxx.xxx.xx", "xx.xxx.xxx.xxx.x", "x.x.x.x.x.x.x.x."},
       {"x...x...x...x..."}, {16, 32}, {},
       {"Euphoric", "Crystal", "Starlight", "Rising", "Eternal"}, {"Gate", "Ascent", "Horizon", "Wave", "Anthem"},
       10, 35, 60, 50, 0.03f, 0, 0, M::Arpeggio},
      {"Progressive", {0, 2, 3, 5, 7, 8, 10},
       {"x.xx.x.xx.x.xx.x", "x..x.x..x..x.x..", "xx.x.xx.x.xx.x.x"},
       {"x.......x.......", "..x.......x....."}, {32, 32, 16}, {5, 7},
       {"Slow", "Deep", "Shifting", "Lunar", "Distant"}, {"Bloom", "Journey", "Drift", "Tide", "Current"},
       10, 40, 70, 52, 0.02f, 0, 0.05f, M::Arpeggio},
      {"Drum & Bass", {0, 3, 5, 7, 10},
       {"x.....x...x.....", "x..x......x..x..", "x.....xx..x...x.", "x...x.....x.x..."},
       {"....x.......x...", "....x..x....x..."}, {16, 32}, {},
       {"Rolling", "Liquid", "Neuro", "Amen", "Jungle"}, {"Roller", "Reese", "Step", "Break", "Pressure"},
       10, 20, 70, 50, 0.1f, 0, 0.05f, M::Riff},
      {"Dubstep", {0, 1, 3, 5, 7, 8, 10},
       {"x.....x.x.......", "x.......x..x....", "x..x....x.....x.", "x.x.....x.x.x..."},
       {"........x......."}, {16, 32}, {},
       {"Heavy", "Half-Time", "Growling", "Dark", "Sub"}, {"Wobble", "Drop", "Grime", "Weight", "Riddim"},
       10, 40, 100, 50, 0.25f, 0, 0.03f, M::Riff},
      {"Hip-Hop", {0, 3, 5, 7, 10},
       {"x..x..x...x..x..", "x.....x.x.....x.", "..x...x...x.x...", "x..x.....x..x..."},
       {"x.......x.......", "....x.......x.x."}, {16, 32}, {},
       {"Dusty", "Lazy", "Boom-Bap", "Vinyl", "Smoked"}, {"Loop", "Cipher", "Sample", "Head-Nod", "Block"},
       10, 45, 90, 62, 0.03f, 22, 0.05f, M::Walk},
      {"Trap", {0, 1, 3, 7, 8},
       {"x.....x...x.....", "x.......x.x.....", "x..x......x...x.", "x.....x.....x..."},
       {"x.x.x.x.x.x.x.x.", "xxx.x.x.xxx.x.x."}, {16, 32}, {},
       {"Icy", "Southside", "Phantom", "808", "Night"}, {"Slide", "Roll", "Glide", "Bounce", "Flex"},
       10, 60, 140, 50, 0.35f, 0, 0.04f, M::Riff},
      {"Synthwave", {0, 2, 3, 5, 7, 8, 10},
       {"x.x.x.x.x.x.x.x.", "xxxxxxxxxxxxxxxx", "x.xxx.xxx.xxx.xx"},
       {"x...x...x...x..."}, {16, 32}, {},
       {"Neon", "Chrome", "Outrun", "Retro", "Sunset"}, {"Highway", "Drive", "Grid", "Cruise", "Skyline"},
       10, 40, 65, 50, 0, 0, 0, M::Arpeggio},
      {"Electro", {0, 3, 5, 6, 7, 10},
       {"x..x..x...x..x..", "x.x...x.x.x...x.", "..x..x..x..x..x.", "x...x..x..x.x..."},
       {"....x.......x..."}, {16}, {3},
       {"Robot", "Detroit", "Planet", "Circuit", "Breaker"}, {"Funk", "Zap", "Signal", "Pop", "Lock"},
       10, 20, 45, 54, 0.08f, 3, 0.04f, M::Stab},
      {"Acid", {0, 1, 3, 5, 7, 10},
       {"xxxxxxxxxxxxxxxx", "x.xxx.xxx.xxx.xx", "xx.xxx.xxx.xx.xx", "x.x.xxx.x.x.xxx."},
       {}, {16, 16, 32}, {},
       {"Squelchy", "Acid", "Rubber", "Wired", "Rave"}, {"Line", "Squeal", "Twist", "Bubble", "Snake"},
       10, 25, 140, 54, 0.03f, 0, 0.1f, M::Walk},
      {"Ambient", {0, 2, 4, 7, 9},
       {"x...x.......x...", "x.......x.......", "x.....x.....x...", "..x.......x....."},
       {"x...............", "........x......."}, {16, 32}, {5, 7, 11},
       {"Floating", "Glacial", "Still", "Open", "Morning"}, {"Field", "Cloud", "Mist", "Shore", "Light"},
       9, 90, 150, 50, 0, 8, 0.4f, M::Walk},
      {"Funk", {0, 2, 3, 5, 7, 9, 10},
       {"x..x.x...x.x..x.", "x.xx..x.x..x.x..", "x...x.xx..x..x.x", "x..x..x.x.x..x.."},
       {"..x...x...x...x."}, {16}, {},
       {"Greasy", "Slap", "Uptown", "Tight", "Soul"}, {"Pocket", "Pop", "Strut", "Thump", "Stride"},
       10, 25, 50, 58, 0.05f, 6, 0.04f, M::Riff},
      {"Disco", {0, 2, 3, 5, 7, 9, 10},
       {"x.x.x.x.x.x.x.x.", "x.xx.xx.x.xx.xx.", "xx.xx.xx.xx.xx.x"},
       {"..x...x...x...x."}, {16}, {},
       {"Mirror", "Studio", "Boogie", "Glitter", "Saturday"}, {"Ball", "Octave", "Fever", "Shine", "Dancer"},
       10, 35, 60, 52, 0, 2, 0.02f, M::Riff},
      {"Pop", {0, 2, 4, 5, 7, 9, 11},
       {"x.x.x.x.x.x.x.x.", "x.xxx.xxx.xxx.xx", "x..xx..xx..xx..x"},
       {"x.......x......."}, {16, 32}, {},
       {"Bright", "Summer", "Candy", "Radio", "Sweet"}, {"Hook", "Chorus", "Melody", "Hit", "Spark"},
       9, 50, 85, 50, 0, 0, 0.02f, M::Arpeggio},
      {"Reggaeton", {0, 2, 3, 5, 7, 8, 10},
       {"x..x..x.x..x..x.", "x..x...xx..x...x", "...x..x....x..x."},
       {"x.......x......."}, {16}, {},
       {"Caliente", "Perreo", "Tropical", "Barrio", "Fuego"}, {"Dembow", "Flow", "Ritmo", "Calle", "Noche"},
       10, 35, 60, 50, 0.02f, 3, 0.03f, M::Stab},
      {"Breakbeat", {0, 3, 5, 7, 10},
       {"x..x..x...xx..x.", "x.x...x..x..x...", "x...x.x...x.x.x.", "x..x.x....x..x.x"},
       {"....x.......x..."}, {16, 32}, {},
       {"Broken", "Funky", "Nu-Skool", "Chopped", "Big"}, {"Beat", "Break", "Skank", "Stomp", "Chunk"},
       10, 25, 55, 56, 0.1f, 4, 0.05f, M::Riff},
      {"Minimal", {0, 3, 7, 10},
       {"..x.....x.....x.", "x.....x....x....", "...x....x..x....", "..x..x....x....."},
       {"........x......."}, {16, 12, 20}, {3, 5, 7, 9},
       {"Micro", "Clicky", "Dry", "Sparse", "Glitch"}, {"Tick", "Cell", "Dot", "Loop", "Pattern"},
       10, 15, 40, 54, 0.05f, 5, 0.3f, M::Stab},
      {"Cinematic", {0, 2, 3, 5, 7, 8, 11},
       {"xxxxxxxxxxxxxxxx", "x.xx.xx.x.xx.xx.", "x.x.x.x.x.x.x.x."},
       {"x.......x.......", "x...............", "x...x...x...x..."}, {16, 32}, {},
       {"Epic", "Tense", "Brooding", "Heroic", "Shadow"}, {"Ostinato", "Chase", "March", "Pursuit", "Rise"},
       9, 50, 90, 50, 0.03f, 0, 0, M::Arpeggio},
  };
  return table;
}

// One entry's random source: a draw is one SplitMix64 step scaled to [0, 1).
struct Draws {
  std::uint64_t state;
  float draw() { return static_cast<float>(splitmix64_next(state) >> 40) * 0x1p-24f; }
  std::size_t pick(std::size_t n) {
    const auto i = static_cast<std::size_t>(draw() * static_cast<float>(n));
    return std::min(i, n - 1);
  }
  template <class T>
  const T& pick_from(const std::vector<T>& list) {
    return list[pick(list.size())];
  }
};

int degree(const SequenceStyle& s, int i) {
  const int n = static_cast<int>(s.scale.size());
  const int q = i >= 0 ? i / n : -((-i + n - 1) / n);
  return s.scale[static_cast<std::size_t>(i - q * n)] + 12 * q;
}

int fold(int note) {
  while (note > 24) note -= 12;
  while (note < -24) note += 12;
  return note;
}

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

bool pattern_on(std::string_view pattern, std::size_t k) { return k < pattern.size() && pattern[k] == 'x'; }

SeqStepDto step(int note, float velocity, float gate, float chance, float ratchet, float nudge, float mod) {
  SeqStepDto s = seq_step_default();
  s.on = true;
  s.note = static_cast<float>(note);
  s.velocity = velocity;
  s.gate = gate;
  s.chance = chance;
  s.ratchet = ratchet;
  s.nudge = nudge;
  s.modValue = mod;
  return s;
}

FactorySequence build_one(const SequenceStyle& style, std::size_t s, std::size_t p) {
  Draws r{((static_cast<std::uint64_t>(s) + 1) << 32) ^ 0x9E3779B97F4A7C15ull ^
          ((static_cast<std::uint64_t>(p) + 1) * 0xBF58476D1CE4E5B9ull)};
  SeqDto seq = seq_default();
  while (seq.tracks.size() < 8) {
    SeqTrackDto t = seq_track_default();
    t.on = false;
    t.length = 16;
    t.steps.assign(64, seq_step_default());
    seq.tracks.push_back(std::move(t));
  }
  const std::size_t n = r.pick_from(style.lengths);
  const std::string_view a = r.pick_from(style.leadPatterns);
  const std::string_view b = r.pick_from(style.leadPatterns);
  std::vector<bool> on(n);
  for (std::size_t k = 0; k < n; ++k) on[k] = pattern_on(k < 16 ? a : b, k % 16);
  std::vector<int> offset(n, 0);

  switch (style.melodyMode) {
    case Melody::Riff: {
      static constexpr int intervals[] = {12, 12, 7, 0};
      const int interval = intervals[r.pick(4)];
      for (std::size_t k = 0; k < n; ++k) {
        if (!on[k]) continue;
        const float u = r.draw();
        if (k % 8 == 0 || u < 0.5f) offset[k] = 0;
        else if (u < 0.72f) offset[k] = interval;
        else if (u < 0.85f) offset[k] = degree(style, static_cast<int>(r.pick(4)) + 1);
        else offset[k] = degree(style, -(static_cast<int>(r.pick(2)) + 1));
      }
      break;
    }
    case Melody::Arpeggio: {
      const std::vector<int> chord = {style.scale[0], degree(style, 2), degree(style, 4), degree(style, 7)};
      const std::size_t kind = r.pick(4);
      const int octaves = r.pick(2) == 0 ? 1 : 2;
      std::vector<int> up = chord;
      if (octaves == 2)
        for (int c : chord) up.push_back(c + 12);
      const std::size_t v = up.size();
      std::vector<int> updown = up;
      for (std::size_t i = v - 2; i >= 1; --i) updown.push_back(up[i]);
      std::size_t w = 0;
      for (std::size_t k = 0; k < n; ++k) {
        if (!on[k]) continue;
        switch (kind) {
          case 0: offset[k] = up[w % v]; break;
          case 1: offset[k] = up[v - 1 - (w % v)]; break;
          case 2: offset[k] = updown[w % (2 * v - 2)]; break;
          default: offset[k] = w % 2 == 0 ? 0 : up[(w / 2 + 1) % v]; break;
        }
        ++w;
      }
      if (n > 16) {
        const int shifts[] = {degree(style, 3), degree(style, -1), degree(style, 5) - 12};
        const int shift = shifts[r.pick(3)];
        for (std::size_t k = 16; k < n; ++k) offset[k] += shift;
      }
      break;
    }
    case Melody::Walk: {
      int pos = 0;
      for (std::size_t k = 0; k < n; ++k) {
        if (!on[k]) continue;
        const float u = r.draw();
        const int move = u < 0.3f ? -1 : u < 0.6f ? 1 : u < 0.72f ? 2 : u < 0.84f ? -2 : 0;
        pos = std::clamp(pos + move, -4, 9);
        offset[k] = degree(style, pos);
        if (style.name == "Acid" && r.draw() < 0.22f) offset[k] += 12;
      }
      break;
    }
    case Melody::Stab: {
      const int bases[] = {0, 0, degree(style, 2), degree(style, 4)};
      const int base = bases[r.pick(4)];
      for (std::size_t k = 0; k < n; ++k) {
        if (!on[k]) continue;
        offset[k] = r.draw() < 0.18f ? base + 7 : base;
      }
      break;
    }
  }
  for (int& o : offset) o = fold(o);

  static constexpr int shapes[] = {0, 0, 1, 2, 3, 4};
  const int shape = shapes[r.pick(6)];
  const float last = n >= 3 ? static_cast<float>(n - 1) : 1.0f;

  SeqTrackDto& lead = seq.tracks[0];
  lead.on = true;
  lead.length = n;
  for (std::size_t k = 0; k < n; ++k) {
    const float v = r.draw();
    const float g = r.draw();
    float ratchet = 1, nudge = 0, chance = 100;
    if (on[k]) {
      static constexpr float ratchets[] = {2, 2, 3, 4};
      if (style.ratchetChance > r.draw()) ratchet = ratchets[r.pick(4)];
      if (style.nudgeRange > 0 && k % 2 == 1) nudge = std::round(r.draw() * style.nudgeRange);
      if (k % 4 != 0) {
        static constexpr float chances[] = {50, 66, 75};
        if (style.chanceChance > r.draw()) chance = chances[r.pick(3)];
      }
    }
    const float kf = static_cast<float>(k);
    float mod = 0;
    switch (shape) {
      case 1: mod = 2.0f * kf / last - 1.0f; break;
      case 2: mod = 1.0f - 2.0f * kf / last; break;
      case 3: mod = k % 2 == 0 ? 0.8f : -0.8f; break;
      case 4: mod = std::round((2.0f * r.draw() - 1.0f) * 4.0f) * 0.25f; break;
      default: break;
    }
    const float velocity = clampf(k % 4 == 0 ? 0.88f + (1.0f - 0.88f) * v : 0.6f + (0.84f - 0.6f) * v, 0.05f, 1.0f);
    const float gate = clampf(style.gateLow + (style.gateHigh - style.gateLow) * g, 5.0f, 150.0f);
    SeqStepDto st = step(offset[k], velocity, gate, chance, ratchet, nudge, mod);
    st.on = on[k];
    lead.steps[k] = st;
  }

  if (style.name != "Acid" && r.draw() < 0.8f) {
    const std::string_view pattern = r.pick_from(style.secondPatterns);
    const int notes[] = {12, 7, 12, 24, degree(style, 4)};
    const int note = fold(notes[r.pick(5)]);
    SeqTrackDto& second = seq.tracks[1];
    second.on = true;
    second.length = 16;
    for (std::size_t k = 0; k < 16; ++k) {
      const bool step_on = pattern_on(pattern, k);
      const float v = r.draw();
      const float g = r.draw();
      float ratchet = 1;
      if (style.name == "Trap" && step_on && r.draw() < 0.3f) {
        static constexpr float ratchets[] = {2, 3, 4};
        ratchet = ratchets[r.pick(3)];
      }
      SeqStepDto st = step(note, clampf(0.5f + (0.7f - 0.5f) * v, 0.05f, 1.0f), clampf(20.0f + 25.0f * g, 5.0f, 150.0f),
                           100, ratchet, 0, 0);
      st.on = step_on;
      second.steps[k] = st;
    }
  }

  if (!style.pulseLengths.empty() && r.draw() < 0.6f) {
    const std::uint32_t length = r.pick_from(style.pulseLengths);
    static constexpr int degrees[] = {2, 4, 7};
    const int note = degree(style, degrees[r.pick(3)]);
    const float g = r.draw();
    SeqTrackDto& pulse = seq.tracks[2];
    pulse.steps[0] = step(fold(note), 0.55f, clampf(20.0f + 30.0f * g, 5.0f, 150.0f), 100, 1, 0, 0);
    if (length > 4) {
      const float g2 = r.draw();
      pulse.steps[length / 2] = step(fold(note + 12), 0.45f, clampf(20.0f + 20.0f * g2, 5.0f, 150.0f), 100, 1, 0, 0);
    }
    pulse.on = true;
    pulse.length = length;
  }

  if (style.melodyMode == Melody::Arpeggio) seq.direction = r.draw() < 0.12f ? "pingpong" : "forward";

  FactorySequence out;
  out.name = std::string(style.firstWords[p / 5]) + " " + std::string(style.secondWords[p % 5]);
  seq.name = out.name;
  seq.origin = "factory";
  seq.enabled = true;
  seq.division = style.division;
  seq.swing = style.swing;
  out.seq = std::move(seq);
  out.genre = style.name;
  return out;
}

}  // namespace

std::uint64_t splitmix64_next(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::vector<FactorySequence> build_factory_sequences() {
  std::vector<FactorySequence> bank;
  bank.reserve(kFactorySequenceCount);
  const auto& all = styles();
  for (std::size_t s = 0; s < all.size(); ++s)
    for (std::size_t p = 0; p < 25; ++p) bank.push_back(build_one(all[s], s, p));
  return bank;
}

const std::vector<FactorySequence>& factory_sequence_bank() {
  static const std::vector<FactorySequence> bank = build_factory_sequences();
  return bank;
}

std::vector<std::string> sequence_style_names() {
  std::vector<std::string> out;
  for (const SequenceStyle& s : styles()) out.emplace_back(s.name);
  return out;
}

}  // namespace tonewright
