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

__attribute__((target("avx"))) void pass_pair_avx(float* re, float* im, std::uint32_t size, std::uint32_t h,
                                                  const float* c1, const float* s1, const float* c2,
                                                  const float* s2) {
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
    pass_pair_avx(re, im, size_, h, c1, s1, c2, s2);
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

RealFft::RealFft(std::uint32_t size) : half_(size < 8 ? 0 : size / 2) {
  const std::uint32_t m = half_.size();
  twiddle_re_.resize(m / 2 + 1);
  twiddle_im_.resize(m / 2 + 1);
  for (std::uint32_t k = 0; k <= m / 2; ++k) {
    const double a = -2.0 * M_PI * double(k) / double(size);
    twiddle_re_[k] = static_cast<float>(std::cos(a));
    twiddle_im_[k] = static_cast<float>(std::sin(a));
  }
}

void RealFft::load(const float* x, float* re, float* im) const {
  const std::uint32_t m = half_.size();
  for (std::uint32_t j = 0; j < m; ++j) {
    const std::uint32_t r = half_.reversed(j);
    re[r] = x[2 * j];
    im[r] = x[2 * j + 1];
  }
}

// With Z the half-size transform, E = (Z[k] + conj Z[m-k]) / 2 and
// O = (Z[k] - conj Z[m-k]) / 2i are the spectra of the even and odd samples,
// and X[k] = E + W^k O, X[m-k] = conj(E - W^k O).
void RealFft::untangle(float* re, float* im) const {
  const std::uint32_t m = half_.size();
  const float r0 = re[0], i0 = im[0];
  re[0] = r0 + i0, im[0] = 0.0f;
  re[m] = r0 - i0, im[m] = 0.0f;
  std::uint32_t k = 1;
#if defined(__SSE2__)
  // Four k upwards and their m - k downwards at once, while the two runs do
  // not meet; the same operations as below, lane by lane.
  const __m128 half = _mm_set1_ps(0.5f), minus_half = _mm_set1_ps(-0.5f);
  const __m128 sign = _mm_set1_ps(-0.0f);
  for (; 2 * k + 6 < m; k += 4) {
    const std::uint32_t j = m - k - 3;  // the lowest of the four m - k
    const __m128 ar = _mm_loadu_ps(re + k), ai = _mm_loadu_ps(im + k);
    const __m128 br = _mm_shuffle_ps(_mm_loadu_ps(re + j), _mm_loadu_ps(re + j), _MM_SHUFFLE(0, 1, 2, 3));
    const __m128 bi = _mm_xor_ps(sign, _mm_shuffle_ps(_mm_loadu_ps(im + j), _mm_loadu_ps(im + j), _MM_SHUFFLE(0, 1, 2, 3)));
    const __m128 er = _mm_mul_ps(half, _mm_add_ps(ar, br)), ei = _mm_mul_ps(half, _mm_add_ps(ai, bi));
    const __m128 orr = _mm_mul_ps(half, _mm_sub_ps(ai, bi)), oi = _mm_mul_ps(minus_half, _mm_sub_ps(ar, br));
    const __m128 wr = _mm_loadu_ps(twiddle_re_.data() + k), wi = _mm_loadu_ps(twiddle_im_.data() + k);
    const __m128 tr = _mm_sub_ps(_mm_mul_ps(wr, orr), _mm_mul_ps(wi, oi));
    const __m128 ti = _mm_add_ps(_mm_mul_ps(wr, oi), _mm_mul_ps(wi, orr));
    _mm_storeu_ps(re + k, _mm_add_ps(er, tr));
    _mm_storeu_ps(im + k, _mm_add_ps(ei, ti));
    const __m128 lr = _mm_sub_ps(er, tr), li = _mm_sub_ps(ti, ei);
    _mm_storeu_ps(re + j, _mm_shuffle_ps(lr, lr, _MM_SHUFFLE(0, 1, 2, 3)));
    _mm_storeu_ps(im + j, _mm_shuffle_ps(li, li, _MM_SHUFFLE(0, 1, 2, 3)));
  }
#endif
  for (; k <= m / 2; ++k) {
    const std::uint32_t j = m - k;
    const float ar = re[k], ai = im[k], br = re[j], bi = -im[j];
    const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
    const float orr = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
    const float wr = twiddle_re_[k], wi = twiddle_im_[k];
    const float tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    re[k] = er + tr, im[k] = ei + ti;
    re[j] = er - tr, im[j] = ti - ei;
  }
}

// The reverse of untangle: Z[k] = E + iO with E = (X[k] + conj X[m-k]) / 2 and
// O = conj(W^k) (X[k] - conj X[m-k]) / 2, stored conjugated and bit-reversed.
void RealFft::load_inverse(const float* bins_re, const float* bins_im, float* re, float* im) const {
  const std::uint32_t m = half_.size();
  {
    const float er = 0.5f * (bins_re[0] + bins_re[m]), orr = 0.5f * (bins_re[0] - bins_re[m]);
    const std::uint32_t r = half_.reversed(0);
    re[r] = er, im[r] = -orr;
  }
  std::uint32_t k = 1;
#if defined(__SSE2__)
  // As in untangle: four k and their m - k at once, then scattered.
  const __m128 half = _mm_set1_ps(0.5f), sign = _mm_set1_ps(-0.0f);
  alignas(16) float kr[4], ki[4], jr[4], ji[4];
  for (; 2 * k + 6 < m; k += 4) {
    const std::uint32_t j = m - k - 3;
    const __m128 ar = _mm_loadu_ps(bins_re + k), ai = _mm_loadu_ps(bins_im + k);
    const __m128 br = _mm_shuffle_ps(_mm_loadu_ps(bins_re + j), _mm_loadu_ps(bins_re + j), _MM_SHUFFLE(0, 1, 2, 3));
    const __m128 bi =
        _mm_xor_ps(sign, _mm_shuffle_ps(_mm_loadu_ps(bins_im + j), _mm_loadu_ps(bins_im + j), _MM_SHUFFLE(0, 1, 2, 3)));
    const __m128 er = _mm_mul_ps(half, _mm_add_ps(ar, br)), ei = _mm_mul_ps(half, _mm_add_ps(ai, bi));
    const __m128 dr = _mm_mul_ps(half, _mm_sub_ps(ar, br)), di = _mm_mul_ps(half, _mm_sub_ps(ai, bi));
    const __m128 wr = _mm_loadu_ps(twiddle_re_.data() + k);
    const __m128 wi = _mm_xor_ps(sign, _mm_loadu_ps(twiddle_im_.data() + k));
    const __m128 orr = _mm_sub_ps(_mm_mul_ps(wr, dr), _mm_mul_ps(wi, di));
    const __m128 oi = _mm_add_ps(_mm_mul_ps(wr, di), _mm_mul_ps(wi, dr));
    _mm_store_ps(kr, _mm_sub_ps(er, oi));
    _mm_store_ps(ki, _mm_sub_ps(_mm_xor_ps(sign, ei), orr));
    _mm_store_ps(jr, _mm_add_ps(er, oi));
    _mm_store_ps(ji, _mm_sub_ps(ei, orr));
    for (std::uint32_t l = 0; l < 4; ++l) {
      const std::uint32_t rk = half_.reversed(k + l), rj = half_.reversed(m - k - l);
      re[rk] = kr[l], im[rk] = ki[l];
      re[rj] = jr[l], im[rj] = ji[l];
    }
  }
#endif
  for (; k <= m / 2; ++k) {
    const std::uint32_t j = m - k;
    const float ar = bins_re[k], ai = bins_im[k], br = bins_re[j], bi = -bins_im[j];
    const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
    const float dr = 0.5f * (ar - br), di = 0.5f * (ai - bi);
    const float wr = twiddle_re_[k], wi = -twiddle_im_[k];
    const float orr = wr * dr - wi * di, oi = wr * di + wi * dr;
    // conj(Z[k]) = conj(E) - i conj(O); conj(Z[m-k]) = E - iO.
    const std::uint32_t rk = half_.reversed(k), rj = half_.reversed(j);
    re[rk] = er - oi, im[rk] = -ei - orr;
    re[rj] = er + oi, im[rj] = ei - orr;
  }
}

void RealFft::unload_inverse(const float* re, const float* im, std::uint32_t from, std::uint32_t count,
                             float* out) const {
  const float scale = 1.0f / static_cast<float>(half_.size());
  for (std::uint32_t i = 0; i < count; i += 2) {
    const std::uint32_t j = (from + i) / 2;
    out[i] = re[j] * scale;
    out[i + 1] = -im[j] * scale;
  }
}

void RealFft::forward(const float* x, float* re, float* im) const {
  load(x, re, im);
  all_passes(half_, re, im);
  untangle(re, im);
}

void RealFft::inverse(const float* bins_re, const float* bins_im, float* re, float* im, std::uint32_t from,
                      std::uint32_t count, float* out) const {
  load_inverse(bins_re, bins_im, re, im);
  all_passes(half_, re, im);
  unload_inverse(re, im, from, count, out);
}

}  // namespace caverla::ir
