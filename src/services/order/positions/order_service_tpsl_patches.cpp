// OrderService: a just-accepted take-profit or stop-loss price written into
// the local row at once, before any snapshot confirms it.
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <array>

namespace kw {

namespace {

QString trimmed(const Value& value) { return OrderRows::text(value).trimmed(); }

// Order id, client order id, algo id and client algo id, each compared only
// with its own kind.
std::array<QString, 4> openOrderIds(const Value& row) {
  return {OrderRows::firstText(row, {"orderId", "ordId"}), OrderRows::firstText(row, {"clientOrderId", "clOrdId"}), OrderRows::firstText(row, {"algoId"}),
          OrderRows::firstText(row, {"clientAlgoId", "algoClOrdId"})};
}

QString priceText(std::optional<double> price) { return price ? QString::number(*price) : QStringLiteral("null"); }

QString legsText(const Value& row) {
  QString out;
  for (const char* key : {"orderId", "algoId", "typeLabel", "tp", "sl", "tpTriggerPx", "tpOrdPx", "slTriggerPx", "slOrdPx"}) {
    out += u' ' + QString::fromLatin1(key) + u'=' + OrderRows::text(row.value(literalKey(key)));
  }
  return out;
}

Value patchedAttachments(const Value& list, std::optional<double> stopLoss, std::optional<double> takeProfit) {
  ValueList out;
  bool tpTaken = false;
  bool slTaken = false;
  for (const Value& entry : list.asList()) {
    if (!entry.isMap()) {
      out.push_back(entry);
      continue;
    }
    // The entry keeps "attachAlgoId": a later amend of the leg names it by it.
    Value copy = entry.shallowCopy();
    if (takeProfit && !tpTaken && OrderTradeLineRows::hasOkxTpAttachForLocalUpdate(copy)) {
      OrderTradeLineRows::applyTakeProfitPriceToAttachedEntry(copy, *takeProfit);
      tpTaken = true;
    }
    if (stopLoss && !slTaken && OrderTradeLineRows::hasOkxSlAttachForLocalUpdate(copy)) {
      OrderTradeLineRows::applyStopLossPriceToAttachedEntry(copy, *stopLoss);
      slTaken = true;
    }
    out.push_back(std::move(copy));
  }
  return Value(std::move(out));
}

}  // namespace

void OrderService::optimisticallyUpdateFuturesPositionTpSl(const QString& accountKey, const Value& position,
                                                           std::optional<double> stopLoss,
                                                           std::optional<double> takeProfit) {
  if (!stopLoss && !takeProfit) return;
  const QString symbol = trimmed(position.value(QStringLiteral("symbol")));
  // Exchanges and screens spell sides in either case ("LONG", "long").
  const QString side = trimmed(position.value(QStringLiteral("positionSide"))).toUpper();
  std::vector<Value> rows = futuresPositions.items();
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const Value& row) {
    return OrderRows::text(row.value(QStringLiteral("accountKey"))) == accountKey &&
           trimmed(row.value(QStringLiteral("symbol"))) == symbol &&
           (side.isEmpty() || trimmed(row.value(QStringLiteral("positionSide"))).toUpper() == side);
  });
  if (found == rows.end()) return;
  Value copy = found->shallowCopy();
  const auto write = [&copy](std::initializer_list<const char*> keys, double price) {
    for (const char* key : keys) copy.insert(QString::fromLatin1(key), price > 0 ? Value(price) : Value(0));
  };
  if (takeProfit) write({"takeProfitPrice", "tpOrdPx", "tp"}, *takeProfit);
  if (stopLoss) write({"stopLossPrice", "slTriggerPx", "sl"}, *stopLoss);
  wsMarkPositionUpdated(accountKey);
  *found = copy;
  futuresPositions.assign(std::move(rows));
  const QString sideText = side.isEmpty() ? OrderRows::text(copy.value(QStringLiteral("side")))
                                          : trimmed(copy.value(QStringLiteral("positionSide")));
  debugPrint(QStringLiteral("[TradeLine][debug][position-optimistic][apply] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" side=") + sideText + QStringLiteral(" tp=") +
             OrderRows::text(copy.value(QStringLiteral("takeProfitPrice"))) + QStringLiteral(" sl=") +
             OrderRows::text(copy.value(QStringLiteral("stopLossPrice"))));
}

void OrderService::optimisticallyUpdateFuturesOpenOrderTpSl(const QString& accountKey, const Value& target,
                                                            std::optional<double> stopLoss,
                                                            std::optional<double> takeProfit) {
  optimisticallyUpdateOpenOrderTpSl(futuresOpenOrders, accountKey, target, stopLoss, takeProfit);
}

void OrderService::optimisticallyUpdateSpotOpenOrderTpSl(const QString& accountKey, const Value& target,
                                                         std::optional<double> stopLoss,
                                                         std::optional<double> takeProfit) {
  optimisticallyUpdateOpenOrderTpSl(spotOpenOrders, accountKey, target, stopLoss, takeProfit);
}

void OrderService::optimisticallyUpdateOpenOrderTpSl(ObservableList<Value>& list, const QString& accountKey,
                                                     const Value& target, std::optional<double> stopLoss,
                                                     std::optional<double> takeProfit) {
  if (!stopLoss && !takeProfit) return;
  const bool futures = &list == &futuresOpenOrders;
  const QString tag = futures ? QStringLiteral("[TradeLine][modify-tpsl][local-update]")
                              : QStringLiteral("[TradeLine][modify-tpsl][spot-local-update]");
  const std::array<QString, 4> wanted = openOrderIds(target);
  std::vector<Value> rows = list.items();
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const Value& row) {
    if (OrderRows::text(row.value(QStringLiteral("accountKey"))) != accountKey) return false;
    const std::array<QString, 4> ids = openOrderIds(row);
    for (size_t i = 0; i < ids.size(); ++i) {
      if (!wanted[i].isEmpty() && wanted[i] == ids[i]) return true;
    }
    return false;
  });
  const QString prices = QStringLiteral(" takeProfitPrice=") + priceText(takeProfit) +
                         QStringLiteral(" stopLossPrice=") + priceText(stopLoss);
  if (found == rows.end()) {
    debugPrint(tag + QStringLiteral("[miss] accountKey=") + accountKey + QStringLiteral(" targetOrderId=") + wanted[0] +
               QStringLiteral(" targetClientOrderId=") + wanted[1] + QStringLiteral(" targetAlgoId=") + wanted[2] +
               QStringLiteral(" targetClientAlgoId=") + wanted[3] + prices);
    return;
  }
  Value copy = found->shallowCopy();
  if (futures) {
    debugPrint(tag + QStringLiteral("[before] accountKey=") + accountKey + legsText(copy) + prices);
    // A rebuilt or amended order counts as a fresh local amend.
    if (OrderRows::isTrue(target.value(QStringLiteral("__localOptimisticAmend")))) copy.insert(QStringLiteral("__localOptimisticAmend"), true);
    for (const char* key : {"time", "updateTime"}) {
      if (target.contains(literalKey(key))) copy.insert(QString::fromLatin1(key), target.value(literalKey(key)));
    }
  }
  if (takeProfit) OrderTradeLineRows::applyTakeProfitPriceToOpenOrderRow(copy, *takeProfit);
  if (stopLoss) OrderTradeLineRows::applyStopLossPriceToOpenOrderRow(copy, *stopLoss);
  const Value attached = copy.value(QStringLiteral("attachAlgoOrds"));
  if (attached.isList() && attached.size() > 0) {
    copy.insert(QStringLiteral("attachAlgoOrds"), patchedAttachments(attached, stopLoss, takeProfit));
  }
  *found = copy;
  list.assign(std::move(rows));
  debugPrint(tag + QStringLiteral("[after] accountKey=") + accountKey + legsText(copy) + prices);
}

}  // namespace kw
