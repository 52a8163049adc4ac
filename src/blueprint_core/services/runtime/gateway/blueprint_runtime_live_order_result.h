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
};

}  // namespace kw::runtime
