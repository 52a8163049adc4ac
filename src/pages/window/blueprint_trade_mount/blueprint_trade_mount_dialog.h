#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace kw {

// The named arguments of BlueprintTradeMountDialog::show and openWindow.
struct BlueprintTradeMountShowOptions {
  QString blueprintId{};
  std::optional<BlueprintTradeMount> initialMount{};
  int initialTabIndex = 0;
  QString marketType{};
  QString sourceChartInterval{};
  QString sourceChartWindowKey{};
  QString sourceWindowId{};
  QString symbol{};
};
struct BlueprintTradeMountOpenOptions {
  QObject* context = nullptr;
  std::optional<BlueprintTradeMount> initialMount{};
  int initialTabIndex = 0;
  QString preconfirmedReplaceMountId{};
};

// The strategy-mount window's openers. The window is not built yet: both
// answer that it is not available and open nothing.
class BlueprintTradeMountDialog {
 public:
  static QCoro::Task<void> show(QObject* context, BlueprintTradeMountShowOptions options);
  static QCoro::Task<void> openWindow(QString blueprintId, QString marketType, QString parentWindowId,
                                      QString sourceChartInterval, QString sourceChartWindowKey, QString symbol,
                                      BlueprintTradeMountOpenOptions options = {});
};

}  // namespace kw
