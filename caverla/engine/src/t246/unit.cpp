#include "caverla/engine/src/t246/unit.h"

#include <algorithm>
#include <cmath>

#include "caverla/engine/src/dsp/dsp.h"

namespace caverla::t246 {
namespace {

constexpr double kLowpass[8] = {2, 3, 4, 5, 6, 8, 10, 12};
constexpr double kLf[16] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.5, 1.8, 2.0};
constexpr double kEarly[16] = {-3.0, -2.0, -1.0, -0.7, -0.5, -0.2, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0, 10.0};
constexpr double kRt[4][16] = {
    {0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.5},
    {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.3, 1.5, 1.8, 2.2, 2.6, 3.0, 3.5, 4.0, 5.0},
    {2.0, 2.2, 2.6, 3.1, 3.6, 4.0, 4.5, 5.2, 6.0, 6.9, 8.0, 10.0, 12.0, 15.0, 17.0, 20.0},
    {0.4, 0.6, 0.8, 1.0, 1.2, 1.5, 1.8, 2.0, 2.2, 2.5, 2.8, 3.0, 3.3, 3.6, 4.0, 4.5},
};
constexpr float kProgramGainDb[5] = {-10.1f, -8.8f, -6.5f, -4.8f, -8.6f};

int program_index(T246Program p) { return std::min<int>(static_cast<int>(p), 4); }

}  // namespace

float calibration_level(float cal_db) {
  const float db = dsp::clamp_finite(cal_db, -24.0f, -12.0f, -18.0f);
  return static_cast<float>(std::pow(10.0f, (db + 6.0f) / 20.0f) * 1.4142135f);
}

float program_gain_db(T246Program p) { return kProgramGainDb[program_index(p)]; }

CoreSettings core_settings(const T246Settings& s, double latency_ms) {
  const int p = program_index(s.program);
  CoreSettings c;
  c.program = static_cast<std::uint8_t>(p);
  c.sixteenBit = s.sixteenBit;
  c.lowpass = kLowpass[std::clamp(s.lowpass, 0, 7)];
  c.delay = std::max(std::clamp(s.delay, 0, 999) - latency_ms, 0.0);
  const int ampl = std::clamp(s.ampl, 0, 10), lf = std::clamp(s.lf, 0, 15), rt = std::clamp(s.rt, 0, 15);
  if (p == 4) {
    c.ampl = ampl * 0.05;
    c.lf = kEarly[lf];
    c.rt = 0.0;
    c.hf = std::clamp(s.hf, 0, 10) * 0.2;
  } else {
    c.ampl = ampl * 10.0;
    c.lf = kLf[lf];
    c.rt = kRt[p][rt];
    c.hf = (std::clamp(s.hf, 0, 9) + 1) * 0.1;
  }
  return c;
}

void Ramp::start(double to) {
  target = to;
  if (length < 1) {
    value = target;
    left = 0;
    return;
  }
  step = (target - value) / length;
  left = length;
}

double Ramp::next() {
  if (left > 0) {
    --left;
    value = left == 0 ? target : value + step;
  }
  return value;
}

T246Unit::T246Unit(double rate, int max_block) : fs_(rate), max_block_(std::max(max_block, 1)) {
  for (T246Machine& m : machines_) m.prepare(rate, max_block_);
  // The output equaliser: a 40 Hz high pass, a low shelf and three peaks.
  // At host rates of a few hundred hertz these corners lie above the Nyquist
  // frequency, where the designs turn unstable; there they are held at 0.45
  // of the rate, like the width stage's cross-over.
  const double top = 0.9 * M_PI;
  const double k = std::tan(std::min(125.6637061435917 / rate, top / 2.0));
  eq_[0].b0 = 1.0 / (1.0 + k);
  eq_[0].b1 = -eq_[0].b0;
  eq_[0].a1 = (k - 1.0) / (k + 1.0);
  struct Section {
    double C, A, D;
  };
  const Section shelf{331.905875471449, 1.7106411206925933, 1.1981796902244477};
  const Section peaks[3] = {{1026.845880511825, 0.9407506112789148, 2.2275728407489934},
                            {1856.0491154425858, 1.0509767074493326, 2.79742675887222},
                            {2373.6861498722637, 0.9679648488628702, 5.603899466137176}};
  {
    const double w0 = std::min(shelf.C / rate, top), A = shelf.A, cw = std::cos(w0), alpha = std::sin(w0) / shelf.D;
    const double sa = 2.0 * std::sqrt(A) * alpha;
    const double a0 = (A + 1) + (A - 1) * cw + sa;
    eq_[1].b0 = A * ((A + 1) - (A - 1) * cw + sa) / a0;
    eq_[1].b1 = 2 * A * ((A - 1) - (A + 1) * cw) / a0;
    eq_[1].b2 = A * ((A + 1) - (A - 1) * cw - sa) / a0;
    eq_[1].a1 = -2 * ((A - 1) + (A + 1) * cw) / a0;
    eq_[1].a2 = ((A + 1) + (A - 1) * cw - sa) / a0;
  }
  for (int s = 0; s < 3; ++s) {
    const double w0 = std::min(peaks[s].C / rate, top), A = peaks[s].A, alpha = std::sin(w0) / peaks[s].D;
    const double a0 = 1 + alpha / A;
    Biquad& q = eq_[2 + s];
    q.b0 = (1 + alpha * A) / a0;
    q.b1 = q.a1 = -2 * std::cos(w0) / a0;
    q.b2 = (1 - alpha * A) / a0;
    q.a2 = (1 - alpha / A) / a0;
  }
  tr_h_ = std::exp(-2.0 * M_PI * 5.0 / rate);
  tr_k_ = 2.0 * M_PI * 40.0 / rate;

  // The width stage's cross-over: Linkwitz-Riley at 150 Hz.
  const double fc = std::min(0.45 * rate, 150.0);
  const double kk = 1.0 / std::tan(M_PI * fc / rate), q = 1.0 / std::sqrt(2.0);
  const double n = 1.0 + kk / q + kk * kk;
  FloatBiquad lp, hp;
  lp.b0 = static_cast<float>(1.0 / n), lp.b1 = static_cast<float>(2.0 / n), lp.b2 = lp.b0;
  hp.b0 = static_cast<float>(kk * kk / n), hp.b1 = static_cast<float>(-2.0 * kk * kk / n), hp.b2 = hp.b0;
  lp.a1 = hp.a1 = static_cast<float>(2.0 * (1.0 - kk * kk) / n);
  lp.a2 = hp.a2 = static_cast<float>((1.0 - kk / q + kk * kk) / n);
  for (int s = 0; s < 8; ++s) split_[s] = (s % 4) < 2 ? lp : hp;  // mid: lp lp hp hp, side: lp lp hp hp

  width_.value = width_.target = 100.0;
  width_.length = static_cast<int>(std::floor(0.03 * rate));
  crossover_.value = crossover_.target = 0.0;
  crossover_.length = static_cast<int>(std::floor(0.02 * rate));
  transformer_.length = static_cast<int>(std::floor(0.02 * rate));
  switch_.length = static_cast<int>(std::floor(0.02 * rate));
  const std::size_t m = static_cast<std::size_t>(max_block_);
  for (auto* v : {&in1_, &in2_, &amount_, &out2l_, &out2r_}) v->assign(m, 0.0f);
}

void T246Unit::clear_block(int b) {
  IoBlock& io = io_[b];
  io.in = Transformer{};
  for (Chain& c : io.out) c = Chain{};
}

void T246Unit::reset() {
  for (T246Machine& m : machines_) m.reset();
  clear_block(0);
  clear_block(1);
  std::fill(in1_.begin(), in1_.end(), 0.0f);
  std::fill(in2_.begin(), in2_.end(), 0.0f);
}

void T246Unit::set_warm_amount(double amount) {
  for (T246Machine& m : machines_) m.set_warm_amount(amount);
}

double T246Unit::transform(Transformer& t, const IoBlock& b, double x, double c, double amount) const {
  t.y = tr_h_ * t.y + ((tr_h_ + 1.0) / 2.0) * (c - t.c_prev);
  t.c_prev = c;
  t.s = tr_k_ * t.y + tr_h_ * t.s;
  const double s = std::clamp(t.s, -8.0, 8.0);
  const double f = 0.0004 * s * s * s + 0.001767145 * std::fabs(s) * s;
  return x + amount * ((c - f) * b.level - x);
}

double T246Unit::equalise(Chain& c, double x) const {
  for (int k = 0; k < 5; ++k) {
    const Biquad& q = eq_[k];
    auto& s = c.eq[k];
    const double y = q.b0 * x + s[0];
    s[0] = q.b1 * x - q.a1 * y + s[1];
    s[1] = q.b2 * x - q.a2 * y;
    x = y;
  }
  return x;
}

void T246Unit::width_stage(float* left, float* right, int n) {
  if (width_.left == 0 && width_.target == 100.0 && crossover_.left == 0 && crossover_.value == 0.0) {
    if (crossover_state_) {
      for (FloatBiquad& b : split_) b.s1 = b.s2 = 0.0f;
      crossover_state_ = false;
    }
    return;
  }
  for (int start = 0; start < n; start += 32) {
    const int len = std::min(32, n - start);
    if (width_.left > len) {
      width_.value += width_.step * len;
      width_.left -= len;
    } else {
      width_.value = width_.target;
      width_.left = 0;
    }
    const bool engage = width_.value > 100.0 || width_.target > 100.0;
    if (engage != engaged_) {
      engaged_ = engage;
      crossover_.start(engage ? 1.0 : 0.0);
    }
    if (crossover_.left > len) {
      crossover_.value += crossover_.step * len;
      crossover_.left -= len;
    } else {
      crossover_.value = crossover_.target;
      crossover_.left = 0;
    }
    const float width = static_cast<float>(width_.value);
    if (width != width_done_) {
      width_done_ = width;
      const float x = width <= 100.0f ? width * 0.01f : std::pow(10.0f, 0.3f * (width - 100.0f) / 100.0f);
      const float theta = std::atan(x);
      const float theta2 = (1.0f - std::max((width - 100.0f) / 100.0f, 0.0f)) * theta;
      a_ = 1.4142135f * std::cos(theta), b_ = 1.4142135f * std::sin(theta);
      a2_ = 1.4142135f * std::cos(theta2), b2_ = 1.4142135f * std::sin(theta2);
    }
    const float F = static_cast<float>(crossover_.value);
    for (int j = start; j < start + len; ++j) {
      const float M = (left[j] + right[j]) * 0.5f, S = (left[j] - right[j]) * 0.5f;
      float mo = a_ * M, so = b_ * S;
      if (F > 0.0f) {
        const float ml = split_[1].run(split_[0].run(M)), mh = split_[3].run(split_[2].run(M));
        const float sl = split_[5].run(split_[4].run(S)), sh = split_[7].run(split_[6].run(S));
        crossover_state_ = true;
        const float cm = a_ * mh + a2_ * ml, cs = b_ * sh + b2_ * sl;
        mo += F * (cm - mo);
        so += F * (cs - so);
      }
      left[j] = mo + so;
      right[j] = mo - so;
    }
    if (crossover_.value == 0.0 && !engaged_ && crossover_state_) {
      for (FloatBiquad& b : split_) b.s1 = b.s2 = 0.0f;
      crossover_state_ = false;
    }
  }
}

void T246Unit::process(const T246Settings& s, const float* in_left, const float* in_right, float* out_left,
                       float* out_right, int total) {
  for (int done = 0; done < total;) {
    const int n = std::min(max_block_, total - done);
    const float* il = in_left + done;
    const float* ir = in_right + done;
    float* ol = out_left + done;
    float* orr = out_right + done;

    // True stereo switches in three steps: fade out, switch, fade in.
    const bool want = s.trueStereo;
    if (want == true_stereo_) {
      if (switch_.target != 1.0) switch_.start(1.0);
    } else if (switch_.target > 0.0) {
      switch_.start(0.0);
    } else if (switch_.left == 0) {
      machines_[1].reset();
      clear_block(1);
      applied_none_ = true;
      true_stereo_ = want;
      switch_.start(1.0);
    }

    const float level = calibration_level(s.calDb);
    if (level != level_) {
      level_ = level;
      for (T246Machine& m : machines_)
        if (m.level() != level) m.set_level(level);
      for (IoBlock& b : io_) b.level = level, b.inverse = 1.0f / level;
    }

    const CoreSettings cs = core_settings(s, latency_ms_);
    if (applied_none_ || !(cs == applied_)) {
      applied_ = cs;
      applied_none_ = false;
      machines_[0].apply_settings(cs);
      if (true_stereo_) machines_[1].apply_settings(cs);
    }

    const double amount_target = s.transformer ? 1.0 : 0.0;
    if (amount_target != transformer_.target) transformer_.start(amount_target);
    for (int j = 0; j < n; ++j) amount_[j] = static_cast<float>(transformer_.next());

    const double width = dsp::clamp_finite(s.width, 0.0f, 200.0f, 100.0f);
    if (width != width_.target) width_.start(width);

    for (int j = 0; j < n; ++j) {
      const double l = std::isfinite(il[j]) ? il[j] : 0.0;
      const double r = std::isfinite(ir[j]) ? ir[j] : 0.0;
      const double amt = amount_[j];
      if (true_stereo_) {
        in1_[j] = static_cast<float>(transform(io_[0].in, io_[0], l, l * io_[0].inverse, amt));
        in2_[j] = static_cast<float>(transform(io_[1].in, io_[1], r, r * io_[1].inverse, amt));
      } else {
        const double m = (l + r) * 0.5;
        in1_[j] = static_cast<float>(transform(io_[0].in, io_[0], m, m * io_[0].inverse, amt));
      }
    }

    machines_[0].process(in1_.data(), n, ol, orr);
    if (true_stereo_) {
      machines_[1].process(in2_.data(), n, out2l_.data(), out2r_.data());
      for (int j = 0; j < n; ++j) orr[j] = out2r_[j];
    }

    // A unit whose state turned non-finite starts again from silence.
    bool finite = true;
    for (int j = 0; j < n; ++j)
      finite = finite && std::isfinite(ol[j]) && std::isfinite(orr[j]) && std::isfinite(in1_[j]) &&
               std::isfinite(in2_[j]);
    if (!finite) {
      reset();
      std::fill(ol, ol + n, 0.0f);
      std::fill(orr, orr + n, 0.0f);
    }

    IoBlock& right_block = true_stereo_ ? io_[1] : io_[0];
    for (int j = 0; j < n; ++j) {
      const double amt = amount_[j];
      const double xl = ol[j], xr = orr[j];
      ol[j] = static_cast<float>(transform(io_[0].out[0].tr, io_[0], xl, equalise(io_[0].out[0], xl) * io_[0].inverse, amt));
      orr[j] = static_cast<float>(
          transform(right_block.out[1].tr, right_block, xr, equalise(right_block.out[1], xr) * right_block.inverse, amt));
    }

    width_stage(ol, orr, n);
    if (!std::isfinite(ol[n - 1] + orr[n - 1])) {
      for (FloatBiquad& b : split_) b.s1 = b.s2 = 0.0f;
      std::fill(ol, ol + n, 0.0f);
      std::fill(orr, orr + n, 0.0f);
    }

    for (int j = 0; j < n; ++j) {
      const float g = static_cast<float>(switch_.next());
      ol[j] *= g;
      orr[j] *= g;
    }
    done += n;
  }
}

T246Kind::T246Kind(float rate)
    : unit_(rate, kBlock),
      gain_target_(std::pow(10.0f, program_gain_db(T246Program::S) / 20.0f)),
      gain_coef_(dsp::smoothing(0.03f, rate)) {
  const T246Machine& m = unit_.machine(0);
  unit_.set_latency_ms(std::max((m.latency() + m.converter_latency() + kBlock) / static_cast<double>(rate) * 1000.0, 0.0));
}

void T246Kind::update(const T246Settings& s, float warmth) {
  settings_ = s;
  gain_target_ = std::pow(10.0f, program_gain_db(s.program) / 20.0f);
  const double v = warmth > 0.0f ? std::sqrt(std::clamp((warmth - 0.15f) / 2.35f, 0.0f, 1.0f)) : 0.0;
  unit_.set_warm_amount(v);
}

StereoSample T246Kind::process(float left, float right) {
  in_l_[pos_] = left;
  in_r_[pos_] = right;
  if (gain_ < 0.0f) gain_ = gain_target_;
  gain_ += (gain_target_ - gain_) * gain_coef_;
  const StereoSample out{out_l_[pos_] * gain_, out_r_[pos_] * gain_};
  if (++pos_ == kBlock) {
    pos_ = 0;
    unit_.process(settings_, in_l_.data(), in_r_.data(), out_l_.data(), out_r_.data(), kBlock);
  }
  return out;
}

void T246Kind::reset() {
  unit_.reset();
  in_l_.fill(0.0f);
  in_r_.fill(0.0f);
  out_l_.fill(0.0f);
  out_r_.fill(0.0f);
  pos_ = 0;
}

}  // namespace caverla::t246
