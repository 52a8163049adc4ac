#include "jov_view_chart/visuals/jov_visual_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

const QRectF kArea(0, 0, 100, 100);

// The subpaths of a path as lists of points.
std::vector<std::vector<QPointF>> runsOf(const QPainterPath& path) {
  std::vector<std::vector<QPointF>> runs;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) runs.emplace_back();
    runs.back().emplace_back(e.x, e.y);
  }
  return runs;
}

double areaOf(const QPolygonF& polygon) {
  double twice = 0;
  for (qsizetype i = 0; i < polygon.size(); ++i) {
    const QPointF a = polygon[i];
    const QPointF b = polygon[(i + 1) % polygon.size()];
    twice += a.x() * b.y() - b.x() * a.y();
  }
  return std::abs(twice) / 2;
}

TEST(JovVisualClipTest, APolylineKeepsItsRunsInsideWithTheirDirection) {
  // In, far out above (a value off the scale), back in, along, out to the right.
  const std::vector<QPointF> points{{10, 50}, {20, -1e300}, {30, 50}, {60, 50}, {1e9, 50}};
  const auto runs = runsOf(JovVisualClip::polyline(points, kArea));
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_EQ(runs[0].size(), 2u);
  EXPECT_EQ(runs[0][0], QPointF(10, 50));
  EXPECT_NEAR(runs[0][1].x(), 10, 1e-9);  // straight up at the scale of the far point
  EXPECT_EQ(runs[0][1].y(), 0);
  ASSERT_EQ(runs[1].size(), 4u);
  EXPECT_NEAR(runs[1][0].x(), 30, 1e-9);
  EXPECT_EQ(runs[1][0].y(), 0);
  EXPECT_EQ(runs[1][1], QPointF(30, 50));
  EXPECT_EQ(runs[1][2], QPointF(60, 50));
  EXPECT_EQ(runs[1][3], QPointF(100, 50));
}

TEST(JovVisualClipTest, APolylineOutsideOrNotFiniteIsDropped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(JovVisualClip::polyline({{-10, 200}, {200, 300}}, kArea).isEmpty());
  const auto runs = runsOf(JovVisualClip::polyline({{10, 10}, {20, nan}, {30, 10}, {40, 10}}, kArea));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<QPointF>{{30, 10}, {40, 10}}));
  EXPECT_TRUE(JovVisualClip::polyline({{10, 10}}, kArea).isEmpty());
}

// The line raster takes a segment whose ends lie in the area as it is,
// without clipping it: the clip must hand such a segment back unchanged,
// ends on the area's edges and either direction included.
TEST(JovVisualClipTest, ASegmentInsideTheAreaComesBackUnchanged) {
  const QRectF area(-3.7, 2.25, 1921.3, 1083.9);
  const std::vector<std::pair<QPointF, QPointF>> cases{
      {{10.5, 20.25}, {18.5, 20.25}},                              // level
      {{100.1, 3.3}, {100.1, 900.7}},                              // upright
      {{1500.3, 800.9}, {20.7, 10.1}},                             // the far end first
      {{area.left(), area.top()}, {area.right(), area.bottom()}},  // corner to corner
      {{area.right(), 500.0 / 3.0}, {area.left(), 1000.0 / 7.0}},  // side to side
      {{0.1 + 0.2, area.bottom()}, {std::nextafter(area.right(), 0.0), area.top()}},
  };
  for (const auto& [a, b] : cases) {
    const std::optional<JovVisualClip::Segment> cut = JovVisualClip::segment(a, b, area);
    ASSERT_TRUE(cut) << a.x() << "," << a.y();
    EXPECT_EQ(cut->from.x(), a.x());
    EXPECT_EQ(cut->from.y(), a.y());
    EXPECT_EQ(cut->to.x(), b.x());
    EXPECT_EQ(cut->to.y(), b.y());
    EXPECT_FALSE(cut->cutStart);
    EXPECT_FALSE(cut->cutEnd);
  }
}

TEST(JovVisualClipTest, APolygonIsCutToTheArea) {
  // A band from y 50 down to a base a million pixels below.
  const QPolygonF band{{10, 50}, {90, 50}, {90, 1e6}, {10, 1e6}};
  const QPolygonF cut = JovVisualClip::polygon(band, kArea);
  EXPECT_DOUBLE_EQ(areaOf(cut), 80 * 50);
  EXPECT_EQ(cut.boundingRect(), QRectF(10, 50, 80, 50));
  // A triangle with a tip far out keeps its slopes where it shows.
  const QPolygonF tip{{0, 100}, {100, 100}, {50, -100}};
  EXPECT_NEAR(areaOf(JovVisualClip::polygon(tip, kArea)), (100 + 50) / 2.0 * 100, 1e-9);
  EXPECT_TRUE(JovVisualClip::polygon({{200, 200}, {300, 200}, {300, 300}}, kArea).isEmpty());
  EXPECT_TRUE(
      JovVisualClip::polygon({{10, 10}, {20, std::numeric_limits<double>::infinity()}, {30, 10}}, kArea).isEmpty());
  EXPECT_EQ(JovVisualClip::polygon({{10, 10}, {20, 20}, {30, 10}}, kArea), (QPolygonF{{10, 10}, {20, 20}, {30, 10}}));
  // Inside up to the border: the same points in the same order; fewer
  // than three are nothing to fill.
  const QPolygonF onBorder{{0, 0}, {100, 0}, {100, 100}, {50, 60}, {0, 100}};
  EXPECT_EQ(JovVisualClip::polygon(onBorder, kArea), onBorder);
  EXPECT_TRUE(JovVisualClip::polygon({{10, 10}, {20, 20}}, kArea).isEmpty());
}

}  // namespace
}  // namespace kw
