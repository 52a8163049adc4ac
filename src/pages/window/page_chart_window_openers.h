#pragma once

#include "kit/components/chart/chart_window_openers.h"

namespace kw {

// The chart menus' and shortcuts' openers of the windows this terminal has
// built: the order window, the depth window, the settings window, the
// indicator picker and the strategy mount window.
class PageChartWindowOpeners : public ChartWindowOpeners {
 public:
  QCoro::Task<void> showCreateOrder(QObject* context, ObservableValue<double>* currentPrice,
                                    ChartWindowOpenerSymbol chart) override;
  QCoro::Task<void> showDepth(QObject* context, ChartWindowOpenerSymbol chart) override;
  QCoro::Task<void> showMountBlueprint(QObject* context, ChartWindowOpenerSymbol chart, QString interval,
                                       std::optional<QString> chartWindowKey) override;
  QCoro::Task<void> showIndicators(QObject* context, ObservableList<ChartIndicator>* indicators,
                                   std::function<void(const ChartIndicatorOption&)> onToggle) override;
  QCoro::Task<void> openSettings(QString title, int initialTabIndex) override;
};

}  // namespace kw
