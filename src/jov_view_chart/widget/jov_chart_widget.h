#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/indicators/indicator_controller.h"
#include "jov_view_chart/renderer/painter.h"
#include "jov_view_chart/widget/chart_hover_highlight.h"
#include "jov_view_chart/widget/chart_interaction_handler.h"
#include "jov_view_chart/widget/chart_pointer_layer.h"
#include "jov_view_chart/widget/drawing_toolbar/drawing_text_editor.h"
#include "jov_view_chart/widget/indicator_overlay.h"
#include "jov_view_chart/widget/jov_chart_widget_options.h"
#include "jov_view_chart/widget/trade_lines/trade_line_drag_state.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

class ChartTopBar;
class DrawingToolbar;
class JovVisualTableOverlay;

// The chart view the application embeds: one symbol's candles, indicators,
// drawings, strategy visuals and trade lines, with the pointer turned into
// chart actions. The main layer is rendered into a cached image only when
// the view, the data, the drawings, the indicators or the scene change; the
// crosshair is painted over it in the same paint, and a pointer move
// repaints only the crosshair's old and new bands.
//
// The price axis is as wide as its widest label needs, never narrower than
// the host style's width and never shrinking while the view lives; the view
// paints with its own copy of the host's style carrying that width.
class JovChartWidget : public QWidget {
 public:
  // The crosshair's read-outs reach this far from its lines.
  static constexpr int kCrosshairBandHalfHeight = 14;
  static constexpr int kTimePillHalfWidth = 110;
  static constexpr int kLineMargin = 2;
  // The axis labels: 10 px text and 20 px of padding.
  static constexpr double kAxisFontSize = 10;
  static constexpr double kAxisPadding = 20;
  static constexpr double kTopBarInset = 3;
  static constexpr double kEstimatedTopBarHeight = 22;
  static constexpr double kEstimatedTopBarWithOverlayHeight = 24;
  static constexpr double kEstimatedTopBarWithPanelHeight = 87;

  explicit JovChartWidget(QWidget* parent = nullptr);
  ~JovChartWidget() override;

  // A rebuild by the host: compares with the last options and updates.
  void setOptions(JovChartWidgetOptions options);
  const JovChartWidgetOptions& options() const { return options_; }

  // The top bar (symbol, read-outs, buttons, quick-trade panel), placed
  // along the top edge between the price-axis insets and synced on every
  // layout. The view makes its own; one handed over replaces it, and the
  // view parents it.
  void setTopBar(ChartTopBar* topBar);
  ChartTopBar* topBar() const;
  // The trade-line layer sees presses, moves and releases first.
  void setTradeLineLayer(ChartPointerLayer* layer) { tradeLineLayer_ = layer; }
  // The trade-line drag the painters show; its price range widens the mapper's.
  void setTradeLineDrag(TradeLineDragState drag);
  const TradeLineDragState& tradeLineDrag() const { return tradeLineDrag_; }
  bool quickTradePanelOpen() const { return quickTradePanelOpen_ && options_.quickTradeEnabled; }
  // The quick-trade button of the top bar.
  void toggleQuickTradePanel();
  // Where the legends and tables start: 0 when the top bar shows nothing.
  double topOverlayHeight() const;
  // What the shown top bar covers of the plot: its row and the open
  // quick-trade panel (nothing without a shown bar).
  VisiblePriceMarkCover topBarCover() const;

  // The layout of the last frame; none before the first.
  const std::shared_ptr<const ChartCoordinateMapper>& mapper() const { return mapper_; }
  const std::shared_ptr<const JovChartStyle>& viewStyle() const { return viewStyle_; }
  double priceAxisWidth() const { return viewStyle_ ? viewStyle_->priceAxisWidth : 0; }
  IndicatorController* indicatorController() const { return indicators_.get(); }
  // The legends and pane headers; present while there is an indicator.
  IndicatorOverlay* indicatorOverlay() const { return legends_.get(); }
  // The strategy's tables over the plot; present while the scene holds a table.
  JovVisualTableOverlay* tableOverlay() const { return tables_.get(); }
  ChartInteractionHandler* interactionHandler() const { return handler_.get(); }
  // The selected drawing's floating toolbar; null before the first layout.
  DrawingToolbar* drawingToolbar() const { return drawingToolbar_; }
  // The in-place editor of text and note drawings (a child that takes the focus while editing).
  DrawingTextEditor* textEditor() const { return textEditor_; }
  // The area the last paint covered and how often the main layer was rendered.
  const QRegion& lastPaintedRegion() const { return lastPaintedRegion_; }
  int mainRenderCount() const { return mainRenders_; }
  // The crosshair's lines and read-outs for a position, in view coordinates.
  QRegion crosshairRegion(QPointF position) const;
  // Where the hovered drawing's handles are painted over the main layer.
  QRegion hoverRegion() const { return mapper_ ? hover_.region(*mapper_) : QRegion(); }

  // Decimals written in a price's text, for the axis width.
  static int priceDecimals(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool ready() const { return options_.controller && options_.drawingController && !options_.controller->disposed(); }
  // Laid out over live controllers: events before the first layout, or
  // after the host disposed of the controller, change nothing.
  bool interactive() const { return ready() && handler_ && mapper_; }
  void subscribe();
  void rebuildIndicators();
  void indicatorsChanged();
  void measurePriceAxis();
  void refreshViewStyle();
  void layOut();
  void scheduleAutoFit();
  void invalidateMain();
  void crosshairMoved();
  void toolMaybeArmed();
  void renderMain();
  void runAutoFit();
  bool hasVisibleTopOverlay() const;
  void placeTopBar();
  void placeLegends();
  void placeTables();
  double axisWidth() const;

  JovChartWidgetOptions options_;
  std::unique_ptr<ChartInteractionHandler> handler_;
  std::unique_ptr<IndicatorController> indicators_;
  std::vector<IndicatorInstancePtr> knownIndicators_;
  std::shared_ptr<const ChartCoordinateMapper> mapper_;
  std::shared_ptr<const JovChartStyle> hostStyle_;
  std::shared_ptr<const JovChartStyle> viewStyle_;
  std::unique_ptr<Painter> overlay_;
  std::unique_ptr<IndicatorOverlay> legends_;
  std::unique_ptr<JovVisualTableOverlay> tables_;
  // What both painters are repainted on, compared by identity.
  std::shared_ptr<const void> repaintKey_;

  // The price axis: the width decided so far and the candles' extremes.
  std::optional<double> lastPriceAxisWidth_;
  size_t axisDataSignature_ = 0;
  std::optional<double> axisMinLow_;
  std::optional<double> axisMaxHigh_;

  // Hover repaints only the handles, over the cached main layer.
  ChartHoverHighlight hover_;
  QImage mainLayer_;
  bool mainDirty_ = true;
  int mainRenders_ = 0;
  QRegion lastPaintedRegion_;
  QRegion crosshairRegion_;
  bool didInitialAutoFit_ = false;
  bool autoFitScheduled_ = false;
  bool quickTradePanelOpen_ = false;
  // The tool the controller held when last looked at, compared by identity.
  const void* seenTool_ = nullptr;

  QPointer<ChartTopBar> topBar_;
  DrawingToolbar* drawingToolbar_ = nullptr;
  ChartPointerLayer* tradeLineLayer_ = nullptr;
  DrawingTextEditor* textEditor_ = nullptr;
  TradeLineDragState tradeLineDrag_;
  // The subscriptions to the host's controllers, renewed when they change.
  Lifetime subscriptions_;
  Lifetime indicatorSubscription_;
  Lifetime lifetime_;
};

}  // namespace kw
