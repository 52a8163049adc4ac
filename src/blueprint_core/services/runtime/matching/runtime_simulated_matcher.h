#pragma once

// Fills a backtest or paper step's order intents against simulated prices,
// each once, in the step that produced it: there is no order book and no
// carried order, so a limit that does not fill is reported and forgotten.
// Fills go through the position book and the statistics; every intent comes
// back with a status and a translated reason, nothing here throws.

#include "blueprint_core/services/runtime/blueprint_runtime_diagnostic.h"
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_market_snapshot.h"
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "blueprint_core/services/runtime/runtime_execution_config.h"
#include "foundation/value.h"

#include <QString>

#include <vector>

namespace kw::runtime {

class BlueprintRuntimeChartExtension;

// What a matcher returns: one intent per input intent, in input order, the
// sum of the realised net pnl of the fills, and the step's diagnostics.
struct RuntimeMatchResult {
  std::vector<BlueprintRuntimeOrderIntent> intents;
  double pnlDelta = 0.0;
  std::vector<BlueprintRuntimeDiagnostic> diagnostics;
};

class RuntimeSimulatedMatcher {
 public:
  // Quantities at or below this count as nothing.
  static constexpr double kQtyEpsilon = 1e-7;

  // Matches the intents in order, changing the state's book, cash and
  // statistics, and draws the attached order plots of each fill. Any mode
  // but "backtest" runs as paper. The intents are the matcher's: each
  // result takes its intent's extra map over.
  static RuntimeMatchResult matchOrderIntents(const RuntimeExecutionSettings& settings,
                                              std::vector<BlueprintRuntimeOrderIntent> intents,
                                              const BlueprintRuntimeMarketSnapshot& snapshot, qint64 stepTimeMs,
                                              const QString& runMode, Value& state,
                                              const BlueprintRuntimeChartExtension& chart);

  // "balance", "equity", "realizedPnl", "totalFees", "marketType" and
  // "leverage" as the state holds them now.
  static void attachOrderAccountingSnapshot(Value& extra, const Value& state);
  // A mounted strategy trades its mount's symbol; otherwise the intent's
  // symbol, the context symbol, "BTCUSDT", normalised.
  static QString resolveMatchedRuntimeOrderSymbol(const BlueprintRuntimeOrderIntent& intent, const Value& state);
  // The next bar's open when there is one, else the current bar's, else
  // `fallbackPrice`: a backtest market order fills at the next open.
  static double resolveBacktestMarketExecutionPrice(Value& state, const QString& symbol, double fallbackPrice);
  // The time of the bar resolveBacktestMarketExecutionPrice fills on; after
  // the last bar its time plus the interval.
  static qint64 resolveBacktestExecutionTimeMs(qint64 stepTimeMs, Value& state, const QString& symbol);

  // "place_market" or "place_limit", trimmed, in any case.
  static bool isOpenOrderType(const QString& orderType);
  // Whether an intent's extra carries stop or target settings (a positive
  // number under one of their keys), which no fill places by itself.
  static bool carriesProtection(const Value& extra);
};

}  // namespace kw::runtime
