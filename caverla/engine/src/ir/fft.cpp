#include "caverla/engine/src/ir/fft.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace caverla::ir {

FftPlan::FftPlan(std::uint32_t size) : size_(size), log2_(0) {
  if (size < 4 || (size & (size - 1)) != 0) {
    throw std::invalid_argument("the FFT size must be a power of two");
  }
  while ((1u << log2_) < size) ++log2_;
  cos_.resize(size / 2);
  sin_.resize(size / 2);
  // Angles in single precision so that every plan of one size agrees bit for bit.
  for (std::uint32_t k = 0; k < size / 2; ++k) {
    float a = static_cast<float>(k) * -6.2831855f / static_cast<float>(size);
    cos_[k] = std::cos(a);
    sin_[k] = std::sin(a);
  }
  pass_cos_.resize(size);
  pass_sin_.resize(size);
  for (std::uint32_t h = 1; h < size; h *= 2) {
    const std::uint32_t stride = size / (2 * h);
    for (std::uint32_t i = 0; i < h; ++i) {
      pass_cos_[h - 1 + i] = cos_[stride * i];
      pass_sin_[h - 1 + i] = sin_[stride * i];
    }
  }
  reversed_.resize(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    std::uint32_t r = 0;
    for (std::uint32_t b = 0; b < log2_; ++b) {
      if (i & (1u << b)) r |= 1u << (log2_ - 1 - b);
    }
    reversed_[i] = r;
    if (i < r) {
      swaps_.push_back(i);
      swaps_.push_back(r);
    }
  }
}

namespace {

// Bits of a tile's row and column index in the blocked reordering.
constexpr std::uint32_t kTileBits = 4;
constexpr std::uint32_t kTile = 1u << kTileBits;

// Index i = (row a, middle b, column c) reverses to (rev c, rev b, rev a): the
// 16 x 16 tile of one middle value maps, transposed, onto the tile of the
// reversed middle value. Moving whole tiles through a small buffer reads and
// writes each cache line once; swapping element by element strides by powers
// of two and evicts its own lines in the large transforms.
#if !defined(__SSE2__)
constexpr std::uint32_t kReversed4[kTile] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
#endif

void permute_tiles(float* x, std::uint32_t log2n, const std::uint32_t* reversed) {
  const std::uint32_t middles = 1u << (log2n - 2 * kTileBits);
  const std::uint32_t row_stride = 1u << (log2n - kTileBits);
  alignas(16) float first[kTile * kTile], second[kTile * kTile];
  // Loads a tile already transposed and reversed: element (a, c) to (rev c, rev a).
  auto load = [&](const float* tile, float* buffer) {
#if defined(__SSE2__)
    // In 4 x 4 blocks: with a = 4 a1 + a0 and c = 4 c1 + c0, rev a is
    // 4 rev a0 + rev a1 (two-bit reversals), so rows a0, a0 + 8, a0 + 4 and
    // a0 + 12 of columns 4 c1 ... 4 c1 + 3, transposed, are four contiguous
    // runs of the destination.
    constexpr std::uint32_t kRev2[4] = {0, 2, 1, 3};
    for (std::uint32_t a0 = 0; a0 < 4; ++a0) {
      for (std::uint32_t c1 = 0; c1 < 4; ++c1) {
        __m128 v0 = _mm_loadu_ps(tile + a0 * row_stride + 4 * c1);
        __m128 v1 = _mm_loadu_ps(tile + (a0 + 8) * row_stride + 4 * c1);
        __m128 v2 = _mm_loadu_ps(tile + (a0 + 4) * row_stride + 4 * c1);
        __m128 v3 = _mm_loadu_ps(tile + (a0 + 12) * row_stride + 4 * c1);
        _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
        float* out = buffer + kRev2[c1] * kTile + 4 * kRev2[a0];
        _mm_storeu_ps(out, v0);
        _mm_storeu_ps(out + 8 * kTile, v1);
        _mm_storeu_ps(out + 4 * kTile, v2);
        _mm_storeu_ps(out + 12 * kTile, v3);
      }
    }
#else
    for (std::uint32_t a = 0; a < kTile; ++a) {
      const float* row = tile + a * row_stride;
      const std::uint32_t ra = kReversed4[a];
#pragma GCC unroll 16
      for (std::uint32_t c = 0; c < kTile; ++c) buffer[kReversed4[c] * kTile + ra] = row[c];
    }
#endif
  };
  auto store = [&](const float* buffer, float* tile) {
    for (std::uint32_t a = 0; a < kTile; ++a) std::copy_n(buffer + a * kTile, kTile, tile + a * row_stride);
  };
  for (std::uint32_t b = 0; b < middles; ++b) {
    // The middle bits reversed: the plan's reversal of b's position, shifted down.
    const std::uint32_t rb = reversed[b << kTileBits] >> kTileBits;
    if (rb < b) continue;
    float* tile_b = x + (b << kTileBits);
    float* tile_rb = x + (rb << kTileBits);
    load(tile_b, first);
    if (rb == b) {
      store(first, tile_b);
      continue;
    }
    load(tile_rb, second);
    store(first, tile_rb);
    store(second, tile_b);
  }
}

}  // namespace

void FftPlan::permute(float* re, float* im) const {
  // Below 8192 points both arrays stay in the first-level cache and the
  // plain swaps are quicker.
  if (log2_ >= 13) {
    permute_tiles(re, log2_, reversed_.data());
    permute_tiles(im, log2_, reversed_.data());
    return;
  }
  const std::uint32_t* pair = swaps_.data();
  const std::uint32_t* end = pair + swaps_.size();
  for (; pair != end; pair += 2) {
    std::swap(re[pair[0]], re[pair[1]]);
    std::swap(im[pair[0]], im[pair[1]]);
  }
}

namespace {

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define CAVERLA_FFT_AVX 1
// Eight butterflies at once where the processor has AVX. No fused
// multiply-add: every sum rounds exactly as in the four-wide and scalar forms.
bool has_avx() {
  __builtin_cpu_init();  // may run before the runtime's own start-up code
  return __builtin_cpu_supports("avx");
}
const bool kAvx = has_avx();

__attribute__((target("avx"))) void pass_avx(float* re, float* im, std::uint32_t size, std::uint32_t h,
                                             const float* wc, const float* ws) {
  for (std::uint32_t b = 0; b < size; b += 2 * h) {
    float* xr = re + b;
    float* xi = im + b;
    for (std::uint32_t i = 0; i < h; i += 8) {
      const __m256 wr = _mm256_loadu_ps(wc + i), wi = _mm256_loadu_ps(ws + i);
      const __m256 yr = _mm256_loadu_ps(xr + h + i), yi = _mm256_loadu_ps(xi + h + i);
      const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(wr, yr), _mm256_mul_ps(wi, yi));
      const __m256 ti = _mm256_add_ps(_mm256_mul_ps(wr, yi), _mm256_mul_ps(wi, yr));
      const __m256 ur = _mm256_loadu_ps(xr + i), ui = _mm256_loadu_ps(xi + i);
      _mm256_storeu_ps(xr + h + i, _mm256_sub_ps(ur, tr));
      _mm256_storeu_ps(xi + h + i, _mm256_sub_ps(ui, ti));
      _mm256_storeu_ps(xr + i, _mm256_add_ps(ur, tr));
      _mm256_storeu_ps(xi + i, _mm256_add_ps(ui, ti));
    }
  }
}

// kHalf, where it is not 0, is h known when compiling: the four quarters of
// a group then lie at fixed distances from one pointer, and the loop needs no
// register of its own for each of them (with them, GCC spills and reloads
// pointers every round).
template <std::uint32_t kHalf>
__attribute__((target("avx"))) void pass_pair_avx(float* re, float* im, std::uint32_t size, std::uint32_t half,
                                                  const float* c1, const float* s1, const float* c2,
                                                  const float* s2) {
  const std::uint32_t h = kHalf ? kHalf : half;
  const float* c3 = c2 + h;
  const float* s3 = s2 + h;
  for (std::uint32_t b = 0; b < size; b += 4 * h) {
    float* r = re + b;
    float* m = im + b;
    for (std::uint32_t i = 0; i < h; i += 8) {
      const __m256 w1r = _mm256_loadu_ps(c1 + i), w1i = _mm256_loadu_ps(s1 + i);
      __m256 x0r = _mm256_loadu_ps(r + i), x0i = _mm256_loadu_ps(m + i);
      __m256 x1r = _mm256_loadu_ps(r + h + i), x1i = _mm256_loadu_ps(m + h + i);
      __m256 x2r = _mm256_loadu_ps(r + 2 * h + i), x2i = _mm256_loadu_ps(m + 2 * h + i);
      __m256 x3r = _mm256_loadu_ps(r + 3 * h + i), x3i = _mm256_loadu_ps(m + 3 * h + i);
      __m256 tr = _mm256_sub_ps(_mm256_mul_ps(w1r, x1r), _mm256_mul_ps(w1i, x1i));
      __m256 ti = _mm256_add_ps(_mm256_mul_ps(w1r, x1i), _mm256_mul_ps(w1i, x1r));
      x1r = _mm256_sub_ps(x0r, tr), x1i = _mm256_sub_ps(x0i, ti);
      x0r = _mm256_add_ps(x0r, tr), x0i = _mm256_add_ps(x0i, ti);
      tr = _mm256_sub_ps(_mm256_mul_ps(w1r, x3r), _mm256_mul_ps(w1i, x3i));
      ti = _mm256_add_ps(_mm256_mul_ps(w1r, x3i), _mm256_mul_ps(w1i, x3r));
      x3r = _mm256_sub_ps(x2r, tr), x3i = _mm256_sub_ps(x2i, ti);
      x2r = _mm256_add_ps(x2r, tr), x2i = _mm256_add_ps(x2i, ti);
      const __m256 w2r = _mm256_loadu_ps(c2 + i), w2i = _mm256_loadu_ps(s2 + i);
      tr = _mm256_sub_ps(_mm256_mul_ps(w2r, x2r), _mm256_mul_ps(w2i, x2i));
      ti = _mm256_add_ps(_mm256_mul_ps(w2r, x2i), _mm256_mul_ps(w2i, x2r));
      _mm256_storeu_ps(r + 2 * h + i, _mm256_sub_ps(x0r, tr));
      _mm256_storeu_ps(m + 2 * h + i, _mm256_sub_ps(x0i, ti));
      _mm256_storeu_ps(r + i, _mm256_add_ps(x0r, tr));
      _mm256_storeu_ps(m + i, _mm256_add_ps(x0i, ti));
      const __m256 w3r = _mm256_loadu_ps(c3 + i), w3i = _mm256_loadu_ps(s3 + i);
      tr = _mm256_sub_ps(_mm256_mul_ps(w3r, x3r), _mm256_mul_ps(w3i, x3i));
      ti = _mm256_add_ps(_mm256_mul_ps(w3r, x3i), _mm256_mul_ps(w3i, x3r));
      _mm256_storeu_ps(r + 3 * h + i, _mm256_sub_ps(x1r, tr));
      _mm256_storeu_ps(m + 3 * h + i, _mm256_sub_ps(x1i, ti));
      _mm256_storeu_ps(r + h + i, _mm256_add_ps(x1r, tr));
      _mm256_storeu_ps(m + h + i, _mm256_add_ps(x1i, ti));
    }
  }
}

// A 4 x 4 transpose within each 128-bit half, as _MM_TRANSPOSE4_PS does.
__attribute__((target("avx"))) inline void transpose_halves(__m256& r0, __m256& r1, __m256& r2, __m256& r3) {
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
  const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
  r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
  r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
  r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// Passes 2 and 4 over eight groups of four at once (32 elements a round):
// the four-wide form's operations, lane for lane.
__attribute__((target("avx"))) void first_pass_pair_avx(float* re, float* im, std::uint32_t size) {
  for (std::uint32_t b = 0; b < size; b += 32) {
    __m256 r0 = _mm256_loadu_ps(re + b), r1 = _mm256_loadu_ps(re + b + 8);
    __m256 r2 = _mm256_loadu_ps(re + b + 16), r3 = _mm256_loadu_ps(re + b + 24);
    __m256 i0 = _mm256_loadu_ps(im + b), i1 = _mm256_loadu_ps(im + b + 8);
    __m256 i2 = _mm256_loadu_ps(im + b + 16), i3 = _mm256_loadu_ps(im + b + 24);
    transpose_halves(r0, r1, r2, r3);
    transpose_halves(i0, i1, i2, i3);
    const __m256 sr0 = _mm256_add_ps(r0, r1), si0 = _mm256_add_ps(i0, i1);
    const __m256 sr1 = _mm256_sub_ps(r0, r1), si1 = _mm256_sub_ps(i0, i1);
    const __m256 sr2 = _mm256_add_ps(r2, r3), si2 = _mm256_add_ps(i2, i3);
    const __m256 sr3 = _mm256_sub_ps(r2, r3), si3 = _mm256_sub_ps(i2, i3);
    r0 = _mm256_add_ps(sr0, sr2), i0 = _mm256_add_ps(si0, si2);
    r2 = _mm256_sub_ps(sr0, sr2), i2 = _mm256_sub_ps(si0, si2);
    r1 = _mm256_add_ps(sr1, si3), i1 = _mm256_sub_ps(si1, sr3);
    r3 = _mm256_sub_ps(sr1, si3), i3 = _mm256_add_ps(si1, sr3);
    transpose_halves(r0, r1, r2, r3);
    transpose_halves(i0, i1, i2, i3);
    _mm256_storeu_ps(re + b, r0), _mm256_storeu_ps(re + b + 8, r1);
    _mm256_storeu_ps(re + b + 16, r2), _mm256_storeu_ps(re + b + 24, r3);
    _mm256_storeu_ps(im + b, i0), _mm256_storeu_ps(im + b + 8, i1);
    _mm256_storeu_ps(im + b + 16, i2), _mm256_storeu_ps(im + b + 24, i3);
  }
}

// Four floats of block b in the lower half and of block b + 16 in the upper.
__attribute__((target("avx"))) inline __m256 load_two(const float* x) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(x)), _mm_loadu_ps(x + 16), 1);
}
__attribute__((target("avx"))) inline void store_two(float* x, __m256 v) {
  _mm_storeu_ps(x, _mm256_castps256_ps128(v));
  _mm_storeu_ps(x + 16, _mm256_extractf128_ps(v, 1));
}

// Passes 8 and 16 (h = 4) over two 16-element blocks at once.
__attribute__((target("avx"))) void pass_pair_h4_avx(float* re, float* im, std::uint32_t size, const float* c1,
                                                     const float* s1, const float* c2, const float* s2) {
  const __m256 w1r = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(c1));
  const __m256 w1i = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(s1));
  const __m256 w2r = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(c2));
  const __m256 w2i = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(s2));
  const __m256 w3r = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(c2 + 4));
  const __m256 w3i = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(s2 + 4));
  for (std::uint32_t b = 0; b < size; b += 32) {
    float* r = re + b;
    float* m = im + b;
    __m256 x0r = load_two(r), x0i = load_two(m);
    __m256 x1r = load_two(r + 4), x1i = load_two(m + 4);
    __m256 x2r = load_two(r + 8), x2i = load_two(m + 8);
    __m256 x3r = load_two(r + 12), x3i = load_two(m + 12);
    __m256 tr = _mm256_sub_ps(_mm256_mul_ps(w1r, x1r), _mm256_mul_ps(w1i, x1i));
    __m256 ti = _mm256_add_ps(_mm256_mul_ps(w1r, x1i), _mm256_mul_ps(w1i, x1r));
    x1r = _mm256_sub_ps(x0r, tr), x1i = _mm256_sub_ps(x0i, ti);
    x0r = _mm256_add_ps(x0r, tr), x0i = _mm256_add_ps(x0i, ti);
    tr = _mm256_sub_ps(_mm256_mul_ps(w1r, x3r), _mm256_mul_ps(w1i, x3i));
    ti = _mm256_add_ps(_mm256_mul_ps(w1r, x3i), _mm256_mul_ps(w1i, x3r));
    x3r = _mm256_sub_ps(x2r, tr), x3i = _mm256_sub_ps(x2i, ti);
    x2r = _mm256_add_ps(x2r, tr), x2i = _mm256_add_ps(x2i, ti);
    tr = _mm256_sub_ps(_mm256_mul_ps(w2r, x2r), _mm256_mul_ps(w2i, x2i));
    ti = _mm256_add_ps(_mm256_mul_ps(w2r, x2i), _mm256_mul_ps(w2i, x2r));
    store_two(r + 8, _mm256_sub_ps(x0r, tr));
    store_two(m + 8, _mm256_sub_ps(x0i, ti));
    store_two(r, _mm256_add_ps(x0r, tr));
    store_two(m, _mm256_add_ps(x0i, ti));
    tr = _mm256_sub_ps(_mm256_mul_ps(w3r, x3r), _mm256_mul_ps(w3i, x3i));
    ti = _mm256_add_ps(_mm256_mul_ps(w3r, x3i), _mm256_mul_ps(w3i, x3r));
    store_two(r + 12, _mm256_sub_ps(x1r, tr));
    store_two(m + 12, _mm256_sub_ps(x1i, ti));
    store_two(r + 4, _mm256_add_ps(x1r, tr));
    store_two(m + 4, _mm256_add_ps(x1i, ti));
  }
}

// Decimation in frequency, half-sizes 8 and 4, over two 16-element blocks at once.
__attribute__((target("avx"))) void dif_pass_pair_q4_avx(float* re, float* im, std::uint32_t size,
                                                         const float* c1, const float* s1, const float* c2,
                                                         const float* s2) {
  const __m256 wa_r = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(c1));
  const __m256 wa_i = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(s1));
  const __m256 wb_r = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(c1 + 4));
  const __m256 wb_i = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(s1 + 4));
  const __m256 wr = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(c2));
  const __m256 wi = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(s2));
  for (std::uint32_t b = 0; b < size; b += 32) {
    float* r = re + b;
    float* m = im + b;
    const __m256 x0r = load_two(r), x0i = load_two(m);
    const __m256 x1r = load_two(r + 4), x1i = load_two(m + 4);
    const __m256 x2r = load_two(r + 8), x2i = load_two(m + 8);
    const __m256 x3r = load_two(r + 12), x3i = load_two(m + 12);
    const __m256 a0r = _mm256_add_ps(x0r, x2r), a0i = _mm256_add_ps(x0i, x2i);
    __m256 dr = _mm256_sub_ps(x0r, x2r), di = _mm256_sub_ps(x0i, x2i);
    const __m256 a2r = _mm256_sub_ps(_mm256_mul_ps(wa_r, dr), _mm256_mul_ps(wa_i, di));
    const __m256 a2i = _mm256_add_ps(_mm256_mul_ps(wa_r, di), _mm256_mul_ps(wa_i, dr));
    const __m256 a1r = _mm256_add_ps(x1r, x3r), a1i = _mm256_add_ps(x1i, x3i);
    dr = _mm256_sub_ps(x1r, x3r), di = _mm256_sub_ps(x1i, x3i);
    const __m256 a3r = _mm256_sub_ps(_mm256_mul_ps(wb_r, dr), _mm256_mul_ps(wb_i, di));
    const __m256 a3i = _mm256_add_ps(_mm256_mul_ps(wb_r, di), _mm256_mul_ps(wb_i, dr));
    store_two(r, _mm256_add_ps(a0r, a1r));
    store_two(m, _mm256_add_ps(a0i, a1i));
    dr = _mm256_sub_ps(a0r, a1r), di = _mm256_sub_ps(a0i, a1i);
    store_two(r + 4, _mm256_sub_ps(_mm256_mul_ps(wr, dr), _mm256_mul_ps(wi, di)));
    store_two(m + 4, _mm256_add_ps(_mm256_mul_ps(wr, di), _mm256_mul_ps(wi, dr)));
    store_two(r + 8, _mm256_add_ps(a2r, a3r));
    store_two(m + 8, _mm256_add_ps(a2i, a3i));
    dr = _mm256_sub_ps(a2r, a3r), di = _mm256_sub_ps(a2i, a3i);
    store_two(r + 12, _mm256_sub_ps(_mm256_mul_ps(wr, dr), _mm256_mul_ps(wi, di)));
    store_two(m + 12, _mm256_add_ps(_mm256_mul_ps(wr, di), _mm256_mul_ps(wi, dr)));
  }
}

// Decimation in frequency, half-sizes 2 and 1, eight groups of four at once.
__attribute__((target("avx"))) void last_dif_pass_pair_avx(float* re, float* im, std::uint32_t size) {
  for (std::uint32_t b = 0; b < size; b += 32) {
    __m256 r0 = _mm256_loadu_ps(re + b), r1 = _mm256_loadu_ps(re + b + 8);
    __m256 r2 = _mm256_loadu_ps(re + b + 16), r3 = _mm256_loadu_ps(re + b + 24);
    __m256 i0 = _mm256_loadu_ps(im + b), i1 = _mm256_loadu_ps(im + b + 8);
    __m256 i2 = _mm256_loadu_ps(im + b + 16), i3 = _mm256_loadu_ps(im + b + 24);
    transpose_halves(r0, r1, r2, r3);
    transpose_halves(i0, i1, i2, i3);
    const __m256 a0r = _mm256_add_ps(r0, r2), a0i = _mm256_add_ps(i0, i2);
    const __m256 a2r = _mm256_sub_ps(r0, r2), a2i = _mm256_sub_ps(i0, i2);
    const __m256 a1r = _mm256_add_ps(r1, r3), a1i = _mm256_add_ps(i1, i3);
    const __m256 a3r = _mm256_sub_ps(i1, i3), a3i = _mm256_sub_ps(r3, r1);
    r0 = _mm256_add_ps(a0r, a1r), i0 = _mm256_add_ps(a0i, a1i);
    r1 = _mm256_sub_ps(a0r, a1r), i1 = _mm256_sub_ps(a0i, a1i);
    r2 = _mm256_add_ps(a2r, a3r), i2 = _mm256_add_ps(a2i, a3i);
    r3 = _mm256_sub_ps(a2r, a3r), i3 = _mm256_sub_ps(a2i, a3i);
    transpose_halves(r0, r1, r2, r3);
    transpose_halves(i0, i1, i2, i3);
    _mm256_storeu_ps(re + b, r0), _mm256_storeu_ps(re + b + 8, r1);
    _mm256_storeu_ps(re + b + 16, r2), _mm256_storeu_ps(re + b + 24, r3);
    _mm256_storeu_ps(im + b, i0), _mm256_storeu_ps(im + b + 8, i1);
    _mm256_storeu_ps(im + b + 16, i2), _mm256_storeu_ps(im + b + 24, i3);
  }
}
#endif

}  // namespace

void FftPlan::pass(float* re, float* im, std::uint32_t a) const {
  // The first two passes have trivial twiddles (1, and 1 and -i).
  if (a == 2) {
    for (std::uint32_t b = 0; b < size_; b += 2) {
      const float tr = re[b + 1], ti = im[b + 1];
      re[b + 1] = re[b] - tr, im[b + 1] = im[b] - ti;
      re[b] += tr, im[b] += ti;
    }
    return;
  }
  if (a == 4) {
    for (std::uint32_t b = 0; b < size_; b += 4) {
      float tr = re[b + 2], ti = im[b + 2];
      re[b + 2] = re[b] - tr, im[b + 2] = im[b] - ti;
      re[b] += tr, im[b] += ti;
      tr = im[b + 3], ti = -re[b + 3];  // times -i
      re[b + 3] = re[b + 1] - tr, im[b + 3] = im[b + 1] - ti;
      re[b + 1] += tr, im[b + 1] += ti;
    }
    return;
  }
  const std::uint32_t h = a / 2;
  const float* wc = pass_cos_.data() + (h - 1);
  const float* ws = pass_sin_.data() + (h - 1);
#ifdef CAVERLA_FFT_AVX
  if (h >= 8 && kAvx) {
    pass_avx(re, im, size_, h, wc, ws);
    return;
  }
#endif
  for (std::uint32_t b = 0; b < size_; b += a) {
    float* xr = re + b;
    float* xi = im + b;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= h; i += 4) {
      const __m128 wr = _mm_loadu_ps(wc + i), wi = _mm_loadu_ps(ws + i);
      const __m128 yr = _mm_loadu_ps(xr + h + i), yi = _mm_loadu_ps(xi + h + i);
      const __m128 tr = _mm_sub_ps(_mm_mul_ps(wr, yr), _mm_mul_ps(wi, yi));
      const __m128 ti = _mm_add_ps(_mm_mul_ps(wr, yi), _mm_mul_ps(wi, yr));
      const __m128 ur = _mm_loadu_ps(xr + i), ui = _mm_loadu_ps(xi + i);
      _mm_storeu_ps(xr + h + i, _mm_sub_ps(ur, tr));
      _mm_storeu_ps(xi + h + i, _mm_sub_ps(ui, ti));
      _mm_storeu_ps(xr + i, _mm_add_ps(ur, tr));
      _mm_storeu_ps(xi + i, _mm_add_ps(ui, ti));
    }
#endif
    for (; i < h; ++i) {
      const float wr = wc[i], wi = ws[i];
      const float yr = xr[h + i], yi = xi[h + i];
      const float tr = wr * yr - wi * yi;
      const float ti = wr * yi + wi * yr;
      xr[h + i] = xr[i] - tr;
      xi[h + i] = xi[i] - ti;
      xr[i] += tr;
      xi[i] += ti;
    }
  }
}

void FftPlan::first_pass_pair(float* re, float* im) const {
  // Passes 2 and 4 together; the same operations as pass(2) then pass(4).
#ifdef CAVERLA_FFT_AVX
  if (size_ % 32 == 0 && kAvx) {
    first_pass_pair_avx(re, im, size_);
    return;
  }
#endif
  std::uint32_t b = 0;
#if defined(__SSE2__)
  // Four groups of four at once: transposed, lane j holds element j of each group.
  for (; b + 16 <= size_; b += 16) {
    __m128 r0 = _mm_loadu_ps(re + b), r1 = _mm_loadu_ps(re + b + 4);
    __m128 r2 = _mm_loadu_ps(re + b + 8), r3 = _mm_loadu_ps(re + b + 12);
    __m128 i0 = _mm_loadu_ps(im + b), i1 = _mm_loadu_ps(im + b + 4);
    __m128 i2 = _mm_loadu_ps(im + b + 8), i3 = _mm_loadu_ps(im + b + 12);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
    const __m128 sr0 = _mm_add_ps(r0, r1), si0 = _mm_add_ps(i0, i1);
    const __m128 sr1 = _mm_sub_ps(r0, r1), si1 = _mm_sub_ps(i0, i1);
    const __m128 sr2 = _mm_add_ps(r2, r3), si2 = _mm_add_ps(i2, i3);
    const __m128 sr3 = _mm_sub_ps(r2, r3), si3 = _mm_sub_ps(i2, i3);
    r0 = _mm_add_ps(sr0, sr2), i0 = _mm_add_ps(si0, si2);
    r2 = _mm_sub_ps(sr0, sr2), i2 = _mm_sub_ps(si0, si2);
    r1 = _mm_add_ps(sr1, si3), i1 = _mm_sub_ps(si1, sr3);
    r3 = _mm_sub_ps(sr1, si3), i3 = _mm_add_ps(si1, sr3);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
    _mm_storeu_ps(re + b, r0), _mm_storeu_ps(re + b + 4, r1);
    _mm_storeu_ps(re + b + 8, r2), _mm_storeu_ps(re + b + 12, r3);
    _mm_storeu_ps(im + b, i0), _mm_storeu_ps(im + b + 4, i1);
    _mm_storeu_ps(im + b + 8, i2), _mm_storeu_ps(im + b + 12, i3);
  }
#endif
  for (; b < size_; b += 4) {
    const float r0 = re[b] + re[b + 1], i0 = im[b] + im[b + 1];
    const float r1 = re[b] - re[b + 1], i1 = im[b] - im[b + 1];
    const float r2 = re[b + 2] + re[b + 3], i2 = im[b + 2] + im[b + 3];
    const float r3 = re[b + 2] - re[b + 3], i3 = im[b + 2] - im[b + 3];
    re[b] = r0 + r2, im[b] = i0 + i2;
    re[b + 2] = r0 - r2, im[b + 2] = i0 - i2;
    re[b + 1] = r1 + i3, im[b + 1] = i1 - r3;  // r3, i3 times -i
    re[b + 3] = r1 - i3, im[b + 3] = i1 + r3;
  }
}

void FftPlan::pass_pair(float* re, float* im, std::uint32_t a) const {
  // Passes a and 2a in one sweep over the arrays, which halves the memory
  // traffic of the large transforms; the arithmetic is that of the two passes.
  const std::uint32_t h = a / 2;
  const float* c1 = pass_cos_.data() + (h - 1);
  const float* s1 = pass_sin_.data() + (h - 1);
  const float* c2 = pass_cos_.data() + (a - 1);
  const float* s2 = pass_sin_.data() + (a - 1);
#ifdef CAVERLA_FFT_AVX
  if (h >= 8 && kAvx) {
    // The half-sizes the pairs of a = 8, 32, 128 ... take.
    switch (h) {
      case 16: pass_pair_avx<16>(re, im, size_, h, c1, s1, c2, s2); break;
      case 64: pass_pair_avx<64>(re, im, size_, h, c1, s1, c2, s2); break;
      case 256: pass_pair_avx<256>(re, im, size_, h, c1, s1, c2, s2); break;
      case 1024: pass_pair_avx<1024>(re, im, size_, h, c1, s1, c2, s2); break;
      default: pass_pair_avx<0>(re, im, size_, h, c1, s1, c2, s2); break;
    }
    return;
  }
  if (h == 4 && size_ % 32 == 0 && kAvx) {
    pass_pair_h4_avx(re, im, size_, c1, s1, c2, s2);
    return;
  }
#endif
  const float* c3 = c2 + h;
  const float* s3 = s2 + h;
  for (std::uint32_t b = 0; b < size_; b += 2 * a) {
    float* r = re + b;
    float* m = im + b;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= h; i += 4) {
      const __m128 w1r = _mm_loadu_ps(c1 + i), w1i = _mm_loadu_ps(s1 + i);
      __m128 x0r = _mm_loadu_ps(r + i), x0i = _mm_loadu_ps(m + i);
      __m128 x1r = _mm_loadu_ps(r + h + i), x1i = _mm_loadu_ps(m + h + i);
      __m128 x2r = _mm_loadu_ps(r + 2 * h + i), x2i = _mm_loadu_ps(m + 2 * h + i);
      __m128 x3r = _mm_loadu_ps(r + 3 * h + i), x3i = _mm_loadu_ps(m + 3 * h + i);
      __m128 tr = _mm_sub_ps(_mm_mul_ps(w1r, x1r), _mm_mul_ps(w1i, x1i));
      __m128 ti = _mm_add_ps(_mm_mul_ps(w1r, x1i), _mm_mul_ps(w1i, x1r));
      x1r = _mm_sub_ps(x0r, tr), x1i = _mm_sub_ps(x0i, ti);
      x0r = _mm_add_ps(x0r, tr), x0i = _mm_add_ps(x0i, ti);
      tr = _mm_sub_ps(_mm_mul_ps(w1r, x3r), _mm_mul_ps(w1i, x3i));
      ti = _mm_add_ps(_mm_mul_ps(w1r, x3i), _mm_mul_ps(w1i, x3r));
      x3r = _mm_sub_ps(x2r, tr), x3i = _mm_sub_ps(x2i, ti);
      x2r = _mm_add_ps(x2r, tr), x2i = _mm_add_ps(x2i, ti);
      const __m128 w2r = _mm_loadu_ps(c2 + i), w2i = _mm_loadu_ps(s2 + i);
      tr = _mm_sub_ps(_mm_mul_ps(w2r, x2r), _mm_mul_ps(w2i, x2i));
      ti = _mm_add_ps(_mm_mul_ps(w2r, x2i), _mm_mul_ps(w2i, x2r));
      _mm_storeu_ps(r + 2 * h + i, _mm_sub_ps(x0r, tr));
      _mm_storeu_ps(m + 2 * h + i, _mm_sub_ps(x0i, ti));
      _mm_storeu_ps(r + i, _mm_add_ps(x0r, tr));
      _mm_storeu_ps(m + i, _mm_add_ps(x0i, ti));
      const __m128 w3r = _mm_loadu_ps(c3 + i), w3i = _mm_loadu_ps(s3 + i);
      tr = _mm_sub_ps(_mm_mul_ps(w3r, x3r), _mm_mul_ps(w3i, x3i));
      ti = _mm_add_ps(_mm_mul_ps(w3r, x3i), _mm_mul_ps(w3i, x3r));
      _mm_storeu_ps(r + 3 * h + i, _mm_sub_ps(x1r, tr));
      _mm_storeu_ps(m + 3 * h + i, _mm_sub_ps(x1i, ti));
      _mm_storeu_ps(r + h + i, _mm_add_ps(x1r, tr));
      _mm_storeu_ps(m + h + i, _mm_add_ps(x1i, ti));
    }
#endif
    for (; i < h; ++i) {
      float x0r = r[i], x0i = m[i], x1r = r[h + i], x1i = m[h + i];
      float x2r = r[2 * h + i], x2i = m[2 * h + i], x3r = r[3 * h + i], x3i = m[3 * h + i];
      float tr = c1[i] * x1r - s1[i] * x1i, ti = c1[i] * x1i + s1[i] * x1r;
      x1r = x0r - tr, x1i = x0i - ti, x0r += tr, x0i += ti;
      tr = c1[i] * x3r - s1[i] * x3i, ti = c1[i] * x3i + s1[i] * x3r;
      x3r = x2r - tr, x3i = x2i - ti, x2r += tr, x2i += ti;
      tr = c2[i] * x2r - s2[i] * x2i, ti = c2[i] * x2i + s2[i] * x2r;
      r[2 * h + i] = x0r - tr, m[2 * h + i] = x0i - ti, r[i] = x0r + tr, m[i] = x0i + ti;
      tr = c3[i] * x3r - s3[i] * x3i, ti = c3[i] * x3i + s3[i] * x3r;
      r[3 * h + i] = x1r - tr, m[3 * h + i] = x1i - ti, r[h + i] = x1r + tr, m[h + i] = x1i + ti;
    }
  }
}

void FftPlan::pass_step(float* re, float* im, std::uint32_t step) const {
  if (step == 0) {
    first_pass_pair(re, im);
    return;
  }
  const std::uint32_t a = 2u << (2 * step);  // 8, 32, 128, ...
  if (2 * a <= size_) pass_pair(re, im, a);
  else pass(re, im, a);
}

// ---- Decimation in frequency ----
//
// A pass of half-size h: for each block of 2 h, u = x[i], v = x[h + i] become
// u + v and (u - v) w with w = e^(-2 pi i i / 2h), the twiddles of the
// decimation-in-time pass of the same size.

namespace {

#ifdef CAVERLA_FFT_AVX
__attribute__((target("avx"))) void dif_pass_avx(float* re, float* im, std::uint32_t size, std::uint32_t h,
                                                 const float* wc, const float* ws) {
  for (std::uint32_t b = 0; b < size; b += 2 * h) {
    float* xr = re + b;
    float* xi = im + b;
    for (std::uint32_t i = 0; i < h; i += 8) {
      const __m256 ur = _mm256_loadu_ps(xr + i), ui = _mm256_loadu_ps(xi + i);
      const __m256 vr = _mm256_loadu_ps(xr + h + i), vi = _mm256_loadu_ps(xi + h + i);
      const __m256 dr = _mm256_sub_ps(ur, vr), di = _mm256_sub_ps(ui, vi);
      const __m256 wr = _mm256_loadu_ps(wc + i), wi = _mm256_loadu_ps(ws + i);
      _mm256_storeu_ps(xr + i, _mm256_add_ps(ur, vr));
      _mm256_storeu_ps(xi + i, _mm256_add_ps(ui, vi));
      _mm256_storeu_ps(xr + h + i, _mm256_sub_ps(_mm256_mul_ps(wr, dr), _mm256_mul_ps(wi, di)));
      _mm256_storeu_ps(xi + h + i, _mm256_add_ps(_mm256_mul_ps(wr, di), _mm256_mul_ps(wi, dr)));
    }
  }
}

// Half-sizes 2q and q in one sweep; c1/s1 the twiddles of 2q, c2/s2 those of q.
// kQuarter as pass_pair_avx's kHalf.
template <std::uint32_t kQuarter>
__attribute__((target("avx"))) void dif_pass_pair_avx(float* re, float* im, std::uint32_t size,
                                                      std::uint32_t quarter, const float* c1, const float* s1,
                                                      const float* c2, const float* s2) {
  const std::uint32_t q = kQuarter ? kQuarter : quarter;
  for (std::uint32_t b = 0; b < size; b += 4 * q) {
    float* r = re + b;
    float* m = im + b;
    for (std::uint32_t i = 0; i < q; i += 8) {
      const __m256 x0r = _mm256_loadu_ps(r + i), x0i = _mm256_loadu_ps(m + i);
      const __m256 x1r = _mm256_loadu_ps(r + q + i), x1i = _mm256_loadu_ps(m + q + i);
      const __m256 x2r = _mm256_loadu_ps(r + 2 * q + i), x2i = _mm256_loadu_ps(m + 2 * q + i);
      const __m256 x3r = _mm256_loadu_ps(r + 3 * q + i), x3i = _mm256_loadu_ps(m + 3 * q + i);
      const __m256 a0r = _mm256_add_ps(x0r, x2r), a0i = _mm256_add_ps(x0i, x2i);
      __m256 dr = _mm256_sub_ps(x0r, x2r), di = _mm256_sub_ps(x0i, x2i);
      __m256 wr = _mm256_loadu_ps(c1 + i), wi = _mm256_loadu_ps(s1 + i);
      const __m256 a2r = _mm256_sub_ps(_mm256_mul_ps(wr, dr), _mm256_mul_ps(wi, di));
      const __m256 a2i = _mm256_add_ps(_mm256_mul_ps(wr, di), _mm256_mul_ps(wi, dr));
      const __m256 a1r = _mm256_add_ps(x1r, x3r), a1i = _mm256_add_ps(x1i, x3i);
      dr = _mm256_sub_ps(x1r, x3r), di = _mm256_sub_ps(x1i, x3i);
      wr = _mm256_loadu_ps(c1 + q + i), wi = _mm256_loadu_ps(s1 + q + i);
      const __m256 a3r = _mm256_sub_ps(_mm256_mul_ps(wr, dr), _mm256_mul_ps(wi, di));
      const __m256 a3i = _mm256_add_ps(_mm256_mul_ps(wr, di), _mm256_mul_ps(wi, dr));
      wr = _mm256_loadu_ps(c2 + i), wi = _mm256_loadu_ps(s2 + i);
      _mm256_storeu_ps(r + i, _mm256_add_ps(a0r, a1r));
      _mm256_storeu_ps(m + i, _mm256_add_ps(a0i, a1i));
      dr = _mm256_sub_ps(a0r, a1r), di = _mm256_sub_ps(a0i, a1i);
      _mm256_storeu_ps(r + q + i, _mm256_sub_ps(_mm256_mul_ps(wr, dr), _mm256_mul_ps(wi, di)));
      _mm256_storeu_ps(m + q + i, _mm256_add_ps(_mm256_mul_ps(wr, di), _mm256_mul_ps(wi, dr)));
      _mm256_storeu_ps(r + 2 * q + i, _mm256_add_ps(a2r, a3r));
      _mm256_storeu_ps(m + 2 * q + i, _mm256_add_ps(a2i, a3i));
      dr = _mm256_sub_ps(a2r, a3r), di = _mm256_sub_ps(a2i, a3i);
      _mm256_storeu_ps(r + 3 * q + i, _mm256_sub_ps(_mm256_mul_ps(wr, dr), _mm256_mul_ps(wi, di)));
      _mm256_storeu_ps(m + 3 * q + i, _mm256_add_ps(_mm256_mul_ps(wr, di), _mm256_mul_ps(wi, dr)));
    }
  }
}
#endif

// The scalar and four-wide forms of the pair, lane for lane the same
// operations as the eight-wide one.
void dif_pass_pair_narrow(float* re, float* im, std::uint32_t size, std::uint32_t q, const float* c1,
                          const float* s1, const float* c2, const float* s2) {
  for (std::uint32_t b = 0; b < size; b += 4 * q) {
    float* r = re + b;
    float* m = im + b;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= q; i += 4) {
      const __m128 x0r = _mm_loadu_ps(r + i), x0i = _mm_loadu_ps(m + i);
      const __m128 x1r = _mm_loadu_ps(r + q + i), x1i = _mm_loadu_ps(m + q + i);
      const __m128 x2r = _mm_loadu_ps(r + 2 * q + i), x2i = _mm_loadu_ps(m + 2 * q + i);
      const __m128 x3r = _mm_loadu_ps(r + 3 * q + i), x3i = _mm_loadu_ps(m + 3 * q + i);
      const __m128 a0r = _mm_add_ps(x0r, x2r), a0i = _mm_add_ps(x0i, x2i);
      __m128 dr = _mm_sub_ps(x0r, x2r), di = _mm_sub_ps(x0i, x2i);
      __m128 wr = _mm_loadu_ps(c1 + i), wi = _mm_loadu_ps(s1 + i);
      const __m128 a2r = _mm_sub_ps(_mm_mul_ps(wr, dr), _mm_mul_ps(wi, di));
      const __m128 a2i = _mm_add_ps(_mm_mul_ps(wr, di), _mm_mul_ps(wi, dr));
      const __m128 a1r = _mm_add_ps(x1r, x3r), a1i = _mm_add_ps(x1i, x3i);
      dr = _mm_sub_ps(x1r, x3r), di = _mm_sub_ps(x1i, x3i);
      wr = _mm_loadu_ps(c1 + q + i), wi = _mm_loadu_ps(s1 + q + i);
      const __m128 a3r = _mm_sub_ps(_mm_mul_ps(wr, dr), _mm_mul_ps(wi, di));
      const __m128 a3i = _mm_add_ps(_mm_mul_ps(wr, di), _mm_mul_ps(wi, dr));
      wr = _mm_loadu_ps(c2 + i), wi = _mm_loadu_ps(s2 + i);
      _mm_storeu_ps(r + i, _mm_add_ps(a0r, a1r));
      _mm_storeu_ps(m + i, _mm_add_ps(a0i, a1i));
      dr = _mm_sub_ps(a0r, a1r), di = _mm_sub_ps(a0i, a1i);
      _mm_storeu_ps(r + q + i, _mm_sub_ps(_mm_mul_ps(wr, dr), _mm_mul_ps(wi, di)));
      _mm_storeu_ps(m + q + i, _mm_add_ps(_mm_mul_ps(wr, di), _mm_mul_ps(wi, dr)));
      _mm_storeu_ps(r + 2 * q + i, _mm_add_ps(a2r, a3r));
      _mm_storeu_ps(m + 2 * q + i, _mm_add_ps(a2i, a3i));
      dr = _mm_sub_ps(a2r, a3r), di = _mm_sub_ps(a2i, a3i);
      _mm_storeu_ps(r + 3 * q + i, _mm_sub_ps(_mm_mul_ps(wr, dr), _mm_mul_ps(wi, di)));
      _mm_storeu_ps(m + 3 * q + i, _mm_add_ps(_mm_mul_ps(wr, di), _mm_mul_ps(wi, dr)));
    }
#endif
    for (; i < q; ++i) {
      const float x0r = r[i], x0i = m[i], x1r = r[q + i], x1i = m[q + i];
      const float x2r = r[2 * q + i], x2i = m[2 * q + i], x3r = r[3 * q + i], x3i = m[3 * q + i];
      const float a0r = x0r + x2r, a0i = x0i + x2i;
      float dr = x0r - x2r, di = x0i - x2i;
      const float a2r = c1[i] * dr - s1[i] * di, a2i = c1[i] * di + s1[i] * dr;
      const float a1r = x1r + x3r, a1i = x1i + x3i;
      dr = x1r - x3r, di = x1i - x3i;
      const float a3r = c1[q + i] * dr - s1[q + i] * di, a3i = c1[q + i] * di + s1[q + i] * dr;
      r[i] = a0r + a1r, m[i] = a0i + a1i;
      dr = a0r - a1r, di = a0i - a1i;
      r[q + i] = c2[i] * dr - s2[i] * di, m[q + i] = c2[i] * di + s2[i] * dr;
      r[2 * q + i] = a2r + a3r, m[2 * q + i] = a2i + a3i;
      dr = a2r - a3r, di = a2i - a3i;
      r[3 * q + i] = c2[i] * dr - s2[i] * di, m[3 * q + i] = c2[i] * di + s2[i] * dr;
    }
  }
}

// Half-sizes 2 and 1, whose twiddles are 1 and -i: no multiplications.
void last_dif_pass_pair(float* re, float* im, std::uint32_t size) {
#ifdef CAVERLA_FFT_AVX
  if (size % 32 == 0 && kAvx) {
    last_dif_pass_pair_avx(re, im, size);
    return;
  }
#endif
  std::uint32_t b = 0;
#if defined(__SSE2__)
  // Four groups of four at once: transposed, lane j holds element j of each group.
  for (; b + 16 <= size; b += 16) {
    __m128 r0 = _mm_loadu_ps(re + b), r1 = _mm_loadu_ps(re + b + 4);
    __m128 r2 = _mm_loadu_ps(re + b + 8), r3 = _mm_loadu_ps(re + b + 12);
    __m128 i0 = _mm_loadu_ps(im + b), i1 = _mm_loadu_ps(im + b + 4);
    __m128 i2 = _mm_loadu_ps(im + b + 8), i3 = _mm_loadu_ps(im + b + 12);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
    const __m128 a0r = _mm_add_ps(r0, r2), a0i = _mm_add_ps(i0, i2);
    const __m128 a2r = _mm_sub_ps(r0, r2), a2i = _mm_sub_ps(i0, i2);
    const __m128 a1r = _mm_add_ps(r1, r3), a1i = _mm_add_ps(i1, i3);
    // (x1 - x3) times -i
    const __m128 a3r = _mm_sub_ps(i1, i3), a3i = _mm_sub_ps(r3, r1);
    r0 = _mm_add_ps(a0r, a1r), i0 = _mm_add_ps(a0i, a1i);
    r1 = _mm_sub_ps(a0r, a1r), i1 = _mm_sub_ps(a0i, a1i);
    r2 = _mm_add_ps(a2r, a3r), i2 = _mm_add_ps(a2i, a3i);
    r3 = _mm_sub_ps(a2r, a3r), i3 = _mm_sub_ps(a2i, a3i);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
    _mm_storeu_ps(re + b, r0), _mm_storeu_ps(re + b + 4, r1);
    _mm_storeu_ps(re + b + 8, r2), _mm_storeu_ps(re + b + 12, r3);
    _mm_storeu_ps(im + b, i0), _mm_storeu_ps(im + b + 4, i1);
    _mm_storeu_ps(im + b + 8, i2), _mm_storeu_ps(im + b + 12, i3);
  }
#endif
  for (; b < size; b += 4) {
    const float a0r = re[b] + re[b + 2], a0i = im[b] + im[b + 2];
    const float a2r = re[b] - re[b + 2], a2i = im[b] - im[b + 2];
    const float a1r = re[b + 1] + re[b + 3], a1i = im[b + 1] + im[b + 3];
    const float a3r = im[b + 1] - im[b + 3], a3i = re[b + 3] - re[b + 1];
    re[b] = a0r + a1r, im[b] = a0i + a1i;
    re[b + 1] = a0r - a1r, im[b + 1] = a0i - a1i;
    re[b + 2] = a2r + a3r, im[b + 2] = a2i + a3i;
    re[b + 3] = a2r - a3r, im[b + 3] = a2i - a3i;
  }
}

}  // namespace

void FftPlan::dif_pass(float* re, float* im, std::uint32_t h) const {
  const float* wc = pass_cos_.data() + (h - 1);
  const float* ws = pass_sin_.data() + (h - 1);
#ifdef CAVERLA_FFT_AVX
  if (h >= 8 && kAvx) {
    dif_pass_avx(re, im, size_, h, wc, ws);
    return;
  }
#endif
  for (std::uint32_t b = 0; b < size_; b += 2 * h) {
    float* xr = re + b;
    float* xi = im + b;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= h; i += 4) {
      const __m128 ur = _mm_loadu_ps(xr + i), ui = _mm_loadu_ps(xi + i);
      const __m128 vr = _mm_loadu_ps(xr + h + i), vi = _mm_loadu_ps(xi + h + i);
      const __m128 dr = _mm_sub_ps(ur, vr), di = _mm_sub_ps(ui, vi);
      const __m128 wr = _mm_loadu_ps(wc + i), wi = _mm_loadu_ps(ws + i);
      _mm_storeu_ps(xr + i, _mm_add_ps(ur, vr));
      _mm_storeu_ps(xi + i, _mm_add_ps(ui, vi));
      _mm_storeu_ps(xr + h + i, _mm_sub_ps(_mm_mul_ps(wr, dr), _mm_mul_ps(wi, di)));
      _mm_storeu_ps(xi + h + i, _mm_add_ps(_mm_mul_ps(wr, di), _mm_mul_ps(wi, dr)));
    }
#endif
    for (; i < h; ++i) {
      const float ur = xr[i], ui = xi[i], vr = xr[h + i], vi = xi[h + i];
      const float dr = ur - vr, di = ui - vi;
      xr[i] = ur + vr, xi[i] = ui + vi;
      xr[h + i] = wc[i] * dr - ws[i] * di;
      xi[h + i] = wc[i] * di + ws[i] * dr;
    }
  }
}

void FftPlan::dif_pass_step(float* re, float* im, std::uint32_t step) const {
  // The mirror of pass_step: its step t is this one's step (steps - 1 - t).
  const std::uint32_t t = pass_steps() - 1 - step;
  if (t == 0) {
    last_dif_pass_pair(re, im, size_);
    return;
  }
  const std::uint32_t q = 1u << (2 * t);
  if (2 * q >= size_) {
    dif_pass(re, im, q);
    return;
  }
  const float* c1 = pass_cos_.data() + (2 * q - 1);
  const float* s1 = pass_sin_.data() + (2 * q - 1);
  const float* c2 = pass_cos_.data() + (q - 1);
  const float* s2 = pass_sin_.data() + (q - 1);
#ifdef CAVERLA_FFT_AVX
  if (q >= 8 && kAvx) {
    switch (q) {
      case 16: dif_pass_pair_avx<16>(re, im, size_, q, c1, s1, c2, s2); break;
      case 64: dif_pass_pair_avx<64>(re, im, size_, q, c1, s1, c2, s2); break;
      case 256: dif_pass_pair_avx<256>(re, im, size_, q, c1, s1, c2, s2); break;
      case 1024: dif_pass_pair_avx<1024>(re, im, size_, q, c1, s1, c2, s2); break;
      default: dif_pass_pair_avx<0>(re, im, size_, q, c1, s1, c2, s2); break;
    }
    return;
  }
  if (q == 4 && size_ % 32 == 0 && kAvx) {
    dif_pass_pair_q4_avx(re, im, size_, c1, s1, c2, s2);
    return;
  }
#endif
  dif_pass_pair_narrow(re, im, size_, q, c1, s1, c2, s2);
}

namespace {

// Every pass of a transform, two at a time where possible.
void all_passes(const FftPlan& plan, float* re, float* im) {
  for (std::uint32_t step = 0; step < plan.pass_steps(); ++step) plan.pass_step(re, im, step);
}

}  // namespace

void fft(const FftPlan& plan, float* re, float* im) {
  plan.permute(re, im);
  all_passes(plan, re, im);
}

namespace {

#ifdef CAVERLA_FFT_AVX
// Eight lanes in reverse order.
__attribute__((target("avx"))) inline __m256 reversed8(__m256 v) {
  return _mm256_permute_ps(_mm256_permute2f128_ps(v, v, 1), _MM_SHUFFLE(0, 1, 2, 3));
}

// The untangling of pairs i ... of one octave of positions [lo, 2 lo), eight
// at a time, with the operations of the four-wide and scalar forms; returns
// the first pair left.
__attribute__((target("avx"))) std::uint32_t untangle_avx(float* re, float* im, const float* twr,
                                                          const float* twi, std::uint32_t lo) {
  const std::uint32_t pairs = lo / 2;
  const __m256 half = _mm256_set1_ps(0.5f), minus_half = _mm256_set1_ps(-0.5f);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  std::uint32_t i = 0;
  for (; i + 8 <= pairs; i += 8) {
    const std::uint32_t p = lo + i, q = 2 * lo - 8 - i;
    const __m256 ar = _mm256_loadu_ps(re + p), ai = _mm256_loadu_ps(im + p);
    const __m256 br = reversed8(_mm256_loadu_ps(re + q));
    const __m256 bi = _mm256_xor_ps(sign, reversed8(_mm256_loadu_ps(im + q)));
    const __m256 er = _mm256_mul_ps(half, _mm256_add_ps(ar, br)), ei = _mm256_mul_ps(half, _mm256_add_ps(ai, bi));
    const __m256 orr = _mm256_mul_ps(half, _mm256_sub_ps(ai, bi));
    const __m256 oi = _mm256_mul_ps(minus_half, _mm256_sub_ps(ar, br));
    const __m256 wr = _mm256_loadu_ps(twr + p), wi = _mm256_loadu_ps(twi + p);
    const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(wr, orr), _mm256_mul_ps(wi, oi));
    const __m256 ti = _mm256_add_ps(_mm256_mul_ps(wr, oi), _mm256_mul_ps(wi, orr));
    _mm256_storeu_ps(re + p, _mm256_add_ps(er, tr));
    _mm256_storeu_ps(im + p, _mm256_add_ps(ei, ti));
    _mm256_storeu_ps(re + q, reversed8(_mm256_sub_ps(er, tr)));
    _mm256_storeu_ps(im + q, reversed8(_mm256_sub_ps(ti, ei)));
  }
  return i;
}

__attribute__((target("avx"))) std::uint32_t load_inverse_avx(const float* bins_re, const float* bins_im,
                                                              float* re, float* im, const float* twr,
                                                              const float* twi, std::uint32_t lo) {
  const std::uint32_t pairs = lo / 2;
  const __m256 half = _mm256_set1_ps(0.5f), sign = _mm256_set1_ps(-0.0f);
  std::uint32_t i = 0;
  for (; i + 8 <= pairs; i += 8) {
    const std::uint32_t p = lo + i, q = 2 * lo - 8 - i;
    const __m256 ar = _mm256_loadu_ps(bins_re + p), ai = _mm256_loadu_ps(bins_im + p);
    const __m256 br = reversed8(_mm256_loadu_ps(bins_re + q));
    const __m256 bi = _mm256_xor_ps(sign, reversed8(_mm256_loadu_ps(bins_im + q)));
    const __m256 er = _mm256_mul_ps(half, _mm256_add_ps(ar, br)), ei = _mm256_mul_ps(half, _mm256_add_ps(ai, bi));
    const __m256 dr = _mm256_mul_ps(half, _mm256_sub_ps(ar, br)), di = _mm256_mul_ps(half, _mm256_sub_ps(ai, bi));
    const __m256 wr = _mm256_loadu_ps(twr + p);
    const __m256 wi = _mm256_xor_ps(sign, _mm256_loadu_ps(twi + p));
    const __m256 orr = _mm256_sub_ps(_mm256_mul_ps(wr, dr), _mm256_mul_ps(wi, di));
    const __m256 oi = _mm256_add_ps(_mm256_mul_ps(wr, di), _mm256_mul_ps(wi, dr));
    _mm256_storeu_ps(re + p, _mm256_sub_ps(er, oi));
    _mm256_storeu_ps(im + p, _mm256_sub_ps(_mm256_xor_ps(sign, ei), orr));
    _mm256_storeu_ps(re + q, reversed8(_mm256_add_ps(er, oi)));
    _mm256_storeu_ps(im + q, reversed8(_mm256_sub_ps(ei, orr)));
  }
  return i;
}
#endif

}  // namespace

RealFft::RealFft(std::uint32_t size) : half_(size < 8 ? 0 : size / 2) {
  const std::uint32_t m = half_.size();
  twiddle_re_.resize(m);
  twiddle_im_.resize(m);
  for (std::uint32_t k = 0; k < m; ++k) {
    const double a = -2.0 * M_PI * double(k) / double(size);
    twiddle_re_[half_.reversed(k)] = static_cast<float>(std::cos(a));
    twiddle_im_[half_.reversed(k)] = static_cast<float>(std::sin(a));
  }
}

namespace {

#ifdef CAVERLA_FFT_AVX
// Eight pairs at a time: the halves of two rows regrouped, then split.
__attribute__((target("avx"))) std::uint32_t deinterleave_avx(const float* x, float* re, float* im,
                                                               std::uint32_t count) {
  std::uint32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m256 a = _mm256_loadu_ps(x + 2 * j), b = _mm256_loadu_ps(x + 2 * j + 8);
    const __m256 lo = _mm256_permute2f128_ps(a, b, 0x20), hi = _mm256_permute2f128_ps(a, b, 0x31);
    _mm256_storeu_ps(re + j, _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm256_storeu_ps(im + j, _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  return j;
}
#endif

// re[j] = x[2 j], im[j] = x[2 j + 1], j < count.
void deinterleave(const float* x, float* re, float* im, std::uint32_t count) {
  std::uint32_t j = 0;
#ifdef CAVERLA_FFT_AVX
  if (kAvx) j = deinterleave_avx(x, re, im, count);
#endif
#if defined(__SSE2__)
  for (; j + 4 <= count; j += 4) {
    const __m128 a = _mm_loadu_ps(x + 2 * j), b = _mm_loadu_ps(x + 2 * j + 4);
    _mm_storeu_ps(re + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(im + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }
#endif
  for (; j < count; ++j) {
    re[j] = x[2 * j];
    im[j] = x[2 * j + 1];
  }
}

}  // namespace

void RealFft::load(const float* first, const float* second, float* re, float* im) const {
  const std::uint32_t quarter = half_.size() / 2;
  deinterleave(first, re, im, quarter);
  deinterleave(second, re + quarter, im + quarter, quarter);
}

void RealFft::forward(const float* first, const float* second, float* re, float* im) const {
  load(first, second, re, im);
  for (std::uint32_t step = 0; step < half_.pass_steps(); ++step) half_.dif_pass_step(re, im, step);
  untangle(re, im);
}

void RealFft::load(const float* x, float* re, float* im) const {
  deinterleave(x, re, im, half_.size());
}

// With Z the half-size transform, E = (Z[k] + conj Z[m-k]) / 2 and
// O = (Z[k] - conj Z[m-k]) / 2i are the spectra of the even and odd samples,
// and X[k] = E + W^k O, X[m-k] = conj(E - W^k O). In bit-reversed order the
// partner of position p in [2^j, 2^(j+1)) is 3 * 2^j - 1 - p: each octave of
// positions pairs its lower half with its upper half read backwards.
void RealFft::untangle(float* re, float* im) const {
  const std::uint32_t m = half_.size();
  const float r0 = re[0], i0 = im[0];
  re[0] = r0 + i0, im[0] = 0.0f;
  re[m] = r0 - i0, im[m] = 0.0f;
  // Position 1 holds bin m/2, its own partner: X[m/2] = conj Z[m/2].
  im[1] = -im[1];
  const float* twr = twiddle_re_.data();
  const float* twi = twiddle_im_.data();
  for (std::uint32_t lo = 2; lo < m; lo *= 2) {
    const std::uint32_t pairs = lo / 2;
    std::uint32_t i = 0;
#ifdef CAVERLA_FFT_AVX
    if (pairs >= 8 && kAvx) i = untangle_avx(re, im, twr, twi, lo);
#endif
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f), minus_half = _mm_set1_ps(-0.5f);
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (; i + 4 <= pairs; i += 4) {
      const std::uint32_t p = lo + i, q = 2 * lo - 4 - i;  // q: the lowest of the four partners
      const __m128 ar = _mm_loadu_ps(re + p), ai = _mm_loadu_ps(im + p);
      const __m128 br = _mm_shuffle_ps(_mm_loadu_ps(re + q), _mm_loadu_ps(re + q), _MM_SHUFFLE(0, 1, 2, 3));
      const __m128 bi =
          _mm_xor_ps(sign, _mm_shuffle_ps(_mm_loadu_ps(im + q), _mm_loadu_ps(im + q), _MM_SHUFFLE(0, 1, 2, 3)));
      const __m128 er = _mm_mul_ps(half, _mm_add_ps(ar, br)), ei = _mm_mul_ps(half, _mm_add_ps(ai, bi));
      const __m128 orr = _mm_mul_ps(half, _mm_sub_ps(ai, bi)), oi = _mm_mul_ps(minus_half, _mm_sub_ps(ar, br));
      const __m128 wr = _mm_loadu_ps(twr + p), wi = _mm_loadu_ps(twi + p);
      const __m128 tr = _mm_sub_ps(_mm_mul_ps(wr, orr), _mm_mul_ps(wi, oi));
      const __m128 ti = _mm_add_ps(_mm_mul_ps(wr, oi), _mm_mul_ps(wi, orr));
      _mm_storeu_ps(re + p, _mm_add_ps(er, tr));
      _mm_storeu_ps(im + p, _mm_add_ps(ei, ti));
      const __m128 lr = _mm_sub_ps(er, tr), li = _mm_sub_ps(ti, ei);
      _mm_storeu_ps(re + q, _mm_shuffle_ps(lr, lr, _MM_SHUFFLE(0, 1, 2, 3)));
      _mm_storeu_ps(im + q, _mm_shuffle_ps(li, li, _MM_SHUFFLE(0, 1, 2, 3)));
    }
#endif
    for (; i < pairs; ++i) {
      const std::uint32_t p = lo + i, q = 2 * lo - 1 - i;
      const float ar = re[p], ai = im[p], br = re[q], bi = -im[q];
      const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
      const float orr = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
      const float wr = twr[p], wi = twi[p];
      const float tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
      re[p] = er + tr, im[p] = ei + ti;
      re[q] = er - tr, im[q] = ti - ei;
    }
  }
}

// The reverse of untangle: Z[k] = E + iO with E = (X[k] + conj X[m-k]) / 2 and
// O = conj(W^k) (X[k] - conj X[m-k]) / 2, stored conjugated, in the same
// bit-reversed order, which is what the decimation-in-time passes take.
void RealFft::load_inverse(const float* bins_re, const float* bins_im, float* re, float* im) const {
  const std::uint32_t m = half_.size();
  const float b0 = bins_re[0], bm = bins_re[m];
  re[0] = 0.5f * (b0 + bm), im[0] = -(0.5f * (b0 - bm));
  re[1] = bins_re[1], im[1] = bins_im[1];
  const float* twr = twiddle_re_.data();
  const float* twi = twiddle_im_.data();
  for (std::uint32_t lo = 2; lo < m; lo *= 2) {
    const std::uint32_t pairs = lo / 2;
    std::uint32_t i = 0;
#ifdef CAVERLA_FFT_AVX
    if (pairs >= 8 && kAvx) i = load_inverse_avx(bins_re, bins_im, re, im, twr, twi, lo);
#endif
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f), sign = _mm_set1_ps(-0.0f);
    for (; i + 4 <= pairs; i += 4) {
      const std::uint32_t p = lo + i, q = 2 * lo - 4 - i;
      const __m128 ar = _mm_loadu_ps(bins_re + p), ai = _mm_loadu_ps(bins_im + p);
      const __m128 br = _mm_shuffle_ps(_mm_loadu_ps(bins_re + q), _mm_loadu_ps(bins_re + q), _MM_SHUFFLE(0, 1, 2, 3));
      const __m128 bi =
          _mm_xor_ps(sign, _mm_shuffle_ps(_mm_loadu_ps(bins_im + q), _mm_loadu_ps(bins_im + q), _MM_SHUFFLE(0, 1, 2, 3)));
      const __m128 er = _mm_mul_ps(half, _mm_add_ps(ar, br)), ei = _mm_mul_ps(half, _mm_add_ps(ai, bi));
      const __m128 dr = _mm_mul_ps(half, _mm_sub_ps(ar, br)), di = _mm_mul_ps(half, _mm_sub_ps(ai, bi));
      const __m128 wr = _mm_loadu_ps(twr + p);
      const __m128 wi = _mm_xor_ps(sign, _mm_loadu_ps(twi + p));
      const __m128 orr = _mm_sub_ps(_mm_mul_ps(wr, dr), _mm_mul_ps(wi, di));
      const __m128 oi = _mm_add_ps(_mm_mul_ps(wr, di), _mm_mul_ps(wi, dr));
      _mm_storeu_ps(re + p, _mm_sub_ps(er, oi));
      _mm_storeu_ps(im + p, _mm_sub_ps(_mm_xor_ps(sign, ei), orr));
      const __m128 jr = _mm_add_ps(er, oi), ji = _mm_sub_ps(ei, orr);
      _mm_storeu_ps(re + q, _mm_shuffle_ps(jr, jr, _MM_SHUFFLE(0, 1, 2, 3)));
      _mm_storeu_ps(im + q, _mm_shuffle_ps(ji, ji, _MM_SHUFFLE(0, 1, 2, 3)));
    }
#endif
    for (; i < pairs; ++i) {
      const std::uint32_t p = lo + i, q = 2 * lo - 1 - i;
      const float ar = bins_re[p], ai = bins_im[p], br = bins_re[q], bi = -bins_im[q];
      const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
      const float dr = 0.5f * (ar - br), di = 0.5f * (ai - bi);
      const float wr = twr[p], wi = -twi[p];
      const float orr = wr * dr - wi * di, oi = wr * di + wi * dr;
      // conj(Z[k]) = conj(E) - i conj(O); conj(Z[m-k]) = E - iO.
      re[p] = er - oi, im[p] = -ei - orr;
      re[q] = er + oi, im[q] = ei - orr;
    }
  }
}

void RealFft::unload_inverse(const float* re, const float* im, std::uint32_t from, std::uint32_t count,
                             float* out) const {
  const float scale = 1.0f / static_cast<float>(half_.size());
  std::uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 s = _mm_set1_ps(scale), sign = _mm_set1_ps(-0.0f);
  for (; i + 8 <= count; i += 8) {
    const std::uint32_t j = (from + i) / 2;
    const __m128 a = _mm_mul_ps(_mm_loadu_ps(re + j), s);
    const __m128 b = _mm_xor_ps(sign, _mm_mul_ps(_mm_loadu_ps(im + j), s));
    _mm_storeu_ps(out + i, _mm_unpacklo_ps(a, b));
    _mm_storeu_ps(out + i + 4, _mm_unpackhi_ps(a, b));
  }
#endif
  for (; i < count; i += 2) {
    const std::uint32_t j = (from + i) / 2;
    out[i] = re[j] * scale;
    out[i + 1] = -(im[j] * scale);
  }
}

void RealFft::forward(const float* x, float* re, float* im) const {
  load(x, re, im);
  for (std::uint32_t step = 0; step < half_.pass_steps(); ++step) half_.dif_pass_step(re, im, step);
  untangle(re, im);
}

void RealFft::inverse(const float* bins_re, const float* bins_im, float* re, float* im, std::uint32_t from,
                      std::uint32_t count, float* out) const {
  load_inverse(bins_re, bins_im, re, im);
  all_passes(half_, re, im);
  unload_inverse(re, im, from, count, out);
}

}  // namespace caverla::ir
