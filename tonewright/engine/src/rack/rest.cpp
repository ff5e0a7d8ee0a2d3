#include "tonewright/engine/src/rack/rest.h"

#include <algorithm>
#include <bit>

#include "tonewright/engine/src/rack/fx_rack.h"

namespace tonewright::rack {
namespace {

bool zero(float x) { return std::bit_cast<std::uint32_t>(x) == 0; }

// The slots in use: storage past them is never read.
bool ring_zero(const DelayRing& ring) {
  return std::all_of(ring.samples.begin(), ring.samples.begin() + static_cast<std::ptrdiff_t>(ring.length), zero);
}

// The zeros a ring would have taken: its contents stay, its write slot moves
// on (reads interpolate at positions counted from it, so it matters).
void skip_writes(DelayRing& ring, std::size_t count) { ring.write = (ring.write + count) % ring.length; }

// The pair an effect gives for silence, when that is silence.
bool silent_pair(StereoSample y) { return zero(y.left) && zero(y.right); }

}  // namespace

bool rack_chain_at_rest(const FxRack& rack, const std::uint8_t* chain, std::size_t links, const RestParams& p,
                        bool memory) {
  for (std::size_t i = 0; i < links; ++i) {
    if (!memory && chain[i] != kChorus && chain[i] != kDist) continue;
    switch (chain[i]) {
      case kChorus: {
        if (p.chorus->mode >= 1 && p.chorus->mode <= 5) return false;
        if (memory && (!ring_zero(rack.chorus.classic.left) || !ring_zero(rack.chorus.classic.right))) return false;
        break;
      }
      case kFlanger:
        if (!ring_zero(rack.flanger.left) || !ring_zero(rack.flanger.right)) return false;
        break;
      case kVibrato:
        if (!ring_zero(rack.vibrato.left) || !ring_zero(rack.vibrato.right)) return false;
        break;
      case kPhaser:
        for (const auto& channel : rack.phaser.stages) {
          for (const PhaserStage& s : channel) {
            if (!zero(s.in) || !zero(s.out)) return false;
          }
        }
        if (!zero(rack.phaser.feedback_memory[0]) || !zero(rack.phaser.feedback_memory[1])) return false;
        break;
      case kEq:
        for (const auto& channel : rack.eq.sections) {
          for (const Biquad& b : channel) {
            if (!zero(b.s1) || !zero(b.s2)) return false;
          }
        }
        break;
      case kTremolo:
        break;
      case kDist:
        // No memory, but an offset can make sound out of silence.
        if (!silent_pair(dist_process(*p.dist, {0.0f, 0.0f}))) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

void rack_rest(FxRack& rack, const std::uint8_t* chain, std::size_t links, const RestParams& p, std::size_t count) {
  for (std::size_t i = 0; i < links; ++i) {
    switch (chain[i]) {
      case kChorus:
        for (std::size_t n = 0; n < count; ++n) modulated_delay_advance(rack.chorus.classic, p.chorus->rate);
        skip_writes(rack.chorus.classic.left, count);
        skip_writes(rack.chorus.classic.right, count);
        break;
      case kFlanger:
        for (std::size_t n = 0; n < count; ++n) modulated_delay_advance(rack.flanger, p.flanger->rate);
        skip_writes(rack.flanger.left, count);
        skip_writes(rack.flanger.right, count);
        break;
      case kVibrato:
        for (std::size_t n = 0; n < count; ++n) vibrato_advance(rack.vibrato, *p.vibrato, rack.sample_rate);
        skip_writes(rack.vibrato.left, count);
        skip_writes(rack.vibrato.right, count);
        break;
      case kPhaser:
        for (std::size_t n = 0; n < count; ++n) phaser_advance(rack.phaser, *p.phaser, rack.sample_rate);
        break;
      case kTremolo:
        for (std::size_t n = 0; n < count; ++n) tremolo_advance(rack.tremolo_phase, *p.tremolo, rack.sample_rate);
        break;
      default:
        break;
    }
  }
}

}  // namespace tonewright::rack
