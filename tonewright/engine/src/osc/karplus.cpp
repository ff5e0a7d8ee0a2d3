#include "tonewright/engine/src/osc/karplus.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/text/text.h"
#include "tonewright/engine/src/osc/sine_table.h"

namespace tonewright {

namespace {

struct Material {
  float dispersionBase, brightnessOffset, dampingOffset, decayOffset, pick, peak;
  std::array<float, 6> ratios, weights;
  std::uint8_t partials;
  float click;
};

const Material kMaterials[4] = {
    {0.003f, 0.4125f, 0.22f, 0.2475f, 0.22f, 2.852f, {}, {}, 0, 0.0f},
    {0.0825f, 0.45f, 0.16f, 0.315f, 0.12f, 0.93f, {}, {}, 0, 0.0f},
    {0.0f, 0.6375f, 0.05f, 0.27f, 0.0f, 0.0f, {1, 2.76f, 5.4f, 8.93f, 13.34f, 0}, {1, 0.55f, 0.34f, 0.22f, 0.14f, 0}, 5,
     0.55f},
    {0.0f, 0.7125f, 0.03f, 0.36f, 0.0f, 0.0f, {1, 2.32f, 4.25f, 6.63f, 9.38f, 12.4f},
     {1, 0.85f, 0.72f, 0.58f, 0.45f, 0.34f}, 6, 0.28f},
};

const Material& material(KarplusExcite k) { return kMaterials[static_cast<int>(k) & 3]; }
bool modal(KarplusExcite k) { return k == KarplusExcite::Metal || k == KarplusExcite::Glass; }

std::uint64_t nearest(double v) { return v <= 0 ? 0 : static_cast<std::uint64_t>(std::llround(v)); }

std::uint64_t clamp_delay(double period, std::size_t capacity) {
  const std::uint64_t hi = capacity >= 10 ? capacity - 2 : 8;
  return std::clamp<std::uint64_t>(nearest(period), 8, hi);
}

void size_buffers(KarplusString& s, std::size_t capacity) {
  if (s.line.size() != capacity) {
    s.line.assign(capacity, 0.0f);
    s.line2.assign(capacity, 0.0f);
    s.scratch.assign(capacity, 0.0f);
  } else {
    std::fill(s.line.begin(), s.line.end(), 0.0f);
    std::fill(s.line2.begin(), s.line2.end(), 0.0f);
    std::fill(s.scratch.begin(), s.scratch.end(), 0.0f);
  }
}

void reset_state(KarplusString& s) {
  s.pos = s.pos2 = 0;
  s.allpassState = {};
  s.allpassState2 = {};
  s.tuneState = {};
  s.tuneState2 = {};
  s.dampState = s.dampState2 = 0.0f;
}

int stages_for(const KarplusString& s, std::uint64_t period) {
  if (period < 60) return 1;
  if (period < 120) return std::min<int>(s.stages, 2);
  return s.stages;
}

void update_partials(KarplusString& s) {
  for (int i = 0; i < s.partialCount; ++i) {
    KarplusPartial& p = s.partials[i];
    p.ratio = p.baseRatio * (1.0f + 0.04f * std::fabs(s.dispersion) * std::pow(std::max(p.baseRatio - 1.0f, 0.0f), 1.35f));
    const float w = i == 0 ? p.weight : p.weight + (1.0f - p.weight) * 0.7f * s.brightness * s.brightness;
    const float t = (5.0f * s.decay + 0.25f) * w;
    p.decayFactor = std::pow(10.0f, -3.0f / (std::max(t, 0.03f) * s.sampleRate));
  }
}

// Phase delay in samples at w (radians a sample) of the allpass (c + z^-1) / (1 + c z^-1).
double allpass_delay(double c, double w) {
  const double numerator = std::atan2(-std::sin(w), c + std::cos(w));
  const double denominator = std::atan2(-c * std::sin(w), 1.0 + c * std::cos(w));
  return (denominator - numerator) / w;
}

// Splits the loop's period into the whole-sample line and the tuning
// allpass. Besides the line, one pass goes through the two-point average
// (half a sample), the dispersion allpasses and the damping low-pass, whose
// delays at the note's own frequency are subtracted; the allpass makes up
// the rest exactly at that frequency.
void tune_loop(KarplusString& s, double period, int stages, std::size_t capacity) {
  const double w = 2.0 * std::numbers::pi / period;
  const double d = s.damping;
  double rest = 0.5 + std::atan2(d * std::sin(w), 1.0 - d * std::cos(w)) / w;
  if (std::fabs(s.dispersion) > 0.001f) rest += stages * allpass_delay(s.dispersion, w);
  // The line delays a written sample by its length less one before the
  // average first reads it.
  const double line_and_tune = period - rest;
  const std::uint64_t hi = capacity >= 10 ? capacity - 2 : 8;
  const auto length = std::clamp<std::uint64_t>(
      static_cast<std::uint64_t>(std::max(std::floor(line_and_tune - 0.5), 0.0)) + 1, 2, hi);
  const double fraction = std::clamp(line_and_tune - static_cast<double>(length - 1), 0.1, 4.0);
  // First-order allpass with exactly this phase delay at w.
  s.tuneCoef = static_cast<float>(std::sin(0.5 * (1.0 - fraction) * w) / std::sin(0.5 * (1.0 + fraction) * w));
  if (length != s.delay) {
    s.delay = length;
    if (s.pos >= length) s.pos = 0;
    if (s.pos2 >= length) s.pos2 = 0;
  }
}


// Tunes the loop to `f` Hz: again only when the frequency moves by more than
// 0.1 cent or a setting of the loop changes.
void retune(KarplusString& s, float f) {
  const std::size_t capacity = s.line.size();
  const float hi = static_cast<float>(capacity >= 10 ? capacity - 2 : 8);
  const float period = std::clamp(s.sampleRate / std::max(f, 1.0f), 8.0f, hi);
  const int stages = stages_for(s, static_cast<std::uint64_t>(period));
  if (std::fabs(f - s.tunedFrequency) <= 0.00006f * f && s.tunedDamping == s.damping &&
      s.tunedDispersion == s.dispersion && s.tunedRate == s.sampleRate && s.tunedStages == stages) {
    return;
  }
  s.tunedFrequency = f;
  s.tunedDamping = s.damping;
  s.tunedDispersion = s.dispersion;
  s.tunedRate = s.sampleRate;
  s.tunedStages = static_cast<std::uint8_t>(stages);
  s.loopPeriod = period;
  tune_loop(s, period, stages, capacity);
}

void make_sub(KarplusString& s, float rate, KarplusExcite material_before) {
  const std::size_t capacity = static_cast<std::size_t>(rate / 10.0f) + 4;
  if (!s.subString) s.subString = std::make_unique<KarplusString>();
  KarplusString& sub = *s.subString;
  size_buffers(sub, capacity);
  reset_state(sub);
  sub.sampleRate = rate;
  sub.delay = clamp_delay(rate / std::max(rate / static_cast<double>(s.delay) * 0.5, 1.0), capacity);
  sub.brightness = s.brightness;
  sub.damping = s.damping;
  sub.dispersion = s.dispersion;
  sub.stages = s.stages;
  sub.decay = s.decay;
  sub.sub = false;
  sub.kind = material_before;
  sub.partialCount = 0;
  if (modal(material_before)) {
    const Material& m = material(material_before);
    for (int i = 0; i < m.partials; ++i) {
      sub.partials[sub.partialCount++] = {m.ratios[i], m.ratios[i], 1.0f, 0.0f, m.weights[i], 0.0f, 0.0f};
    }
  }
  sub.configured = true;
  sub.samplesSinceExcite = 0;
  update_partials(sub);
  s.hasSubString = true;
  if (sub.line.size() >= 10) {
    const float main_period = s.tunedFrequency > 0.0f ? s.loopPeriod : static_cast<float>(s.delay);
    sub.tunedFrequency = -1.0f;
    retune(sub, 0.5f * rate / main_period);
  }
  karplus_excite(sub);
}

}  // namespace

KarplusExcite karplus_excite_parse(std::string_view name) {
  const std::string lower = tramsel::base::text::ascii_lower(name);
  if (lower == "piano") return KarplusExcite::Piano;
  if (lower == "metal") return KarplusExcite::Metal;
  if (lower == "glass") return KarplusExcite::Glass;
  return KarplusExcite::Guitar;
}

void karplus_reserve(KarplusString& s, float sample_rate) {
  const std::size_t capacity = static_cast<std::size_t>(sample_rate / 20.0f) + 4;
  if (s.line.size() != capacity) size_buffers(s, capacity);
  if (!s.subString) s.subString = std::make_unique<KarplusString>();
  const std::size_t sub_capacity = static_cast<std::size_t>(sample_rate / 10.0f) + 4;
  if (s.subString->line.size() != sub_capacity) size_buffers(*s.subString, sub_capacity);
}

void karplus_build(KarplusString& s, const KarplusSettings& settings, float sample_rate, float frequency) {
  const std::size_t capacity = static_cast<std::size_t>(sample_rate / 20.0f) + 4;
  size_buffers(s, capacity);
  reset_state(s);
  s.sampleRate = sample_rate;
  s.delay = clamp_delay(sample_rate / std::max<double>(frequency, 1.0), capacity);
  s.samplesSinceExcite = 0;
  s.stages = 1;
  s.configured = false;
  s.partialCount = 0;
  s.hasSubString = false;
  s.kind = KarplusExcite::Guitar;
  s.clickLevel = s.clickPhase = 0.0f;
  s.tunedFrequency = -1.0f;
  karplus_configure(s, settings.ksDamping, settings.ksBrightness, settings.ksDispersion, settings.ksDecay,
                    settings.ksExcite, settings.ksSub, sample_rate);
  // The line is excited over the length it will play at.
  if (!modal(s.kind) && s.line.size() >= 10) {
    retune(s, frequency);
    if (s.hasSubString && s.subString->line.size() >= 10) retune(*s.subString, 0.5f * frequency);
  }
  karplus_excite(s);
  if (s.hasSubString) karplus_excite(*s.subString);
}

void karplus_configure(KarplusString& s, float a, float b, float c, float d, KarplusExcite k, bool sub, float r) {
  // A setting that is not a number plays as 0 rather than poisoning the line.
  for (float* v : {&a, &b, &c, &d}) {
    if (!(*v == *v)) *v = 0.0f;
  }
  const Material& m = material(k);
  const KarplusExcite before = s.kind;
  s.brightness = std::clamp(0.62f * b + m.brightnessOffset - 0.2f, 0.0f, 1.0f);
  s.damping = std::clamp(0.14f * (1.0f - s.brightness) + 0.2f * (1.25f * a + m.dampingOffset) + 0.004f, 0.0f, 0.45f);
  s.dispersion = -std::clamp(m.dispersionBase + 0.7f * c, 0.0f, 0.7f);
  s.stages = static_cast<std::uint8_t>(std::min<std::int64_t>(std::llround(3.0f * std::max(c, 0.0f)), 3) + 1);
  s.decay = std::clamp(0.85f * d + m.decayOffset, 0.0f, 1.0f);
  s.sub = sub;
  if (s.hasSubString) {
    karplus_configure(*s.subString, a, b, c, d, k, false, r);
  }
  if (sub && !s.hasSubString && s.delay >= 8) make_sub(s, r, before);
  if (k != s.kind || !s.configured) {
    s.kind = k;
    s.partialCount = 0;
    if (modal(k)) {
      for (int i = 0; i < m.partials; ++i) {
        s.partials[s.partialCount++] = {m.ratios[i], m.ratios[i], 1.0f, 0.0f, m.weights[i], 0.0f, 0.0f};
      }
    }
    s.configured = true;
    update_partials(s);
    if (s.delay != 0) {
      karplus_excite(s);
      if (s.hasSubString) karplus_excite(*s.subString);
    }
  } else {
    update_partials(s);
  }
}

void karplus_excite(KarplusString& s) {
  s.samplesSinceExcite = 0;
  const Material& m = material(s.kind);
  if (modal(s.kind)) {
    const float base = 1.05f * s.brightness + 0.16f;
    float sum = 0.0f;
    for (int i = 0; i < s.partialCount; ++i) {
      const float amp = std::pow(base, static_cast<float>(i)) / (1.0f + 0.55f * i);
      s.partials[i].amplitude = amp;
      s.partials[i].phase = 0.0f;
      sum += amp * amp;
    }
    const float scale = sum > 0.0f ? std::sqrt(0.55f / sum) : 0.0f;
    for (int i = 0; i < s.partialCount; ++i) s.partials[i].amplitude *= scale;
    s.clickLevel = (1.35f * s.brightness + 0.18f) * m.click;
    s.clickDecay = std::pow(10.0f, -3.0f / (0.006f * s.sampleRate));
    s.clickPhase = 0.0f;
    return;
  }
  const std::size_t n = std::min<std::size_t>(s.delay, s.line.size());
  if (n > 0) {
    std::uint32_t state = 1575931494u;
    const float h = std::exp(-2.0f * std::numbers::pi_v<float> * 900.0f / s.sampleRate);
    const float g = std::pow(10.0f, (s.brightness - 0.5f) * 1.5f);
    float lp = 0.0f;
    for (std::size_t j = 0; j < n; ++j) {
      state = state * 1664525u + 1013904223u;
      const float u = static_cast<float>(state >> 8) / 16777215.0f;
      const float x = 2.0f * u - 1.0f;
      lp = lp * h + (1.0f - h) * x;
      const float v = lp + (x - lp) * g;
      s.line[j] = v;
      s.line2[j] = v;
    }
    if (s.kind == KarplusExcite::Piano) {
      const std::size_t hn = std::clamp<std::size_t>(static_cast<std::size_t>(s.sampleRate * 0.0025f), 4, n);
      for (std::size_t j = 0; j < hn; ++j) {
        const float bump =
            0.9f * (0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(hn)));
        s.line[j] += bump;
        s.line2[j] += bump;
      }
    }
    if (n > 4) {
      std::copy(s.line.begin(), s.line.begin() + static_cast<std::ptrdiff_t>(n), s.scratch.begin());
      const std::size_t o = std::max<std::size_t>(static_cast<std::size_t>(m.pick * static_cast<float>(n)), 1);
      for (std::size_t j = 0; j < n; ++j) s.line[j] += -0.45f * s.scratch[(o + j) % n];
    }
    // Without its mean the burst leaves no offset circulating in the loop,
    // which high notes, whose tone dies fast, would end on. The first sample
    // counts half: the average has already read it once when the loop starts.
    for (std::vector<float>* line : {&s.line, &s.line2}) {
      double sum = -0.5 * (*line)[0];
      for (std::size_t j = 0; j < n; ++j) sum += (*line)[j];
      const float mean = static_cast<float>(sum / (static_cast<double>(n) - 0.5));
      for (std::size_t j = 0; j < n; ++j) (*line)[j] -= mean;
    }
    float peak = 0.0f;
    for (std::size_t j = 0; j < n; ++j) peak = std::max(peak, std::fabs(s.line[j]));
    if (peak > 1e-6f) {
      const float k = m.peak / peak;
      for (std::size_t j = 0; j < n; ++j) {
        s.line[j] *= k;
        s.line2[j] *= k;
      }
    }
  }
  reset_state(s);
}

namespace {

float run_line(std::vector<float>& line, std::uint64_t& pos, std::uint64_t period, std::array<std::array<float, 2>, 4>& ap,
               std::array<float, 2>& tune, float& damp, const KarplusString& s, int stages, float loss) {
  float t = 0.5f * (line[pos] + line[(pos + 1) % period]);
  if (std::fabs(s.dispersion) > 0.001f) {
    for (int i = 0; i < stages; ++i) {
      const float y = s.dispersion * t + ap[i][0] - s.dispersion * ap[i][1];
      ap[i][0] = t;
      ap[i][1] = y;
      t = y;
    }
  }
  const float u = s.tuneCoef * t + tune[0] - s.tuneCoef * tune[1];
  tune[0] = t;
  tune[1] = u;
  damp = s.damping * damp + (1.0f - s.damping) * u;
  line[pos] = damp * loss;
  pos = (pos + 1) % period;
  return t;
}

}  // namespace

float karplus_render(KarplusString& s, float f) {
  float out = 0.0f;
  if (modal(s.kind)) {
    float sum = 0.0f;
    const float nyq = 0.45f * s.sampleRate;
    for (int i = 0; i < s.partialCount; ++i) {
      KarplusPartial& p = s.partials[i];
      if (!(p.amplitude > 1e-6f)) continue;
      p.increment = std::min(p.ratio * std::max(f, 20.0f), nyq) / s.sampleRate;
      p.phase += p.increment;
      if (p.phase >= 1.0f) p.phase -= 1.0f;
      sum += sine_read(p.phase) * p.amplitude;
      p.amplitude *= p.decayFactor;
    }
    if (s.clickLevel > 1e-4f) {
      s.clickPhase += 0.37f;
      if (s.clickPhase >= 1.0f) s.clickPhase -= 1.0f;
      sum += sine_read(s.clickPhase) * s.clickLevel;
      s.clickLevel *= s.clickDecay;
    }
    ++s.samplesSinceExcite;
    out = 0.5f * sum;
  } else {
    if (s.line.size() < 10) return 0.0f;
    retune(s, f);
    const int stages = s.tunedStages;
    if (s.lossDecay != s.decay || s.lossRate != s.sampleRate || s.lossPeriod != s.loopPeriod) {
      // Each line sample passes the loss once a period, so the loss of one pass
      // covers a whole period: 60 dB in 4.95 decay + 0.05 seconds at any pitch.
      s.lossDecay = s.decay;
      s.lossRate = s.sampleRate;
      s.lossPeriod = s.loopPeriod;
      s.loss = std::pow(10.0f, -3.0f * s.loopPeriod / (s.sampleRate * (4.95f * s.decay + 0.05f)));
    }
    const float loss = s.loss;
    const std::uint64_t length = s.delay;
    const float t = run_line(s.line, s.pos, length, s.allpassState, s.tuneState, s.dampState, s, stages, loss);
    float t2 = 0.0f;
    if (s.kind == KarplusExcite::Piano) {
      t2 = run_line(s.line2, s.pos2, length, s.allpassState2, s.tuneState2, s.dampState2, s, stages, loss * 0.9994f);
    }
    ++s.samplesSinceExcite;
    const float n = static_cast<float>(s.samplesSinceExcite);
    out = 0.5f * (t + t2) * (1.0f + 0.1f * (1.0f - std::min(n / 200.0f, 1.0f)));
  }
  return std::clamp(out, -1.0f, 1.0f);
}

}  // namespace tonewright
