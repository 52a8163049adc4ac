#pragma once
// The runtime-state keys that keep a mount restored at start-up from
// repeating its start-up events: the start event, timers and the bar
// buckets that already passed before the application closed.
#include "blueprint_core/models/blueprint_document.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

class BlueprintLiveRuntimeManagerRestore {
 public:
  static inline const QString kPendingDecision = QStringLiteral("runtime.restore.pendingOnStartDecision");
  static inline const QString kDecision = QStringLiteral("runtime.restore.onStartDecision");
  static inline const QString kSkipInitialOnStart = QStringLiteral("runtime.restore.skipInitialOnStart");
  static inline const QString kSuppressedBarEvents =
      QStringLiteral("runtime.restore.suppressedInitialBarEventCount");
  static inline const QString kStartFired = QStringLiteral("event.start.fired");

  // What the start-event decision of a restored live futures run reads.
  struct DecisionInputs {
    bool hasOrderService = false;
    bool futures = false;
    QString symbol;      // the mount's symbol, as stored
    QString accountKey;  // the binding's
    QString accountPlatform;
    ValueList positions;  // the order service's futures position rows
  };

  // A live futures run decides about its start event at its first step;
  // any other run never fires it again. Timer and bar nodes of the top-level
  // graph start from `nowMs`.
  static void primeStartupRestore(bool liveFutures, const BlueprintDocument& document, const QString& interval,
                                  qint64 nowMs, Value& state);

  // "skip_order_service_unavailable", "skip_non_futures",
  // "skip_missing_symbol", "skip_missing_live_account",
  // "skip_has_position" or "allow_no_position".
  static QString resolveOnStartDecision(const DecisionInputs& inputs);

  // Acts only while a decision is pending: records it, and unless it allows
  // the start event, holds the restored bar events back to their next bucket.
  static void prepareOnStartDecision(const DecisionInputs& inputs, qint64 nowMs, Value& state);

  // Moves the bar buckets primed for restored nodes to the current bucket;
  // the number moved.
  static qint64 suppressBarEventsForCurrentBucket(qint64 nowMs, Value& state);
};

}  // namespace kw
