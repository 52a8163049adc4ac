#pragma once

#include "common/models/chart_indicator.h"
#include "foundation/observable.h"
#include "kit/components/chart_indicator_option.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kw {

// The chart's symbol as the order and depth windows open for it.
struct ChartWindowOpenerSymbol {
  QString symbol;
  QString marketType;  // "Spot" or "Futures"
  QString mode;        // the contract mode; empty for spot
  QString prefix;
  QString suffix;
};

// The windows that the chart menus and the chart shortcuts open: the order
// window, the depth window, the strategy mount window, the indicator picker
// and the settings window.
// Each screen's issue installs its opener; until then each one fails with
// "... is not available yet", so the command or the menu row fails visibly.
class ChartWindowOpeners {
 public:
  // The settings window's tab of chart settings.
  static constexpr int kChartSettingsTab = 1;

  virtual ~ChartWindowOpeners() = default;

  virtual QCoro::Task<void> showCreateOrder(QObject* context, ObservableValue<double>* currentPrice,
                                            ChartWindowOpenerSymbol chart);
  virtual QCoro::Task<void> showDepth(QObject* context, ChartWindowOpenerSymbol chart);
  // The strategy mount window for the chart; chartWindowKey names a panel
  // of the home board (none for a detached window). sourceWindowId names
  // the window asking when `context` may lie outside it (a shortcut).
  virtual QCoro::Task<void> showMountBlueprint(QObject* context, ChartWindowOpenerSymbol chart, QString interval,
                                               std::optional<QString> chartWindowKey,
                                               std::optional<QString> sourceWindowId);
  // onToggle adds or removes one indicator on that list.
  virtual QCoro::Task<void> showIndicators(QObject* context, ObservableList<ChartIndicator>* indicators,
                                           std::function<void(const ChartIndicatorOption&)> onToggle);
  virtual QCoro::Task<void> openSettings(QString title, int initialTabIndex);

  // Null restores the ones that are not available yet.
  static void install(std::shared_ptr<ChartWindowOpeners> openers);
  static std::shared_ptr<ChartWindowOpeners> current();
};

}  // namespace kw
