#include "exchanges/htx/futures/htx_swap_open_orders.h"

#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/modify/htx_tpsl_targets.h"

namespace kw::htx {

QStringList dedupNonEmptyStrings(const QStringList& texts) {
  QStringList out;
  for (const QString& text : texts) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && !out.contains(trimmed)) out << trimmed;
  }
  return out;
}

QStringList triggerOpenOrderPaths() {
  return dedupNonEmptyStrings(
      {kCrossTriggerOpenOrdersPath, QStringLiteral("/linear-swap-api/v1/swap_trigger_openorders")});
}

QStringList tpSlOpenOrderPaths() {
  return dedupNonEmptyStrings(
      {kCrossTpSlOpenOrdersPath, kCrossTpSlOpenOrdersPath, QStringLiteral("/linear-swap-api/v1/swap_tpsl_openorders")});
}

void mergeOrderById(ValueList& rows, QSet<QString>& seen, Value row) {
  QString id = value_readers::valueText(row.get(QStringLiteral("orderId")));
  if (id.isEmpty()) id = value_readers::valueText(row.get(QStringLiteral("clientOrderId")));
  if (!id.isEmpty()) {
    if (seen.contains(id)) return;
    seen.insert(id);
  }
  rows.push_back(std::move(row));
}

ValueList tpSlOpenOrderRows(const Value& answer) {
  ValueList rows;
  for (const Value& record : extractList(answer, {"orders", "tpsl_orders", "list", "data", "rows"}))
    rows.push_back(mapFuturesOrder(record, {.algo = true, .isTpSl = true}));
  return rows;
}

bool isUsdtContractCode(const QString& code) {
  const QString upper = code.toUpper();
  return upper.contains(u"-USDT") || upper.contains(u"-USDC");
}

Value readRelationTpSl(const Value& answer) {
  Value out = Value::map();
  if (!answer.isMap() || !isOkResponse(answer)) return out;
  const Value& data = answer.get(QStringLiteral("data"));
  const Value& legs = data.get(QStringLiteral("tpsl_order_info"));
  if (!data.isMap() || !legs.isList()) return out;
  double tp = 0, sl = 0;
  for (const Value& leg : legs.asList()) {
    if (!leg.isMap()) continue;
    const Value kind = firstPresent(leg, {"tpsl_order_type", "tpslOrderType"});
    const QString type = kind.isNull() ? QString() : value_readers::valueText(kind).trimmed().toLower();
    const double price = toDouble(firstPresent(leg, {"trigger_price", "triggerPrice"}));
    if (!(price > 0)) continue;
    if (type.contains(u"tp")) {
      tp = price;
    } else if (type.contains(u"sl")) {
      sl = price;
    }
  }
  if (tp > 0) out.insert(QStringLiteral("takeProfitPrice"), Value(tp));
  if (sl > 0) out.insert(QStringLiteral("stopLossPrice"), Value(sl));
  return out;
}

bool isHtxTpSlOpenOrderRow(const Value& row) {
  // One test of a TP/SL row for the lists and for the moves of its lines.
  return HtxTpSlTargets::isHtxTpSlOpenOrderRow(row);
}

}  // namespace kw::htx
