#include "jov_view_chart/renderer/dashed_line.h"

#include "jov_view_chart/paint_fixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::kInf;
using test::kNaN;

// The dashes of a path as (start, end) along x.
std::vector<std::pair<double, double>> dashesOf(const QPainterPath& path) {
  std::vector<std::pair<double, double>> dashes;
  for (int i = 0; i + 1 < path.elementCount(); i += 2) {
    EXPECT_TRUE(path.elementAt(i).isMoveTo());
    dashes.emplace_back(path.elementAt(i).x, path.elementAt(i + 1).x);
  }
  return dashes;
}

TEST(DashedLineTest, DashesRunFromTheStartAndTheLastIsCutAtTheLength) {
  struct Case {
    double length, dash, gap;
    size_t count;
    std::pair<double, double> last;
  };
  const Case cases[] = {
      {100, 4, 3, 15, {98, 100}},                                 // the grid's pattern
      {10, 5, 5, 1, {0, 5}},                                      // the baseline's 5 px dashes
      {11, 5, 5, 2, {10, 11}},    {20, 1.4, 4, 4, {16.2, 17.6}},  // dotted trade lines
      {3, 4, 3, 1, {0, 3}},                                       // shorter than one dash
  };
  for (const Case& c : cases) {
    const auto dashes = dashesOf(DashedLine::build(c.length, c.dash, c.gap));
    ASSERT_EQ(dashes.size(), c.count) << c.length << "/" << c.dash << "/" << c.gap;
    EXPECT_DOUBLE_EQ(dashes.back().first, c.last.first);
    EXPECT_DOUBLE_EQ(dashes.back().second, c.last.second);
  }
}

TEST(DashedLineTest, UnusableLengthsAndPatternsBuildNothing) {
  const std::tuple<double, double, double> cases[] = {
      {0, 4, 3}, {-5, 4, 3}, {kNaN, 4, 3}, {kInf, 4, 3}, {10, 0, 0}, {10, -2, 1}, {10, kNaN, 3}, {10, 4, kInf},
  };
  for (const auto& [length, dash, gap] : cases) {
    EXPECT_TRUE(DashedLine::build(length, dash, gap).isEmpty()) << length << "/" << dash << "/" << gap;
  }
}

TEST(DashedLineTest, AFinePatternOverAHugeLengthStopsAtTheSegmentCap) {
  EXPECT_EQ(DashedLine::build(1e9, 1, 1).elementCount(), 2 * DashedLine::kMaxSegments);
}

TEST(DashedLineTest, KeysAreTenthsOfAPixelWithHalvesAwayFromZero) {
  EXPECT_EQ(DashedLine::keyFor(100, 4, 3), (DashKey{1000, 40, 30}));
  EXPECT_EQ(DashedLine::keyFor(100.04, 0.8, 4), (DashKey{1000, 8, 40}));
  EXPECT_EQ(DashedLine::keyFor(100.05, 1.45, 3), (DashKey{1001, 15, 30}));
  EXPECT_EQ(DashedLine::keyFor(-0.05, 4, 3), (DashKey{-1, 40, 30}));
}

TEST(DashedLineTest, LengthsThatRoundToOneKeyShareTheFirstPathBuilt) {
  const size_t before = DashedLine::cachedPathCount();
  const QPainterPath& first = DashedLine::pathFor(317.02, 4, 3);
  const QPainterPath& again = DashedLine::pathFor(317.04, 4.01, 3);
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(DashedLine::cachedPathCount(), before + 1);
  EXPECT_DOUBLE_EQ(dashesOf(again).back().second, 317.02);  // built for the first request
  EXPECT_NE(&DashedLine::pathFor(317.06, 4, 3), &first);
}

TEST(DashedLineTest, ALineIsDrawnAlongItsDirectionAndAPointDrawsNothing) {
  QImage image = test::chartImage(40, 40);
  QPainter painter(&image);
  test::prepare(painter);
  const QPen pen(Qt::white, 1);
  DashedLine::draw(painter, QPointF(20, 20), QPointF(20, 20), pen);
  EXPECT_EQ(test::paintedPixels(image), 0);
  // Downwards from (10.5, 2): dash 4, gap 3, so y 2..6 is painted and 6..9 is not.
  DashedLine::draw(painter, QPointF(10.5, 2), QPointF(10.5, 38), pen);
  painter.end();
  EXPECT_EQ(test::paintedPixels(image, QRect(0, 0, 10, 40)), 0);
  EXPECT_GT(test::paintedPixels(image, QRect(10, 3, 1, 2)), 0);
  EXPECT_EQ(test::paintedPixels(image, QRect(10, 7, 1, 1)), 0);
  EXPECT_EQ(test::paintedPixels(image, QRect(10, 39, 1, 1)), 0);
}

}  // namespace
}  // namespace kw
