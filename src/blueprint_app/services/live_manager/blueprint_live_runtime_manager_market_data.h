#pragma once
// Market data around the running mounts: candle subscriptions a closing
// chart hands over while a mount trades its symbol (kept open in the hub and
// given back once no running mount needs them), the candles of a matching
// open chart copied into a step's state, the binding keys every step starts
// from, and the market summary of a step.
#include "blueprint_app/models/blueprint_trade_mount.h"
#include "blueprint_app/services/gateway/blueprint_live_runtime_market_data_services.h"
#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

// The candle stream a chart or a mount reads, in normalised texts.
struct BlueprintKlineBinding {
  QString interval;  // lower case, "15m" when empty; "1M" stays the month
  BlueprintTradeMountMarketType marketType = BlueprintTradeMountMarketType::futures;
  QString symbol;  // compact and upper case ("BTCUSDT"), never empty

  bool operator==(const BlueprintKlineBinding&) const = default;
};

// Chart subscriptions of one stream the manager now holds.
struct BlueprintRetainedKlineSubscription {
  int count = 1;  // references given back by one unsubscribe each
  BlueprintKlineBinding binding;

  bool operator==(const BlueprintRetainedKlineSubscription&) const = default;
};

class BlueprintLiveRuntimeManagerMarketData {
 public:
  using Services = BlueprintLiveRuntimeMarketDataServices;

  // The registry view by default.
  explicit BlueprintLiveRuntimeManagerMarketData(std::shared_ptr<const Services> services = {});

  // ---- Normalised texts ------------------------------------------------------
  static QString normalizeKlineInterval(const QString& interval);
  // "spot" (any case, trimmed) is spot; everything else futures.
  static BlueprintTradeMountMarketType normalizeKlineMarketType(const QString& marketType);
  static QString normalizeKlineSymbol(const QString& symbol);
  // "futures|BTCUSDT|15m".
  static QString klineSubscriptionKey(const BlueprintKlineBinding& binding);
  static std::optional<BlueprintKlineBinding> klineBindingForSubscription(const QString& interval,
                                                                          const QString& marketType,
                                                                          const QString& symbol);
  static std::optional<BlueprintKlineBinding> klineBindingForMount(const BlueprintTradeMount& mount,
                                                                   const BlueprintTradeRuntimeBinding& binding);

  // ---- Chart candles -----------------------------------------------------------
  static bool isChartWindowForBinding(const BlueprintRuntimeChartWindow& window,
                                      const BlueprintKlineBinding& binding);
  // The matching panel with candles: the one under the active key, else
  // the board's active one, else the last in board order.
  static std::optional<BlueprintRuntimeChartWindow> resolveChartWindow(
      const std::vector<BlueprintRuntimeChartWindow>& windows, const QString& activeKey,
      const BlueprintKlineBinding& binding);
  // "open", "high", "low", "close", "volume" and "time" in ascending time
  // from the finite candles with a time of 0 or more; null when none is left.
  static Value buildOhlcvPayloadFromChartData(const std::vector<KLineEntity>& candles);
  // Writes the matching chart's series under "market.ohlcv.<symbol>.<interval>"
  // with its source; leaves the state alone when no chart matches, so an
  // earlier step's series stays.
  void attachChartWindowOhlcvSnapshot(const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding,
                                      Value& state) const;

  // ---- Step state ----------------------------------------------------------------
  // The "context." and "risk." keys of the mount's identity and binding.
  static Value runtimeBindingState(const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding,
                                   qint64 leverage);
  // What the state after a step holds of the mount's own candles.
  static Value executionMarketSummary(const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding,
                                      const Value& state);

  // ---- Retained chart subscriptions --------------------------------------------
  // `running`: the candle bindings of the mounts that run now. True when one
  // trades the chart's symbol in its market (on any interval): the caller then
  // leaves its reference to the manager.
  bool retain(const QString& interval, const QString& marketType, const QString& symbol,
              const std::vector<BlueprintKlineBinding>& running);
  // Gives back every record no running mount needs.
  QCoro::Task<void> releaseUnused(std::vector<BlueprintKlineBinding> running);
  QCoro::Task<void> releaseAll();
  // In the order they were first retained.
  const std::vector<BlueprintRetainedKlineSubscription>& retained() const { return retained_; }

 private:
  static bool isNeeded(const BlueprintKlineBinding& binding, const std::vector<BlueprintKlineBinding>& running);
  // Runs after the records left the map and touches no member: the
  // manager may be gone before the hub answers.
  static QCoro::Task<void> release(std::shared_ptr<const Services> services,
                                   std::vector<BlueprintRetainedKlineSubscription> records);

  std::shared_ptr<const Services> services_;
  std::vector<BlueprintRetainedKlineSubscription> retained_;
};

}  // namespace kw
