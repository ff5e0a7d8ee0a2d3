#include <algorithm>
#include <cmath>
#include <vector>

#include "tonewright/engine/src/osc/fft.h"
#include "tonewright/engine/src/osc/generators.h"
#include "tonewright/engine/src/osc/vintage_layout.h"

extern "C" const unsigned char tonewright_vintage_waves_blob[];

namespace tonewright {

namespace layout = vintage_layout;

namespace {

const std::uint8_t* blob() { return reinterpret_cast<const std::uint8_t*>(tonewright_vintage_waves_blob); }

WaveData empty_wave() {
  WaveData w;
  w.frame_len = kGeneratedFrameLen;
  w.frames = kGeneratedFrames;
  w.sample_rate = 44100;
  w.samples.assign(kGeneratedFrames * kGeneratedFrameLen, 0.0f);
  return w;
}

// Stretches one stored cycle of n values to 2048 samples, wrapping at its end.
void stretch(const float* cycle, std::size_t n, float* out) {
  for (std::size_t m = 0; m < kGeneratedFrameLen; ++m) {
    const float g = static_cast<float>(m) * static_cast<float>(n) / 2048.0f;
    std::size_t i = static_cast<std::size_t>(g);
    if (i > n - 1) i = n - 1;
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    const float x = g - static_cast<float>(i);
    out[m] = (1.0f - x) * cycle[i] + x * cycle[j];
  }
}

void normalise_table(WaveData& w) {
  float peak = 0.0f;
  for (float v : w.samples) peak = std::max(peak, std::fabs(v));
  if (peak > 1e-9f) {
    const float k = 0.98f / peak;
    for (float& v : w.samples) v *= k;
  }
}

WaveData stored_table(const std::uint8_t* data, std::size_t n) {
  std::vector<float> stretched(layout::kTableWaves * kGeneratedFrameLen);
  std::vector<float> cycle(n);
  for (int w = 0; w < layout::kTableWaves; ++w) {
    const std::uint8_t* p = data + static_cast<std::size_t>(w) * n * 2;
    for (std::size_t s = 0; s < n; ++s) {
      cycle[s] = static_cast<float>(static_cast<std::int16_t>(p[2 * s] | (p[2 * s + 1] << 8))) / 32768.0f;
    }
    stretch(cycle.data(), n, stretched.data() + w * kGeneratedFrameLen);
  }
  WaveData out = empty_wave();
  for (std::size_t l = 0; l < kGeneratedFrames; ++l) {
    const float p = std::min(static_cast<float>(l) * 64.0f / 256.0f, 63.0f);
    const std::size_t e = static_cast<std::size_t>(p);
    const std::size_t e2 = std::min<std::size_t>(e + 1, 63);
    const float x = p - static_cast<float>(e);
    const float* a = stretched.data() + e * kGeneratedFrameLen;
    const float* b = stretched.data() + e2 * kGeneratedFrameLen;
    float* frame = out.samples.data() + l * kGeneratedFrameLen;
    for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) frame[j] = (1.0f - x) * a[j] + x * b[j];
  }
  normalise_table(out);
  return out;
}

float memory_sample(std::uint32_t address) {
  return sq80_byte_value(blob()[layout::kSq80MemoryOffset + address % layout::kSq80MemorySize]);
}

}  // namespace

std::span<const std::uint8_t> ppg_wave_data() { return {blob() + layout::kPpgOffset, layout::kPpgBytes}; }
std::span<const std::uint8_t> waldorf_wave_data() { return {blob() + layout::kWaldorfOffset, layout::kWaldorfBytes}; }
std::span<const std::uint8_t> sq80_sample_memory() {
  return {blob() + layout::kSq80MemoryOffset, layout::kSq80MemorySize};
}
std::span<const std::uint8_t> sq80_sample_records() {
  return {blob() + layout::kSq80RecordsOffset, layout::kSq80RecordBytes};
}
std::span<const std::uint8_t> sq80_wave_maps() { return {blob() + layout::kSq80MapOffset, layout::kSq80MapBytes}; }

std::optional<WaveData> generate_ppg_table(std::uint64_t table) {
  if (table >= static_cast<std::uint64_t>(layout::kPpgTables)) return std::nullopt;
  return stored_table(ppg_wave_data().data() + table * layout::kTableWaves * layout::kPpgWaveLen * 2,
                      layout::kPpgWaveLen);
}

std::optional<WaveData> generate_waldorf_table(std::uint64_t table) {
  if (table >= static_cast<std::uint64_t>(layout::kWaldorfTables)) return std::nullopt;
  return stored_table(waldorf_wave_data().data() + table * layout::kTableWaves * layout::kWaldorfWaveLen * 2,
                      layout::kWaldorfWaveLen);
}

std::optional<WaveData> generate_sq80_table(std::uint64_t wave) {
  if (wave >= static_cast<std::uint64_t>(layout::kSq80Waves)) return std::nullopt;
  const std::uint8_t record = sq80_wave_maps()[wave * 16 + 7];
  if (record > 150) return std::nullopt;
  const std::uint8_t* rec = sq80_sample_records().data() + record * 4;
  const std::uint32_t start = rec[0] * 256u + 65536u * ((rec[1] >> 7) & 1u) + 131072u * ((rec[1] >> 6) & 1u);
  const std::uint32_t length = 1u << (8 + ((rec[1] >> 3) & 7u));
  std::vector<float> sample(length);
  for (std::uint32_t i = 0; i < length; ++i) sample[i] = memory_sample(start + i);

  WaveData out = empty_wave();
  const bool scan_only = wave >= 54;
  const bool wrapping = wave >= 70 || (!scan_only && length >= 8192);
  if (scan_only || wrapping) {
    const float span = static_cast<float>(std::max<std::int64_t>(static_cast<std::int64_t>(length) - 2048, 0));
    const float len = static_cast<float>(length);
    for (std::size_t l = 0; l < kGeneratedFrames; ++l) {
      const float o = (static_cast<float>(l) / 255.0f) * span;
      float* frame = out.samples.data() + l * kGeneratedFrameLen;
      for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) {
        float u = static_cast<float>(j) + o;
        if (wrapping) {
          u = std::fmod(u, len);
          std::uint32_t i = static_cast<std::uint32_t>(u);
          if (i > length - 1) i = length - 1;
          const std::uint32_t i2 = i + 1 == length ? 0 : i + 1;
          const float x = u - static_cast<float>(i);
          frame[j] = (1.0f - x) * sample[i] + x * sample[i2];
        } else if (u >= len - 1.0f) {
          frame[j] = 0.0f;
        } else {
          const std::uint32_t i = static_cast<std::uint32_t>(u);
          const float x = u - static_cast<float>(i);
          frame[j] = (1.0f - x) * sample[i] + x * sample[i + 1];
        }
      }
    }
    normalise_table(out);
    return out;
  }

  // Harmonic sweep: the sample is one cycle; the frames add its harmonics in turn.
  std::vector<float> re(kGeneratedFrameLen), im(kGeneratedFrameLen, 0.0f);
  stretch(sample.data(), length, re.data());
  fft_forward_split(re.data(), im.data(), kGeneratedFrameLen);
  std::vector<float> amp(1025), phase(1025);
  for (std::size_t k = 1; k <= 1024; ++k) {
    amp[k] = 2.0f * std::sqrt(re[k] * re[k] + im[k] * im[k]) / 2048.0f;
    phase[k] = std::atan2(im[k], re[k]);
  }
  const float e = std::log2(static_cast<float>(std::min<std::uint32_t>(length / 2, 1023)));
  for (std::size_t l = 0; l < kGeneratedFrames; ++l) {
    const long k_max = std::clamp<long>(std::lround(std::exp2(e * static_cast<float>(l) / 255.0f)), 1, 1023);
    std::fill(re.begin(), re.end(), 0.0f);
    std::fill(im.begin(), im.end(), 0.0f);
    for (long k = 1; k <= k_max; ++k) {
      re[k] = 1024.0f * amp[k] * std::cos(phase[k]);
      im[k] = 1024.0f * amp[k] * std::sin(phase[k]);
      re[2048 - k] = re[k];
      im[2048 - k] = -im[k];
    }
    for (float& v : im) v = -v;
    fft_forward_split(re.data(), im.data(), kGeneratedFrameLen);
    float* frame = out.samples.data() + l * kGeneratedFrameLen;
    float peak = 0.0f;
    for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) {
      frame[j] = re[j] / 2048.0f;
      peak = std::max(peak, std::fabs(frame[j]));
    }
    if (peak > 0.0f) {
      for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) frame[j] *= 0.98f / peak;
    }
  }
  return out;
}

}  // namespace tonewright
