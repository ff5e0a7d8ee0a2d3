#include "tonewright/engine/src/rack/cabinet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TONEWRIGHT_CAB_AVX2 1
#endif

#include "base/wave/wave.h"
#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/rack/cookbook.h"

namespace tonewright::rack {
namespace {

struct CabinetDesign {
  float shelf_hz, shelf_db, highpass_hz;
  float p1_hz, p1_db, p1_q, p2_hz, p2_db, p2_q, p3_hz, p3_db, p3_q;
  float lowpass_hz, tail_decay_s, tail_level, distance_m;
  std::uint32_t seed;
};

constexpr std::array<CabinetDesign, 8> kCabinets = {{
    {90, 0, 40, 90, 1, 0.7f, 900, 0, 0.8f, 3000, 1, 0.7f, 12000, 0.001f, 0.05f, 0, 0x11111111u},
    {110, 6, 55, 115, 4, 1.4f, 320, -3, 1.2f, 2200, 3.5f, 1.0f, 5500, 0.014f, 0.32f, 0.06f, 0x9e3779b9u},
    {105, 9, 45, 105, 5, 1.3f, 380, -2.5f, 1.0f, 2750, 4, 1.1f, 6500, 0.008f, 0.18f, 0.04f, 0x85ebca6bu},
    {100, 8, 45, 100, 5, 1.2f, 700, -6.5f, 0.9f, 2400, 6.5f, 1.4f, 5600, 0.007f, 0.14f, 0.035f, 0xc2b2ae35u},
    {105, 10, 48, 112, 4, 1.5f, 480, -4, 1.0f, 3200, 5, 1.1f, 6000, 0.009f, 0.22f, 0.045f, 0x27d4eb2fu},
    {95, 9, 42, 92, 5, 1.1f, 800, -7, 0.85f, 3500, 6, 1.5f, 7000, 0.007f, 0.15f, 0.03f, 0x165667b1u},
    {70, 14, 30, 62, 6, 1.0f, 240, -3, 0.9f, 1200, 2, 0.9f, 4000, 0.018f, 0.26f, 0.07f, 0x7f4a7c15u},
    {90, 4, 40, 75, 2, 0.9f, 500, -0.5f, 0.8f, 3000, 2.5f, 0.9f, 8000, 0.005f, 0.10f, 0.02f, 0x2545f491u},
}};

void normalise(CabinetResponse& r) {
  double sum = 0.0;
  for (float v : r) sum += double(v) * v;
  const double norm = std::sqrt(sum);
  if (norm > 1e-9) {
    const float g = static_cast<float>(0.92 / norm);
    for (float& v : r) v *= g;
  }
}

std::uint32_t read_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t read_u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

// The block forms of CabConvolver::process: eight running sums, each over
// every eighth tap in tap order, then added in pairs. Multiplies and adds stay
// apart (no fused multiply-add), so every variant gives the same bits.
struct CabConvolverKernels {
  static void portable(CabConvolver& c, const float* in, float* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = c.process(in[i]);
  }
#ifdef TONEWRIGHT_CAB_AVX2
  __attribute__((target("avx2"))) static void avx2(CabConvolver& c, const float* in, float* out,
                                                   std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const float x = in[i];
      c.history[c.position] = x;
      c.history[c.position + kCabinetTaps] = x;
      const float* h = &c.history[c.position + 1];
      __m256 acc = _mm256_setzero_ps();
      for (int k = 0; k < kCabinetTaps; k += 8) {
        acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(&c.reversed_[k]), _mm256_loadu_ps(h + k)));
      }
      alignas(32) float a[8];
      _mm256_store_ps(a, acc);
      c.position = (c.position + 1) % kCabinetTaps;
      out[i] = ((a[0] + a[1]) + (a[2] + a[3])) + ((a[4] + a[5]) + (a[6] + a[7]));
    }
  }
#endif
  using Kernel = void (*)(CabConvolver&, const float*, float*, std::size_t);
  static Kernel choose() {
#ifdef TONEWRIGHT_CAB_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return avx2;
#endif
    return portable;
  }
};

namespace {
// The first call picks the kernel and keeps it; no lock, so the audio thread
// never waits (two first calls at once both pick the same one).
void resolve_cab_kernel(CabConvolver& c, const float* in, float* out, std::size_t count);
std::atomic<CabConvolverKernels::Kernel> cab_kernel{resolve_cab_kernel};
void resolve_cab_kernel(CabConvolver& c, const float* in, float* out, std::size_t count) {
  const CabConvolverKernels::Kernel k = CabConvolverKernels::choose();
  cab_kernel.store(k, std::memory_order_relaxed);
  k(c, in, out, count);
}
}  // namespace

void CabConvolver::process_block(const float* in, float* out, std::size_t count) {
  cab_kernel.load(std::memory_order_relaxed)(*this, in, out, count);
}

void synth_cabinet_ir(std::uint8_t cabinet, float rate, CabinetResponse& out) {
  const CabinetDesign& c = kCabinets[std::min<std::uint8_t>(cabinet, 7)];
  const double r = std::max(rate, 1.0f);
  std::array<CookbookBiquad, 7> chain;
  cookbook::low_shelf(chain[0], c.shelf_hz, c.shelf_db, 0.7071, r);
  cookbook::highpass(chain[1], c.highpass_hz, 0.75, r);
  cookbook::peak(chain[2], c.p1_hz, c.p1_db, c.p1_q, r);
  cookbook::peak(chain[3], c.p2_hz, c.p2_db, c.p2_q, r);
  cookbook::peak(chain[4], c.p3_hz, c.p3_db, c.p3_q, r);
  cookbook::lowpass(chain[5], c.lowpass_hz, 0.8, r);
  cookbook::lowpass(chain[6], 1.6 * c.lowpass_hz, 0.6, r);
  out.fill(0.0f);
  for (int i = 2; i < kCabinetTaps; ++i) {
    float x = i == 2 ? 1.0f : 0.0f;
    for (CookbookBiquad& b : chain) x = b.process(x);
    out[i] = x;
  }
  const float d = c.distance_m / 343.0f * rate;
  auto reflect = [&](float at, float gain) {
    const auto i = static_cast<std::size_t>(at);
    if (i < out.size()) out[i] += gain;
  };
  reflect(1.8f * d + 6.0f, 0.34f);
  reflect(2.9f * d + 17.0f, -0.22f);
  reflect(4.6f * d + 33.0f, 0.13f);

  CookbookBiquad noise_high, noise_low;
  cookbook::highpass(noise_high, 1.4 * c.highpass_hz, 0.7, r);
  cookbook::lowpass(noise_low, 0.9 * c.lowpass_hz, 0.7, r);
  std::uint32_t x = c.seed;
  const float a = std::max(rate * c.tail_decay_s, 4.0f);
  for (int k = 1; k < kCabinetTaps; ++k) {
    const float n = static_cast<float>(fx::xorshift32(x) * (1.0 / 4294967296.0) * 2.0 - 1.0);
    const float filtered = noise_low.process(noise_high.process(n));
    out[k] += filtered * std::exp(-static_cast<float>(k) / a) * c.tail_level;
  }
  normalise(out);
}

std::variant<CabinetWav, std::string> load_cabinet_wav(std::span<const std::uint8_t> b) {
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    return std::string("not a RIFF/WAVE file");
  }
  bool have_fmt = false, have_data = false;
  std::uint16_t tag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::size_t data_begin = 0, data_end = 0;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::uint32_t size = read_u32(b, at + 4);
    const std::size_t body = at + 8;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && body + 16 <= b.size()) {
      have_fmt = true;
      // An extensible header names integer or float samples in its sub-format.
      tag = tramsel::base::wave::sample_format(
          b.subspan(body, std::min<std::size_t>(std::max<std::size_t>(size, 16), b.size() - body)));
      channels = read_u16(b, body + 2);
      rate = read_u32(b, body + 4);
      bits = read_u16(b, body + 14);
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      have_data = true;
      data_begin = body;
      data_end = std::min<std::size_t>(b.size(), body + std::size_t{size});
    }
    const std::size_t next = body + std::size_t{size} + (size & 1u);
    if (next <= at) break;
    at = next;
  }
  if (!have_fmt) return std::string("the file has no fmt chunk");
  if (!have_data) return std::string("the file has no audio data");
  if (channels == 0 || rate == 0) return std::string("the file declares no channels or no sample rate");
  if (tag == 3 && bits != 32) return "a float WAV must be 32-bit, not " + std::to_string(bits);
  if (tag != 1 && tag != 3 && tag != 0xFFFE) {
    return "unsupported WAV encoding (format tag " + std::to_string(tag) + ")";
  }
  const std::size_t bytes_per_sample = (std::size_t{bits} + 7) / 8;
  const std::size_t frame = bytes_per_sample * channels;
  if (bits > 32 || frame == 0) return "unsupported bit depth: " + std::to_string(bits);
  const std::size_t frames = data_begin < data_end ? (data_end - data_begin) / frame : 0;
  if (frames == 0) return std::string("the file holds no samples");
  // An extensible header too short to name its sub-format keeps the old guess.
  const bool is_float = tag == 3 || (tag == 0xFFFE && bits == 32);
  if (!is_float && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return "unsupported bit depth: " + std::to_string(bits);
  }

  CabinetWav wav;
  wav.rate = static_cast<float>(rate);
  const std::size_t kept = std::min(frames, kMaxCabinetWavFrames);
  wav.samples.resize(kept);
  for (std::size_t f = 0; f < kept; ++f) {
    double sum = 0.0;
    std::size_t p = data_begin + f * frame;
    for (std::uint16_t ch = 0; ch < channels; ++ch, p += bytes_per_sample) {
      double v;
      if (is_float) {
        std::uint32_t u = read_u32(b, p);
        float fv;
        std::memcpy(&fv, &u, sizeof fv);
        v = fv;
      } else if (bits == 8) {
        v = (double(b[p]) - 128.0) / 128.0;
      } else if (bits == 16) {
        v = double(static_cast<std::int16_t>(read_u16(b, p))) / 32768.0;
      } else if (bits == 24) {
        std::int32_t s = std::int32_t(b[p]) | std::int32_t(b[p + 1]) << 8 | std::int32_t(b[p + 2]) << 16;
        if (s & 0x800000) s -= 0x1000000;
        v = double(s) / 8388608.0;
      } else {
        v = double(static_cast<std::int32_t>(read_u32(b, p))) / 2147483648.0;
      }
      sum += v;
    }
    const float mean = static_cast<float>(sum / channels);
    if (!std::isfinite(mean)) return std::string("the file holds non-finite samples");
    wav.samples[f] = mean;
  }
  return wav;
}

}  // namespace tonewright::rack
