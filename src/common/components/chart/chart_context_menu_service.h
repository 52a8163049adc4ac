#pragma once

#include "common/utils/app_alert_dialog.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace kw {

class ChartWindowModel;

// The chart's right-click menu and the image export it shares with the
// keyboard. It keeps no state: every call reads the values it is given.
class ChartContextMenuService {
 public:
  // Saves what the chart layer shows as a PNG in a folder the user picks.
  // captureElement is the widget under the chart's capture key (may be
  // null). Completes once the file is written, the choice was cancelled or
  // an alert was shown; it never fails towards the caller.
  static QCoro::Task<void> saveChartAsImageByContext(QObject* captureElement, QString symbol);

  // "chart_" + the symbol with every character other than A-Z, a-z, 0-9,
  // "_" and "-" made "_" + "_" + epochMs + ".png". The sanitising is what
  // keeps the file inside the chosen folder.
  static QString chartImageFileName(const QString& symbol, qint64 epochMs);

 private:
  static QCoro::Task<void> saveChartAsImage(ChartWindowModel& model);
  // Shown in the navigation context, else the overlay context; nothing
  // without either.
  static void showAlertDialog(const QString& messageKey, AppAlertType type, std::optional<QString> title = {});
};

}  // namespace kw
