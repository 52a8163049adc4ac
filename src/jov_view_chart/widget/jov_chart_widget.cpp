#include "jov_view_chart/widget/jov_chart_widget.h"

#include "jov_view_chart/indicator_settings/indicator_settings_dialog.h"

#include "jov_view_chart/core/candle_data_signature.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/math_utils.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/visuals/jov_visual_table_overlay.h"
#include "jov_view_chart/widget/chart_top_bar.h"
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kw {

namespace {

const std::shared_ptr<const JovChartStyle>& defaultStyle() {
  static const auto style = std::make_shared<const JovChartStyle>();
  return style;
}

}  // namespace

JovChartWidget::JovChartWidget(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::ClickFocus);
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  textEditor_ = new DrawingTextEditor(this);
  // Every chart carries its top bar; the first layout places and fills it.
  topBar_ = new ChartTopBar(this);
  topBar_->hide();
}

JovChartWidget::~JovChartWidget() {
  if (tradeLineLayer_) tradeLineLayer_->chartGone();
  lifetime_.release();
  subscriptions_.release();
  indicatorSubscription_.release();
  legends_.reset();
  tables_.reset();
  if (indicators_) indicators_->dispose();
}

void JovChartWidget::setOptions(JovChartWidgetOptions options) {
  const bool first = !options_.controller && !handler_;
  JovChartWidgetOptions old = std::exchange(options_, std::move(options));
  if (first) quickTradePanelOpen_ = options_.quickTradeEnabled;
  const bool sourcesChanged = old.controller != options_.controller ||
                              old.drawingController != options_.drawingController ||
                              old.visualController != options_.visualController;
  if (sourcesChanged || !handler_) {
    textEditor_->finishEditing();
    handler_.reset();
    legends_.reset();
    tables_.reset();
    mapper_.reset();
    overlay_.reset();
    if (ready()) {
      ChartInteractionHandler::Hooks hooks;
      hooks.onViewportInteraction = [this] {
        if (options_.onViewportInteraction) options_.onViewportInteraction();
      };
      hooks.onLoadMore = [this](ChartInteractionHandler::LoadMoreDone done) {
        if (options_.onLoadMore) {
          options_.onLoadMore(std::move(done));
        } else {
          done(true);
        }
      };
      hooks.beginTextEdit = [this](const DrawingObject::Ptr& drawing) {
        textEditor_->startEditing(*options_.drawingController, drawing);
      };
      handler_ = std::make_unique<ChartInteractionHandler>(*options_.controller, *options_.drawingController,
                                                           std::move(hooks));
      handler_->setDragDistance(QGuiApplication::styleHints()->startDragDistance());
    }
    subscribe();
  }
  if (!ready()) return;
  if (old.pointerMode != options_.pointerMode) {
    if (options_.pointerMode == ChartPointerMode::mouse) options_.controller->hideCrosshair();
  }
  setCursor(options_.pointerMode == ChartPointerMode::crosshair ? Qt::CrossCursor : Qt::ArrowCursor);
  if (!old.quickTradeEnabled && options_.quickTradeEnabled) quickTradePanelOpen_ = true;
  if (!options_.quickTradeEnabled) quickTradePanelOpen_ = false;
  if (!indicators_ || !indicators_->builtFrom(options_.indicatorRenderers)) rebuildIndicators();
  // A hidden view lays out at its first resize event (shown or rendered).
  if (isVisible() || mapper_) layOut();
}

void JovChartWidget::subscribe() {
  subscriptions_.release();
  crosshairRegion_ = QRegion();
  if (!ready()) return;
  options_.controller->viewChanged().subscribe([this] { invalidateMain(); }, subscriptions_);
  options_.controller->crosshairChanged().subscribe([this] { crosshairMoved(); }, subscriptions_);
  seenTool_ = options_.controller->currentTool().get();
  options_.controller->addListener([this] { toolMaybeArmed(); }, subscriptions_);
  options_.drawingController->addListener(
      [this] {
        QRegion dirty;
        if (!hover_.takeHoverChange(*options_.drawingController, mapper_.get(), dirty)) return invalidateMain();
        if (!dirty.isEmpty()) update(dirty);
      },
      subscriptions_);
  if (options_.visualController) {
    options_.visualController->listen(
        [this] {
          placeTables();
          invalidateMain();
        },
        subscriptions_);
  }
  repaintKey_ = std::make_shared<int>(0);
}

void JovChartWidget::rebuildIndicators() {
  std::unique_ptr<IndicatorController> fresh = IndicatorController::fromRenderers(options_.indicatorRenderers);
  if (indicators_) {
    // The pane heights the user dragged survive a new renderer list, per kind.
    fresh->adoptPaneHeights(*indicators_);
    indicators_->dispose();
  }
  indicatorSubscription_.release();
  legends_.reset();
  indicators_ = std::move(fresh);
  knownIndicators_ = indicators_->items();
  indicators_->listen([this] { indicatorsChanged(); }, indicatorSubscription_);
}

void JovChartWidget::indicatorsChanged() {
  const std::vector<IndicatorInstancePtr> now = indicators_->items();
  const std::vector<IndicatorInstancePtr> before = std::exchange(knownIndicators_, now);
  if (options_.onIndicatorRemoved) {
    for (const IndicatorInstancePtr& instance : before) {
      if (std::find(now.begin(), now.end(), instance) == now.end()) options_.onIndicatorRemoved(instance);
    }
  }
  layOut();
}

int JovChartWidget::priceDecimals(double value) { return MathUtils::priceDecimals(value); }

void JovChartWidget::measurePriceAxis() {
  const std::shared_ptr<const JovChartStyle>& style = options_.style ? options_.style : defaultStyle();
  if (!style->showPriceAxis || style->priceAxisAlignment == PriceAxisAlignment::none) return;
  if (!options_.candles || options_.candles->empty()) return;
  const std::vector<KLineEntity>& candles = *options_.candles;
  const size_t signature = CandleDataSignature::of(candles);
  if (signature != axisDataSignature_ || !axisMinLow_) {
    // One scan per change of the list's ends or count.
    axisMinLow_.reset();
    axisMaxHigh_.reset();
    for (const KLineEntity& c : candles) {
      if (std::isfinite(c.low) && (!axisMinLow_ || c.low < *axisMinLow_)) axisMinLow_ = c.low;
      if (std::isfinite(c.high) && (!axisMaxHigh_ || c.high > *axisMaxHigh_)) axisMaxHigh_ = c.high;
    }
    axisDataSignature_ = signature;
  }
  if (!axisMinLow_ || !axisMaxHigh_) return;
  std::vector<double> samples{*axisMinLow_, *axisMaxHigh_};
  const double current = options_.currentPrice;
  if (std::isfinite(current)) {
    samples = {std::min(*axisMinLow_, current), std::max(*axisMaxHigh_, current), current};
  }
  int decimals = style->pricePrecision;
  for (double sample : samples) decimals = std::max(decimals, priceDecimals(sample));
  const QFontMetricsF metrics(ChartTextPainter::chartFont(kAxisFontSize));
  double widest = 0;
  for (double sample : samples) {
    widest = std::max(widest, metrics.horizontalAdvance(MathUtils::groupedDecimal(decimals, sample)));
  }
  const double candidate = std::ceil(widest + kAxisPadding);
  const double previous = std::max(lastPriceAxisWidth_.value_or(style->priceAxisWidth), style->priceAxisWidth);
  // Grows by whole pixels only, so the layout does not jitter.
  lastPriceAxisWidth_ = candidate > previous + 0.5 ? candidate : previous;
}

void JovChartWidget::refreshViewStyle() {
  const std::shared_ptr<const JovChartStyle>& host = options_.style ? options_.style : defaultStyle();
  const double width = std::max(lastPriceAxisWidth_.value_or(host->priceAxisWidth), host->priceAxisWidth);
  if (viewStyle_ && hostStyle_ == host && viewStyle_->priceAxisWidth == width) return;
  hostStyle_ = host;
  auto copy = std::make_shared<JovChartStyle>(*host);
  copy->priceAxisWidth = width;
  // A see-through background (the default) lets the parent show beneath;
  // claiming opaque paints would leave old pixels there.
  setAttribute(Qt::WA_OpaquePaintEvent, copy->backgroundColor.alpha() == 255);
  viewStyle_ = std::move(copy);
}

double JovChartWidget::axisWidth() const { return mapper_ ? mapper_->priceAxisRect().width() : 0; }

void JovChartWidget::layOut() {
  if (!ready() || !handler_) return;
  measurePriceAxis();
  refreshViewStyle();
  JovChartController& chart = *options_.controller;
  const KLineList candles = options_.candles ? options_.candles : std::make_shared<const std::vector<KLineEntity>>();
  ChartCoordinateMapper::Inputs in;
  in.viewSize = QSizeF(std::max(width(), 0), std::max(height(), 0));
  in.candles = candles;
  in.instances = indicators_ ? indicators_->items() : std::vector<IndicatorInstancePtr>{};
  in.renderers = options_.indicatorRenderers;
  in.style = viewStyle_;
  in.visuals = options_.visualController;
  in.priceBoundsOverride = tradeLineDrag_.priceBoundsOverride;
  mapper_ = std::make_shared<const ChartCoordinateMapper>(chart, std::move(in));
  chart.updateViewport(qint64(candles->size()), std::max(mapper_->chartContentWidth(), 0.0), mapper_->plotLeft());
  handler_->update(mapper_->viewSize(), candles, true, options_.pointerMode == ChartPointerMode::crosshair, mapper_);

  Painter::Inputs overlay;
  overlay.controller = &chart;
  overlay.mapper = mapper_;
  overlay.drawCrosshair = true;
  overlay.drawCrosshairLines = options_.pointerMode == ChartPointerMode::crosshair;
  overlay.drawMain = false;
  overlay.currentPrice = options_.currentPrice;
  if (options_.showTradeLines) overlay.tradeLines = options_.tradeLines;
  tradeLineDrag_.applyTo(overlay);
  overlay.repaint = repaintKey_;
  overlay_ = std::make_unique<Painter>(std::move(overlay));

  scheduleAutoFit();
  placeTopBar();
  placeTables();
  placeLegends();
  drawingToolbar_ = DrawingToolbar::place(drawingToolbar_, *this, *options_.drawingController, viewStyle_, *mapper_);
  invalidateMain();
  if (tradeLineLayer_) tradeLineLayer_->chartLaidOut();
}

void JovChartWidget::setTradeLineDrag(TradeLineDragState drag) {
  if (drag == tradeLineDrag_) return;
  tradeLineDrag_ = std::move(drag);
  layOut();
}

void JovChartWidget::scheduleAutoFit() {
  if (didInitialAutoFit_ || autoFitScheduled_ || options_.controller->viewportPositioned()) return;
  if (!options_.candles || options_.candles->empty()) return;
  autoFitScheduled_ = true;
  const LifetimeGuard guard = lifetime_.guard();
  scheduler().post([this, guard] {
    if (!guard) return;
    autoFitScheduled_ = false;
    runAutoFit();
  });
}

void JovChartWidget::runAutoFit() {
  if (didInitialAutoFit_ || !ready() || !mapper_ || options_.controller->viewportPositioned()) return;
  const qint64 count = options_.candles ? qint64(options_.candles->size()) : 0;
  if (count == 0) return;
  const double plot = mapper_->chartContentWidth();
  const double candleWidth = options_.controller->candleWidth();
  if (plot <= 0 || candleWidth <= 0) return;
  const qint64 shown = std::min<qint64>(
      std::max<qint64>(2, std::llround(plot / candleWidth * JovChartController::kDefaultVisibleRatio)), count);
  options_.controller->setInitialScrollOffset(double(std::max<qint64>(0, count - shown)));
  didInitialAutoFit_ = true;
}

void JovChartWidget::invalidateMain() {
  mainDirty_ = true;
  update();
  textEditor_->chartChanged();
}

QRegion JovChartWidget::crosshairRegion(QPointF position) const {
  if (!std::isfinite(position.x()) || !std::isfinite(position.y())) return QRegion();
  const int x = int(std::floor(position.x()));
  const int y = int(std::floor(position.y()));
  // The horizontal line with the value read-out beside the pane, the
  // vertical line, and the time read-out in the band under the panes.
  QRegion region(QRect(0, y - kCrosshairBandHalfHeight, width(), 2 * kCrosshairBandHalfHeight + 1));
  region += QRect(x - kLineMargin, 0, 2 * kLineMargin + 1, height());
  const double bandTop = mapper_ ? mapper_->chartContentHeight() : height();
  region += QRect(x - kTimePillHalfWidth, int(std::floor(bandTop)) - kLineMargin, 2 * kTimePillHalfWidth + 1,
                  int(ChartCoordinateMapper::kTimeAxisHeight) + 2 * kLineMargin);
  return region & rect();
}

void JovChartWidget::crosshairMoved() {
  const std::optional<QPointF>& position = options_.controller->crosshairPosition();
  const QRegion fresh = position ? crosshairRegion(*position) : QRegion();
  const QRegion dirty = crosshairRegion_ + fresh;
  crosshairRegion_ = fresh;
  if (!dirty.isEmpty()) update(dirty);
  if (legends_) legends_->rebuild();
}

void JovChartWidget::toolMaybeArmed() {
  const void* tool = options_.controller->currentTool().get();
  if (tool == std::exchange(seenTool_, tool) || !tool) return;
  // A tool armed from a toolbar whose tap cleared the focus: the chart takes
  // it, so Escape reaches the chart before the first click on it.
  if (isVisible() && window()->isActiveWindow() && !QApplication::focusWidget()) setFocus(Qt::OtherFocusReason);
}

void JovChartWidget::renderMain() {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (mainLayer_.size() != pixels) mainLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  mainLayer_.setDevicePixelRatio(ratio);
  mainLayer_.fill(viewStyle_->backgroundColor);
  Painter::Inputs in;
  in.controller = options_.controller;
  in.mapper = mapper_;
  in.drawingController = options_.drawingController;
  in.drawHoverHandles = false;
  in.currentPrice = options_.currentPrice;
  in.topBarCover = topBarCover();
  if (options_.showTradeLines) in.tradeLines = options_.tradeLines;
  tradeLineDrag_.applyTo(in);
  in.repaint = repaintKey_;
  Painter main(std::move(in));
  QPainter canvas(&mainLayer_);
  canvas.setRenderHint(QPainter::Antialiasing, true);
  main.paint(canvas);
  // The axis column's edge toward the chart.
  const QRectF axis = mapper_->priceAxisRect();
  if (!axis.isEmpty()) {
    const double edge = viewStyle_->priceAxisAlignment == PriceAxisAlignment::left ? axis.right() : axis.left();
    canvas.setPen(QPen(viewStyle_->gridColor, 0.5));
    canvas.drawLine(QPointF(edge, axis.top()), QPointF(edge, axis.bottom()));
  }
  hover_.mainRendered(*options_.drawingController);
  ++mainRenders_;
  mainDirty_ = false;
}

void JovChartWidget::paintEvent(QPaintEvent* event) {
  lastPaintedRegion_ = event->region();
  QPainter canvas(this);
  canvas.setClipRegion(event->region());
  if (!ready() || !mapper_ || width() <= 0 || height() <= 0) {
    canvas.fillRect(rect(), (viewStyle_ ? viewStyle_ : defaultStyle())->backgroundColor);
    return;
  }
  if (mainDirty_) renderMain();
  canvas.drawImage(QPointF(0, 0), mainLayer_);
  hover_.paint(canvas, *mapper_);
  if (overlay_ && options_.controller->crosshairPosition()) {
    canvas.setRenderHint(QPainter::Antialiasing, true);
    overlay_->paint(canvas);
  }
}

void JovChartWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void JovChartWidget::mousePressEvent(QMouseEvent* event) {
  if (!interactive()) return event->ignore();
  const QPointF at = event->position();
  if (tradeLineLayer_ && tradeLineLayer_->pointerPress(at, event->button())) return event->accept();
  if (!handler_->press(at, event->button())) return event->ignore();
  event->accept();
}

void JovChartWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!interactive()) return event->ignore();
  const QPointF at = event->position();
  if (legends_) legends_->pointerMoved(at);
  if (tradeLineLayer_ && tradeLineLayer_->pointerMove(at, event->buttons())) return event->accept();
  handler_->move(at, event->buttons());
  event->accept();
}

void JovChartWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!interactive()) return event->ignore();
  const QPointF at = event->position();
  if (tradeLineLayer_ && tradeLineLayer_->pointerRelease(at)) return event->accept();
  handler_->release(at);
  event->accept();
}

void JovChartWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!interactive() || event->button() != Qt::LeftButton) return event->ignore();
  handler_->doubleClick(event->position());
  event->accept();
}

void JovChartWidget::wheelEvent(QWheelEvent* event) {
  if (!interactive()) return event->ignore();
  const double units = event->pixelDelta().isNull() ? event->angleDelta().y() : event->pixelDelta().y();
  if (handler_->wheel(event->position(), units)) return event->accept();
  event->ignore();
}

void JovChartWidget::leaveEvent(QEvent* event) {
  if (tradeLineLayer_) tradeLineLayer_->pointerLeave();
  if (legends_) legends_->pointerLeft();
  if (interactive()) handler_->leave();
  QWidget::leaveEvent(event);
}

void JovChartWidget::keyPressEvent(QKeyEvent* event) {
  const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
  // Only a deletion, or Escape disarming a drawing tool, takes the key;
  // otherwise it goes on to the window's shortcuts.
  if (deleteKey && interactive() && handler_->deleteSelected()) return event->accept();
  if (event->key() == Qt::Key_Escape && interactive() && handler_->cancelTool()) return event->accept();
  QWidget::keyPressEvent(event);
}

bool JovChartWidget::event(QEvent* event) {
  // While a tool is armed Escape is the chart's, before any window shortcut.
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      interactive() && handler_->toolArmed()) {
    event->accept();
    return true;
  }
  if (event->type() != QEvent::NativeGesture) return QWidget::event(event);
  auto* gesture = static_cast<QNativeGestureEvent*>(event);
  if (!interactive()) return QWidget::event(event);
  switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
      handler_->pinchBegin();
      break;
    case Qt::ZoomNativeGesture:
      handler_->pinch(gesture->position(), 1 + gesture->value());
      break;
    case Qt::EndNativeGesture:
      handler_->pinchEnd();
      break;
    default:
      return QWidget::event(event);
  }
  event->accept();
  return true;
}

void JovChartWidget::setTopBar(ChartTopBar* topBar) {
  if (topBar_ && topBar_ != topBar) delete topBar_.data();
  topBar_ = topBar;
  if (topBar_) {
    topBar_->setParent(this);
    topBar_->show();
  }
  placeTopBar();
  invalidateMain();  // the visible high's price keeps below the bar
}

ChartTopBar* JovChartWidget::topBar() const { return topBar_; }

void JovChartWidget::toggleQuickTradePanel() {
  if (!options_.quickTradeEnabled) return;
  quickTradePanelOpen_ = !quickTradePanelOpen_;
  placeTopBar();
  invalidateMain();  // the visible high's price keeps clear of the panel
}

bool JovChartWidget::hasVisibleTopOverlay() const {
  if (indicators_) {
    for (const IndicatorInstancePtr& instance : indicators_->items()) {
      if (instance && !instance->isMain() && instance->maximized()) return false;
    }
  }
  return options_.showDepthButton || options_.showTradeButton ||
         (options_.showSymbolTitle && !options_.symbolName.isEmpty()) || options_.showOhlc ||
         options_.topRightOverlay;
}

double JovChartWidget::topOverlayHeight() const {
  return ChartTopBar::resolvedHeight(hasVisibleTopOverlay(), quickTradePanelOpen(), bool(options_.topRightOverlay),
                                     topBar_ ? topBar_->measuredHeight() : 0);
}

VisiblePriceMarkCover JovChartWidget::topBarCover() const {
  if (!topBar_ || !hasVisibleTopOverlay()) return {};
  VisiblePriceMarkCover cover;
  cover.topInset = ChartTopBar::resolvedHeight(true, false, bool(options_.topRightOverlay), topBar_->rowHeight());
  if (quickTradePanelOpen()) cover.panel = QRectF(topBar_->panelRect().translated(topBar_->pos()));
  return cover;
}

void JovChartWidget::placeTopBar() {
  if (!topBar_) return;
  const bool visible = hasVisibleTopOverlay();
  topBar_->setVisible(visible);
  if (!visible) return;
  topBar_->sync(*this);
  const double axis = axisWidth();
  const bool leftAxis = viewStyle_ && viewStyle_->priceAxisAlignment == PriceAxisAlignment::left;
  const double left = (leftAxis ? axis : 0) + kTopBarInset;
  const double right = width() - (leftAxis ? 0 : axis) - kTopBarInset;
  topBar_->setGeometry(int(left), 0, std::max(0, int(right - left)), topBar_->sizeHint().height());
}

void JovChartWidget::placeLegends() {
  if (!indicators_ || indicators_->items().empty() || !mapper_) {
    legends_.reset();
    return;
  }
  if (!legends_) legends_ = std::make_unique<IndicatorOverlay>(this);
  IndicatorOverlay::Inputs in;
  in.indicators = indicators_.get();
  in.chart = options_.controller;
  in.style = viewStyle_;
  in.mapper = mapper_;
  in.candles = options_.candles;
  in.topOverlayHeight = hasVisibleTopOverlay() ? topOverlayHeight() : 0;
  in.onSettings = options_.onIndicatorSettings;
  if (!in.onSettings) {
    // No host of its own: the chart's settings dialog over this view.
    in.onSettings = [this](const IndicatorInstancePtr& instance, std::function<void()> changed) {
      showIndicatorSettingsDialog(this, instance, std::move(changed), viewStyle_);
    };
  }
  legends_->keepBelow(tables_.get());
  legends_->setInputs(std::move(in));
  // The top bar and the drawing toolbar stay above the legends.
  if (topBar_) topBar_->raise();
}

void JovChartWidget::placeTables() {
  JovVisualController* visuals = ready() ? options_.visualController : nullptr;
  if (!visuals || !visuals->hasTables() || !mapper_) {
    if (legends_) legends_->keepBelow(nullptr);
    tables_.reset();
    return;
  }
  if (!tables_) {
    tables_ = std::make_unique<JovVisualTableOverlay>(this);
    // Over the legends, under the top bar, the drawing toolbar and the text editor.
    if (topBar_) {
      tables_->stackUnder(topBar_);
    } else if (drawingToolbar_) {
      tables_->stackUnder(drawingToolbar_);
    }
    if (legends_) legends_->keepBelow(tables_.get());
    // The text being typed into a drawing stays over everything.
    if (textEditor_) textEditor_->raise();
    tables_->show();
  }
  tables_->setGeometry(rect());
  tables_->setFrame(JovVisualTableFrame::of(*mapper_, topOverlayHeight()));
  tables_->setController(visuals);
}

}  // namespace kw
