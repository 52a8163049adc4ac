#include "exchanges/htx/futures/htx_swap_submit.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_open_orders.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/shared/answer_fields.h"

#include <cmath>

namespace kw::htx {

namespace {

using exchange_shared::firstPresent;

void put(Value& map, const char* key, Value value) { map.insert(QString::fromLatin1(key), std::move(value)); }

QString trimmedText(const Value& value) {
  return value.isNull() ? QString() : value_readers::valueText(value).trimmed();
}

std::optional<QString> idOf(const Value& map, std::initializer_list<const char*> keys) {
  if (!map.isMap()) return std::nullopt;
  const QString id = trimmedText(firstPresent(map, keys));
  return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

void putClientOrderId(Value& body, const QString& clientOrderId) {
  if (!clientOrderId.isEmpty()) put(body, "client_order_id", Value(clientOrderId.toLongLong()));
}

}  // namespace

QString resolveOrderPath(bool trigger, bool isUsdt, bool isTpSl) {
  const QString prefix = isUsdt ? QStringLiteral("/linear-swap-api/v1") : QStringLiteral("/swap-api/v1");
  if (!trigger) return prefix + QStringLiteral("/swap_cross_order");
  return prefix + (isTpSl ? QStringLiteral("/swap_cross_tpsl_order") : QStringLiteral("/swap_cross_trigger_order"));
}

std::optional<QString> checkSwapOrderPrices(const OrderRequest& request, const ContractMeta& meta) {
  const double price = request.price.value_or(0);
  if (isStopOrder(request)) {
    if (!(normalizePriceByMeta(&meta, request.triggerPrice.value_or(0)) > 0))
      return tr(QStringLiteral("tp_sl_order_missing_valid_trigger_price"));
    if (request.type == OrderTypeKind::limitStopLoss && !(normalizePriceByMeta(&meta, price) > 0))
      return tr(QStringLiteral("limit_tp_sl_order_missing_valid_price"));
  } else if (request.type == OrderTypeKind::limit && !(normalizePriceByMeta(&meta, price) > 0)) {
    return tr(QStringLiteral("limit_order_missing_valid_price"));
  }
  return std::nullopt;
}

Value buildNormalOrderBody(const QString& contractCode, const ContractMeta& meta, const OrderRequest& request,
                           qint64 volume, const QString& clientOrderId) {
  Value body = Value::map();
  put(body, "contract_code", Value(contractCode));
  put(body, "volume", Value(volume));
  put(body, "direction", Value(resolveDirection(request.side)));
  put(body, "offset", Value(resolveOffset(request)));
  put(body, "lever_rate", Value(resolveLeverage(request)));
  put(body, "order_price_type", Value(resolveOrderPriceType(request)));
  if (request.type == OrderTypeKind::limit || request.type == OrderTypeKind::limitStopLoss)
    put(body, "price", Value(normalizePriceByMeta(&meta, request.price.value_or(0))));
  appendTpSlParams(body, request, &meta);
  if (request.reduceOnly.value_or(false)) put(body, "reduce_only", Value(1));
  putClientOrderId(body, clientOrderId);
  return body;
}

Value buildTriggerOrderBody(const QString& contractCode, const ContractMeta& meta, const OrderRequest& request,
                            qint64 volume, const QString& clientOrderId) {
  const double trigger = normalizePriceByMeta(&meta, request.triggerPrice.value_or(0));
  const double price = normalizePriceByMeta(&meta, request.price.value_or(0));
  const bool limit = request.type == OrderTypeKind::limitStopLoss;
  Value body = Value::map();
  put(body, "contract_code", Value(contractCode));
  put(body, "volume", Value(volume));
  put(body, "direction", Value(resolveDirection(request.side)));
  if (isTpSlOrderRequest(request)) {
    if (resolveTpSlOrderSide(request) == u"tp") {
      put(body, "tp_trigger_price", Value(trigger));
      put(body, "tp_order_price_type", Value(QStringLiteral("market")));
      if (limit) put(body, "tp_order_price", Value(price));
    } else {
      put(body, "sl_trigger_price", Value(trigger));
      put(body, "sl_order_price_type", Value(resolveTriggerOrderPriceType(request)));
      if (limit) put(body, "sl_order_price", Value(price));
    }
    return body;
  }
  put(body, "offset", Value(resolveOffset(request)));
  put(body, "lever_rate", Value(resolveLeverage(request)));
  put(body, "trigger_type", Value(resolveTriggerType(request)));
  put(body, "trigger_price", Value(trigger));
  put(body, "order_price_type", Value(resolveTriggerOrderPriceType(request)));
  if (limit) put(body, "order_price", Value(price));
  if (request.reduceOnly.value_or(false)) put(body, "reduce_only", Value(1));
  putClientOrderId(body, clientOrderId);
  return body;
}

std::vector<SnapshotQuery> snapshotQueries(const OrderRequest& request) {
  std::vector<SnapshotQuery> queries;
  if (isTpSlOrderRequest(request)) {
    for (const QString& path : tpSlOpenOrderPaths())
      queries.push_back({path, Value::object({{QStringLiteral("trade_type"), 0}}), SnapshotKind::tpsl});
  } else if (isStopOrder(request)) {
    queries.push_back({kCrossTriggerOpenOrdersPath, Value::map(), SnapshotKind::trigger});
  } else {
    queries.push_back({kCrossOpenOrdersPath, Value::map(), SnapshotKind::normal});
  }
  return queries;
}

ValueList snapshotRows(const Value& answer, SnapshotKind kind) {
  switch (kind) {
    case SnapshotKind::tpsl:
      return extractList(answer, {"orders", "tpsl_orders", "list", "data", "rows"});
    case SnapshotKind::trigger:
      return extractList(answer, {"orders", "trigger_orders", "list", "data", "rows"});
    case SnapshotKind::normal:
      break;
  }
  return extractList(answer, {"orders", "list", "data", "rows"});
}

double priceCompareTolerance(double price) { return std::max(std::fabs(price) * 0.000001, 0.00000001); }

bool isSameSubmittedOrder(const Value& row, const SubmittedOrder& order) {
  if (!row.isMap()) return false;
  const QString code = trimmedText(firstPresent(row, {"contract_code", "pair", "symbol"})).toUpper();
  if (code.isEmpty() || code != order.contractCode.toUpper()) return false;
  const QString direction = trimmedText(row.get(QStringLiteral("direction"))).toLower();
  if (!direction.isEmpty() && direction != order.direction) return false;
  const QString offset = trimmedText(row.get(QStringLiteral("offset"))).toLower();
  if (!offset.isEmpty() && offset != order.offset.toLower()) return false;
  const qint64 volume = std::llround(toDouble(row.get(QStringLiteral("volume"))));
  if (volume >= 1 && volume != order.volume) return false;
  const qint64 created = toInt(firstPresent(row, {"create_date", "created_at"}));
  if (created >= 1 && created < order.earliestCreatedMs) return false;
  const QString rowClientId = trimmedText(row.get(QStringLiteral("client_order_id")));
  if (!order.clientOrderId.isEmpty() && !rowClientId.isEmpty() && rowClientId != order.clientOrderId) return false;

  double rowPrice = 0, wanted = 0;
  if (order.isStop && order.triggerPrice > 0) {
    wanted = order.triggerPrice;
    rowPrice = order.isTpSl ? toDouble(firstPresent(row, {"tp_trigger_price", "tpTriggerPrice", "sl_trigger_price",
                                                          "slTriggerPrice", "trigger_price"}))
                            : toDouble(row.get(QStringLiteral("trigger_price")));
  } else if (!order.isStop && order.price > 0) {
    wanted = order.price;
    rowPrice = toDouble(firstPresent(row, {"price", "order_price"}));
  }
  if (rowPrice > 0 && wanted > 0 && std::fabs(rowPrice - wanted) > priceCompareTolerance(wanted)) return false;
  return true;
}

std::optional<QString> extractOrderId(const Value& answer) {
  if (!answer.isMap()) return std::nullopt;
  const Value& data = answer.get(QStringLiteral("data"));
  if (!data.isMap()) return std::nullopt;
  static constexpr std::initializer_list<const char*> keys{"order_id", "order_id_str", "orderId"};
  if (auto id = idOf(data, keys)) return id;
  if (auto id = idOf(data.get(QStringLiteral("tp_order")), keys)) return id;
  return idOf(data.get(QStringLiteral("sl_order")), keys);
}

std::optional<QString> extractOrderIdFromResultRaw(const Value& raw) {
  if (!raw.isMap()) return std::nullopt;
  if (auto id = extractOrderId(raw)) return id;
  static constexpr std::initializer_list<const char*> keys{"order_id", "order_id_str", "orderId", "id"};
  const Value& data = raw.get(QStringLiteral("data"));
  if (data.isList() && !data.asList().empty()) {
    if (auto id = idOf(data.asList().front(), keys)) return id;
  }
  return idOf(raw, keys);
}

std::optional<Value> orderInfoRowOfClientId(const Value& answer, const QString& clientOrderId) {
  if (clientOrderId.isEmpty() || !answer.isMap()) return std::nullopt;
  const Value& data = answer.get(QStringLiteral("data"));
  const ValueList rows = data.isList() ? data.asList() : data.isMap() ? ValueList{data} : ValueList{};
  for (const Value& row : rows) {
    if (trimmedText(row.get(QStringLiteral("client_order_id"))) == clientOrderId) return row;
  }
  return std::nullopt;
}

}  // namespace kw::htx
