// Every factory preset played for one second through the engine, its
// impulses loaded from the built-in pack as the worker loads them: the
// output stays finite and bounded, and the wet path is never silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "caverla/engine/src/factory/library.h"
#include "caverla/engine/src/ir/impulse.h"
#include "caverla/engine/src/lib/engine.h"

namespace caverla {
namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kSecond = 48000;
constexpr std::size_t kBlock = 256;

// A tenth of a second of noise at -12 dBFS, then silence.
std::vector<float> burst(std::uint32_t seed, std::size_t frames) {
  std::vector<float> x(frames, 0.0f);
  for (std::size_t i = 0; i < kSecond / 10; ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[i] = 0.25f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return x;
}

// A layer whose first repeat comes after the first second: a REV7 delay or
// echo of a second or more.
bool starts_late(const Preset& p) {
  for (const LayerParams& l : p.layers) {
    if (!l.on) continue;
    const bool delay = l.kind == LayerKind::Rev7 && (l.rev7.mode == Rev7Mode::Delay || l.rev7.mode == Rev7Mode::Echo);
    if (!delay || std::min(l.rev7.delayAMs, l.rev7.delayBMs) < 900) return false;
  }
  return true;
}

struct Played {
  bool finite = true;
  float peak = 0.0f;
  double energy = 0.0;
};

class Player {
 public:
  explicit Player(const std::map<std::string, ir::DecodedIr>& impulses) : impulses_(impulses), engine_(kRate) {}

  // Plays the preset from a reset engine, as a host does on a preset change:
  // a short silence lets the change settle, then the burst.
  Played play(const Preset& preset, std::size_t frames) {
    engine_.reset();
    for (int i = 0; i < 4; ++i) {
      const LayerParams& l = preset.layers[static_cast<std::size_t>(i)];
      if (l.kind != LayerKind::Ir || l.irRef.empty()) continue;
      const ir::DecodedIr& d = impulses_.at(l.irRef);
      auto shaped = ir::shape_ir(d.channels, d.rate, layer::ir_params(l.ir));
      engine_.install_ir(i, l.irRef, ir::prepare_ir(shaped, d.rate, kRate));
    }
    // The whole wet signal, with no dry beside it to hide a silent chain.
    Preset wet = preset;
    wet.global.mix = 100;
    std::vector<float> left(2048, 0.0f), right(2048, 0.0f);
    run(left, right, wet);
    engine_.take_retired_irs();
    left = burst(1, frames);
    right = burst(2, frames);
    run(left, right, wet);
    Played out;
    for (std::size_t i = 0; i < frames; ++i)
      for (float y : {left[i], right[i]}) {
        if (!std::isfinite(y)) out.finite = false;
        out.peak = std::max(out.peak, std::fabs(y));
        out.energy += double(y) * y;
      }
    return out;
  }

 private:
  void run(std::vector<float>& left, std::vector<float>& right, const Preset& preset) {
    for (std::size_t at = 0; at < left.size(); at += kBlock) {
      const std::size_t n = std::min(kBlock, left.size() - at);
      engine_.process_block(std::span(left).subspan(at, n), std::span(right).subspan(at, n), preset, 120.0f);
    }
  }

  const std::map<std::string, ir::DecodedIr>& impulses_;
  Engine engine_;
};

TEST(FactoryRender, EveryPresetPlaysFiniteBoundedAndAudible) {
  const std::vector<Preset> library = build_factory_library();
  ASSERT_EQ(library.size(), kFactoryPresetCount);

  std::map<std::string, ir::DecodedIr> impulses;
  for (const Preset& p : library)
    for (const LayerParams& l : p.layers) {
      if (l.kind != LayerKind::Ir || l.irRef.empty() || impulses.count(l.irRef)) continue;
      auto decoded = ir::load_ir_ref(l.irRef);
      ASSERT_TRUE(std::holds_alternative<ir::DecodedIr>(decoded)) << std::get<std::string>(decoded);
      impulses.emplace(l.irRef, std::move(std::get<ir::DecodedIr>(decoded)));
    }

  // One engine a thread, reused from preset to preset.
  std::vector<Played> played(library.size());
  std::atomic<std::size_t> next{0};
  const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      Player player(impulses);
      for (std::size_t i = next++; i < library.size(); i = next++) played[i] = player.play(library[i], kSecond);
    });
  for (std::thread& w : workers) w.join();

  double input = 0;
  for (float x : burst(1, kSecond)) input += double(x) * x;
  // Quieter than 60 dB under the input counts as silent.
  const double silent = 2 * input * 1e-6;
  Player late_player(impulses);
  int late = 0;
  for (std::size_t i = 0; i < library.size(); ++i) {
    const Played& r = played[i];
    const Preset& p = library[i];
    const std::string id = p.category + "/" + p.name;
    EXPECT_TRUE(r.finite) << id;
    EXPECT_LT(r.peak, 8.0f) << id;
    if (!starts_late(p)) {
      EXPECT_GT(r.energy, silent) << id;
      continue;
    }
    // Nothing comes back within the second; the repeats come later.
    ++late;
    EXPECT_LT(r.energy, silent) << id;
    const Played longer = late_player.play(p, 5 * kSecond / 2);
    EXPECT_TRUE(longer.finite) << id;
    EXPECT_GT(longer.energy, silent) << id;
  }
  EXPECT_EQ(late, 4);
}

}  // namespace
}  // namespace caverla
