#pragma once

#include "blueprint_core/models/blueprint_document.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

class ChartWindowController;

// Where the chart that shows a mount is looked for: a detached chart
// window by its window id, else a panel of the home board by its key
// (or, with the fallback, any panel of the mount's symbol and market).
struct BlueprintTradeMountIntervalSyncOptions {
  bool allowFallbackWithoutSource = false;
  QString sourceChartInterval{};
  QString sourceChartWindowKey{};
  QString sourceWindowId{};
};

// What the home board's search reads of one panel.
struct BlueprintMountHomeChart {
  QString key;
  QString symbol;
  QString marketType;
  QString interval;
};

// Puts the chart that shows a mount on the candle interval its blueprint
// declares. It changes the interval through the chart's owner (the chart
// window's controller or the home board) and keeps nothing itself.
class BlueprintTradeMountChartIntervalSync {
 public:
  // True when the source chart was found and is on, or was switched to,
  // the blueprint's interval; a detached window counts once its
  // controller is found, even when switching it failed.
  static QCoro::Task<bool> syncForDocument(BlueprintDocumentPtr document, QString marketType, QString symbol,
                                           BlueprintTradeMountIntervalSyncOptions options = {});

  // The metadata's "interval", else the "interval" of its "execution"
  // map, trimmed and lower-cased; "" when neither holds one.
  static QString resolveBlueprintMountInterval(const BlueprintDocument& document);
  // Both non-empty and equal once trimmed and lower-cased.
  static bool isSameBlueprintMountInterval(const QString& a, const QString& b);
  // The index of the home panel that shows the mount: the one with the
  // source key; else the active panel when it shows the mount's symbol and
  // market; else the first panel of that symbol and market (with the
  // fallback or without a source interval), or the first of them on the
  // source interval. None when no panel qualifies.
  static std::optional<size_t> findHomeSourceChart(bool allowFallback, const std::vector<BlueprintMountHomeChart>& panels,
                                                   const QString& activeKey, const QString& marketType,
                                                   const QString& sourceInterval, const QString& sourceKey,
                                                   const QString& symbol);

 private:
  // False when no chart window has that id.
  static QCoro::Task<bool> syncStandaloneSourceChartInterval(QString interval, QString windowId);
  static void syncStandaloneChartWindowEntryInterval(ChartWindowController& controller, const QString& interval,
                                                     const QString& windowId);
  static bool syncHomeSourceChartInterval(bool allowFallback, const QString& interval, const QString& marketType,
                                          const QString& sourceInterval, const QString& sourceKey,
                                          const QString& symbol);
};

}  // namespace kw
