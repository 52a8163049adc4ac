#pragma once

// Live trading of a step's order intents. The guards keep a running
// strategy from repeating or oversizing orders and from trading on prices
// nobody quoted; every intent that passes goes to the gateway alone, its
// answer awaited before the next intent is looked at, so the counters and
// marks written for one are seen by the next. Nothing is filled or booked
// here: live positions come from the account.

#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_service.h"
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "blueprint_core/services/runtime/matching/runtime_simulated_matcher.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

namespace kw::runtime {

class BlueprintRuntimeChartExtension;

class RuntimeLiveMatcher {
 public:
  // Newest "live.request.<intent id>" keys kept in the state.
  static constexpr qsizetype kKeptRequestIds = 500;
  // Largest distance of an open's reference price from the quoted price,
  // as a fraction of the quoted price (the catalog's largest price offset).
  static constexpr double kMaxReferenceDeviation = 0.10;

  // Both must outlive the matcher.
  RuntimeLiveMatcher(const BlueprintRuntimeGatewayService& gateway, const BlueprintRuntimeChartExtension& chart);

  // One returned intent per input intent, but full closes dropped while the
  // symbol's close mark stands; the pnl delta is always 0, as nothing fills
  // here. Changes `state` in place. A gateway call that throws comes back as its
  // intent's "LIVE_REJECTED", so a step that sent orders always returns
  // with their bookkeeping written. `syntheticPriceSymbols` are the symbols
  // whose prices the step had to invent: no open trades on them. The
  // referenced context, snapshot and state must outlive the task.
  QCoro::Task<RuntimeMatchResult> matchOrderIntentsLive(const BlueprintRuntimeGatewayContext& context,
                                                        std::vector<BlueprintRuntimeOrderIntent> intents,
                                                        const BlueprintRuntimeMarketSnapshot& snapshot,
                                                        qint64 stepTimeMs, Value& state,
                                                        QStringList syntheticPriceSymbols) const;

  // --- the position the account holds ---

  // The account's position map when it is the symbol's (or names none) and
  // holds a quantity; else one built from the state's position keys; empty
  // when neither shows an open position.
  static Value resolveLivePositionSnapshot(const BlueprintRuntimeMarketSnapshot& snapshot, const Value& state,
                                           const QString& symbol);
  // Above 0 long, below 0 short, 0 none.
  static double resolveLivePositionQty(const Value& position);
  static bool isShortLivePosition(const Value& position, double signedQty);
  // {"reason"} when no protection can be set, else {"takeProfitPrice",
  // "stopLossPrice" (each a real or null, not both null), "positionSide"}.
  static Value resolveLiveTpSlRequest(const Value& extra, const BlueprintRuntimeMarketSnapshot& snapshot,
                                      const Value& state, const QString& symbol, double referencePrice);

  // --- guards and marks ---

  // The local calendar date "YYYY-MM-DD" of the daily order counter.
  static QString liveOrderCounterDay(qint64 timeMs);
  // The gateway's answer says there was no position to close.
  static bool isLiveNoPositionCloseResult(const BlueprintRuntimeLiveOrderResult& result);
  static bool shouldSubmitLiveOpenOrderAsQuote(const Value& extra, bool isOpen);
  // After an accepted full close: flat position keys and the close mark.
  static void markLiveCloseAcceptedInRuntimeState(Value& state, const QString& symbol);
  static QString liveNoPositionCloseKey(const QString& symbol);
  // Stores the request id and drops the oldest request keys beyond the cap.
  static void storeLiveRequestId(Value& state, const QString& intentId, const QString& requestId);

 private:
  const BlueprintRuntimeGatewayService& gateway_;
  const BlueprintRuntimeChartExtension& chart_;
};

}  // namespace kw::runtime
