// Lanczos3 resampling, our own: kernel weights computed once per axis, a horizontal pass per source
// row as it arrives into a small ring of float rows, and a vertical pass as soon as the rows an
// output row needs are in the ring. The full-size picture is never held, only ~2 x 3 x scale rows.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "image/image.hpp"

namespace lumeno::image {
namespace {

// One RGBA pixel as four floats; GCC and clang lower these to SSE/AVX registers.
using Float4 = float __attribute__((vector_size(16)));

// Taps per output sample are padded to a multiple of this with zero weights, so the inner loop
// runs whole groups of independent accumulators instead of one long dependency chain.
constexpr std::uint32_t kTapGroup = 4;
// Output pixels computed together in the vertical pass, each with its own accumulator.
constexpr std::uint32_t kPixelBlock = 8;

double lanczos3(double x) {
  x = std::abs(x);
  if (x >= 3.0) return 0.0;
  if (x < 1e-12) return 1.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The taps of one axis: for each output index its first source index, how many taps follow (and
// that number rounded up to whole kTapGroups, the rest zero weights) and the normalised weights
// (row `i` of `weights` has `stride` entries).
struct Taps {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> count;
  std::vector<std::uint32_t> padded;
  std::vector<float> weights;
  std::uint32_t stride = 0;
  std::uint32_t used = 0;  // largest number of real (non-padding) taps
};

std::uint32_t round_up(std::uint32_t v, std::uint32_t m) {
  return (v + m - 1) / m * m;
}

// `covered` source pixels, from the first, are mapped onto the `dst` outputs: normally all `src` of
// them, fewer when the last one stands for part of a pixel only.
Taps make_taps(std::uint32_t src, std::uint32_t dst, double covered) {
  const double ratio = covered / dst;
  const double sratio = std::max(ratio, 1.0);
  const double support = 3.0 * sratio;
  Taps t;
  t.start.resize(dst);
  t.count.resize(dst);
  t.padded.resize(dst);
  t.stride = round_up(static_cast<std::uint32_t>(std::ceil(2 * support)) + 2, kTapGroup);
  t.weights.assign(std::size_t{dst} * t.stride, 0.0f);
  std::vector<double> w(t.stride);
  for (std::uint32_t o = 0; o < dst; ++o) {
    const double center = (o + 0.5) * ratio;
    const auto left = static_cast<std::int64_t>(
        std::clamp(std::floor(center - support), 0.0, static_cast<double>(src - 1)));
    auto right = static_cast<std::int64_t>(std::clamp(
        std::ceil(center + support), static_cast<double>(left + 1), static_cast<double>(src)));
    right = std::min<std::int64_t>(right, left + t.stride);
    double sum = 0;
    const auto n = static_cast<std::size_t>(right - left);
    for (std::size_t i = 0; i < n; ++i) {
      w[i] = lanczos3((static_cast<double>(left) + static_cast<double>(i) + 0.5 - center) / sratio);
      sum += w[i];
    }
    if (sum == 0) sum = 1;
    float* row = &t.weights[std::size_t{o} * t.stride];
    for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<float>(w[i] / sum);
    t.start[o] = static_cast<std::uint32_t>(left);
    t.count[o] = static_cast<std::uint32_t>(n);
    t.padded[o] = round_up(t.count[o], kTapGroup);
    t.used = std::max(t.used, static_cast<std::uint32_t>(n));
  }
  return t;
}

void row_to_float(const std::uint8_t* in, Float4* out, std::uint32_t pixels) {
  std::uint32_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= pixels; x += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + std::size_t{x} * 4));
    const __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
    out[x] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
    out[x + 1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
    out[x + 2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
    out[x + 3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
  }
#endif
  for (; x < pixels; ++x) {
    const std::uint8_t* p = in + std::size_t{x} * 4;
    out[x] = Float4{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                    static_cast<float>(p[3])};
  }
}

// `in` holds the source row followed by at least `stride` zero pixels, so padded taps read zeros.
void horizontal(const Float4* in, Float4* out, const Taps& t, std::uint32_t dst) {
  for (std::uint32_t x = 0; x < dst; ++x) {
    const Float4* p = in + t.start[x];
    const float* w = &t.weights[std::size_t{x} * t.stride];
    Float4 a0{}, a1{}, a2{}, a3{};
    for (std::uint32_t k = 0, n = t.padded[x]; k < n; k += kTapGroup) {
      a0 += w[k] * p[k];
      a1 += w[k + 1] * p[k + 1];
      a2 += w[k + 2] * p[k + 2];
      a3 += w[k + 3] * p[k + 3];
    }
    out[x] = (a0 + a1) + (a2 + a3);
  }
}

// Nearest integer, clamped to 0..255 (halves up: every value here is >= -0.5 after +0.5 or is
// clamped to 0 anyway).
void store_u8(const Float4& v, std::uint8_t* dst) {
#if defined(__SSE2__)
  const __m128i i32 = _mm_cvttps_epi32(v + 0.5f);
  const __m128i i16 = _mm_packs_epi32(i32, i32);
  const __m128i u8 = _mm_packus_epi16(i16, i16);
  const int packed = _mm_cvtsi128_si32(u8);
  std::memcpy(dst, &packed, 4);
#else
  for (int c = 0; c < 4; ++c) {
    const float f = v[c] + 0.5f;
    dst[c] = f <= 0.0f ? 0 : f >= 255.0f ? 255 : static_cast<std::uint8_t>(f);
  }
#endif
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LUMENO_RESIZE_AVX2 1
// The same two passes eight floats (two pixels) at a time with fused multiply-add, chosen at run
// time on processors that have AVX2 and FMA; the results differ from the portable path only in
// float rounding.
std::atomic<bool> g_portable_only{false};

bool have_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes && !g_portable_only.load(std::memory_order_relaxed);
}

__attribute__((target("avx2,fma"))) void row_to_float_avx2(const std::uint8_t* in, Float4* out,
                                                           std::uint32_t pixels) {
  auto* o = reinterpret_cast<float*>(out);
  std::uint32_t x = 0;
  for (; x + 2 <= pixels; x += 2) {
    const __m128i px = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + std::size_t{x} * 4));
    _mm256_storeu_ps(o + std::size_t{x} * 4, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(px)));
  }
  row_to_float(in + std::size_t{x} * 4, out + x, pixels - x);
}

// Taps in groups of four: one load of four weights, spread to [w0 x4 | w1 x4] and [w2 x4 | w3 x4].
__attribute__((target("avx2,fma"))) void horizontal_avx2(const Float4* in, Float4* out,
                                                         const Taps& t, std::uint32_t dst) {
  const __m256i lo = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m256i hi = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
  for (std::uint32_t x = 0; x < dst; ++x) {
    const float* p = reinterpret_cast<const float*>(in + t.start[x]);
    const float* w = &t.weights[std::size_t{x} * t.stride];
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    for (std::uint32_t k = 0, n = t.padded[x]; k < n; k += kTapGroup) {
      const __m256 w4 = _mm256_castps128_ps256(_mm_loadu_ps(w + k));
      a0 = _mm256_fmadd_ps(_mm256_permutevar8x32_ps(w4, lo), _mm256_loadu_ps(p + k * 4), a0);
      a1 = _mm256_fmadd_ps(_mm256_permutevar8x32_ps(w4, hi), _mm256_loadu_ps(p + k * 4 + 8), a1);
    }
    const __m256 sum = _mm256_add_ps(a0, a1);
    out[x] = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
  }
}

// Sixteen pixels per block, eight accumulators of two pixels each. `rows` are ring rows padded to
// whole blocks.
__attribute__((target("avx2,fma"))) void vertical_avx2(const Float4* const* rows, const float* w,
                                                       std::uint32_t n, std::uint32_t width,
                                                       std::uint8_t* dst) {
  for (std::uint32_t x0 = 0; x0 < width; x0 += 2 * kPixelBlock) {
    __m256 acc[kPixelBlock];
    for (auto& a : acc) a = _mm256_setzero_ps();
    for (std::uint32_t k = 0; k < n; ++k) {
      const __m256 wk = _mm256_broadcast_ss(w + k);
      const float* r = reinterpret_cast<const float*>(rows[k] + x0);
      for (std::uint32_t i = 0; i < kPixelBlock; ++i) {
        acc[i] = _mm256_fmadd_ps(wk, _mm256_loadu_ps(r + i * 8), acc[i]);
      }
    }
    const std::uint32_t m = std::min(2 * kPixelBlock, width - x0);
    const __m256 half = _mm256_set1_ps(0.5f);
    for (std::uint32_t i = 0; i < kPixelBlock && 2 * i < m; ++i) {
      const __m256i i32 = _mm256_cvttps_epi32(_mm256_add_ps(acc[i], half));
      const __m128i i16 =
          _mm_packs_epi32(_mm256_castsi256_si128(i32), _mm256_extracti128_si256(i32, 1));
      const __m128i u8 = _mm_packus_epi16(i16, i16);
      std::memcpy(dst + std::size_t{x0 + 2 * i} * 4, &u8, 2 * i + 1 < m ? 8 : 4);
    }
  }
}
#endif

}  // namespace

struct Lanczos3::State {
  std::uint32_t sw, sh, dw, dh;
  Taps h, v;
  std::uint32_t ring_rows;
  std::uint32_t ring_stride;  // pixels per ring row, a whole number of blocks
  std::vector<Float4> src_row;
  std::vector<Float4> ring;
  std::vector<const Float4*> window;
  std::uint32_t next_src = 0;
  std::uint32_t next_out = 0;
  RgbaImage out;

  State(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t dst_w, std::uint32_t dst_h,
        double covered_w, double covered_h)
      : sw(src_w),
        sh(src_h),
        dw(dst_w),
        dh(dst_h),
        h(make_taps(src_w, dst_w, covered_w)),
        v(make_taps(src_h, dst_h, covered_h)),
        ring_rows(std::max<std::uint32_t>(v.used, 1)),
        ring_stride(round_up(dst_w, 2 * kPixelBlock)),
        src_row(std::size_t{src_w} + h.stride),
        ring(std::size_t{ring_rows} * ring_stride),
        window(v.stride),
        out(dst_w, dst_h) {}

  void vertical(std::uint32_t o) {
    const std::uint32_t n = v.count[o];
    const float* w = &v.weights[std::size_t{o} * v.stride];
    for (std::uint32_t k = 0; k < n; ++k) {
      window[k] = &ring[std::size_t{(v.start[o] + k) % ring_rows} * ring_stride];
    }
    std::uint8_t* dst = out.row(o);
#ifdef LUMENO_RESIZE_AVX2
    if (have_avx2()) return vertical_avx2(window.data(), w, n, dw, dst);
#endif
    for (std::uint32_t x0 = 0; x0 < dw; x0 += kPixelBlock) {
      Float4 acc[kPixelBlock] = {};
      for (std::uint32_t k = 0; k < n; ++k) {
        const float wk = w[k];
        const Float4* r = window[k] + x0;
        for (std::uint32_t i = 0; i < kPixelBlock; ++i) acc[i] += wk * r[i];
      }
      const std::uint32_t m = std::min(kPixelBlock, dw - x0);
      for (std::uint32_t i = 0; i < m; ++i) store_u8(acc[i], dst + std::size_t{x0 + i} * 4);
    }
  }

  void push(const std::uint8_t* row) {
    const std::uint32_t y = next_src++;
    // Rows above every remaining window are never read again; skip their horizontal pass.
    if (next_out < dh && y >= v.start[next_out]) {
      Float4* dst = &ring[std::size_t{y % ring_rows} * ring_stride];
#ifdef LUMENO_RESIZE_AVX2
      if (have_avx2()) {
        row_to_float_avx2(row, src_row.data(), sw);
        horizontal_avx2(src_row.data(), dst, h, dw);
      } else
#endif
      {
        row_to_float(row, src_row.data(), sw);
        horizontal(src_row.data(), dst, h, dw);
      }
    }
    while (next_out < dh && v.start[next_out] + v.count[next_out] <= y + 1) {
      vertical(next_out++);
    }
  }
};

Lanczos3::Lanczos3(std::uint32_t src_width, std::uint32_t src_height, std::uint32_t dst_width,
                   std::uint32_t dst_height)
    : Lanczos3(src_width, src_height, dst_width, dst_height, src_width, src_height) {}

Lanczos3::Lanczos3(std::uint32_t src_width, std::uint32_t src_height, std::uint32_t dst_width,
                   std::uint32_t dst_height, double covered_width, double covered_height)
    : state_(std::make_unique<State>(src_width, src_height, dst_width, dst_height, covered_width,
                                     covered_height)) {}

Lanczos3::~Lanczos3() = default;

void Lanczos3::push_rows(const std::uint8_t* rows, std::uint32_t count) {
  const std::size_t stride = std::size_t{state_->sw} * 4;
  for (std::uint32_t i = 0; i < count; ++i) state_->push(rows + i * stride);
}

RgbaImage Lanczos3::finish() {
  return std::move(state_->out);
}

void resize_portable_only(bool on) {
#ifdef LUMENO_RESIZE_AVX2
  g_portable_only.store(on, std::memory_order_relaxed);
#else
  (void)on;
#endif
}

RgbaImage resize_lanczos3(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  Lanczos3 r(image.width, image.height, width, height);
  r.push_rows(image.pixels.data(), image.height);
  return r.finish();
}

}  // namespace lumeno::image
