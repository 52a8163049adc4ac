#pragma once

#include "jov_view_chart/core/chart_pointer_mode.h"
#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/widget/chart_interaction_handler.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class DrawingController;
class JovChartController;
class JovVisualController;

// What the host hands a chart view on each rebuild. The controllers belong
// to the host and outlive the view; the view listens to them.
struct JovChartWidgetOptions {
  JovChartController* controller = nullptr;
  KLineList candles{};
  double currentPrice = 0;
  // Never written by the view: it paints with its own copy.
  std::shared_ptr<const JovChartStyle> style{};
  std::vector<IndicatorRendererPtr> indicatorRenderers{};
  std::function<void(const IndicatorInstancePtr&)> onIndicatorRemoved{};
  // A legend's or header's settings button: the host opens the instance's
  // settings dialog and calls `changed` after every edit there. Without
  // one the chart opens its own dialog over the view.
  std::function<void(const IndicatorInstancePtr&, std::function<void()> changed)> onIndicatorSettings{};
  // Asked once per candle count when a pan reaches the oldest candle; the
  // host calls the handler with whether older candles came.
  ChartInteractionHandler::LoadMore onLoadMore{};
  DrawingController* drawingController = nullptr;
  JovVisualController* visualController = nullptr;
  // Painted by the main layer; their pointer handling is the trade-line
  // layer's (JovChartWidget::setTradeLineLayer).
  bool showTradeLines = true;
  std::vector<JovTradeLine> tradeLines{};
  // The top bar (ChartTopBar, handed over with JovChartWidget::setTopBar)
  // shows these.
  bool showDepthButton = true;
  bool showTradeButton = true;
  bool showSymbolTitle = false;
  bool showOhlc = false;
  QString symbolName{};
  QString symbolSuffix{};
  bool isFutures = false;
  QString intervalLabel{};
  std::function<void()> onDepthTap{};
  // Extra controls at the right end of the top bar; the host owns them.
  QPointer<QWidget> topRightOverlay{};
  // The quick-trade panel under the top bar. The host keeps the amount it
  // was last told and hands it back on its next rebuild.
  bool quickTradeEnabled = false;
  std::optional<double> quickBuyPrice{};
  std::optional<double> quickSellPrice{};
  double quickTradeAmount = 0.15;
  std::function<void(double)> onQuickAmountChanged{};
  std::function<void()> onQuickBuyTap{};
  std::function<void()> onQuickSellTap{};
  ChartPointerMode pointerMode = ChartPointerMode::crosshair;
  std::function<void()> onViewportInteraction{};
};

}  // namespace kw
