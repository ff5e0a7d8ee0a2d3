#include "tonewright/engine/src/classical/midi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/players/players.h"
#include "tonewright/engine/src/smf/smf.h"

namespace tonewright::classical {
namespace {

constexpr std::uint8_t kPizzicatoProgram = 45;
constexpr std::uint8_t kDrumChannel = 9;
const int kKeySignature[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
const char* const kStyleNames[4] = {"Baroque", "Classical", "Romantic", "Cinematic"};

std::uint32_t velocity_byte(double v) {
  const double x = std::round(std::clamp(v, 0.0, 1.0) * 105 + 22);
  return std::uint32_t(std::clamp(x, 1.0, 127.0));
}

// One note as it will sound on its channel; planned before writing so that a
// shared channel never changes program under a sounding note.
struct Planned {
  std::uint64_t on, off;
  std::uint8_t key, velocity, program;
  int instrument;
};

struct Channel {
  int program = -1;
  std::uint64_t busyUntil = 0;  // end of the latest note on the channel
};

}  // namespace

std::vector<ComposedMovement> compose_movements(std::uint32_t seed, std::uint8_t style, std::uint8_t ensemble,
                                                std::uint32_t first, std::uint32_t count) {
  std::vector<ComposedMovement> out;
  for (std::uint32_t m = first; m < first + count; ++m) {
    ComposedMovement cm;
    cm.plan = plan_movement(seed, style, m);
    cm.plan.ensemble = ensemble;
    auto c = composer_new(cm.plan);
    std::int64_t start = 0;
    for (std::size_t i = 0; i < cm.plan.sectionCount; ++i) {
      compose_section(*c, i, start);
      cm.notes.insert(cm.notes.end(), c->notes.begin(), c->notes.end());
      start += c->sectionLength;
    }
    out.push_back(std::move(cm));
  }
  return out;
}

std::vector<std::uint8_t> export_movements_midi(std::uint32_t seed, std::uint8_t style, std::uint8_t ensemble,
                                                std::uint32_t first, std::uint32_t count) {
  if (count == 0) count = 1;
  style = style > 3 ? 3 : style;
  smf::MidiTrack conductor = smf::new_track_with_name(std::string("Tonewright Classical - ") + kStyleNames[style] +
                                                      " seed " + std::to_string(seed));
  std::vector<std::pair<std::uint64_t, double>> tempi;
  // Per instrument: its planned notes.
  std::array<std::vector<Planned>, kInstruments> notes;
  std::array<int, kInstruments> order{};  // first appearance
  order.fill(-1);
  int appeared = 0;
  std::int64_t T = 0;
  const std::vector<ComposedMovement> movements = compose_movements(seed, style, ensemble, first, count);
  for (std::size_t mi = 0; mi < movements.size(); ++mi) {
    const MovementPlan& p = movements[mi].plan;
    const std::int64_t bar = bar_ticks(p), beat = std::int64_t(p.sixteenthsPerBeat) * 120;
    const auto at = std::uint64_t(std::max<std::int64_t>(T, 0));
    conductor.push_back(smf::time_signature_event(at, std::uint8_t(p.beatsPerBar * (p.compound ? 3 : 1)),
                                                  p.compound ? 3 : 2));
    const int pc = int((p.tonic + (p.minor ? 3 : 0)) % 12);
    conductor.push_back(smf::key_signature_event(at, std::int8_t(kKeySignature[pc]), p.minor));
    conductor.push_back(smf::marker_event(at, "Movement " + std::to_string(first + 1 + mi) + " - " +
                                                  movement_kind(p.style, p.kindIndex).name));
    const double base = p.tempo * p.sixteenthsPerBeat / 4.0;
    tempi.push_back({at, base});
    std::int64_t S = T, total = 0;
    for (std::size_t i = 0; i < p.sectionCount; ++i) {
      const FormSection& s = p.sections[i];
      const std::int64_t J = std::int64_t(s.bars + (s.closingBar ? 1 : 0)) * bar;
      if (s.ritardando) {
        const std::int64_t e = S + J - (s.closingBar ? bar : 0), r = e - 2 * bar;
        const double K = s.closingBar ? 0.4 : 0.25;
        for (std::int64_t t = r; t < e; t += beat)
          tempi.push_back({std::uint64_t(std::max<std::int64_t>(t, 0)), base * (1 - double(t - r) / double(2 * bar) * K)});
        tempi.push_back({std::uint64_t(std::max<std::int64_t>(e, 0)), s.closingBar ? 0.55 * base : base});
      }
      if (i == 0 || s.formLabel != p.sections[i - 1].formLabel)
        conductor.push_back(smf::marker_event(std::uint64_t(std::max<std::int64_t>(S, 0)), form_label_name(s.formLabel)));
      S += J;
      total += J;
    }
    for (const ScoreNote& n : movements[mi].notes) {
      const int inst = n.instrument % int(kInstruments);
      if (order[std::size_t(inst)] < 0) order[std::size_t(inst)] = appeared++;
      const std::uint64_t tick = std::uint64_t(std::max<std::int64_t>(n.start + T, 0));
      const std::uint64_t d = std::uint64_t(std::max<std::int64_t>(n.duration, 1));
      const std::uint32_t v = velocity_byte(n.velocity);
      auto& list = notes[std::size_t(inst)];
      const std::uint8_t program = std::uint8_t(INSTRUMENTS[inst].program);
      auto add = [&](std::uint64_t on, std::uint64_t len, std::int64_t key, std::uint32_t vel, std::uint8_t prog) {
        if (key < 0 || key > 127) return;
        list.push_back(Planned{on, on + std::max<std::uint64_t>(len, 1), std::uint8_t(key), std::uint8_t(vel), prog, inst});
      };
      if (inst == GranCassa) {
        const std::int64_t key = n.pitch <= 0 ? 36 : std::clamp(n.pitch, 0, 127);
        add(tick, d / 2 == 0 ? 1 : d / 2, key, v, 0);
      } else if (inst == Cymbals) {
        const std::int64_t key = n.pitch <= 0 ? 49 : std::clamp(n.pitch, 0, 127);
        if (n.articulation == Roll) add(tick + d, 480, key, velocity_byte(n.endVelocity), 0);
        else add(tick, d, key, v, 0);
      } else {
        switch (n.articulation) {
          case Legato: add(tick, d, n.pitch, v, program); break;
          case Short: add(tick, std::max<std::uint64_t>(d / 2, 30), n.pitch, v, program); break;
          case Pizzicato: add(tick, std::min<std::uint64_t>(d, 240), n.pitch, v, kPizzicatoProgram); break;
          case Accent: add(tick, d * 9 / 10, n.pitch, velocity_byte(n.velocity + 0.12), program); break;
          case Trill: {
            const std::uint64_t pieces = std::max<std::uint64_t>(d / 60, 2);
            add(tick, 60, n.pitch, v, program);
            for (std::uint64_t k = 1; k < pieces; ++k) {
              const int key = (k % 2 == 1 && k + 1 != pieces) ? n.pitch + 2 : n.pitch;
              add(tick + 60 * k, 60, key, v > 8 ? v - 8 : 1, program);
            }
            break;
          }
          case Roll: {
            const std::uint64_t pieces = std::max<std::uint64_t>(d / 60, 1);
            for (std::uint64_t k = 0; k < pieces; ++k)
              add(tick + 60 * k, 60, n.pitch,
                  velocity_byte(n.velocity + (n.endVelocity - n.velocity) * double(k) / double(pieces)), program);
            break;
          }
          default: add(tick, d * 15 / 16, n.pitch, v, program); break;
        }
      }
    }
    T += total + 2 * bar;
  }

  // Channels: every melodic instrument its own while they last (0..8, 10..15);
  // later ones join the channel of an earlier instrument with their program,
  // else channel 15.
  std::array<int, kInstruments> channel{};
  channel.fill(-1);
  std::array<int, kInstruments> byOrder{};
  byOrder.fill(-1);
  for (std::size_t i = 0; i < kInstruments; ++i)
    if (order[i] >= 0) byOrder[std::size_t(order[i])] = int(i);
  int nextChannel = 0;
  for (int k = 0; k < appeared; ++k) {
    const int inst = byOrder[std::size_t(k)];
    if (inst == GranCassa || inst == Cymbals) {
      channel[std::size_t(inst)] = kDrumChannel;
      continue;
    }
    if (nextChannel <= 15) {
      channel[std::size_t(inst)] = nextChannel;
      nextChannel = nextChannel == 8 ? 10 : nextChannel + 1;
      continue;
    }
    int shared = 15;
    for (int j = 0; j < k; ++j) {
      const int other = byOrder[std::size_t(j)];
      if (other != GranCassa && other != Cymbals && INSTRUMENTS[other].program == INSTRUMENTS[inst].program) {
        shared = channel[std::size_t(other)];
        break;
      }
    }
    channel[std::size_t(inst)] = shared;
  }

  std::array<smf::MidiTrack, kInstruments> tracks;
  std::array<bool, kInstruments> used{};
  for (std::size_t i = 0; i < kInstruments; ++i)
    if (!notes[i].empty()) {
      used[i] = true;
      tracks[i] = smf::new_track_with_name(INSTRUMENTS[i].name);
      if (i != GranCassa && i != Cymbals) {
        const auto ch = std::uint8_t(channel[i]);
        tracks[i].push_back(smf::program_event(0, ch, std::uint8_t(INSTRUMENTS[i].program)));
        tracks[i].push_back(smf::control_event(0, ch, 10, std::uint8_t(INSTRUMENTS[i].pan)));
        tracks[i].push_back(smf::control_event(0, ch, 7, 100));
      }
    }
  // Every note in time order; a program is changed only on a silent channel,
  // otherwise the note sounds on the channel's program as it stands.
  std::vector<Planned> all;
  for (const auto& list : notes) all.insert(all.end(), list.begin(), list.end());
  std::stable_sort(all.begin(), all.end(), [](const Planned& a, const Planned& b) { return a.on < b.on; });
  std::array<Channel, 16> state;
  for (std::size_t i = 0; i < kInstruments; ++i)
    if (used[i] && i != GranCassa && i != Cymbals) {
      Channel& c = state[std::size_t(channel[i])];
      if (c.program < 0) c.program = INSTRUMENTS[i].program;
    }
  for (const Planned& n : all) {
    const auto ch = std::uint8_t(channel[std::size_t(n.instrument)]);
    smf::MidiTrack& track = tracks[std::size_t(n.instrument)];
    if (ch != kDrumChannel) {
      Channel& c = state[ch];
      if (n.program != c.program && n.on >= c.busyUntil) {
        track.push_back(smf::program_event(n.on, ch, n.program));
        c.program = n.program;
      }
      c.busyUntil = std::max(c.busyUntil, n.off);
    }
    smf::push_note(track, n.on, n.off - n.on, ch, n.key, n.velocity);
  }
  // Channels end on their instrument's own program once silent.
  for (std::size_t i = 0; i < kInstruments; ++i)
    if (used[i] && i != GranCassa && i != Cymbals) {
      Channel& c = state[std::size_t(channel[i])];
      if (c.program != INSTRUMENTS[i].program && c.program >= 0) {
        tracks[i].push_back(smf::program_event(c.busyUntil, std::uint8_t(channel[i]), std::uint8_t(INSTRUMENTS[i].program)));
        c.program = INSTRUMENTS[i].program;
      }
    }

  double last = -1;
  for (const auto& [tick, tempo] : tempi) {
    if (std::fabs(tempo - last) > 0.05) {
      const double us = std::floor(60000000.0 / std::max(tempo, 1.0));
      conductor.push_back(smf::tempo_event(tick, std::uint32_t(std::min(us, 4294967295.0))));
      last = tempo;
    }
  }
  std::vector<smf::MidiTrack> out;
  out.push_back(std::move(conductor));
  for (std::size_t i = 0; i < kInstruments; ++i)
    if (used[i]) out.push_back(std::move(tracks[i]));
  return smf::write_smf(out, 480);
}

}  // namespace tonewright::classical

namespace tonewright {

MidiBytes cls_export_midi(std::uint32_t seed, std::uint32_t style, std::uint32_t ensemble, std::uint32_t first,
                          std::uint32_t count) {
  const auto bytes = classical::export_movements_midi(seed, std::uint8_t(std::min<std::uint32_t>(style, 3)),
                                                      std::uint8_t(ensemble == 1 || ensemble == 2 ? ensemble : 0),
                                                      first, count);
  return MidiBytes{std::string(bytes.begin(), bytes.end()), {}};
}

}  // namespace tonewright
