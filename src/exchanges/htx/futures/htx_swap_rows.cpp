#include "exchanges/htx/futures/htx_swap_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_accounts.h"
#include "exchanges/shared/answer_fields.h"

#include <cmath>
#include <vector>

namespace kw::htx {

namespace {

// Keys hashed once: an open-orders answer maps up to a thousand rows.
// clang-format off
#define KW_HTX_KEY(name) const Key k_##name(#name)
KW_HTX_KEY(contract_code); KW_HTX_KEY(contractCode); KW_HTX_KEY(contract); KW_HTX_KEY(symbol); KW_HTX_KEY(direction);
KW_HTX_KEY(side); KW_HTX_KEY(position_side); KW_HTX_KEY(positionSide); KW_HTX_KEY(pos_side); KW_HTX_KEY(posSide);
KW_HTX_KEY(order_price_type); KW_HTX_KEY(orderPriceType); KW_HTX_KEY(price); KW_HTX_KEY(order_price);
KW_HTX_KEY(orderPrice); KW_HTX_KEY(volume); KW_HTX_KEY(order_volume); KW_HTX_KEY(orderVolume);
KW_HTX_KEY(trade_volume); KW_HTX_KEY(filled_volume); KW_HTX_KEY(tradeVolume); KW_HTX_KEY(trade_amount);
KW_HTX_KEY(trigger_price); KW_HTX_KEY(triggerPrice); KW_HTX_KEY(stop_price); KW_HTX_KEY(trigger_type);
KW_HTX_KEY(triggerType); KW_HTX_KEY(tp_trigger_price); KW_HTX_KEY(tpTriggerPrice); KW_HTX_KEY(take_profit_price);
KW_HTX_KEY(takeProfitPrice); KW_HTX_KEY(sl_trigger_price); KW_HTX_KEY(slTriggerPrice); KW_HTX_KEY(stop_loss_price);
KW_HTX_KEY(stopLossPrice); KW_HTX_KEY(tpsl_order_type); KW_HTX_KEY(offset); KW_HTX_KEY(reduce_only);
KW_HTX_KEY(close_position); KW_HTX_KEY(status); KW_HTX_KEY(order_status); KW_HTX_KEY(state); KW_HTX_KEY(canceled_at);
KW_HTX_KEY(canceledAt); KW_HTX_KEY(created_at); KW_HTX_KEY(create_time); KW_HTX_KEY(create_date);
KW_HTX_KEY(createdAt); KW_HTX_KEY(ts); KW_HTX_KEY(update_time); KW_HTX_KEY(updateTime); KW_HTX_KEY(updated_at);
KW_HTX_KEY(order_id); KW_HTX_KEY(order_id_str); KW_HTX_KEY(orderId); KW_HTX_KEY(id); KW_HTX_KEY(tpsl_order_id);
KW_HTX_KEY(client_order_id); KW_HTX_KEY(clientOrderId); KW_HTX_KEY(client_oid); KW_HTX_KEY(relation_order_id);
KW_HTX_KEY(relationOrderId); KW_HTX_KEY(relate_order_id); KW_HTX_KEY(source_order_id); KW_HTX_KEY(sourceOrderId);
KW_HTX_KEY(parent_order_id); KW_HTX_KEY(parentOrderId); KW_HTX_KEY(main_order_id); KW_HTX_KEY(mainOrderId);
KW_HTX_KEY(relation_client_order_id); KW_HTX_KEY(relationClientOrderId); KW_HTX_KEY(source_client_order_id);
KW_HTX_KEY(sourceClientOrderId); KW_HTX_KEY(parent_client_order_id); KW_HTX_KEY(parentClientOrderId);
KW_HTX_KEY(main_client_order_id); KW_HTX_KEY(mainClientOrderId); KW_HTX_KEY(is_tpsl); KW_HTX_KEY(isTpsl);
KW_HTX_KEY(algo_order_type); KW_HTX_KEY(algoOrderType); KW_HTX_KEY(order_type); KW_HTX_KEY(position);
KW_HTX_KEY(pos); KW_HTX_KEY(hold_volume); KW_HTX_KEY(holdVolume); KW_HTX_KEY(available); KW_HTX_KEY(cost_open);
KW_HTX_KEY(cost_hold); KW_HTX_KEY(open_price); KW_HTX_KEY(openPrice); KW_HTX_KEY(avg_open_price);
KW_HTX_KEY(avgOpenPrice); KW_HTX_KEY(liquidation_price); KW_HTX_KEY(liquidationPrice); KW_HTX_KEY(liq_price);
KW_HTX_KEY(liqPrice); KW_HTX_KEY(mark_price); KW_HTX_KEY(markPrice); KW_HTX_KEY(last_price); KW_HTX_KEY(lastPrice);
KW_HTX_KEY(position_margin); KW_HTX_KEY(margin); KW_HTX_KEY(margin_balance); KW_HTX_KEY(marginBalance);
KW_HTX_KEY(positionMargin); KW_HTX_KEY(maintenance_margin); KW_HTX_KEY(maint_margin); KW_HTX_KEY(maintMargin);
KW_HTX_KEY(keep_margin); KW_HTX_KEY(keepMargin); KW_HTX_KEY(profit_unreal); KW_HTX_KEY(unrealized_pnl);
KW_HTX_KEY(unrealizedPnl); KW_HTX_KEY(upl); KW_HTX_KEY(profit_rate); KW_HTX_KEY(profitRate); KW_HTX_KEY(pnl_ratio);
KW_HTX_KEY(pnlRatio); KW_HTX_KEY(position_value); KW_HTX_KEY(positionValue); KW_HTX_KEY(notional);
KW_HTX_KEY(position_cost); KW_HTX_KEY(positionCost); KW_HTX_KEY(lever_rate); KW_HTX_KEY(leverage);
KW_HTX_KEY(margin_mode); KW_HTX_KEY(marginMode); KW_HTX_KEY(tp_order_id); KW_HTX_KEY(tpOrderId);
KW_HTX_KEY(sl_order_id); KW_HTX_KEY(slOrderId); KW_HTX_KEY(createTime); KW_HTX_KEY(cTime); KW_HTX_KEY(openTime);
KW_HTX_KEY(uTime); KW_HTX_KEY(time); KW_HTX_KEY(data);
#undef KW_HTX_KEY
// clang-format on

// The first present, non-null value of the chain; null when none is.
const Value& chain(const Value& raw, std::initializer_list<const Key*> keys) {
  return exchange_shared::firstPresentRef(raw, keys);
}

double number(const Value& raw, std::initializer_list<const Key*> keys) { return toDouble(chain(raw, keys)); }
qint64 integer(const Value& raw, std::initializer_list<const Key*> keys) { return toInt(chain(raw, keys)); }
QString text(const Value& raw, std::initializer_list<const Key*> keys) {
  return value_readers::valueText(chain(raw, keys));
}
QString trimmed(const Value& raw, std::initializer_list<const Key*> keys) { return text(raw, keys).trimmed(); }

QString label(const char* key) { return tr(QString::fromLatin1(key)); }

void put(Value& row, const char* key, Value value) { row.insert(QString::fromLatin1(key), std::move(value)); }
void putIfNotEmpty(Value& row, const char* key, const QString& value) {
  if (!value.isEmpty()) put(row, key, Value(value));
}

// The record's own position side, else from the offset, else from
// reduce-only as a close; empty when it says neither.
QString orderPositionSide(const Value& raw, const QString& side, const QString& offset, bool reduceOnly) {
  const QString own = trimmed(raw, {&k_position_side, &k_positionSide, &k_pos_side, &k_posSide}).toUpper();
  if (!own.isEmpty() && own != u"BOTH") return own;
  if (side != u"BUY" && side != u"SELL") return own;
  const bool buy = side == u"BUY";
  if (offset == u"OPEN") return buy ? QStringLiteral("LONG") : QStringLiteral("SHORT");
  if (!offset.isEmpty() || reduceOnly) return buy ? QStringLiteral("SHORT") : QStringLiteral("LONG");
  return {};
}

struct TpSl {
  double tp = 0, sl = 0;
};

TpSl orderTpSl(const Value& raw, double rawTp, double rawSl, const QString& tpslKind, double trigger,
               const QString& side, bool isAlgo, bool reduceOnly) {
  TpSl out{rawTp > 0 ? rawTp : 0, rawSl > 0 ? rawSl : 0};
  if (tpslKind.contains(u"tp") && trigger > 0 && out.tp == 0) {
    out.tp = trigger;
  } else if (tpslKind.contains(u"sl") && trigger > 0 && out.sl == 0) {
    out.sl = trigger;
  }
  if (isAlgo && trigger > 0 && reduceOnly && (side == u"SELL" || side == u"BUY")) {
    const QString kind = text(raw, {&k_trigger_type, &k_triggerType}).toLower();
    const bool rising = kind == u"ge" || kind == u"gte" || kind == u"greater_or_equal";
    const bool falling = kind == u"le" || kind == u"lte" || kind == u"less_or_equal";
    if ((side == u"SELL" && rising) || (side == u"BUY" && falling)) {
      out.tp = trigger;
    } else if (out.tp == 0) {
      out.sl = trigger;
    }
  }
  if (trigger > 0 && out.tp == 0 && out.sl == 0) {
    const Value& kindValue = chain(raw, {&k_algo_order_type, &k_algoOrderType, &k_order_type});
    if (!kindValue.isNull()) {
      const QString kind = value_readers::valueText(kindValue).toUpper();
      if (kind.contains(u"TAKE_PROFIT") || kind.contains(u"TP")) {
        out.tp = trigger;
      } else if (kind.contains(u"STOP") || kind.contains(u"SL")) {
        out.sl = trigger;
      }
    }
  }
  return out;
}

// The code tables: open orders and pushes by row kind, then the history's.
QString codeStatus(int code, bool isTpSl, bool isAlgo) {
  static const char* const tpsl[] = {nullptr,   "NEW",       "NEW",    "NEW",      "FAILED",   "CANCELED",
                                     "FAILED",  "TRIGGERED", "FAILED", "CANCELED", "CANCELED", "PARTIALLY_FILLED",
                                     "CANCELED"};
  static const char* const algo[] = {nullptr, "NEW", "TRIGGERED", "CANCELED", "FAILED"};
  static const char* const plain[] = {
      nullptr, "NEW",   "NEW",   "PARTIALLY_FILLED", "PARTIALLY_FILLED", "FILLED", "CANCELED", "CANCELING",
      nullptr, nullptr, nullptr, "CANCELING"};
  const auto pick = [code](const auto& table) -> const char* {
    return code >= 0 && code < static_cast<int>(std::size(table)) ? table[code] : nullptr;
  };
  const char* name = isTpSl ? pick(tpsl) : isAlgo ? pick(algo) : pick(plain);
  return name ? QString::fromLatin1(name) : QString();
}

QString historyStatus(int code, bool isTpSl, bool isAlgo) {
  static const char* const plain[] = {
      nullptr,    "PREPARING", "PREPARING", "SUBMITTED", "PARTIALLY_FILLED", "PARTIALLY_CANCELED", "FILLED",
      "CANCELED", nullptr,     nullptr,     nullptr,     "CANCELING"};
  static const char* const tpsl[] = {nullptr,    nullptr,     nullptr, nullptr, "TRIGGERED", "FAILED",
                                     "CANCELED", "TRIGGERED", nullptr, nullptr, "FAILED",    "CANCELED"};
  static const char* const algo[] = {nullptr, nullptr, "TRIGGERED", "CANCELED", "TRIGGERED", "FAILED", "CANCELED"};
  const auto pick = [code](const auto& table) -> const char* {
    return code >= 0 && code < static_cast<int>(std::size(table)) ? table[code] : nullptr;
  };
  const char* name = isTpSl ? pick(tpsl) : isAlgo ? pick(algo) : pick(plain);
  return name ? QString::fromLatin1(name) : QString();
}

const std::vector<const Key*>& defaultListKeys() {
  static const Key orders("orders"), triggerOrders("trigger_orders"), triggerOrdersCamel("triggerOrders"),
      tpslOrders("tpsl_orders"), positions("positions"), list("list"), rows("rows");
  static const std::vector<const Key*> keys{
      &orders, &triggerOrders, &triggerOrdersCamel, &tpslOrders, &positions, &list, &rows, &k_data};
  return keys;
}

ValueList searchNode(const Value& node, const std::vector<Key>& keys) {
  if (node.isList()) {
    ValueList maps;
    for (const Value& item : node.asList())
      if (item.isMap()) maps.push_back(item);
    if (!maps.empty()) return maps;
    for (const Value& item : node.asList()) {
      ValueList found = searchNode(item, keys);
      if (!found.empty()) return found;
    }
    return {};
  }
  if (!node.isMap()) return {};
  for (const Key& key : keys) {
    const Value* value = node.find(key);
    if (!value || value->isNull()) continue;
    ValueList found = searchNode(*value, keys);
    if (!found.empty()) return found;
  }
  if (looksLikeListRow(node)) return ValueList{node.shallowCopy()};
  for (const auto& [name, value] : node.asMap()) {
    ValueList found = searchNode(value, keys);
    if (!found.empty()) return found;
  }
  return {};
}

std::vector<Key> listKeys(std::initializer_list<const char*> preferred) {
  std::vector<Key> keys;
  const auto add = [&keys](const QString& name) {
    for (const Key& known : keys)
      if (known.text() == name) return;
    keys.emplace_back(name);
  };
  for (const char* name : preferred) add(QString::fromLatin1(name));
  for (const Key* key : defaultListKeys()) add(key->text());
  return keys;
}

}  // namespace

double toDouble(const Value& value) { return value_readers::asDouble(value); }

qint64 toInt(const Value& value) { return value_readers::toInt(value).value_or(0); }

bool toBoolFlag(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isInt()) return value.toInt() == 1;
  if (value.isNumber()) return std::trunc(value.toDouble()) == 1;
  const QString flag = value_readers::valueText(value).trimmed().toLower();
  return flag == u"1" || flag == u"true" || flag == u"yes";
}

QString resolveOrderStatus(const QString& status, bool isTpSl, bool isAlgo) {
  const QString s = status.trimmed().toUpper();
  if (s == u"NEW" || s == u"OPEN" || s == u"SUBMITTED") return QStringLiteral("NEW");
  if (s == u"PARTIAL" || s == u"PARTIALLY_FILLED") return QStringLiteral("PARTIALLY_FILLED");
  if (s == u"FILLED" || s == u"MATCHED") return QStringLiteral("FILLED");
  if (s == u"CANCELED" || s == u"CANCELLED") return QStringLiteral("CANCELED");
  if (s == u"FAILED" || s == u"REJECTED") return QStringLiteral("FAILED");
  if (s == u"TRIGGERED") return QStringLiteral("TRIGGERED");
  bool ok = false;
  const int code = s.toInt(&ok);
  if (ok) {
    const QString named = codeStatus(code, isTpSl, isAlgo);
    if (!named.isEmpty()) return named;
  }
  return s;
}

QString resolveOrderStatusLabel(const QString& status) {
  static const std::pair<const char*, const char*> labels[] = {
      {"PREPARING", "preparing_submit_label"},
      {"SUBMITTED", "submitted_label"},
      {"NEW", "pending_fill_label"},
      {"PARTIALLY_FILLED", "partially_filled_label"},
      {"PARTIALLY_CANCELED", "partially_filled_canceled_label"},
      {"FILLED", "filled_label"},
      {"CANCELED", "canceled_label"},
      {"CANCELING", "canceling_label"},
      {"FAILED", "failed_status_label"},
      {"TRIGGERED", "triggered_label"}};
  const QString upper = status.toUpper();
  for (const auto& [state, key] : labels)
    if (upper == QLatin1String(state)) return label(key);
  return status;
}

QString resolveOrderTypeLabel(const QString& orderPriceType, bool isAlgo, bool isTpSl) {
  const bool limit = orderPriceType.toLower() == u"limit";
  if (isAlgo && isTpSl)
    return label(limit ? "limit_take_profit_stop_loss_label" : "market_take_profit_stop_loss_label");
  if (isAlgo) return label(limit ? "conditional_limit_order_label" : "conditional_market_order_label");
  return label(limit ? "limit_label" : "market_label");
}

Value mapFuturesOrder(const Value& raw, const FuturesOrderSource& source) {
  const QString symbol = trimmed(raw, {&k_contract_code, &k_contractCode, &k_contract, &k_symbol});
  const QString side = trimmed(raw, {&k_direction, &k_side}).toUpper();
  const double rawTp = number(raw, {&k_tp_trigger_price, &k_tpTriggerPrice, &k_take_profit_price, &k_takeProfitPrice});
  const double rawSl = number(raw, {&k_sl_trigger_price, &k_slTriggerPrice, &k_stop_loss_price, &k_stopLossPrice});
  const QString tpslKind = trimmed(raw, {&k_tpsl_order_type}).toLower();
  const bool isTpSl = source.isTpSl || !tpslKind.isEmpty() || rawTp > 0 || rawSl > 0;
  const bool isAlgo = source.algo || isTpSl;
  const QString offset = trimmed(raw, {&k_offset}).toUpper();
  const bool reduceOnly =
      offset == u"CLOSE" || text(raw, {&k_reduce_only}) == u"1" || text(raw, {&k_close_position}) == u"1" || isTpSl;
  const QString type = text(raw, {&k_order_price_type, &k_orderPriceType}).toLower().toUpper();
  const double trigger = number(raw, {&k_trigger_price, &k_triggerPrice, &k_stop_price});
  const TpSl tpSl = orderTpSl(raw, rawTp, rawSl, tpslKind, trigger, side, isAlgo, reduceOnly);

  const QString statusText = text(raw, {&k_status, &k_order_status, &k_state});
  QString status = resolveOrderStatus(statusText, isTpSl, isAlgo);
  if (source.fromHistory) {
    bool ok = false;
    const int code = statusText.toInt(&ok);
    if (ok) {
      const QString named = historyStatus(code, isTpSl, isAlgo);
      if (!named.isEmpty()) status = named;
    }
  }
  if (integer(raw, {&k_canceled_at, &k_canceledAt}) > 0) status = QStringLiteral("CANCELED");

  const QString orderId = trimmed(raw, {&k_order_id, &k_order_id_str, &k_orderId, &k_id, &k_tpsl_order_id});
  const QString clientOrderId = trimmed(raw, {&k_client_order_id, &k_clientOrderId, &k_client_oid});
  const bool hasTpSl = toBoolFlag(chain(raw, {&k_is_tpsl, &k_isTpsl}));

  Value row = Value::map();
  put(row, "symbol", Value(symbol));
  put(row, "side", Value(side));
  put(row, "positionSide", Value(orderPositionSide(raw, side, offset, reduceOnly)));
  put(row, "type", Value(type));
  put(row, "typeLabel", Value(resolveOrderTypeLabel(type.toLower(), isAlgo, isTpSl)));
  put(row, "price", Value(number(raw, {&k_price, &k_order_price, &k_orderPrice})));
  put(row, "qty", Value(number(raw, {&k_volume, &k_order_volume, &k_orderVolume})));
  put(row, "executedQty", Value(number(raw, {&k_trade_volume, &k_filled_volume, &k_tradeVolume, &k_trade_amount})));
  put(row, "stopPrice", Value(trigger));
  putIfNotEmpty(row, "triggerType", trimmed(raw, {&k_trigger_type, &k_triggerType}).toLower());
  put(row, "takeProfitPrice", Value(tpSl.tp));
  put(row, "stopLossPrice", Value(tpSl.sl));
  put(row, "status", Value(status));
  put(row, "statusLabel", Value(resolveOrderStatusLabel(status)));
  put(row, "time",
      Value(integer(
          raw, {&k_created_at, &k_create_time, &k_create_date, &k_createdAt, &k_ts, &k_update_time, &k_updateTime})));
  put(row, "updateTime", Value(integer(raw, {&k_update_time, &k_updateTime, &k_updated_at})));
  put(row, "orderId", Value(orderId));
  put(row, "clientOrderId", Value(clientOrderId));
  putIfNotEmpty(
      row, "relatedOrderId",
      trimmed(raw, {&k_relation_order_id, &k_relationOrderId, &k_relate_order_id, &k_source_order_id, &k_sourceOrderId,
                    &k_parent_order_id, &k_parentOrderId, &k_main_order_id, &k_mainOrderId}));
  putIfNotEmpty(row, "relatedClientOrderId",
                trimmed(raw, {&k_relation_client_order_id, &k_relationClientOrderId, &k_source_client_order_id,
                              &k_sourceClientOrderId, &k_parent_client_order_id, &k_parentClientOrderId,
                              &k_main_client_order_id, &k_mainClientOrderId}));
  put(row, "algoId", Value(isAlgo ? (orderId.isEmpty() ? clientOrderId : orderId) : QString()));
  put(row, "clientAlgoId", Value(isAlgo ? clientOrderId : QString()));
  put(row, "algoSubType", Value(isTpSl ? QStringLiteral("TPSL") : isAlgo ? QStringLiteral("TRIGGER") : QString()));
  put(row, "isTpSl", Value(isTpSl));
  put(row, "htxHasTpSl", Value(hasTpSl));
  put(row, "is_tpsl", Value(hasTpSl));
  put(row, "reduceOnly", Value(reduceOnly));
  put(row, "isAlgo", Value(isAlgo));
  put(row, "isPlan", Value(isAlgo));
  put(row, "marginType", Value(QStringLiteral("CROSS")));
  put(row, "isPerpetual", Value(GeneralUtils::resolveIsPerpetual(Value(symbol))));
  if (source.contractSize && *source.contractSize > 0) {
    put(row, "contractSize", Value(*source.contractSize));
    put(row, "htxContractSize", Value(*source.contractSize));
  }
  return row;
}

Value mapFuturesPosition(const Value& raw, bool isUsdt, std::optional<double> contractSize) {
  const QString symbol = trimmed(raw, {&k_contract_code, &k_symbol});
  const QString direction =
      trimmed(raw, {&k_direction, &k_side, &k_position_side, &k_positionSide, &k_pos_side, &k_posSide}).toUpper();
  const bool isLong = direction == u"BUY" || direction == u"LONG";
  const bool isShort = direction == u"SELL" || direction == u"SHORT";
  double qty = std::fabs(number(raw, {&k_volume, &k_position, &k_pos, &k_hold_volume, &k_holdVolume}));
  if (qty == 0) qty = 0;  // no negative zero
  const bool inContracts = qty >= 1;
  const double openAvg =
      number(raw, {&k_cost_open, &k_cost_hold, &k_open_price, &k_openPrice, &k_avg_open_price, &k_avgOpenPrice});
  const double current = number(raw, {&k_mark_price, &k_markPrice, &k_last_price, &k_lastPrice, &k_price});
  const double margin =
      number(raw, {&k_position_margin, &k_margin, &k_margin_balance, &k_marginBalance, &k_positionMargin});
  const double unrealized = number(raw, {&k_profit_unreal, &k_unrealized_pnl, &k_unrealizedPnl, &k_upl});
  double ratio = number(raw, {&k_profit_rate, &k_profitRate, &k_pnl_ratio, &k_pnlRatio});
  if (ratio != 0) {
    if (std::fabs(ratio) <= 1) ratio *= 100;
  } else {
    ratio = margin > 0 ? unrealized / margin * 100 : 0;
  }
  double notional = number(raw, {&k_position_value, &k_positionValue, &k_notional, &k_position_cost, &k_positionCost});
  if (!(notional > 0)) notional = (current > 0 ? current : openAvg) * qty;

  Value row = Value::map();
  put(row, "symbol", Value(symbol));
  put(row, "side", Value(isLong ? QStringLiteral("BUY") : isShort ? QStringLiteral("SELL") : QString()));
  put(row, "positionSide", Value(isLong ? QStringLiteral("LONG") : isShort ? QStringLiteral("SHORT") : QString()));
  put(row, "qty", Value(qty));
  put(row, "qtyUnit", Value(inContracts ? QStringLiteral("contract") : QStringLiteral("base")));
  put(row, "quantityInContract", Value(inContracts));
  put(row, "htxQuantityInContract", Value(inContracts));
  put(row, "available", Value(number(raw, {&k_available})));
  put(row, "openAvgPrice", Value(openAvg));
  put(row, "closePrice", Value(number(raw, {&k_liquidation_price, &k_liquidationPrice, &k_liq_price, &k_liqPrice})));
  put(row, "currentPrice", Value(current));
  put(row, "margin", Value(margin));
  put(row, "maintMargin",
      Value(number(raw, {&k_maintenance_margin, &k_maint_margin, &k_maintMargin, &k_keep_margin, &k_keepMargin})));
  put(row, "unrealizedPnl", Value(unrealized));
  put(row, "pnlRatio", Value(ratio));
  put(row, "notional", Value(notional));
  put(row, "leverage", Value(number(raw, {&k_lever_rate, &k_leverage})));
  put(row, "marginType",
      Value(trimmed(raw, {&k_margin_mode, &k_marginMode}).toUpper() == u"ISOLATED" ? QStringLiteral("ISOLATED")
                                                                                   : QStringLiteral("CROSS")));
  put(row, "isPerpetual", Value(GeneralUtils::resolveIsPerpetual(Value(symbol))));
  put(row, "mode", Value(isUsdt ? QStringLiteral("USDT-M") : QStringLiteral("COIN-M")));
  put(row, "takeProfitPrice",
      Value(number(raw, {&k_tp_trigger_price, &k_tpTriggerPrice, &k_take_profit_price, &k_takeProfitPrice})));
  put(row, "stopLossPrice",
      Value(number(raw, {&k_sl_trigger_price, &k_slTriggerPrice, &k_stop_loss_price, &k_stopLossPrice})));
  putIfNotEmpty(row, "tpAlgoId", trimmed(raw, {&k_tp_order_id, &k_tpOrderId}));
  putIfNotEmpty(row, "slAlgoId", trimmed(raw, {&k_sl_order_id, &k_slOrderId}));
  put(row, "openTime", Value(integer(raw, {&k_create_date, &k_created_at, &k_createTime, &k_cTime, &k_openTime})));
  put(row, "time",
      Value(integer(raw, {&k_update_time, &k_updated_at, &k_updateTime, &k_uTime, &k_create_date, &k_created_at})));
  if (contractSize && *contractSize > 0) {
    put(row, "contractSize", Value(*contractSize));
    put(row, "htxContractSize", Value(*contractSize));
  }
  return row;
}

bool looksLikeListRow(const Value& map) {
  static const Key tpslOrderType("tpsl_order_type");
  for (const Key* key : {&k_contract_code, &k_contractCode, &k_symbol, &k_order_id, &k_order_id_str, &k_id,
                         &k_trigger_price, &tpslOrderType, &k_volume, &k_position})
    if (map.contains(*key)) return true;
  return false;
}

ValueList extractList(const Value& payload, std::initializer_list<const char*> preferred) {
  const std::vector<Key> keys = listKeys(preferred);
  if (const Value* data = payload.find(k_data)) {
    ValueList found = searchNode(*data, keys);
    if (!found.empty()) return found;
  }
  return searchNode(payload, keys);
}

ValueList extractOrderWsList(const Value& payload) {
  ValueList found =
      extractList(payload, {"orders", "trigger_orders", "triggerOrders", "tpsl_orders", "list", "rows", "data"});
  if (!found.empty()) return found;
  if (payload.contains(k_order_id) || payload.contains(k_order_id_str) || payload.contains(k_id))
    return ValueList{payload.shallowCopy()};
  return {};
}

ValueList extractPositionWsList(const Value& payload) {
  const Value& data = payload.get(k_data);
  const Value* candidate = &payload;
  if (data.isList()) {
    ValueList maps;
    for (const Value& item : data.asList())
      if (item.isMap()) maps.push_back(item);
    return maps;
  }
  if (data.isMap()) {
    for (const char* name : {"positions", "list", "data", "rows"}) {
      const Value& inner = data.get(QString::fromLatin1(name));
      if (!inner.isList()) continue;
      ValueList maps;
      for (const Value& item : inner.asList())
        if (item.isMap()) maps.push_back(item);
      return maps;
    }
    candidate = &data;
  }
  for (const Key* key : {&k_contract_code, &k_symbol, &k_volume, &k_position, &k_pos})
    if (candidate->contains(*key)) return ValueList{candidate->shallowCopy()};
  return {};
}

QString resolvePositionKey(const Value& row) {
  const QString symbol = value_readers::valueText(row.get(k_symbol)).trimmed().toUpper();
  if (symbol.isEmpty()) return {};
  QString side = value_readers::valueText(row.get(k_positionSide)).trimmed().toUpper();
  if (side.isEmpty()) side = value_readers::valueText(row.get(k_side)).trimmed().toUpper();
  if (side.isEmpty()) return {};
  return symbol + QLatin1Char('|') + side;
}

QString buildAccountPositionHintKey(const QString& accountKey, const QString& side, const QString& symbol) {
  const QString account = accountKey.trimmed();
  const QString code = symbol.trimmed().toUpper();
  const QString normalized = normalizePositionSide(side);
  if (account.isEmpty() || code.isEmpty() || normalized.isEmpty()) return {};
  return account + QLatin1Char('|') + code + QLatin1Char('|') + normalized;
}

void applyOpenTimeHintToPosition(const std::map<QString, qint64>& hints, const QString& accountKey, Value& row) {
  if (toInt(row.get(k_openTime)) >= 1) return;
  const Value* side = row.find(k_positionSide);
  const QString key = buildAccountPositionHintKey(accountKey, value_readers::valueText(side ? *side : row.get(k_side)),
                                                  value_readers::valueText(row.get(k_symbol)));
  if (key.isEmpty()) return;
  const auto hint = hints.find(key);
  if (hint == hints.end() || hint->second <= 0) return;
  row.insert(k_openTime.text(), Value(hint->second));
  if (toInt(row.get(k_time)) < 1) row.insert(k_time.text(), Value(hint->second));
}

}  // namespace kw::htx
