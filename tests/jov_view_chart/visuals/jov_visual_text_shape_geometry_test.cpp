#include "jov_view_chart/visuals/jov_visual_text_shape_geometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

using Geometry = JovVisualTextShapeGeometry;
using Shape = JovVisualTextShape;

JovVisualTextShapeItem item(Shape shape, double size = 10.0) {
  JovVisualTextShapeItem it;
  it.shape = shape;
  it.size = size;
  return it;
}

struct SizeCase {
  Shape shape;
  double size;
  bool scaleWithBar;
  double candleWidth;
  double s;
  double k;
};

class EffectiveSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(EffectiveSizeTest, GrowsWithTheSquareRootOfTheCandleWidthUpToTwoAndAHalf) {
  const SizeCase& c = GetParam();
  JovVisualTextShapeItem it = item(c.shape, c.size);
  it.scaleWithBar = c.scaleWithBar;
  const double s = Geometry::effectiveSize(it, c.candleWidth);
  EXPECT_DOUBLE_EQ(s, c.s);
  EXPECT_DOUBLE_EQ(Geometry::offsetScale(it, s), c.k);
}

INSTANTIATE_TEST_SUITE_P(Table, EffectiveSizeTest,
                         ::testing::Values(SizeCase{Shape::circle, 10, true, 8, 10, 1},
                                           SizeCase{Shape::circle, 10, true, 4, 10, 1},
                                           SizeCase{Shape::circle, 10, true, 32, 20, 2},
                                           SizeCase{Shape::circle, 10, true, 50, 25, 2.5},
                                           SizeCase{Shape::circle, 10, true, 200, 25, 2.5},
                                           SizeCase{Shape::circle, 10, false, 32, 10, 1},
                                           // A bare text never scales.
                                           SizeCase{Shape::text, 10, true, 32, 10, 1},
                                           // Size below 1 grows from 1; the offset scale is s / size.
                                           SizeCase{Shape::flag, 0.5, true, 32, 2, 4},
                                           SizeCase{Shape::flag, 0, true, 32, 2, 1}));

TEST(JovVisualTextShapeGeometryTest, SmallMarkersKeepABaseOfFourPixels) {
  // size 2 gives g = 4: a circle of radius 2.4, not 1.2.
  const auto outlines = Geometry::outlines(Shape::circle, QPointF(50, 50), 2.0);
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_EQ(outlines[0].boundingRect(), QRectF(47.6, 47.6, 4.8, 4.8));
}

struct OutlineCase {
  Shape shape;
  QRectF bounds;  // around (0, 0) at s = 10 (g = 10)
  size_t parts;
};

class OutlineTest : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(OutlineTest, EachShapeSpansItsGeometry) {
  const OutlineCase& c = GetParam();
  const auto outlines = Geometry::outlines(c.shape, QPointF(0, 0), 10.0);
  ASSERT_EQ(outlines.size(), c.parts);
  QRectF united;
  for (const QPainterPath& path : outlines) united = united.united(path.boundingRect());
  EXPECT_NEAR(united.left(), c.bounds.left(), 1e-9);
  EXPECT_NEAR(united.top(), c.bounds.top(), 1e-9);
  EXPECT_NEAR(united.right(), c.bounds.right(), 1e-9);
  EXPECT_NEAR(united.bottom(), c.bounds.bottom(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutlineTest,
    ::testing::Values(OutlineCase{Shape::circle, QRectF(QPointF(-6, -6), QPointF(6, 6)), 1},
                      OutlineCase{Shape::square, QRectF(QPointF(-6, -6), QPointF(6, 6)), 1},
                      OutlineCase{Shape::diamond, QRectF(QPointF(-8, -8), QPointF(8, 8)), 1},
                      OutlineCase{Shape::triangleUp, QRectF(QPointF(-9, -10), QPointF(9, 7)), 1},
                      OutlineCase{Shape::triangleDown, QRectF(QPointF(-9, -7), QPointF(9, 10)), 1},
                      OutlineCase{Shape::arrowUp, QRectF(QPointF(-8.5, -10), QPointF(8.5, 10)), 1},
                      OutlineCase{Shape::labelDown, QRectF(QPointF(-8.5, -10), QPointF(8.5, 10)), 1},
                      // Pole from -4 to -2.5, pennant to +9, from -10 to +10.
                      OutlineCase{Shape::flag, QRectF(QPointF(-4, -10), QPointF(9, 10)), 2},
                      OutlineCase{Shape::icon, QRectF(), 0}, OutlineCase{Shape::text, QRectF(), 0}));

TEST(JovVisualTextShapeGeometryTest, ArrowTipPointsTheWayItsNameSays) {
  const QPainterPath up = Geometry::outlines(Shape::arrowUp, QPointF(0, 0), 10.0)[0];
  const QPainterPath down = Geometry::outlines(Shape::arrowDown, QPointF(0, 0), 10.0)[0];
  EXPECT_EQ(QPointF(up.elementAt(0)), QPointF(0, -10));    // the tip above
  EXPECT_EQ(QPointF(down.elementAt(0)), QPointF(0, 10));   // the tip below
  EXPECT_TRUE(up.contains(QPointF(0, 8)));        // the shaft below the tip
  EXPECT_FALSE(up.contains(QPointF(6, 8)));       // the shaft is narrow
}

struct CenterXCase {
  const char* placement;
  double fraction;
  double candleWidth;
  double expected;  // relative to the candle centre, s = 10
};

class CenterXTest : public ::testing::TestWithParam<CenterXCase> {};

TEST_P(CenterXTest, SitsByTheBodyEdge) {
  const CenterXCase& c = GetParam();
  JovVisualTextShapeItem it = item(Shape::circle);
  if (c.placement) it.barBodyHorizontalPlacement = QString::fromLatin1(c.placement);
  it.barBodyOutsideFraction = c.fraction;
  EXPECT_DOUBLE_EQ(Geometry::centerX(it, 100.0, c.candleWidth, 10.0) - 100.0, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CenterXTest,
                         ::testing::Values(CenterXCase{nullptr, 0, 10, 0}, CenterXCase{"middle", 0, 10, 0},
                                           CenterXCase{"right", 0, 10, -2},   // edge 3 in, half the marker back
                                           CenterXCase{"right", 0.5, 10, 3},  // centred on the edge
                                           CenterXCase{"right", 1, 10, 8},    // just outside
                                           CenterXCase{" Left ", 0, 10, 2}, CenterXCase{"left", 1, 10, -8},
                                           CenterXCase{"left", 7, 10, -8},    // the fraction is used 0 to 1
                                           CenterXCase{"right", 0.5, 1, 0.5}  // the edge is at least 0.5 out
                                           ));

// The candle of these cases: open 100, close 104, high 106, low 96, on a
// scale y = 5 × (110 − price): body top 30, bottom 50, high 20, low 70.
const KLineEntity kCandle{100.0, 106.0, 96.0, 104.0, 0.0, 0};
double yOf(double price) { return 5.0 * (110.0 - price); }

struct CenterYCase {
  const char* name;
  Shape shape;
  std::optional<const char*> body;
  std::optional<const char*> extrema;
  double fraction;
  double yOffset;
  double value;
  double k;
  double expected;
};

class CenterYTest : public ::testing::TestWithParam<CenterYCase> {};

TEST_P(CenterYTest, PlacesTheMarkerByPriceBodyOrExtrema) {
  const CenterYCase& c = GetParam();
  JovVisualTextShapeItem it = item(c.shape);
  if (c.body) it.barBodyPlacement = QString::fromLatin1(*c.body);
  if (c.extrema) it.barExtremaPlacement = QString::fromLatin1(*c.extrema);
  it.barBodyOutsideFraction = c.fraction;
  it.yOffsetPx = c.yOffset;
  EXPECT_DOUBLE_EQ(Geometry::centerY(it, kCandle, yOf, c.k, yOf(c.value), 10.0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CenterYTest,
    ::testing::Values(
        CenterYCase{"atPrice", Shape::circle, {}, {}, 0, 0, 102, 1, 40},
        CenterYCase{"atPriceOffsetScaled", Shape::circle, {}, {}, 0, 3, 102, 2, 46},
        // 6 px below the low, times k when scaling.
        CenterYCase{"belowLow", Shape::triangleUp, {}, "below", 0, 6, 102, 1, 76},
        CenterYCase{"belowLowScaled", Shape::triangleUp, {}, "below", 0, 6, 102, 2, 82},
        CenterYCase{"aboveHigh", Shape::triangleDown, "below", " ABOVE ", 0, -4, 102, 1, 16},
        // Body top 30; g = 10: fraction 1 puts the centre 10 above, 0 ten inside.
        CenterYCase{"aboveBodyOutside", Shape::arrowDown, "above", {}, 1, 0, 90, 1, 20},
        CenterYCase{"aboveBodyInside", Shape::arrowDown, "above", {}, 0, 0, 90, 1, 40},
        // Never below its own price (y 10) when placed above.
        CenterYCase{"aboveBodyCappedAtPrice", Shape::arrowDown, "above", {}, 0, 0, 108, 1, 10},
        // Body bottom 50; m = 6 for a circle.
        CenterYCase{"belowBodyOutside", Shape::circle, "below", {}, 1, 0, 108, 1, 56},
        CenterYCase{"belowBodyCappedAtPrice", Shape::circle, "below", {}, 1, 0, 90, 1, 100},
        CenterYCase{"textBelowBody", Shape::text, "below", {}, 0, 0, 102, 1, 59},  // half 5 + gap 4
        CenterYCase{"textAboveBodyOwnGap", Shape::text, "above", {}, 0, -7, 102, 2, 18},  // half 5, gap 7, no k
        CenterYCase{"unknownWordIsAbsent", Shape::circle, "over", {}, 1, 0, 102, 1, 40}),
    [](const auto& info) { return std::string(info.param.name); });

struct DirectionCase {
  const char* name;
  Shape shape;
  std::optional<const char*> body;
  std::optional<const char*> extrema;
  double yOffset;
  int expected;
};

class DirectionTest : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(DirectionTest, PutsTheCaptionAwayFromTheCandle) {
  const DirectionCase& c = GetParam();
  JovVisualTextShapeItem it = item(c.shape);
  if (c.body) it.barBodyPlacement = QString::fromLatin1(*c.body);
  if (c.extrema) it.barExtremaPlacement = QString::fromLatin1(*c.extrema);
  it.yOffsetPx = c.yOffset;
  EXPECT_EQ(Geometry::inlineDirection(it), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DirectionTest,
                         ::testing::Values(DirectionCase{"text", Shape::text, "above", "below", -3, 0},
                                           DirectionCase{"extremaFirst", Shape::circle, "above", "below", -3, 1},
                                           DirectionCase{"bodyNext", Shape::circle, "above", {}, 3, -1},
                                           DirectionCase{"offsetNext", Shape::circle, {}, {}, -0.5, -1},
                                           DirectionCase{"offsetDown", Shape::labelUp, {}, {}, 2, 1},
                                           DirectionCase{"labelUp", Shape::labelUp, {}, {}, 0, -1},
                                           DirectionCase{"labelDown", Shape::labelDown, {}, {}, 0, 1},
                                           DirectionCase{"arrowUpCentred", Shape::arrowUp, {}, {}, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JovVisualTextShapeGeometryTest, CaptionsClearTheMarkerByFivePixels) {
  // Half extents at s = 10: circle 6, diamond 8, flag 10, icon 9 (font 18).
  EXPECT_DOUBLE_EQ(Geometry::captionCenterY(Shape::circle, 100, 10, -1, 12), 100 - (6 + 5 + 6));
  EXPECT_DOUBLE_EQ(Geometry::captionCenterY(Shape::diamond, 100, 10, 1, 12), 100 + (8 + 5 + 6));
  EXPECT_DOUBLE_EQ(Geometry::captionCenterY(Shape::flag, 100, 10, 1, 12), 100 + (10 + 5 + 6));
  EXPECT_DOUBLE_EQ(Geometry::captionCenterY(Shape::icon, 100, 10, -1, 12), 100 - (9 + 5 + 6));
  EXPECT_DOUBLE_EQ(Geometry::captionCenterY(Shape::arrowUp, 100, 10, 0, 12), 100);
  EXPECT_DOUBLE_EQ(Geometry::halfExtent(Shape::icon, 2), 4);  // font at least 8
}

}  // namespace
}  // namespace kw
