#pragma once
// Turns a replay's filled order intents into the backtest's trade list:
// openings become records at the top of the list, closings complete the
// open records they close.
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "pages/blueprint/index/blueprint_backtest_records.h"

#include <QString>

#include <vector>

namespace kw {

// What a record takes when its intent does not say: the replay worker
// strips the market and leverage from the intents it delivers, so they come
// from the run's runtime seed.
struct BlueprintOrderRecordContext {
  QString marketType = QStringLiteral("spot");
  double leverage = 1;

  // "context.marketType" and "backtest.leverage" of a replay's runtime state.
  static BlueprintOrderRecordContext fromRuntimeState(const Value& state);
};

class BlueprintOrderRecordReducer {
 public:
  // The one shared instance; the reducer holds no state of its own.
  static const BlueprintOrderRecordReducer& shared();

  void appendOrderRecord(const runtime::BlueprintRuntimeOrderIntent& intent, qint64 barTimeMs,
                         ObservableList<BlueprintOrderRecord>& records,
                         const BlueprintOrderRecordContext& context = {}) const;
  bool shouldRecordOrderIntent(const runtime::BlueprintRuntimeOrderIntent& intent) const;
  BlueprintOrderRecord buildOrderRecord(const runtime::BlueprintRuntimeOrderIntent& intent, qint64 barTimeMs,
                                        const BlueprintOrderRecordContext& context = {}) const;

  // Whether an order's label names an addition to a position.
  static bool matchesAddPositionLabel(const QString& label);

 private:
  void appendCloseRecord(const runtime::BlueprintRuntimeOrderIntent& intent, const BlueprintOrderRecord& close,
                         ObservableList<BlueprintOrderRecord>& records) const;
  static std::vector<size_t> findOpenIndexes(qint64 cycleOpenTimeMs, const std::vector<BlueprintOrderRecord>& records,
                                             const QString& side, const QString& symbol);
  static double resolveGrossPnl(const QString& side, double closePrice, double entryPrice, double qty);
  static QString resolveRemark(qint64 cycleOpenTimeMs, const Value& extra, bool closing, qint64 openTimeMs);
  static qint64 resolveCycleOpenTimeMs(const Value& extra, bool closing, qint64 openTimeMs, qint64 barTimeMs);

 public:
  // The text "futures", "future" or "contract" (trimmed, any case) is
  // futures, anything else spot.
  static QString normalizeMarketType(const Value& value);
  // The number (1 when unreadable) clamped to 1..125.
  static double normalizeLeverage(const Value& value);
};

}  // namespace kw
