#pragma once

#include "blueprint_core/models/blueprint_document.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

// Brings the chart that shows a mount to its blueprint's interval. It comes
// with the strategy-mount window: until then it answers that it is not
// available and changes no chart.
struct BlueprintTradeMountIntervalSyncOptions {
  bool allowFallbackWithoutSource = false;
  QString sourceChartInterval{};
  QString sourceChartWindowKey{};
  QString sourceWindowId{};
};

class BlueprintTradeMountChartIntervalSync {
 public:

  // True when a chart was brought to the interval.
  static QCoro::Task<bool> syncForDocument(BlueprintDocumentPtr document, QString marketType, QString symbol,
                                           BlueprintTradeMountIntervalSyncOptions options = {});
};

}  // namespace kw
