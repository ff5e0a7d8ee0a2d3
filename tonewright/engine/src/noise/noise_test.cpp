#include "tonewright/engine/src/noise/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace tonewright {
namespace {

std::vector<float> render(std::uint8_t colour, std::size_t n, std::uint32_t seed = 0x12345678) {
  NoiseGen g;
  g.rng = seed;
  std::vector<float> out(n);
  for (auto& s : out) s = noise_next(g, colour);
  return out;
}

// Mean power in a band of the spectrum, by direct DFT over a short window.
double band_power(const std::vector<float>& x, double lo, double hi) {
  const std::size_t n = 4096;
  double sum = 0;
  int bins = 0;
  for (std::size_t k = std::size_t(lo * n); k < std::size_t(hi * n); k += 7) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
      double ph = 2 * M_PI * double(k) * double(i) / double(n);
      re += x[i] * std::cos(ph);
      im += x[i] * std::sin(ph);
    }
    sum += re * re + im * im;
    ++bins;
  }
  return sum / bins;
}

TEST(Noise, ColoursStayWithinTheirBounds) {
  struct Row {
    std::uint8_t colour;
    float lo, hi;
  } rows[] = {{0, -0.7f, 0.7f}, {4, -0.98f, 0.98f}, {2, -0.6305f, 0.6305f}, {3, -0.62f, 0.62f},
              {1, -3.0f, 3.0f}, {5, -1.2f, 1.2f},   {6, -2.0f, 2.0f},       {7, -2.7f, 2.7f}};
  for (const Row& r : rows) {
    for (float s : render(r.colour, 200000)) {
      ASSERT_GE(s, r.lo) << int(r.colour);
      ASSERT_LE(s, r.hi) << int(r.colour);
    }
  }
}

TEST(Noise, SpectralTiltFollowsTheColour) {
  // Low band against high band: pink and brown fall, blue and violet rise.
  auto tilt = [](std::uint8_t c) {
    auto x = render(c, 4096);
    return band_power(x, 0.005, 0.05) / band_power(x, 0.3, 0.45);
  };
  double white = tilt(0);
  EXPECT_GT(white, 0.4);
  EXPECT_LT(white, 2.5);
  EXPECT_GT(tilt(1), 5.0 * white);
  EXPECT_GT(tilt(2), 50.0 * white);
  EXPECT_LT(tilt(4), 0.2 * white);
  EXPECT_LT(tilt(5), tilt(4));
}

TEST(Noise, ImpulseColoursAreSilentBetweenBursts) {
  for (std::uint8_t c : {6, 7}) {
    auto x = render(c, 100000);
    std::size_t first = 0;
    while (first < x.size() && x[first] == 0.0f) ++first;
    ASSERT_LT(first, x.size());
    std::size_t zeros = 0;
    for (float s : x) zeros += s == 0.0f;
    EXPECT_GT(zeros, x.size() / 2) << int(c);  // exactly zero most of the time
  }
}

TEST(Noise, SeedsGiveReproducibleUncorrelatedStreams) {
  auto a = render(0, 20000, 1), b = render(0, 20000, 1), c = render(0, 20000, 99);
  EXPECT_EQ(a, b);
  double ab = 0, aa = 0, cc = 0;
  for (std::size_t i = 0; i < a.size(); ++i) ab += a[i] * c[i], aa += a[i] * a[i], cc += c[i] * c[i];
  EXPECT_LT(std::fabs(ab / std::sqrt(aa * cc)), 0.05);
}

TEST(Noise, ColourNames) {
  EXPECT_EQ(noise_colour_parse("white"), 0);
  EXPECT_EQ(noise_colour_parse("PINK"), 1);
  EXPECT_EQ(noise_colour_parse("Crackle"), 7);
  EXPECT_EQ(noise_colour_parse("gray"), kNameNone);
  EXPECT_EQ(noise_colour_parse(" grey"), kNameNone);
  EXPECT_EQ(noise_colour_parse(""), kNameNone);
}

}  // namespace
}  // namespace tonewright
