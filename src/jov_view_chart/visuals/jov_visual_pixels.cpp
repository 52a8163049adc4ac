#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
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

void JovVisualPixels::blendSpan(std::uint32_t* pixels, int count, std::uint32_t premultiplied, std::uint32_t coverage) {
  const std::uint32_t source = coverage == 255 ? premultiplied : byteMul(premultiplied, coverage);
  const std::uint32_t alpha = source >> 24;
  if (alpha == 255) {
    std::fill_n(pixels, count, source);
    return;
  }
  const std::uint32_t keep = 255 - alpha;
  int x = 0;
#if defined(__SSE2__)
  // Most spans along a fill's edges are a pixel or two: no set-up for them.
  if (count < 8) {
    for (; x < count; ++x) pixels[x] = source + byteMul(pixels[x], keep);
    return;
  }
  // byteMul on 16-bit lanes: (c·a + (c·a >> 8) + 0x80) >> 8 stays below
  // 2^16, and a premultiplied source plus the kept part never carries.
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor = _mm_set1_epi16(short(keep));
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i added = _mm_set1_epi32(int(source));
  const auto scale = [&](__m128i lanes) {
    const __m128i product = _mm_mullo_epi16(lanes, factor);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), half), 8);
  };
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
    const __m128i kept = _mm_packus_epi16(scale(_mm_unpacklo_epi8(four, zero)), scale(_mm_unpackhi_epi8(four, zero)));
    const __m128i out = _mm_add_epi8(kept, added);
    _mm_storeu_si128(at, out);
    lastIn = _mm_shuffle_epi32(four, 0xff);
    lastOut = _mm_shuffle_epi32(out, 0xff);
  }
#endif
  for (; x < count; ++x) pixels[x] = source + byteMul(pixels[x], keep);
}

}  // namespace kw
