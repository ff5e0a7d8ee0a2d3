#include "caverla/engine/src/ir/fft128.h"

#include <cmath>
#include <cstring>

namespace caverla::ir {
namespace {

// Eight lanes; where the processor lacks AVX the compiler splits each
// operation into two of four lanes. Every operation works lane by lane (or
// moves lanes), with no fused multiply-add, so both forms give the same bits.
typedef float V __attribute__((vector_size(32)));

struct C {
  V re, im;
};

// The 64 complex values z[n] (even samples real, odd ones imaginary) lie in
// eight rows of eight lanes: row v, lane l holds z[8 v + kEven[l]], the order
// the de-interleaving shuffle leaves them in. The bins of row k1, lane r are
// bin 8 k1 + kBin[r]: the order in which the real bins k and 64 - k lie
// in mirrored lanes within each half of a row.
constexpr int kEven[8] = {0, 1, 4, 5, 2, 3, 6, 7};
constexpr int kBin[8] = {0, 4, 1, 7, 2, 6, 3, 5};
constexpr int kLaneOfBin[8] = {0, 2, 4, 6, 1, 7, 5, 3};

struct Tables {
  // Forward: W64^(kEven[l] k2) on row k2; the untangling's W128^k on row
  // k1. Inverse: W64^-(m kBin[r]) on row m.
  alignas(32) float twiddle_re[8][8], twiddle_im[8][8];
  alignas(32) float untangle_re[8][8], untangle_im[8][8];
  alignas(32) float inverse_re[8][8], inverse_im[8][8];

  Tables() {
    const double tau = 6.283185307179586476925;
    for (int row = 0; row < 8; ++row) {
      for (int lane = 0; lane < 8; ++lane) {
        const double a = -tau * double(kEven[lane] * row) / 64.0;
        twiddle_re[row][lane] = float(std::cos(a)), twiddle_im[row][lane] = float(std::sin(a));
        const double u = -tau * double(8 * row + kBin[lane]) / 128.0;
        untangle_re[row][lane] = float(std::cos(u)), untangle_im[row][lane] = float(std::sin(u));
        const double b = tau * double(row * kBin[lane]) / 64.0;
        inverse_re[row][lane] = float(std::cos(b)), inverse_im[row][lane] = float(std::sin(b));
      }
    }
  }
};

const Tables kTables;

[[gnu::always_inline]] inline void load(V& v, const float* p) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void store(float* p, const V& v) { std::memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline void times(C& y, const float* wr, const float* wi) {
  V r, i;
  load(r, wr), load(i, wi);
  const V re = y.re * r - y.im * i;
  y.im = y.re * i + y.im * r;
  y.re = re;
}

// X[k] = sum over n of a[n] e^(-+2 pi i n k / 8), row by row (the sign: Inverse).
template <bool Inverse>
[[gnu::always_inline]] inline void dft8(const C* a, C* x) {
  const V h = V{} + 0.70710678118654752f;
  C t[4];
#pragma GCC unroll 8
  for (int j = 0; j < 4; ++j) t[j] = C{a[j].re + a[j + 4].re, a[j].im + a[j + 4].im};
  const C u0{a[0].re - a[4].re, a[0].im - a[4].im};
  C u1, n3;
  {
    // (a1 - a5) e^(-+i pi / 4).
    const V dr = a[1].re - a[5].re, di = a[1].im - a[5].im;
    if constexpr (Inverse) u1 = C{(dr - di) * h, (dr + di) * h};
    else u1 = C{(dr + di) * h, (di - dr) * h};
  }
  // (a2 - a6) times -+i is (+-d2i, -+d2r): its signs go into the sums below.
  const C d2{a[2].re - a[6].re, a[2].im - a[6].im};
  {
    // Minus (a3 - a7) e^(-+3 i pi / 4).
    const V dr = a[3].re - a[7].re, di = a[3].im - a[7].im;
    if constexpr (Inverse) n3 = C{(dr + di) * h, (di - dr) * h};
    else n3 = C{(dr - di) * h, (dr + di) * h};
  }
  // The even bins: the four-point transform of t.
  {
    const C e0{t[0].re + t[2].re, t[0].im + t[2].im}, e1{t[1].re + t[3].re, t[1].im + t[3].im};
    const C e2{t[0].re - t[2].re, t[0].im - t[2].im};
    // (t1 - t3) times -+i.
    const C e3 = Inverse ? C{t[3].im - t[1].im, t[1].re - t[3].re} : C{t[1].im - t[3].im, t[3].re - t[1].re};
    x[0] = C{e0.re + e1.re, e0.im + e1.im};
    x[4] = C{e0.re - e1.re, e0.im - e1.im};
    x[2] = C{e2.re + e3.re, e2.im + e3.im};
    x[6] = C{e2.re - e3.re, e2.im - e3.im};
  }
  // The odd ones: the four-point transform of u0, u1, u2 = d2 (-+i), u3 = -n3.
  {
    const C f0 = Inverse ? C{u0.re - d2.im, u0.im + d2.re} : C{u0.re + d2.im, u0.im - d2.re};
    const C f2 = Inverse ? C{u0.re + d2.im, u0.im - d2.re} : C{u0.re - d2.im, u0.im + d2.re};
    const C f1{u1.re - n3.re, u1.im - n3.im};
    // f3 = (u1 - u3) (-+i), d = u1 - u3.
    const C d{u1.re + n3.re, u1.im + n3.im};
    x[1] = C{f0.re + f1.re, f0.im + f1.im};
    x[5] = C{f0.re - f1.re, f0.im - f1.im};
    if constexpr (Inverse) {
      x[3] = C{f2.re - d.im, f2.im + d.re};
      x[7] = C{f2.re + d.im, f2.im - d.re};
    } else {
      x[3] = C{f2.re + d.im, f2.im - d.re};
      x[7] = C{f2.re - d.im, f2.im + d.re};
    }
  }
}

// Rows to columns: lane j of row i goes to lane i of row j.
[[gnu::always_inline]] inline void transpose(V* r) {
  V t[8], s[8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; i += 2) {
    t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
#pragma GCC unroll 8
  for (int i = 0; i < 8; i += 4) {
    s[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    s[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    s[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    s[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
#pragma GCC unroll 8
  for (int i = 0; i < 4; ++i) {
    r[i] = __builtin_shufflevector(s[i], s[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[i + 4] = __builtin_shufflevector(s[i], s[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// The mirror of row k1: lane r holds the bin 64 - k of lane r's bin k (row
// 7 - k1, lanes swapped in pairs but the first two), lane 0 from `first`.
[[gnu::always_inline]] inline void mirror(V& out, const V& row, const V& first) {
  out = __builtin_shufflevector(row, first, 8, 1, 3, 2, 5, 4, 7, 6);
}

[[gnu::always_inline]] inline void forward_body(const float* first, const float* second, float* re, float* im) {
  const Tables& tb = kTables;
  C z[8];
#pragma GCC unroll 8
  for (int v = 0; v < 8; ++v) {
    const float* x = v < 4 ? first + 16 * v : second + 16 * (v - 4);
    V a, b;
    load(a, x), load(b, x + 8);
    z[v].re = __builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14);
    z[v].im = __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15);
  }
  C y[8];
  dft8<false>(z, y);
#pragma GCC unroll 8
  for (int k2 = 1; k2 < 8; ++k2) times(y[k2], tb.twiddle_re[k2], tb.twiddle_im[k2]);
  // Rows in bin order, so that the columns come out in it.
  V rows_re[8], rows_im[8];
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) rows_re[r] = y[kBin[r]].re, rows_im[r] = y[kBin[r]].im;
  transpose(rows_re);
  transpose(rows_im);
  // Column l now holds z's part kEven[l]; the transform over those parts.
  C parts[8];
#pragma GCC unroll 8
  for (int m = 0; m < 8; ++m) parts[m] = C{rows_re[kEven[m]], rows_im[kEven[m]]};
  C x[8];
  dft8<false>(parts, x);
  // Untangled, times 2: with P = Z + M, Q = Zi - Mi, R = Zr - Mr, S = Zi + Mi
  // (M the mirror), bin k is P + W S + W R crosswise, W = e^(-2 pi i k / 128).
#pragma GCC unroll 8
  for (int k1 = 0; k1 < 8; ++k1) {
    const C& zk = x[k1];
    V mr, mi;
    mirror(mr, x[7 - k1].re, x[(8 - k1) & 7].re), mirror(mi, x[7 - k1].im, x[(8 - k1) & 7].im);
    const V p = zk.re + mr, q = zk.im - mi, r = zk.re - mr, s = zk.im + mi;
    V wr, wi;
    load(wr, tb.untangle_re[k1]), load(wi, tb.untangle_im[k1]);
    store(re + 8 * k1, (p + wr * s) + wi * r);
    store(im + 8 * k1, (q - wr * r) + wi * s);
  }
  const float z0r = x[0].re[0], z0i = x[0].im[0];
  re[64] = (z0r + z0r) - (z0i + z0i);
  im[64] = 0.0f;
}

[[gnu::always_inline]] inline void inverse_body(const float* re, const float* im, float* out) {
  const Tables& tb = kTables;
  C y[8];
#pragma GCC unroll 8
  for (int k1 = 0; k1 < 8; ++k1) load(y[k1].re, re + 8 * k1), load(y[k1].im, im + 8 * k1);
  // Bin 64, the mirror of bin 0.
  const C last{V{} + re[64], V{} + im[64]};
  C z[8];
#pragma GCC unroll 8
  for (int k1 = 0; k1 < 8; ++k1) {
    const C& first = k1 == 0 ? last : y[8 - k1];
    V mr, mi;
    mirror(mr, y[7 - k1].re, first.re), mirror(mi, y[7 - k1].im, first.im);
    const V p = y[k1].re + mr, q = y[k1].im - mi, r = y[k1].re - mr, s = y[k1].im + mi;
    V wr, wi;
    load(wr, tb.untangle_re[k1]), load(wi, tb.untangle_im[k1]);
    z[k1].re = (p - wr * s) + wi * r;
    z[k1].im = (q + wr * r) + wi * s;
  }
  C u[8];
  dft8<true>(z, u);
#pragma GCC unroll 8
  for (int m = 1; m < 8; ++m) times(u[m], tb.inverse_re[m], tb.inverse_im[m]);
  V rows_re[8], rows_im[8];
#pragma GCC unroll 8
  for (int l = 0; l < 8; ++l) rows_re[l] = u[kEven[l]].re, rows_im[l] = u[kEven[l]].im;
  transpose(rows_re);
  transpose(rows_im);
  C parts[8];
#pragma GCC unroll 8
  for (int k2 = 0; k2 < 8; ++k2) parts[k2] = C{rows_re[kLaneOfBin[k2]], rows_im[kLaneOfBin[k2]]};
  C w[8];
  dft8<true>(parts, w);
  // Rows 4 ... 7 are samples 64 ... 127; the scale undoes the transforms'
  // 64, the untangling's 2 and the spectra's 2 each.
  const V scale = V{} + 1.0f / 512.0f;
#pragma GCC unroll 8
  for (int v = 4; v < 8; ++v) {
    const V r = w[v].re * scale, i = w[v].im * scale;
    store(out + 16 * (v - 4), __builtin_shufflevector(r, i, 0, 8, 1, 9, 4, 12, 5, 13));
    store(out + 16 * (v - 4) + 8, __builtin_shufflevector(r, i, 2, 10, 3, 11, 6, 14, 7, 15));
  }
}

void forward_generic(const float* first, const float* second, float* re, float* im) {
  forward_body(first, second, re, im);
}
void inverse_generic(const float* re, const float* im, float* out) { inverse_body(re, im, out); }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void forward_avx(const float* first, const float* second, float* re, float* im) {
  forward_body(first, second, re, im);
}
__attribute__((target("avx"))) void inverse_avx(const float* re, const float* im, float* out) {
  inverse_body(re, im, out);
}
bool have_avx() {
  __builtin_cpu_init();  // may run before the runtime's own start-up code
  return __builtin_cpu_supports("avx");
}
const bool kAvx = have_avx();
#else
constexpr bool kAvx = false;
#endif

}  // namespace

std::uint32_t fft128_position(std::uint32_t k) { return k >= 64 ? 64 : 8 * (k / 8) + kLaneOfBin[k % 8]; }

void rfft128_forward(const float* first, const float* second, float* re, float* im) {
#if defined(__x86_64__) || defined(__i386__)
  if (kAvx) return forward_avx(first, second, re, im);
#endif
  forward_generic(first, second, re, im);
}

void rfft128_inverse_tail(const float* re, const float* im, float* out) {
#if defined(__x86_64__) || defined(__i386__)
  if (kAvx) return inverse_avx(re, im, out);
#endif
  inverse_generic(re, im, out);
}

}  // namespace caverla::ir
