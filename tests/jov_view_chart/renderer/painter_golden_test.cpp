// Pictures of whole frames, main painter and crosshair overlay together:
// the place to see that the passes sit together right in both languages.
#include "jov_view_chart/renderer/painter.h"

#include "jov_view_chart/core/jov_chart_localizations.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"
#include "jov_view_chart/renderer/painter_fixture.h"
#include "jov_view_chart/visual_scene_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

constexpr qint64 kDayMs = 86'400'000;
// Monday 2024-02-19 00:00 UTC: daily candles from there, 11 px wide, tick
// every Monday and name the month at its first one (March, April).
constexpr qint64 kFeb19Ms = 1'708'300'800'000;

class PainterGoldenTest : public test::PainterFixture {
 public:
  PainterGoldenTest() {
    view = QSize(560, 360);
    std::vector<KLineEntity> daily = test::wavingCandles(44);
    for (size_t i = 0; i < daily.size(); ++i) {
      KLineEntity& c = daily[i];
      test::roundToCents(c);
      c.volume = std::round(c.volume * 1000);
      c.timestamp = kFeb19Ms + qint64(i) * kDayMs;
    }
    setCandles(daily);
    viewport(11, 0);
  }

  void language(bool chinese) {
    JovChartStyle next = *style;
    next.localizations = chinese ? JovChartZhCnLocalizations::shared() : JovChartEnLocalizations::shared();
    style = std::make_shared<const JovChartStyle>(next);
  }

  // The main frame, then the crosshair overlay over it, as the chart view stacks them.
  QImage frameWithCrosshair() {
    QImage image = test::chartImage(view.width(), view.height());
    QPainter canvas(&image);
    Painter(mainInputs()).paint(canvas);
    Painter(overlayInputs()).paint(canvas);
    return image;
  }
};

class FullFrameGoldenTest : public PainterGoldenTest, public ::testing::WithParamInterface<bool> {};

// Grid, price and time axes (month names at the month starts), the volume
// pane with its axis, the current price, the visible high and low, trade
// lines solid, dashed and dotted at 70 % opacity, and the crosshair's
// boxes: price beside the main pane, time under the panes.
TEST_P(FullFrameGoldenTest, MatchesItsGolden) {
  const bool chinese = GetParam();
  language(chinese);
  add(std::make_shared<VolumeRenderer>(style->upColor, style->downColor))->setPaneHeight(64);
  tradeLines = {test::lineAt(104.5, JovTradeLineStrokeStyle::solid, 0xFF38BDF8, 0.7),
                test::lineAt(108, JovTradeLineStrokeStyle::dashed, 0xFF22C55E, 0.7),
                test::lineAt(94, JovTradeLineStrokeStyle::dotted, 0xFFEF4444, 0.7)};
  crosshairAt(31, 120);
  EXPECT_TRUE(test::matchesChartGolden(frameWithCrosshair(), chinese ? "frame_zh" : "frame_en"));
}

INSTANTIATE_TEST_SUITE_P(Languages, FullFrameGoldenTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "chinese" : "english");
                         });

class PlaceholderFrameGoldenTest : public PainterGoldenTest, public ::testing::WithParamInterface<bool> {};

// A chart style without painting: the localized placeholder where the
// candles would be, and the rest of the frame as usual.
TEST_P(PlaceholderFrameGoldenTest, MatchesItsGolden) {
  const bool chinese = GetParam();
  view = QSize(400, 240);
  language(chinese);
  style = style->copyWith(ChartStyle::renko);
  EXPECT_TRUE(test::matchesChartGolden(paintMain(), chinese ? "frame_placeholder_zh" : "frame_placeholder_en"));
}

INSTANTIATE_TEST_SUITE_P(Languages, PlaceholderFrameGoldenTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "chinese" : "english");
                         });

JovVisualValuePoint valueAt(qint64 index, double value, std::optional<quint32> color = std::nullopt) {
  return {JovVisualAnchor::atIndex(index), value, color};
}

// One node of every kind over real candles: a background session and a
// tinted strategy pane (background), a band and a box (underlay), bar
// colours, a moving line, a level and a dashed segment (overlay), markers
// (annotation), a histogram in the strategy pane and a table, which the
// frame leaves to the table overlay.
JovVisualScenePtr everyKindScene(const std::vector<KLineEntity>& candles) {
  using test::node;
  using Layer = JovVisualRenderLayer;
  std::vector<JovVisualNodePtr> nodes;
  nodes.push_back(node("session",
                       JovVisualBackgroundNode{{JovVisualBackgroundSpan{JovVisualAnchor::atIndex(33),
                                                                        JovVisualAnchor::atIndex(38), 0x2622C55E}}},
                       {.layer = Layer::background}));
  nodes.push_back(node("paneTint", JovVisualBackgroundNode{{JovVisualBackgroundSpan{{}, {}, 0x14FFFFFF, true}}},
                       {.layer = Layer::background, .pane = JovVisualPaneTarget::indicator(0)}));

  std::vector<JovVisualFillPoint> band;
  std::vector<JovVisualValuePoint> line;
  std::vector<JovVisualValuePoint> histogram;
  for (qint64 i = 0; i < qint64(candles.size()); ++i) {
    const double close = candles[size_t(i)].close;
    band.push_back({JovVisualAnchor::atIndex(i), close + 2.5, close - 2.5});
    if (i >= 3) line.push_back(valueAt(i, close - 0.8, i > 30 ? std::optional<quint32>(0xFFF472B6) : std::nullopt));
    const double v = std::sin(double(i) / 3.0);
    histogram.push_back(valueAt(i, v, v >= 0 ? 0xFF34CE81 : 0xFFE02D2D));
  }
  nodes.push_back(node("band", JovVisualFillNode{.points = band}, {.layer = Layer::underlay}));
  const JovVisualBoxItem box{.left = JovVisualAnchor::atIndex(14), .right = JovVisualAnchor::atIndex(22),
                             .top = 98, .bottom = 94, .fillColor = 0x33F59E0B, .borderColor = 0xFFF59E0B,
                             .strokeStyle = JovVisualStrokeStyle::dashed, .text = QStringLiteral("Range 区间")};
  nodes.push_back(node("box", JovVisualBoxNode{{box}}, {.layer = Layer::underlay}));

  JovVisualBarColorNode bars;
  bars.points = std::vector<JovVisualBarColorPoint>{
      {JovVisualAnchor::atIndex(26), JovVisualBarStyle{.bodyColor = 0xFFFACC15}},
      {JovVisualAnchor::atIndex(27), JovVisualBarStyle{.bodyColor = 0xFFA855F7, .wickColor = 0xFFFFFFFF}}};
  nodes.push_back(node("bars", bars));
  nodes.push_back(node("ma", JovVisualPlotNode{.points = line, .lineWidth = 1.5, .trackPrice = true}));
  const JovVisualLevelLine level{.value = 107, .color = 0xFFEF4444, .strokeStyle = JovVisualStrokeStyle::dotted,
                                 .label = QStringLiteral("R1 107"), .fullWidth = true};
  nodes.push_back(node("level", JovVisualLevelNode{{level}}));
  const JovVisualLineSegment trend{.start = JovVisualAnchor::atIndex(2), .end = JovVisualAnchor::atIndex(20),
                                   .startValue = 95, .endValue = 106, .color = 0xFFE2E8F0,
                                   .strokeStyle = JovVisualStrokeStyle::dashed};
  nodes.push_back(node("trend", JovVisualLineNode{{trend}}));
  nodes.push_back(node("histogram", JovVisualPlotNode{.style = JovVisualPlotStyle::histogram, .points = histogram},
                       {.pane = JovVisualPaneTarget::indicator(0)}));

  const auto marker = [&candles](qint64 index, bool below, JovVisualTextShape shape, quint32 color, double offset) {
    const KLineEntity& candle = candles[size_t(index)];
    return JovVisualTextShapeItem{.anchor = JovVisualAnchor::atIndex(index),
                                  .value = below ? candle.low : candle.high,
                                  .shape = shape,
                                  .color = color,
                                  .barExtremaPlacement = QString::fromLatin1(below ? "below" : "above"),
                                  .yOffsetPx = offset};
  };
  JovVisualTextShapeItem buy = marker(29, true, JovVisualTextShape::labelUp, 0xFF22C55E, 12);
  buy.text = QStringLiteral("Buy 买");
  JovVisualTextShapeItem sell = marker(6, false, JovVisualTextShape::arrowDown, 0xFFEF4444, -4);
  sell.text = QStringLiteral("Sell");
  JovVisualTextShapeItem star = marker(36, false, JovVisualTextShape::icon, 0xFFFACC15, -4);
  star.icon = QStringLiteral("grade_sharp");
  nodes.push_back(node("marks", JovVisualTextShapeNode{.items = {buy, sell, star}}, {.layer = Layer::annotation}));

  JovVisualTableNode table;
  table.rows = {JovVisualTableRow{{JovVisualTableCell{QStringLiteral("PnL")}, JovVisualTableCell{QStringLiteral("+3.2%")}}}};
  nodes.push_back(node("table", table));
  return test::sceneOf(nodes);
}

TEST_F(PainterGoldenTest, EveryNodeKindInItsPass) {
  visuals.setScene(everyKindScene(*candles));
  EXPECT_TRUE(test::matchesChartGolden(paintMain(), "frame_every_node_kind"));
}

}  // namespace
}  // namespace kw
