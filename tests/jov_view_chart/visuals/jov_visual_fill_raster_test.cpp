#include "jov_view_chart/visuals/jov_visual_fill_raster.h"

#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kw {
namespace {

// A ground that varies from pixel to pixel, so that blending shows.
QImage ground(QSize size, double ratio) {
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256);
  }
  return image;
}

enum class Shape { polygon, rect };

struct FillCase {
  const char* name;
  Shape shape;
  QPolygonF points;  // the polygon, or the rectangle's corners
  QColor color;
  double ratio = 1.0;
  std::optional<QRectF> clip = std::nullopt;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

struct Drawn {
  QImage image;
  bool raster = false;
};

// The fill by the raster, or by QPainter as the renderer would draw it.
Drawn draw(const FillCase& c, bool byQt) {
  Drawn out{ground(QSize(200, 120), c.ratio)};
  QPainter canvas(&out.image);
  canvas.setRenderHint(QPainter::Antialiasing, true);
  if (c.clip) canvas.setClipRect(*c.clip);
  const QRectF rect = c.points.boundingRect();
  if (byQt) {
    if (c.shape == Shape::rect) {
      canvas.fillRect(rect, c.color);
    } else {
      canvas.setPen(Qt::NoPen);
      canvas.setBrush(c.color);
      canvas.drawPolygon(c.points);
    }
  } else {
    JovVisualFillRaster raster(canvas);
    out.raster =
        c.shape == Shape::rect
            ? raster.fillRect(rect, c.color)
            : raster.fillPolygon(std::span<const QPointF>(c.points.constData(), size_t(c.points.size())), c.color);
  }
  return out;
}

// A chart's band between two swinging lines, as a fill node's polygon.
QPolygonF band(double step, double swing) {
  QPolygonF upper, lower;
  for (double x = 6.3; x < 194; x += step) {
    upper << QPointF(x, 40 + swing * std::sin(x * 0.21));
    lower << QPointF(x, 80 + swing * std::cos(x * 0.13));
  }
  QPolygonF polygon = upper;
  for (qsizetype i = lower.size(); i-- > 0;) polygon << lower[i];
  return polygon;
}

// A five-pointed star: its centre is covered twice, a hole by the odd-even rule.
QPolygonF star() {
  QPolygonF points;
  for (int i = 0; i < 5; ++i) {
    const double angle = -M_PI / 2 + i * 4 * M_PI / 5;
    points << QPointF(100.4 + 55 * std::cos(angle), 62.7 + 55 * std::sin(angle));
  }
  return points;
}

QPolygonF corners(double left, double top, double right, double bottom) {
  return QPolygonF{{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

class FillRasterShapeTest : public ::testing::TestWithParam<FillCase> {};

// What the raster fills is what Qt fills: each channel of each pixel within
// a level or two (coverage along the edges is taken in 256ths by both).
TEST_P(FillRasterShapeTest, FillsWhatQtFills) {
  const FillCase& c = GetParam();
  const Drawn mine = draw(c, false);
  const Drawn qt = draw(c, true);
  ASSERT_TRUE(mine.raster);
  const QImage before = ground(QSize(200, 120), c.ratio);
  int changed = 0;
  int worst = 0;
  for (int y = 0; y < qt.image.height(); ++y) {
    for (int x = 0; x < qt.image.width(); ++x) {
      const QRgb a = mine.image.pixel(x, y);
      const QRgb b = qt.image.pixel(x, y);
      if (b != before.pixel(x, y)) ++changed;
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      if (worst > 2) FAIL() << x << "," << y << ": " << std::hex << a << " against " << b;
    }
  }
  EXPECT_GT(changed, 50);
}

const QColor kTranslucent = QColor::fromRgba(0x1238BDF8);
const QColor kHalf = QColor::fromRgba(0x80EF4444);
const QColor kOpaque = QColor::fromRgba(0xFF22C55E);

INSTANTIATE_TEST_SUITE_P(
    Shapes, FillRasterShapeTest,
    ::testing::Values(FillCase{"band", Shape::polygon, band(8, 20), kTranslucent},
                      FillCase{"denseBand", Shape::polygon, band(1.5, 30), kHalf},
                      FillCase{"crossingBand", Shape::polygon, band(4, 45), kHalf},
                      FillCase{"opaqueBand", Shape::polygon, band(8, 20), kOpaque},
                      FillCase{"star", Shape::polygon, star(), kHalf},
                      FillCase{"farOutside", Shape::polygon, QPolygonF{{-400, 10.5}, {600, 30.25}, {90, 2000}}, kHalf},
                      FillCase{"farFlat", Shape::polygon,
                               QPolygonF{{-1e6, 30.2}, {1e6, 30.7}, {1e6, 60.1}, {-1e6, 59.6}}, kHalf},
                      FillCase{"hiDpiBand", Shape::polygon, band(8, 20), kHalf, 2.0},
                      FillCase{"clippedBand", Shape::polygon, band(4, 40), kHalf, 1.0, QRectF(30.3, 20.6, 100.4, 60.2)},
                      FillCase{"clippedHiDpiStar", Shape::polygon, star(), kHalf, 1.5, QRectF(30.3, 20.6, 100.4, 60.2)},
                      FillCase{"alignedRect", Shape::rect, corners(10, 20, 150, 90), kTranslucent},
                      FillCase{"fractionalRect", Shape::rect, corners(10.3, 20.6, 150.45, 90.8), kHalf},
                      FillCase{"thinRect", Shape::rect, corners(40.2, 10, 40.7, 110), kOpaque},
                      FillCase{"clippedRect", Shape::rect, corners(-20, -10, 120.5, 70.25), kHalf, 1.0,
                               QRectF(30.3, 20.6, 100.4, 60.2)},
                      FillCase{"hiDpiRect", Shape::rect, corners(10.3, 20.6, 150.45, 90.8), kTranslucent, 1.5}),
    [](const auto& info) { return std::string(info.param.name); });

// A rectangle is filled row by row from the cells of one row of each covered
// height; pixel for pixel that is what the general path fills with its
// corners as a polygon. The corners lie on 64ths of a device pixel, where
// the polygon's snapping moves nothing.
TEST(FillRasterTest, UprightRectFillsWhatItsCornersFill) {
  struct RectCase {
    const char* name;
    QRectF rect;
    QColor color;
    double ratio = 1.0;
    std::optional<QRectF> clip = std::nullopt;
  };
  const auto at = [](int sixtyFourths) { return sixtyFourths / 64.0; };
  const std::vector<RectCase> cases{
      {"fractional", QRectF(QPointF(at(659), at(1319)), QPointF(at(9629), at(5811))), kHalf},
      {"aligned", QRectF(10, 20, 140, 70), kTranslucent},
      {"opaque", QRectF(QPointF(at(659), at(1319)), QPointF(at(9629), at(5811))), kOpaque},
      {"insideOnePixel", QRectF(QPointF(at(2573), at(1290)), QPointF(at(2600), at(1301))), kHalf},
      {"oneColumn", QRectF(QPointF(at(2573), at(641)), QPointF(at(2600), at(7000))), kOpaque},
      {"oneRow", QRectF(QPointF(at(700), at(1290)), QPointF(at(9000), at(1301))), kTranslucent},
      {"empty", QRectF(QPointF(at(700), at(1290)), QPointF(at(9000), at(1290))), kHalf},
      {"pastEverySide", QRectF(-40, -30, 300, 200), kHalf},
      {"clipped", QRectF(QPointF(-20, at(-641)), QPointF(at(7712), at(4500))), kHalf, 1.0,
       QRectF(30.3, 20.6, 100.4, 60.2)},
      {"clippedOpaque", QRectF(QPointF(at(2100), at(1000)), QPointF(400, at(4500))), kOpaque, 1.0,
       QRectF(30.3, 20.6, 100.4, 60.2)},
      {"hiDpi", QRectF(QPointF(at(658), at(1318)), QPointF(at(9628), at(5810))), kTranslucent, 1.5},
      {"doubleDpiClipped", QRectF(QPointF(at(659), at(1319)), QPointF(at(9629), at(5811))), kHalf, 2.0,
       QRectF(30.3, 20.6, 100.4, 60.2)},
  };
  for (const RectCase& c : cases) {
    const auto paint = [&](bool asRect) {
      QImage image = ground(QSize(200, 120), c.ratio);
      QPainter canvas(&image);
      canvas.setRenderHint(QPainter::Antialiasing, true);
      if (c.clip) canvas.setClipRect(*c.clip);
      JovVisualFillRaster raster(canvas);
      const QPolygonF points = corners(c.rect.left(), c.rect.top(), c.rect.right(), c.rect.bottom());
      EXPECT_TRUE(asRect ? raster.fillRect(c.rect, c.color)
                         : raster.fillPolygon(std::span<const QPointF>(points.constData(), 4), c.color))
          << c.name;
      canvas.end();
      return image;
    };
    const QImage rect = paint(true);
    EXPECT_EQ(rect, paint(false)) << c.name;
    if (QByteArrayView(c.name) != "empty") {
      EXPECT_NE(rect, ground(QSize(200, 120), c.ratio)) << c.name;
    }
  }
}

// A translucent fill blends each pixel as blend does at the coverage the
// same polygon filled opaque white shows on black (its red channel, as the
// opaque path interpolates to it): its runs of one pixel along the edges
// and its longer spans alike, under a clip too.
TEST(FillRasterTest, TranslucentFillBlendsEachPixelAtItsCoverage) {
  struct CoverageCase {
    const char* name;
    QPolygonF points;
    std::optional<QRectF> clip = std::nullopt;
  };
  const std::vector<CoverageCase> cases{
      {"steepBand", band(2.7, 30)},
      {"star", star()},
      {"clippedBand", band(5.1, 25), QRectF(30.3, 20.6, 100.4, 60.2)},
  };
  const QSize size(200, 120);
  for (const CoverageCase& c : cases) {
    const auto fill = [&](QImage& image, const QColor& color) {
      QPainter canvas(&image);
      canvas.setRenderHint(QPainter::Antialiasing, true);
      if (c.clip) canvas.setClipRect(*c.clip);
      JovVisualFillRaster raster(canvas);
      EXPECT_TRUE(raster.fillPolygon(std::span<const QPointF>(c.points.constData(), size_t(c.points.size())), color))
          << c.name;
    };
    QImage coverage(size, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::black);
    fill(coverage, Qt::white);
    for (const QColor& color : {kTranslucent, kHalf}) {
      const QImage before = ground(size, 1.0);
      QImage filled = before;
      fill(filled, color);
      const std::uint32_t premultiplied = color.rgba64().premultiplied().toArgb32();
      int mismatches = 0;
      for (int y = 0; y < size.height(); ++y) {
        const auto* ground = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* covered = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        const auto* drawn = reinterpret_cast<const QRgb*>(filled.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
          std::uint32_t expected = ground[x];
          if (qRed(covered[x]) != 0) JovVisualPixels::blend(expected, premultiplied, std::uint32_t(qRed(covered[x])));
          if (drawn[x] != expected) ++mismatches;
        }
      }
      EXPECT_EQ(mismatches, 0) << c.name << " " << color.name(QColor::HexArgb).toStdString();
    }
  }
}

// One raster fills several polygons in turn, as a fill node's segments are
// drawn, its room for the sorted cells made for a smaller fill and then
// grown: each fill equals the same fill by a raster of its own.
TEST(FillRasterTest, OneRasterFillsInTurnAsFreshRastersDo) {
  const std::vector<QPolygonF> polygons{star(), band(2.7, 30), corners(20.3, 10.6, 40.2, 15.9), band(11.3, 9), star()};
  const auto fill = [](JovVisualFillRaster& raster, const QPolygonF& points) {
    EXPECT_TRUE(raster.fillPolygon(std::span<const QPointF>(points.constData(), size_t(points.size())), kHalf));
  };
  QImage shared = ground(QSize(200, 120), 1.0);
  QImage fresh = shared;
  {
    QPainter canvas(&shared);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    JovVisualFillRaster raster(canvas);
    for (const QPolygonF& points : polygons) fill(raster, points);
  }
  for (const QPolygonF& points : polygons) {
    QPainter canvas(&fresh);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    JovVisualFillRaster raster(canvas);
    fill(raster, points);
  }
  EXPECT_EQ(shared, fresh);
  EXPECT_NE(shared, ground(QSize(200, 120), 1.0));
}

// Painter states the raster does not draw in, and points that are not
// finite, are left to Qt with nothing drawn.
TEST(FillRasterTest, LeavesOtherStatesAndBrokenPointsToQt) {
  const std::vector<std::pair<const char*, std::function<void(QPainter&)>>> states{
      {"rotated", [](QPainter& p) { p.rotate(10); }},
      {"translucentPainter", [](QPainter& p) { p.setOpacity(0.5); }},
      {"aliased", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, false); }},
      {"twoRectClip", [](QPainter& p) { p.setClipRegion(QRegion(0, 0, 40, 40) + QRegion(60, 60, 40, 40)); }}};
  const QPolygonF triangle{{10, 10}, {90, 20}, {40, 90}};
  for (const auto& [name, set] : states) {
    QImage image = ground(QSize(100, 100), 1.0);
    const QImage before = image.copy();
    {
      QPainter canvas(&image);
      canvas.setRenderHint(QPainter::Antialiasing, true);
      set(canvas);
      JovVisualFillRaster raster(canvas);
      EXPECT_FALSE(raster.ready()) << name;
      EXPECT_FALSE(raster.fillPolygon(std::span<const QPointF>(triangle.constData(), 3), kHalf)) << name;
    }
    EXPECT_EQ(image, before) << name;
  }
  QImage image = ground(QSize(100, 100), 1.0);
  const QImage before = image.copy();
  {
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    JovVisualFillRaster raster(canvas);
    const QPointF broken[] = {{10, 10}, {std::numeric_limits<double>::quiet_NaN(), 20}, {40, 90}};
    EXPECT_TRUE(raster.ready());
    EXPECT_FALSE(raster.fillPolygon(broken, kHalf));
  }
  EXPECT_EQ(image, before);
}

// A span blends each pixel as blend does, whatever its length (sixteen,
// eight or four at a time where the processor allows, the last few under a
// mask or one by one), and leaves the pixels past it as they are, also
// where it ends its buffer.
TEST(PixelsTest, SpanBlendsEachPixelAsBlendDoes) {
  const std::uint32_t colors[] = {0x12080C0F, 0x80774422, 0xFF22C55E, 0x01010000, 0xFEFE0000};
  const std::uint32_t coverages[] = {1, 77, 128, 254, 255};
  // Runs of one colour between pixels that differ, as over a chart's ground,
  // and a longer one, as over its empty parts.
  std::vector<std::uint32_t> ground;
  for (std::uint32_t i = 0; i < 250; ++i) {
    ground.push_back(i % 13 < 9 || (i >= 150 && i < 200)
                         ? 0xFF16181C
                         : qPremultiply(qRgba(i * 11, 255 - i * 2, i * 31, 255 - i * 2)));
  }
  for (const std::uint32_t color : colors) {
    for (const std::uint32_t coverage : coverages) {
      for (int count : {1,  3,  4,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,  17,  18, 19,
                        20, 21, 22, 23, 31, 32, 33, 40, 47, 48, 63, 64, 101, 129, 250}) {
        std::vector<std::uint32_t> span = ground;
        std::vector<std::uint32_t> each = ground;
        JovVisualPixels::blendSpan(span.data(), count, color, coverage);
        for (int x = 0; x < count; ++x) JovVisualPixels::blend(each[size_t(x)], color, coverage);
        EXPECT_EQ(span, each) << std::hex << color << " " << std::dec << coverage << " " << count;
        std::vector<std::uint32_t> exact(ground.begin(), ground.begin() + count);
        JovVisualPixels::blendSpan(exact.data(), count, color, coverage);
        EXPECT_TRUE(std::equal(exact.begin(), exact.end(), each.begin()))
            << std::hex << color << " " << std::dec << coverage << " " << count;
      }
    }
  }
}

// The span blend's wide arithmetic (by one factor for the whole span) keeps
// each channel as blend does for every product of a channel and a factor:
// every source alpha over a ground that holds every value in each channel
// (no two neighbours alike, so nothing is taken from the pixel before).
TEST(PixelsTest, SpanBlendMatchesBlendForEveryChannelAndAlpha) {
  std::vector<std::uint32_t> ground;
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Premultiplied: no channel above the alpha.
    const std::uint32_t alpha = 255 - (i * 7) % 256 / 4;
    const std::uint32_t value = std::min(i, alpha);
    const std::uint32_t other = std::min((i * 97 + 31) % 256, alpha);
    ground.push_back((alpha << 24) | (value << 16) | (other << 8) | std::min(255 - i, alpha));
  }
  for (std::uint32_t i = 0; i < 256; ++i) ground.push_back(0xFF000000u | (i << 16) | (i << 8) | i);
  for (std::uint32_t alpha = 1; alpha < 255; ++alpha) {
    const std::uint32_t color = qPremultiply(qRgba(int(alpha * 3 % 256), 200, int(255 - alpha), int(alpha)));
    std::vector<std::uint32_t> span = ground;
    std::vector<std::uint32_t> each = ground;
    JovVisualPixels::blendSpan(span.data(), int(span.size()), color, 255);
    for (std::uint32_t& pixel : each) JovVisualPixels::blend(pixel, color, 255);
    ASSERT_EQ(span, each) << alpha;
  }
}

// Runs of pixels each at its own coverage blend each pixel as blend does
// (a coverage of 0 leaving it as it is), whatever the runs' lengths (eight
// or four at a time where the processor allows, the rest one by one), and
// leave their coverage cleared.
TEST(PixelsTest, CoverageRunsBlendEachPixelAsBlendDoes) {
  std::vector<std::uint32_t> ground;
  std::vector<std::uint8_t> coverage;
  for (std::uint32_t i = 0; i < 600; ++i) {
    ground.push_back(i % 13 < 9 ? 0xFF16181C : qPremultiply(qRgba(i * 11, 255 - i * 2, i * 31, 255 - i * 7)));
    // Zero, full and partial coverage mixed, and runs of each.
    coverage.push_back(std::uint8_t(i % 29 < 6 ? 0 : i % 31 < 8 ? 255 : (i * 37) % 256));
  }
  for (const std::uint32_t color : {0x12080C0Fu, 0x80774422u, 0xFF22C55Eu, 0x01010000u, 0xFFFFFFFFu}) {
    std::vector<std::uint32_t> pixels = ground;
    std::vector<std::uint32_t> each = ground;
    std::vector<std::uint8_t> covered = coverage;
    std::vector<JovVisualPixels::CoverageRun> runs;
    int at = 0;
    for (int count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 40, 63, 64, 65, 100}) {
      runs.push_back({pixels.data() + at, covered.data() + at, count});
      for (int x = at; x < at + count; ++x) {
        if (coverage[size_t(x)] != 0) JovVisualPixels::blend(each[size_t(x)], color, coverage[size_t(x)]);
      }
      at += count + 3;
    }
    JovVisualPixels::blendCoverages(runs, color);
    EXPECT_EQ(pixels, each) << std::hex << color;
    for (const JovVisualPixels::CoverageRun& run : runs) {
      for (int x = 0; x < run.count; ++x) EXPECT_EQ(run.coverage[x], 0) << std::hex << color;
    }
  }
}

// Runs of four are blended two at a time where they share no pixel (a thin
// line's runs on two rows): the pixels are those the runs blended one after
// the other give, each pixel's coverage cleared as it is read, also where a
// run covers pixels of the run before it (those it finds cleared), touches
// it, or has no coverage at all.
TEST(PixelsTest, RunsOfFourBlendAsOneAfterTheOther) {
  constexpr int kRow = 64;
  std::vector<std::uint32_t> ground;
  std::vector<std::uint8_t> coverage;
  for (std::uint32_t i = 0; i < 6 * kRow; ++i) {
    ground.push_back(qPremultiply(qRgba(i * 11, 255 - i * 2, i * 31, 255 - i * 7)));
    coverage.push_back(std::uint8_t(i % 11 == 0 ? 0 : i % 13 == 0 ? 255 : (i * 37) % 256));
  }
  // Where each run starts: on rows of their own, then on one row shifted
  // by one to four pixels, then a run of nothing beside runs of some.
  const std::vector<std::vector<int>> layouts{
      {2, kRow + 3, 2 * kRow + 3, 3 * kRow + 4, 4 * kRow + 4},
      {10, 11, 13, 16, 20, 24, 25},
      {kRow + 1, 1, kRow + 2, 2, kRow + 6, 6},
      {0, 5 * kRow, 11, 5 * kRow + 11, 22, 22, 22},
  };
  for (const std::uint32_t color : {0x80774422u, 0xFF22C55Eu, 0x12080C0Fu}) {
    for (const std::vector<int>& starts : layouts) {
      std::vector<std::uint32_t> pixels = ground;
      std::vector<std::uint32_t> each = ground;
      std::vector<std::uint8_t> covered = coverage;
      std::vector<std::uint8_t> left = coverage;
      covered[11] = covered[12] = covered[13] = covered[14] = 0;
      left[11] = left[12] = left[13] = left[14] = 0;
      std::vector<JovVisualPixels::CoverageRun> runs;
      for (const int start : starts) {
        runs.push_back({pixels.data() + start, covered.data() + start, 4});
        for (int x = start; x < start + 4; ++x) {
          const std::uint8_t c = std::exchange(left[size_t(x)], std::uint8_t(0));
          if (c != 0) JovVisualPixels::blend(each[size_t(x)], color, c);
        }
      }
      JovVisualPixels::blendCoverages(runs, color);
      EXPECT_EQ(pixels, each) << std::hex << color << std::dec << " " << starts.size() << " runs from " << starts[0];
      EXPECT_EQ(covered, left) << std::hex << color;
    }
  }
}

}  // namespace
}  // namespace kw
