#include "jov_view_chart/renderer/painter.h"

#include "foundation/diagnostics.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/drawing/drawing_object.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"
#include "jov_view_chart/renderer/crosshair_snapshot.h"
#include "jov_view_chart/renderer/painter_fixture.h"
#include "jov_view_chart/visual_scene_fixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::counting;
using test::CountingRenderer;

constexpr QRgb kCandleFill = 0xFF2040C0;

// Stands in for a candle style: notes its call and fills the main pane (or
// a given part of it), or throws.
class RecordingKLineRenderer final : public KLineRenderer {
 public:
  RecordingKLineRenderer(const JovChartStyle& style, QStringList* log, QString throwMessage,
                         std::optional<QRectF> area = std::nullopt)
      : KLineRenderer(style), log_(log), throwMessage_(std::move(throwMessage)), area_(area) {}

  void drawKLine(QPainter& painter, const KLineFrame& frame) const override {
    if (log_) log_->append(QStringLiteral("candles"));
    if (!throwMessage_.isEmpty()) {
      // Left as it is on purpose: the frame must put the canvas back itself.
      painter.setClipRect(QRectF(0, 0, 5, 5));
      painter.translate(3, 3);
      throw std::runtime_error(throwMessage_.toStdString());
    }
    painter.fillRect(area_.value_or(frame.rect), QColor::fromRgba(kCandleFill));
  }

 private:
  QStringList* log_;
  QString throwMessage_;
  std::optional<QRectF> area_;
};

Painter::KLineRendererFactory recordingCandles(QStringList* log, QString throwMessage = {},
                                               std::optional<QRectF> area = std::nullopt) {
  return [log, throwMessage, area](ChartStyle, const JovChartStyle& style, JovBarStyleResolver) {
    return std::make_unique<RecordingKLineRenderer>(style, log, throwMessage, area);
  };
}

QRgb pixel(const QImage& image, double x, double y) { return image.pixel(int(x), int(y)); }

// Near-white pixels, as the placeholder's text is.
int whitePixels(const QImage& image, const QRectF& area) {
  int count = 0;
  const QRect r = area.toRect();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      count += c.red() > 150 && c.green() > 150 && c.blue() > 150 ? 1 : 0;
    }
  }
  return count;
}

class PainterTest : public test::PainterFixture {
 public:
  // One yellow trade line at the close of a candle; answers its y.
  double yellowTradeLineAtCandle(size_t index) {
    tradeLines = {test::lineAt((*candles)[index].close, JovTradeLineStrokeStyle::solid, 0xFFFFFF00)};
    return mapper()->priceToScreenY(tradeLines[0].price);
  }
};

// --- What each renderer is asked -------------------------------------------

// Kinds that keep series over all candles must have the list before they
// draw: EMA, WMA and VWAP drew nothing when only five kinds were fed.
class MainPaneFeedTest : public PainterTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MainPaneFeedTest, EveryVisibleMainRendererGetsTheCandlesBeforeItDraws) {
  QStringList log;
  const auto renderer = counting(QLatin1String(GetParam()), true, &log);
  add(renderer);
  paintMain();
  const QString kind = QString::fromLatin1(GetParam()).remove(QStringLiteral("Renderer"));
  EXPECT_EQ(log, QStringList({kind + ":updateData", kind + ":draw"}));
  EXPECT_EQ(renderer->handed, candles);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MainPaneFeedTest,
                         ::testing::Values("EMARenderer", "WMARenderer", "VWAPRenderer", "MARenderer", "BollRenderer",
                                           "SARRenderer", "VolumeProfileRenderer", "MarketProfileRenderer"));

TEST_F(PainterTest, HiddenIndicatorsAreNeitherAskedNorDrawn) {
  QStringList log;
  add(counting(QLatin1String("EMARenderer"), true, &log))->setVisible(false);
  add(counting(indicator_kind::macd, false, &log))->setVisible(false);
  paintMain();
  EXPECT_TRUE(log.isEmpty()) << log.join(u' ').toStdString();
}

struct SubPaneCase {
  QLatin1String kind;
  const char* boundsCall;
};

class SubPaneBoundsTest : public PainterTest, public ::testing::WithParamInterface<SubPaneCase> {};

// The kinds that cache over all candles are asked for a range of their
// series; the others for the visible candles. All get the list first.
TEST_P(SubPaneBoundsTest, AsksForBoundsByKindAfterHandingOverTheCandles) {
  viewport(8, 12);
  QStringList log;
  const auto renderer = counting(GetParam().kind, false, &log, JovPriceBounds{5, -5});
  add(renderer);
  const ChartVisibleRange range = mapper()->visibleRange();
  paintMain();
  const QString kind = QString(GetParam().kind).remove(QStringLiteral("Renderer"));
  EXPECT_EQ(log, QStringList({kind + ":updateData", kind + u':' + QLatin1String(GetParam().boundsCall), kind + ":draw"}));
  if (renderer->rangeAsked) {
    EXPECT_EQ(*renderer->rangeAsked, std::make_pair(range.start, range.count()));
  } else {
    EXPECT_EQ(renderer->visibleAsked, range.count());
  }
  EXPECT_EQ(renderer->drawnBounds, (JovPriceBounds{5, -5}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SubPaneBoundsTest,
                         ::testing::Values(SubPaneCase{indicator_kind::macd, "boundsForRange"},
                                           SubPaneCase{indicator_kind::kdj, "boundsForRange"},
                                           SubPaneCase{indicator_kind::cci, "boundsForRange"},
                                           SubPaneCase{indicator_kind::atr, "boundsForRange"},
                                           SubPaneCase{indicator_kind::obv, "boundsForRange"},
                                           SubPaneCase{indicator_kind::rsi, "computeBounds"},
                                           SubPaneCase{indicator_kind::mfi, "computeBounds"},
                                           SubPaneCase{indicator_kind::volume, "computeBounds"},
                                           SubPaneCase{QLatin1String("SomeNewRenderer"), "computeBounds"}));

// --- Pane bounds -------------------------------------------------------------

class PaneBoundsTest : public PainterTest {
 protected:
  std::vector<std::optional<JovPriceBounds>> paneBounds() {
    const auto m = mapper();
    return PainterFrame::prepare(*m, test::plainDecimals()).paneBounds;
  }
  void sceneOnPane(int pane, double value) {
    std::vector<std::pair<qint64, double>> points;
    for (qint64 i = 0; i < 60; ++i) points.emplace_back(i, value);
    visuals.setScene(test::sceneOf(
        {test::node("plot", test::plotAt(points), {.pane = JovVisualPaneTarget::indicator(pane)})}));
  }
};

TEST_F(PaneBoundsTest, AnswersTheRendererTheSceneOrTheirUnionElseOneToZero) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  add(counting(indicator_kind::macd, false, nullptr, JovPriceBounds{10, 5}));  // merged with the scene
  add(counting(indicator_kind::rsi, false));                                  // nothing from either
  add(counting(indicator_kind::cci, false, nullptr, JovPriceBounds{kNaN, 1}));  // a range that is no range
  add(counting(indicator_kind::kdj, false));                                  // the scene's alone
  std::vector<JovVisualNodePtr> nodes;
  for (const auto& [pane, value] : std::vector<std::pair<int, double>>{{0, 20}, {3, -3}}) {
    std::vector<std::pair<qint64, double>> points;
    for (qint64 i = 0; i < 60; ++i) points.emplace_back(i, value);
    nodes.push_back(test::node(QStringLiteral("plot%1").arg(pane), test::plotAt(points),
                               {.pane = JovVisualPaneTarget::indicator(pane)}));
  }
  visuals.setScene(test::sceneOf(nodes));
  view = QSize(kWidth, 700);

  const auto bounds = paneBounds();
  ASSERT_EQ(bounds.size(), 4u);
  EXPECT_EQ(bounds[0], (JovPriceBounds{20, 5}));
  EXPECT_EQ(bounds[1], PainterFrame::kDefaultPaneBounds);
  EXPECT_EQ(bounds[2], PainterFrame::kDefaultPaneBounds);
  EXPECT_EQ(bounds[3], (JovPriceBounds{-3, -3}));
}

TEST_F(PaneBoundsTest, TheVolumePaneKeepsTheScaleOfItsBarsWhateverTheScenePutsThere) {
  auto list = test::wavingCandles(60);
  list[7].volume = 170;
  list[8].volume = std::numeric_limits<double>::infinity();
  list[9].volume = std::numeric_limits<double>::quiet_NaN();
  setCandles(list);
  add(std::make_shared<VolumeRenderer>(QColor(Qt::green), QColor(Qt::red)));
  sceneOnPane(0, 5000);

  const auto m = mapper();
  const PainterFrame frame = PainterFrame::prepare(*m, test::plainDecimals());
  EXPECT_EQ(frame.largestVisibleVolume, 170.0);
  EXPECT_EQ(frame.paneBounds[0], (JovPriceBounds{170 / VolumeRenderer::kHeightShare, 0}));
  EXPECT_EQ(frame.volumeScale(), frame.paneBounds[0]);
}

TEST_F(PaneBoundsTest, HiddenAndFlatPanesHaveNoBounds) {
  add(counting(indicator_kind::macd, false, nullptr, JovPriceBounds{1, 0}))->setVisible(false);
  IndicatorInstancePtr flat = add(counting(indicator_kind::macd, false, nullptr, JovPriceBounds{1, 0}));
  flat->setPaneHeight(0);
  const auto bounds = paneBounds();
  EXPECT_EQ(bounds, (std::vector<std::optional<JovPriceBounds>>{std::nullopt, std::nullopt}));
}

TEST_F(PaneBoundsTest, ARendererThatThrowsLeavesItsPaneOnTheDefaultRange) {
  class Throwing final : public IndicatorRenderer {
   public:
    Throwing() : IndicatorRenderer(QString(indicator_kind::rsi), false, 60) {}
    std::optional<JovPriceBounds> computeBounds(std::span<const KLineEntity>) override {
      throw std::runtime_error("bounds out of order");
    }
    void draw(QPainter&, const QRectF&, std::span<const KLineEntity>, const JovPriceBounds&, qint64, double,
              double) override {}
  };
  add(std::make_shared<Throwing>());
  const CapturedDiagnostics lines;
  EXPECT_EQ(paneBounds()[0], PainterFrame::kDefaultPaneBounds);
  EXPECT_EQ(lines.lines(),
            QStringList{QStringLiteral("[chart][painter] IndicatorRenderer.bounds error: bounds out of order")});
}

// --- Order of the passes --------------------------------------------------

TEST_F(PainterTest, CandlesComeAfterThePriceLineAndBeforeTheIndicatorsSubPanesAndTradeLines) {
  QStringList log;
  kLineRenderers = recordingCandles(&log);
  add(counting(QLatin1String("EMARenderer"), true, &log));
  add(counting(indicator_kind::macd, false, &log, JovPriceBounds{1, 0}));
  const double lineY = yellowTradeLineAtCandle(10);
  Painter::Inputs in = mainInputs();
  const QRectF main = in.mapper->mainRect();
  const double currentY = in.mapper->priceToScreenY(in.currentPrice);
  const QImage image = paint(std::move(in));

  EXPECT_EQ(log, QStringList({"MACD:updateData", "MACD:boundsForRange", "candles", "EMA:updateData", "EMA:draw",
                              "MACD:draw"}));
  // The current-price line lies under the candles; its box in the axis column shows.
  EXPECT_EQ(pixel(image, 3, currentY), kCandleFill);
  EXPECT_NE(pixel(image, main.right() + 30, currentY), test::kBackground);
  // Trade lines lie over them.
  EXPECT_NE(pixel(image, main.center().x(), lineY), kCandleFill);
}

// Each strategy layer in its pass: the background under the grid, the
// underlay under the candles, the overlay over them and the annotation over
// the overlay. Opaque boxes overlap a stand-in candle block at (120, 90)-(200, 170).
TEST_F(PainterTest, SceneLayersPaintInTheirFourPasses) {
  constexpr quint32 kBackgroundTint = 0xFF402828;
  constexpr quint32 kUnderlay = 0xFF208040;
  constexpr quint32 kOverlay = 0xFFC08020;
  constexpr quint32 kAnnotation = 0xFFA020A0;
  const QRectF block(120, 90, 80, 80);
  kLineRenderers = recordingCandles(nullptr, {}, block);
  const auto m = mapper();
  const auto box = [&m](qint64 left, qint64 right, double topY, double bottomY, quint32 color) {
    JovVisualBoxItem item;
    item.left = JovVisualAnchor::atIndex(left);
    item.right = JovVisualAnchor::atIndex(right);
    item.top = m->screenYToPrice(topY);
    item.bottom = m->screenYToPrice(bottomY);
    item.fillColor = color;
    item.borderColor = color;
    return JovVisualBoxNode{{item}};
  };
  using Layer = JovVisualRenderLayer;
  // Candle i spans x 8i to 8i + 8.
  visuals.setScene(test::sceneOf({
      test::node("tint", JovVisualBackgroundNode{{JovVisualBackgroundSpan{{}, {}, kBackgroundTint, true}}},
                 {.layer = Layer::background}),
      test::node("under", box(10, 29, 60, 200, kUnderlay), {.layer = Layer::underlay}),
      test::node("over", box(20, 29, 150, 200, kOverlay), {.layer = Layer::overlay}),
      test::node("note", box(22, 29, 180, 200, kAnnotation), {.layer = Layer::annotation}),
  }));
  JovChartStyle gridOnly = *style;
  gridOnly.showCurrentPrice = false;
  style = std::make_shared<const JovChartStyle>(gridOnly);
  const QImage image = paintMain();
  const auto rgb = [&image](double x, double y) { return QColor::fromRgba(pixel(image, x, y)).rgba(); };

  EXPECT_EQ(rgb(20, 20), kBackgroundTint);
  EXPECT_NE(rgb(1, 50), kBackgroundTint) << "a grid dash over the background";
  EXPECT_EQ(rgb(100, 70), kUnderlay);
  EXPECT_EQ(rgb(130, 100), kCandleFill) << "candles over the underlay";
  EXPECT_EQ(rgb(170, 160), kOverlay) << "the overlay over the candles";
  EXPECT_EQ(rgb(190, 190), kAnnotation) << "the annotation over the overlay";
}

// With the price axis on the left everything of the plot moves right by
// its column, and the labels and the current-price box sit in that column.
TEST_F(PainterTest, ALeftAxisMovesThePlotRightOfItsColumn) {
  JovChartStyle left = *style;
  left.priceAxisAlignment = PriceAxisAlignment::left;
  left.showGrid = false;
  style = std::make_shared<const JovChartStyle>(left);
  std::optional<QRectF> candleRect;
  kLineRenderers = [&candleRect](ChartStyle, const JovChartStyle& s, JovBarStyleResolver) {
    class Spy final : public KLineRenderer {
     public:
      Spy(const JovChartStyle& st, std::optional<QRectF>* seen) : KLineRenderer(st), seen_(seen) {}
      void drawKLine(QPainter&, const KLineFrame& frame) const override { *seen_ = frame.rect; }

     private:
      std::optional<QRectF>* seen_;
    };
    return std::make_unique<Spy>(s, &candleRect);
  };
  const QImage image = paintMain();
  ASSERT_TRUE(candleRect);
  EXPECT_EQ(candleRect->left(), style->priceAxisWidth);
  EXPECT_EQ(candleRect->right(), kWidth);
  EXPECT_GT(test::paintedPixels(image, QRect(0, 0, int(style->priceAxisWidth), kHeight - 20)), 0) << "labels";
}

TEST_F(PainterTest, SeparatorsTopEveryPaneUnlessOneIsMaximised) {
  add(counting(indicator_kind::macd, false));
  IndicatorInstancePtr second = add(counting(indicator_kind::rsi, false));
  const auto m = mapper();
  const QImage image = paintMain();
  for (const ChartPaneLayout& pane : m->panes()) {
    EXPECT_NE(pixel(image, 200, pane.slot.top()), test::kBackground) << pane.slot.top();
  }

  second->setMaximized(true);
  QStringList log;
  kLineRenderers = recordingCandles(&log);
  const QImage maximised = paintMain();
  EXPECT_TRUE(log.isEmpty()) << "no candles under a maximised pane";
  for (const ChartPaneLayout& pane : m->panes()) EXPECT_EQ(pixel(maximised, 7, pane.slot.top()), test::kBackground);
}

TEST_F(PainterTest, AMaximisedPaneLeavesOutEverythingOfTheMainPane) {
  QStringList log;
  kLineRenderers = recordingCandles(&log);
  add(counting(QLatin1String("MARenderer"), true, &log));
  add(counting(indicator_kind::rsi, false, &log, JovPriceBounds{80, 20}))->setMaximized(true);
  JovTradeLine line;
  line.price = (*candles)[10].close;
  tradeLines = {line};
  const auto m = mapper();
  const QImage image = paintMain();
  EXPECT_EQ(log, QStringList({"RSI:updateData", "RSI:computeBounds", "RSI:draw"}));
  // The price-axis column shows only the maximised pane's value labels.
  const QRectF pane = m->panes()[0].rect;
  EXPECT_EQ(test::paintedPixels(image, QRect(int(m->mainRect().right()) + 1, 0, 59, int(pane.top()) - 6)), 0);
}

TEST_F(PainterTest, NoCandlesPaintOnlyTheSeparatorsAndTheOverlayNothing) {
  setCandles({});
  add(counting(indicator_kind::macd, false));
  const auto m = mapper();
  const QImage image = paintMain();
  const int separator = int(m->panes()[0].slot.top());
  EXPECT_GT(test::paintedPixels(image, QRect(0, separator - 1, kWidth, 3)), 0);
  EXPECT_EQ(test::paintedPixels(image, QRect(0, 0, kWidth, separator - 1)), 0);
  EXPECT_EQ(test::paintedPixels(image, QRect(0, separator + 2, kWidth, kHeight - separator - 2)), 0);
  controller.showCrosshair(QPointF(50, 50), 3, 0);
  EXPECT_EQ(test::paintedPixels(paintOverlay()), 0);
}

TEST_F(PainterTest, WithoutThePriceAxisTheCurrentPriceLineIsNotDrawnEither) {
  JovChartStyle noAxis = *style;
  noAxis.showPriceAxis = false;
  noAxis.showGrid = false;
  style = std::make_shared<const JovChartStyle>(noAxis);
  kLineRenderers = [](ChartStyle, const JovChartStyle&, JovBarStyleResolver) { return nullptr; };
  Painter::Inputs in = mainInputs();
  in.currentPrice = (*candles)[20].close;
  const double y = in.mapper->priceToScreenY(in.currentPrice);
  const QImage image = paint(std::move(in));
  EXPECT_EQ(test::paintedPixels(image, QRect(0, int(y) - 1, 40, 3)), 0);
}

// --- Failures ------------------------------------------------------------

TEST_F(PainterTest, AThrowingCandleStyleLeavesTheErrorPlaceholderAndTheRestOfTheFrame) {
  kLineRenderers = recordingCandles(nullptr, QStringLiteral("candles on fire"));
  const double lineY = yellowTradeLineAtCandle(10);
  Painter::Inputs in = mainInputs();
  const QRectF main = in.mapper->mainRect();
  const CapturedDiagnostics lines;
  QImage image = test::chartImage(kWidth, kHeight);
  {
    QPainter canvas(&image);
    Painter(std::move(in)).paint(canvas);
    EXPECT_FALSE(canvas.hasClipping());
    EXPECT_TRUE(canvas.transform().isIdentity());
  }
  EXPECT_EQ(lines.lines(), QStringList{QStringLiteral("[chart][painter] Renderer.drawKLine error: candles on fire")});
  EXPECT_GT(whitePixels(image, main.adjusted(main.width() / 4, main.height() / 3, -main.width() / 4,
                                             -main.height() / 3)),
            20)
      << "the placeholder";
  const QColor onLine = QColor::fromRgba(pixel(image, main.left() + 2, lineY));
  EXPECT_GT(std::min(onLine.red(), onLine.green()), onLine.blue() + 60) << "the yellow trade line";
  EXPECT_GT(test::paintedPixels(image, QRect(0, kHeight - 18, kWidth - 60, 16)), 0) << "the time axis";
}

TEST_F(PainterTest, AThrowingIndicatorIsSkippedAndTheNextOneDrawn) {
  const auto first = counting(QLatin1String("EMARenderer"), true);
  first->throwMessage = QStringLiteral("ema out of order");
  const auto second = counting(QLatin1String("WMARenderer"), true);
  add(first);
  add(second);
  const CapturedDiagnostics lines;
  paintMain();
  EXPECT_TRUE(second->drawnBounds.has_value());
  EXPECT_EQ(lines.lines(),
            QStringList{QStringLiteral("[chart][painter] IndicatorRenderer.draw error: ema out of order")});
}

// The six styles without painting all show the same placeholder, unlike any drawn style.
TEST_F(PainterTest, EveryStyleWithoutARendererShowsTheNotImplementedPlaceholder) {
  const auto frameIn = [this](ChartStyle chartStyle) {
    style = style->copyWith(chartStyle, false);
    return paintMain();
  };
  const QImage reference = frameIn(ChartStyle::columns);
  for (const ChartStyle chartStyle : {ChartStyle::highLow, ChartStyle::heikinAshi, ChartStyle::renko,
                                      ChartStyle::lineBreak, ChartStyle::kagi}) {
    EXPECT_EQ(frameIn(chartStyle), reference) << enumName(chartStyle).toStdString();
  }
  EXPECT_NE(frameIn(ChartStyle::candles), reference);
}

// --- Drawings -------------------------------------------------------------

// Fills everything it can reach, notes where a data point lands, or throws.
class FillDrawing final : public DrawingObject {
 public:
  FillDrawing(QRgb color, QString throwMessage = {}) : color_(color), throwMessage_(std::move(throwMessage)) {}
  void paint(QPainter& canvas, const ToScreen& toScreen) override {
    if (!throwMessage_.isEmpty()) {
      canvas.setClipRect(QRectF(100, 100, 5, 5));  // left behind on purpose
      throw std::runtime_error(throwMessage_.toStdString());
    }
    canvas.fillRect(QRectF(-1e4, -1e4, 2e4, 2e4), QColor::fromRgba(color_));
    landed = toScreen(12.5, 101);
    // As every kind does: a selected or hovered drawing ends with its handles.
    if (isSelected || isHovered) paintSelection(canvas, toScreen);
  }
  void paintSelection(QPainter&, const ToScreen&) override { ++selectionsPainted; }

  std::optional<QPointF> landed;
  int selectionsPainted = 0;

 private:
  QRgb color_;
  QString throwMessage_;
};

class DrawingsTest : public PainterTest {
 public:
  Painter::Inputs withDrawings() {
    Painter::Inputs in = mainInputs();
    in.drawingController = &drawings;
    return in;
  }
  DrawingController drawings;
};

TEST_F(DrawingsTest, DrawingsComeLastClippedToTheMainPaneAndPlaceDataPointsOnCandleCentres) {
  viewport(8, 3.5);
  add(counting(indicator_kind::macd, false, nullptr, JovPriceBounds{1, 0}));
  const double lineY = yellowTradeLineAtCandle(20);
  auto drawing = std::make_shared<FillDrawing>(0xFF00FFFF);
  drawings.addObject(drawing);
  Painter::Inputs in = withDrawings();
  const auto m = in.mapper;
  const QImage image = paint(std::move(in));

  EXPECT_EQ(pixel(image, 30, lineY), 0xFF00FFFF) << "over the trade lines";
  EXPECT_NE(pixel(image, 30, m->panes()[0].rect.center().y()), 0xFF00FFFF) << "not over the sub pane";
  EXPECT_NE(pixel(image, m->mainRect().right() + 5, 20), 0xFF00FFFF) << "not over the price axis";
  ASSERT_TRUE(drawing->landed);
  EXPECT_DOUBLE_EQ(drawing->landed->x(), m->candleCenterX(12.5));
  EXPECT_DOUBLE_EQ(drawing->landed->y(), m->priceToScreenY(101));
}

TEST_F(DrawingsTest, AThrowingDrawingIsSkippedAndTheNextOnePainted) {
  drawings.addObject(std::make_shared<FillDrawing>(0xFF00FFFF, QStringLiteral("drawing out of order")));
  auto next = std::make_shared<FillDrawing>(0xFFFF00FF);
  drawings.addObject(next);
  const CapturedDiagnostics lines;
  const QImage image = paint(withDrawings());
  EXPECT_TRUE(next->landed.has_value());
  EXPECT_EQ(pixel(image, 2, 2), 0xFFFF00FF) << "painted without the clip the first one left";
  EXPECT_EQ(lines.lines(),
            QStringList{QStringLiteral("[chart][painter] DrawingObject.paint error: drawing out of order")});
}

TEST_F(DrawingsTest, OnlyTheSelectedDrawingGetsItsHandlesAndOnlyOnce) {
  auto plain = std::make_shared<FillDrawing>(0xFF00FFFF);
  auto selected = std::make_shared<FillDrawing>(0xFFFF00FF);
  selected->isSelected = true;
  drawings.addObject(plain);
  drawings.addObject(selected);
  paint(withDrawings());
  EXPECT_EQ(plain->selectionsPainted, 0);
  EXPECT_EQ(selected->selectionsPainted, 1);
}

TEST_F(DrawingsTest, TheOverlayDrawsNoDrawings) {
  auto drawing = std::make_shared<FillDrawing>(0xFF00FFFF);
  drawings.addObject(drawing);
  crosshairAt(10, 40);
  Painter::Inputs in = withDrawings();
  in.drawMain = false;
  in.drawCrosshair = true;
  paint(std::move(in));
  EXPECT_FALSE(drawing->landed.has_value());
}

// --- The crosshair overlay and its snapshot ------------------------------

class OverlayTest : public PainterTest {
 public:
  OverlayTest() {
    mainRenderer = counting(QLatin1String("EMARenderer"), true);
    paneRenderer = counting(indicator_kind::macd, false, nullptr, JovPriceBounds{2, -2});
    add(mainRenderer);
    pane = add(paneRenderer);
    crosshairAt(20, 40);
  }
  int rendererCalls() const { return mainRenderer->calls() + paneRenderer->calls(); }

  std::shared_ptr<CountingRenderer> mainRenderer;
  std::shared_ptr<CountingRenderer> paneRenderer;
  IndicatorInstancePtr pane;
};

TEST_F(OverlayTest, AnOverlayWithoutACrosshairPaintsNothing) {
  controller.hideCrosshair();
  paintMain();
  const int before = rendererCalls();
  EXPECT_EQ(test::paintedPixels(paintOverlay()), 0);
  EXPECT_EQ(rendererCalls(), before);
}

TEST_F(OverlayTest, TheMainPainterDrawsNoCrosshair) {
  const QImage withCrosshair = paintMain();
  controller.hideCrosshair();
  EXPECT_EQ(paintMain(), withCrosshair);
}

TEST_F(OverlayTest, AfterAMainFrameTheOverlayDrawsFromTheSnapshotAndAsksNoRenderer) {
  const QImage live = paintOverlay();  // no snapshot yet: measures for itself
  EXPECT_GT(rendererCalls(), 0);
  paintMain();
  ASSERT_TRUE(controller.crosshairSnapshot());
  const int before = rendererCalls();
  const QImage fromSnapshot = paintOverlay();
  EXPECT_EQ(rendererCalls(), before);
  EXPECT_GT(test::paintedPixels(fromSnapshot), 0);
}

struct ChangeCase {
  const char* name;
  std::function<void(OverlayTest&)> change;
  bool recomputes;
};

class OverlayChangeTest : public OverlayTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(OverlayChangeTest, RecomputesOnlyWhenTheFrameMovedBeyondTheTolerance) {
  viewport(8, 10);
  paintMain();
  GetParam().change(*this);
  const int before = rendererCalls();
  paintOverlay();
  EXPECT_EQ(rendererCalls() > before, GetParam().recomputes);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, OverlayChangeTest,
    ::testing::Values(
        ChangeCase{"nothing", [](OverlayTest&) {}, false},
        ChangeCase{"scrollWithinTolerance", [](OverlayTest& t) { t.viewport(8, 10 + 1e-6); }, false},
        ChangeCase{"scrollBeyondTolerance", [](OverlayTest& t) { t.viewport(8, 10 + 3e-6); }, true},
        ChangeCase{"zoomBeyondTolerance", [](OverlayTest& t) { t.viewport(8 + 1e-5, 10); }, true},
        ChangeCase{"paneMovedHalfAPixel", [](OverlayTest& t) { t.pane->setPaneHeight(t.pane->paneHeight() + 0.5); },
                   false},
        ChangeCase{"paneMovedBeyondHalfAPixel",
                   [](OverlayTest& t) { t.pane->setPaneHeight(t.pane->paneHeight() + 0.7); }, true},
        ChangeCase{"newestCandleChanged",
                   [](OverlayTest& t) {
                     auto list = *t.candles;
                     list.back().close += 1;
                     t.setCandles(list);
                   },
                   true},
        ChangeCase{"tradeLineAdded",
                   [](OverlayTest& t) {
                     JovTradeLine line;
                     line.price = 100;
                     t.tradeLines = {line};
                   },
                   true},
        ChangeCase{"paneAdded", [](OverlayTest& t) { t.add(counting(indicator_kind::rsi, false)); }, true}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(OverlayTest, TheSnapshotHoldsTheMainFramesMeasurements) {
  add(std::make_shared<VolumeRenderer>(QColor(Qt::green), QColor(Qt::red)));
  viewport(8, 10);
  Painter::Inputs in = mainInputs();
  const auto m = in.mapper;
  const PainterFrame frame = PainterFrame::prepare(*m, test::plainDecimals());
  paint(std::move(in));
  const auto snapshot = controller.crosshairSnapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->dataSignature, m->dataSignature());
  EXPECT_EQ(snapshot->scrollOffset, 10);
  EXPECT_EQ(snapshot->candleWidth, 8);
  EXPECT_EQ(snapshot->mainRect, m->mainRect());
  EXPECT_EQ(snapshot->paneRects, m->paneRects());
  EXPECT_EQ(snapshot->paneBounds, frame.paneBounds);
  EXPECT_EQ(snapshot->mainBounds, frame.mainBounds);
  EXPECT_EQ(snapshot->volumePaneRect, m->panes()[1].rect);
  EXPECT_EQ(snapshot->largestVisibleVolume, frame.largestVisibleVolume);
  EXPECT_GE(snapshot->priceLabelColumnWidth, style->priceAxisWidth);
}

// --- Repaint rules ----------------------------------------------------------

struct RepaintCase {
  const char* name;
  std::function<void(Painter::Inputs&, test::PainterFixture&)> change;
  bool repaints;
};

class RepaintTest : public PainterTest, public ::testing::WithParamInterface<RepaintCase> {};

TEST_P(RepaintTest, RepaintsWhenAnInputItsTriggerDoesNotCoverChanged) {
  auto trigger = std::make_shared<int>(0);
  JovTradeLine line;
  line.price = 100;
  tradeLines = {line};
  Painter::Inputs before = mainInputs();
  before.repaint = trigger;
  Painter::Inputs after = before;
  GetParam().change(after, *this);
  const Painter old(std::move(before));
  EXPECT_EQ(Painter(std::move(after)).shouldRepaint(old), GetParam().repaints);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RepaintTest,
    ::testing::Values(
        RepaintCase{"nothing", [](Painter::Inputs&, test::PainterFixture&) {}, false},
        RepaintCase{"aNewMapperOfTheSameFrame",
                    [](Painter::Inputs& in, test::PainterFixture& t) { in.mapper = t.mapper(); }, false},
        RepaintCase{"anotherTrigger",
                    [](Painter::Inputs& in, test::PainterFixture&) { in.repaint = std::make_shared<int>(0); }, true},
        RepaintCase{"drawMain", [](Painter::Inputs& in, test::PainterFixture&) { in.drawMain = false; }, true},
        RepaintCase{"drawCrosshair", [](Painter::Inputs& in, test::PainterFixture&) { in.drawCrosshair = true; },
                    true},
        RepaintCase{"currentPrice", [](Painter::Inputs& in, test::PainterFixture&) { in.currentPrice += 0.01; },
                    true},
        RepaintCase{"dragIndex", [](Painter::Inputs& in, test::PainterFixture&) { in.draggingTradeLineIndex = 0; },
                    true},
        RepaintCase{"dragPreview",
                    [](Painter::Inputs& in, test::PainterFixture&) { in.draggingTradeLinePreviewPrice = 101; }, true},
        RepaintCase{"dragOrigin",
                    [](Painter::Inputs& in, test::PainterFixture&) { in.draggingTradeLineOrigin = JovTradeLine{}; },
                    true},
        RepaintCase{"tradeLineMoved",
                    [](Painter::Inputs& in, test::PainterFixture&) { in.tradeLines[0].price = 101; }, true},
        RepaintCase{"tradeLineGroupKeyOnly",
                    [](Painter::Inputs& in, test::PainterFixture&) { in.tradeLines[0].groupKey = "order-7"; }, false},
        RepaintCase{"candleList",
                    [](Painter::Inputs& in, test::PainterFixture& t) {
                      t.setCandles(*t.candles);  // the same candles in a new list
                      in.mapper = t.mapper();
                    },
                    true},
        RepaintCase{"style",
                    [](Painter::Inputs& in, test::PainterFixture& t) {
                      t.style = t.style->copyWith();
                      in.mapper = t.mapper();
                    },
                    true},
        RepaintCase{"viewSize",
                    [](Painter::Inputs& in, test::PainterFixture& t) {
                      t.view = QSize(t.view.width(), t.view.height() + 1);
                      in.mapper = t.mapper();
                    },
                    true}),
    [](const ::testing::TestParamInfo<RepaintCase>& info) { return std::string(info.param.name); });

// --- Trade-line signature -------------------------------------------------

TEST(TradeLineSignatureTest, FollowsEveryDrawnFieldAndDragRoleButNotTheGroupKey) {
  JovTradeLine base;
  base.price = 100;
  const auto signatureOf = [](std::vector<TradeLinePaintState> states) {
    return Painter::tradeLineSignatureOf(states);
  };
  const size_t reference = signatureOf({{base}});
  const std::vector<std::pair<const char*, std::function<void(TradeLinePaintState&)>>> changes{
      {"price", [](TradeLinePaintState& s) { s.line.price = 100.5; }},
      {"type", [](TradeLinePaintState& s) { s.line.type = JovTradeLineType::stopLoss; }},
      {"label", [](TradeLinePaintState& s) { s.line.label = "long"; }},
      {"color", [](TradeLinePaintState& s) { s.line.color = 0xFF00FF00; }},
      {"strokeStyle", [](TradeLinePaintState& s) { s.line.strokeStyle = JovTradeLineStrokeStyle::dotted; }},
      {"draggable", [](TradeLinePaintState& s) { s.line.draggable = true; }},
      {"visible", [](TradeLinePaintState& s) { s.line.visible = false; }},
      {"opacity", [](TradeLinePaintState& s) { s.line.opacity = 0.5; }},
      {"dragOrigin", [](TradeLinePaintState& s) { s.dragOrigin = true; }},
      {"dragPreview", [](TradeLinePaintState& s) { s.dragPreview = true; }},
  };
  for (const auto& [name, change] : changes) {
    TradeLinePaintState state{base};
    change(state);
    EXPECT_NE(signatureOf({state}), reference) << name;
  }
  TradeLinePaintState grouped{base};
  grouped.line.groupKey = "order-1";
  EXPECT_EQ(signatureOf({grouped}), reference);
  EXPECT_NE(signatureOf({{base}, {base}}), reference);
}

TEST_F(PainterTest, LinesThatAreNotDrawnDoNotEnterTheSignature) {
  JovTradeLine shown;
  shown.price = 100;
  tradeLines = {shown};
  const size_t reference = Painter(mainInputs()).tradeLineSignature();
  JovTradeLine hidden = shown;
  hidden.visible = false;
  JovTradeLine infinite = shown;
  infinite.price = std::numeric_limits<double>::infinity();
  tradeLines = {hidden, shown, infinite};
  EXPECT_EQ(Painter(mainInputs()).tradeLineSignature(), reference);
}

// --- Bad input ------------------------------------------------------------

class BadInputTest : public PainterTest, public ::testing::WithParamInterface<ChartStyle> {};

// Rows with prices and volumes that are not finite paint without a crash
// (and, under the sanitizers, without a report) in every style, overlay included.
TEST_P(BadInputTest, RowsThatAreNotFinitePaintWithoutFault) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  auto list = test::wavingCandles(40);
  list[3] = KLineEntity{kNaN, kNaN, kNaN, kNaN, kNaN, list[3].timestamp};
  list[4].high = kInf;
  list[5].low = -kInf;
  list[6].close = kNaN;
  list[7].volume = kInf;
  list[8].volume = -5;
  list[9].open = 1e308;
  list[9].high = 1.7e308;
  list.back().close = kNaN;
  setCandles(list);
  style = style->copyWith(GetParam());
  add(std::make_shared<VolumeRenderer>(QColor(Qt::green), QColor(Qt::red)));
  add(counting(indicator_kind::macd, false, nullptr, JovPriceBounds{kInf, -kInf}));
  JovTradeLine line;
  line.price = kNaN;
  tradeLines = {line};
  crosshairAt(5, 30);
  for (const double offset : {0.0, 2.5, 38.0}) {
    viewport(8, offset);
    Painter::Inputs in = mainInputs();
    in.currentPrice = kInf;
    paint(in);
    in.drawMain = false;
    in.drawCrosshair = true;
    paint(in);
  }
  SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(Styles, BadInputTest,
                         ::testing::Values(ChartStyle::bars, ChartStyle::candles, ChartStyle::hollowCandles,
                                           ChartStyle::volumeCandles, ChartStyle::line, ChartStyle::lineWithMarkers,
                                           ChartStyle::stepLine, ChartStyle::area, ChartStyle::hlcArea,
                                           ChartStyle::baseline, ChartStyle::renko),
                         [](const ::testing::TestParamInfo<ChartStyle>& info) {
                           return enumName(info.param).toStdString();
                         });

}  // namespace
}  // namespace kw
