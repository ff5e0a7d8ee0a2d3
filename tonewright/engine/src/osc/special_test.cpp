#include "tonewright/engine/src/osc/special.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tonewright/engine/src/osc/fft.h"
#include "tonewright/engine/src/osc/karplus.h"

namespace tonewright {
namespace {

constexpr float kRate = 48000.0f;

std::vector<double> magnitude_spectrum(const std::vector<float>& x) {
  const std::size_t n = next_power_of_two(x.size());
  std::vector<std::complex<double>> bins(n);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (x.size() - 1));
    bins[i] = x[i] * hann;
  }
  fft_complex(bins, false);
  std::vector<double> mag(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k) mag[k] = std::abs(bins[k]);
  return mag;
}

double peak_near(const std::vector<double>& mag, double hz, double bin_hz, int reach = 2) {
  const int centre = static_cast<int>(std::lround(hz / bin_hz));
  double best = 0;
  for (int k = centre - reach; k <= centre + reach; ++k) {
    if (k >= 0 && k < static_cast<int>(mag.size())) best = std::max(best, mag[k]);
  }
  return best;
}

SpecialOsc configured(const SpecialOscSettings& settings, const OscSource& source, float hz) {
  SpecialOsc slot;
  special_osc_reserve(slot, kRate);
  special_osc_configure(slot, settings, source, basic_shape_tables_for_rate(kRate), hz, kRate);
  return slot;
}

std::vector<float> render_mono(SpecialOsc& slot, float hz, std::size_t n) {
  std::vector<float> out(n);
  for (auto& v : out) {
    auto [l, r] = special_osc_render(slot, hz, hz / kRate);
    v = 0.5f * (l + r);
  }
  return out;
}

TEST(SuperOsc, DetuneSpreadsTheSixSideVoices) {
  SpecialOscSettings s;
  s.kind = SpecialKind::Super;
  s.superDetune = 1.0f;
  s.superMix = 1.0f;
  OscSource sine;  // shape 0
  SpecialOsc slot = configured(s, sine, 1000.0f);
  special_osc_start(slot, 7);
  const auto x = render_mono(slot, 1000.0f, 1 << 16);
  const auto mag = magnitude_spectrum(x);
  const double bin = kRate / 65536.0;
  const float d = super_detune_curve(1.0f);
  double centre = peak_near(mag, 1000.0, bin);
  for (int k = 1; k < 7; ++k) {
    const double hz = 1000.0 * (1.0 + kSuperDetuneOffsets[k] * d);
    EXPECT_GT(peak_near(mag, hz, bin), 0.3 * centre) << "voice " << k << " at " << hz;
  }
  // Between the voices there is nothing of note.
  EXPECT_LT(peak_near(mag, 1040.0, bin, 3), 0.01 * centre);
  EXPECT_LT(peak_near(mag, 2000.0, bin, 3), 0.01 * centre);
}

TEST(SuperOsc, NoDetuneStillSpreadsSlightlyAndMixSetsTheBalance) {
  EXPECT_NEAR(super_detune_curve(0.0f), 0.0030115596f, 1e-9);
  EXPECT_EQ(super_detune_curve(-5.0f), 0.0f);
  // With mix 0 the centre dominates, with 1 the sides.
  for (float mix : {0.0f, 1.0f}) {
    SpecialOscSettings s;
    s.kind = SpecialKind::Super;
    s.superDetune = 1.0f;
    s.superMix = mix;
    SpecialOsc slot = configured(s, OscSource{}, 500.0f);
    special_osc_start(slot, 99);
    const auto mag = magnitude_spectrum(render_mono(slot, 500.0f, 1 << 16));
    const double bin = kRate / 65536.0;
    const double centre = peak_near(mag, 500.0, bin);
    const double side = peak_near(mag, 500.0 * (1 + kSuperDetuneOffsets[5] * super_detune_curve(1.0f)), bin);
    if (mix == 0.0f) {
      EXPECT_GT(centre, 5 * side);
    } else {
      EXPECT_LT(centre, side * 2);
    }
  }
}

TEST(SuperOsc, SeedsPickStartPhasesAndUpdateKeepsThem) {
  SpecialOscSettings s;
  s.kind = SpecialKind::Super;
  SpecialOsc a = configured(s, OscSource{}, 200.0f), b = configured(s, OscSource{}, 200.0f);
  special_osc_start(a, 0);
  special_osc_start(b, 1);
  EXPECT_EQ(a.super.phases, b.super.phases);
  special_osc_start(b, 2);
  EXPECT_NE(a.super.phases, b.super.phases);
  for (float p : a.super.phases) {
    EXPECT_GE(p, 0.0f);
    EXPECT_LT(p, 1.0f);
  }
  render_mono(a, 200.0f, 10);
  const auto phases = a.super.phases;
  s.superMix = 0.9f;
  ASSERT_TRUE(special_osc_same_kind(a, s));
  special_osc_update(a, s, OscSource{});
  EXPECT_EQ(a.super.phases, phases);
  EXPECT_FLOAT_EQ(a.super.mix, 0.9f);
  EXPECT_EQ(a.super.lastInc, 0.0f);
}

TEST(SuperOsc, LevelAndHighPassFollowPitchBeyondOnePercent) {
  SpecialOscSettings s;
  s.kind = SpecialKind::Super;
  OscSource saw;
  saw.shape = 2;
  SpecialOsc slot = configured(s, saw, 440.0f);
  special_osc_render(slot, 440.0f, 440.0f / kRate);
  const float coeff = slot.super.hpLeft[2];
  special_osc_render(slot, 443.0f, 443.0f / kRate);  // < 1 %
  EXPECT_EQ(slot.super.hpLeft[2], coeff);
  special_osc_render(slot, 450.0f, 450.0f / kRate);
  EXPECT_NE(slot.super.hpLeft[2], coeff);
  special_osc_render(slot, 30000.0f, 30000.0f / kRate);
  EXPECT_NEAR(slot.super.hpLeft[2], 1.0f / (1.0f + 2.0f * std::numbers::pi_v<float> * 0.45f), 1e-6);
}

Dx7Settings fm_settings(int algorithm, const std::array<float, 6>& levels, float feedback = 0.0f) {
  Dx7Settings s;
  s.dx7Algorithm = static_cast<std::uint8_t>(algorithm);
  s.dx7Feedback = feedback;
  const float ratios[6] = {1, 2, 3, 5, 7, 11};
  for (int k = 0; k < 6; ++k) {
    s.ops[k] = {ratios[k], 0.0f, levels[k], 0.0001f, 10.0f, 1.0f, 0.05f};
  }
  return s;
}

// Bins of a 4096-point transform at 48 kHz: a note of 93.75 Hz puts ratio r on bin 8r.
constexpr float kFmNote = 93.75f;

std::vector<double> fm_spectrum(const Dx7Settings& s) {
  Dx7Fm fm = dx7_build(s, kRate);
  for (int i = 0; i < 480; ++i) dx7_render(fm, kFmNote);  // past the attack
  std::vector<std::complex<double>> bins(4096);
  for (auto& b : bins) b = dx7_render(fm, kFmNote);
  fft_complex(bins, false);
  std::vector<double> power(2048);
  for (int k = 0; k < 2048; ++k) power[k] = std::norm(bins[k]);
  return power;
}

double total(const std::vector<double>& p) {
  double t = 0;
  for (double v : p) t += v;
  return t;
}

TEST(Dx7, EachAlgorithmHearsExactlyItsCarriers) {
  for (int a = 0; a < 32; ++a) {
    const Dx7Algorithm& alg = DX7_ALGORITHMS[a];
    for (int k = 0; k < 6; ++k) {
      bool carrier = true;
      for (int i = 0; i < alg.linkCount; ++i) carrier &= alg.links[i][0] != k + 1;
      std::array<float, 6> levels{};
      levels[k] = 1.0f;
      const double energy = total(fm_spectrum(fm_settings(a, levels)));
      if (carrier) {
        EXPECT_GT(energy, 1e4) << "algorithm " << a + 1 << " operator " << k + 1;
      } else {
        EXPECT_EQ(energy, 0.0) << "algorithm " << a + 1 << " operator " << k + 1;
      }
    }
  }
  // Carrier counts of a few rows, as the page draws them.
  const int counts[32] = {2, 2, 2, 2, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1,
                          1, 1, 3, 3, 4, 4, 4, 5, 5, 3, 3, 3, 4, 4, 5, 6};
  for (int a = 0; a < 32; ++a) {
    Dx7Fm fm = dx7_build(fm_settings(a, {}), kRate);
    int c = 0;
    for (const auto& op : fm.ops) c += op.carrier;
    EXPECT_EQ(c, counts[a]) << a + 1;
  }
}

TEST(Dx7, ModulationFollowsTheLinksOfTheAlgorithm) {
  for (int a = 0; a < 32; ++a) {
    const Dx7Algorithm& alg = DX7_ALGORITHMS[a];
    Dx7Fm probe = dx7_build(fm_settings(a, {}), kRate);
    for (int c = 0; c < 6; ++c) {
      if (!probe.ops[c].carrier) continue;
      for (int m = 0; m < 6; ++m) {
        if (m == c) continue;
        bool linked = false;
        for (int i = 0; i < alg.linkCount; ++i) linked |= alg.links[i][0] == m + 1 && alg.links[i][1] == c + 1;
        std::array<float, 6> levels{};
        levels[c] = 1.0f;
        levels[m] = 1.0f;
        const auto p = fm_spectrum(fm_settings(a, levels));
        const int carrier_bin = static_cast<int>(8 * probe.ops[c].ratio);
        double at_carrier = 0;
        for (int k = carrier_bin - 2; k <= carrier_bin + 2; ++k) at_carrier += p[k];
        double at_modulator = 0;
        const int mod_bin = static_cast<int>(8 * probe.ops[m].ratio);
        for (int k = mod_bin - 2; k <= mod_bin + 2; ++k) at_modulator += p[k];
        const double sidebands = total(p) - at_carrier - (probe.ops[m].carrier ? at_modulator : 0.0);
        if (linked) {
          EXPECT_GT(sidebands, 0.1 * total(p)) << "algorithm " << a + 1 << ": " << m + 1 << ">" << c + 1;
        } else {
          EXPECT_LT(sidebands, 1e-3 * total(p)) << "algorithm " << a + 1 << ": " << m + 1 << " " << c + 1;
        }
      }
    }
  }
}

TEST(Dx7, RatioDetuneFeedbackAndClamp) {
  // Ratio 2 and a detune of 1200 cents both put a lone carrier an octave up.
  for (auto [ratio, cents] : {std::pair{2.0f, 0.0f}, std::pair{1.0f, 1200.0f}}) {
    Dx7Settings s = fm_settings(31, {1, 0, 0, 0, 0, 0});
    s.ops[0].ratio = ratio;
    s.ops[0].detuneCents = cents;
    const auto p = fm_spectrum(s);
    EXPECT_GT(p[16], 0.9 * total(p));
  }
  // Feedback turns the feedback operator's sine into a richer wave; others stay pure.
  const auto pure = fm_spectrum(fm_settings(31, {0, 0, 0, 0, 0, 1}, 0.0f));
  EXPECT_GT(pure[88], 0.99 * total(pure));
  const auto fed = fm_spectrum(fm_settings(31, {0, 0, 0, 0, 0, 1}, 1.0f));
  EXPECT_LT(fed[88], 0.95 * total(fed));
  const auto other = fm_spectrum(fm_settings(31, {1, 0, 0, 0, 0, 0}, 1.0f));
  EXPECT_GT(other[8], 0.99 * total(other));
  // Six equal carriers in phase reach 3 and are held at 2.
  Dx7Settings all = fm_settings(31, {1, 1, 1, 1, 1, 1});
  for (auto& op : all.ops) op.ratio = 1.0f;
  Dx7Fm fm = dx7_build(all, kRate);
  float peak = 0;
  for (int i = 0; i < 2000; ++i) peak = std::max(peak, dx7_render(fm, 100.0f));
  EXPECT_FLOAT_EQ(peak, 2.0f);
  // Algorithm 40 plays algorithm 32.
  EXPECT_EQ(dx7_build(fm_settings(40, {}), kRate).feedbackOp, 5u);
  EXPECT_EQ(dx7_build(fm_settings(40, {}), kRate).modulatorLen, (std::array<std::uint8_t, 6>{}));
}

TEST(Dx7, ReleaseAndUpdateKeepTheSoundGoing) {
  Dx7Settings s = fm_settings(0, {1, 1, 1, 1, 1, 1});
  Dx7Fm fm = dx7_build(s, kRate);
  for (int i = 0; i < 100; ++i) dx7_render(fm, 200.0f);
  const float phase = fm.ops[2].phase;
  s.dx7Algorithm = 4;
  dx7_update(fm, s);
  EXPECT_EQ(fm.ops[2].phase, phase);
  EXPECT_EQ(fm.ops[4].carrier, 1);
  dx7_release(fm);
  for (const auto& op : fm.ops) EXPECT_EQ(op.env.stage, 6);
  for (int i = 0; i < 48000; ++i) dx7_render(fm, 200.0f);
  EXPECT_EQ(dx7_render(fm, 200.0f), 0.0f);
  // An operator whose level is already 0 goes straight to idle.
  Dx7Fm fresh = dx7_build(s, kRate);
  dx7_release(fresh);
  EXPECT_EQ(fresh.ops[0].env.stage, 0);
}

// The lowest partial that reaches a tenth of the strongest one.
double fundamental_hz(const std::vector<float>& x) {
  const auto mag = magnitude_spectrum(x);
  const double bin = kRate / static_cast<double>(2 * mag.size());
  const std::size_t lo = static_cast<std::size_t>(40.0 / bin);
  double strongest = 0;
  for (std::size_t k = lo; k < mag.size(); ++k) strongest = std::max(strongest, mag[k]);
  for (std::size_t k = lo; k + 1 < mag.size(); ++k) {
    if (mag[k] >= 0.1 * strongest && mag[k] >= mag[k - 1] && mag[k] >= mag[k + 1]) {
      const double a = mag[k - 1], b = mag[k], c = mag[k + 1];
      return (k + 0.5 * (a - c) / (a - 2 * b + c)) * bin;
    }
  }
  return 0;
}

// Seconds until the level in 10 ms windows has fallen 40 dB below its peak.
double fall_time(const std::vector<float>& x) {
  const std::size_t w = 480;
  std::vector<double> rms;
  for (std::size_t i = 0; i + w <= x.size(); i += w) {
    double e = 0;
    for (std::size_t j = 0; j < w; ++j) e += x[i + j] * x[i + j];
    rms.push_back(std::sqrt(e / w));
  }
  const double peak = *std::max_element(rms.begin(), rms.end());
  for (std::size_t i = 0; i < rms.size(); ++i) {
    if (rms[i] < peak * 0.01 && i > 2) return i * 0.01;
  }
  return rms.size() * 0.01;
}

SpecialOscSettings string_settings(KarplusExcite kind, float decay, float dispersion = 0.0f) {
  SpecialOscSettings s;
  s.kind = SpecialKind::Karplus;
  s.karplus.ksExcite = kind;
  s.karplus.ksDecay = decay;
  s.karplus.ksDispersion = dispersion;
  return s;
}

TEST(PluckedString, PitchFollowsTheNote) {
  for (auto kind : {KarplusExcite::Guitar, KarplusExcite::Piano, KarplusExcite::Metal, KarplusExcite::Glass}) {
    for (float hz : {110.0f, 220.0f, 523.25f}) {
      SpecialOsc slot = configured(string_settings(kind, 0.8f), OscSource{}, hz);
      special_osc_start(slot, 0);
      const double got = fundamental_hz(render_mono(slot, hz, 1 << 15));
      EXPECT_NEAR(got / hz, 1.0, 0.02) << "material " << static_cast<int>(kind) << " at " << hz;
    }
  }
}

TEST(PluckedString, DecayTimeFollowsTheDecaySetting) {
  for (auto kind : {KarplusExcite::Guitar, KarplusExcite::Piano, KarplusExcite::Metal}) {
    double previous = 0;
    for (float decay : {0.0f, 0.5f, 1.0f}) {
      SpecialOsc slot = configured(string_settings(kind, decay), OscSource{}, 220.0f);
      special_osc_start(slot, 0);
      const double t = fall_time(render_mono(slot, 220.0f, 48000 * 6));
      EXPECT_GT(t, previous * 1.25) << "material " << static_cast<int>(kind) << " decay " << decay;
      if (kind != KarplusExcite::Metal) {
        // The loop loss alone takes 4.95 d + 0.05 s for 60 dB; damping only shortens it.
        const float d = std::clamp(0.85f * decay + (kind == KarplusExcite::Guitar ? 0.2475f : 0.315f), 0.0f, 1.0f);
        EXPECT_LT(t, (4.95 * d + 0.05) * 40.0 / 60.0 * 1.1) << "material " << static_cast<int>(kind);
        EXPECT_GT(t, (4.95 * d + 0.05) * 40.0 / 60.0 * 0.3) << "material " << static_cast<int>(kind);
      }
      previous = t;
    }
  }
}

TEST(PluckedString, LimitsAndRepeatability) {
  // The loop's period is held to 8 .. capacity - 2 samples; the line itself is
  // shorter by what the loop's filters and the tuning allpass delay.
  SpecialOsc a = configured(string_settings(KarplusExcite::Guitar, 0.5f), OscSource{}, 10.0f);
  EXPECT_EQ(a.karplus.line.size(), 2404u);
  EXPECT_FLOAT_EQ(a.karplus.loopPeriod, 2402.0f);
  EXPECT_LT(a.karplus.delay, 2402u);
  SpecialOsc b = configured(string_settings(KarplusExcite::Guitar, 0.5f), OscSource{}, 10000.0f);
  EXPECT_FLOAT_EQ(b.karplus.loopPeriod, 8.0f);
  EXPECT_LT(b.karplus.delay, 8u);
  EXPECT_NEAR(a.karplus.dispersion, -0.003f, 1e-7);
  EXPECT_NEAR(configured(string_settings(KarplusExcite::Piano, 0.5f), OscSource{}, 100).karplus.dispersion, -0.0825f,
              1e-7);
  SpecialOsc e = configured(string_settings(KarplusExcite::Guitar, 0.5f), OscSource{}, 300.0f);
  SpecialOsc f = configured(string_settings(KarplusExcite::Guitar, 0.5f), OscSource{}, 300.0f);
  const auto length = static_cast<std::ptrdiff_t>(e.karplus.delay);
  const std::vector<float> burst(e.karplus.line.begin(), e.karplus.line.begin() + length);
  const auto first = render_mono(e, 300.0f, 2000);
  EXPECT_EQ(render_mono(f, 300.0f, 2000), first);
  // Every note starts from the same burst.
  special_osc_start(e, 0);
  EXPECT_EQ(std::vector<float>(e.karplus.line.begin(), e.karplus.line.begin() + length), burst);
  for (float v : first) EXPECT_LE(std::fabs(v), 1.0f);
  // A material change re-excites the string at once.
  SpecialOsc c = configured(string_settings(KarplusExcite::Guitar, 0.5f), OscSource{}, 300.0f);
  render_mono(c, 300.0f, 48000);
  special_osc_update(c, string_settings(KarplusExcite::Glass, 0.5f), OscSource{});
  EXPECT_EQ(c.karplus.kind, KarplusExcite::Glass);
  EXPECT_EQ(c.karplus.samplesSinceExcite, 0u);
  // The sub-octave string mixes 0.85 : 0.65 within -1..1.
  SpecialOscSettings sub = string_settings(KarplusExcite::Guitar, 0.5f);
  sub.karplus.ksSub = true;
  SpecialOsc d = configured(sub, OscSource{}, 220.0f);
  ASSERT_TRUE(d.karplus.hasSubString);
  EXPECT_NEAR(d.karplus.subString->loopPeriod, 2.0f * d.karplus.loopPeriod, 0.01f);
  const auto mixed = render_mono(d, 220.0f, 4000);
  for (float v : mixed) EXPECT_LE(std::fabs(v), 1.0f);
}

// Hann-windowed amplitude of the component at `hz` over [begin, end).
double component(const std::vector<float>& x, double hz, double rate, std::size_t begin, std::size_t end) {
  const double n = static_cast<double>(end - begin);
  const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
  std::complex<double> turn = 1.0, sum = 0.0;
  for (std::size_t i = begin; i < end; ++i, turn *= step) {
    sum += (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i - begin) / n)) * x[i] * turn;
  }
  return std::abs(sum);
}

// Frequency of the strongest component within 3 % of `near`: a scan, then a
// golden-section search on the peak.
double measured_hz(const std::vector<float>& x, double near, double rate, std::size_t begin, std::size_t end) {
  double best = near, best_amp = -1.0;
  for (int i = -15; i <= 15; ++i) {
    const double f = near * (1.0 + 0.002 * i);
    const double a = component(x, f, rate, begin, end);
    if (a > best_amp) best_amp = a, best = f;
  }
  double lo = best * 0.998, hi = best * 1.002;
  for (int i = 0; i < 30; ++i) {
    const double m1 = lo + 0.382 * (hi - lo), m2 = lo + 0.618 * (hi - lo);
    if (component(x, m1, rate, begin, end) > component(x, m2, rate, begin, end)) hi = m2;
    else lo = m1;
  }
  return 0.5 * (lo + hi);
}

TEST(PluckedString, InTuneAcrossTheKeyboardWithoutAnOffset) {
  // Guitar with its default dispersion and piano with the most: the loop's
  // period has its fraction, so every note is within 2 cents (it was up to
  // 50 cents off in the upper octaves), and once the tone has died high
  // notes leave no offset behind.
  struct Case {
    KarplusExcite kind;
    float dispersion;
  } cases[] = {{KarplusExcite::Guitar, 0.3f}, {KarplusExcite::Piano, 1.0f}};
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    for (const Case& c : cases) {
      for (int note : {21, 33, 45, 57, 64, 69, 76, 81, 88, 93, 100, 104, 108}) {
        const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        KarplusSettings settings;
        settings.ksExcite = c.kind;
        settings.ksDispersion = c.dispersion;
        KarplusString string;
        karplus_build(string, settings, rate, static_cast<float>(hz));
        std::vector<float> x(static_cast<std::size_t>(rate * 0.6));
        for (float& v : x) v = karplus_render(string, static_cast<float>(hz));
        const auto begin = static_cast<std::size_t>(0.02 * rate);
        const auto span = static_cast<std::size_t>(std::clamp(60.0 * rate / hz, 0.1 * rate, 0.5 * rate));
        const double cents = 1200.0 * std::log2(measured_hz(x, hz, rate, begin, begin + span) / hz);
        EXPECT_NEAR(cents, 0.0, 2.0) << "material " << int(c.kind) << " note " << note << " at " << rate;
        if (note >= 93) {
          double mean = 0.0;
          const auto from = static_cast<std::size_t>(0.5 * rate);
          for (std::size_t i = from; i < x.size(); ++i) mean += x[i];
          mean /= static_cast<double>(x.size() - from);
          EXPECT_LT(std::fabs(mean), 1e-3) << "material " << int(c.kind) << " note " << note << " at " << rate;
        }
      }
    }
  }
  // The sub-octave string is in tune an octave down.
  KarplusSettings settings;
  settings.ksSub = true;
  for (double hz : {110.0, 880.0}) {
    KarplusString string;
    karplus_build(string, settings, kRate, static_cast<float>(hz));
    ASSERT_TRUE(string.hasSubString);
    std::vector<float> x(24000);
    for (float& v : x) v = karplus_render(*string.subString, static_cast<float>(0.5 * hz));
    EXPECT_NEAR(1200.0 * std::log2(measured_hz(x, 0.5 * hz, kRate, 960, 960 + 19200) / (0.5 * hz)), 0.0, 2.0) << hz;
  }
}

TEST(PluckedString, ModalPartialsStayBelowTheBandLimit) {
  SpecialOsc bar = configured(string_settings(KarplusExcite::Metal, 0.5f), OscSource{}, 2000.0f);
  special_osc_start(bar, 0);
  render_mono(bar, 2000.0f, 4);
  EXPECT_EQ(bar.karplus.partialCount, 5);
  EXPECT_FLOAT_EQ(bar.karplus.partials[4].increment, 0.45f);
  EXPECT_NEAR(bar.karplus.partials[1].increment, 2.76f * 2000.0f / kRate, 1e-3);
  EXPECT_EQ(bar.karplus.dispersion, 0.0f);
}

TEST(SpecialOsc, SoundFontSlotPlaysItsNoteAndKeepsItOnAnUpdate) {
  auto preset = std::make_shared<SoundFontPreset>();
  SampleFrames frames;
  for (int i = 0; i < 4800; ++i) {
    frames.push_back(static_cast<std::int16_t>(20000 * std::sin(2 * std::numbers::pi * i / 100)));
  }
  PresetZone z;
  z.sample = add_preset_sample(*preset, std::move(frames));
  z.end = 4800;
  z.loopEnd = 4800;
  z.generators = soundfont_default_generators();
  z.generators[54] = 1;
  z.sampleRate = 48000;
  z.pitch = 69;  // 480 Hz recorded at key 69
  preset->zones.push_back(z);
  SpecialOscSettings s;
  s.kind = SpecialKind::SoundFont;
  s.soundfont = preset;
  SpecialOsc slot = configured(s, OscSource{}, 440.0f);
  special_osc_set_note(slot, 880.0f, 1.0f);
  special_osc_start(slot, 0);
  const auto x = render_mono(slot, 880.0f, 9600);
  int crossings = 0;
  for (std::size_t i = 4801; i < x.size(); ++i) crossings += x[i - 1] < 0 && x[i] >= 0;
  EXPECT_NEAR(crossings, 960 * 0.1, 2);  // an octave up: 960 Hz over 0.1 s
  ASSERT_TRUE(special_osc_same_kind(slot, s));
  special_osc_update(slot, s, OscSource{});
  EXPECT_FALSE(special_osc_soundfont_finished(slot));
  auto other = std::make_shared<SoundFontPreset>(*preset);
  SpecialOscSettings t = s;
  t.soundfont = other;
  EXPECT_FALSE(special_osc_same_kind(slot, t));
  special_osc_configure(slot, t, OscSource{}, nullptr, 880.0f, kRate);
  EXPECT_TRUE(special_osc_soundfont_finished(slot));
  special_osc_release(slot);
}

TEST(SpecialOsc, NoneIsSilentAndReserveAvoidsAllocation) {
  SpecialOsc none;
  special_osc_start(none, 3);
  special_osc_release(none);
  EXPECT_EQ(special_osc_render(none, 440, 0.01f), (std::pair<float, float>{0, 0}));
  SpecialOsc slot;
  special_osc_reserve(slot, kRate);
  const float* line = slot.karplus.line.data();
  const SoundFontVoice* voice = slot.soundfont.get();
  special_osc_configure(slot, string_settings(KarplusExcite::Piano, 0.3f), OscSource{}, nullptr, 220, kRate);
  SpecialOscSettings sf;
  sf.kind = SpecialKind::SoundFont;
  special_osc_configure(slot, sf, OscSource{}, nullptr, 220, kRate);
  EXPECT_EQ(slot.karplus.line.data(), line);
  EXPECT_EQ(slot.soundfont.get(), voice);
  EXPECT_TRUE(special_osc_soundfont_finished(slot));
}

}  // namespace
}  // namespace tonewright
