// What the five program cores of a T246 machine share: the decoded settings
// they are configured with, the model of the unit's fixed-point word (soft
// saturation and 16-bit quantisation at up to eight points of a core's path),
// and the table of operations through which the machine drives any core.
// Every core runs at the fixed internal rate kInternalRate.
//
//   SCore s;  s.prepare();  s.configure(settings);
//   const T246CoreOps& ops = core_ops<SCore>();
//   ops.process(&s, in, left, right, n);
#pragma once

#include <array>
#include <cstdint>

namespace caverla::t246 {

// 19.2 MHz over 728: the rate every core and the machine's inner path run at.
inline constexpr double kInternalRate = 19200000.0 / 728.0;

// The levers decoded into values (milliseconds, seconds, multipliers).
struct CoreSettings {
  double lowpass = 12.0;  // kHz; 12 is open
  double delay = 10.0;    // pre-delay, ms
  double ampl = 80.0;     // s, m, l, e: direct level in percent; n: span in seconds
  double lf = 1.0;        // s, m, l, e: low-frequency decay multiplier; n: early decay, s
  double rt = 1.0;        // decay time, s (0 for n)
  double hf = 0.9;        // s, m, l, e: high-frequency decay multiplier; n: late decay, s
  std::uint8_t program = 0;
  bool sixteenBit = false;
  bool operator==(const CoreSettings&) const = default;
};

// A value kept to 8 significant bits (halves away from zero); zero, infinities
// and NaN come back unchanged.
double round_step8(double v);
// To the nearest multiple of 2^-15.
double round_q15(double v);

// The fixed-point word of the emulated unit at up to eight points of a core.
struct CoreConverter {
  std::array<double, 8> step;
  std::array<double, 8> inverse;
  std::array<double, 8> point_gains;
  double amount = 0.0;       // saturation, 0..1; 0 leaves the signal alone
  double full_scale = 1.0;   // the calibration level
  std::uint8_t rounding = 1; // 0 floor, 1 toward zero, 2 nearest
  bool quantize_on = false;
  std::uint8_t latch_flag = 1;

  CoreConverter() {
    step.fill(1.0 / 32768.0);
    inverse.fill(32768.0);
    point_gains.fill(1.0);
  }
  // The calibration level sets every point's step from its headroom gain.
  void set_quantizer(double level);
  // A point's headroom gain and the step that follows from it.
  void set_point(int k, double gain);
  // A point's step from an explicit divisor: full_scale / divisor.
  void set_point_divisor(int k, double gain, double divisor);
};

// The converter model: saturation (when the amount is above 0), then
// quantisation to the point's step (when on).
double core_convert(const CoreConverter& c, double x, int point);
// Quantisation alone, without the saturation.
double core_quantize(const CoreConverter& c, double x, int point);

// Sum of a[j] * b[j] in four interleaved partial sums.
double dot_product(const double* a, const double* b, int n);

// The peak power gain over 33 frequencies 0..pi of a cascade of first-order
// sections (b0 + b1 z^-1) / (1 + a1 z^-1); NaN terms are skipped.
struct FirstOrder {
  double b0 = 1.0, b1 = 0.0, a1 = 0.0;
};
double peak_power(const FirstOrder* stages, int count);

// The correction that maps a computed damping pole onto the unit's measured
// curve; shared by the s, m/l and e builders.
double correct_damping(double u);
// The damping pole for a per-pass high-frequency loss factor J (< 1).
double damping_pole(double j);

// The shelf numerator that gives gain g at 0 Hz and 1 at the Nyquist
// frequency around the fixed pole kShelfPole.
inline constexpr double kShelfPole = 0.9168830593334408;
inline constexpr double kShelfA = 0.08311694066655917;
inline constexpr double kShelfB = 1.9168830593334407;
inline FirstOrder shelf(double g) { return {(g * kShelfA + kShelfB) / 2.0, (g * kShelfA - kShelfB) / 2.0, -kShelfPole}; }

// The operations through which the machine drives a core, in slot order.
struct T246CoreOps {
  void (*prepare)(void* core);
  void (*reset)(void* core);
  void (*configure)(void* core, const CoreSettings& settings);
  void (*process)(void* core, const float* in, float* left, float* right, int n);
  std::int32_t (*extra_delay)(const void* core);
  std::int32_t (*extra_max)(const void* core);
  void (*set_extra)(void* core, std::int32_t n);
  void (*set_int_field)(void* core, std::int32_t v);
  void (*set_quantizer)(void* core, double level);
  void (*set_amount)(void* core, double x);
};

// What a core has unless it brings its own: no alignment delay, and the
// converter operations.
struct CoreBase {
  CoreConverter conv;
  std::int32_t extra_delay() const { return 0; }
  std::int32_t extra_max() const { return 0; }
  void set_extra(std::int32_t) {}
  void set_int_field(std::int32_t v) { conv.latch_flag = static_cast<std::uint8_t>(v & 0xff); }
  void set_quantizer(double level) { conv.set_quantizer(level); }
  void set_amount(double x);
};

template <class Core>
const T246CoreOps& core_ops() {
  static constexpr T246CoreOps ops{
      [](void* c) { static_cast<Core*>(c)->prepare(); },
      [](void* c) { static_cast<Core*>(c)->reset(); },
      [](void* c, const CoreSettings& s) { static_cast<Core*>(c)->configure(s); },
      [](void* c, const float* in, float* l, float* r, int n) { static_cast<Core*>(c)->process(in, l, r, n); },
      [](const void* c) { return static_cast<const Core*>(c)->extra_delay(); },
      [](const void* c) { return static_cast<const Core*>(c)->extra_max(); },
      [](void* c, std::int32_t n) { static_cast<Core*>(c)->set_extra(n); },
      [](void* c, std::int32_t v) { static_cast<Core*>(c)->set_int_field(v); },
      [](void* c, double level) { static_cast<Core*>(c)->set_quantizer(level); },
      [](void* c, double x) { static_cast<Core*>(c)->set_amount(x); },
  };
  return ops;
}

}  // namespace caverla::t246
