/*
 * Checks the visual renderer from the outside, partly by asking it for rectangles and scales,
 * mostly by painting a scene into an image and probing single pixels. A typical test builds nodes,
 * hands them to show(), adjusts a frame if it needs to, renders, and then reads alpha or colour at
 * positions computed with centerOf() and yOf(). Changing a node after show() has no effect until
 * it is shown again, which is why tests that compare two variants call show() twice. The last test
 * swaps in a renderer that throws, to check that one failing node does not spoil the frame.
 */
#include "jov_view_chart/visuals/jov_visual_renderer.h"

#include "foundation/diagnostics.h"
#include "jov_view_chart/visuals/visual_render_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kw {
namespace {

using test::alphaAt;
using test::isBlank;
using test::kBlue;
using test::kGreen;
using test::kRed;
using test::node;
using test::rgbAt;
using Kind = JovVisualPaneKind;
using Style = JovVisualPlotStyle;

JovVisualNodeCommon onPane(JovVisualPaneTarget pane) { return {.pane = pane}; }

// Lines 3 px wide, so a probe on the line sees full coverage.
JovVisualPlotNode plot(Style style, std::vector<std::pair<qint64, double>> points, quint32 color = kRed) {
  // Width and colour are set here so the pixel thresholds in the tests hold; tests that need a
  // thinner line or another base change the returned copy.
  JovVisualPlotNode p = test::plotAt(points);
  p.style = style;
  p.color = color;
  p.lineWidth = 3;
  return p;
}

// Both loops include the last row and column because QRect's bottom() and right() are inside the
// rectangle: a 6 by 2 area visits 12 pixels. The area must lie within the image, since pixel()
// needs valid coordinates.
bool anyInk(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) return true;
    }
  }
  return false;
}

// Indices may skip candles, and the skipped ones get no point at all. That is how the tests make
// gaps: {3, 4, 7, 8} leaves candles 5 and 6 without data.
std::vector<std::pair<qint64, double>> flatRun(std::initializer_list<qint64> indices, double value) {
  std::vector<std::pair<qint64, double>> out;
  for (const qint64 i : indices) out.emplace_back(i, value);
  return out;
}

// In the default frame candles are 10 px wide and the main pane maps 110 to 90 onto 100 px, so one
// price unit is 5 px. Price 100 is then at y 50 and the centre of candle 4 at x 45, which is how
// the literal coordinates in the tests are derived. renderer() is for tests that query geometry
// without painting, or that paint layer by layer.
class JovVisualRendererTest : public test::VisualRenderTest {
 protected:
  JovVisualRenderer renderer(const JovVisualRenderFrame& f) const {
    return JovVisualRenderer(controller, JovVisualStyle::standard(), f);
  }
};

// --- where each target paints, on which scale --------------------------------

TEST_F(JovVisualRendererTest, EachTargetResolvesToItsAreaOrToNothing) {
  // The default frame has one indicator pane and no volume pane. An index past the panes, a
  // negative one and a missing one must all give no rectangle, and so must the volume target until
  // volumeRect is set.
  JovVisualRenderFrame f = frame();
  f.plotLeft = 30;
  f.contentWidth = 170;
  f.volumeRect = QRectF(30, 100, 170, 10);
  const JovVisualRenderer r = renderer(f);
  EXPECT_EQ(r.resolveRect(JovVisualPaneTarget::chart()), QRectF(30, 0, 170, kHeight));
  EXPECT_EQ(r.resolveRect(JovVisualPaneTarget::main()), f.mainRect);
  EXPECT_EQ(r.resolveRect(JovVisualPaneTarget::volume()), QRectF(30, 100, 170, 10));
  EXPECT_EQ(r.resolveRect(JovVisualPaneTarget::indicator(0)), f.paneRects[0]);
  EXPECT_EQ(r.resolveRect(JovVisualPaneTarget::indicator(1)), std::nullopt);
  EXPECT_EQ(r.resolveRect(JovVisualPaneTarget::indicator(-1)), std::nullopt);
  EXPECT_EQ(r.resolveRect(JovVisualPaneTarget::indicator(std::nullopt)), std::nullopt);
  EXPECT_EQ(renderer(frame()).resolveRect(JovVisualPaneTarget::volume()), std::nullopt);
  // A left axis moves every candle with the rectangles.
  EXPECT_DOUBLE_EQ(r.indexCenterX(2), 30 + 25);
  // Candle 2 starts two 10 px slots after the plot's left edge, 30 + 2 × 10 = 50, and its centre
  // is half a slot further on.
  EXPECT_DOUBLE_EQ(r.slotLeftX(2), 30 + 20);
  EXPECT_DOUBLE_EQ(r.slotRightX(2), 30 + 30);
}

TEST_F(JovVisualRendererTest, EachTargetTakesItsScale) {
  // The values 7 and 3 are the only source of a range for the second indicator pane, because the
  // frame gets a rectangle for it below but no bounds.
  show({node("own", test::plotAt({{3, 7.0}, {4, 3.0}}), onPane(JovVisualPaneTarget::indicator(1)))});
  JovVisualRenderFrame f = frame();
  f.paneRects.push_back(QRectF(0, 150, kWidth, 10));
  f.maxVolume = 85.0;
  const JovVisualRenderer r = renderer(f);
  EXPECT_EQ(r.resolveBounds(JovVisualPaneTarget::chart()), std::nullopt);
  EXPECT_EQ(r.resolveBounds(JovVisualPaneTarget::main()), (JovPriceBounds{110, 90}));
  // The volume bars' own scale: the largest volume at 85 % of the pane.
  EXPECT_EQ(r.resolveBounds(JovVisualPaneTarget::volume()), (JovPriceBounds{100, 0}));
  EXPECT_EQ(r.resolveBounds(JovVisualPaneTarget::indicator(0)), (JovPriceBounds{1, 0}));
  // No range from the painter: the scene's own range on that pane.
  EXPECT_EQ(r.resolveBounds(JovVisualPaneTarget::indicator(1)), (JovPriceBounds{7, 3}));
  EXPECT_EQ(r.resolveBounds(JovVisualPaneTarget::indicator(2)), std::nullopt);

  // A volume scale needs a positive, finite maximum. With a missing, zero, negative or infinite
  // one the target has no scale.
  for (const std::optional<double> volume : {std::optional<double>{}, std::optional<double>{0.0},
                                             std::optional<double>{-5.0},
                                             std::optional<double>{std::numeric_limits<double>::infinity()}}) {
    f.maxVolume = volume;
    EXPECT_EQ(renderer(f).resolveBounds(JovVisualPaneTarget::volume()), std::nullopt);
  }
  // One NaN end is enough to reject bounds that the frame supplies, even though the other end is a
  // usable number.
  f.mainBounds = JovPriceBounds{std::numeric_limits<double>::quiet_NaN(), 0};
  EXPECT_EQ(renderer(f).resolveBounds(JovVisualPaneTarget::main()), std::nullopt);
}

// One row of the table: a level at auxValue is placed on the given pane, and expected is the scale
// that should come back.
struct EffectiveCase {
  const char* name;
  double auxValue;  // a level on the main pane that does not widen it
  bool wantsAuxiliary;
  JovVisualPaneTarget pane;
  JovPriceBounds expected;
};

class EffectiveBoundsTest : public JovVisualRendererTest, public ::testing::WithParamInterface<EffectiveCase> {};

// A level with affectsBounds off gets a range of its own, 8 % either side of its value. That range
// replaces the pane's scale only if the two do not overlap, the caller asks for it and the pane is
// the main one. For 50 it is 46 to 54, entirely under 90, so it is used; for 100 it is 92 to 108,
// which overlaps 90 to 110, so the pane's scale stays.
TEST_P(EffectiveBoundsTest, DrawingsThatDoNotWidenThePaneUseItsScaleWhileTheyOverlapIt) {
  const EffectiveCase& c = GetParam();
  JovVisualLevelLine level;
  level.value = c.auxValue;
  level.fullWidth = true;
  level.affectsBounds = false;
  show({node("aux", JovVisualLevelNode{{level}}, onPane(c.pane))});
  const auto bounds = renderer(frame()).resolveEffectiveBounds(c.pane, c.wantsAuxiliary);
  // Stops the test here if there are no bounds, since the next lines dereference them.
  ASSERT_TRUE(bounds);
  EXPECT_NEAR(bounds->max, c.expected.max, 1e-9);
  EXPECT_NEAR(bounds->min, c.expected.min, 1e-9);
}

// The last two rows reuse the far value 1000 and change one condition each, the flag or the pane,
// so they show that either condition alone keeps the pane's own scale. The lambda turns the name
// field into the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, EffectiveBoundsTest,
    ::testing::Values(EffectiveCase{"inside", 100, true, JovVisualPaneTarget::main(), {110, 90}},
                      // 1000 ± 8 % of itself.
                      EffectiveCase{"farAbove", 1000, true, JovVisualPaneTarget::main(), {1080, 920}},
                      EffectiveCase{"farBelow", 50, true, JovVisualPaneTarget::main(), {54, 46}},
                      // Padded to 111.2 - 108.8: overlaps 90 - 110.
                      EffectiveCase{"touching", 111.2 / 1.08 * 1.0, true, JovVisualPaneTarget::main(), {110, 90}},
                      EffectiveCase{"notWanted", 1000, false, JovVisualPaneTarget::main(), {110, 90}},
                      EffectiveCase{"onlyTheMainPane", 1000, true, JovVisualPaneTarget::indicator(0), {1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The maximum sits at the top of the rectangle: 95 on 110 to 90 is 15/20 of the way down, 10 +
// 0.75 × 100 = 85.
TEST_F(JovVisualRendererTest, ValuesMapDownwardWithAFlatSpanKeptFinite) {
  const QRectF rect(0, 10, 100, 100);
  EXPECT_DOUBLE_EQ(JovVisualRenderer::valueToY(110, {110, 90}, rect), 10);
  EXPECT_DOUBLE_EQ(JovVisualRenderer::valueToY(90, {110, 90}, rect), 110);
  EXPECT_DOUBLE_EQ(JovVisualRenderer::valueToY(95, {110, 90}, rect), 85);
  EXPECT_DOUBLE_EQ(JovVisualRenderer::valueToY(5, {5, 5}, rect), 10);
  // With equal bounds the span counts as 1e-9 instead of zero, so a value 1e-9 lower lands a full
  // 100 px down. The wide tolerance is needed because 5 - 1e-9 is rounded as a double, and
  // dividing by so small a span magnifies that error.
  EXPECT_NEAR(JovVisualRenderer::valueToY(5 - 1e-9, {5, 5}, rect), 110, 1e-3);
  // The alpha replaces whatever the colour carried, opaque or fully transparent: 0.1 × 255 = 25.5
  // rounds to 26 (0x1A), and 0.18 × 255 = 45.9 to 46 (0x2E).
  EXPECT_EQ(JovVisualRenderer::withAlpha(0xFF123456, 0.1).rgba(), 0x1A123456u);
  EXPECT_EQ(JovVisualRenderer::withAlpha(0x00123456, 0.18).rgba(), 0x2E123456u);
}

// --- plots -------------------------------------------------------------------

TEST_F(JovVisualRendererTest, LineBreakStopsAtGapsWhereALineBridgesThem) {
  const auto points = flatRun({3, 4, 7, 8}, 100);
  show({node("line", plot(Style::line, points))});
  const QImage bridged = render();
  show({node("break", plot(Style::lineBreak, points))});
  const QImage broken = render();
  const double y = yOf(100);
  EXPECT_GT(alphaAt(bridged, 60, y), 200);  // between candles 4 and 7
  EXPECT_EQ(alphaAt(broken, 60, y), 0);
  for (const double x : {40.0, 80.0}) {  // inside the two pieces
    EXPECT_GT(alphaAt(bridged, x, y), 200);
    EXPECT_GT(alphaAt(broken, x, y), 200);
  }
}

TEST_F(JovVisualRendererTest, EachSegmentTakesTheColourOfThePointItEndsAt) {
  JovVisualPlotNode p = plot(Style::line, flatRun({1, 2, 3}, 100));
  // Colours are set on a copy of the items, which is then assigned back to the plot. Candles 1 to
  // 3 are entries 0 to 2, so blue on entry 2 colours the stretch from x 25 to 35 and leaves the
  // one before it red.
  std::vector<JovVisualValuePoint> coloured = p.points.items();
  coloured[0].color = kRed;
  coloured[1].color = kRed;
  coloured[2].color = kBlue;
  p.points = coloured;
  show({node("p", p)});
  const QImage image = render();
  EXPECT_EQ(rgbAt(image, 20, yOf(100)), qRgb(255, 0, 0));  // 1 to 2
  EXPECT_EQ(rgbAt(image, 30, yOf(100)), qRgb(0, 0, 255));  // 2 to 3
}

// The points are at x 25 and 45. A straight line between them would pass through price 102 at x
// 35, which is the spot that must stay empty.
TEST_F(JovVisualRendererTest, StepLinesGoAcrossThenUpOrDown) {
  show({node("step", plot(Style::stepLine, {{2, 100}, {4, 104}}))});
  const QImage image = render();
  EXPECT_GT(alphaAt(image, 40, yOf(100)), 200);  // across at the first value to candle 4
  EXPECT_GT(alphaAt(image, 45, yOf(102)), 200);  // then up at candle 4
  EXPECT_EQ(alphaAt(image, 35, yOf(102)), 0);    // no diagonal
}

// An unset limit, zero and negative values all mean no limit, and a limit above the number of
// points draws them all.
struct ShowLastCase {
  std::optional<int> showLast;
  int drawn;
};

class ShowLastTest : public JovVisualRendererTest, public ::testing::WithParamInterface<ShowLastCase> {};

// Circles are used because each point leaves separate ink that can be counted. The points end at
// candle 14, so with a limit of 3 only candles 12, 13 and 14 may be painted, which is the bound 15
// - 3 checked in the loop.
TEST_P(ShowLastTest, KeepsTheNewestVisiblePoints) {
  JovVisualPlotNode p = plot(Style::circles, flatRun({5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 100));
  p.showLast = GetParam().showLast;
  show({node("p", p)});
  const QImage image = render();
  int drawn = 0;
  for (qint64 i = 5; i < 15; ++i) {
    const bool painted = alphaAt(image, centerOf(i), yOf(100)) > 0;
    drawn += painted ? 1 : 0;
    if (painted) {
      EXPECT_GE(i, 15 - GetParam().drawn) << "candle " << i;
    }
  }
  EXPECT_EQ(drawn, GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(Table, ShowLastTest,
                         ::testing::Values(ShowLastCase{3, 3}, ShowLastCase{0, 10}, ShowLastCase{10, 10},
                                           ShowLastCase{12, 10}, ShowLastCase{-2, 10}, ShowLastCase{{}, 10}));

// Points outside the visible range must be dropped before the limit is applied. Applied first, a
// limit of 2 would pick candles 4 and 5, both out of view, and nothing would be drawn.
TEST_F(JovVisualRendererTest, ShowLastCountsOnlyTheVisiblePoints) {
  JovVisualPlotNode p = plot(Style::circles, flatRun({0, 1, 2, 3, 4, 5}, 100));
  p.showLast = 2;
  show({node("p", p)});
  JovVisualRenderFrame f = frame();
  f.endIndex = 3;  // candles 0 to 2 visible
  const QImage image = render(f);
  EXPECT_EQ(alphaAt(image, centerOf(0), yOf(100)), 0);
  EXPECT_GT(alphaAt(image, centerOf(1), yOf(100)), 0);
  EXPECT_GT(alphaAt(image, centerOf(2), yOf(100)), 0);
}

// The base may lie above the values, so a bar has to be drawn between the two whichever is higher.
// With base 104 at y 30, the bar for 96 reaches down to y 70 and the one for 100 stops at y 50.
TEST_F(JovVisualRendererTest, HistogramBarsHangFromABaseAboveThem) {
  JovVisualPlotNode p = plot(Style::histogram, {{4, 96}, {5, 100}});
  p.histBase = 104;
  show({node("h", p)});
  const QImage image = render();
  EXPECT_GT(alphaAt(image, centerOf(4), yOf(100)), 200);  // between base 104 and value 96
  EXPECT_EQ(alphaAt(image, centerOf(5), yOf(98)), 0);     // below the value 100
  EXPECT_GT(alphaAt(image, centerOf(5), yOf(102)), 200);
  // Half the bar is candle width × 0.58 × 0.5 = 2.9.
  EXPECT_GT(alphaAt(image, centerOf(4) + 2, yOf(100)), 200);
  EXPECT_EQ(alphaAt(image, centerOf(4) + 4, yOf(100)), 0);
}

TEST_F(JovVisualRendererTest, ColumnsAreWiderThanHistogramBars) {
  // The base of 0 is far under the pane's lower bound of 90, so the bar simply runs on down from
  // 100. The probe at 99 is 5 px below the bar's top.
  show({node("c", plot(Style::columns, {{4, 100}}))});
  const QImage image = render();
  // candle width × 0.8 × 0.5 = 4 either side, from the base 0 up to 100.
  EXPECT_GT(alphaAt(image, centerOf(4) + 3.5, yOf(99)), 100);
  EXPECT_EQ(alphaAt(image, centerOf(4) + 4.6, yOf(99)), 0);
}

struct SinglePointCase {
  Style style;
  bool marked;  // something at the point itself
};

class SinglePointTest : public JovVisualRendererTest, public ::testing::WithParamInterface<SinglePointCase> {};

// With one point there is no segment to stroke, yet each style except area must still show
// something at the point. The price tracking line is separate from that mark and is expected for
// all styles, area included.
TEST_P(SinglePointTest, OnePointDrawsItsMarkAndStillTracksThePrice) {
  JovVisualPlotNode p = plot(GetParam().style, {{10, 100}});
  p.lineWidth = 1;
  // The base at 98 gives the histogram and column bars a height of 10 px below the point, enough
  // to reach the probed rows.
  p.histBase = 98;
  p.trackPrice = true;
  show({node("p", p)});
  const QImage image = render();
  // Just below the track line at y 50.
  EXPECT_EQ(anyInk(image, QRect(102, 51, 6, 2)), GetParam().marked);
  // The dashed track line: a dash at the pane's left edge, a gap after it.
  EXPECT_GT(alphaAt(image, 2.5, yOf(100)), 0);
  EXPECT_EQ(alphaAt(image, 7.5, yOf(100)), 0);
  EXPECT_GT(alphaAt(image, 12.5, yOf(100)), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SinglePointTest,
                         ::testing::Values(SinglePointCase{Style::line, true}, SinglePointCase{Style::lineBreak, true},
                                           SinglePointCase{Style::stepLine, true}, SinglePointCase{Style::area, false},
                                           SinglePointCase{Style::histogram, true},
                                           SinglePointCase{Style::columns, true}, SinglePointCase{Style::circles, true},
                                           SinglePointCase{Style::cross, true}));

// The fill runs from y 30 at price 104 to y 70 at the base 96. Its expected alpha is 0.18 × 255,
// about 46, while the line along the top keeps the full colour.
TEST_F(JovVisualRendererTest, AnAreaFillsDownToItsBaseInAFaintTint) {
  JovVisualPlotNode p = plot(Style::area, {{2, 104}, {8, 104}}, kGreen);
  p.histBase = 96;
  show({node("a", p)});
  const QImage image = render();
  EXPECT_NEAR(alphaAt(image, 50, yOf(100)), 46, 2);  // 0.18 of full
  EXPECT_GT(alphaAt(image, 50, yOf(104)), 200);       // the line itself
  EXPECT_EQ(alphaAt(image, 50, yOf(95)), 0);          // under the base
}

// --- fills -------------------------------------------------------------------

JovVisualFillNode band(std::initializer_list<qint64> indices, double upper, double lower) {
  // Each index gets the same upper and lower value, so the band is flat and one probe height
  // serves for its whole length. Skipped indices stay missing, as in flatRun().
  std::vector<JovVisualFillPoint> points;
  for (const qint64 i : indices) points.push_back({JovVisualAnchor::atIndex(i), upper, lower});
  JovVisualFillNode fill;
  fill.points = points;
  fill.color = kBlue;
  return fill;
}

// A run needs at least two neighbouring points to enclose an area, so candle 9 on its own draws
// nothing when gaps are kept. The same node is then shown with fillGaps on, where both holes must
// be filled.
TEST_F(JovVisualRendererTest, AFillWithoutGapFillingSplitsAtGapsAndDropsLonePoints) {
  JovVisualFillNode fill = band({1, 2, 4, 5, 6, 9}, 104, 100);
  fill.fillGaps = false;
  show({node("f", fill)});
  const QImage split = render();
  fill.fillGaps = true;
  show({node("f", fill)});
  const QImage bridged = render();
  const double y = yOf(102);
  EXPECT_GT(alphaAt(split, 20, y), 200);  // 1 to 2
  EXPECT_EQ(alphaAt(split, 35, y), 0);    // the gap 2 to 4
  EXPECT_GT(alphaAt(split, 55, y), 200);  // 4 to 6
  EXPECT_EQ(alphaAt(split, 80, y), 0);    // 6 to the lone 9
  EXPECT_GT(alphaAt(bridged, 35, y), 200);
  EXPECT_GT(alphaAt(bridged, 80, y), 200);
}

// The band takes its height from candle 6, the later point, and ignores where that candle is on
// the x axis: both edges of the pane are filled. A showLast of 5 would admit both points, but the
// earlier one at 106 to 108 must still not appear.
TEST_F(JovVisualRendererTest, AFullWidthFillIsOneBandAtTheLastVisiblePoint) {
  std::vector<JovVisualFillPoint> points{{JovVisualAnchor::atIndex(3), 108, 106},
                                         {JovVisualAnchor::atIndex(6), 94, 92}};
  JovVisualFillNode fill;
  fill.points = points;
  fill.color = kBlue;
  fill.fullWidth = true;
  fill.showLast = 5;
  show({node("f", fill)});
  const QImage image = render();
  EXPECT_GT(alphaAt(image, 1, yOf(93)), 200);
  EXPECT_GT(alphaAt(image, 198, yOf(93)), 200);
  EXPECT_EQ(alphaAt(image, 100, yOf(107)), 0);
}

// The fills, areas, box fills and backgrounds a frame draws straight into
// its pixels come out as Qt fills them: the same scene painted into an
// image format the raster leaves to Qt, over the same ground, differs by
// two levels a channel at most. Slot edges fall between pixels.
TEST_F(JovVisualRendererTest, FillsDrawnIntoThePixelsMatchQtsFills) {
  std::vector<JovVisualFillPoint> swinging;
  // The two edges swap places along the way, so the fill has to cope with crossings. At candle 0
  // the upper value is 102 and the lower 97; at candle 4 they are about 98.2 and 104.8.
  for (qint64 i = 0; i < 20; ++i) {
    swinging.push_back({JovVisualAnchor::atIndex(i), 102 + 5 * std::sin(double(i)), 101 - 4 * std::cos(i * 0.7)});
  }
  JovVisualFillNode crossing;
  crossing.points = swinging;
  crossing.color = 0x8038BDF8;
  JovVisualFillNode gaps = band({1, 2, 3, 5, 6, 9, 10}, 108, 97);
  gaps.color = 0x40EF4444;
  gaps.fillGaps = false;
  JovVisualFillNode full = band({4, 12}, 95.5, 93.2);
  full.color = 0x6022C55E;
  full.fullWidth = true;
  JovVisualPlotNode area = plot(Style::area, {{1, 103}, {4, 107.3}, {7, 99.1}, {11, 105}, {15, 101.7}}, 0xFFF59E0B);
  area.histBase = 98.4;
  const JovVisualBoxItem box{.left = JovVisualAnchor::atIndex(5),
                             .right = JovVisualAnchor::atIndex(13),
                             .top = 106.3,
                             .bottom = 94.1,
                             .fillColor = 0x300000FF};
  JovVisualBackgroundSpan spans[] = {{JovVisualAnchor::atIndex(2), JovVisualAnchor::atIndex(4), 0x2000FF00, false},
                                     {JovVisualAnchor::atIndex(0), JovVisualAnchor::atIndex(0), 0x10FF00FF, true}};
  show({node("bg", JovVisualBackgroundNode{{spans[0], spans[1]}}, {.layer = JovVisualRenderLayer::background}),
        node("crossing", crossing), node("gaps", gaps), node("full", full), node("area", area),
        node("box", JovVisualBoxNode{{box}}),
        node("pane", band({0, 7, 19}, 0.8, 0.1), onPane(JovVisualPaneTarget::indicator(0)))});
  JovVisualRenderFrame f = frame();
  // The fractional offset is what puts slot edges between pixels: candle 1 starts at (1 - 0.37) ×
  // 10 = 6.3. Partly covered edge pixels are therefore part of the comparison.
  f.scrollOffset = 0.37;
  // The ground is opaque and varies from pixel to pixel, so blending is compared over many
  // different colours.
  QImage ground(kWidth, kHeight, QImage::Format_ARGB32);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) ground.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
  }
  // Both runs start from the same ground and build a new renderer over the same frame, so the
  // pixel format is the only difference. The painter is ended before the image is converted and
  // read.
  const auto paint = [&](QImage::Format format) {
    QImage image = ground.convertToFormat(format);
    QPainter canvas(&image);
    JovVisualRenderer painter = renderer(f);
    for (const JovVisualRenderLayer layer : {JovVisualRenderLayer::background, JovVisualRenderLayer::underlay,
                                             JovVisualRenderLayer::overlay, JovVisualRenderLayer::annotation}) {
      painter.paintLayer(canvas, layer);
    }
    canvas.end();
    return image.convertToFormat(QImage::Format_ARGB32);
  };
  const QImage raster = paint(QImage::Format_ARGB32_Premultiplied);
  const QImage qt = paint(QImage::Format_RGBA8888_Premultiplied);
  int worst = 0;
  int drawn = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const QRgb a = raster.pixel(x, y);
      const QRgb b = qt.pixel(x, y);
      worst = std::max(
          {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      // Counts pixels that changed from the ground. Without this check, two runs that both painted
      // nothing would match perfectly and pass.
      drawn += b != ground.pixel(x, y) ? 1 : 0;
    }
  }
  EXPECT_LE(worst, 2);
  EXPECT_GT(drawn, kWidth * kHeight / 2);
}

// --- lines, levels, boxes, backgrounds ---------------------------------------

TEST_F(JovVisualRendererTest, ALevelWithoutAnchorsSpansTheVisibleCandles) {
  JovVisualLevelLine level;
  level.value = 100;
  level.lineWidth = 2;
  show({node("l", JovVisualLevelNode{{level}})});
  JovVisualRenderFrame f = frame();
  // Only the visible range changes here, not the scroll offset, so candle 2 is still at x 20 and
  // the line should cover x 20 to 120.
  f.startIndex = 2;
  f.endIndex = 12;
  const QImage image = render(f);
  const double y = yOf(100);
  EXPECT_EQ(alphaAt(image, 17, y), 0);
  EXPECT_GT(alphaAt(image, 22, y), 200);  // left edge of candle 2 at 20 (square cap 1 px)
  EXPECT_GT(alphaAt(image, 118, y), 200);
  EXPECT_EQ(alphaAt(image, 123, y), 0);  // right edge of candle 11 at 120
}

// The level at 1000 is drawn on a range of 920 to 1080, which puts it in the middle of the pane at
// y 50. The level at 105 has a range of 96.6 to 113.4, which overlaps the pane's, so it goes to
// its true place at y 25 and leaves y 50 empty.
TEST_F(JovVisualRendererTest, ALevelThatDoesNotWidenThePaneIsDrawnOnItsOwnScaleWhenFarAway) {
  JovVisualLevelLine level;
  level.value = 1000;
  level.fullWidth = true;
  level.affectsBounds = false;
  level.lineWidth = 2;
  show({node("far", JovVisualLevelNode{{level}})});
  EXPECT_GT(alphaAt(render(), 100, 50), 200);  // the middle of the main pane
  level.value = 105;
  show({node("near", JovVisualLevelNode{{level}})});
  const QImage near = render();
  EXPECT_GT(alphaAt(near, 100, yOf(105)), 200);  // at its true price
  EXPECT_EQ(alphaAt(near, 100, 50), 0);
}

TEST_F(JovVisualRendererTest, LevelLabelsStayInsideThePane) {
  JovVisualLevelLine level;
  level.value = 100;
  level.fullWidth = true;
  level.label = QStringLiteral("Stop");
  level.color = kGreen;
  show({node("l", JovVisualLevelNode{{level}})});
  const QImage image = render();
  // The label box ends 4 px inside the right edge.
  int lastTinted = -1;
  // The scan runs 4 px above the level's line, because the line itself crosses the full width and
  // would hide where the label ends. If no label is drawn, lastTinted stays at -1 and the first
  // check fails.
  for (int x = 0; x < kWidth; ++x) {
    if (alphaAt(image, x, yOf(100) - 4) > 0) lastTinted = x;
  }
  EXPECT_GE(lastTinted, kWidth - 8);
  EXPECT_LE(lastTinted, kWidth - 4);
  EXPECT_GT(alphaAt(image, kWidth - 10, yOf(100) - 4), 0);
}

// The segment rises one price unit per candle, so it passes 102 at candle 4. The two empty spots,
// 106 at candle 8 and 98 at candle 0, lie exactly on its extension past either end.
TEST_F(JovVisualRendererTest, ASegmentRunsBetweenItsAnchorsOnly) {
  JovVisualLineSegment segment;
  segment.start = JovVisualAnchor::atIndex(2);
  segment.end = JovVisualAnchor::atIndex(6);
  segment.startValue = 100;
  segment.endValue = 104;
  segment.lineWidth = 2;
  show({node("s", JovVisualLineNode{{segment}})});
  const QImage image = render();
  EXPECT_GT(alphaAt(image, centerOf(4), yOf(102)), 200);
  EXPECT_EQ(alphaAt(image, centerOf(8), yOf(106)), 0);
  EXPECT_EQ(alphaAt(image, centerOf(0), yOf(98)), 0);
}

TEST_F(JovVisualRendererTest, ASegmentFromAFarAnchorShowsItsVisiblePart) {
  JovVisualLineSegment segment;
  // At 10 px a candle this anchor is 500 million px left of the pane. Only the part up to the
  // centre of candle 5, x 55, is visible, and it must still show its dots.
  segment.start = JovVisualAnchor::atIndex(-50'000'000);
  segment.end = JovVisualAnchor::atIndex(5);
  segment.startValue = 100;
  segment.endValue = 100;
  segment.lineWidth = 2;
  segment.strokeStyle = JovVisualStrokeStyle::dotted;
  show({node("s", JovVisualLineNode{{segment}})});
  const QImage image = render();
  int dots = 0;
  for (int x = 0; x < 60; ++x) dots += alphaAt(image, x + 0.5, yOf(100)) > 100 ? 1 : 0;
  EXPECT_GT(dots, 10);
  EXPECT_EQ(alphaAt(image, 80, yOf(100)), 0);
}

// The larger of the two values has to become the upper edge whichever field holds it. Comparing
// whole images covers the text and border as well as the fill.
TEST_F(JovVisualRendererTest, ABoxIsTheSameWithTopAndBottomSwapped) {
  JovVisualBoxItem box;
  box.left = JovVisualAnchor::atIndex(3);
  box.right = JovVisualAnchor::atIndex(7);
  box.top = 104;
  box.bottom = 98;
  box.fillColor = 0x8000FF00;
  box.text = QStringLiteral("zone");
  show({node("b", JovVisualBoxNode{{box}})});
  const QImage upright = render();
  std::swap(box.top, box.bottom);
  show({node("b", JovVisualBoxNode{{box}})});
  EXPECT_EQ(render(), upright);
  EXPECT_GT(alphaAt(upright, 33, yOf(101)), 100);  // filled, from the left edge of candle 3 at 30
  EXPECT_EQ(alphaAt(upright, 28, yOf(101)), 0);
  EXPECT_GT(alphaAt(upright, 50, yOf(104)), 100);  // the border, half a pixel on this row
}

// The stroke is centred on the box edge, so pixel 79 is only partly covered by the right border at
// x 80. That is why the dash probes ask for more than 100 and not 200.
TEST_F(JovVisualRendererTest, DashedBoxBordersFollowThePatternRoundTheEdges) {
  JovVisualBoxItem box;
  box.left = JovVisualAnchor::atIndex(2);  // x 20 to 80
  box.right = JovVisualAnchor::atIndex(7);
  box.top = 108;  // y 10 to 70
  box.bottom = 96;
  box.strokeStyle = JovVisualStrokeStyle::dashed;
  show({node("b", JovVisualBoxNode{{box}})});
  const QImage image = render();
  EXPECT_GT(alphaAt(image, 22, 10), 100);  // top edge, first dash from the top-left corner
  EXPECT_EQ(alphaAt(image, 28, 10), 0);
  EXPECT_GT(alphaAt(image, 79, 12), 100);  // right edge, first dash from the top-right corner
  EXPECT_EQ(alphaAt(image, 79, 18), 0);
}

// The main pane starts at y 20 here, yet its background must also cover the strip above it. At the
// other end it stops with the pane at y 100.
TEST_F(JovVisualRendererTest, MainPaneBackgroundsReachTheCanvasTop) {
  JovVisualBackgroundSpan span{JovVisualAnchor::atIndex(2), JovVisualAnchor::atIndex(3), kGreen, false};
  show({node("bg", JovVisualBackgroundNode{{span}}, {.layer = JovVisualRenderLayer::background})});
  JovVisualRenderFrame f = frame();
  f.mainRect = QRectF(0, 20, kWidth, 80);
  const QImage image = render(f);
  EXPECT_GT(alphaAt(image, 25, 2), 200);
  EXPECT_GT(alphaAt(image, 25, 98), 200);
  EXPECT_EQ(alphaAt(image, 25, 102), 0);
  EXPECT_EQ(alphaAt(image, 15, 50), 0);
  EXPECT_GT(alphaAt(image, 39, 50), 200);  // slot edges 20 to 40
  EXPECT_EQ(alphaAt(image, 41, 50), 0);
}

// The chart target has a rectangle but no value scale. A background needs only the rectangle,
// while a plot has no way to place its values and is skipped, which leaves green where the circle
// would have been.
TEST_F(JovVisualRendererTest, TheChartTargetTakesBackgroundsButNothingRangeBound) {
  JovVisualBackgroundSpan span{JovVisualAnchor::atIndex(0), JovVisualAnchor::atIndex(0), kGreen, true};
  show({node("bg", JovVisualBackgroundNode{{span}}, onPane(JovVisualPaneTarget::chart())),
        node("p", plot(Style::circles, {{4, 100}}, kRed), onPane(JovVisualPaneTarget::chart()))});
  const QImage image = render();
  EXPECT_EQ(rgbAt(image, 1, 1), qRgb(0, 255, 0));
  EXPECT_EQ(rgbAt(image, 198, 158), qRgb(0, 255, 0));
  EXPECT_EQ(rgbAt(image, centerOf(4), yOf(100)), qRgb(0, 255, 0));  // no red circle
}

// Neither node has a pane to go to: the frame has two indicator panes and no volume rectangle.
// They must not fall back to another pane that does exist.
TEST_F(JovVisualRendererTest, NodesOnMissingOrEmptyPanesDrawNothing) {
  show({node("p5", plot(Style::circles, {{4, 0.5}}), onPane(JovVisualPaneTarget::indicator(5))),
        node("vol", plot(Style::circles, {{4, 5}}), onPane(JovVisualPaneTarget::volume()))});
  JovVisualRenderFrame f = frame();
  f.paneRects.push_back(QRectF(0, 150, kWidth, 10));
  EXPECT_TRUE(isBlank(render(f)));
  // A pane 0 px tall: not even its background.
  JovVisualBackgroundSpan span{JovVisualAnchor::atIndex(0), JovVisualAnchor::atIndex(0), kGreen, true};
  show({node("bg", JovVisualBackgroundNode{{span}}, onPane(JovVisualPaneTarget::indicator(0)))});
  f.paneRects[0] = QRectF(0, 110, kWidth, 0);
  EXPECT_TRUE(isBlank(render(f)));
}

// A maximum of 85 gives a scale of 100 to 0, so the value 50 falls halfway down the 40 px pane, at
// 110 + 20 = 130.
TEST_F(JovVisualRendererTest, StrategyVisualsInTheVolumePaneUseTheVolumeScale) {
  show({node("v", plot(Style::circles, {{4, 50}}), onPane(JovVisualPaneTarget::volume()))});
  JovVisualRenderFrame f = frame();
  f.volumeRect = QRectF(0, 110, kWidth, 40);
  f.maxVolume = 85;  // scale 100 to 0
  const QImage image = render(f);
  EXPECT_GT(alphaAt(image, centerOf(4), 130), 200);
}

// All three circles share one spot, so the colour read there tells which was painted last. Red is
// listed before blue but has the higher zIndex, so painting in list order would wrongly leave blue
// on top.
TEST_F(JovVisualRendererTest, PassesPaintOnlyTheirOwnLayerInPaintOrder) {
  const auto circle = [](quint32 color, JovVisualRenderLayer layer, int z) {
    JovVisualPlotNode p = plot(Style::circles, {{4, 100}}, color);
    p.lineWidth = 3;
    return node(QString::number(color), p, {.zIndex = z, .layer = layer});
  };
  show({circle(kRed, JovVisualRenderLayer::overlay, 1), circle(kBlue, JovVisualRenderLayer::overlay, 0),
        circle(kGreen, JovVisualRenderLayer::underlay, 0)});
  QImage image = test::blankCanvas(kWidth, kHeight);
  QPainter canvas(&image);
  JovVisualRenderer r(controller, JovVisualStyle::standard(), frame());
  r.paintLayer(canvas, JovVisualRenderLayer::underlay);
  EXPECT_EQ(rgbAt(image, centerOf(4), yOf(100)), qRgb(0, 255, 0));
  r.paintLayer(canvas, JovVisualRenderLayer::overlay);
  EXPECT_EQ(rgbAt(image, centerOf(4), yOf(100)), qRgb(255, 0, 0));  // z 1 over z 0
}

// --- failures ----------------------------------------------------------------

// A renderer whose node "bad" fails halfway through, after changing the canvas.
class FailingRenderer : public JovVisualRenderer {
 public:
  using JovVisualRenderer::JovVisualRenderer;

 protected:
  // The clip and the shift are made before the throw, so the code that calls paintNode() has to
  // undo them as well as catch the exception. Other nodes go on to the normal painting.
  void paintNode(QPainter& canvas, const JovVisualNode& node) override {
    if (node.id() == QStringLiteral("bad")) {
      canvas.setClipRect(QRectF(0, 0, 1, 1));
      canvas.translate(50, 50);
      throw std::runtime_error("out of paint");
    }
    JovVisualRenderer::paintNode(canvas, node);
  }
};

// The failing node comes first, so the good one is painted on whatever canvas state is left
// behind. With the shift and clip still active, its circle at (45, 50) would move to (95, 100) and
// be cut away.
TEST_F(JovVisualRendererTest, AFailingNodeLeavesTheRestOfTheFrameAndTheCanvasIntact) {
  show({node("bad", plot(Style::circles, {{2, 100}})), node("good", plot(Style::circles, {{4, 100}}, kBlue))});
  // Must exist before the first paint, so that the message printed during it is captured.
  CapturedDiagnostics diagnostics;
  QImage image = test::blankCanvas(kWidth, kHeight);
  QPainter canvas(&image);
  FailingRenderer r(controller, JovVisualStyle::standard(), frame());
  r.paintLayer(canvas, JovVisualRenderLayer::overlay);
  EXPECT_FALSE(canvas.hasClipping());
  EXPECT_TRUE(canvas.transform().isIdentity());
  EXPECT_GT(alphaAt(image, centerOf(4), yOf(100)), 200);
  EXPECT_EQ(alphaAt(image, centerOf(2), yOf(100)), 0);
  ASSERT_EQ(diagnostics.lines().size(), 1);
  // The message names the node by id and carries the exception's text, so a report can be traced
  // to one visual.
  EXPECT_EQ(diagnostics.lines()[0].toStdString(),
            "[chart][visuals] JovVisualRenderer.paintNode error in node \"bad\": out of paint");
  // The same failure on the next frame is not printed again.
  r.paintLayer(canvas, JovVisualRenderLayer::overlay);
  EXPECT_EQ(diagnostics.lines().size(), 1);
}

}  // namespace
}  // namespace kw
