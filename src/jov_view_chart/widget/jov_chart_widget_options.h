#pragma once

#include "jov_view_chart/core/chart_pointer_mode.h"
#include "jov_view_chart/core/indicator_instance.h"
#include "jov_view_chart/core/indicator_renderer.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/widget/chart_interaction_handler.h"

#include <QString>

#include <functional>
#include <memory>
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
  // Asked once per candle count when a pan reaches the oldest candle; the
  // host calls the handler with whether older candles came.
  ChartInteractionHandler::LoadMore onLoadMore{};
  DrawingController* drawingController = nullptr;
  JovVisualController* visualController = nullptr;
  // Painted by the main layer; their pointer handling is the trade-line
  // layer's (JovChartWidget::setTradeLineLayer).
  bool showTradeLines = true;
  std::vector<JovTradeLine> tradeLines{};
  // The top bar's content lives in the host's top-bar widget
  // (JovChartWidget::setTopBar); these decide whether it shows at all.
  bool showDepthButton = true;
  bool showTradeButton = true;
  bool showSymbolTitle = false;
  bool showOhlc = false;
  QString symbolName{};
  QString symbolSuffix{};
  bool isFutures = false;
  QString intervalLabel{};
  // The quick-trade panel (with its amount) belongs to the panel's own
  // widget; the view keeps only whether it is open.
  bool quickTradeEnabled = false;
  ChartPointerMode pointerMode = ChartPointerMode::crosshair;
  std::function<void()> onViewportInteraction{};
};

}  // namespace kw
