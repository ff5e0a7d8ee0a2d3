#include "tonewright/engine/src/genmusic/dsp/compressor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tonewright::genmusic {

namespace {

double db(double v) { return v <= 0 ? -1000.0 : 20.0 * std::log10(v); }

double knee_curve(const GenCompressor& c, double x) {
  if (x < c.linear_threshold) return x;
  return c.linear_threshold + (1 - std::exp(-c.k * (x - c.linear_threshold))) / c.k;
}

double saturate(const GenCompressor& c, double x) {
  if (x < c.knee_threshold) return knee_curve(c, x);
  return std::pow(10.0, (c.yknee_threshold_db + c.slope * (db(x) - c.knee_threshold_db)) / 20.0);
}

}  // namespace

double compressor_curve(const GenCompressor& c, double x) { return saturate(c, x); }

GenCompressor compressor_new(double sample_rate, double threshold_db, double knee_db, double ratio, double attack_s,
                             double release_s) {
  GenCompressor c;
  c.warped_for = std::numeric_limits<double>::quiet_NaN();
  const double d = std::round(0.006 * sample_rate);
  c.delay_frames = d > 0 ? static_cast<std::uint64_t>(d) : 0;
  c.delay_left.assign(std::max<std::uint64_t>(c.delay_frames, 1), 0.0f);
  c.delay_right.assign(std::max<std::uint64_t>(c.delay_frames, 1), 0.0f);
  c.linear_threshold = std::pow(10.0, threshold_db / 20.0);
  c.knee_threshold_db = threshold_db + knee_db;
  c.knee_threshold = std::pow(10.0, c.knee_threshold_db / 20.0);
  c.slope = 1.0 / ratio;
  if (c.linear_threshold > c.knee_threshold) {
    c.k = c.slope <= 1 ? 9997.680657662744 : 0.10001193925944235;
  } else {
    double lo = 0.1, hi = 10000;
    c.k = 5;
    for (int i = 0; i < 15; ++i) {
      const double x = c.knee_threshold, x2 = 1.001 * x;
      const double m = (db(knee_curve(c, x2)) - db(knee_curve(c, x))) / (db(x2) - db(x));
      if (m < c.slope) hi = c.k;
      else lo = c.k;
      c.k = std::sqrt(lo * hi);
    }
  }
  c.yknee_threshold_db = db(knee_curve(c, c.knee_threshold));
  c.makeup = std::pow(1.0 / saturate(c, 1.0), 0.6);
  c.attack_frames = std::max(attack_s, 0.001) * sample_rate;
  c.sat_release_frames = 0.0025 * sample_rate;
  const double r = release_s * sample_rate;
  const double y1 = r * 0.09, y2 = r * 0.16, y3 = r * 0.42, y4 = r * 0.98;
  c.release_poly[0] = 0.9999999999999998 * y1 + 1.8432219684323923e-16 * y2 - 1.9373394351676423e-16 * y3 +
                      8.824516011816245e-18 * y4;
  c.release_poly[1] =
      -1.5788320352845888 * y1 + 2.3305837032074286 * y2 - 0.9141194204840429 * y3 + 0.1623677525612032 * y4;
  c.release_poly[2] =
      0.5334142869106424 * y1 - 1.272736789213631 * y2 + 0.9258856042207512 * y3 - 0.18656310191776226 * y4;
  c.release_poly[3] =
      0.08783463138207234 * y1 - 0.1694162967925622 * y2 + 0.08588057951595272 * y3 - 0.00429891410546283 * y4;
  c.release_poly[4] =
      -0.042416883008123074 * y1 + 0.1115693827987602 * y2 - 0.09764676325265872 * y3 + 0.02849426346202189 * y4;
  c.min_sat_release_rate = std::pow(10.0, (2.0 / c.sat_release_frames) / 20.0) - 1;
  return c;
}

void compressor_reset(GenCompressor& c) {
  std::fill(c.delay_left.begin(), c.delay_left.end(), 0.0f);
  std::fill(c.delay_right.begin(), c.delay_right.end(), 0.0f);
  c.detector_average = 0;
  c.compressor_gain = 1;
  c.max_attack_diff_db = -1;
  c.envelope_rate = 1;
  c.scaled_desired_gain = 1;
  c.division_counter = 0;
  c.delay_index = 0;
  c.warped_for = std::numeric_limits<double>::quiet_NaN();
  c.output_gain = 1;
}

void compressor_gain(GenCompressor& c) {
  constexpr double kHalfPi = std::numbers::pi / 2;
  c.scaled_desired_gain = std::asin(std::clamp(c.detector_average, 1e-9, 1.0)) / kHalfPi;
  double diff = db(c.compressor_gain / c.scaled_desired_gain);
  if (c.scaled_desired_gain > c.compressor_gain) {
    c.max_attack_diff_db = -1;
    if (!std::isfinite(diff)) diff = -1;
    const double x = (std::clamp(diff, -12.0, 0.0) + 12) * 0.25;
    const double* p = c.release_poly;
    const double frames = p[0] + p[1] * x + p[2] * x * x + p[3] * x * x * x + p[4] * x * x * x * x;
    c.envelope_rate = std::pow(10.0, (5.0 / std::max(frames, 1.0)) / 20.0);
  } else {
    if (!std::isfinite(diff)) diff = 1;
    if (c.max_attack_diff_db == -1 || c.max_attack_diff_db < diff) c.max_attack_diff_db = diff;
    c.envelope_rate = 1 - std::pow(0.25 / std::max(c.max_attack_diff_db, 0.5), 1.0 / c.attack_frames);
  }
}

std::pair<float, float> compressor_process(GenCompressor& c, float left, float right) {
  if (c.division_counter == 0) compressor_gain(c);
  c.division_counter = (c.division_counter + 1) % 32;
  const double h = std::max(std::fabs(static_cast<double>(left)), std::fabs(static_cast<double>(right)));
  double a, r;
  if (h <= 0.0001 || h < c.linear_threshold || std::isnan(h)) {
    a = 1;
    r = c.min_sat_release_rate;
  } else {
    a = saturate(c, h) / h;
    r = std::pow(10.0, (std::max(-db(a), 2.0) / c.sat_release_frames) / 20.0) - 1;
  }
  double avg = c.detector_average + (a - c.detector_average) * (c.detector_average < a ? r : 1.0);
  avg = std::min(avg, 1.0);
  if (!std::isfinite(avg)) avg = 1;
  c.detector_average = avg;
  if (c.envelope_rate >= 1) c.compressor_gain = std::min(c.compressor_gain * c.envelope_rate, 1.0);
  else c.compressor_gain += (c.scaled_desired_gain - c.compressor_gain) * c.envelope_rate;
  if (!(c.compressor_gain == c.warped_for)) {
    c.output_gain = static_cast<float>(c.makeup * std::sin(std::numbers::pi / 2 * c.compressor_gain));
    c.warped_for = c.compressor_gain;
  }
  float out_l = left, out_r = right;
  if (c.delay_frames > 0) {
    out_l = c.delay_left[c.delay_index];
    out_r = c.delay_right[c.delay_index];
    c.delay_left[c.delay_index] = left;
    c.delay_right[c.delay_index] = right;
    c.delay_index = (c.delay_index + 1) % c.delay_frames;
  }
  return {out_l * c.output_gain, out_r * c.output_gain};
}

}  // namespace tonewright::genmusic
