#include "caverla/engine/src/factory_machines/l224_voices.h"

#include "base/text/text.h"

namespace caverla {
namespace {

using P = L224Program;

constexpr L224Voice kVoices[] = {
    {"L224 Init", 1.05f, 64, 10, 64, 0, 64, 100, P::P3},
    {"L224 Close Room", 0.75f, 42, 8, 42, 16, 72, 88, P::P1},
    {"L224 Bright Plate", 1.1f, 58, 4, 96, 0, 18, 110, P::P1},
    {"L224 Dark Chamber", 1.4f, 60, 14, 70, 8, 96, 96, P::P2},
    {"L224 Long Hall", 2.3f, 86, 22, 76, 18, 74, 112, P::P2},
    {"L224 Vocal Space", 1.35f, 70, 32, 72, 10, 60, 96, P::P3},
    {"L224 Wide Stage", 1.1f, 66, 18, 80, 0, 52, 128, P::P4},
    {"L224 Cathedral", 2.6f, 104, 30, 82, 22, 78, 116, P::P5},
    {"L224 Small Booth", 0.6f, 30, 3, 50, 24, 84, 80, P::P6},
    {"L224 Infinite", 4.2f, 96, 26, 88, 30, 70, 120, P::P6},
};

}  // namespace

std::span<const L224Voice> l224_voices() { return kVoices; }

std::optional<std::string> find_l224_voice(L224Settings& s, std::string_view name) {
  for (const L224Voice& v : kVoices) {
    if (!tramsel::base::text::equals_ascii_nocase(v.name, name)) continue;
    s.preset = std::string(v.name);
    s.timeS = v.timeS;
    s.size = v.size;
    s.predelayMs = v.predelayMs;
    s.diffusion = v.diffusion;
    s.bass = v.bass;
    s.treble = v.treble;
    s.width = v.width;
    s.program = v.program;
    s.freeze = false;
    return std::nullopt;
  }
  return "unknown L224 voice " + std::string(name);
}

}  // namespace caverla
