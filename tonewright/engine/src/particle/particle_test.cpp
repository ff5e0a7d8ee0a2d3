#include "tonewright/engine/src/particle/particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tonewright/engine/src/fx/testing/measure.h"

namespace tonewright {
namespace {

std::vector<float> tone(std::size_t n, float hz, float rate) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = 0.5f * std::sin(6.2831853f * hz * float(i) / rate);
  return x;
}

TEST(Particle, ConstructionSizes) {
  ParticleSettings s;
  s.size = 0;
  ParticleLayer p = particle_layer_new(48000, s);
  EXPECT_EQ(p.buffer.size(), 144008u);
  EXPECT_FLOAT_EQ(p.grain_len, 960.0f);
  s.size = 1;
  particle_layer_apply(p, s);
  EXPECT_NEAR(p.grain_len, 48000.0f, 0.5f);
  s.pitch = 0;
  particle_layer_apply(p, s);
  EXPECT_FLOAT_EQ(p.rate, 2.0f);
  s.on = 0;
  s.mix = 1;
  particle_layer_apply(p, s);
  EXPECT_EQ(p.mix, 0.0f);
}

TEST(Particle, MixZeroPassesThroughAndStillRecords) {
  ParticleLayer p = particle_layer_new(48000, ParticleSettings{});
  auto l = tone(4800, 440, 48000), r = tone(4800, 660, 48000);
  auto l0 = l, r0 = r;
  particle_render(p, l.data(), r.data(), l.size());
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);
  EXPECT_FLOAT_EQ(p.buffer[100], (l0[100] + r0[100]) / 2.0f);
  EXPECT_EQ(p.write_pos, 4800u);
}

TEST(Particle, GrainCloudMatchesTheInputLevel) {
  ParticleSettings s;
  s.mix = 1;
  s.density = 1;
  ParticleLayer p = particle_layer_new(48000, s);
  auto l = tone(96000, 330, 48000), r = l;
  auto in = l;
  particle_render(p, l.data(), r.data(), l.size());
  double in_rms = fx::testing::rms(in, 48000, 96000);
  double out_rms = fx::testing::rms(l, 48000, 96000);
  EXPECT_GT(out_rms, 0.5 * in_rms);
  EXPECT_LT(out_rms, 2.0 * in_rms);
  // Pitch 0 doubles the grains' speed: the cloud sounds an octave up.
  ParticleSettings up = s;
  up.pitch = 0;
  up.spread = 0;
  ParticleLayer q = particle_layer_new(48000, up);
  auto a = tone(96000, 330, 48000), b = a;
  particle_render(q, a.data(), b.data(), a.size());
  EXPECT_NEAR(fx::testing::dominant_frequency(a, 48000, 500, 800, 48000, 96000), 660.0, 2.0);
}

TEST(Particle, SilenceBringsTheMatchGainBack) {
  ParticleSettings s;
  s.mix = 1;
  ParticleLayer p = particle_layer_new(48000, s);
  auto l = tone(24000, 330, 48000), r = l;
  particle_render(p, l.data(), r.data(), l.size());
  std::vector<float> zl(96000 * 2, 0.0f), zr = zl;
  particle_render(p, zl.data(), zr.data(), zl.size());
  EXPECT_NEAR(p.match_gain, 1.0f, 1e-3f);
}

}  // namespace
}  // namespace tonewright
