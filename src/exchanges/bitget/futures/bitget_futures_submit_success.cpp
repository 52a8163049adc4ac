#include "common/models/order_rows.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "exchanges/bitget/futures/bitget_futures_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "services/platform/user_stream_order_port.h"

#include <cmath>

// After an accepted futures order: a fast positions refresh for an opening
// order, and the optimistic rows the order service keeps until the
// exchange's own rows arrive.
namespace kw {

namespace {

using value_readers::valueText;

const QString kPlatform = QStringLiteral("Bitget");

QString firstText(std::initializer_list<Value> values) {
  for (const Value& v : values) {
    const QString text = valueText(v).trimmed();
    if (!text.isEmpty()) return text;
  }
  return {};
}

bool isStop(OrderTypeKind type) { return type == OrderTypeKind::limitStopLoss || type == OrderTypeKind::marketStopLoss; }

QString sideWord(OrderSide side) { return side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL"); }

QString positionSideOf(const Value& row) {
  QString side = valueText(row.value(QStringLiteral("positionSide"))).trimmed().toUpper();
  if (side.isEmpty()) side = valueText(row.value(QStringLiteral("side"))).trimmed().toUpper();
  if (side == u"BUY") return QStringLiteral("LONG");
  if (side == u"SELL") return QStringLiteral("SHORT");
  return side;
}

}  // namespace

bool BitgetFuturesAdapter::shouldOptimisticallyUpsertOpenOrderAfterSubmit(const OrderRequest& request) {
  return request.marketType == OrderMarketType::futures && isStop(request.type);
}

bool BitgetFuturesAdapter::shouldOptimisticallyUpsertPositionAfterSubmit(const OrderRequest& request) {
  return request.marketType == OrderMarketType::futures && request.type == OrderTypeKind::market &&
         !isReduceOnly(request) && tradeSide(request) != u"close";
}

void BitgetFuturesAdapter::handleFuturesSubmitSuccess(const OrderAccount& account, const Value& answer,
                                                      const OrderRequest& request,
                                                      const std::optional<ContractMeta>& contractMeta,
                                                      const QString& clientOid) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders || account.accountKey.trimmed().isEmpty()) return;
  if (!isReduceOnly(request) && tradeSide(request) != u"close") {
    orders->apply(ScheduleFuturesPositionFastRefresh{account.accountKey});
  }
  if (shouldOptimisticallyUpsertOpenOrderAfterSubmit(request)) {
    upsertOptimisticOpenOrder(*orders, account, answer, request, contractMeta);
  }
  if (shouldOptimisticallyUpsertPositionAfterSubmit(request)) {
    upsertOptimisticPosition(*orders, account, request, contractMeta, clientOid);
  }
}

void BitgetFuturesAdapter::upsertOptimisticOpenOrder(UserStreamOrderPort& orders, const OrderAccount& account,
                                                     const Value& answer, const OrderRequest& request,
                                                     const std::optional<ContractMeta>& meta) {
  const Value data = answer.value(QStringLiteral("data"));
  const Value source = data.isMap() ? data : Value::map();
  const QString orderId = firstText({source.value(QStringLiteral("orderId")), answer.value(QStringLiteral("orderId"))});
  const QString clientOrderId =
      firstText({source.value(QStringLiteral("clientOid")), source.value(QStringLiteral("clientOrderId")),
                 answer.value(QStringLiteral("clientOid")), answer.value(QStringLiteral("clientOrderId")),
                 Value(request.clientOrderId.value_or(QString()))});
  const QString symbol = request.symbol.trimmed().toUpper();
  if ((orderId.isEmpty() && clientOrderId.isEmpty()) || symbol.isEmpty()) return;

  const bool limit = request.type == OrderTypeKind::limitStopLoss;
  const bool reduceOnly = isReduceOnly(request);
  const QString planType = reduceOnly ? tpslPlanType(request) : QStringLiteral("normal_plan");
  const double qty = quantizeSize(meta, std::abs(request.quantity));
  const double price = limit ? quantizePrice(meta, request.price.value_or(0)) : 0.0;
  const double trigger = quantizePrice(meta, request.triggerPrice.value_or(0));
  const double tp = quantizePrice(meta, request.attachedTpSlPrice(true).value_or(0));
  const double sl = quantizePrice(meta, request.attachedTpSlPrice(false).value_or(0));
  const QString typeLabel = bitget::resolveOrderTypeLabel(limit ? QStringLiteral("limit") : QStringLiteral("market"),
                                                          true, planType);
  const qint64 now = clock().nowMs();
  const Value row = Value::object({
      {QStringLiteral("symbol"), symbol},
      {QStringLiteral("productType"), resolveCategory(request)},
      {QStringLiteral("marginCoin"), resolveMarginCoin(request)},
      {QStringLiteral("side"), sideWord(request.side)},
      {QStringLiteral("positionSide"), normalizedPositionSide(request)},
      {QStringLiteral("tradeSide"), tradeSide(request)},
      {QStringLiteral("type"), limit ? QStringLiteral("LIMIT") : QStringLiteral("MARKET")},
      {QStringLiteral("typeLabel"), typeLabel},
      {QStringLiteral("isAlgo"), true},
      {QStringLiteral("isPlan"), true},
      {QStringLiteral("planType"), planType},
      {QStringLiteral("reduceOnly"), reduceOnly},
      {QStringLiteral("closePosition"), reduceOnly},
      {QStringLiteral("price"), price},
      {QStringLiteral("avgPrice"), price > 0 ? Value(price) : Value(QStringLiteral("--"))},
      {QStringLiteral("qty"), qty},
      {QStringLiteral("baseQty"), qty},
      {QStringLiteral("stopPrice"), trigger},
      {QStringLiteral("triggerPrice"), trigger},
      {QStringLiteral("takeProfitPrice"), tp},
      {QStringLiteral("stopLossPrice"), sl},
      {QStringLiteral("status"), QStringLiteral("NEW")},
      {QStringLiteral("statusLabel"), bitget::resolveOrderStatusLabel(QStringLiteral("NEW"))},
      {QStringLiteral("openTime"), now},
      {QStringLiteral("time"), now},
      {QStringLiteral("orderId"), orderId},
      {QStringLiteral("clientOrderId"), clientOrderId},
      {QStringLiteral("timeInForce"), timeInForce(request).toUpper()},
      {QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(Value(symbol))},
      {QStringLiteral("leverage"), value_readers::asDouble(request.extra.value(QStringLiteral("leverage")))},
      {QStringLiteral("marginType"), isIsolated(request) ? QStringLiteral("ISOLATED") : QStringLiteral("CROSSED")},
      {QStringLiteral("__localOptimisticSubmit"), true},
      {QStringLiteral("__localOptimisticSubmitAt"), now},
  });
  const ValueList decorated = orders.decorateRows({row}, account.accountKey, kPlatform);
  orders.apply(UpsertOrderRow{OrderRowList::futuresOpenOrders, account.accountKey, decorated.front()});
  debugPrint(QStringLiteral("[Bitget][WS][open-order][optimistic-submit-upsert] accountKey=%1 symbol=%2 orderId=%3 "
                            "clientOrderId=%4 type=%5 trigger=%6 tp=%7 sl=%8")
                 .arg(account.accountKey, symbol, orderId, clientOrderId, typeLabel, formatNumber(trigger),
                      formatNumber(tp), formatNumber(sl)));
}

void BitgetFuturesAdapter::upsertOptimisticPosition(UserStreamOrderPort& orders, const OrderAccount& account,
                                                    const OrderRequest& request,
                                                    const std::optional<ContractMeta>& meta,
                                                    const QString& requestClientOid) {
  const QString symbol = request.symbol.trimmed().toUpper();
  if (account.accountKey.trimmed().isEmpty() || symbol.isEmpty()) return;
  QString side = normalizedPositionSide(request);
  if (side.isEmpty()) side = request.side == OrderSide::buy ? QStringLiteral("LONG") : QStringLiteral("SHORT");
  const double qty = quantizeSize(meta, std::abs(request.quantity));
  if (!(qty > 0)) return;

  ValueList rows;
  for (const Value& row : orders.rowsOf(OrderRowList::futuresPositions)) {
    if (valueText(row.value(QStringLiteral("accountKey"))) != account.accountKey) continue;
    rows.push_back(row.shallowCopy());
    // A live position of this side already shows.
    if (valueText(row.value(QStringLiteral("symbol"))).trimmed().toUpper() == symbol && positionSideOf(row) == side &&
        value_readers::asDouble(row.value(QStringLiteral("qty"))) > 0) {
      return;
    }
  }
  const double tp = quantizePrice(meta, request.attachedTpSlPrice(true).value_or(0));
  const double sl = quantizePrice(meta, request.attachedTpSlPrice(false).value_or(0));
  const double entry = quantizePrice(
      meta, request.referencePrice.value_or(request.price.value_or(request.triggerPrice.value_or(0))));
  const std::optional<double> lastClose = orders.lastCandleClose(symbol);
  const double mark = lastClose && *lastClose > 0 ? *lastClose : entry;
  const qint64 now = clock().nowMs();
  Value row = Value::object({
      {QStringLiteral("symbol"), symbol},
      {QStringLiteral("productType"), resolveCategory(request)},
      {QStringLiteral("side"), side == u"LONG" ? QStringLiteral("BUY") : QStringLiteral("SELL")},
      {QStringLiteral("positionSide"), side},
      {QStringLiteral("qty"), qty},
      {QStringLiteral("openAvgPrice"), entry > 0 ? entry : mark},
      {QStringLiteral("currentPrice"), mark},
      {QStringLiteral("marginType"), isIsolated(request) ? QStringLiteral("ISOLATED") : QStringLiteral("CROSS")},
      {QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(Value(symbol))},
      {QStringLiteral("takeProfitPrice"), tp},
      {QStringLiteral("stopLossPrice"), sl},
      {QStringLiteral("openTime"), now},
      {QStringLiteral("time"), now},
      // The order this row stands for: its fill pushes do not grow it again.
      {QStringLiteral("optimisticClientOrderId"), requestClientOid},
  });
  orders.subscribePositionCandles(kPlatform, symbol);
  if (lastClose && *lastClose > 0) OrderRows::applyPriceToPosition(row, *lastClose);
  orders.setEquityMarginRatio(row, account.accountKey);
  rows.push_back(row);
  orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, account.accountKey,
                                  orders.decorateRows(rows, account.accountKey, kPlatform)});
  debugPrint(QStringLiteral("[Bitget][WS][position][optimistic-submit-upsert] accountKey=%1 symbol=%2 side=%3 qty=%4 "
                            "openAvg=%5 tp=%6 sl=%7")
                 .arg(account.accountKey, symbol, side, formatNumber(qty),
                      formatNumber(value_readers::asDouble(row.value(QStringLiteral("openAvgPrice")))),
                      formatNumber(tp), formatNumber(sl)));
}

}  // namespace kw
