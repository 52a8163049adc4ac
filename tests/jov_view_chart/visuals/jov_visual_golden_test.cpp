// Pictures of whole strategy scenes: the place to see that the pieces sit
// together right (markers by their candles, labels by their lines, tables
// in their corners).
#include "jov_view_chart/visuals/jov_visual_renderer.h"
#include "jov_view_chart/visuals/jov_visual_table_layout.h"
#include "jov_view_chart/visuals/jov_visual_text_painter.h"

#include "jov_view_chart/visual_scene_fixtures.h"
#include "jov_view_chart/visuals/visual_render_fixture.h"
#include "support/golden_image.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

using test::node;
using Shape = JovVisualTextShape;
using Layer = JovVisualRenderLayer;

// Forty candles 10 px wide fill the left 400 px; the table sits to their right.
constexpr int kWidth = 640;
constexpr int kHeight = 320;
constexpr double kCandleWidth = 10;
const QRectF kMain(0, 0, kWidth, 200);
const QRectF kPane(0, 214, kWidth, 76);
const JovPriceBounds kMainBounds{112, 88};

// Forty candles along a slow wave.
std::vector<KLineEntity> waveCandles() {
  std::vector<KLineEntity> out;
  double close = 100;
  for (int i = 0; i < 40; ++i) {
    const double open = close;
    close = 100 + 6 * std::sin(i / 5.0) + ((i % 3) - 1) * 0.8;
    out.push_back(KLineEntity{open, std::max(open, close) + 1.2, std::min(open, close) - 1.2, close, 10.0 + i,
                              1'700'000'000'000 + qint64(i) * 60'000});
  }
  return out;
}

JovVisualRenderFrame frameOf(std::span<const KLineEntity> candles) {
  JovVisualRenderFrame f;
  f.candleWidth = kCandleWidth;
  f.contentWidth = kWidth;
  f.contentHeight = 300;
  f.candles = candles;
  f.endIndex = qint64(candles.size());
  f.mainRect = kMain;
  f.mainBounds = kMainBounds;
  f.paneRects = {kPane};
  f.paneBounds = {JovPriceBounds{1.2, -1.2}};
  return f;
}

// Stands in for the candle renderers: bodies and wicks in the scene's bar
// colours, so the picture shows markers against their candles.
void paintCandles(QPainter& canvas, std::span<const KLineEntity> candles, const JovVisualController& controller) {
  const auto styles = controller.buildMainBarStyleMap(candles, 0, qint64(candles.size()));
  canvas.setRenderHint(QPainter::Antialiasing, false);
  for (size_t i = 0; i < candles.size(); ++i) {
    const KLineEntity& c = candles[i];
    const auto y = [](double v) { return JovVisualRenderer::valueToY(v, kMainBounds, kMain); };
    const bool up = c.close >= c.open;
    QColor body = up ? QColor(0xFF34CE81) : QColor(0xFFE02D2D);
    QColor wick = body;
    if (const auto found = styles.find(qint64(i)); found != styles.end()) {
      const JovVisualBarStyle& s = found->second;
      if (up && s.upColor) body = QColor::fromRgba(*s.upColor);
      if (!up && s.downColor) body = QColor::fromRgba(*s.downColor);
      if (s.bodyColor) body = QColor::fromRgba(*s.bodyColor);
      wick = s.wickColor ? QColor::fromRgba(*s.wickColor) : body;
    }
    const double x = (double(i) + 0.5) * kCandleWidth;
    canvas.setPen(QPen(wick, 1));
    canvas.drawLine(QPointF(x, y(c.high)), QPointF(x, y(c.low)));
    canvas.fillRect(QRectF(QPointF(x - 3.5, y(std::max(c.open, c.close))), QPointF(x + 3.5, y(std::min(c.open, c.close)))),
                    body);
  }
}

JovVisualValuePoint valueAt(qint64 i, double v, std::optional<quint32> color = std::nullopt) {
  return {JovVisualAnchor::atIndex(i), v, color};
}

JovVisualScenePtr everyKindScene(const std::vector<KLineEntity>& candles) {
  std::vector<JovVisualNodePtr> nodes;

  // Backgrounds: a session span reaching the canvas top, and the pane tinted.
  nodes.push_back(node("session",
                       JovVisualBackgroundNode{{JovVisualBackgroundSpan{JovVisualAnchor::atIndex(30),
                                                                        JovVisualAnchor::atIndex(35), 0x2622C55E}}},
                       {.layer = Layer::background}));
  nodes.push_back(node("paneTint",
                       JovVisualBackgroundNode{{JovVisualBackgroundSpan{{}, {}, 0x14FFFFFF, true}}},
                       {.layer = Layer::background, .pane = JovVisualPaneTarget::indicator(0)}));

  // Underlay: a band around the closes and a box with its text.
  std::vector<JovVisualFillPoint> band;
  for (qint64 i = 0; i < 40; ++i) band.push_back({JovVisualAnchor::atIndex(i), candles[size_t(i)].close + 3, candles[size_t(i)].close - 3});
  nodes.push_back(node("band", JovVisualFillNode{.points = band}, {.layer = Layer::underlay}));
  JovVisualBoxItem box;
  box.left = JovVisualAnchor::atIndex(16);
  box.right = JovVisualAnchor::atIndex(22);
  box.top = 97;
  box.bottom = 92;
  box.fillColor = 0x33F59E0B;
  box.borderColor = 0xFFF59E0B;
  box.strokeStyle = JovVisualStrokeStyle::dashed;
  box.text = QStringLiteral("Range 区间");
  nodes.push_back(node("box", JovVisualBoxNode{{box}}, {.layer = Layer::underlay}));

  // Bar colours: three candles repainted.
  JovVisualBarColorNode bars;
  bars.points = std::vector<JovVisualBarColorPoint>{
      {JovVisualAnchor::atIndex(10), JovVisualBarStyle{.bodyColor = 0xFFFACC15}},
      {JovVisualAnchor::atIndex(11), JovVisualBarStyle{.bodyColor = 0xFFFACC15, .wickColor = 0xFFFFFFFF}},
      {JovVisualAnchor::atIndex(12), JovVisualBarStyle{.bodyColor = 0xFFA855F7}}};
  nodes.push_back(node("bars", bars));

  // Overlay: a moving line whose colour turns, a step line, level lines,
  // a dashed segment.
  std::vector<JovVisualValuePoint> ma;
  for (qint64 i = 2; i < 40; ++i) {
    ma.push_back(valueAt(i, candles[size_t(i)].close - 0.5, i > 24 ? std::optional<quint32>(0xFFF472B6) : std::nullopt));
  }
  nodes.push_back(node("ma", JovVisualPlotNode{.points = ma, .lineWidth = 1.5, .trackPrice = true}));
  nodes.push_back(node("step", JovVisualPlotNode{.style = JovVisualPlotStyle::stepLine,
                                                 .points = {valueAt(0, 109), valueAt(8, 108), valueAt(15, 110),
                                                            valueAt(26, 107)},
                                                 .color = 0xFFA3E635}));
  JovVisualLevelLine resistance;
  resistance.value = 106.5;
  resistance.fullWidth = true;
  resistance.color = 0xFFEF4444;
  resistance.strokeStyle = JovVisualStrokeStyle::dotted;
  resistance.label = QStringLiteral("R1 106.5");
  JovVisualLevelLine support;
  support.value = 91;
  support.start = JovVisualAnchor::atIndex(4);
  support.end = JovVisualAnchor::atIndex(14);
  support.color = 0xFF22C55E;
  support.lineWidth = 2;
  support.label = QStringLiteral("S1");
  nodes.push_back(node("levels", JovVisualLevelNode{{resistance, support}}));
  JovVisualLineSegment trend;
  trend.start = JovVisualAnchor::atIndex(1);
  trend.end = JovVisualAnchor::atIndex(12);
  trend.startValue = 95;
  trend.endValue = 107;
  trend.color = 0xFFE2E8F0;
  trend.strokeStyle = JovVisualStrokeStyle::dashed;
  nodes.push_back(node("trend", JovVisualLineNode{{trend}}));

  // The indicator pane: histogram, area, circles and crosses.
  std::vector<JovVisualValuePoint> hist, area, dots, crosses;
  for (qint64 i = 0; i < 40; ++i) {
    const double v = std::sin(i / 3.0);
    hist.push_back(valueAt(i, v, v >= 0 ? 0xFF34CE81 : 0xFFE02D2D));
    if (i >= 20) area.push_back(valueAt(i, 0.6 * std::cos(i / 2.0)));
    if (i < 20 && i % 4 == 0) dots.push_back(valueAt(i, 0.9));
    if (i < 20 && i % 4 == 2) crosses.push_back(valueAt(i, -0.9));
  }
  const JovVisualNodeCommon pane{.pane = JovVisualPaneTarget::indicator(0)};
  nodes.push_back(node("hist", JovVisualPlotNode{.style = JovVisualPlotStyle::histogram, .points = hist}, pane));
  nodes.push_back(node("area", JovVisualPlotNode{.style = JovVisualPlotStyle::area, .points = area, .color = 0xFF38BDF8,
                                                 .lineWidth = 1.5},
                       pane));
  nodes.push_back(node("dots", JovVisualPlotNode{.style = JovVisualPlotStyle::circles, .points = dots, .color = 0xFFFACC15}, pane));
  nodes.push_back(node("crosses", JovVisualPlotNode{.style = JovVisualPlotStyle::cross, .points = crosses,
                                                    .color = 0xFFF472B6, .lineWidth = 1.5},
                       pane));

  // Annotation: one marker of every shape along the top, then signals on candles.
  std::vector<JovVisualTextShapeItem> shapes;
  const Shape all[] = {Shape::circle, Shape::square, Shape::diamond, Shape::triangleUp, Shape::triangleDown,
                       Shape::arrowUp, Shape::arrowDown, Shape::labelUp, Shape::labelDown, Shape::flag};
  qint64 at = 1;
  for (const Shape shape : all) {
    JovVisualTextShapeItem item = test::markerAt(at, 0, shape, 0xFF38BDF8);
    item.borderColor = 0xFFFFFFFF;
    item.borderWidth = 1;
    shapes.push_back(item);
    at += 2;
  }
  // Their price is off the scale; place them by the candle's high instead.
  for (JovVisualTextShapeItem& item : shapes) {
    item.barExtremaPlacement = QStringLiteral("above");
    item.yOffsetPx = -14;
  }
  JovVisualTextShapeItem buy = test::markerAt(23, candles[23].low, Shape::labelUp, 0xFF22C55E);
  buy.barExtremaPlacement = QStringLiteral("below");
  buy.yOffsetPx = 12;
  buy.text = QStringLiteral("Buy 买");
  JovVisualTextShapeItem sell = test::markerAt(34, candles[34].high, Shape::arrowDown, 0xFFEF4444);
  sell.barBodyPlacement = QStringLiteral("above");
  sell.barBodyOutsideFraction = 1;
  sell.text = QStringLiteral("Sell");
  sell.textColor = 0xFFFCA5A5;
  JovVisualTextShapeItem note = test::markerAt(27, 90, Shape::text, 0);
  note.text = QStringLiteral("note");
  note.textColor = 0xFF94A3B8;
  shapes.push_back(buy);
  shapes.push_back(sell);
  shapes.push_back(note);
  const std::pair<qint64, const char*> icons[] = {
      {25, "favorite_sharp"}, {28, "grade_sharp"}, {31, "alarm_sharp"}, {37, "north_sharp"}, {39, "flag_sharp"}};
  for (const auto& [index, icon] : icons) {
    JovVisualTextShapeItem item = test::markerAt(index, 0, Shape::icon, 0xFFFACC15);
    item.icon = QString::fromLatin1(icon);
    item.barExtremaPlacement = QStringLiteral("above");
    item.yOffsetPx = -16;
    item.rotationRadians = index == 37 ? 0.6 : 0.0;  // the arrow leans right
    shapes.push_back(item);
  }
  nodes.push_back(node("marks", JovVisualTextShapeNode{.items = shapes}, {.layer = Layer::annotation}));

  JovVisualTableNode table;
  table.placement = JovVisualTablePlacement::bottomRight;
  table.title = QStringLiteral("Backtest 回测");
  table.rows = {JovVisualTableRow{{JovVisualTableCell{.text = QStringLiteral("Net")},
                                   JovVisualTableCell{.text = QStringLiteral("+12.4%"), .textColor = 0xFF22C55E,
                                                      .align = JovVisualTextAlign::end, .emphasize = true}}},
                JovVisualTableRow{{JovVisualTableCell{.text = QStringLiteral("Trades")},
                                   JovVisualTableCell{.text = QStringLiteral("37"), .backgroundColor = 0xFF334155,
                                                      .align = JovVisualTextAlign::end}}}};
  nodes.push_back(node("stats", table));
  return test::sceneOf(std::move(nodes));
}

QImage chartCanvas() {
  QImage image = test::blankCanvas(kWidth, kHeight);
  image.fill(QColor(0xFF101418));
  return image;
}

TEST(JovVisualGoldenTest, EveryNodeKindWithBarColoursAndATable) {
  const std::vector<KLineEntity> candles = waveCandles();
  JovVisualController controller;
  controller.setScene(everyKindScene(candles));
  QImage image = chartCanvas();
  {
    QPainter canvas(&image);
    JovVisualRenderer renderer(controller, JovVisualStyle::standard(), frameOf(candles));
    renderer.paintLayer(canvas, Layer::background);
    renderer.paintLayer(canvas, Layer::underlay);
    paintCandles(canvas, candles, controller);
    renderer.paintLayer(canvas, Layer::overlay);
    renderer.paintLayer(canvas, Layer::annotation);
    JovVisualTextPainter text;
    const JovVisualTableFrame frame{.contentWidth = kWidth, .contentHeight = 300, .height = kHeight};
    JovVisualTableLayout::paint(
        canvas, JovVisualTableLayout::build(controller.tables(), frame, JovVisualStyle::standard(), QSizeF(kWidth, kHeight), text),
        JovVisualStyle::standard(), text);
  }
  EXPECT_TRUE(testing::matchesGoldenIn(image, QStringLiteral("jov_view_chart/golden"), QStringLiteral("every_node_kind")));
}

TEST(JovVisualGoldenTest, TablesInAllSixPlacements) {
  std::vector<JovVisualNodePtr> nodes;
  const std::pair<JovVisualTablePlacement, const char*> placements[] = {
      {JovVisualTablePlacement::topLeft, "topLeft"},         {JovVisualTablePlacement::topRight, "topRight"},
      {JovVisualTablePlacement::bottomLeft, "bottomLeft"},   {JovVisualTablePlacement::bottomRight, "bottomRight"},
      {JovVisualTablePlacement::paneHeaderStart, "header start"}, {JovVisualTablePlacement::paneHeaderEnd, "header end"}};
  for (const auto& [placement, name] : placements) {
    JovVisualTableNode table;
    table.placement = placement;
    table.title = QString::fromLatin1(name);
    table.rows = {JovVisualTableRow{{JovVisualTableCell{.text = QStringLiteral("a")},
                                     JovVisualTableCell{.text = QStringLiteral("b"), .align = JovVisualTextAlign::center}}}};
    if (placement == JovVisualTablePlacement::bottomLeft) table.backgroundColor = 0xE6311010;
    if (placement == JovVisualTablePlacement::bottomRight) table.borderColor = 0xFFFF5714;
    nodes.push_back(node(QString::fromLatin1(name), table, {.pane = JovVisualPaneTarget::indicator(0)}));
  }
  JovVisualController controller;
  controller.setScene(test::sceneOf(nodes));
  // 640 x 400 with a 60 px axis on the right, a 20 px time axis, a 26 px
  // top bar and the indicator pane's header at 150.
  QImage image = test::blankCanvas(kWidth, 400);
  image.fill(QColor(0xFF101418));
  {
    QPainter canvas(&image);
    // The chart's frame: a 60 px axis on the right, a 20 px time axis, a 26 px top bar.
    canvas.fillRect(QRectF(kWidth - 60, 0, 60, 400), QColor(0xFF1E2228));
    canvas.fillRect(QRectF(0, 380, kWidth - 60, 20), QColor(0xFF1A1D22));
    canvas.fillRect(QRectF(0, 0, kWidth - 60, 26), QColor(0xFF1A1D22));
    canvas.fillRect(QRectF(0, 150, kWidth - 60, 4), QColor(0xFF797979));
    JovVisualTextPainter text;
    const JovVisualTableFrame frame{.contentWidth = kWidth - 60,
                                    .contentHeight = 380,
                                    .paneHeaderRects = {QRectF(0, 150, kWidth - 60, 4)},
                                    .rightInset = 60,
                                    .height = 400,
                                    .topInset = 26};
    JovVisualTableLayout::paint(
        canvas, JovVisualTableLayout::build(controller.tables(), frame, JovVisualStyle::standard(), QSizeF(kWidth, 400), text),
        JovVisualStyle::standard(), text);
  }
  EXPECT_TRUE(testing::matchesGoldenIn(image, QStringLiteral("jov_view_chart/golden"), QStringLiteral("tables_six_placements")));
}

}  // namespace
}  // namespace kw
