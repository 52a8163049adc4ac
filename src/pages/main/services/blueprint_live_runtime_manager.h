#pragma once

#include "foundation/service_registry.h"

#include <QString>

namespace kw {

class BlueprintTradeMountService;

// Runs the mounted strategies live; it comes with a later issue. It is made
// with the mount service found in the registry, which outlives it there
// (the registry removes newer entries first).
class BlueprintLiveRuntimeManager : public Service {
 public:
  explicit BlueprintLiveRuntimeManager(BlueprintTradeMountService& mountService) : mountService_(&mountService) {}

  BlueprintTradeMountService& mountService() const { return *mountService_; }

  // Whether a running strategy reads that candle stream and so takes over
  // a closing chart's subscription. No strategy runs yet: never.
  bool retainChartKlineSubscriptionIfRunning(const QString& symbol, const QString& interval,
                                             const QString& marketType) const {
    (void)symbol;
    (void)interval;
    (void)marketType;
    return false;
  }

 private:
  BlueprintTradeMountService* mountService_;
};

}  // namespace kw
