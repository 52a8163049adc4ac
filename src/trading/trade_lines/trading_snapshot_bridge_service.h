#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kw {

// How the order service's raw rows of one account compare with the trading
// records built from them: row counts side by side, and the records that lack
// an account key, platform or symbol. Only for diagnostics.
struct TradingSnapshotComparison {
  // The account compared; absent or blank means all accounts.
  std::optional<QString> accountKey{};
  // The account's records: spot open orders, futures open orders and
  // futures positions.
  ValueList spotOpenOrders{};
  ValueList futuresOpenOrders{};
  ValueList futuresPositions{};
  int spotRawCount = 0;
  int futuresOrderRawCount = 0;
  int futuresPositionRawCount = 0;
  int invalidSpotCount = 0;
  int invalidFuturesOrderCount = 0;
  int invalidFuturesPositionCount = 0;
  // The first invalid records ("scope:identity"), at most kMaxIssues.
  QStringList issues{};

  static constexpr int kMaxIssues = 6;

  bool hasCountMismatch() const;
  bool isClean() const;
  // One line: scope, the counts, clean and the issues.
  QString toDebugString() const;
};

// Counts changes of the order service's futures and spot lists, so charts
// know when to rebuild their trade lines, and republishes the current
// account's comparison before each count. Needs OrderService registered
// before it; registration fails otherwise.
class TradingSnapshotBridgeService : public Service {
 public:
  static TradingSnapshotBridgeService& to() { return find<TradingSnapshotBridgeService>(); }

  void onInit() override;
  void onClose() override;

  // The futures counter for "FUTURES" (trimmed, any case), else the spot one.
  ObservableValue<int>& versionSignalForMarketType(const QString& type);

  // Raised once per change of the account list or the futures positions or
  // open orders / of the account list or the spot open orders.
  ObservableValue<int>& futuresVersion() { return futuresVersion_; }
  ObservableValue<int>& spotVersion() { return spotVersion_; }
  ObservableValue<std::optional<TradingSnapshotComparison>>& comparison() { return comparison_; }
  ObservableValue<QString>& comparisonText() { return comparisonText_; }

  // The comparison of one account's rows (every account's for an absent or
  // blank key) in the order service's lists.
  static TradingSnapshotComparison compareSnapshot(const std::optional<QString>& accountKey);
  // The same for the logged-in account, else the first enabled one.
  static TradingSnapshotComparison compareCurrentAccountSnapshot();

 private:
  void bindSnapshotSignals();
  void publishCurrentAccountComparison();

  ObservableValue<int> futuresVersion_{0};
  ObservableValue<int> spotVersion_{0};
  ObservableValue<std::optional<TradingSnapshotComparison>> comparison_{};
  ObservableValue<QString> comparisonText_{};
  Lifetime futuresWatcher_;
  Lifetime spotWatcher_;
};

}  // namespace kw
