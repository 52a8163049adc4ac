#include "jov_view_chart/visuals/jov_visual_stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kw {
namespace {

using Style = JovVisualStrokeStyle;

// Pieces as (start, end) distances along a horizontal stroke from x = 0.
std::vector<std::pair<double, double>> spans(const std::vector<QLineF>& lines) {
  std::vector<std::pair<double, double>> out;
  for (const QLineF& line : lines) out.emplace_back(line.p1().x(), line.p2().x());
  return out;
}

const QRectF kWide(-1000, -1000, 2000, 2000);

struct PatternCase {
  const char* name;
  Style style;
  double length;
  std::vector<std::pair<double, double>> pieces;
};

class StrokePatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(StrokePatternTest, PiecesFollowThePatternFromTheStart) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(spans(JovVisualStroke::pieces(QPointF(0, 0), QPointF(c.length, 0), c.style, kWide)), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, StrokePatternTest,
    ::testing::Values(PatternCase{"dashed12", Style::dashed, 12.0, {{0, 5}, {10, 12}}},
                      PatternCase{"dotted6", Style::dotted, 6.0, {{0, 1.5}, {5.5, 6}}},
                      PatternCase{"dashedExactPeriod", Style::dashed, 10.0, {{0, 5}}},
                      PatternCase{"solid", Style::solid, 12.0, {{0, 12}}},
                      PatternCase{"dashedTooShort", Style::dashed, 0.001, {}},
                      PatternCase{"dottedTooShort", Style::dotted, 0.0005, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JovVisualStrokeTest, AStrokeCutToTheAreaKeepsThePhaseOfItsOwnStart) {
  // Starting a million pixels to the left: only the shown periods are made,
  // still on the grid that starts at the stroke's start point.
  const QRectF area(0, -5, 50, 10);
  const auto pieces = JovVisualStroke::pieces(QPointF(-1e6 - 3, 0), QPointF(100, 0), Style::dashed, area);
  ASSERT_EQ(pieces.size(), 6u);
  // From -1e6 - 3 the dashes cover [7, 12), [17, 22), ... in area coordinates.
  EXPECT_NEAR(pieces[0].p1().x(), 0.0, 1e-6);  // the dash [-3, 2) cut at the area
  EXPECT_NEAR(pieces[0].p2().x(), 2.0, 1e-6);
  EXPECT_NEAR(pieces[1].p1().x(), 7.0, 1e-6);
  EXPECT_NEAR(pieces[1].p2().x(), 12.0, 1e-6);
  EXPECT_NEAR(pieces.back().p1().x(), 47.0, 1e-6);
  EXPECT_NEAR(pieces.back().p2().x(), 50.0, 1e-6);
}

TEST(JovVisualStrokeTest, AStrokeFarLongerThanTheAreaCostsWhatShows) {
  const QRectF area(0, 0, 200, 100);
  const auto dotted = JovVisualStroke::pieces(QPointF(-5e9, 50), QPointF(5e9, 50), Style::dotted, area);
  EXPECT_LE(dotted.size(), size_t(200 / 5.5) + 2);
  EXPECT_GE(dotted.size(), size_t(200 / 5.5) - 1);
}

TEST(JovVisualStrokeTest, ClippingMissesAndNonFinitePointsDrawNothing) {
  const QRectF area(0, 0, 100, 100);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Style style : {Style::solid, Style::dashed, Style::dotted}) {
    EXPECT_TRUE(JovVisualStroke::pieces(QPointF(-50, 200), QPointF(150, 200), style, area).empty());
    EXPECT_TRUE(JovVisualStroke::pieces(QPointF(0, 50), QPointF(inf, 50), style, area).empty());
    EXPECT_TRUE(JovVisualStroke::pieces(QPointF(nan, 50), QPointF(10, 50), style, area).empty());
  }
  // A diagonal cut at both edges.
  const auto solid = JovVisualStroke::pieces(QPointF(-100, -100), QPointF(200, 200), Style::solid, area);
  ASSERT_EQ(solid.size(), 1u);
  EXPECT_EQ(solid[0], QLineF(0, 0, 100, 100));
}

TEST(JovVisualStrokeTest, CutRectKeepsWhatShowsAndDropsWhatMisses) {
  const QRectF visible(0, 0, 100, 100);
  // Grown by max(width, 1) + 2 around the visible area.
  EXPECT_EQ(JovVisualStroke::cutRect(QRectF(QPointF(-1e9, 10), QPointF(1e9, 20)), 1.0, visible),
            QRectF(QPointF(-3, 10), QPointF(103, 20)));
  EXPECT_EQ(JovVisualStroke::cutRect(QRectF(10, 10, 20, 20), 1.0, visible), QRectF(10, 10, 20, 20));
  EXPECT_FALSE(JovVisualStroke::cutRect(QRectF(200, 10, 20, 20), 1.0, visible));
  EXPECT_FALSE(JovVisualStroke::cutRect(QRectF(10, 10, std::numeric_limits<double>::infinity(), 20), 1.0, visible));
}

}  // namespace
}  // namespace kw
