/*
 * Checks how `ChartCoordinateMapper` divides a view into panes, picks the visible candles,
 * computes the price range, and converts between prices, candle indexes and pixels. Most tests run
 * a table of rows through `make()`, which builds a mapper on the fixture's controller, and compare
 * the answers with hand-computed numbers. The mapper reads scroll offset, candle width and scene
 * when asked, so some tests change these after building it and expect new answers. The usual 860 x
 * 400 view leaves an 800 x 380 plot beside a 60 px price axis and above a 20 px time axis; at the
 * default candle width of 8 px that shows 100 candles.
 */
#include "jov_view_chart/core/chart_coordinate_mapper.h"

#include "foundation/diagnostics.h"
#include "jov_view_chart/core/chart_data_warnings.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/visual_scene_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

using test::candleList;
using test::flatCandles;
using test::listOf;
using test::subPaneRenderer;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The defaults are what the expected numbers elsewhere rest on: a 60 px strip on the right turns
// an 860 px view into 800 px of plot. Changing them shifts the x positions and visible ranges in
// tests that pass no style.
std::shared_ptr<const JovChartStyle> styleWith(bool showTimeAxis, PriceAxisAlignment alignment = PriceAxisAlignment::right,
                                               bool showPriceAxis = true, double axisWidth = 60) {
  return std::make_shared<const JovChartStyle>(JovChartStyle{.showPriceAxis = showPriceAxis,
                                                             .priceAxisAlignment = alignment,
                                                             .priceAxisWidth = axisWidth,
                                                             .showTimeAxis = showTimeAxis});
}

// A scene whose one plot sits on the given indicator pane, at (0, value).
JovVisualScenePtr sceneOnPane(int pane, double value = 1.0) {
  // The pane index is zero-based, so a plot on pane n makes the layout hold at least n + 1
  // indicator panes, even when fewer instances exist.
  return test::sceneOf(
      {test::node("p", test::plotAt({{0, value}}), {.pane = JovVisualPaneTarget::indicator(pane)})});
}
// The node names no pane and so lands on the main pane, where its low and high values take part in
// the price range.
JovVisualScenePtr sceneOnMain(double low, double high) {
  return test::sceneOf({test::node("p", test::plotAt({{0, low}, {1, high}}))});
}

// Vertical extent of a rectangle in pixels, with y growing downwards. Layout rows compare these
// instead of whole rectangles because x and width are covered by the price axis test.
struct Span {
  double top;
  double bottom;
  bool operator==(const Span&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must keep this name and signature and
// stay in the namespace of `Span`. Without it a failed comparison prints raw bytes.
void PrintTo(const Span& s, std::ostream* os) { *os << "[" << s.top << ", " << s.bottom << "]"; }
Span spanOf(const QRectF& r) { return {r.top(), r.bottom()}; }

// Holds the controller and visuals that mappers refer to. GoogleTest creates a new fixture for
// each test, so scroll offset and scale do not leak from one test to the next; within a test they
// carry over from row to row.
class ChartCoordinateMapperTest : public ::testing::Test {
 protected:
  // Warnings are remembered per data beyond the life of a single mapper, so the record is cleared
  // here. Otherwise the count of printed warnings could depend on which tests ran before.
  ChartCoordinateMapperTest() { ChartDataWarnings::forget(); }

  // Fills in a right-hand price axis and a visible time axis when the inputs bring no style. The
  // mapper works on the fixture's own controller, which is why `scrollTo()` also affects mappers
  // that were made earlier.
  ChartCoordinateMapper make(ChartCoordinateMapper::Inputs inputs) const {
    if (!inputs.style) inputs.style = styleWith(true);
    return ChartCoordinateMapper(controller, std::move(inputs));
  }
  // Sub-pane instances of the given heights; the first of each list entry's kind.
  static std::vector<IndicatorInstancePtr> panesOf(const std::vector<std::pair<QLatin1String, double>>& panes) {
    std::vector<IndicatorInstancePtr> out;
    for (const auto& [kind, height] : panes) {
      out.push_back(IndicatorInstance::fromRenderer(subPaneRenderer(kind, height)));
    }
    return out;
  }
  // The offset counts candles, not pixels: with 8 px candles, an offset of 200 puts candle 201 at
  // x = 8.
  void scrollTo(double offset) { controller.setInitialScrollOffset(offset); }

  JovChartController controller;
  JovVisualController visuals;
};

// ---------------------------------------------------------------- layout

struct PaneSpec {
  // The defaults let a table row write `{{}}` for one visible 80 px MACD pane, while `{}` means no
  // panes at all.
  QLatin1String kind = indicator_kind::macd;
  double height = 80;
  bool visible = true;
  bool maximized = false;
};

struct LayoutCase {
  const char* what;
  double viewHeight;
  bool showTimeAxis;
  std::vector<PaneSpec> panes;
  // This is a total that includes the panes taken by instances: one instance and a value of 2 add
  // a single scene pane.
  int visualPanes;  // panes the strategy scene needs
  double mainHeight;
  // A slot is the full strip of a pane: a header of up to 4 px followed by the body.
  std::vector<Span> slots;
  // The drawing area inside the slot: the body less 10 % of its height at top and bottom. A volume
  // pane uses the whole body, so its bars can stand on the slot's bottom edge.
  std::vector<Span> rects;
  // Panes that belong to instances extend the chart area to the bottom of the content. With scene
  // panes alone it stops at the main pane, at 236 rather than 380.
  double chartBottom;
};

TEST_F(ChartCoordinateMapperTest, PaneLayoutFollowsDemandsScalesAndCuts) {
  const QLatin1String vol = indicator_kind::volume;
  // With the time axis, 400 px leave 380. One MACD pane takes 4 + 80, so the main pane is 296
  // high, the body runs 300 to 380, and an 8 px inset gives 308 to 372. Three 200 px bodies do not
  // fit: the main pane keeps 80, 12 px go to headers, and the remaining 288 are shared as 96 each.
  // Their inset is 9.6, hence 93.6 to 170.4. Of two maximised panes the first wins; its 376 px
  // body is inset by 37.6, giving 41.6 to 342.4.
  const std::vector<LayoutCase> cases{
      {"no panes", 400, true, {}, 0, 380, {}, {}, 380},
      {"no time axis", 400, false, {}, 0, 400, {}, {}, 400},
      {"one MACD pane", 400, true, {{}}, 0, 296, {{296, 380}}, {{308, 372}}, 380},
      {"a volume pane has no inset", 400, true, {{vol}}, 0, 296, {{296, 380}}, {{300, 380}}, 380},
      {"a hidden pane keeps its header", 400, true, {{.visible = false}}, 0, 376, {{376, 380}}, {{380, 380}}, 380},
      {"bodies shrink together, headers stay",
       400,
       true,
       {{.height = 200}, {vol, 200}, {.height = 200}},
       0,
       80,
       {{80, 180}, {180, 280}, {280, 380}},
       {{93.6, 170.4}, {184, 280}, {293.6, 370.4}},
       380},
      {"a maximised pane covers the main pane",
       400,
       true,
       {{}, {.maximized = true}, {.maximized = true}},
       0,
       380,
       {{0, 0}, {0, 380}, {380, 380}},
       {{0, 0}, {41.6, 342.4}, {380, 380}},
       380},
      {"the scene adds a 140 px pane", 400, true, {{}}, 2, 152, {{152, 236}, {236, 380}}, {{164, 228}, {254, 366}},
       380},
      {"scene panes alone: the chart ends with the main pane", 400, true, {}, 1, 236, {{236, 380}}, {{254, 366}}, 236},
      {"headers that do not fit are cut at the bottom",
       110,
       true,
       {{}, {}, {}, {}, {}},
       0,
       80,
       {{80, 84}, {84, 88}, {88, 90}, {90, 90}, {90, 90}},
       {{84, 84}, {88, 88}, {90, 90}, {90, 90}, {90, 90}},
       90},
      {"a view lower than the time axis", 10, true, {{}}, 0, 0, {{0, 0}}, {{0, 0}}, 0},
      {"a zero-height view", 0, false, {{vol}}, 0, 0, {{0, 0}}, {{0, 0}}, 0},
      {"a pane height that is not finite counts as 0", 400, true, {{.height = kNaN}, {.height = -50}}, 0, 372,
       {{372, 376}, {376, 380}}, {{376, 376}, {380, 380}}, 380},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<IndicatorInstancePtr> instances;
    for (const PaneSpec& p : c.panes) {
      IndicatorInstancePtr instance = IndicatorInstance::fromRenderer(subPaneRenderer(p.kind, p.height));
      instance->setVisible(p.visible);
      instance->setMaximized(p.maximized);
      instances.push_back(instance);
    }
    // A main-pane instance in the list takes no pane.
    instances.insert(instances.begin(), IndicatorInstance::fromRenderer(test::mainPaneRenderer()));
    // Each row gets its own scene so that panes demanded by one row do not reach the next. It is
    // declared before the mapper, which holds a pointer to it, and is therefore destroyed after
    // it.
    JovVisualController scene;
    // The count becomes the index of the last pane needed: 2 panes means a plot on pane 1.
    if (c.visualPanes > 0) scene.setScene(sceneOnPane(c.visualPanes - 1));
    const ChartCoordinateMapper mapper = make({.viewSize = {860, c.viewHeight},
                                               .instances = instances,
                                               .style = styleWith(c.showTimeAxis),
                                               .visuals = &scene});
    EXPECT_DOUBLE_EQ(mapper.mainRectHeight(), c.mainHeight);
    EXPECT_EQ(spanOf(mapper.mainRect()), (Span{0, c.mainHeight}));
    // The volume rectangle is empty and sits on the main pane's bottom edge, also when a volume
    // pane exists; the volume then lives in that pane's own rectangle.
    EXPECT_EQ(spanOf(mapper.volRect()), (Span{c.mainHeight, c.mainHeight}));
    ASSERT_EQ(mapper.panes().size(), c.slots.size());
    for (size_t i = 0; i < c.slots.size(); ++i) {
      SCOPED_TRACE(i);
      const ChartPaneLayout& pane = mapper.panes()[i];
      // The shrunken layouts involve fractions such as 9.6 that binary doubles cannot hold
      // exactly, hence a tolerance instead of equality.
      EXPECT_NEAR(pane.slot.top(), c.slots[i].top, 1e-9);
      EXPECT_NEAR(pane.slot.bottom(), c.slots[i].bottom, 1e-9);
      EXPECT_NEAR(pane.header.top(), pane.slot.top(), 1e-9);
      // A header is 4 px high unless the slot is shorter. In the 110 px view only 10 px remain
      // below the main pane, so five headers get 4, 4, 2, 0 and 0.
      EXPECT_NEAR(pane.header.height(), std::min(pane.slot.height(), 4.0), 1e-9);
      EXPECT_NEAR(pane.rect.top(), c.rects[i].top, 1e-9);
      EXPECT_NEAR(pane.rect.bottom(), c.rects[i].bottom, 1e-9);
      EXPECT_EQ(mapper.paneRects()[i], pane.rect);
      EXPECT_EQ(mapper.paneHeaderRects()[i], pane.header);
    }
    EXPECT_DOUBLE_EQ(mapper.chartRect().bottom(), c.chartBottom);
    EXPECT_EQ(mapper.chartRect().top(), 0);
  }
}

TEST_F(ChartCoordinateMapperTest, PanesNameTheirInstancesTheVolumePaneAndTheMaximisedOne) {
  std::vector<IndicatorInstancePtr> instances = panesOf({{indicator_kind::rsi, 80}, {indicator_kind::volume, 80}});
  instances[1]->setMaximized(true);
  // A plot on pane 2 needs three panes. Two are taken by the instances, so the third belongs to
  // the scene and must report a null instance.
  visuals.setScene(sceneOnPane(2));
  const ChartCoordinateMapper mapper = make({.viewSize = {800, 600}, .instances = instances, .visuals = &visuals});
  ASSERT_EQ(mapper.panes().size(), 3u);
  EXPECT_EQ(mapper.panes()[0].instance, instances[0]);
  EXPECT_EQ(mapper.panes()[1].instance, instances[1]);
  EXPECT_EQ(mapper.panes()[2].instance, nullptr);
  EXPECT_EQ(mapper.volumePaneIndex(), 1);
  EXPECT_EQ(mapper.maximizedPane(), 1);
}

TEST_F(ChartCoordinateMapperTest, RenderersAreWrappedOnlyWhenNoInstanceIsGiven) {
  // The null entry is dropped. The main-pane renderer is wrapped as well but takes no pane, which
  // gives two instances and one pane.
  const std::vector<IndicatorRendererPtr> renderers{subPaneRenderer(), nullptr, test::mainPaneRenderer()};
  const ChartCoordinateMapper made = make({.viewSize = {800, 400}, .renderers = renderers});
  ASSERT_EQ(made.instances().size(), 2u);
  EXPECT_EQ(made.instances()[0]->renderer(), renderers[0]);
  EXPECT_EQ(made.panes().size(), 1u);

  const std::vector<IndicatorInstancePtr> given = panesOf({{indicator_kind::cci, 80}, {indicator_kind::obv, 80}});
  // Given instances win outright: the renderers are neither wrapped nor appended.
  const ChartCoordinateMapper kept = make({.viewSize = {800, 400}, .instances = given, .renderers = renderers});
  EXPECT_EQ(kept.instances(), given);
}

struct AxisCase {
  const char* what;
  PriceAxisAlignment alignment;
  bool showPriceAxis;
  double viewWidth;
  double contentWidth;
  double plotLeft;
  QRectF axis;
};

TEST_F(ChartCoordinateMapperTest, ThePriceAxisStripSitsOnItsSideAndEveryXFollowsIt) {
  const std::vector<AxisCase> cases{
      {"right", PriceAxisAlignment::right, true, 860, 800, 0, QRectF(800, 0, 60, 400)},
      {"left", PriceAxisAlignment::left, true, 860, 800, 60, QRectF(0, 0, 60, 400)},
      {"none reserves no strip", PriceAxisAlignment::none, true, 860, 860, 0, QRectF()},
      {"a hidden axis reserves no strip", PriceAxisAlignment::left, false, 860, 860, 0, QRectF()},
      {"an axis wider than the view", PriceAxisAlignment::right, true, 40, 0, 0, QRectF(0, 0, 40, 400)},
  };
  // Candles are 10 px wide here and the offset is 2, so index 5 starts at (5 - 2) * 10 = 30 and
  // has its centre at 35. A left axis moves both by its 60 px.
  controller.setScale(100, 10, 0);
  scrollTo(2);
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ChartCoordinateMapper mapper =
        make({.viewSize = {c.viewWidth, 400},
              .instances = panesOf({{indicator_kind::macd, 80}}),
              .style = styleWith(true, c.alignment, c.showPriceAxis)});
    EXPECT_DOUBLE_EQ(mapper.chartContentWidth(), c.contentWidth);
    EXPECT_DOUBLE_EQ(mapper.plotLeft(), c.plotLeft);
    EXPECT_EQ(mapper.priceAxisRect(), c.axis);
    // The panes, chart area and time axis must share one left edge and width, or the same candle
    // would appear at different x positions in them.
    for (const QRectF& r : {mapper.mainRect(), mapper.chartRect(), mapper.paneRects()[0], mapper.timeAxisRect()}) {
      EXPECT_DOUBLE_EQ(r.left(), c.plotLeft);
      EXPECT_DOUBLE_EQ(r.width(), c.contentWidth);
    }
    EXPECT_DOUBLE_EQ(mapper.indexToScreenX(5), 30 + c.plotLeft);
    EXPECT_DOUBLE_EQ(mapper.candleCenterX(5), 35 + c.plotLeft);
    EXPECT_DOUBLE_EQ(mapper.screenXToIndex(30 + c.plotLeft), 5);
  }
}

TEST_F(ChartCoordinateMapperTest, TheTimeAxisBandLiesUnderThePanes) {
  const ChartCoordinateMapper shown = make({.viewSize = {860, 400}});
  EXPECT_EQ(shown.timeAxisRect(), QRectF(0, 380, 800, 20));
  EXPECT_TRUE(make({.viewSize = {860, 400}, .style = styleWith(false)}).timeAxisRect().isNull());
}

// ---------------------------------------------------------- visible range

struct RangeCase {
  const char* what;
  qint64 count;
  double width;
  double offset;
  double candleWidth;
  // Written as end, then start, with the end exclusive: `{111, 10}` covers candles 10 to 110.
  ChartVisibleRange expected;
};

TEST_F(ChartCoordinateMapperTest, VisibleRangeKeepsTwoCandlesAndStaysInTheList) {
  // The start is the offset rounded down and the end is offset plus width in candles, rounded up:
  // 10.5 + 800 / 8 = 110.5 gives 10 to 111. Scrolling past the data still leaves the last two
  // candles, `{500, 498}`. A width that is not finite shows the minimum of two rather than the
  // whole list.
  const std::vector<RangeCase> cases{
      {"whole list", 100, 800, 0, 8, {100, 0}},
      {"a window", 1000, 800, 10.5, 8, {111, 10}},
      {"scrolled past the data", 500, 800, 1000, 8, {500, 498}},
      {"no width still shows two", 100, 0, 5, 8, {7, 5}},
      {"one candle", 1, 800, 0, 8, {1, 0}},
      {"no candles", 0, 800, 0, 8, {0, 0}},
      {"negative count", -5, 800, 0, 8, {0, 0}},
      {"candle width 0 counts as 1", 1000, 800, 0, 0, {800, 0}},
      {"negative candle width counts as 1", 1000, 800, 0, -4, {800, 0}},
      {"NaN candle width counts as 1", 1000, 800, 0, kNaN, {800, 0}},
      {"tiny candle width counts as 1", 1000, 800, 0, 1e-7, {800, 0}},
      {"NaN offset counts as 0", 1000, 80, kNaN, 8, {10, 0}},
      {"huge offset", 1000, 800, 1e300, 8, {1000, 998}},
      {"infinite offset", 1000, 800, kInf, 8, {1000, 998}},
      {"huge negative offset", 1000, 800, -1e300, 8, {2, 0}},
      {"NaN width", 1000, kNaN, 0, 8, {2, 0}},
      {"infinite width", 1000, kInf, 0, 8, {2, 0}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChartCoordinateMapper::visibleRange(c.count, c.width, c.offset, c.candleWidth), c.expected);
  }
}

TEST_F(ChartCoordinateMapperTest, TheMapperReadsTheViewportLive) {
  // The mapper is built once and kept across the scroll, so a range stored at construction would
  // fail the second half of this test.
  const ChartCoordinateMapper mapper = make({.viewSize = {860, 400}, .candles = flatCandles(1000)});
  EXPECT_EQ(mapper.visibleRange(), (ChartVisibleRange{100, 0}));
  scrollTo(200);
  EXPECT_EQ(mapper.visibleRange(), (ChartVisibleRange{300, 200}));
  EXPECT_EQ(mapper.visibleCandles().size(), 100u);
  // The visible candles are a window into the mapper's list, starting 200 entries in, not a copy.
  // They are valid only as long as that list is.
  EXPECT_EQ(mapper.visibleCandles().data(), mapper.candles().data() + 200);
  EXPECT_DOUBLE_EQ(mapper.indexToScreenX(201), 8);
}

// ----------------------------------------------------------- price range

TEST_F(ChartCoordinateMapperTest, PriceRangeIsPaddedAndFlatRangesGetAMargin) {
  struct Case {
    const char* what;
    KLineList candles;
    // Bounds are written as max, then min.
    JovPriceBounds expected;
  };
  // Lows and highs of 10 to 20 span 10, so 8 % adds 0.8 on both sides. A flat range has no span to
  // pad and gets 2 % of the price instead, 98 to 102 at 100. That margin does not fall below 0.02,
  // which keeps the range open at 0 and at -0.5. Without candles the range is 0 to 1.
  const std::vector<Case> cases{
      {"no candles", nullptr, {1, 0}},
      {"empty list", flatCandles(0), {1, 0}},
      {"padded by 8 %", candleList({{10, 15}, {12, 20}}), {20.8, 9.2}},
      {"flat at 100", flatCandles(5), {102, 98}},
      {"flat at 0", flatCandles(5, 0, 0), {0.02, -0.02}},
      {"flat at -0.5", flatCandles(5, -0.5, -0.5), {-0.48, -0.52}},
      {"one candle", candleList({{1, 3}}), {3.16, 0.84}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JovPriceBounds b = make({.viewSize = {860, 400}, .candles = c.candles}).getBaseVisiblePriceBounds();
    EXPECT_NEAR(b.max, c.expected.max, 1e-12);
    EXPECT_NEAR(b.min, c.expected.min, 1e-12);
  }
}

TEST_F(ChartCoordinateMapperTest, CandlesThatAreNotFiniteAreSkippedWithOneWarningPerData) {
  CapturedDiagnostics printed;
  // One bad value discards the whole candle, so the 20 in the first and the 5 in the fourth do not
  // count. The second and last candles leave 10 to 15, and 8 % of 5 gives 9.6 to 15.4.
  const KLineList bad = candleList({{kNaN, 20}, {10, 15}, {12, kInf}, {-kInf, 5}, {11, 13}});
  // A new mapper per pass imitates repeated frames. The same list must warn once in total, so the
  // record cannot live in the mapper.
  for (int frame = 0; frame < 3; ++frame) {
    const ChartCoordinateMapper mapper = make({.viewSize = {860, 400}, .candles = bad});
    const JovPriceBounds b = mapper.getBaseVisiblePriceBounds();
    EXPECT_NEAR(b.max, 15.4, 1e-12);
    EXPECT_NEAR(b.min, 9.6, 1e-12);
    // The conversions stay finite.
    EXPECT_TRUE(std::isfinite(mapper.priceToScreenY(12)));
  }
  EXPECT_EQ(printed.count("[chart][prices]"), 1);
  EXPECT_EQ(printed.count("first at index 0 of 5 candles"), 1);

  // Other data warns again; data with nothing finite has the default range.
  const ChartCoordinateMapper allBad = make({.viewSize = {860, 400}, .candles = candleList({{kNaN, kNaN}, {kInf, 1}})});
  EXPECT_EQ(allBad.getBaseVisiblePriceBounds(), (JovPriceBounds{1, 0}));
  EXPECT_EQ(printed.count("[chart][prices]"), 2);
}

TEST_F(ChartCoordinateMapperTest, HugePricesKeepAFiniteRange) {
  // The span of 2e308 exceeds the largest double, about 1.8e308, so a plain max - min would be
  // infinite. The padded bounds themselves, about 1.16e308 either way, still fit.
  const ChartCoordinateMapper mapper = make({.viewSize = {860, 400}, .candles = candleList({{-1e308, 1e308}})});
  const JovPriceBounds b = mapper.getBaseVisiblePriceBounds();
  EXPECT_TRUE(std::isfinite(b.max));
  EXPECT_TRUE(std::isfinite(b.min));
  EXPECT_GT(b.max, 1e308);
  EXPECT_LT(b.min, -1e308);
}

TEST_F(ChartCoordinateMapperTest, StrategyVisualsWidenTheRangeAndANewSceneIsSeen) {
  const KLineList candles = candleList({{10, 20}, {10, 20}});
  const ChartCoordinateMapper mapper = make({.viewSize = {860, 400}, .candles = candles, .visuals = &visuals});
  EXPECT_NEAR(mapper.getBaseVisiblePriceBounds().max, 20.8, 1e-12);
  // The mapper already answered once with the candles alone, so a remembered range has to be
  // dropped when the scene changes. The union 0 to 30 is then padded by 2.4 on each side.
  visuals.setScene(sceneOnMain(0, 30));
  const JovPriceBounds widened = mapper.getBaseVisiblePriceBounds();
  EXPECT_NEAR(widened.max, 32.4, 1e-12);
  EXPECT_NEAR(widened.min, -2.4, 1e-12);
}

TEST_F(ChartCoordinateMapperTest, TheRangeFollowsTheScrollOffset) {
  const KLineList candles = candleList({{10, 20}, {10, 20}, {10, 20}, {100, 200}, {100, 200}});
  // With 50 px candles, the 100 px left beside the axis show two candles: 0 and 1 at offset 0, 3
  // and 4 at offset 3. Scrolling back at the end checks that the earlier range returns.
  controller.setScale(5, 50, 0);
  const ChartCoordinateMapper mapper = make({.viewSize = {160, 400}, .candles = candles});
  EXPECT_NEAR(mapper.getBaseVisiblePriceBounds().max, 20.8, 1e-12);
  scrollTo(3);
  EXPECT_NEAR(mapper.getBaseVisiblePriceBounds().max, 208, 1e-12);
  scrollTo(0);
  EXPECT_NEAR(mapper.getBaseVisiblePriceBounds().max, 20.8, 1e-12);
}

TEST_F(ChartCoordinateMapperTest, TheOverrideOnlyWidens) {
  struct Case {
    const char* what;
    std::optional<JovPriceBounds> override;
    JovPriceBounds expected;
  };
  // Each bound moves only outwards: `{110, 99}` raises the max to 110 but leaves the min at 98,
  // since 99 lies inside. The override gets no padding of its own.
  const std::vector<Case> cases{
      {"none", std::nullopt, {102, 98}},
      {"above", JovPriceBounds{110, 99}, {110, 98}},
      {"below", JovPriceBounds{101, 90}, {102, 90}},
      {"inside does not narrow", JovPriceBounds{100.5, 99.5}, {102, 98}},
      {"not finite is ignored", JovPriceBounds{kNaN, -kInf}, {102, 98}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChartCoordinateMapper mapper =
        make({.viewSize = {860, 400}, .candles = flatCandles(3), .priceBoundsOverride = c.override});
    EXPECT_EQ(mapper.getVisiblePriceBounds(), c.expected);
    // The base range leaves the override out, so callers can still get the range that comes from
    // the data.
    EXPECT_EQ(mapper.getBaseVisiblePriceBounds(), (JovPriceBounds{102, 98}));
  }
}

// ------------------------------------------------------------ conversions

TEST_F(ChartCoordinateMapperTest, PriceConversionsMapTheRangeOntoTheMainPane) {
  // Range 102 .. 98 over a main pane 0 .. 380.
  const ChartCoordinateMapper mapper = make({.viewSize = {860, 400}, .candles = flatCandles(3)});
  // The y axis runs downwards, so the highest price is at 0. Four price units over 380 px make 95
  // px per unit, which puts 100 at 190.
  EXPECT_DOUBLE_EQ(mapper.priceToScreenY(102), 0);
  EXPECT_DOUBLE_EQ(mapper.priceToScreenY(98), 380);
  EXPECT_DOUBLE_EQ(mapper.priceToScreenY(100), 190);
  EXPECT_DOUBLE_EQ(mapper.screenYToPrice(190), 100);
  // Positions outside the pane are held to the range here, while the unclamped variant carries the
  // same line on beyond it.
  EXPECT_DOUBLE_EQ(mapper.screenYToPrice(-50), 102);
  EXPECT_DOUBLE_EQ(mapper.screenYToPrice(500), 98);
  EXPECT_GT(mapper.screenYToPriceUnclamped(-50), 102);
  EXPECT_LT(mapper.screenYToPriceUnclamped(500), 98);
  // Candle 2's slot starts at 16 px; a drawing's index 2 is its centre.
  EXPECT_DOUBLE_EQ(mapper.indexToScreenX(2), 16);
  EXPECT_EQ(mapper.dataToScreen(2, 100), QPointF(20, 190));
  // The x value inverts the centre rule: 20 / 8 - 0.5 = 2. The price is clamped, so a point 10 px
  // above the pane gives 102.
  EXPECT_EQ(mapper.localToData(QPointF(20, -10)), (ChartDataPoint{2, 102}));
}

TEST_F(ChartCoordinateMapperTest, AZeroHeightMainPaneAnswersTheTopOfTheRange) {
  // With no height to divide by, the conversions need a fixed answer: y is 0 and both inverse
  // conversions return the maximum, here 102.
  const ChartCoordinateMapper mapper = make({.viewSize = {860, 0}, .candles = flatCandles(3)});
  EXPECT_EQ(mapper.mainRect().height(), 0);
  EXPECT_DOUBLE_EQ(mapper.priceToScreenY(100), 0);
  EXPECT_DOUBLE_EQ(mapper.screenYToPrice(10), 102);
  EXPECT_DOUBLE_EQ(mapper.screenYToPriceUnclamped(10), 102);
}

TEST_F(ChartCoordinateMapperTest, CrosshairTargetsRoundToTheCandleUnderThePointer) {
  struct Case {
    const char* what;
    double offset;
    QPointF pointer;
    bool snap;
    ChartCrosshairTarget expected;
  };
  // Candle width 8: candle i spans (i - offset) * 8 .. + 8.
  const std::vector<Case> cases{
      {"inside candle 2", 0, {20, 50}, false, {2, {20, 50}, false}},
      {"snapped to its centre", 0, {17, 50}, true, {2, {20, 50}, true}},
      {"a half rounds away from zero", 0, {16, 5}, false, {2, {16, 5}, false}},
      {"left of the data", 0, {-100, 5}, false, {0, {-100, 5}, false}},
      {"scrolled", 10, {4, 5}, true, {10, {4, 5}, true}},
      {"NaN x", 0, {kNaN, 5}, false, {0, {kNaN, 5}, false}},
  };
  // The index is offset + x / 8 - 0.5, rounded, and not below 0. At x = 17 this is 1.625, so
  // candle 2, and snapping moves x to its centre at 20. At x = 16 it is exactly 1.5 and also gives
  // 2. Snapping leaves y alone.
  const ChartCoordinateMapper mapper = make({.viewSize = {860, 400}, .candles = flatCandles(50)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scrollTo(c.offset);
    const ChartCrosshairTarget target = mapper.resolveCrosshairTarget(c.pointer, c.snap);
    EXPECT_EQ(target.index, c.expected.index);
    EXPECT_EQ(target.snapped, c.expected.snapped);
    // NaN is not equal to itself, so comparing positions would fail even when the pointer was
    // passed through unchanged.
    if (std::isnan(c.pointer.x())) continue;
    EXPECT_EQ(target.position, c.expected.position);
  }
}

TEST_F(ChartCoordinateMapperTest, AnEmptyChartHasNoCrosshairCandle) {
  const ChartCoordinateMapper mapper = make({.viewSize = {860, 400}});
  // Index -1 means no candle. The pointer comes back as it was and unsnapped although snapping was
  // asked for, so callers must check the index before using it.
  EXPECT_EQ(mapper.resolveCrosshairTarget({30, 40}, true), (ChartCrosshairTarget{-1, {30, 40}, false}));
}

TEST_F(ChartCoordinateMapperTest, AHugeOffsetGivesABoundedCrosshairIndex) {
  scrollTo(1e300);
  const ChartCoordinateMapper mapper = make({.viewSize = {860, 400}, .candles = flatCandles(10)});
  // The index is capped at `kMaxIndex`, not at the last candle, so it can lie far beyond the list
  // of 10. The cap keeps 1e300 from being converted to an integer that cannot hold it, which is
  // undefined in C++.
  EXPECT_EQ(mapper.resolveCrosshairTarget({10, 10}, false).index, qint64(ChartCoordinateMapper::kMaxIndex));
  EXPECT_EQ(mapper.visibleRange(), (ChartVisibleRange{10, 8}));
  EXPECT_EQ(mapper.getBaseVisiblePriceBounds(), (JovPriceBounds{102, 98}));
}

TEST_F(ChartCoordinateMapperTest, DurationsSpanTheFirstStepAndSaturate) {
  // A step needs two candles; with one, the duration is 0.
  EXPECT_EQ(make({.viewSize = {860, 400}, .candles = flatCandles(1)}).getDurationForIndexCount(5), 0);
  const ChartCoordinateMapper mapper = make({.viewSize = {860, 400}, .candles = flatCandles(3)});
  // The first two candles are 60'000 apart, so 5 steps make 300'000, and a negative count gives a
  // negative duration.
  EXPECT_EQ(mapper.getDurationForIndexCount(5), 300'000);
  EXPECT_EQ(mapper.getDurationForIndexCount(-2), -120'000);
  // Multiplying these counts by the step would overflow a signed 64-bit integer, which is
  // undefined, so the result stops at the limit of the matching sign.
  EXPECT_EQ(mapper.getDurationForIndexCount(std::numeric_limits<qint64>::max()), std::numeric_limits<qint64>::max());
  EXPECT_EQ(mapper.getDurationForIndexCount(std::numeric_limits<qint64>::min()), std::numeric_limits<qint64>::min());
}

TEST_F(ChartCoordinateMapperTest, CandleWidthsThatAreNotUsableCountAsOne) {
  // A zero, negative, tiny or non-finite width would spoil divisions by candle width, so it is
  // replaced by 1 rather than raised to some small minimum.
  for (const double width : {0.0, -3.0, kNaN, kInf, 1e-9}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(ChartCoordinateMapper::effectiveCandleWidth(width), 1.0);
  }
  EXPECT_EQ(ChartCoordinateMapper::effectiveCandleWidth(2.5), 2.5);
}

// ---------------------------------------------------------- bad input rows

// Whatever the data, a frame's answers stay inside the list and finite.
TEST_F(ChartCoordinateMapperTest, BadInputKeepsEveryAnswerInRange) {
  struct Case {
    const char* what;
    KLineList candles;
    QSizeF view;
    double offset;
  };
  const std::vector<Case> cases{
      {"empty list", flatCandles(0), {860, 400}, 0},
      {"one candle", flatCandles(1), {860, 400}, 0},
      {"NaN and infinite prices", candleList({{kNaN, kNaN}, {-kInf, kInf}, {1, 2}}), {860, 400}, 0},
      {"all flat", flatCandles(200, 7, 7), {860, 400}, 0},
      {"zero-height panes", flatCandles(20), {860, 0}, 0},
      {"negative view", flatCandles(20), {-10, -10}, 0},
      {"huge offset", flatCandles(20), {860, 400}, 1e300},
      {"nothing finite", listOf({KLineEntity{kNaN, kNaN, kNaN, kNaN, kNaN, 0}}), {860, 400}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scrollTo(c.offset);
    const ChartCoordinateMapper mapper = make({.viewSize = c.view,
                                               .candles = c.candles,
                                               .instances = panesOf({{indicator_kind::volume, 80}}),
                                               .visuals = &visuals});
    // Taken from the mapper instead of the row, so the bounds are checked against the list it
    // really uses.
    const qint64 n = qint64(mapper.candles().size());
    const ChartVisibleRange range = mapper.visibleRange();
    EXPECT_GE(range.start, 0);
    EXPECT_LE(range.end, n);
    const JovPriceBounds b = mapper.getVisiblePriceBounds();
    EXPECT_TRUE(std::isfinite(b.max) && std::isfinite(b.min));
    // The range must be strictly open, also for flat or missing prices, because converting a price
    // to y divides by max - min.
    EXPECT_GT(b.max, b.min);
    EXPECT_TRUE(std::isfinite(mapper.priceToScreenY(b.min)));
    EXPECT_TRUE(std::isfinite(mapper.screenYToPrice(5)));
    EXPECT_GE(mapper.resolveCrosshairTarget({5, 5}, true).index, n == 0 ? -1 : 0);
    for (const QRectF& r : mapper.paneRects()) {
      EXPECT_GE(r.height(), 0);
      // A negative view can make the content height negative, so the limit is held at 0: the panes
      // then have to be empty and end no lower than the top edge.
      EXPECT_LE(r.bottom(), std::max(mapper.chartContentHeight(), 0.0));
    }
  }
}

}  // namespace
}  // namespace kw
