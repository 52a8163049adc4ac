#include "exchanges/htx/modify/htx_tpsl_targets.h"

#include "common/models/order_rows.h"
#include "exchanges/htx/modify/htx_modify_rows.h"
#include "foundation/literal_key.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <cmath>

namespace kw {

using namespace htx_modify;

namespace {

bool isBoolTrue(const Value& row, const char* key) {
  const Value value = row.value(literalKey(key));
  return value.isBool() && value.toBool();
}

// The text naming a protective order's kind: "algoOrderType", else "type"
// when "algoOrderType" is absent.
QString kindTextOf(const Value& row) {
  const Value algo = row.value(QStringLiteral("algoOrderType"));
  return OrderRows::text(algo.isNull() ? row.value(QStringLiteral("type")) : algo).trimmed().toUpper();
}

bool matchesPrice(double trigger, double reference) {
  if (!std::isfinite(trigger) || !(trigger > 0)) return false;
  return std::abs(trigger - reference) <= std::max(1e-8, 1e-6 * std::abs(reference));
}

}  // namespace

bool HtxTpSlTargets::isHtxTpSlOpenOrderRow(const Value& row) {
  const QString platform = trimmedOf(row, "platform").toUpper();
  if (!platform.isEmpty() && platform != QLatin1String("HTX")) return false;
  if (isBoolTrue(row, "isTpSl")) return true;
  if (trimmedOf(row, "algoSubType").toUpper() == QLatin1String("TPSL")) return true;
  if (!(numberOf(row, "takeProfitPrice") > 0) && !(numberOf(row, "stopLossPrice") > 0)) return false;
  return isBoolTrue(row, "isAlgo") || isBoolTrue(row, "isPlan") || isBoolTrue(row, "reduceOnly") ||
         isBoolTrue(row, "closePosition");
}

bool HtxTpSlTargets::isGenericTakeProfitOrder(const Value& row) {
  const double tp = OrderTradeLineRows::resolveInlineTakeProfitPrice(row);
  const double sl = OrderTradeLineRows::resolveInlineStopLossPrice(row);
  if (tp > 0 && !(sl > 0)) return true;
  return kindTextOf(row).contains(QLatin1String("TAKE_PROFIT"));
}

bool HtxTpSlTargets::isGenericStopLossOrder(const Value& row) {
  const double tp = OrderTradeLineRows::resolveInlineTakeProfitPrice(row);
  const double sl = OrderTradeLineRows::resolveInlineStopLossPrice(row);
  if (sl > 0 && !(tp > 0)) return true;
  return kindTextOf(row).contains(QLatin1String("STOP"));
}

QString HtxTpSlTargets::keySideOf(const Value& row) {
  return OrderTradeLineRows::resolvePositionKeySide(OrderRows::text(row.value(QStringLiteral("positionSide"))),
                                                    OrderRows::text(row.value(QStringLiteral("side"))));
}

ValueList HtxTpSlTargets::collectHtxTpSlCandidates(const ValueList& futuresOpenOrders, const QString& accountKey,
                                                   bool isTakeProfit, const QString& keySide, const QString& symbol) {
  const QString account = accountKey.trimmed();
  const QString wantedSymbol = symbol.trimmed().toUpper();
  ValueList out;
  for (const Value& row : futuresOpenOrders) {
    if (trimmedOf(row, "accountKey") != account) continue;
    if (trimmedOf(row, "platform").toUpper() != QLatin1String("HTX")) continue;
    if (trimmedOf(row, "symbol").toUpper() != wantedSymbol) continue;
    if (!isHtxTpSlOpenOrderRow(row)) continue;
    if (!keySide.isEmpty() && keySideOf(row) != keySide) continue;
    if (!(isTakeProfit ? isGenericTakeProfitOrder(row) : isGenericStopLossOrder(row))) continue;
    out.push_back(row.shallowCopy());
  }
  return out;
}

HtxTpSlTargets::Pick HtxTpSlTargets::pickBestHtxTpSlCandidate(const ValueList& candidates, double currentPrice) {
  if (candidates.empty()) return Pick::none();
  if (candidates.size() == 1) return Pick::one(candidates.front().shallowCopy());
  if (!std::isfinite(currentPrice) || !(currentPrice > 0)) return Pick::ambiguous();
  const Value* found = nullptr;
  for (const Value& row : candidates) {
    if (!matchesPrice(OrderTradeLineRows::resolveTradeLineOpenOrderTriggerPriceForModify(row), currentPrice)) continue;
    if (found) return Pick::ambiguous();
    found = &row;
  }
  return found ? Pick::one(found->shallowCopy()) : Pick::ambiguous();
}

HtxTpSlTargets::Pick HtxTpSlTargets::findHtxTpSlOrderForOpenOrder(const ValueList& futuresOpenOrders,
                                                                  const QString& accountKey, bool isTakeProfit,
                                                                  const Value& order, const QString& symbol) {
  if (isHtxTpSlOpenOrderRow(order)) return Pick::one(order.shallowCopy());
  const double current = isTakeProfit ? OrderTradeLineRows::resolveInlineTakeProfitPrice(order)
                                      : OrderTradeLineRows::resolveInlineStopLossPrice(order);
  const ValueList candidates =
      collectHtxTpSlCandidates(futuresOpenOrders, accountKey, isTakeProfit, keySideOf(order), symbol);
  const QString orderId = trimmedOf(order, "orderId");
  const QString clientOrderId = trimmedOf(order, "clientOrderId");
  ValueList related;
  for (const Value& row : candidates) {
    if ((!orderId.isEmpty() && trimmedOf(row, "relatedOrderId") == orderId) ||
        (!clientOrderId.isEmpty() && trimmedOf(row, "relatedClientOrderId") == clientOrderId))
      related.push_back(row);
  }
  return pickBestHtxTpSlCandidate(related.empty() ? candidates : related, current);
}

HtxTpSlTargets::Pick HtxTpSlTargets::findHtxTpSlOrderForPosition(const ValueList& futuresOpenOrders,
                                                                 const QString& accountKey, bool isTakeProfit,
                                                                 const Value& position, const QString& symbol) {
  const double current = isTakeProfit ? OrderTradeLineRows::resolveInlineTakeProfitPrice(position)
                                      : OrderTradeLineRows::resolveInlineStopLossPrice(position);
  return pickBestHtxTpSlCandidate(
      collectHtxTpSlCandidates(futuresOpenOrders, accountKey, isTakeProfit, keySideOf(position), symbol), current);
}

}  // namespace kw
