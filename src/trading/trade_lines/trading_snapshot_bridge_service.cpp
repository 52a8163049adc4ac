#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include "common/utils/general_utils.h"
#include "common/values/app_constants.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "trading/trade_lines/trading_snapshot.h"

namespace kw {
namespace {

QString recordSymbol(const Value& row) {
  const QString raw = OrderRows::firstText(row, {"rawSymbol", "symbol"});
  return GeneralUtils::normalizeSymbolPair(Value(raw));
}

// One line naming a record, for the comparison's issues.
QString describeIdentity(const Value& row, bool isPosition, const QString& marketType) {
  if (isPosition) return UnifiedPosition::fromRaw(row).debugDescribeIdentity();
  const OrderMarketType market =
      marketType == QLatin1String("futures") ? OrderMarketType::futures : OrderMarketType::spot;
  return UnifiedOrder::fromRaw(row, market).debugDescribeIdentity();
}

bool isInvalidRecord(const Value& row) {
  return OrderRows::text(row.value(QStringLiteral("accountKey"))).trimmed().isEmpty() ||
         OrderRows::upperText(row.value(QStringLiteral("platform"))).isEmpty() || recordSymbol(row).isEmpty();
}

int countInvalidRecords(const ValueList& records, const QString& scope, bool isPosition, const QString& marketType,
                        QStringList& issues) {
  int invalid = 0;
  for (const Value& row : records) {
    if (!isInvalidRecord(row)) continue;
    ++invalid;
    if (issues.size() < TradingSnapshotComparison::kMaxIssues) {
      issues.push_back(scope + u':' + describeIdentity(row, isPosition, marketType));
    }
  }
  return invalid;
}

ValueList filterRawByAccount(const ObservableList<Value>& list, const QString& accountKey) {
  ValueList out;
  for (const Value& row : list.items()) {
    if (accountKey.isEmpty() || OrderRows::text(row.value(QStringLiteral("accountKey"))).trimmed() == accountKey) {
      out.push_back(row.shallowCopy());
    }
  }
  return out;
}

}  // namespace

bool TradingSnapshotComparison::hasCountMismatch() const {
  return spotRawCount != static_cast<int>(spotOpenOrders.size()) ||
         futuresOrderRawCount != static_cast<int>(futuresOpenOrders.size()) ||
         futuresPositionRawCount != static_cast<int>(futuresPositions.size());
}

bool TradingSnapshotComparison::isClean() const {
  return !hasCountMismatch() && invalidSpotCount == 0 && invalidFuturesOrderCount == 0 &&
         invalidFuturesPositionCount == 0;
}

QString TradingSnapshotComparison::toDebugString() const {
  const QString key = accountKey.value_or(QString()).trimmed();
  const auto n = [](qsizetype v) { return QString::number(v); };
  return QStringLiteral("[TradingSnapshot][compare] scope=") + (key.isEmpty() ? QStringLiteral("all-accounts") : key) +
         QStringLiteral(" spotRaw=") + n(spotRawCount) + QStringLiteral(" spotUnified=") +
         n(static_cast<qsizetype>(spotOpenOrders.size())) + QStringLiteral(" invalidSpot=") + n(invalidSpotCount) +
         QStringLiteral(" futuresOrderRaw=") + n(futuresOrderRawCount) + QStringLiteral(" futuresOrderUnified=") +
         n(static_cast<qsizetype>(futuresOpenOrders.size())) + QStringLiteral(" invalidFuturesOrder=") +
         n(invalidFuturesOrderCount) + QStringLiteral(" futuresPositionRaw=") + n(futuresPositionRawCount) +
         QStringLiteral(" futuresPositionUnified=") + n(static_cast<qsizetype>(futuresPositions.size())) +
         QStringLiteral(" invalidFuturesPosition=") + n(invalidFuturesPositionCount) + QStringLiteral(" clean=") +
         (isClean() ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" issues=") +
         (issues.isEmpty() ? QStringLiteral("none") : issues.join(QStringLiteral(" | ")));
}

void TradingSnapshotBridgeService::onInit() {
  // Throws ServiceNotFound when the order service is missing.
  (void)find<OrderService>();
  bindSnapshotSignals();
}

void TradingSnapshotBridgeService::onClose() {
  futuresWatcher_.release();
  spotWatcher_.release();
}

ObservableValue<int>& TradingSnapshotBridgeService::versionSignalForMarketType(const QString& type) {
  return type.trimmed().toUpper() == QLatin1String("FUTURES") ? futuresVersion_ : spotVersion_;
}

TradingSnapshotComparison TradingSnapshotBridgeService::compareSnapshot(const std::optional<QString>& accountKey) {
  TradingSnapshotComparison out;
  out.accountKey = accountKey;
  OrderService* orders = tryFind<OrderService>();
  if (!orders) return out;
  const QString key = accountKey.value_or(QString()).trimmed();
  const ValueList spotRaw = filterRawByAccount(orders->spotOpenOrders, key);
  const ValueList futuresOrderRaw = filterRawByAccount(orders->futuresOpenOrders, key);
  const ValueList futuresPositionRaw = filterRawByAccount(orders->futuresPositions, key);
  out.spotRawCount = static_cast<int>(spotRaw.size());
  out.futuresOrderRawCount = static_cast<int>(futuresOrderRaw.size());
  out.futuresPositionRawCount = static_cast<int>(futuresPositionRaw.size());
  // The account's trading records are its rows as the lists hold them.
  out.spotOpenOrders = spotRaw;
  out.futuresOpenOrders = futuresOrderRaw;
  out.futuresPositions = futuresPositionRaw;
  out.invalidSpotCount = countInvalidRecords(out.spotOpenOrders, QStringLiteral("spot-open-order"), false,
                                             QStringLiteral("spot"), out.issues);
  out.invalidFuturesOrderCount = countInvalidRecords(out.futuresOpenOrders, QStringLiteral("futures-open-order"),
                                                     false, QStringLiteral("futures"), out.issues);
  out.invalidFuturesPositionCount = countInvalidRecords(out.futuresPositions, QStringLiteral("futures-position"),
                                                        true, QStringLiteral("futures"), out.issues);
  return out;
}

TradingSnapshotComparison TradingSnapshotBridgeService::compareCurrentAccountSnapshot() {
  return compareSnapshot(OrderService::resolveCurrentLoginAccountKey());
}

void TradingSnapshotBridgeService::publishCurrentAccountComparison() {
  TradingSnapshotComparison current = compareCurrentAccountSnapshot();
  const QString text = current.toDebugString();
  comparison_.set(std::move(current));
  comparisonText_.set(text);
}

void TradingSnapshotBridgeService::bindSnapshotSignals() {
  futuresWatcher_.release();
  spotWatcher_.release();
  OrderService& orders = find<OrderService>();
  const auto futuresChanged = [this](const std::vector<Value>&) {
    publishCurrentAccountComparison();
    futuresVersion_.set(futuresVersion_.current() + 1);
  };
  const auto spotChanged = [this](const std::vector<Value>&) {
    publishCurrentAccountComparison();
    spotVersion_.set(spotVersion_.current() + 1);
  };
  AppConstants::apiAccount().changes(futuresChanged, futuresWatcher_);
  orders.futuresPositions.changes(futuresChanged, futuresWatcher_);
  orders.futuresOpenOrders.changes(futuresChanged, futuresWatcher_);
  AppConstants::apiAccount().changes(spotChanged, spotWatcher_);
  orders.spotOpenOrders.changes(spotChanged, spotWatcher_);
  publishCurrentAccountComparison();
}

}  // namespace kw
