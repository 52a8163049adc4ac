#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"

#include <QString>

namespace kw {

// Counts changes of the order service's futures and spot lists for the
// current account, so charts know when to rebuild their trade lines. Needs
// OrderService registered before it; registration fails otherwise.
class TradingSnapshotBridgeService : public Service {
 public:
  static TradingSnapshotBridgeService& to() { return find<TradingSnapshotBridgeService>(); }

  void onInit() override;

  // The futures counter for "FUTURES" (trimmed, any case), else the spot one.
  ObservableValue<int>& versionSignalForMarketType(const QString& type);

 private:
  ObservableValue<int> futuresVersion_{0};
  ObservableValue<int> spotVersion_{0};
};

}  // namespace kw
