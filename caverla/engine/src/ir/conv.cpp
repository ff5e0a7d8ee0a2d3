#include "caverla/engine/src/ir/conv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "caverla/engine/src/ir/fft128.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace caverla::ir {
namespace {

struct StageRow {
  std::uint32_t partition;
  std::size_t start;
  bool immediate;
};
// After the first stage (taps 0 ... 511), the 512-sample stage works out
// each block's share when the block ends and plays it from the next sample,
// so it starts one partition in: its burst (two 1024-point transforms and
// its products, some microseconds) is small beside a host's block, and the
// first stage keeps half the partitions it would need before a stage that
// starts at twice its partition. The larger stages start at twice their
// partition: their transform work is spread over one whole partition of time.
constexpr std::size_t kFirstEnd = 512;
constexpr std::array<StageRow, 3> kStages{{{512, 512, true}, {4096, 8192, false}, {16384, 32768, false}}};
// The 16384-sample stage pays for its large transforms only on long
// impulses: up to about 9 s at 48 kHz, 4096-sample partitions to the end
// cost less (measured: a third less at 1 to 5 s).
constexpr std::size_t kLastStageFrom = 8192 + 104 * 4096;
// A stage that would hold at most this many partitions costs more in its
// transforms than the stage before it would in products if it ran to the
// end instead (a 0.2 s impulse at 48 kHz: its 4096-sample stage would hold
// 1408 taps).
constexpr std::size_t kFewestPartitions = 2;
// Past the 512-sample stage's own reach and up to about 1.4 s at 48 kHz,
// 2048-sample partitions from tap 4096 cost less than 512-sample ones to tap
// 8192 and 4096-sample ones after: fewer partitions for a transform not much
// smaller (measured: 7 % fewer instructions at 0.35 s, 5 % at 0.5 s, 2 % at
// 1 s, even by 1.5 s).
constexpr std::array<StageRow, 2> kMidStages{{{512, 512, true}, {2048, 4096, false}}};
constexpr std::size_t kMidFrom = 8192 + kFewestPartitions * 4096;
constexpr std::size_t kMidTo = 65536;

// Plans are read-only after construction, so convolvers of one size share one.
// The table is never destroyed: a plug-in's worker may still prepare an
// impulse while a quitting host runs the exit handlers.
std::shared_ptr<const RealFft> shared_plan(std::uint32_t size) {
  static std::mutex mutex;
  static auto& plans = *new std::map<std::uint32_t, std::weak_ptr<const RealFft>>;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = plans[size];
  if (auto plan = slot.lock()) return plan;
  auto plan = std::make_shared<const RealFft>(size);
  slot = plan;
  return plan;
}

// acc += h x over `bins` complex bins (split arrays); the same operations in
// every variant, so that the result does not depend on the processor.
using MultiplyAccumulate = void (*)(const float* hr, const float* hi, const float* xr, const float* xi, float* ar,
                                    float* ai, std::uint32_t bins);

void mac_tail(const float* hr, const float* hi, const float* xr, const float* xi, float* ar, float* ai,
              std::uint32_t b, std::uint32_t bins) {
  for (; b < bins; ++b) {
    ar[b] += hr[b] * xr[b] - hi[b] * xi[b];
    ai[b] += hr[b] * xi[b] + hi[b] * xr[b];
  }
}

void mac_sse(const float* __restrict hr, const float* __restrict hi, const float* __restrict xr,
             const float* __restrict xi, float* __restrict ar, float* __restrict ai, std::uint32_t bins) {
  std::uint32_t b = 0;
#if defined(__SSE2__)
  for (; b + 4 <= bins; b += 4) {
    const __m128 h_r = _mm_loadu_ps(hr + b), h_i = _mm_loadu_ps(hi + b);
    const __m128 x_r = _mm_loadu_ps(xr + b), x_i = _mm_loadu_ps(xi + b);
    _mm_storeu_ps(ar + b, _mm_add_ps(_mm_loadu_ps(ar + b), _mm_sub_ps(_mm_mul_ps(h_r, x_r), _mm_mul_ps(h_i, x_i))));
    _mm_storeu_ps(ai + b, _mm_add_ps(_mm_loadu_ps(ai + b), _mm_add_ps(_mm_mul_ps(h_r, x_i), _mm_mul_ps(h_i, x_r))));
  }
#endif
  mac_tail(hr, hi, xr, xi, ar, ai, b, bins);
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
// Eight bins at once where the processor has AVX; no fused multiply-add, so
// the sums round exactly as the four-wide form's.
__attribute__((target("avx"))) void mac_avx(const float* __restrict hr, const float* __restrict hi,
                                            const float* __restrict xr, const float* __restrict xi,
                                            float* __restrict ar, float* __restrict ai, std::uint32_t bins) {
  std::uint32_t b = 0;
  for (; b + 8 <= bins; b += 8) {
    const __m256 h_r = _mm256_loadu_ps(hr + b), h_i = _mm256_loadu_ps(hi + b);
    const __m256 x_r = _mm256_loadu_ps(xr + b), x_i = _mm256_loadu_ps(xi + b);
    _mm256_storeu_ps(ar + b, _mm256_add_ps(_mm256_loadu_ps(ar + b),
                                           _mm256_sub_ps(_mm256_mul_ps(h_r, x_r), _mm256_mul_ps(h_i, x_i))));
    _mm256_storeu_ps(ai + b, _mm256_add_ps(_mm256_loadu_ps(ai + b),
                                           _mm256_add_ps(_mm256_mul_ps(h_r, x_i), _mm256_mul_ps(h_i, x_r))));
  }
  mac_tail(hr, hi, xr, xi, ar, ai, b, bins);
}
#endif

// acc = sum over the pairs of h x, bins [from, to), pairs in list order: each
// bin's sum in registers, so every product costs four loads and no stores.
// Per bin the same additions in the same order as zeroing acc and running
// MultiplyAccumulate once per pair.
using MultiplyAccumulateMany = void (*)(const SpectrumPair* pairs, std::uint32_t count, float* ar, float* ai,
                                        std::uint32_t from, std::uint32_t to);

void macs_tail(const SpectrumPair* pairs, std::uint32_t count, float* ar, float* ai, std::uint32_t b,
               std::uint32_t to) {
  for (; b < to; ++b) {
    float r = 0.0f, i = 0.0f;
    for (std::uint32_t q = 0; q < count; ++q) {
      const SpectrumPair& p = pairs[q];
      r += p.hr[b] * p.xr[b] - p.hi[b] * p.xi[b];
      i += p.hr[b] * p.xi[b] + p.hi[b] * p.xr[b];
    }
    ar[b] = r;
    ai[b] = i;
  }
}

void macs_sse(const SpectrumPair* pairs, std::uint32_t count, float* ar, float* ai, std::uint32_t from,
              std::uint32_t to) {
  std::uint32_t b = from;
#if defined(__SSE2__)
  for (; b + 4 <= to; b += 4) {
    __m128 r = _mm_setzero_ps(), i = _mm_setzero_ps();
    for (std::uint32_t q = 0; q < count; ++q) {
      const SpectrumPair& p = pairs[q];
      const __m128 h_r = _mm_loadu_ps(p.hr + b), h_i = _mm_loadu_ps(p.hi + b);
      const __m128 x_r = _mm_loadu_ps(p.xr + b), x_i = _mm_loadu_ps(p.xi + b);
      r = _mm_add_ps(r, _mm_sub_ps(_mm_mul_ps(h_r, x_r), _mm_mul_ps(h_i, x_i)));
      i = _mm_add_ps(i, _mm_add_ps(_mm_mul_ps(h_r, x_i), _mm_mul_ps(h_i, x_r)));
    }
    _mm_storeu_ps(ar + b, r);
    _mm_storeu_ps(ai + b, i);
  }
#endif
  macs_tail(pairs, count, ar, ai, b, to);
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
// Keeps an impulse spectrum's loaded bins in their registers for both of
// their products: left to itself GCC loads them again for the second, and
// the products' loop runs a third more instructions.
#define CAVERLA_IN_REGISTERS(a, b) asm("" : "+x"(a), "+x"(b))

__attribute__((target("avx"))) void macs_avx(const SpectrumPair* pairs, std::uint32_t count, float* ar, float* ai,
                                             std::uint32_t from, std::uint32_t to) {
  std::uint32_t b = from;
  // Thirty-two bins a round, four independent sums: each pair's pointers are
  // read once for all of them.
  for (; b + 32 <= to; b += 32) {
    __m256 r[4], i[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) r[k] = _mm256_setzero_ps(), i[k] = _mm256_setzero_ps();
    for (std::uint32_t q = 0; q < count; ++q) {
      const SpectrumPair& p = pairs[q];
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const std::uint32_t at = b + 8 * k;
        __m256 h_r = _mm256_loadu_ps(p.hr + at), h_i = _mm256_loadu_ps(p.hi + at);
        CAVERLA_IN_REGISTERS(h_r, h_i);
        const __m256 x_r = _mm256_loadu_ps(p.xr + at), x_i = _mm256_loadu_ps(p.xi + at);
        r[k] = _mm256_add_ps(r[k], _mm256_sub_ps(_mm256_mul_ps(h_r, x_r), _mm256_mul_ps(h_i, x_i)));
        i[k] = _mm256_add_ps(i[k], _mm256_add_ps(_mm256_mul_ps(h_r, x_i), _mm256_mul_ps(h_i, x_r)));
      }
    }
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      _mm256_storeu_ps(ar + b + 8 * k, r[k]);
      _mm256_storeu_ps(ai + b + 8 * k, i[k]);
    }
  }
  // Sixteen bins a round: two independent sums hide the adds' latency.
  for (; b + 16 <= to; b += 16) {
    __m256 r0 = _mm256_setzero_ps(), i0 = _mm256_setzero_ps(), r1 = _mm256_setzero_ps(), i1 = _mm256_setzero_ps();
    for (std::uint32_t q = 0; q < count; ++q) {
      const SpectrumPair& p = pairs[q];
      __m256 h_r0 = _mm256_loadu_ps(p.hr + b), h_i0 = _mm256_loadu_ps(p.hi + b);
      CAVERLA_IN_REGISTERS(h_r0, h_i0);
      const __m256 x_r0 = _mm256_loadu_ps(p.xr + b), x_i0 = _mm256_loadu_ps(p.xi + b);
      __m256 h_r1 = _mm256_loadu_ps(p.hr + b + 8), h_i1 = _mm256_loadu_ps(p.hi + b + 8);
      CAVERLA_IN_REGISTERS(h_r1, h_i1);
      const __m256 x_r1 = _mm256_loadu_ps(p.xr + b + 8), x_i1 = _mm256_loadu_ps(p.xi + b + 8);
      r0 = _mm256_add_ps(r0, _mm256_sub_ps(_mm256_mul_ps(h_r0, x_r0), _mm256_mul_ps(h_i0, x_i0)));
      i0 = _mm256_add_ps(i0, _mm256_add_ps(_mm256_mul_ps(h_r0, x_i0), _mm256_mul_ps(h_i0, x_r0)));
      r1 = _mm256_add_ps(r1, _mm256_sub_ps(_mm256_mul_ps(h_r1, x_r1), _mm256_mul_ps(h_i1, x_i1)));
      i1 = _mm256_add_ps(i1, _mm256_add_ps(_mm256_mul_ps(h_r1, x_i1), _mm256_mul_ps(h_i1, x_r1)));
    }
    _mm256_storeu_ps(ar + b, r0);
    _mm256_storeu_ps(ai + b, i0);
    _mm256_storeu_ps(ar + b + 8, r1);
    _mm256_storeu_ps(ai + b + 8, i1);
  }
  for (; b + 8 <= to; b += 8) {
    __m256 r = _mm256_setzero_ps(), i = _mm256_setzero_ps();
    for (std::uint32_t q = 0; q < count; ++q) {
      const SpectrumPair& p = pairs[q];
      const __m256 h_r = _mm256_loadu_ps(p.hr + b), h_i = _mm256_loadu_ps(p.hi + b);
      const __m256 x_r = _mm256_loadu_ps(p.xr + b), x_i = _mm256_loadu_ps(p.xi + b);
      r = _mm256_add_ps(r, _mm256_sub_ps(_mm256_mul_ps(h_r, x_r), _mm256_mul_ps(h_i, x_i)));
      i = _mm256_add_ps(i, _mm256_add_ps(_mm256_mul_ps(h_r, x_i), _mm256_mul_ps(h_i, x_r)));
    }
    _mm256_storeu_ps(ar + b, r);
    _mm256_storeu_ps(ai + b, i);
  }
  macs_tail(pairs, count, ar, ai, b, to);
}
#endif

MultiplyAccumulateMany choose_macs() {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx")) return macs_avx;
#endif
  return macs_sse;
}

const MultiplyAccumulateMany kMacs = choose_macs();

MultiplyAccumulate choose_mac() {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_cpu_init();  // may run before the runtime's own start-up code
  if (__builtin_cpu_supports("avx")) return mac_avx;
#endif
  return mac_sse;
}

const MultiplyAccumulate kMac = choose_mac();

// i mod k for i < 2 k: the rings' slots are worked out every block, and a
// division there costs tens of cycles each time.
inline std::uint32_t ring_slot(std::uint32_t i, std::uint32_t k) { return i >= k ? i - k : i; }

bool all_zero(const float* x, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != 0.0f) return false;
  }
  return true;
}

// out += add and copy = in over n samples, four distinct arrays.
void add_and_copy(const float* __restrict add, float* __restrict out, const float* __restrict in,
                  float* __restrict copy, std::uint32_t n) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_loadu_ps(add + i)));
    _mm_storeu_ps(copy + i, _mm_loadu_ps(in + i));
  }
#endif
  for (; i < n; ++i) {
    out[i] += add[i];
    copy[i] = in[i];
  }
}

// The spectra of the impulse's partitions of `p` samples (real frames of 2 P).
void impulse_spectra(const RealFft& plan, const ImpulseView& impulse, std::size_t offset, std::size_t length,
                     std::uint32_t p, std::uint32_t k_count, float* re, float* im) {
  const std::uint32_t bins = p + 1;
  // Each partition zero-padded to 2 P, transformed straight into its slot.
  std::vector<float> frame(2 * std::size_t{p}, 0.0f);
  for (std::uint32_t k = 0; k < k_count; ++k) {
    const std::size_t from = std::size_t{k} * p;
    const std::size_t to = std::min(length, from + p);
    for (std::size_t i = from; i < to; ++i) frame[i - from] = impulse[offset + i];
    std::fill(frame.begin() + std::ptrdiff_t(to - from), frame.begin() + p, 0.0f);
    plan.forward(frame.data(), re + std::size_t{k} * bins, im + std::size_t{k} * bins);
  }
}

}  // namespace

// ---- The first stage ----

ConvolverFirstStage::ConvolverFirstStage(const ImpulseView& impulse, std::size_t from, std::size_t length)
    : k_(static_cast<std::uint32_t>((length + kPartition - 1) / kPartition)) {
  constexpr std::uint32_t bins = kPartition + 1;
  // Each partition, zero-padded to 128 samples, transformed into its slot.
  spectrum_re_.resize(std::size_t{k_} * bins);
  spectrum_im_.resize(std::size_t{k_} * bins);
  alignas(32) std::array<float, kPartition> part{}, zeros{};
  for (std::uint32_t k = 0; k < k_; ++k) {
    const std::size_t at = std::size_t{k} * kPartition;
    const std::size_t end = std::min(length, at + kPartition);
    part.fill(0.0f);
    for (std::size_t i = at; i < end; ++i) part[i - at] = impulse[from + i];
    rfft128_forward(part.data(), zeros.data(), spectrum_re_.data() + std::size_t{k} * bins,
                    spectrum_im_.data() + std::size_t{k} * bins);
  }
  history_re_.assign(std::size_t{k_} * bins, 0.0f);
  history_im_.assign(std::size_t{k_} * bins, 0.0f);
  silent_.assign(k_, 1);
  previous_.assign(kPartition, 0.0f);
  current_.assign(kPartition, 0.0f);
  tail_.assign(kPartition, 0.0f);
  acc_re_.assign(bins, 0.0f);
  acc_im_.assign(bins, 0.0f);
  pairs_.resize(k_);
  reset();
}

void ConvolverFirstStage::reset() {
  std::fill(previous_.begin(), previous_.end(), 0.0f);
  std::fill(current_.begin(), current_.end(), 0.0f);
  std::fill(acc_re_.begin(), acc_re_.end(), 0.0f);
  std::fill(acc_im_.begin(), acc_im_.end(), 0.0f);
  std::fill(silent_.begin(), silent_.end(), std::uint8_t{1});
  newest_ = input_count_ = 0;
  acc_silent_ = true;
  tail_ready_ = false;
}

// The newest frame (previous and current partition) transformed into the
// next ring slot, whose old spectrum no sum needs any more.
void ConvolverFirstStage::transform_frame() {
  constexpr std::uint32_t bins = kPartition + 1;
  newest_ = ring_slot(newest_ + 1, k_);
  const bool silent = all_zero(previous_.data(), kPartition) && all_zero(current_.data(), kPartition);
  if (!silent)
    rfft128_forward(previous_.data(), current_.data(), history_re_.data() + std::size_t{newest_} * bins,
                    history_im_.data() + std::size_t{newest_} * bins);
  std::swap(previous_, current_);
  silent_[newest_] = silent ? 1 : 0;
}

// Partitions 1 ... K-1 of the next partition's output, from the ring.
void ConvolverFirstStage::next_accumulator() {
  constexpr std::uint32_t bins = kPartition + 1;
  std::uint32_t count = 0;
  for (std::uint32_t k = 1; k < k_; ++k) {
    const std::uint32_t slot = ring_slot(newest_ + k_ + 1 - k, k_);
    if (silent_[slot]) continue;
    pairs_[count++] = {spectrum_re_.data() + std::size_t{k} * bins, spectrum_im_.data() + std::size_t{k} * bins,
                       history_re_.data() + std::size_t{slot} * bins, history_im_.data() + std::size_t{slot} * bins};
  }
  acc_silent_ = count == 0;
  if (acc_silent_) {
    std::fill(acc_re_.begin(), acc_re_.end(), 0.0f);
    std::fill(acc_im_.begin(), acc_im_.end(), 0.0f);
  } else {
    kMacs(pairs_.data(), count, acc_re_.data(), acc_im_.data(), 0, bins);
  }
  tail_ready_ = false;
}

void ConvolverFirstStage::end_partition() {
  input_count_ = 0;
  transform_frame();
  next_accumulator();
}

float ConvolverFirstStage::partial(float x) {
  if (!tail_ready_) {
    // Only the last P samples of the frame are kept (overlap-save).
    if (acc_silent_) std::fill(tail_.begin(), tail_.end(), 0.0f);
    else rfft128_inverse_tail(acc_re_.data(), acc_im_.data(), tail_.data());
    tail_ready_ = true;
  }
  const float y = tail_[input_count_];
  current_[input_count_++] = x;
  if (input_count_ == kPartition) end_partition();
  return y;
}

void ConvolverFirstStage::whole(const float* in, float* out) {
  constexpr std::uint32_t bins = kPartition + 1;
  std::copy_n(in, kPartition, current_.begin());
  transform_frame();
  if (!silent_[newest_]) {
    kMac(spectrum_re_.data(), spectrum_im_.data(), history_re_.data() + std::size_t{newest_} * bins,
         history_im_.data() + std::size_t{newest_} * bins, acc_re_.data(), acc_im_.data(), bins);
    acc_silent_ = false;
  }
  if (acc_silent_) std::fill_n(out, kPartition, 0.0f);
  else rfft128_inverse_tail(acc_re_.data(), acc_im_.data(), out);
  next_accumulator();
}

// ---- The larger stages ----

// Each of a stage's four arrays in its store starts on a 64-byte line.
std::size_t ConvolverStage::store_floats(std::uint32_t partition, std::size_t length) {
  const std::size_t k = (length + partition - 1) / partition;
  return 4 * ((k * (partition + 1) + 15) / 16 * 16);
}

ConvolverStage::ConvolverStage(std::uint32_t partition, const ImpulseView& impulse, std::size_t from,
                               std::size_t length, bool immediate, float* store)
    : plan_(shared_plan(2 * partition)),
      immediate_(immediate),
      p_(partition),
      b_(partition + 1),
      k_(static_cast<std::uint32_t>((length + partition - 1) / partition)),
      lg_(plan_->half().pass_steps()) {
  const std::size_t run = store_floats(partition, length) / 4;
  spectrum_re_ = store;
  spectrum_im_ = store + run;
  history_re_ = store + 2 * run;
  history_im_ = store + 3 * run;
  impulse_spectra(*plan_, impulse, from, length, p_, k_, spectrum_re_, spectrum_im_);
  silent_.assign(k_, 1);
  previous_.assign(p_, 0.0f);
  current_.assign(p_, 0.0f);
  acc_re_.assign(b_, 0.0f);
  acc_im_.assign(b_, 0.0f);
  output_[0].assign(p_, 0.0f);
  output_[1].assign(p_, 0.0f);
  pairs_.resize(k_);
  reset();
}

void ConvolverStage::reset() {
  std::fill(previous_.begin(), previous_.end(), 0.0f);
  std::fill(current_.begin(), current_.end(), 0.0f);
  std::fill(acc_re_.begin(), acc_re_.end(), 0.0f);
  std::fill(acc_im_.begin(), acc_im_.end(), 0.0f);
  std::fill(output_[0].begin(), output_[0].end(), 0.0f);
  std::fill(output_[1].begin(), output_[1].end(), 0.0f);
  std::fill(silent_.begin(), silent_.end(), std::uint8_t{1});
  newest_ = input_count_ = 0;
  read_buffer_ = read_position_ = 0;
  write_buffer_ = 1;
  steps_due_ = steps_done_ = 0;
  spread_ = p_ - 1;
  next_goal_at_ = p_;
  frame_silent_ = acc_silent_ = true;
}

void ConvolverStage::run_step() {
  const std::uint32_t s = steps_done_++;
  // Steps: load, the passes (in pairs), untangle, store, K products, load
  // the inverse, its passes, and two unloads of half the output each. The
  // forward transform runs in the ring slot it ends in (the oldest, which
  // this period's sum no longer needs), the inverse in the sum's arrays. A
  // silent frame skips its transform, a silent slot its product, a silent
  // sum its inverse.
  const FftPlan& half = plan_->half();
  const std::uint32_t f = lg_;  // pass steps of one transform
  if (s <= f + 1) {
    // Step 0, the load, is done when the block completes.
    if (frame_silent_ || s == 0) return;
    const std::size_t slot = std::size_t{ring_slot(newest_ + 1, k_)} * b_;
    if (s <= f) half.dif_pass_step(history_re_ + slot, history_im_ + slot, s - 1);
    else plan_->untangle(history_re_ + slot, history_im_ + slot);
  } else if (s == f + 2) {
    newest_ = ring_slot(newest_ + 1, k_);
    silent_[newest_] = frame_silent_ ? 1 : 0;
    // The products of the K steps that follow: partition k with slot
    // newest - k, for the slots that hold sound; each step takes a share of
    // the bins for all of them.
    pair_count_ = 0;
    for (std::uint32_t k = 0; k < k_; ++k) {
      const std::uint32_t slot = ring_slot(newest_ + k_ - k, k_);
      if (silent_[slot]) continue;
      pairs_[pair_count_++] = {spectrum_re_ + std::size_t{k} * b_, spectrum_im_ + std::size_t{k} * b_,
                               history_re_ + std::size_t{slot} * b_, history_im_ + std::size_t{slot} * b_};
    }
    acc_silent_ = pair_count_ == 0;
  } else if (s < f + 3 + k_) {
    if (acc_silent_) return;
    const std::uint32_t k = s - (f + 3);
    const std::uint32_t share = ((b_ + k_ - 1) / k_ + 15) / 16 * 16;
    const std::uint32_t from = std::min(b_, k * share), to = k + 1 == k_ ? b_ : std::min(b_, from + share);
    if (from < to) kMacs(pairs_.data(), pair_count_, acc_re_.data(), acc_im_.data(), from, to);
  } else if (s < 2 * f + 4 + k_) {
    if (acc_silent_) return;
    if (s == f + 3 + k_) plan_->load_inverse(acc_re_.data(), acc_im_.data(), acc_re_.data(), acc_im_.data());
    else half.pass_step(acc_re_.data(), acc_im_.data(), s - (f + 4 + k_));
  } else {
    // Only the last P samples of the frame are kept (overlap-save).
    const std::uint32_t quarter = p_ / 2;
    const std::uint32_t from = s == 2 * f + 4 + k_ ? 0 : quarter;
    float* out = output_[write_buffer_].data() + from;
    if (acc_silent_) std::fill_n(out, quarter, 0.0f);
    else plan_->unload_inverse(acc_re_.data(), acc_im_.data(), p_ + from, quarter, out);
  }
}

void ConvolverStage::block_end() {
  while (steps_done_ < steps_due_) run_step();
  frame_silent_ = all_zero(previous_.data(), p_) && all_zero(current_.data(), p_);
  if (!frame_silent_) {
    const std::size_t slot = std::size_t{ring_slot(newest_ + 1, k_)} * b_;
    plan_->load(previous_.data(), current_.data(), history_re_ + slot, history_im_ + slot);
  }
  std::swap(previous_, current_);
  write_buffer_ = read_buffer_;
  steps_due_ = k_ + 2 * lg_ + 6;
  read_position_ = 0;
  steps_done_ = 0;
  spread_ = p_ - 1;
  next_goal_at_ = p_;
  if (immediate_) {
    // The whole period's work now, into the buffer the next period reads.
    while (steps_done_ < steps_due_) run_step();
  } else {
    read_buffer_ = 1 - read_buffer_;
  }
}

void ConvolverStage::process(const float* in, float* out, std::uint32_t n) {
  while (n > 0) {
    const std::uint32_t seg = std::min(n, p_ - input_count_);
    const float* o = output_[read_buffer_].data() + read_position_;
    float* c = current_.data() + input_count_;
    if (seg == 1) {
      // The IR player's one sample a call, without a loop's set-up.
      out[0] += o[0];
      c[0] = in[0];
    } else {
      add_and_copy(o, out, in, c, seg);
    }
    input_count_ += seg;
    read_position_ += seg;
    if (steps_done_ < steps_due_) {
      // Spread evenly: after m of P samples, ceil(due * m / P) steps are
      // done, that is one more each time due * m + P - 1 passes a multiple of P.
      spread_ += std::uint64_t{steps_due_} * seg;
      while (spread_ >= next_goal_at_ && steps_done_ < steps_due_) {
        next_goal_at_ += p_;
        run_step();
      }
    }
    if (input_count_ == p_) {
      input_count_ = 0;
      block_end();
    }
    in += seg;
    out += seg;
    n -= seg;
  }
}

// ---- The convolver ----

Convolver::Convolver() = default;

namespace {

// The impulse's length once trailing exact zeros are trimmed, and the stages
// that cover it.
struct Layout {
  struct Span {
    const StageRow* row;
    std::size_t start, length;
  };
  std::size_t length = 0;
  std::size_t first_length = 0;  // of the 64-sample stage; 0 without one
  std::array<Span, kStages.size()> stages{};
  std::size_t count = 0;
};

Layout layout_of(const ImpulseView& impulse) {
  Layout layout;
  std::size_t length = impulse.length;
  // NaN compares unequal to zero, so it stops the trimming as a non-zero would.
  while (length > 0 && impulse[length - 1] == 0.0f) --length;
  layout.length = length;
  if (length <= Convolver::kHead) return layout;
  const bool mid = length > kMidFrom && length <= kMidTo;
  const StageRow* table = mid ? kMidStages.data() : kStages.data();
  std::size_t rows = mid ? kMidStages.size() : length > kLastStageFrom ? kStages.size() : kStages.size() - 1;
  while (rows > 0 && length <= table[rows - 1].start + kFewestPartitions * table[rows - 1].partition) --rows;
  layout.first_length = rows > 0 ? std::min(length, kFirstEnd) : length;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::size_t start = table[row].start;
    if (start >= length) break;
    const std::size_t end = row + 1 < rows ? std::min(length, table[row + 1].start) : length;
    layout.stages[layout.count++] = {&table[row], start, end - start};
  }
  return layout;
}

}  // namespace

std::size_t Convolver::store_floats(const ImpulseView& impulse) {
  const Layout layout = layout_of(impulse);
  std::size_t floats = 0;
  for (std::size_t s = 0; s < layout.count; ++s)
    floats += ConvolverStage::store_floats(layout.stages[s].row->partition, layout.stages[s].length);
  return floats;
}

void Convolver::build(const ImpulseView& impulse) {
  tramsel::platform::memory::ResidentFloats store(store_floats(impulse));
  build(impulse, store.data());
  store_ = std::move(store);
}

void Convolver::build(const ImpulseView& impulse, float* store) {
  const Layout layout = layout_of(impulse);
  first_.clear();
  stages_.clear();
  store_ = {};
  head_.fill(0.0f);
  if (layout.length == 0) {
    active_ = false;
    reset();
    return;
  }
  const std::size_t head = std::min<std::size_t>(layout.length, kHead);
  for (std::size_t j = 0; j < head; ++j) head_[kHead - 1 - j] = impulse[j];
  if (layout.first_length > 0) first_.emplace_back(impulse, 0, layout.first_length);
  stages_.reserve(layout.count);
  for (std::size_t s = 0; s < layout.count; ++s) {
    const Layout::Span& span = layout.stages[s];
    stages_.emplace_back(span.row->partition, impulse, span.start, span.length, span.row->immediate, store);
    store += ConvolverStage::store_floats(span.row->partition, span.length);
  }
  active_ = true;
  reset();
}

void Convolver::push_history(const float* in, std::uint32_t n) {
  if (n == 1) {
    const float x = in[0];
    position_ = (position_ + 1) % kHead;
    history_[position_] = x;
    history_[position_ + kHead] = x;
    zeros_ = x == 0.0f ? std::min(zeros_ + 1, kHead) : 0;
    return;
  }
  // NaN compares unequal to zero and counts as sound.
  std::uint32_t trailing = 0;
  while (trailing < n && in[n - 1 - trailing] == 0.0f) ++trailing;
  zeros_ = std::min(trailing == n ? zeros_ + n : trailing, kHead);
  // Only the last kHead samples stay; sample i goes to slot position + 1 + i.
  if (n > kHead) {
    position_ = static_cast<std::uint32_t>((position_ + n - kHead) % kHead);
    in += n - kHead;
    n = kHead;
  }
  const std::uint32_t first = std::min(n, kHead - 1 - position_);
  std::copy_n(in, first, history_.begin() + position_ + 1);
  std::copy_n(in, first, history_.begin() + position_ + 1 + kHead);
  std::copy_n(in + first, n - first, history_.begin());
  std::copy_n(in + first, n - first, history_.begin() + kHead);
  position_ = (position_ + n) % kHead;
}

float Convolver::head(float x) {
  push_history(&x, 1);
  if (zeros_ >= kHead) return 0.0f;
  // The head's dot product, eight lanes at a time.
  const float* h = head_.data();
  const float* in = history_.data() + position_ + 1;
  float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
#if defined(__SSE2__)
  // Two sets of eight lanes for alternate steps, so that consecutive adds do
  // not wait on each other.
  __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps(), c = _mm_setzero_ps(), d = _mm_setzero_ps();
  for (std::uint32_t k = 0; k < kHead; k += 16) {
    a = _mm_add_ps(a, _mm_mul_ps(_mm_load_ps(h + k), _mm_loadu_ps(in + k)));
    b = _mm_add_ps(b, _mm_mul_ps(_mm_load_ps(h + k + 4), _mm_loadu_ps(in + k + 4)));
    c = _mm_add_ps(c, _mm_mul_ps(_mm_load_ps(h + k + 8), _mm_loadu_ps(in + k + 8)));
    d = _mm_add_ps(d, _mm_mul_ps(_mm_load_ps(h + k + 12), _mm_loadu_ps(in + k + 12)));
  }
  _mm_storeu_ps(lanes, _mm_add_ps(a, c));
  _mm_storeu_ps(lanes + 4, _mm_add_ps(b, d));
#else
  for (std::uint32_t k = 0; k < kHead; k += 8) {
    for (int l = 0; l < 8; ++l) lanes[l] += h[k + l] * in[k + l];
  }
#endif
  return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
}

void Convolver::process(const float* in, float* out, std::size_t n) {
  if (!active_) {
    std::fill_n(out, n, 0.0f);
    return;
  }
  constexpr std::uint32_t kPart = ConvolverFirstStage::kPartition;
  std::size_t i = 0;
  while (i < n) {
    std::uint32_t seg;
    if (first_.empty()) {
      // A short impulse: the head is all of it.
      seg = static_cast<std::uint32_t>(std::min<std::size_t>(n - i, kPart));
      for (std::uint32_t j = 0; j < seg; ++j) out[i + j] = head(in[i + j]);
    } else {
      ConvolverFirstStage& first = first_.front();
      const std::uint32_t at = first.position();
      if (at == 0 && n - i >= kPart) {
        // A whole partition: the first stage's transform covers the head too.
        seg = kPart;
        first.whole(in + i, out + i);
        push_history(in + i, seg);
      } else {
        seg = static_cast<std::uint32_t>(std::min<std::size_t>(n - i, kPart - at));
        for (std::uint32_t j = 0; j < seg; ++j) {
          const float x = in[i + j];
          const float h = head(x);
          out[i + j] = h + first.partial(x);
        }
      }
      for (auto& stage : stages_) stage.process(in + i, out + i, seg);
    }
    i += seg;
  }
}

void Convolver::reset() {
  history_.fill(0.0f);
  position_ = 0;
  zeros_ = kHead;
  for (auto& stage : first_) stage.reset();
  for (auto& stage : stages_) stage.reset();
}

ConvolverPair make_convolver_pair(const std::vector<float>& left, const std::vector<float>& right) {
  const std::vector<float>& r = right.empty() ? left : right;
  return make_convolver_pair(ImpulseView{left.data(), left.size()}, ImpulseView{r.data(), r.size()});
}

ConvolverPair make_convolver_pair(const ImpulseView& left, const ImpulseView& right) {
  // One store for both: together they reach a large page sooner.
  const std::size_t floats = Convolver::store_floats(left);
  ConvolverPair pair;
  pair.store = tramsel::platform::memory::ResidentFloats(floats + Convolver::store_floats(right));
  pair.left.build(left, pair.store.data());
  pair.right.build(right, pair.store.data() + floats);
  return pair;
}

}  // namespace caverla::ir
