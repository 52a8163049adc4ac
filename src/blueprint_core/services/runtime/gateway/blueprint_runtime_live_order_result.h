#pragma once
// The gateway's answer to one live order operation.
#include "foundation/value.h"
#include <QString>

namespace kw::runtime {

struct BlueprintRuntimeLiveOrderResult {
  bool accepted = false;
  // "LIVE_ACCEPTED", "LIVE_REJECTED", "LIVE_SKIPPED", "LIVE_CANCELLED" or
  // "LIVE_TPSL_UPDATED".
  QString status;
  QString reason;  // shown to users, already translated
  QString requestId;
  Value raw;  // the order service's raw answer (a map), or null

  // Not accepted, "LIVE_REJECTED", nothing sent.
  static BlueprintRuntimeLiveOrderResult rejected(const QString& reason);
  // The quantity the exchange layer sent: the raw answer's
  // "normalizedQuantity", else its "bybitAdjustedQty", when above 0;
  // `asked` otherwise.
  double sentQuantityOr(double asked) const;
};

}  // namespace kw::runtime
