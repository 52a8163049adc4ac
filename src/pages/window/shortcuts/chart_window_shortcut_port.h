#pragma once

#include "foundation/service_registry.h"
#include "trading/chart_window/chart_window_model.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

// How the window shortcuts reach a detached chart window. The window
// registers one under the tag "chart_window_" followed by its window id,
// beside its controller, and removes it when the window closes. It must be
// registered as this type: put<ChartWindowShortcutPort>(...).
class ChartWindowShortcutPort : public Service {
 public:
  static QString tagFor(const QString& windowId) { return QStringLiteral("chart_window_") + windowId; }

  // The window's chart.
  virtual ChartWindowModel& chart() = 0;
  // Reloads the window's candles; a failed load reaches the caller.
  virtual QCoro::Task<void> refreshChartData() = 0;
};

}  // namespace kw
