// OrderService: take profits and stop losses waiting for a Binance futures
// conditional entry order to fill, shown on that order's row meanwhile.
#include "common/services/order/order_rows.h"
#include "common/services/order/order_service.h"
#include "common/services/order/order_trade_line_rows.h"
#include "common/utils/general_utils.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"

#include <algorithm>

namespace kw {

namespace {

constexpr qint64 kPendingRecordLifetimeMs = 86'400'000;

QString trimmedText(const Value& row, const char* key) {
  return OrderRows::text(row.value(QString::fromLatin1(key))).trimmed();
}

QString normalizedSymbol(const QString& symbol) { return GeneralUtils::normalizeSymbolPair(Value(symbol)).toUpper(); }

}  // namespace

bool OrderService::matchesPendingBinanceTriggeredTpSlMainOrder(const Value& row,
                                                               const PendingBinanceFuturesTriggeredTpSl& record) {
  const QString symbol = normalizedSymbol(OrderRows::text(row.value(QStringLiteral("symbol"))));
  if (symbol.isEmpty() || symbol != record.symbol) return false;
  const QString clientAlgoId = trimmedText(row, "clientAlgoId");
  const QString clientOrderId = trimmedText(row, "clientOrderId");
  if (record.matchesMainOrder(trimmedText(row, "algoId"), clientAlgoId, clientOrderId, trimmedText(row, "orderId"))) {
    return true;
  }
  const QString group = OrderRows::resolveOrderGroupKey(row);
  if (!group.isEmpty() && group == record.groupId) return true;
  // The entry's own client id names the group before the exchange's ids are
  // known.
  const QString clientId = clientAlgoId.isEmpty() ? clientOrderId : clientAlgoId;
  return !record.groupId.isEmpty() && clientId == record.groupId + QStringLiteral("_main");
}

ValueList OrderService::decoratePendingBinanceTriggeredTpSlOpenOrders(const QString& accountKey,
                                                                      const ValueList& rows) const {
  const auto records = pendingBinanceTriggeredTpSlByAccount_.constFind(accountKey);
  const bool none = records == pendingBinanceTriggeredTpSlByAccount_.cend() || records->empty();
  ValueList out;
  out.reserve(rows.size());
  for (const Value& row : rows) {
    Value& copy = out.emplace_back(row.shallowCopy());
    if (none) continue;
    if (OrderRows::upperText(row.value(QStringLiteral("platform"))) != QLatin1String("BINANCE")) continue;
    // The legs themselves, once placed, show their own prices.
    if (OrderTradeLineRows::isBinanceTpProtectiveOrder(row) || OrderTradeLineRows::isBinanceSlProtectiveOrder(row)) {
      continue;
    }
    const auto record = std::find_if(records->begin(), records->end(), [&](const PendingBinanceFuturesTriggeredTpSl& r) {
      return matchesPendingBinanceTriggeredTpSlMainOrder(row, r);
    });
    if (record == records->end()) continue;
    if (OrderRows::resolveOrderGroupKey(row).isEmpty()) copy.insert(QStringLiteral("groupKey"), record->groupId);
    // A price the exchange already reports is never replaced.
    if (!(OrderRows::toDouble(row.value(QStringLiteral("takeProfitPrice"))) > 0) && record->takeProfitPrice > 0) {
      for (const char* key : {"takeProfitPrice", "tp", "tpTriggerPx"}) {
        copy.insert(QString::fromLatin1(key), record->takeProfitPrice);
      }
    }
    if (!(OrderRows::toDouble(row.value(QStringLiteral("stopLossPrice"))) > 0) && record->stopLossPrice > 0) {
      for (const char* key : {"stopLossPrice", "sl", "slTriggerPx"}) {
        copy.insert(QString::fromLatin1(key), record->stopLossPrice);
      }
    }
    copy.insert(QStringLiteral("pendingAttachTpSl"), true);
  }
  return out;
}

void OrderService::cleanupExpiredPendingBinanceFuturesTriggeredTpSl(const QString& accountKey) {
  const auto records = pendingBinanceTriggeredTpSlByAccount_.find(accountKey);
  if (records == pendingBinanceTriggeredTpSlByAccount_.end()) return;
  const qint64 now = clock().nowMs();
  std::erase_if(*records, [&](const PendingBinanceFuturesTriggeredTpSl& r) {
    return now - r.createdAtMs > kPendingRecordLifetimeMs;
  });
  if (records->empty()) pendingBinanceTriggeredTpSlByAccount_.erase(records);
}

void OrderService::registerPendingBinanceFuturesTriggeredTpSl(PendingBinanceFuturesTriggeredTpSl record,
                                                              bool refreshOpenOrdersWhenUnpatched) {
  record.symbol = normalizedSymbol(record.symbol.trimmed());
  if (record.accountKey.isEmpty() || record.symbol.isEmpty()) return;
  if (!(record.takeProfitPrice > 0) && !(record.stopLossPrice > 0)) return;
  for (QString* id : {&record.groupId, &record.mainOrderId, &record.mainClientOrderId, &record.mainAlgoId,
                      &record.mainClientAlgoId}) {
    *id = id->trimmed();
  }
  if (record.triggerPriceType.trimmed().isEmpty()) record.triggerPriceType = QStringLiteral("latest");
  record.createdAtMs = clock().nowMs();
  record.submitted = false;

  const QString accountKey = record.accountKey;
  cleanupExpiredPendingBinanceFuturesTriggeredTpSl(accountKey);
  std::vector<PendingBinanceFuturesTriggeredTpSl>& records = pendingBinanceTriggeredTpSlByAccount_[accountKey];
  std::erase_if(records, [&](const PendingBinanceFuturesTriggeredTpSl& r) {
    return r.groupId == record.groupId || (!record.mainClientAlgoId.isEmpty() && r.mainClientAlgoId == record.mainClientAlgoId);
  });
  records.push_back(record);
  debugPrint(QStringLiteral("[Binance][trigger-tpsl][register] accountKey=") + accountKey + QStringLiteral(" symbol=") +
             record.symbol + QStringLiteral(" groupId=") + record.groupId + QStringLiteral(" side=") +
             (record.entrySide == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL")) +
             QStringLiteral(" mainClientOrderId=") + record.mainClientOrderId + QStringLiteral(" mainAlgoId=") +
             record.mainAlgoId + QStringLiteral(" mainClientAlgoId=") + record.mainClientAlgoId +
             QStringLiteral(" tp=") + num::formatDouble(record.takeProfitPrice) + QStringLiteral(" sl=") +
             num::formatDouble(record.stopLossPrice) + QStringLiteral(" triggerPriceType=") + record.triggerPriceType);

  // The entry order's row shows the legs at once; an unchanged list is not
  // written again.
  const ValueList current = currentAccountOrders(futuresOpenOrders, accountKey);
  const ValueList decorated = decoratePendingBinanceTriggeredTpSlOpenOrders(accountKey, current);
  if (decorated != current) {
    replaceByAccount(futuresOpenOrders, accountKey, decorated);
  } else if (refreshOpenOrdersWhenUnpatched) {
    // The entry order is not listed yet: fetch it, so it shows its legs.
    if (const std::optional<Value> account = findAccount(accountKey)) {
      spawn(refreshOrdersForAccount(toOrderAccount(accountKey, *account), true,
                                    RefreshOptions{.skipPositions = true, .includeHistory = false}));
    }
  }
}

std::vector<PendingBinanceFuturesTriggeredTpSl> OrderService::pendingBinanceFuturesTriggeredTpSl(
    const QString& accountKey) const {
  return pendingBinanceTriggeredTpSlByAccount_.value(accountKey);
}

}  // namespace kw
