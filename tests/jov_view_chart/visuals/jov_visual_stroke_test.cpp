#include "jov_view_chart/visuals/jov_visual_stroke.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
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

// A ground that varies from pixel to pixel, so that blending shows.
QImage ground(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256);
  }
  return image;
}

struct DrawCase {
  const char* name;
  QPointF from;
  QPointF to;
  Style style;
  double width = 1.0;
  QColor color = QColor(30, 200, 90);
  std::optional<QRectF> clip = std::nullopt;
  QTransform transform = QTransform();
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

// The stroke as strokeLine draws it, or as Qt draws its pieces with the pen
// strokeLine sets (what it did before it drew any itself).
QImage drawStroke(const DrawCase& c, bool byQt) {
  QImage image = ground(QSize(160, 120));
  QPainter canvas(&image);
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setTransform(c.transform);
  if (c.clip) canvas.setClipRect(*c.clip);
  const QRectF visible = c.clip.value_or(QRectF(-20, -20, 200, 160));
  if (byQt) {
    const std::vector<QLineF> lines =
        JovVisualStroke::pieces(c.from, c.to, c.style, JovVisualStroke::cutArea(visible, c.width));
    canvas.setPen(QPen(c.color, c.width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    if (!lines.empty()) canvas.drawLines(lines.data(), int(lines.size()));
  } else {
    JovVisualStroke::strokeLine(canvas, c.from, c.to, c.color, c.style, c.width, visible);
  }
  canvas.end();
  return image;
}

class StrokeDrawTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(StrokeDrawTest, DrawsThePixelsQtDraws) {
  const DrawCase& c = GetParam();
  const QImage mine = drawStroke(c, false);
  const QImage qt = drawStroke(c, true);
  ASSERT_NE(qt, ground(QSize(160, 120))) << "the case draws nothing";
  for (int y = 0; y < qt.height(); ++y) {
    for (int x = 0; x < qt.width(); ++x) {
      ASSERT_EQ(mine.pixel(x, y), qt.pixel(x, y)) << "at " << x << "," << y;
    }
  }
}

const QColor kTranslucent(200, 40, 120, 184);
const QColor kFaint(90, 90, 255, 31);
const QRectF kPane(10.0, 8.0, 130.0, 100.0);
const QRectF kFractionalPane(10.4, 8.6, 129.3, 99.5);

INSTANTIATE_TEST_SUITE_P(
    Strokes, StrokeDrawTest,
    ::testing::Values(
        DrawCase{"dashedRowWhole", {12, 30}, {130, 30}, Style::dashed},
        DrawCase{"dashedRowHalf", {12.5, 30.5}, {130.5, 30.5}, Style::dashed},
        DrawCase{"dashedRowFractional", {11.37, 41.71}, {127.93, 41.71}, Style::dashed, 1.0, kTranslucent},
        DrawCase{"dashedRowBackwards", {137.2, 52.3}, {14.9, 52.3}, Style::dashed},
        DrawCase{"dottedRowFractional", {13.06, 61.18}, {131.4, 61.18}, Style::dotted, 1.0, kFaint},
        DrawCase{"dottedRowWhole", {13, 61}, {131, 61}, Style::dotted},
        DrawCase{"dashedColumnFractional", {41.71, 11.37}, {41.71, 107.93}, Style::dashed, 1.0, kTranslucent},
        DrawCase{"dashedColumnUpwards", {52.3, 110.2}, {52.3, 9.9}, Style::dashed},
        DrawCase{"dottedColumnHalf", {70.5, 10.5}, {70.5, 100.5}, Style::dotted},
        DrawCase{"dashedClippedEnds", {-300.3, 44.44}, {400.6, 44.44}, Style::dashed, 1.0, kTranslucent, kPane},
        DrawCase{
            "dashedFractionalClip", {-3.3, 20.2}, {170.6, 20.2}, Style::dashed, 1.0, kTranslucent, kFractionalPane},
        DrawCase{
            "dottedColumnFractionalClip", {10.7, -40.1}, {10.7, 170.3}, Style::dotted, 1.0, kFaint, kFractionalPane},
        DrawCase{"dashedAlongTheClipEdge", {8.0, 8.2}, {150.0, 8.2}, Style::dashed, 1.0, kTranslucent, kPane},
        DrawCase{"dashedPastTheImage", {-500.25, 119.6}, {700.75, 119.6}, Style::dashed},
        DrawCase{"dashedColumnPastTheImage", {159.7, -500.25}, {159.7, 700.75}, Style::dashed},
        DrawCase{"dashedFromPastTheLeftEdge",
                 {-400.3, 50.5},
                 {500.2, 50.5},
                 Style::dashed,
                 1.0,
                 kTranslucent,
                 QRectF(0, 0, 160, 100)},
        DrawCase{"dottedColumnPastTheTopEdge",
                 {0.4, -400.3},
                 {0.4, 500.2},
                 Style::dotted,
                 1.0,
                 kTranslucent,
                 QRectF(0, 0, 160, 100)},
        DrawCase{"dashedShort", {20.3, 70.2}, {22.1, 70.2}, Style::dashed},
        DrawCase{"dottedTiny", {20.3, 70.2}, {20.9, 70.2}, Style::dotted},
        DrawCase{"dashedMovedByAFraction",
                 {12.3, 30.1},
                 {120.2, 30.1},
                 Style::dashed,
                 1.0,
                 kTranslucent,
                 kPane,
                 QTransform::fromTranslate(3.25, -2.6)},
        DrawCase{"dashedWide", {12.3, 30.4}, {130.2, 30.4}, Style::dashed, 2.0, kTranslucent},
        DrawCase{"dashedThin", {12.3, 30.4}, {130.2, 30.4}, Style::dashed, 0.5, kTranslucent},
        DrawCase{"dashedScaled",
                 {6.3, 15.4},
                 {65.2, 15.4},
                 Style::dashed,
                 1.0,
                 kTranslucent,
                 std::nullopt,
                 QTransform::fromScale(2, 2)},
        DrawCase{"dashedSlanted", {12.3, 30.4}, {130.2, 60.4}, Style::dashed, 1.0, kTranslucent},
        DrawCase{"solidRowFractional", {11.37, 41.71}, {127.93, 41.71}, Style::solid, 1.0, kTranslucent}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
