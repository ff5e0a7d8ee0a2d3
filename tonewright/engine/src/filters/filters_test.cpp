#include "tonewright/engine/src/filters/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tonewright/engine/src/filters/ladder_lanes.h"

namespace tonewright {
namespace {

// Steady-state gain of a sine at `hz` through a fresh digital filter.
double dgain(std::uint8_t kind, double rate, float cutoff, float reso, float morph, double hz, float amplitude = 0.1f) {
  DigitalFilter f;
  f.sample_rate = static_cast<float>(rate);
  f.kind = kind;
  const int settle = static_cast<int>(rate * 0.2), measure = static_cast<int>(rate * 0.1);
  double in = 0, out = 0;
  for (int i = 0; i < settle + measure; ++i) {
    dfilter_set(f, cutoff, reso, morph);  // as the voice does, every sample
    float x = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
    float y = dfilter_process(f, x);
    if (i >= settle) in += double(x) * x, out += double(y) * y;
  }
  return std::sqrt(out / in);
}

double again(std::uint8_t model, double rate, float cutoff, float reso, double hz) {
  AnalogFilter f;
  f.sample_rate = static_cast<float>(rate);
  f.model = model;
  f.cutoff = cutoff;
  f.resonance = reso;
  const int settle = static_cast<int>(rate * 0.2), measure = static_cast<int>(rate * 0.1);
  double in = 0, out = 0;
  for (int i = 0; i < settle + measure; ++i) {
    float x = 0.1f * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
    float y = afilter_process(f, x);
    if (i >= settle) in += double(x) * x, out += double(y) * y;
  }
  return std::sqrt(out / in);
}

TEST(Filters, Names) {
  EXPECT_EQ(dfilter_kind_parse(" LPLDR24 "), 8);
  EXPECT_EQ(dfilter_kind_parse("LP Ldr24"), 255);
  EXPECT_EQ(dfilter_kind_parse("vowel"), 17);
  EXPECT_EQ(dfilter_kind_parse("semlpbphp"), 0);
  EXPECT_EQ(dfilter_kind_parse("abcdefghijklmnop"), 255);
  EXPECT_EQ(afilter_model_parse("TB303"), 2);
  EXPECT_EQ(afilter_model_parse("oberheim"), 1);
  EXPECT_EQ(afilter_model_parse("moog "), 0);
  EXPECT_EQ(afilter_model_parse("ms20"), 255);
  EXPECT_EQ(afilter_model_parse(""), 255);
}

TEST(Filters, LowPassKindsPassLowsAndCutHighs) {
  for (std::uint8_t kind : {7, 8, 9, 10, 13, 14, 15, 16}) {
    double low = dgain(kind, 48000, 1000, 0, 0, 100);
    double high = dgain(kind, 48000, 1000, 0, 0, 10000);
    EXPECT_GT(low, 0.7) << int(kind);
    EXPECT_LT(low, 1.4) << int(kind);
    EXPECT_LT(high, 0.2 * low) << int(kind);
  }
  // More poles fall faster: one octave above a 500 Hz cutoff onwards.
  EXPECT_LT(dgain(8, 48000, 500, 0, 0, 8000), dgain(7, 48000, 500, 0, 0, 8000));
  EXPECT_LT(dgain(16, 48000, 500, 0, 0, 8000), dgain(8, 48000, 500, 0, 0, 8000));
}

TEST(Filters, HighAndBandPassKinds) {
  for (std::uint8_t kind : {2, 3, 4}) {
    EXPECT_LT(dgain(kind, 48000, 1000, 0, 0, 50), 0.05) << int(kind);
    EXPECT_GT(dgain(kind, 48000, 1000, 0, 0, 10000), 0.7) << int(kind);
  }
  for (std::uint8_t kind : {5, 6}) {
    double centre = dgain(kind, 48000, 1000, 0.5f, 0, 1000);
    EXPECT_GT(centre, 3 * dgain(kind, 48000, 1000, 0.5f, 0, 50)) << int(kind);
    EXPECT_GT(centre, 3 * dgain(kind, 48000, 1000, 0.5f, 0, 15000)) << int(kind);
  }
}

TEST(Filters, SemMorphWalksFromLowToBandToHigh) {
  EXPECT_GT(dgain(0, 48000, 1000, 0, 0, 100), 0.9);
  EXPECT_LT(dgain(0, 48000, 1000, 0, 0, 10000), 0.05);
  // Band-pass at the centre: 1.4 k with k = 2.
  EXPECT_NEAR(dgain(0, 48000, 1000, 0, 0.5f, 1000), 1.4, 0.1);
  EXPECT_LT(dgain(0, 48000, 1000, 0, 1, 50), 0.05);
  EXPECT_GT(dgain(0, 48000, 1000, 0, 1, 10000), 0.9);
  // The notch blend dips at the cutoff.
  EXPECT_LT(dgain(1, 48000, 1000, 0, 0.5f, 1000), 0.1);
}

TEST(Filters, ResonancePeaksAtTheCutoff) {
  EXPECT_GT(dgain(14, 48000, 1000, 0.9f, 0, 1000), 3 * dgain(14, 48000, 1000, 0, 0, 1000));
  EXPECT_GT(again(0, 48000, 1000, 0.9f, 1000), 2 * again(0, 48000, 1000, 0, 1000));
}

TEST(Filters, OnePolePassesDcAndCutoffIsClamped) {
  DigitalFilter f;
  f.sample_rate = 48000;
  f.kind = 15;
  dfilter_set(f, 5, 0, 0);
  EXPECT_EQ(f.cutoff, 10.0f);
  float y = 0;
  for (int i = 0; i < 48000; ++i) y = dfilter_process(f, 0.5f);
  EXPECT_NEAR(y, 0.5f, 1e-4);
  dfilter_set(f, 30000, 0, 0);
  EXPECT_FLOAT_EQ(f.cutoff, 23520.0f);
}

TEST(Filters, VowelFollowsCutoffAndMorph) {
  DigitalFilter f;
  f.sample_rate = 48000;
  f.kind = kDFilterVowel;
  dfilter_set(f, 20, 0, 0);
  EXPECT_EQ(f.vowel_index, 0);
  dfilter_set(f, 20000, 0, 0);
  EXPECT_EQ(f.vowel_index, 4);
  // A sits at 730 Hz: a tone there passes far better than one at 5 kHz.
  EXPECT_GT(dgain(17, 48000, 20, 0, 0, 730, 0.001f), 5 * dgain(17, 48000, 20, 0, 0, 5000, 0.001f));
}

TEST(Filters, AnalogModelsLowPassAndCarryNoDc) {
  for (std::uint8_t model = 0; model < 4; ++model) {
    double low = again(model, 48000, 1000, 0, 200);
    double high = again(model, 48000, 1000, 0, 12000);
    EXPECT_GT(low, 0.3) << int(model);
    EXPECT_LT(high, 0.25 * low) << int(model);
    AnalogFilter f;
    f.sample_rate = 48000;
    f.model = model;
    f.cutoff = 2000;
    float y = 1;
    for (int i = 0; i < 20000; ++i) y = afilter_process(f, 0.5f);
    EXPECT_LT(std::fabs(y), 1e-3) << int(model);
  }
}

TEST(Filters, StableAtFullResonanceAndDrive) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (double rate : {44100.0, 96000.0}) {
    for (std::uint8_t kind = 0; kind < kDigitalFilterKinds; ++kind) {
      for (float cutoff : {30.0f, 1000.0f, 0.49f * float(rate)}) {
        DigitalFilter f;
        f.sample_rate = float(rate);
        f.kind = kind;
        f.drive = 1;
        f.drive_post = 1;
        dfilter_set(f, cutoff, 1, 1);
        float peak = 0;
        for (int i = 0; i < 20000; ++i) {
          float y = dfilter_process(f, (i < 10000 ? 2.0f : 0.0f) * u(rng));
          ASSERT_TRUE(std::isfinite(y)) << int(kind);
          peak = std::max(peak, std::fabs(y));
        }
        EXPECT_LT(peak, 50.0f) << int(kind) << " " << cutoff << " " << rate;
      }
    }
    for (std::uint8_t model = 0; model < 4; ++model) {
      AnalogFilter f;
      f.sample_rate = float(rate);
      f.model = model;
      f.drive = 1;
      f.resonance = 1;
      f.cutoff = 0.49f * float(rate);
      float peak = 0;
      for (int i = 0; i < 20000; ++i) {
        if (i == 10000) f.cutoff = 100;
        float y = afilter_process(f, 2.0f * u(rng));
        ASSERT_TRUE(std::isfinite(y)) << int(model);
        peak = std::max(peak, std::fabs(y));
      }
      // The ARP core's two resonant stages at full resonance (Q 4 each) lift
      // noise near the cutoff by up to 24 dB; the others stay far lower.
      EXPECT_LT(peak, model == 3 ? 100.0f : 50.0f) << int(model) << " " << rate;
    }
  }
}

// Gain in dB of a sine at `hz` through a fresh analog filter, settled.
double again_db(std::uint8_t model, double rate, float cutoff, double hz) {
  return 20.0 * std::log10(again(model, rate, cutoff, 0, hz));
}

TEST(Filters, LadderSelfOscillationSettlesNearFullScale) {
  // A click into the ladder at full resonance: it rings on as a sine whose
  // level settles around full scale, where it used to grow to thousands.
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    for (float cutoff : {1000.0f, 5000.0f, 20000.0f}) {
      AnalogFilter f;
      f.sample_rate = float(rate);
      f.model = 0;
      f.cutoff = std::min(cutoff, 0.49f * float(rate));
      f.resonance = 1;
      const int n = int(rate * 3);
      double late = 0;
      float top = 0;
      for (int i = 0; i < n; ++i) {
        float y = afilter_process(f, i == 0 ? 0.1f : 0.0f);
        top = std::max(top, std::fabs(y));
        if (i >= 2 * n / 3) late += double(y) * y;
      }
      late = std::sqrt(late / (n / 3));
      EXPECT_LT(top, 1.5f) << rate << " " << cutoff;
      EXPECT_LT(late, 0.9) << rate << " " << cutoff;
      // Where it oscillates at all, it does so at a useful level.
      if (cutoff == 5000.0f) {
        EXPECT_GT(late, 0.2) << rate;
      }
    }
  }
}

TEST(Filters, AnalogModelsOpenAtTheTopOfTheRange) {
  // At the highest cutoff the panel offers (20 kHz), 10 kHz passes within a
  // few dB of 1 kHz at every rate. The 303 and ARP cores were held to a few
  // kilohertz at 44.1 and 48 kHz; the Minimoog ladder's four poles at 20 kHz
  // take about 4.5 dB off 10 kHz by design.
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    for (std::uint8_t model = 0; model < 4; ++model) {
      const double drop = again_db(model, rate, 20000, 1000) - again_db(model, rate, 20000, 10000);
      EXPECT_LT(drop, model == 0 ? 5.5 : 3.0) << int(model) << " " << rate;
      EXPECT_GT(drop, -3.0) << int(model) << " " << rate;
    }
  }
}

TEST(Filters, AnalogDcBlockerKeepsItsCornerAtEveryRate) {
  // 40 Hz through the open SEM core: the same small loss at every rate (it
  // was 2.5 dB at 44.1 kHz and 6.6 dB at 96 kHz).
  const double at48 = again_db(1, 48000, 20000, 40);
  EXPECT_GT(at48, -3.0);
  EXPECT_LT(at48, -1.0);
  for (double rate : {44100.0, 96000.0}) EXPECT_NEAR(again_db(1, rate, 20000, 40), at48, 0.3) << rate;
  // A step settles in the same time at every rate.
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    AnalogFilter f;
    f.sample_rate = float(rate);
    f.model = 1;
    f.cutoff = 20000;
    float y = 0;
    for (int i = 0; i < int(rate * 0.03); ++i) y = afilter_process(f, 0.5f);
    EXPECT_NEAR(y, 0.5f * std::exp(-2.0 * M_PI * 38.3 * 0.03), 0.01) << rate;
  }
}

// Coefficients are cached between samples; a filter whose cache is thrown away
// every sample must give the very same output while every setting moves.
TEST(Filters, CachedCoefficientsFollowEveryChange) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  const float cutoffs[] = {80.0f, 80.0f, 2500.0f, 19000.0f, 5.0f, 30000.0f, std::nanf("")};
  const float resos[] = {0.0f, 0.4f, 0.4f, 1.0f};
  // Bit for bit, and a settings corner that gives NaN gives it both ways.
  auto same = [](float a, float b) { return std::isnan(a) ? std::isnan(b) : a == b; };
  for (std::uint8_t kind = 0; kind < kDigitalFilterKinds; ++kind) {
    DigitalFilter cached, fresh;
    cached.kind = fresh.kind = kind;
    for (int i = 0; i < 3000; ++i) {
      float rate = i < 1500 ? 44100.0f : 96000.0f;
      cached.sample_rate = fresh.sample_rate = rate;
      float cutoff = cutoffs[(i / 97) % 7], reso = resos[(i / 131) % 4], morph = 0.25f * ((i / 211) % 5);
      dfilter_set(cached, cutoff, reso, morph);
      dfilter_set(fresh, cutoff, reso, morph);
      fresh.coef_cutoff = -1;
      float x = u(rng);
      float a = dfilter_process(cached, x), b = dfilter_process(fresh, x);
      ASSERT_TRUE(same(a, b)) << int(kind) << " " << i << ": " << a << " " << b;
    }
  }
  for (std::uint8_t model = 0; model < 4; ++model) {
    AnalogFilter cached, fresh;
    for (int i = 0; i < 3000; ++i) {
      float rate = i < 1500 ? 44100.0f : 96000.0f;
      std::uint8_t m = i % 700 < 600 ? model : static_cast<std::uint8_t>((model + 1) % 4);
      for (AnalogFilter* f : {&cached, &fresh}) {
        f->sample_rate = rate;
        f->model = m;
        f->cutoff = cutoffs[(i / 89) % 5];  // the voice keeps analog cutoffs below 0.49 x rate
        f->resonance = resos[(i / 127) % 4];
        f->drive = (i / 400) % 2 ? 0.5f : 0.0f;
      }
      fresh.coef_cutoff = -1;
      float x = u(rng);
      float a = afilter_process(cached, x), b = afilter_process(fresh, x);
      ASSERT_TRUE(std::isfinite(a) && a == b) << int(model) << " " << i << ": " << a << " " << b;
    }
  }
}

// Digital filters run over stretches, alone and several side by side, against
// dfilter_process sample by sample, to the bit: the state-variable kind the
// side-by-side core takes, driven, other kinds, a NaN cutoff, settings changed
// between runs, and runs of every length around one.
TEST(Filters, DigitalRunsGiveTheBitsOfSingleSteps) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  constexpr std::size_t kFilters = 21;
  const std::uint8_t kinds[] = {14, 14, 14, 0, 8, 15, 17};
  std::vector<DigitalFilter> single(kFilters), runs(kFilters), blocks(kFilters);
  for (std::size_t j = 0; j < kFilters; ++j) {
    DigitalFilter& f = single[j];
    f.kind = kinds[j % 7];
    f.sample_rate = j % 3 == 0 ? 48000.0f : 44100.0f;
    f.drive = j == 2 ? 0.4f : 0.0f;
    f.level = 0.5f + 0.1f * static_cast<float>(j % 5);
    runs[j] = blocks[j] = f;
  }
  const std::size_t lengths[] = {0, 1, 2, 3, 64, 63, 17, 64};
  std::vector<std::vector<float>> want(kFilters), got(kFilters), alone(kFilters);
  for (int round = 0; round < 24; ++round) {
    std::vector<DFilterRun> list;
    for (std::size_t j = 0; j < kFilters; ++j) {
      const float cutoff = (j == 5 && round % 4 == 1) ? std::nanf("") : 200.0f + 900.0f * static_cast<float>((round + j) % 7);
      const float reso = 0.15f * static_cast<float>((round * 3 + j) % 7), morph = 0.2f * static_cast<float>(round % 6);
      for (DigitalFilter* f : {&single[j], &runs[j], &blocks[j]}) dfilter_set(*f, cutoff, reso, morph);
      const std::size_t n = lengths[(static_cast<std::size_t>(round) + j) % 8];
      want[j].resize(n);
      for (float& x : want[j]) x = u(rng);
      got[j] = alone[j] = want[j];
      for (float& x : want[j]) x = dfilter_process(single[j], x);
      dfilter_process_block(blocks[j], alone[j].data(), n);
      list.push_back({&runs[j], got[j].data(), n});
    }
    dfilter_process_runs(list.data(), list.size());
    for (std::size_t j = 0; j < kFilters; ++j) {
      const std::size_t bytes = want[j].size() * sizeof(float);
      ASSERT_EQ(0, std::memcmp(want[j].data(), got[j].data(), bytes)) << round << " " << j;
      ASSERT_EQ(0, std::memcmp(want[j].data(), alone[j].data(), bytes)) << round << " " << j;
      for (const DigitalFilter* f : {&runs[j], &blocks[j]}) {
        ASSERT_TRUE(0 == std::memcmp(&f->s1, &single[j].s1, sizeof(float)) &&
                    0 == std::memcmp(&f->s2, &single[j].s2, sizeof(float)) &&
                    0 == std::memcmp(f->q.data(), single[j].q.data(), sizeof(single[j].q)) &&
                    0 == std::memcmp(&f->p, &single[j].p, sizeof(float)))
            << round << " " << j;
      }
    }
  }
}

// Ladders in lanes against afilter_process, to the bit, for every kernel the
// machine can run and every lane count around the vector widths: each lane
// with its own rate, a cutoff and resonance moving every sample, drive, and
// inputs far beyond full scale, infinite and NaN.
TEST(Filters, LadderLanesGiveTheBitsOfOneLadder) {
  using Kernel = void (*)(const LadderLane*, std::size_t, std::size_t);
  std::vector<Kernel> kernels = {ladder_lanes_run, ladder_lanes_detail::run_portable};
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) kernels.push_back(ladder_lanes_detail::run_avx2);
#endif
  constexpr std::size_t kSamples = 300;
  const float rates[] = {44100, 48000, 96000, 22050};
  for (Kernel kernel : kernels) {
    for (std::size_t lanes = 1; lanes <= 35; lanes += (lanes < 18 ? 1 : 17)) {
      std::mt19937 rng(static_cast<unsigned>(lanes));
      std::uniform_real_distribution<float> u(-1.0f, 1.0f);
      std::vector<AnalogFilter> ref(lanes), feed(lanes);
      std::vector<std::vector<float>> in(lanes, std::vector<float>(kSamples)), drive_m = in, drive_tm = in,
                                                                                  tune = in, res4 = in, out = in,
                                                                                  want = in;
      for (std::size_t l = 0; l < lanes; ++l) {
        ref[l].sample_rate = rates[l % 4];
        ref[l].drive = l % 3 == 0 ? 0.0f : 0.3f * static_cast<float>(l % 4);
        feed[l] = ref[l];
        for (std::size_t i = 0; i < kSamples; ++i) {
          // Some lanes far above full scale, where the stages saturate too.
          float x = (l % 7 == 6 ? 20000.0f : l % 5 == 1 ? 40.0f : 0.7f) * u(rng);
          if (l == 3 && i == 100) x = std::numeric_limits<float>::infinity();
          if (l == 4 && i == 150) x = std::numeric_limits<float>::quiet_NaN();
          const float cutoff = 200.0f + 9000.0f * (0.5f + 0.5f * std::sin(0.01f * static_cast<float>(i * (l + 1))));
          const float reso = l % 2 ? 1.0f : 0.5f + 0.5f * u(rng);
          ref[l].cutoff = feed[l].cutoff = cutoff;
          ref[l].resonance = feed[l].resonance = reso;
          if (l % 6 == 2) ref[l].drive = feed[l].drive = i % 50 < 25 ? 0.0f : 0.001f * static_cast<float>(i);
          want[l][i] = afilter_process(ref[l], x);
          in[l][i] = x;
          const AfilterDrive drive = afilter_drive_for(feed[l].drive);
          drive_m[l][i] = drive.m;
          drive_tm[l][i] = drive.tm;
          afilter_update_coefficients(feed[l]);
          tune[l][i] = feed[l].coef_tune;
          res4[l][i] = feed[l].coef_res4;
        }
      }
      std::vector<LadderLaneState> states(lanes);
      std::vector<LadderLane> list(lanes);
      for (std::size_t l = 0; l < lanes; ++l) {
        afilter_update_dc_pole(feed[l]);
        states[l] = {};
        states[l].dc_pole = feed[l].dc_pole;
        list[l] = {&states[l], in[l].data(), drive_m[l].data(), drive_tm[l].data(), tune[l].data(), res4[l].data(),
                   out[l].data()};
      }
      // Two runs of different lengths: the state carries over.
      kernel(list.data(), lanes, 120);
      for (std::size_t l = 0; l < lanes; ++l) {
        list[l] = {&states[l],          in[l].data() + 120,   drive_m[l].data() + 120, drive_tm[l].data() + 120,
                   tune[l].data() + 120, res4[l].data() + 120, out[l].data() + 120};
      }
      kernel(list.data(), lanes, kSamples - 120);
      for (std::size_t l = 0; l < lanes; ++l) {
        ASSERT_EQ(0, std::memcmp(out[l].data(), want[l].data(), kSamples * sizeof(float))) << lanes << " lanes, lane "
                                                                                           << l;
        ASSERT_EQ(0, std::memcmp(states[l].stage, ref[l].stage.data(), sizeof(states[l].stage)));
        ASSERT_EQ(0, std::memcmp(&states[l].last_out, &ref[l].last_out, sizeof(float)));
      }
    }
  }
}

}  // namespace
}  // namespace tonewright
