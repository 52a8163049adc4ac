#pragma once

#include <QRect>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <span>

class QImage;
class QPainter;

namespace kw {

// The pixels of the image a painter paints on, when the painter's state
// lets strategy geometry be drawn into them directly: an ARGB32
// premultiplied or RGB32 image, a transform that only moves and scales both
// axes alike, one rectangle of clip, source-over, full opacity and
// antialiasing. Anything else is left to QPainter.
struct JovVisualPixels {
  QImage* image = nullptr;
  QTransform toDevice;
  double scale = 1.0;  // device pixels per painter unit
  QRect clip;          // device pixels, inside the image

  static std::optional<JovVisualPixels> of(QPainter& canvas);

  // Whether the processor runs AVX2, for the loops that take more pixels a
  // turn with it.
  static bool hasAvx2();

  // Each channel of a premultiplied pixel times a / 255, rounded.
  static std::uint32_t byteMul(std::uint32_t pixel, std::uint32_t a) {
    std::uint32_t redBlue = (pixel & 0xff00ffu) * a;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    std::uint32_t alphaGreen = ((pixel >> 8) & 0xff00ffu) * a;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return alphaGreen | redBlue;
  }
  // x · a / 255 + y · b / 255 for a + b = 255, each channel rounded once.
  static std::uint32_t interpolate(std::uint32_t x, std::uint32_t a, std::uint32_t y, std::uint32_t b) {
    std::uint32_t redBlue = (x & 0xff00ffu) * a + (y & 0xff00ffu) * b;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    std::uint32_t alphaGreen = ((x >> 8) & 0xff00ffu) * a + ((y >> 8) & 0xff00ffu) * b;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return alphaGreen | redBlue;
  }
  // A premultiplied colour over the pixel at a coverage of 1..255.
  static void blend(std::uint32_t& pixel, std::uint32_t premultiplied, std::uint32_t coverage) {
    over(pixel, coverage == 255 ? premultiplied : byteMul(premultiplied, coverage));
  }
  // A premultiplied source, its coverage already applied, over the pixel.
  static void over(std::uint32_t& pixel, std::uint32_t source) {
    const std::uint32_t alpha = source >> 24;
    pixel = alpha == 255 ? source : source + byteMul(pixel, 255 - alpha);
  }
  // `over` of one source over `count` pixels in a row, four at a time where
  // the processor allows; for short runs (it has no set-up to speak of).
  static void overRun(std::uint32_t* pixels, int count, std::uint32_t source);
  // `blend` over `count` pixels in a row, sixteen, eight or four at a time where the
  // processor allows; the same pixels come out.
  static void blendSpan(std::uint32_t* pixels, int count, std::uint32_t premultiplied, std::uint32_t coverage);
  // Pixels in a row, each with its own coverage (a coverage of 0 leaves its
  // pixel as it is).
  struct CoverageRun {
    std::uint32_t* pixels;
    std::uint8_t* coverage;
    int count;
  };
  // `blend` of one colour over each run's pixels at their coverage, eight or
  // four at a time where the processor allows; each coverage is cleared as
  // it is read.
  static void blendCoverages(std::span<const CoverageRun> runs, std::uint32_t premultiplied);
  // Pixels in a row, each under its own premultiplied source pixel.
  struct SourceRun {
    std::uint32_t* pixels;
    const std::uint32_t* sources;
    int count;
  };
  // Each run's sources `over` its pixels, eight or four at a time where the
  // processor allows: as Qt's raster engine draws an image of premultiplied
  // pixels, to the byte.
  static void overSources(std::span<const SourceRun> runs);
};

}  // namespace kw
