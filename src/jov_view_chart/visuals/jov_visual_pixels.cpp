#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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

namespace {

// At coverage c the source is byteMul(premultiplied, c), which is the
// colour itself at 255 and nothing at 0, where byteMul by 255 keeps the
// pixel exactly: one formula for every coverage, with no jump on it (a
// line's edge changes coverage from pixel to pixel).
inline void blendCoverageTail(const JovVisualPixels::CoverageRun& run, int from, std::uint32_t premultiplied) {
  for (int x = from; x < run.count; ++x) {
    const std::uint32_t source =
        JovVisualPixels::byteMul(premultiplied, std::exchange(run.coverage[x], std::uint8_t(0)));
    run.pixels[x] = source + JovVisualPixels::byteMul(run.pixels[x], 255 - (source >> 24));
  }
}

}  // namespace

#if defined(__SSE2__)
namespace {

// byteMul on 16-bit lanes, each lane's factor a given as a · 257: c·a +
// (c·a >> 8) + 0x80, shifted down by 8, is (257·c·a + 0x8000) >> 16, the
// high half of c · 257a plus the top bit of its low half.
inline __m128i scaleLanesBy(__m128i lanes, __m128i factor257) {
  return _mm_add_epi16(_mm_mulhi_epu16(lanes, factor257), _mm_srli_epi16(_mm_mullo_epi16(lanes, factor257), 15));
}

// byteMul on 16-bit lanes by factors given as they are (at most 255).
inline __m128i scaleLanes(__m128i lanes, __m128i factor) {
  return scaleLanesBy(lanes, _mm_mullo_epi16(factor, _mm_set1_epi16(257)));
}

// Four pixels' part kept under a source of alpha 255 - keep, plus the
// source (`factor257`: keep · 257 on each lane): a premultiplied source
// plus the kept part never carries.
inline __m128i overFour(__m128i four, __m128i added, __m128i factor257) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i kept = _mm_packus_epi16(scaleLanesBy(_mm_unpacklo_epi8(four, zero), factor257),
                                        scaleLanesBy(_mm_unpackhi_epi8(four, zero), factor257));
  return _mm_add_epi8(kept, added);
}

// Each pixel's alpha on all four of its 16-bit lanes.
inline __m128i alphaLanes(__m128i lanes) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, 0xff), 0xff); }

// blendCoverages on four pixels; `colour` is the premultiplied colour on
// 16-bit lanes.
inline void blendFourCoverages(std::uint32_t* pixels, std::uint8_t* coverage, __m128i colour) {
  std::uint32_t four;
  std::memcpy(&four, coverage, sizeof four);
  if (four == 0) return;
  std::memset(coverage, 0, sizeof four);
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  // Each pixel's coverage on the four lanes of its channels.
  const __m128i wide = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
  const __m128i pairs = _mm_unpacklo_epi16(wide, wide);
  const __m128i sourceLow = scaleLanes(colour, _mm_unpacklo_epi32(pairs, pairs));
  const __m128i sourceHigh = scaleLanes(colour, _mm_unpackhi_epi32(pairs, pairs));
  auto* at = reinterpret_cast<__m128i*>(pixels);
  const __m128i ground = _mm_loadu_si128(at);
  const __m128i kept =
      _mm_packus_epi16(scaleLanes(_mm_unpacklo_epi8(ground, zero), _mm_sub_epi16(full, alphaLanes(sourceLow))),
                       scaleLanes(_mm_unpackhi_epi8(ground, zero), _mm_sub_epi16(full, alphaLanes(sourceHigh))));
  _mm_storeu_si128(at, _mm_add_epi8(kept, _mm_packus_epi16(sourceLow, sourceHigh)));
}

}  // namespace
#endif

#if defined(KW_PIXELS_AVX2)
namespace {

// scaleLanesBy on sixteen lanes: byteMul by factors given as a · 257.
__attribute__((target("avx2"))) inline __m256i scaleWideBy(__m256i lanes, __m256i factor257) {
  return _mm256_add_epi16(_mm256_mulhi_epu16(lanes, factor257),
                          _mm256_srli_epi16(_mm256_mullo_epi16(lanes, factor257), 15));
}

// A premultiplied source over eight pixels, kept by `factor257` (its 255 −
// alpha times 257 on each 16-bit lane).
__attribute__((target("avx2"))) inline __m256i overWide(__m256i eight, __m256i added, __m256i factor257) {
  const __m256i zero = _mm256_setzero_si256();
  // Unpacking and packing keep to each 128-bit half, so the pixels stay in place.
  const __m256i kept = _mm256_packus_epi16(scaleWideBy(_mm256_unpacklo_epi8(eight, zero), factor257),
                                           scaleWideBy(_mm256_unpackhi_epi8(eight, zero), factor257));
  return _mm256_add_epi8(kept, added);
}

// blendSpan's loop sixteen pixels at a time (then eight, then the last few
// under a mask), where the processor has AVX2: the same arithmetic on each
// pixel, so the same pixels come out. Sixteen pixels that all equal the
// last pixel before them take its result. At least eight pixels.
__attribute__((target("avx2"))) void blendSpanWide(std::uint32_t* pixels, int count, std::uint32_t source,
                                                   std::uint32_t keep) {
  const __m256i factor257 = _mm256_set1_epi16(short(keep * 257));
  const __m256i added = _mm256_set1_epi32(int(source));
  __m256i lastIn = _mm256_set1_epi32(int(pixels[0]));
  __m256i lastOut = _mm256_set1_epi32(int(source + JovVisualPixels::byteMul(pixels[0], keep)));
  const __m256i lastLane = _mm256_set1_epi32(7);
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    auto* at = reinterpret_cast<__m256i*>(pixels + x);
    const __m256i first = _mm256_loadu_si256(at);
    const __m256i second = _mm256_loadu_si256(at + 1);
    const __m256i differ = _mm256_or_si256(_mm256_xor_si256(first, lastIn), _mm256_xor_si256(second, lastIn));
    if (_mm256_testz_si256(differ, differ) != 0) {
      _mm256_storeu_si256(at, lastOut);
      _mm256_storeu_si256(at + 1, lastOut);
      continue;
    }
    const __m256i out = overWide(second, added, factor257);
    _mm256_storeu_si256(at, overWide(first, added, factor257));
    _mm256_storeu_si256(at + 1, out);
    lastIn = _mm256_permutevar8x32_epi32(second, lastLane);
    lastOut = _mm256_permutevar8x32_epi32(out, lastLane);
  }
  for (; x + 8 <= count; x += 8) {
    auto* at = reinterpret_cast<__m256i*>(pixels + x);
    const __m256i eight = _mm256_loadu_si256(at);
    const __m256i differ = _mm256_xor_si256(eight, lastIn);
    if (_mm256_testz_si256(differ, differ) != 0) {
      _mm256_storeu_si256(at, lastOut);
      continue;
    }
    const __m256i out = overWide(eight, added, factor257);
    _mm256_storeu_si256(at, out);
    lastIn = _mm256_permutevar8x32_epi32(eight, lastLane);
    lastOut = _mm256_permutevar8x32_epi32(out, lastLane);
  }
  if (x < count) {
    // The lanes past the span's end are neither read nor written.
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    auto* at = reinterpret_cast<int*>(pixels + x);
    _mm256_maskstore_epi32(at, lanes, overWide(_mm256_maskload_epi32(at, lanes), added, factor257));
  }
  _mm256_zeroupper();
}

// 255 minus an alpha, times 257, on each 16-bit lane of a pixel, for
// scaleWideBy: `pattern` puts the alpha's byte in both bytes of each lane
// (alpha · 257), whose complement is (255 − alpha) · 257.
__attribute__((target("avx2"))) inline __m256i keepWideBy(__m256i bytes, __m256i pattern) {
  return _mm256_xor_si256(_mm256_shuffle_epi8(bytes, pattern), _mm256_set1_epi32(-1));
}

// One colour over eight pixels of ground at their eight coverages (the
// first pixel's in the low byte), where the processor has AVX2.
struct EightCoverages {
  __m256i colour257;  // the premultiplied colour on 16-bit lanes, times 257
  // Unpacking keeps to each 128-bit half: the low lanes hold pixels 0, 1
  // and 4, 5, the high ones 2, 3 and 6, 7. Each pixel's coverage goes to
  // the four 16-bit lanes of its channels there (-1 clears a byte).
  __m256i lowCoverage;
  __m256i highCoverage;

  __attribute__((target("avx2"))) __m256i over(__m256i ground, long long eight) const {
    const __m256i zero = _mm256_setzero_si256();
    // Each 16-bit-lane pixel's alpha is its seventh byte.
    const __m256i alphas = _mm256_setr_epi8(6, 6, 6, 6, 6, 6, 6, 6, 14, 14, 14, 14, 14, 14, 14, 14,  //
                                            6, 6, 6, 6, 6, 6, 6, 6, 14, 14, 14, 14, 14, 14, 14, 14);
    const __m256i both = _mm256_set1_epi64x(eight);
    const __m256i sourceLow = scaleWideBy(_mm256_shuffle_epi8(both, lowCoverage), colour257);
    const __m256i sourceHigh = scaleWideBy(_mm256_shuffle_epi8(both, highCoverage), colour257);
    const __m256i kept =
        _mm256_packus_epi16(scaleWideBy(_mm256_unpacklo_epi8(ground, zero), keepWideBy(sourceLow, alphas)),
                            scaleWideBy(_mm256_unpackhi_epi8(ground, zero), keepWideBy(sourceHigh, alphas)));
    return _mm256_add_epi8(kept, _mm256_packus_epi16(sourceLow, sourceHigh));
  }
};

// blendCoverages eight pixels at a time, then four, where the processor has
// AVX2: the same arithmetic on each pixel. Two runs of four that share no
// pixel make one blend of eight.
__attribute__((target("avx2"))) void blendCoveragesWide(std::span<const JovVisualPixels::CoverageRun> runs,
                                                        std::uint32_t premultiplied) {
  const __m256i colour = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(premultiplied)), _mm256_setzero_si256());
  const __m256i lowCoverage = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,  //
                                               4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
  const __m256i highCoverage = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1,  //
                                                6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  const EightCoverages blend{_mm256_mullo_epi16(colour, _mm256_set1_epi16(257)), lowCoverage, highCoverage};
  for (size_t i = 0; i < runs.size(); ++i) {
    const JovVisualPixels::CoverageRun& run = runs[i];
    // Two runs of four that share no pixel (a thin line's runs on two
    // rows) make one blend of eight: taken together or one after the
    // other, each pixel is blended once from its own ground.
    if (run.count == 4 && i + 1 < runs.size()) {
      const JovVisualPixels::CoverageRun& next = runs[i + 1];
      if (next.count == 4 && (next.pixels >= run.pixels + 4 || run.pixels >= next.pixels + 4)) {
        std::uint32_t first;
        std::uint32_t second;
        std::memcpy(&first, run.coverage, sizeof first);
        std::memcpy(&second, next.coverage, sizeof second);
        ++i;
        if ((first | second) == 0) continue;
        std::memset(run.coverage, 0, sizeof first);
        std::memset(next.coverage, 0, sizeof second);
        auto* low = reinterpret_cast<__m128i*>(run.pixels);
        auto* high = reinterpret_cast<__m128i*>(next.pixels);
        const __m256i out = blend.over(_mm256_loadu2_m128i(high, low),
                                       (long long)(std::uint64_t(first) | (std::uint64_t(second) << 32)));
        _mm256_storeu2_m128i(high, low, out);
        continue;
      }
    }
    int x = 0;
    for (; x + 8 <= run.count; x += 8) {
      long long eight;
      std::memcpy(&eight, run.coverage + x, sizeof eight);
      if (eight == 0) continue;
      std::memset(run.coverage + x, 0, sizeof eight);
      auto* at = reinterpret_cast<__m256i*>(run.pixels + x);
      _mm256_storeu_si256(at, blend.over(_mm256_loadu_si256(at), eight));
    }
    if (x + 4 <= run.count) {
      blendFourCoverages(run.pixels + x, run.coverage + x, _mm256_castsi256_si128(colour));
      x += 4;
    }
    blendCoverageTail(run, x, premultiplied);
  }
  // The code that runs next is built for SSE2: with the upper halves of the
  // AVX registers left in use, each of its vector steps would wait on them.
  _mm256_zeroupper();
}

// Sources over eight pixels of ground, as overSources does each.
__attribute__((target("avx2"))) inline __m256i overSourcesOf(__m256i ground, __m256i source) {
  const __m256i zero = _mm256_setzero_si256();
  // The alphas of the pixels that unpacking puts in the low lanes (0, 1
  // and 4, 5) and in the high ones (2, 3 and 6, 7), from their fourth bytes.
  const __m256i low = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7,  //
                                       3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7);
  const __m256i high = _mm256_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15,  //
                                        11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15);
  const __m256i kept = _mm256_packus_epi16(scaleWideBy(_mm256_unpacklo_epi8(ground, zero), keepWideBy(source, low)),
                                           scaleWideBy(_mm256_unpackhi_epi8(ground, zero), keepWideBy(source, high)));
  return _mm256_add_epi8(kept, source);
}

// overSources eight pixels at a time where the processor has AVX2, the
// last few of a run under a mask: the same arithmetic on each pixel.
__attribute__((target("avx2"))) void overSourcesWide(std::span<const JovVisualPixels::SourceRun> runs) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (const JovVisualPixels::SourceRun& run : runs) {
    int x = 0;
    for (; x + 8 <= run.count; x += 8) {
      const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.sources + x));
      if (_mm256_testz_si256(source, source) != 0) continue;
      auto* at = reinterpret_cast<__m256i*>(run.pixels + x);
      _mm256_storeu_si256(at, overSourcesOf(_mm256_loadu_si256(at), source));
    }
    if (x < run.count) {
      // The lanes past the run's end are neither read nor written.
      const __m256i shown = _mm256_cmpgt_epi32(_mm256_set1_epi32(run.count - x), lanes);
      const __m256i source = _mm256_maskload_epi32(reinterpret_cast<const int*>(run.sources + x), shown);
      if (_mm256_testz_si256(source, source) != 0) continue;
      auto* at = reinterpret_cast<int*>(run.pixels + x);
      _mm256_maskstore_epi32(at, shown, overSourcesOf(_mm256_maskload_epi32(at, shown), source));
    }
  }
  _mm256_zeroupper();
}

// Read before main; the processor's features may not be read yet then.
const bool processorHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace
#endif

bool JovVisualPixels::hasAvx2() {
#if defined(KW_PIXELS_AVX2)
  return processorHasAvx2;
#else
  return false;
#endif
}

// An opaque source keeps nothing of the pixels: the same arithmetic gives
// the source itself.
void JovVisualPixels::overRun(std::uint32_t* pixels, int count, std::uint32_t source) {
  const std::uint32_t keep = 255 - (source >> 24);
  int x = 0;
#if defined(__SSE2__)
  const __m128i factor257 = _mm_set1_epi16(short(keep * 257));
  const __m128i added = _mm_set1_epi32(int(source));
  for (; x + 4 <= count; x += 4) {
    auto* at = reinterpret_cast<__m128i*>(pixels + x);
    _mm_storeu_si128(at, overFour(_mm_loadu_si128(at), added, factor257));
  }
#endif
  for (; x < count; ++x) pixels[x] = source + byteMul(pixels[x], keep);
}

// A source of alpha 255 keeps nothing of the pixel and one of 0 keeps it
// whole (byteMul by 0 is 0, by 255 the pixel itself): one formula for every
// source, as Qt's picks of copying, skipping and blending give.
void JovVisualPixels::overSources(std::span<const SourceRun> runs) {
#if defined(KW_PIXELS_AVX2)
  if (processorHasAvx2) return overSourcesWide(runs);
#endif
  for (const SourceRun& run : runs) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    for (; x + 4 <= run.count; x += 4) {
      const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.sources + x));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(source, zero)) == 0xffff) continue;
      auto* at = reinterpret_cast<__m128i*>(run.pixels + x);
      const __m128i ground = _mm_loadu_si128(at);
      const __m128i keepLow = _mm_sub_epi16(full, alphaLanes(_mm_unpacklo_epi8(source, zero)));
      const __m128i keepHigh = _mm_sub_epi16(full, alphaLanes(_mm_unpackhi_epi8(source, zero)));
      const __m128i kept = _mm_packus_epi16(scaleLanes(_mm_unpacklo_epi8(ground, zero), keepLow),
                                            scaleLanes(_mm_unpackhi_epi8(ground, zero), keepHigh));
      _mm_storeu_si128(at, _mm_add_epi8(kept, source));
    }
#endif
    for (; x < run.count; ++x) {
      if (run.sources[x] != 0) over(run.pixels[x], run.sources[x]);
    }
  }
}

void JovVisualPixels::blendCoverages(std::span<const CoverageRun> runs, std::uint32_t premultiplied) {
#if defined(KW_PIXELS_AVX2)
  if (processorHasAvx2) return blendCoveragesWide(runs, premultiplied);
#endif
#if defined(__SSE2__)
  const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int(premultiplied)), _mm_setzero_si128());
#endif
  for (const CoverageRun& run : runs) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= run.count; x += 4) blendFourCoverages(run.pixels + x, run.coverage + x, colour);
#endif
    blendCoverageTail(run, x, premultiplied);
  }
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
  if (count >= 8 && processorHasAvx2) return blendSpanWide(pixels, count, source, keep);
#endif
#if defined(__SSE2__)
  // Most spans along a fill's edges are a pixel or two: no set-up for them.
  if (count < 8) {
    for (; x < count; ++x) pixels[x] = source + byteMul(pixels[x], keep);
    return;
  }
  const __m128i factor257 = _mm_set1_epi16(short(keep * 257));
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
    const __m128i out = overFour(four, added, factor257);
    _mm_storeu_si128(at, out);
    lastIn = _mm_shuffle_epi32(four, 0xff);
    lastOut = _mm_shuffle_epi32(out, 0xff);
  }
#endif
  for (; x < count; ++x) pixels[x] = source + byteMul(pixels[x], keep);
}

}  // namespace kw
