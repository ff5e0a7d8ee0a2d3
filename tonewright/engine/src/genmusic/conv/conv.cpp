#include "tonewright/engine/src/genmusic/conv/conv.h"

#include <algorithm>
#include <cmath>

namespace tonewright::genmusic {

namespace {

constexpr std::size_t kHeadN = 256, kHeadBins = 129, kHeadParts = 16;
constexpr std::size_t kTailN = 4096, kTailBins = 2049, kBlock = 2048;
constexpr std::uint64_t kSliceBudget = 16385;

double noise_draw(std::uint32_t& state) {
  state += 1831565813u;
  std::uint32_t t = (state ^ (state >> 15)) * (state | 1u);
  t ^= t + (t ^ (t >> 7)) * (t | 61u);
  return static_cast<double>(t ^ (t >> 14)) / 4294967296.0 * 2 - 1;
}

std::uint64_t length_samples(double ms, double rate) {
  double c = std::clamp(std::isnan(ms) ? 500.0 : ms, 500.0, 12000.0);
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::floor(c * rate / 1000)));
}

}  // namespace

ImpulseGen impulse_gen_new(bool hall, double sample_rate, std::uint64_t length) {
  ImpulseGen g;
  g.hall = hall;
  g.sample_rate = sample_rate;
  g.length = length;
  g.gate_rng = 1786642435u;
  g.noise_rng[0] = hall ? 201986465u : 780016385u;
  g.noise_rng[1] = hall ? 1588063490u : 1373552862u;
  return g;
}

void impulse_response_next(ImpulseGen& g, double& left, double& right) {
  if (g.position >= g.length) {
    left = right = 0;
    return;
  }
  const double n = static_cast<double>(g.position), len = static_cast<double>(g.length);
  ++g.position;
  if (!g.hall) {
    const double a = noise_draw(g.noise_rng[0]), b = noise_draw(g.noise_rng[1]);
    g.smooth[0] += 0.22 * (a - g.smooth[0]);
    g.smooth[1] += 0.22 * (b - g.smooth[1]);
    double e = std::pow(1 - n / len, 2.2);
    if (n < 400) e *= n / 400;
    left = e * g.smooth[0];
    right = e * g.smooth[1];
    return;
  }
  const double rate = g.sample_rate, s = n / rate;
  const double f = std::pow(std::clamp((s - 0.012) / 0.07, 0.0, 1.0), 1.6);
  const double a = noise_draw(g.noise_rng[0]), b = noise_draw(g.noise_rng[1]);
  const double gate = (noise_draw(g.gate_rng) + 1) / 2;
  const double m0 = 0.95 * b + 0.3 * a, m1 = 0.86 * a + 0.51 * b;
  const double c_hi = 1 - std::exp(-13823.00767579509 / rate), c_lo = 1 - std::exp(-1633.6281798666923 / rate);
  g.low_left += c_lo * (a - g.low_left);
  g.mid_left += c_hi * (a - g.mid_left);
  g.mid_right += c_hi * (m0 - g.mid_right);
  g.low_right += c_lo * (m1 - g.low_right);
  left = right = 0;
  if (s < 0.012) return;
  const double d = 0.97 * f + 0.03;
  if (!(gate < d)) return;
  const double t = (s - 0.012) * -6.9078, T = std::max(len / rate, 0.4);
  const double high = std::exp(t / (0.44 * T)), mid = std::exp(t / (0.72 * T)), low = std::exp(t / (0.92 * T));
  const double fade = n / len > 0.85 ? std::max(0.0, (1 - n / len) / 0.15) : 1.0;
  const double sd = std::sqrt(d);
  left = fade * (high * 0.7 * (a - g.mid_left) + mid * (g.mid_left - g.low_left) + low * 2.4 * g.low_left) / sd;
  right = fade * (high * 0.7 * (b - g.mid_right) + mid * (g.mid_right - g.low_right) + low * 2.4 * g.low_right) / sd;
}

SpectrumStore spectrum_buffers_new(std::size_t partitions, std::size_t bins) {
  SpectrumStore s;
  const std::size_t n = std::max<std::size_t>(1, partitions) * bins;
  s.left_re.assign(n, 0.0f);
  s.left_im.assign(n, 0.0f);
  s.right_re.assign(n, 0.0f);
  s.right_im.assign(n, 0.0f);
  s.bins = bins;
  return s;
}

SpectrumStore genmusic_conv_buffers_new(std::size_t bins) { return spectrum_buffers_new(1, bins); }

void conv_mix_partition(const float* re, const float* im, std::size_t n, SpectrumStore& store, std::size_t slot) {
  const std::size_t bins = n / 2 + 1, base = slot * store.bins;
  for (std::size_t i = 0; i < bins; ++i) {
    const std::size_t j = (n - i) % n;
    store.left_re[base + i] = (re[i] + re[j]) / 2;
    store.left_im[base + i] = (im[i] - im[j]) / 2;
    store.right_re[base + i] = (im[i] + im[j]) / 2;
    store.right_im[base + i] = -(re[i] - re[j]) / 2;
  }
}

void conv_accumulate(const SpectrumStore& input, std::size_t slot, const SpectrumStore& ir, std::size_t partition,
                     SpectrumStore& acc) {
  const std::size_t bins = acc.bins;
  const float* xlr = input.left_re.data() + slot * input.bins;
  const float* xli = input.left_im.data() + slot * input.bins;
  const float* xrr = input.right_re.data() + slot * input.bins;
  const float* xri = input.right_im.data() + slot * input.bins;
  const float* hlr = ir.left_re.data() + partition * ir.bins;
  const float* hli = ir.left_im.data() + partition * ir.bins;
  const float* hrr = ir.right_re.data() + partition * ir.bins;
  const float* hri = ir.right_im.data() + partition * ir.bins;
  float* alr = acc.left_re.data();
  float* ali = acc.left_im.data();
  float* arr = acc.right_re.data();
  float* ari = acc.right_im.data();
  for (std::size_t i = 0; i < bins; ++i) {
    alr[i] += xlr[i] * hlr[i] - xli[i] * hli[i];
    ali[i] += xlr[i] * hli[i] + xli[i] * hlr[i];
    arr[i] += xrr[i] * hrr[i] - xri[i] * hri[i];
    ari[i] += xrr[i] * hri[i] + xri[i] * hrr[i];
  }
}

void conv_to_halfcomplex(const SpectrumStore& acc, std::size_t n, float* re, float* im) {
  for (std::size_t i = 0; i <= n / 2; ++i) {
    const float lre = acc.left_re[i], lim = acc.left_im[i], rre = acc.right_re[i], rim = acc.right_im[i];
    re[i] = lre - rim;
    im[i] = lim + rre;
    if (i > 0 && i < n / 2) {
      re[n - i] = lre + rim;
      im[n - i] = rre - lim;
    }
  }
}

namespace {
void clear_store(SpectrumStore& s) {
  std::fill(s.left_re.begin(), s.left_re.end(), 0.0f);
  std::fill(s.left_im.begin(), s.left_im.end(), 0.0f);
  std::fill(s.right_re.begin(), s.right_re.end(), 0.0f);
  std::fill(s.right_im.begin(), s.right_im.end(), 0.0f);
}
}  // namespace

GenConvReverb conv_reverb_new(double sample_rate, double length_ms, bool hall) {
  GenConvReverb r;
  r.sample_rate = sample_rate;
  r.hall = hall;
  r.max_length = static_cast<std::uint64_t>(std::ceil((hall ? 10000.0 : 12000.0) * sample_rate / 1000));
  r.length = length_samples(length_ms, sample_rate);
  r.state = SynthesisState::Done;
  r.restart = true;
  r.head_plan = fft_plan(kHeadN);
  r.head_ir = spectrum_buffers_new(kHeadParts, kHeadBins);
  r.head_input = spectrum_buffers_new(kHeadParts, kHeadBins);
  r.head_acc = genmusic_conv_buffers_new(kHeadBins);
  r.head_window_left.assign(kHeadN, 0.0f);
  r.head_window_right.assign(kHeadN, 0.0f);
  r.tail_plan = fft_plan(kTailN);
  r.partitions = r.max_length < kBlock ? 1 : std::max<std::uint64_t>(1, (r.max_length - 1) / kBlock);
  r.tail_ir = spectrum_buffers_new(r.partitions, kTailBins);
  r.tail_input = spectrum_buffers_new(r.partitions, kTailBins);
  r.tail_acc = genmusic_conv_buffers_new(kTailBins);
  r.tail_window_left.assign(kTailN, 0.0f);
  r.tail_window_right.assign(kTailN, 0.0f);
  r.collect_left.assign(kBlock, 0.0f);
  r.collect_right.assign(kBlock, 0.0f);
  r.tail_out_left.assign(kBlock, 0.0f);
  r.tail_out_right.assign(kBlock, 0.0f);
  r.scratch_re.assign(kTailN, 0.0f);
  r.scratch_im.assign(kTailN, 0.0f);
  return r;
}

void conv_reverb_set_length(GenConvReverb& r, double length_ms) {
  r.length = length_samples(length_ms, r.sample_rate);
  r.restart = true;
}

void conv_reverb_generate(GenConvReverb& r, std::uint64_t budget) {
  if (r.restart) {
    r.restart = false;
    r.state = SynthesisState::Measuring;
    r.gen = impulse_gen_new(r.hall, r.sample_rate, r.length);
    r.sum_squares = 0;
  }
  if (r.state == SynthesisState::Measuring) {
    const std::uint64_t todo = std::min(r.length - r.gen.position, budget);
    for (std::uint64_t i = 0; i < todo; ++i) {
      double l, rr;
      impulse_response_next(r.gen, l, rr);
      r.sum_squares += l * l + rr * rr;
    }
    if (r.gen.position < r.length) return;
    const double rms = std::sqrt(r.sum_squares / (2.0 * static_cast<double>(r.length)));
    const double rate_scale = 44100.0 / r.sample_rate;
    r.gain = static_cast<float>(!std::isfinite(rms) || rms < 0.000125 ? rate_scale * 10.07140329435333
                                                                        : rate_scale * (0.0012589254117941662 / rms));
    r.state = SynthesisState::Writing;
    r.gen = impulse_gen_new(r.hall, r.sample_rate, r.length);
    r.next_partition = 0;
    return;
  }
  if (r.state != SynthesisState::Writing) return;
  const std::uint64_t last = r.length < kBlock ? 0 : std::min<std::uint64_t>(r.partitions, (r.length - 1) / kBlock);
  std::uint64_t spent = 0;
  float* re = r.scratch_re.data();
  float* im = r.scratch_im.data();
  while (spent < budget) {
    const std::uint64_t k = r.next_partition;
    if (k < kHeadParts) {
      std::fill(re, re + kHeadN, 0.0f);
      std::fill(im, im + kHeadN, 0.0f);
      for (std::size_t i = 0; i < kConvQuantum; ++i) {
        double l, rr;
        impulse_response_next(r.gen, l, rr);
        re[i] = static_cast<float>(l * r.gain);
        im[i] = static_cast<float>(rr * r.gain);
      }
      fft_run(r.head_plan, re, im, false);
      conv_mix_partition(re, im, kHeadN, r.head_ir, k);
      r.head_ready = std::max<std::uint64_t>(r.head_ready, k + 1);
      r.next_partition = k + 1;
      spent += 512;
      continue;
    }
    const std::uint64_t p = k - kHeadParts;
    if (p >= last) {
      r.tail_ready = last;
      r.state = SynthesisState::Done;
      return;
    }
    std::fill(re, re + kTailN, 0.0f);
    std::fill(im, im + kTailN, 0.0f);
    for (std::size_t i = 0; i < kBlock; ++i) {
      double l, rr;
      impulse_response_next(r.gen, l, rr);
      re[i] = static_cast<float>(l * r.gain);
      im[i] = static_cast<float>(rr * r.gain);
    }
    fft_run(r.tail_plan, re, im, false);
    conv_mix_partition(re, im, kTailN, r.tail_ir, p);
    r.tail_ready = r.tail_ready < p + 1 ? p + 1 : std::min(r.tail_ready, last);
    r.next_partition = k + 1;
    spent += 8192;
  }
}

void conv_reverb_complete(GenConvReverb& r) {
  while (r.restart || r.state != SynthesisState::Done) conv_reverb_generate(r, std::numeric_limits<std::uint64_t>::max());
}

void conv_reverb_process(GenConvReverb& r, const float* in_left, const float* in_right, float* out_left,
                         float* out_right) {
  if (r.restart || r.state != SynthesisState::Done) conv_reverb_generate(r, kSliceBudget);
  float* re = r.scratch_re.data();
  float* im = r.scratch_im.data();
  // Head: the last two quanta against the first 2048 response samples.
  std::copy(r.head_window_left.begin() + kConvQuantum, r.head_window_left.end(), r.head_window_left.begin());
  std::copy(r.head_window_right.begin() + kConvQuantum, r.head_window_right.end(), r.head_window_right.begin());
  std::copy(in_left, in_left + kConvQuantum, r.head_window_left.begin() + kConvQuantum);
  std::copy(in_right, in_right + kConvQuantum, r.head_window_right.begin() + kConvQuantum);
  std::copy(r.head_window_left.begin(), r.head_window_left.end(), re);
  std::copy(r.head_window_right.begin(), r.head_window_right.end(), im);
  fft_run(r.head_plan, re, im, false);
  r.head_index = (r.head_index + kHeadParts - 1) % kHeadParts;
  conv_mix_partition(re, im, kHeadN, r.head_input, r.head_index);
  clear_store(r.head_acc);
  for (std::uint64_t i = 0; i < r.head_ready; ++i)
    conv_accumulate(r.head_input, (r.head_index + i) % kHeadParts, r.head_ir, i, r.head_acc);
  conv_to_halfcomplex(r.head_acc, kHeadN, re, im);
  fft_run(r.head_plan, re, im, true);
  const std::size_t q = r.quantum;
  for (std::size_t j = 0; j < kConvQuantum; ++j) {
    out_left[j] = r.tail_out_left[kConvQuantum * q + j] + re[kConvQuantum + j] / 256.0f;
    out_right[j] = r.tail_out_right[kConvQuantum * q + j] + im[kConvQuantum + j] / 256.0f;
  }
  std::copy(in_left, in_left + kConvQuantum, r.collect_left.begin() + kConvQuantum * q);
  std::copy(in_right, in_right + kConvQuantum, r.collect_right.begin() + kConvQuantum * q);
  // Tail: the older blocks' products, spread evenly over the block's quanta.
  const std::uint64_t c = r.tail_ready, m = r.partitions;
  if (c > 1) {
    const std::uint64_t upto = std::min<std::uint64_t>(c, ((c - 1) * (q + 1) + 15) / 16 + 1);
    for (std::uint64_t i = std::max<std::uint64_t>(r.tail_next, 1); i < upto; ++i) {
      conv_accumulate(r.tail_input, (i + r.tail_index - 1) % m, r.tail_ir, i, r.tail_acc);
      r.tail_next = i + 1;
    }
  }
  r.quantum = q + 1;
  if (r.quantum < kBlock / kConvQuantum) return;
  r.quantum = 0;
  std::copy(r.tail_window_left.begin() + kBlock, r.tail_window_left.end(), r.tail_window_left.begin());
  std::copy(r.tail_window_right.begin() + kBlock, r.tail_window_right.end(), r.tail_window_right.begin());
  std::copy(r.collect_left.begin(), r.collect_left.end(), r.tail_window_left.begin() + kBlock);
  std::copy(r.collect_right.begin(), r.collect_right.end(), r.tail_window_right.begin() + kBlock);
  std::copy(r.tail_window_left.begin(), r.tail_window_left.end(), re);
  std::copy(r.tail_window_right.begin(), r.tail_window_right.end(), im);
  fft_run(r.tail_plan, re, im, false);
  r.tail_index = (r.tail_index + m - 1) % m;
  conv_mix_partition(re, im, kTailN, r.tail_input, r.tail_index);
  if (c > 0) conv_accumulate(r.tail_input, r.tail_index, r.tail_ir, 0, r.tail_acc);
  conv_to_halfcomplex(r.tail_acc, kTailN, re, im);
  fft_run(r.tail_plan, re, im, true);
  for (std::size_t j = 0; j < kBlock; ++j) {
    r.tail_out_left[j] = re[kBlock + j] / 4096.0f;
    r.tail_out_right[j] = im[kBlock + j] / 4096.0f;
  }
  clear_store(r.tail_acc);
  r.tail_next = 0;
}

}  // namespace tonewright::genmusic
