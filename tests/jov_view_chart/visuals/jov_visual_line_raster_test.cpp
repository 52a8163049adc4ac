#include "jov_view_chart/visuals/jov_visual_line_raster.h"

#include "jov_view_chart/visuals/jov_visual_clip.h"
#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kw {
namespace {

constexpr QRgb kBlack = 0xFF000000;

QImage blank(QSize size, double ratio, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage image(size * ratio, format);
  image.setDevicePixelRatio(ratio);
  image.fill(kBlack);
  return image;
}

struct Drawn {
  QImage image;
  bool raster = false;
};

// The polyline drawn by the raster, or by Qt's stroker with the same round
// caps and joins, on black.
Drawn draw(const std::vector<QPointF>& points, const QColor& color, double width, double ratio,
           std::optional<QRectF> clip, bool byQt) {
  Drawn out{blank(QSize(200, 120), ratio)};
  QPainter canvas(&out.image);
  canvas.setRenderHint(QPainter::Antialiasing, true);
  if (clip) canvas.setClipRect(*clip);
  if (byQt) {
    QPainterPath path(points.front());
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    canvas.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  } else {
    JovVisualLineRaster raster(canvas, width);
    out.raster = raster.ready();
    raster.stroke(points, color);
  }
  return out;
}

// A chart's plot: one point every `step` pixels, swinging up and down.
std::vector<QPointF> plot(double step, double swing) {
  std::vector<QPointF> points;
  for (double x = 4; x < 196; x += step) points.emplace_back(x, 60 + swing * std::sin(x * 0.37) + (x - 100) * 0.2);
  return points;
}

struct Comparison {
  double meanDifference = 0;  // per pixel either image covers, in coverage 0..1
  double maxDifference = 0;
  int covered = 0;
};

// Coverage read from the red channel of a white line on black.
Comparison compare(const QImage& a, const QImage& b) {
  Comparison out;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const int ra = qRed(a.pixel(x, y));
      const int rb = qRed(b.pixel(x, y));
      if (ra == 0 && rb == 0) continue;
      ++out.covered;
      const double difference = std::abs(ra - rb) / 255.0;
      sum += difference;
      out.maxDifference = std::max(out.maxDifference, difference);
    }
  }
  if (out.covered > 0) out.meanDifference = sum / out.covered;
  return out;
}

struct ShapeCase {
  const char* name;
  std::vector<QPointF> points;
  double width;
  double ratio;
  std::optional<QRectF> clip;
};

class LineRasterShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// What the raster draws is what Qt's stroker draws, but for a few grey
// levels along the edges.
TEST_P(LineRasterShapeTest, CoversWhatQtsStrokeCovers) {
  const ShapeCase& c = GetParam();
  const Drawn mine = draw(c.points, Qt::white, c.width, c.ratio, c.clip, false);
  const Drawn qt = draw(c.points, Qt::white, c.width, c.ratio, c.clip, true);
  ASSERT_TRUE(mine.raster);
  const Comparison d = compare(mine.image, qt.image);
  EXPECT_GT(d.covered, 100);
  EXPECT_LT(d.meanDifference, 0.08);
  EXPECT_LT(d.maxDifference, 0.6);
  if (c.clip) {
    // Nothing outside the clip.
    const QRect device = QRectF(c.clip->topLeft() * c.ratio, c.clip->bottomRight() * c.ratio).toAlignedRect();
    for (int y = 0; y < mine.image.height(); ++y) {
      for (int x = 0; x < mine.image.width(); ++x) {
        if (!device.contains(x, y)) {
          ASSERT_EQ(mine.image.pixel(x, y), kBlack) << x << "," << y;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LineRasterShapeTest,
    ::testing::Values(ShapeCase{"plot", plot(8, 20), 1.3, 1.0, std::nullopt},
                      ShapeCase{"densePlot", plot(1.5, 30), 1.2, 1.0, std::nullopt},
                      ShapeCase{"steep", {{20, 5}, {24, 115}, {30, 8}, {90, 100}, {92, 10}}, 1.2, 1.0, std::nullopt},
                      ShapeCase{"steps", {{10, 20}, {60, 20}, {60, 80}, {120, 80}, {120, 40}, {190, 40}}, 2.0, 1.0,
                                std::nullopt},
                      ShapeCase{"onePixel", plot(8, 20), 1.0, 1.0, std::nullopt},
                      ShapeCase{"hiDpi", plot(8, 20), 1.3, 2.0, std::nullopt},
                      ShapeCase{"clipped", plot(4, 40), 1.5, 1.0, QRectF(30.3, 20.6, 100.4, 60.2)},
                      ShapeCase{"clippedHiDpi", plot(4, 40), 1.5, 1.5, QRectF(30.3, 20.6, 100.4, 60.2)}),
    [](const auto& info) { return std::string(info.param.name); });

// A translucent line crossing itself is blended once per pixel, as Qt's
// stroke of the whole path is: no pixel is darker where segments meet.
TEST(LineRasterTest, TranslucentLineIsBlendedOncePerPixel) {
  const std::vector<QPointF> points{{10, 10}, {150, 100}, {160, 20}, {20, 100}, {25, 90}, {30, 100}};
  const QColor half(255, 255, 255, 128);
  const Drawn mine = draw(points, half, 3.0, 1.0, std::nullopt, false);
  ASSERT_TRUE(mine.raster);
  int brightest = 0;
  for (int y = 0; y < mine.image.height(); ++y) {
    for (int x = 0; x < mine.image.width(); ++x) brightest = std::max(brightest, qRed(mine.image.pixel(x, y)));
  }
  EXPECT_GE(brightest, 127);
  EXPECT_LE(brightest, 129);
  const Comparison d = compare(mine.image, draw(points, half, 3.0, 1.0, std::nullopt, true).image);
  EXPECT_LT(d.meanDifference, 0.05);
}

// Over any ground a stroke is its picture on a clear image laid over that
// ground pixel by pixel: pixels it does not cover keep their bits, and each
// covered one is blended once, translucent ground and opaque colours alike.
// Under a clip whose right edge leaves a run no room to be blended on to
// eight pixels, the pixels past the clip keep their bits too.
TEST(LineRasterTest, StrokeOverAnyGroundIsItsPictureOnClearLaidOver) {
  const std::vector<QPointF> points = plot(8.0, 30.0);
  for (const std::optional<QRectF> clip : {std::optional<QRectF>(), std::optional(QRectF(20.3, 12.6, 130.45, 95.2))}) {
    for (const QRgb color : {0xFFED201Du, 0x805ECC89u, 0x10FFFFFFu}) {
      for (const double width : {1.0, 1.3, 2.5}) {
        SCOPED_TRACE(testing::Message() << std::hex << color << std::dec << " " << width << " " << clip.has_value());
        QImage clear(200, 120, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        QImage ground(200, 120, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < ground.height(); ++y) {
          for (int x = 0; x < ground.width(); ++x) {
            const int a = (x * 7 + y * 13) % 5 == 0 ? 255 : (x * 31 + y * 17) % 256;
            ground.setPixel(x, y, qPremultiply(qRgba((x * 5) % 256, (y * 9) % 256, (x * y) % 256, a)));
          }
        }
        QImage stroked = ground.copy();
        for (QImage* image : {&clear, &stroked}) {
          QPainter canvas(image);
          canvas.setRenderHint(QPainter::Antialiasing, true);
          if (clip) canvas.setClipRect(*clip);
          JovVisualLineRaster raster(canvas, width);
          ASSERT_TRUE(raster.ready());
          raster.stroke(points, QColor::fromRgba(color));
        }
        int covered = 0;
        for (int y = 0; y < ground.height(); ++y) {
          for (int x = 0; x < ground.width(); ++x) {
            std::uint32_t expected = ground.pixel(x, y);
            const std::uint32_t picture = clear.pixel(x, y);
            if (picture != 0) {
              ++covered;
              JovVisualPixels::over(expected, picture);
            }
            ASSERT_EQ(stroked.pixel(x, y), expected) << x << "," << y;
          }
        }
        EXPECT_GT(covered, 200);
        if (clip) {
          for (int y = 0; y < ground.height(); ++y) {
            for (int x = 0; x < ground.width(); ++x) {
              if (x < 20 || x >= 151 || y < 13 || y >= 108) {
                ASSERT_EQ(clear.pixel(x, y), 0u) << x << "," << y;
              }
            }
          }
        }
      }
    }
  }
}

// A pixel's coverage is its own: it does not depend on where its row's run
// of pixels starts (two pixels are taken a turn, the last alone), so a clip
// one column further in leaves every pixel it shows as it was.
TEST(LineRasterTest, PixelsDoNotDependOnWhereTheirRunStarts) {
  const std::vector<QPointF> points = plot(3.0, 40.0);
  for (const double width : {1.0, 1.7, 3.0}) {
    QImage images[2];
    for (int shift = 0; shift < 2; ++shift) {
      images[shift] = blank(QSize(200, 120), 1.0);
      QPainter canvas(&images[shift]);
      canvas.setRenderHint(QPainter::Antialiasing, true);
      canvas.setClipRect(QRectF(20 + shift, 0, 170 - shift, 120));
      JovVisualLineRaster raster(canvas, width);
      ASSERT_TRUE(raster.ready());
      raster.stroke(points, QColor::fromRgba(0xC05ECC89));
    }
    int covered = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 21; x < 190; ++x) {
        ASSERT_EQ(images[0].pixel(x, y), images[1].pixel(x, y)) << width << ": " << x << "," << y;
        if (images[0].pixel(x, y) != kBlack) ++covered;
      }
    }
    EXPECT_GT(covered, 500) << width;
  }
}

// A raster reset for another width and clip draws what a fresh one made
// for them draws: what its strokes before left behind shows nowhere, over
// a clip of the same width (its buffers kept as they are) or another, on
// the same image or on the next frame's of another size, as the thread's
// shared raster goes from frame to frame.
TEST(LineRasterTest, ResetRasterDrawsWhatAFreshOneDraws) {
  struct Stroke {
    std::vector<QPointF> points;
    QRgb color;
    double width;
    std::optional<QRectF> clip;
    size_t frame;  // the image it is drawn on
  };
  const std::vector<Stroke> strokes{
      {plot(8.0, 30.0), 0xFFED201D, 1.3, std::nullopt, 0},
      {plot(3.0, 40.0), 0x805ECC89, 2.5, std::nullopt, 0},
      {plot(5.0, 20.0), 0xC038BDF8, 1.0, QRectF(20.3, 12.6, 130.45, 95.2), 0},
      {plot(4.0, 35.0), 0xFFFFFFFF, 3.0, QRectF(0, 30.5, 200, 40), 1},
      {plot(6.0, 25.0), 0xA0ED201D, 2.0, std::nullopt, 1},
      {plot(3.0, 30.0), 0xFF5ECC89, 1.5, QRectF(10, 5, 60, 100), 2},
  };
  const QSize sizes[] = {{200, 120}, {150, 90}, {200, 120}};
  const auto paint = [&](bool reused) {
    // All alive at once, so that no frame's image takes an earlier one's place.
    std::vector<QImage> frames;
    for (const QSize size : sizes) frames.push_back(blank(size, 1.0));
    std::optional<JovVisualLineRaster> kept;
    for (size_t frame = 0; frame < frames.size(); ++frame) {
      QImage& image = frames[frame];
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          image.setPixel(x, y, qRgb((x * 5) % 256, (y * 9) % 256, (x * y) % 256));
        }
      }
      QPainter canvas(&image);
      canvas.setRenderHint(QPainter::Antialiasing, true);
      for (const Stroke& stroke : strokes) {
        if (stroke.frame != frame) continue;
        canvas.setClipping(false);
        if (stroke.clip) canvas.setClipRect(*stroke.clip);
        if (reused && kept) {
          kept->reset(canvas, stroke.width);
        } else {
          kept.emplace(canvas, stroke.width);
        }
        EXPECT_TRUE(kept->ready());
        kept->stroke(stroke.points, QColor::fromRgba(stroke.color));
      }
      canvas.end();
    }
    return frames;
  };
  EXPECT_EQ(paint(true), paint(false));
}

// Points off the scale or not finite cost what the visible part costs and
// leave the rest of the line in place.
TEST(LineRasterTest, FarAndBrokenPointsDrawTheVisiblePart) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<QPointF> points{{10, 60}, {50, 60}, {60, 1e300}, {70, 60}, {80, 60}, {nan, 60}, {120, 60},
                                    {150, 60}, {160, -1e12}, {170, 60}};
  const Drawn mine = draw(points, Qt::white, 2.0, 1.0, std::nullopt, false);
  ASSERT_TRUE(mine.raster);
  EXPECT_EQ(qRed(mine.image.pixel(30, 60)), 255);
  EXPECT_EQ(qRed(mine.image.pixel(75, 60)), 255);
  EXPECT_EQ(qRed(mine.image.pixel(140, 60)), 255);
  // The far segments run straight down from their near ends.
  EXPECT_EQ(qRed(mine.image.pixel(50, 110)), 255);
  EXPECT_EQ(qRed(mine.image.pixel(70, 110)), 255);
  EXPECT_EQ(qRed(mine.image.pixel(55, 110)), 0);
  // The point that is not finite breaks the line between 80 and 120.
  EXPECT_EQ(qRed(mine.image.pixel(100, 60)), 0);
}

// Each pixel by the raster's own rule, worked out for every pixel and every
// segment: its coverage the largest any segment gives it by its squared
// distance to that segment, then blended once.
QImage eachPixelByItsDistances(QImage image, const QRect& clip, const std::vector<QPointF>& points, QRgb color,
                               double width) {
  const double reach = width / 2.0 + 0.5;
  const double stepsPerSquare = 512 / (reach * reach);
  std::vector<std::uint8_t> table(513, 0);
  for (int step = 0; step < 512; ++step) {
    const double covered = std::clamp(reach - std::sqrt((step + 0.5) / stepsPerSquare), 0.0, 1.0);
    table[size_t(step)] = std::uint8_t(covered * 255.0 + 0.5);
  }
  // The segments as the raster takes them: those with an end beyond the
  // cut area (or not finite) cut to it, the others as they are.
  const QRectF area = QRectF(clip).adjusted(-reach - 2, -reach - 2, reach + 2, reach + 2);
  const auto inArea = [&](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && area.contains(p); };
  std::vector<std::pair<QPointF, QPointF>> segments;
  for (size_t i = 1; i < points.size(); ++i) {
    if (inArea(points[i - 1]) && inArea(points[i])) {
      segments.emplace_back(points[i - 1], points[i]);
    } else if (const auto cut = JovVisualClip::segment(points[i - 1], points[i], area)) {
      segments.emplace_back(cut->from, cut->to);
    }
  }
  std::vector<std::uint8_t> mask(size_t(image.width() * image.height()), 0);
  for (const auto& [from, to] : segments) {
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    const double length = std::sqrt(dx * dx + dy * dy);
    const double ux = length > 0.0 ? dx / length : 1.0;
    const double uy = length > 0.0 ? dy / length : 0.0;
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
      const double py = (y + 0.5) - from.y();
      for (int x = clip.left(); x <= clip.right(); ++x) {
        const double p = (double(x) + 0.5) - from.x();
        const double along = p * ux + py * uy;
        const double across = p * uy - py * ux;
        const double beyond = std::max(-along, 0.0) + std::max(along - length, 0.0);
        const double squared = beyond * beyond + across * across;
        std::uint8_t& covered = mask[size_t(y * image.width() + x)];
        covered = std::max(covered, table[size_t(int(std::min(squared * stepsPerSquare, 512.0)))]);
      }
    }
  }
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const std::uint8_t covered = mask[size_t(y * image.width() + x)];
      if (covered != 0) JovVisualPixels::blend(row[x], qPremultiply(color), covered);
    }
  }
  return image;
}

// The raster's runs, bands and two pixels a turn give each pixel exactly
// what its distances to the segments give it, over a ground that differs at
// every pixel, along plots that hold their value for a few points (as a
// channel's bounds do), go back on themselves, repeat a point, break or run
// past a fractional clip.
TEST(LineRasterTest, EachPixelIsCoveredByItsNearestSegment) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A plot holding its value for a few points at a time, as a channel's
  // bounds do, at rows' edges, centres and between.
  std::vector<QPointF> holds;
  for (int i = 0; i < 22; ++i)
    holds.emplace_back(3.0 + i * 9.1, std::vector<double>{20.0, 40.5, 77.3, 55.0}[(i / 5) % 4]);
  // Out from a centre and back at every slope, the ends between pixels,
  // some of them past the image's sides (each row's first and last
  // columns held to the clip).
  std::vector<QPointF> slopes;
  for (int i = 0; i < 40; ++i) {
    const double angle = i * 0.1637;
    const double reach = 20.0 + (i % 7) * 19.3;
    slopes.emplace_back(97.37, 58.61);
    slopes.emplace_back(97.37 + reach * std::cos(angle), 58.61 + reach * std::sin(angle) * 0.9);
  }
  struct Case {
    const char* name;
    std::vector<QPointF> points;
    std::optional<QRectF> clip;
  };
  const std::vector<Case> cases{
      {"holds", holds, std::nullopt},
      {"every slope", slopes, std::nullopt},
      {"every slope cut by a clip", slopes, QRectF(20.3, 12.6, 130.45, 95.2)},
      {"holds cut by a clip", holds, QRectF(20.3, 12.6, 130.45, 95.2)},
      {"back and forth",
       {{10, 40}, {30, 40}, {50, 40}, {40, 40}, {20, 40}, {60, 40}, {80, 40}, {90, 52}},
       std::nullopt},
      {"leftwards", {{190, 30.7}, {150, 30.7}, {110, 30.7}, {70.2, 30.7}, {30, 30.7}, {20, 80}}, std::nullopt},
      {"past the clip",
       {{-30, 60.25}, {10, 60.25}, {100, 60.25}, {150, 60.25}, {230, 60.25}},
       QRectF(20.3, 12.6, 130.45, 95.2)},
      {"a repeated point", {{10, 70}, {20, 70}, {20, 70}, {30, 70}, {40, 70}, {50, 70}}, std::nullopt},
      {"broken", {{10, 90}, {20, 90}, {30, 90}, {nan, 90}, {40, 90}, {50, 90}, {60, 90}, {70, 90}}, std::nullopt},
      {"short holds", {{10, 100}, {20, 100}, {30, 100}, {40, 104}, {50, 104}, {60, 100}}, std::nullopt},
  };
  for (const Case& c : cases) {
    for (const double width : {1.0, 1.5, 2.0, 3.0}) {
      for (const QRgb color : {0xFFED201Du, 0x805ECC89u}) {
        QImage ground = blank(QSize(200, 120), 1.0);
        for (int y = 0; y < ground.height(); ++y) {
          for (int x = 0; x < ground.width(); ++x) {
            ground.setPixel(x, y, qRgb((x * 5) % 256, (y * 9) % 256, (x * y) % 256));
          }
        }
        QImage drawn = ground;
        QRect clip;
        {
          QPainter canvas(&drawn);
          canvas.setRenderHint(QPainter::Antialiasing, true);
          if (c.clip) canvas.setClipRect(*c.clip);
          clip = JovVisualPixels::of(canvas)->clip;
          JovVisualLineRaster raster(canvas, width);
          ASSERT_TRUE(raster.ready());
          raster.stroke(c.points, QColor::fromRgba(color));
        }
        EXPECT_EQ(drawn, eachPixelByItsDistances(ground, clip, c.points, color, width))
            << c.name << " " << width << " " << std::hex << color;
        EXPECT_NE(drawn, ground) << c.name;
      }
    }
  }
}

// Strokes drawn with two pixels a turn while it lasts.
class TwoLanes {
 public:
  TwoLanes() { JovVisualLineRaster::setFourLanesForTests(false); }
  ~TwoLanes() { JovVisualLineRaster::setFourLanesForTests(true); }
  TwoLanes(const TwoLanes&) = delete;
  TwoLanes& operator=(const TwoLanes&) = delete;
};

// Four pixels a turn give every pixel what two a turn give it, and what
// its distances give it: rows of one pixel to many at every slope and
// width, their first and last pixels in each of the four lanes (the clip's
// left edge moved a column at a time), at the clip's right edge and the
// last row of a band.
TEST(LineRasterTest, FourPixelsATurnDrawWhatTwoDraw) {
  if (!JovVisualPixels::hasAvx2()) GTEST_SKIP() << "four lanes need AVX2";
  ASSERT_TRUE(JovVisualLineRaster::fourLanes());
  std::vector<QPointF> star;
  for (int i = 0; i < 29; ++i) {
    const double angle = i * 0.2213 + 0.05;
    star.emplace_back(101.3, 63.7);
    star.emplace_back(101.3 + 140.0 * std::cos(angle), 63.7 + 75.0 * std::sin(angle));
  }
  const std::pair<const char*, std::vector<QPointF>> cases[]{
      {"star", star},
      {"plot", plot(3.0, 40.0)},
      {"past the right edge", {{150.2, 31.6}, {200.7, 33.1}, {170.4, 95.9}, {210.0, 96.3}}}};
  for (const auto& drawn : cases) {
    // Named, not a structured binding: clang 14 cannot capture one.
    const char* name = drawn.first;
    const std::vector<QPointF>& points = drawn.second;
    for (const double width : {1.0, 1.37, 2.2, 3.9, 6.5}) {
      for (int shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(testing::Message() << name << " " << width << " " << shift);
        QImage ground = blank(QSize(200, 120), 1.0);
        for (int y = 0; y < ground.height(); ++y) {
          for (int x = 0; x < ground.width(); ++x)
            ground.setPixel(x, y, qRgb((x * 5) % 256, (y * 9) % 256, x * y % 256));
        }
        QRect clip;
        const auto draw = [&] {
          QImage image = ground;
          QPainter canvas(&image);
          canvas.setRenderHint(QPainter::Antialiasing, true);
          canvas.setClipRect(QRectF(17.4 + shift, 3.2, 171.1 - shift, 110.5));
          clip = JovVisualPixels::of(canvas)->clip;
          JovVisualLineRaster raster(canvas, width);
          EXPECT_TRUE(raster.ready());
          raster.stroke(points, QColor::fromRgba(0xC05ECC89));
          canvas.end();
          return image;
        };
        const QImage four = draw();
        QImage two;
        {
          const TwoLanes lanes;
          two = draw();
        }
        EXPECT_NE(four, ground);
        ASSERT_EQ(four, two);
        ASSERT_EQ(four, eachPixelByItsDistances(ground, clip, points, 0xC05ECC89, width));
      }
    }
  }
}

struct StateCase {
  const char* name;
  std::function<void(QPainter&)> set;
  double width = 1.3;
  QImage::Format format = QImage::Format_ARGB32_Premultiplied;
};

class LineRasterStateTest : public ::testing::TestWithParam<StateCase> {};

// States the raster does not draw in are left to Qt, with nothing drawn.
TEST_P(LineRasterStateTest, LeavesOtherStatesToQt) {
  const StateCase& c = GetParam();
  QImage image = blank(QSize(100, 100), 1.0, c.format);
  const QImage before = image.copy();
  {
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    if (c.set) c.set(canvas);
    JovVisualLineRaster raster(canvas, c.width);
    EXPECT_FALSE(raster.ready());
    raster.stroke(std::vector<QPointF>{{10, 10}, {90, 90}}, Qt::white);
  }
  EXPECT_EQ(image, before);
}

INSTANTIATE_TEST_SUITE_P(
    States, LineRasterStateTest,
    ::testing::Values(
        StateCase{"rotated", [](QPainter& p) { p.rotate(10); }},
        StateCase{"stretched", [](QPainter& p) { p.scale(2, 1); }},
        StateCase{"translucentPainter", [](QPainter& p) { p.setOpacity(0.5); }},
        StateCase{"otherComposition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }},
        StateCase{"aliased", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, false); }},
        StateCase{"roundClip",
                  [](QPainter& p) {
                    QPainterPath round;
                    round.addEllipse(QRectF(10, 10, 80, 80));
                    p.setClipPath(round);
                  }},
        StateCase{"twoRectClip", [](QPainter& p) { p.setClipRegion(QRegion(0, 0, 40, 40) + QRegion(60, 60, 40, 40)); }},
        StateCase{"hairline", nullptr, 0.8},
        StateCase{"otherFormat", nullptr, 1.3, QImage::Format_RGB888}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
