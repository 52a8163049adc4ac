#include "pages/main/home/data_list/controller/home_data_list_controller.h"

#include "common/utils/account_key_utils.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "common/values/app_constants.h"
#include "pages/main/home/data_list/controller/spot_history_rows.h"
#include "services/order/order_service.h"
#include "trading/trade_lines/trading_snapshot.h"

#include <cmath>

namespace kw {

namespace {

// Pending values older than this go at the next reconcile, confirmed or not.
constexpr qint64 kPendingSpotTpSlExpiryMs = 15'000;
// A pending value the live row agrees with stays this long, so a push that
// still carries the old leg cannot take the new one off the screen.
constexpr qint64 kPendingSpotTpSlConfirmedAgeMs = 4'000;
// A pending value no current row carries goes after this.
constexpr qint64 kPendingSpotTpSlOrphanMs = 1'500;
constexpr double kPriceTolerance = 1e-8;
constexpr double kRemainingEpsilon = 1e-8;

// A row value as trimmed text; absent and null read as "".
QString text(const Value& row, const QString& key) {
  const Value v = row.value(key);
  return v.isNull() ? QString() : value_readers::valueText(v).trimmed();
}

Value firstPresent(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value v = row.value(QString::fromLatin1(key));
    if (!v.isNull()) return v;
  }
  return {};
}

QString eightDecimals(const Value& value) {
  const double n = HomeDataListController::asNum(value);
  return n > 0 ? QString::number(n, 'f', 8) : QStringLiteral("0");
}

// The row a pending TP/SL value is filed under: a display row's source row
// (the order or merged group it was made from), else the row itself, so the
// cells, the dialog and the reconcile all reach the same key.
Value pendingKeyRow(const Value& row) {
  const Value source = row.value(QStringLiteral("sourceRow"));
  return source.isMap() ? source : row;
}

QString pendingKeyOf(const Value& row) {
  return HomeDataListController::buildSpotOpenOrderTpSlKey(pendingKeyRow(row));
}

bool olderThan(const QHash<QString, qint64>& setAt, const QString& key, qint64 now, qint64 ageMs) {
  return now - setAt.value(key, 0) > ageMs;
}

}  // namespace

// ---- Spot open orders, cancels and assets ---------------------------------------

ValueList HomeDataListController::buildCurrentSpotOpenOrderRows() const {
  return FuturesOpenOrderPipeline::cloneSnapshotRows(buildCurrentTradingSnapshot().spotOpenOrders());
}

QString HomeDataListController::buildSpotCancelKey(const Value& row) {
  QString pair = text(row, QStringLiteral("rawSymbol"));
  if (pair.isEmpty()) pair = text(row, QStringLiteral("symbol"));
  QString key = text(row, QStringLiteral("accountKey")) + QLatin1Char('|') + pair.toUpper();
  static const std::pair<const char*, const char*> kIdentities[] = {
      {"groupKey", "|group:"}, {"orderId", "|orderId:"}, {"clientOrderId", "|clientOrderId:"}, {"algoId", "|algoId:"}};
  for (const auto& [name, prefix] : kIdentities) {
    const QString identity = text(row, QString::fromLatin1(name));
    if (!identity.isEmpty()) return key + QLatin1String(prefix) + identity;
  }
  return key;
}

bool HomeDataListController::isSpotOrderCanceling(const Value& row) const {
  return cancelingSpotOrderKeys_.current().contains(buildSpotCancelKey(row));
}

void HomeDataListController::setSpotOrderCanceling(const Value& row, bool canceling) {
  const QString key = buildSpotCancelKey(row);
  if (cancelingSpotOrderKeys_.current().contains(key) == canceling) return;
  cancelingSpotOrderKeys_.update([&](QSet<QString>& keys) {
    if (canceling) {
      keys.insert(key);
    } else {
      keys.remove(key);
    }
  });
}

double HomeDataListController::resolveDisplayTpForSpotOpenOrder(const Value& row, double live) const {
  const QHash<QString, double>& pending = pendingSpotOpenOrderTpByKey_.current();
  if (pending.isEmpty()) return live;
  const auto found = pending.constFind(pendingKeyOf(row));
  return found == pending.constEnd() ? live : *found;
}

double HomeDataListController::resolveDisplaySlForSpotOpenOrder(const Value& row, double live) const {
  const QHash<QString, double>& pending = pendingSpotOpenOrderSlByKey_.current();
  if (pending.isEmpty()) return live;
  const auto found = pending.constFind(pendingKeyOf(row));
  return found == pending.constEnd() ? live : *found;
}

void HomeDataListController::scheduleReconcilePendingSpotOpenOrderTpSl(const ValueList& rows) {
  if (closed_) return;
  if (pendingSpotOpenOrderTpByKey_.current().isEmpty() && pendingSpotOpenOrderSlByKey_.current().isEmpty()) return;
  if (pendingSpotOpenOrderTpSlReconcileScheduled_) return;
  pendingSpotOpenOrderTpSlReconcileScheduled_ = true;
  ValueList copies;
  copies.reserve(rows.size());
  for (const Value& row : rows) copies.push_back(row.isMap() ? row.shallowCopy() : Value::map());
  scheduler().post([this, guard = lifetime_.guard(), copies = std::move(copies)] {
    if (!guard) return;
    pendingSpotOpenOrderTpSlReconcileScheduled_ = false;
    if (!closed_) reconcilePendingSpotOpenOrderTpSl(copies);
  });
}

void HomeDataListController::reconcilePendingSpotOpenOrderTpSl(const ValueList& rows) {
  if (pendingSpotOpenOrderTpByKey_.current().isEmpty() && pendingSpotOpenOrderSlByKey_.current().isEmpty()) return;
  const qint64 now = clock().nowMs();
  QSet<QString> dropTp;
  QSet<QString> dropSl;
  const auto expire = [now](const QHash<QString, double>& pending, const QHash<QString, qint64>& setAt,
                            QSet<QString>& drop) {
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
      if (olderThan(setAt, it.key(), now, kPendingSpotTpSlExpiryMs)) drop.insert(it.key());
    }
  };
  expire(pendingSpotOpenOrderTpByKey_.current(), pendingSpotOpenOrderTpSetAt_, dropTp);
  expire(pendingSpotOpenOrderSlByKey_.current(), pendingSpotOpenOrderSlSetAt_, dropSl);

  const auto confirm = [now](const QHash<QString, double>& pending, const QHash<QString, qint64>& setAt,
                             const QString& key, double live, QSet<QString>& drop) {
    const auto found = pending.constFind(key);
    if (found == pending.constEnd() || std::abs(*found - live) > kPriceTolerance) return;
    const qint64 at = setAt.value(key, 0);
    if (at <= 0 || now - at >= kPendingSpotTpSlConfirmedAgeMs) drop.insert(key);
  };
  QSet<QString> seen;
  for (const Value& row : rows) {
    const Value source = pendingKeyRow(row);
    const QString key = buildSpotOpenOrderTpSlKey(source);
    if (key.trimmed().isEmpty()) continue;
    seen.insert(key);
    confirm(pendingSpotOpenOrderTpByKey_.current(), pendingSpotOpenOrderTpSetAt_, key,
            asNum(source.value(QStringLiteral("takeProfitPrice"))), dropTp);
    confirm(pendingSpotOpenOrderSlByKey_.current(), pendingSpotOpenOrderSlSetAt_, key,
            asNum(source.value(QStringLiteral("stopLossPrice"))), dropSl);
  }

  const auto orphan = [&seen, now](const QHash<QString, double>& pending, const QHash<QString, qint64>& setAt,
                                   QSet<QString>& drop) {
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
      if (!seen.contains(it.key()) && olderThan(setAt, it.key(), now, kPendingSpotTpSlOrphanMs)) drop.insert(it.key());
    }
  };
  orphan(pendingSpotOpenOrderTpByKey_.current(), pendingSpotOpenOrderTpSetAt_, dropTp);
  orphan(pendingSpotOpenOrderSlByKey_.current(), pendingSpotOpenOrderSlSetAt_, dropSl);

  // One change per map, so the cells redraw once for the whole pass.
  const auto drop = [](ObservableValue<QHash<QString, double>>& pending, QHash<QString, qint64>& setAt,
                       const QSet<QString>& keys) {
    if (keys.isEmpty()) return;
    for (const QString& key : keys) setAt.remove(key);
    pending.update([&](QHash<QString, double>& m) {
      for (const QString& key : keys) m.remove(key);
    });
  };
  drop(pendingSpotOpenOrderTpByKey_, pendingSpotOpenOrderTpSetAt_, dropTp);
  drop(pendingSpotOpenOrderSlByKey_, pendingSpotOpenOrderSlSetAt_, dropSl);
}

ValueList HomeDataListController::resolveCurrentLoginSpotAssetRows() const {
  const std::optional<Value> account = resolveCurrentLoginAccount();
  if (!account) return {};
  return SpotHistoryRows::assetRows(*account);
}

double HomeDataListController::resolveSpotOpenOrderRemainingQty(const Value& row) {
  const double quantity = asNum(row.value(QStringLiteral("qty")));
  Value executed = row.value(QStringLiteral("executedQty"));
  if (executed.isNull()) executed = row.value(QStringLiteral("filledQty"));
  const double left = quantity - asNum(executed);
  return std::isfinite(left) && left > kRemainingEpsilon ? left : 0;
}

std::optional<OrderAccount> HomeDataListController::resolveSpotOrderAccountByKey(const QString& accountKey) {
  if (accountKey.trimmed().isEmpty()) return std::nullopt;
  // The credentials stay secret values end to end: they print as "***" and
  // are revealed only into the secret text the request signs with.
  for (const Value& account : AppConstants::apiAccount().items()) {
    if (AccountKeyUtils::matchesAccount(account, accountKey)) return OrderService::toOrderAccount(accountKey, account);
  }
  return std::nullopt;
}

// ---- Pending spot take-profit / stop-loss -----------------------------------

QString HomeDataListController::buildSpotOpenOrderTpSlKey(const Value& row) {
  Value symbol = row.value(QStringLiteral("rawSymbol"));
  if (symbol.isNull()) symbol = row.value(QStringLiteral("symbol"));
  const QString pair = symbol.isNull() ? QString() : GeneralUtils::normalizeSymbolPair(symbol);
  const QString bar = QStringLiteral("|");
  return resolveRowAccountKey(row) + bar + pair + bar + text(row, QStringLiteral("side")).toUpper() + bar +
         text(row, QStringLiteral("type")).toUpper() + bar + text(row, QStringLiteral("planType")) +
         QStringLiteral("|p:") + eightDecimals(firstPresent(row, {"price", "orderPrice", "orderPx", "ordPx", "px"})) +
         QStringLiteral("|q:") + eightDecimals(firstPresent(row, {"qty", "size", "newSize", "baseQty"}));
}

void HomeDataListController::setPendingSpotOpenOrderTpSl(const Value& row, std::optional<double> tp,
                                                         std::optional<double> sl) {
  const QString key = pendingKeyOf(row);
  const qint64 now = clock().nowMs();
  if (tp) {
    pendingSpotOpenOrderTpSetAt_.insert(key, now);
    pendingSpotOpenOrderTpByKey_.update([&](QHash<QString, double>& m) { m.insert(key, *tp); });
  }
  if (sl) {
    pendingSpotOpenOrderSlSetAt_.insert(key, now);
    pendingSpotOpenOrderSlByKey_.update([&](QHash<QString, double>& m) { m.insert(key, *sl); });
  }
}

void HomeDataListController::clearPendingSpotOpenOrderTpSl(const Value& row, bool clearTp, bool clearSl) {
  const QString key = pendingKeyOf(row);
  if (clearTp) {
    pendingSpotOpenOrderTpSetAt_.remove(key);
    if (pendingSpotOpenOrderTpByKey_.current().contains(key)) {
      pendingSpotOpenOrderTpByKey_.update([&](QHash<QString, double>& m) { m.remove(key); });
    }
  }
  if (clearSl) {
    pendingSpotOpenOrderSlSetAt_.remove(key);
    if (pendingSpotOpenOrderSlByKey_.current().contains(key)) {
      pendingSpotOpenOrderSlByKey_.update([&](QHash<QString, double>& m) { m.remove(key); });
    }
  }
}

}  // namespace kw
