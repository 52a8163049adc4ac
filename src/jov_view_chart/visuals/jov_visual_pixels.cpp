#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KW_PIXELS_AVX2 1
#endif

namespace kw {

std::optional<JovVisualPixels> JovVisualPixels::of(QPainter& canvas) {
  if (!canvas.isActive() || !canvas.testRenderHint(QPainter::Antialiasing) ||
      canvas.compositionMode() != QPainter::CompositionMode_SourceOver || canvas.opacity() < 1.0) {
    return std::nullopt;
  }
  QPaintDevice* device = canvas.device();
  if (!device || device->devType() != QInternal::Image) return std::nullopt;
  // An image being painted is never shared (a copy made meanwhile is a
  // deep one), so writing to its bits does not detach it from the painter.
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) {
    return std::nullopt;
  }
  const QTransform toDevice = canvas.deviceTransform();
  if (toDevice.type() > QTransform::TxScale || std::abs(std::abs(toDevice.m11()) - std::abs(toDevice.m22())) > 1e-9) {
    return std::nullopt;
  }
  QRect clip = image->rect();
  if (canvas.hasClipping()) {
    if (canvas.clipRegion().rectCount() > 1) return std::nullopt;
    // Rectangles clip to whole device pixels, each edge rounded.
    const QRectF shown = toDevice.mapRect(canvas.clipBoundingRect());
    const auto edge = [](double at, int size) { return int(std::lround(std::clamp(at, -1.0, double(size) + 1))); };
    const int left = edge(shown.left(), clip.width());
    const int top = edge(shown.top(), clip.height());
    const int right = edge(shown.right(), clip.width());
    const int bottom = edge(shown.bottom(), clip.height());
    clip &= QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  }
  return JovVisualPixels{image, toDevice, std::abs(toDevice.m11()), clip};
}

#if defined(KW_PIXELS_AVX2)
namespace {

// byteMul on 16-bit lanes, as in blendSpan.
__attribute__((target("avx2"))) inline __m256i scaleWide(__m256i lanes, __m256i factor, __m256i half) {
  const __m256i product = _mm256_mullo_epi16(lanes, factor);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(product, _mm256_srli_epi16(product, 8)), half), 8);
}

// A premultiplied source over eight pixels, kept by `factor` (its 255 −
// alpha on each 16-bit lane).
__attribute__((target("avx2"))) inline __m256i overWide(__m256i eight, __m256i added, __m256i factor, __m256i half) {
  const __m256i zero = _mm256_setzero_si256();
  // Unpacking and packing keep to each 128-bit half, so the pixels stay in place.
  const __m256i kept = _mm256_packus_epi16(scaleWide(_mm256_unpacklo_epi8(eight, zero), factor, half),
                                           scaleWide(_mm256_unpackhi_epi8(eight, zero), factor, half));
  return _mm256_add_epi8(kept, added);
}

// blendSpan's loop sixteen pixels at a time (then eight), where the processor
// has AVX2: the same arithmetic on each pixel, so the same pixels come out.
// Sixteen pixels that all equal the last pixel before them take its result.
// Returns how many pixels it blended (a multiple of eight).
__attribute__((target("avx2"))) int blendSpanWide(std::uint32_t* pixels, int count, std::uint32_t source,
                                                  std::uint32_t keep) {
  const __m256i factor = _mm256_set1_epi16(short(keep));
  const __m256i half = _mm256_set1_epi16(0x80);
  const __m256i added = _mm256_set1_epi32(int(source));
  __m256i lastIn = _mm256_set1_epi32(int(pixels[0]));
  __m256i lastOut = _mm256_set1_epi32(int(source + JovVisualPixels::byteMul(pixels[0], keep)));
  const __m256i lastLane = _mm256_set1_epi32(7);
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    auto* at = reinterpret_cast<__m256i*>(pixels + x);
    const __m256i first = _mm256_loadu_si256(at);
    const __m256i second = _mm256_loadu_si256(at + 1);
    const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32(first, lastIn), _mm256_cmpeq_epi32(second, lastIn));
    if (_mm256_movemask_epi8(same) == -1) {
      _mm256_storeu_si256(at, lastOut);
      _mm256_storeu_si256(at + 1, lastOut);
      continue;
    }
    const __m256i out = overWide(second, added, factor, half);
    _mm256_storeu_si256(at, overWide(first, added, factor, half));
    _mm256_storeu_si256(at + 1, out);
    lastIn = _mm256_permutevar8x32_epi32(second, lastLane);
    lastOut = _mm256_permutevar8x32_epi32(out, lastLane);
  }
  for (; x + 8 <= count; x += 8) {
    auto* at = reinterpret_cast<__m256i*>(pixels + x);
    const __m256i eight = _mm256_loadu_si256(at);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(eight, lastIn)) == -1) {
      _mm256_storeu_si256(at, lastOut);
      continue;
    }
    const __m256i out = overWide(eight, added, factor, half);
    _mm256_storeu_si256(at, out);
    lastIn = _mm256_permutevar8x32_epi32(eight, lastLane);
    lastOut = _mm256_permutevar8x32_epi32(out, lastLane);
  }
  return x;
}

// Read before main; the processor's features may not be read yet then.
const bool hasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

// Four pixels' part kept under a source of alpha 255 - keep, plus the
// source: byteMul on 16-bit lanes, (c·a + (c·a >> 8) + 0x80) >> 8 stays
// below 2^16, and a premultiplied source plus the kept part never carries.
inline __m128i overFour(__m128i four, __m128i added, __m128i factor) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(0x80);
  const auto scale = [&](__m128i lanes) {
    const __m128i product = _mm_mullo_epi16(lanes, factor);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), half), 8);
  };
  const __m128i kept = _mm_packus_epi16(scale(_mm_unpacklo_epi8(four, zero)), scale(_mm_unpackhi_epi8(four, zero)));
  return _mm_add_epi8(kept, added);
}

}  // namespace
#endif

// An opaque source keeps nothing of the pixels: the same arithmetic gives
// the source itself.
void JovVisualPixels::overRun(std::uint32_t* pixels, int count, std::uint32_t source) {
  const std::uint32_t keep = 255 - (source >> 24);
  int x = 0;
#if defined(__SSE2__)
  const __m128i factor = _mm_set1_epi16(short(keep));
  const __m128i added = _mm_set1_epi32(int(source));
  for (; x + 4 <= count; x += 4) {
    auto* at = reinterpret_cast<__m128i*>(pixels + x);
    _mm_storeu_si128(at, overFour(_mm_loadu_si128(at), added, factor));
  }
#endif
  for (; x < count; ++x) pixels[x] = source + byteMul(pixels[x], keep);
}

void JovVisualPixels::blendSpan(std::uint32_t* pixels, int count, std::uint32_t premultiplied, std::uint32_t coverage) {
  const std::uint32_t source = coverage == 255 ? premultiplied : byteMul(premultiplied, coverage);
  const std::uint32_t alpha = source >> 24;
  if (alpha == 255) {
    std::fill_n(pixels, count, source);
    return;
  }
  const std::uint32_t keep = 255 - alpha;
  int x = 0;
#if defined(KW_PIXELS_AVX2)
  if (count >= 16 && hasAvx2) {
    const int wide = blendSpanWide(pixels, count, source, keep);
    pixels += wide;
    count -= wide;
  }
#endif
#if defined(__SSE2__)
  // Most spans along a fill's edges are a pixel or two: no set-up for them.
  if (count < 8) {
    for (; x < count; ++x) pixels[x] = source + byteMul(pixels[x], keep);
    return;
  }
  const __m128i factor = _mm_set1_epi16(short(keep));
  const __m128i added = _mm_set1_epi32(int(source));
  // A chart's ground is mostly of one colour: four pixels that all equal
  // the last of the four before take its result without the arithmetic.
  __m128i lastIn = _mm_set1_epi32(int(pixels[0]));
  __m128i lastOut = _mm_set1_epi32(int(source + byteMul(std::uint32_t(_mm_cvtsi128_si32(lastIn)), keep)));
  for (; x + 4 <= count; x += 4) {
    auto* at = reinterpret_cast<__m128i*>(pixels + x);
    const __m128i four = _mm_loadu_si128(at);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, lastIn)) == 0xffff) {
      _mm_storeu_si128(at, lastOut);
      continue;
    }
    const __m128i out = overFour(four, added, factor);
    _mm_storeu_si128(at, out);
    lastIn = _mm_shuffle_epi32(four, 0xff);
    lastOut = _mm_shuffle_epi32(out, 0xff);
  }
#endif
  for (; x < count; ++x) pixels[x] = source + byteMul(pixels[x], keep);
}

}  // namespace kw
