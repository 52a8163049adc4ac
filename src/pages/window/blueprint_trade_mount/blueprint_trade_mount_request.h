#pragma once

#include "blueprint_core/models/blueprint_document.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

class BlueprintController;

// The chart a blueprint is mounted on: its window key, interval, market
// type ("spot" or "futures") and symbol (upper case, without "-", "/" and
// "_").
struct BlueprintMountTarget {
  QString chartWindowKey;
  QString interval;
  QString marketType;
  QString symbol;

  bool operator==(const BlueprintMountTarget&) const = default;
};

// Trimmed, upper case, without "-", "/" and "_".
QString normalizeMountSymbol(const QString& symbol);
// "spot" when the text reads spot in any case, else "futures".
QString normalizeMountMarketType(const QString& marketType);
// Whether the blueprint's market scope allows the market.
bool blueprintSupportsMountMarket(const BlueprintDocument& document, const QString& marketType);

// What the mount window is asked to open with.
struct BlueprintTradeMountWindowRequest {
  QString blueprintId;
  QString parentWindowId;                      // empty in the main window
  std::optional<BlueprintMountTarget> target;  // the chart preset, if any
  QPointer<QObject> context;
};
// Opens the mount window for a request; by default the mount dialog's.
using BlueprintTradeMountWindowOpener = std::function<QCoro::Task<void>(BlueprintTradeMountWindowRequest)>;
QCoro::Task<void> openBlueprintTradeMountWindow(BlueprintTradeMountWindowRequest request);

// The chart to preset, looked up once the blueprint has compiled; none
// when it is empty or answers none.
using BlueprintMountTargetResolver = std::function<std::optional<BlueprintMountTarget>()>;

// Mounting a blueprint from a screen: without an editor nothing happens;
// else it compiles the blueprint for mounting (the editor reports a
// failure) and, while the view is still there, asks for the mount window
// under the view's window with the resolved chart as preset.
QCoro::Task<void> requestBlueprintTradeMount(QPointer<QWidget> view, BlueprintController* editor, QString blueprintId,
                                             BlueprintMountTargetResolver target,
                                             BlueprintTradeMountWindowOpener opener = {});

}  // namespace kw
