// OKX take-profit/stop-loss amends over REST: the legs attached to a swap
// or spot order, and a spot algo order's legs.
#include "exchanges/okx/modify/okx_tpsl_amends.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/spot/okx_order_numbers.h"
#include "exchanges/okx/spot/okx_order_rest.h"
#include "exchanges/okx/modify/okx_order_writes.h"
#include "exchanges/okx/futures/okx_swap_rows.h"
#include "exchanges/okx/market/okx_spot_symbols.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"

#include <cmath>

namespace kw::okx {

namespace {

const QString kAmendOrderPath = QStringLiteral("/api/v5/trade/amend-order");
const QString kAmendAlgosPath = QStringLiteral("/api/v5/trade/amend-algos");

QString trimmed(const Value& value) { return value_readers::valueText(value).trimmed(); }
QString field(const Value& map, const char* key) { return trimmed(map.get(QString::fromLatin1(key))); }
double number(const Value& map, const char* key) { return toDouble(map.get(QString::fromLatin1(key))); }

// The entry's value when present, else the row's.
const Value& entryElseRow(const Value& entry, const Value& order, const char* key) {
  const Value* found = entry.find(QString::fromLatin1(key));
  if (found && !found->isNull()) return *found;
  return order.get(QString::fromLatin1(key));
}

// The first of the keys the map holds (present, not null); null when none.
Value firstPresent(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = map.find(QString::fromLatin1(key));
    if (found && !found->isNull()) return *found;
  }
  return Value();
}

ValueList attachedEntries(const Value& order) {
  ValueList entries;
  const Value& legs = order.get(QStringLiteral("attachAlgoOrds"));
  if (!legs.isList()) return entries;
  for (const Value& leg : legs.asList())
    if (leg.isMap()) entries.push_back(leg.shallowCopy());
  return entries;
}

void insertIds(Value& arg, const Value& entry) {
  if (const QString id = field(entry, "attachAlgoClOrdId"); !id.isEmpty()) {
    arg.insert(QStringLiteral("attachAlgoClOrdId"), id);
  } else if (const QString algoId = field(entry, "attachAlgoId"); !algoId.isEmpty()) {
    arg.insert(QStringLiteral("attachAlgoId"), algoId);
  }
}

bool hasTpAttach(const Value& entry) {
  return !field(entry, "tpOrdKind").isEmpty() || number(entry, "tpTriggerPx") > 0 || number(entry, "tpOrdPx") > 0 ||
         field(entry, "tpOrdPx") == u"-1";
}

bool hasSlAttach(const Value& entry) {
  return number(entry, "slTriggerPx") > 0 || number(entry, "slOrdPx") > 0 || field(entry, "slOrdPx") == u"-1" ||
         !field(entry, "amendPxOnTriggerType").isEmpty();
}

bool isLimitTp(const Value& entry, const Value& order) {
  const QString kind = trimmed(entryElseRow(entry, order, "tpOrdKind")).toLower();
  if (kind == u"limit") return true;
  if (kind == u"condition") return false;
  return toDouble(entryElseRow(entry, order, "tpOrdPx")) > 0 && toDouble(entryElseRow(entry, order, "tpTriggerPx")) <= 0;
}

std::optional<Value> pickEntry(const ValueList& entries, bool takeProfit) {
  ValueList candidates;
  for (const Value& entry : entries)
    if (takeProfit ? hasTpAttach(entry) : hasSlAttach(entry)) candidates.push_back(entry);
  if (candidates.empty()) return std::nullopt;
  for (const Value& entry : candidates) {
    if (takeProfit ? !field(entry, "sz").isEmpty() : !field(entry, "amendPxOnTriggerType").isEmpty()) return entry;
  }
  for (const Value& entry : candidates)
    if (takeProfit ? !hasSlAttach(entry) : !hasTpAttach(entry)) return entry;
  return candidates.front();
}

QString triggerTypeOr(const Value& value) {
  const QString type = trimmed(value);
  return type.isEmpty() ? QStringLiteral("last") : type;
}

Value swapLegOnlyArg(const Value& entry, bool takeProfit, const Value& order, double price) {
  Value arg = Value::map();
  insertIds(arg, entry);
  const double tick = toDouble(firstPresent(entry, {"tickSz"}).isNull()
                                   ? firstPresent(order, {"okxTickSz", "tickSz"})
                                   : firstPresent(entry, {"tickSz"}));
  const QString attachPrice = formatByStep(price, tick);
  if (takeProfit) {
    if (price > 0) {
      if (isLimitTp(entry, order)) {
        arg.insert(QStringLiteral("newTpOrdKind"), QStringLiteral("limit"));
        arg.insert(QStringLiteral("newTpOrdPx"), attachPrice);
        arg.insert(QStringLiteral("newTpTriggerPx"), QString());
      } else {
        const Value& ordPx = entryElseRow(entry, order, "tpOrdPx");
        const QString ordPxText = !ordPx.isNull() && toDouble(ordPx) > 0 ? plainNumberText(toDouble(ordPx))
                                                                         : QStringLiteral("-1");
        arg.insert(QStringLiteral("newTpOrdKind"), QStringLiteral("condition"));
        arg.insert(QStringLiteral("newTpTriggerPx"), attachPrice);
        arg.insert(QStringLiteral("newTpOrdPx"), ordPxText);
        arg.insert(QStringLiteral("newTpTriggerPxType"), triggerTypeOr(entryElseRow(entry, order, "tpTriggerPxType")));
      }
      const Value& size = entry.get(QStringLiteral("sz"));
      const QString sizeText = trimmed(size).isEmpty()   ? QString()
                               : toDouble(size) > 0 ? plainNumberText(toDouble(size))
                                                    : trimmed(size);
      if (!sizeText.isEmpty()) arg.insert(QStringLiteral("sz"), sizeText);
    } else {
      arg.insert(QStringLiteral("newTpOrdPx"), QStringLiteral("0"));
      arg.insert(QStringLiteral("newTpTriggerPx"), QStringLiteral("0"));
    }
    return arg;
  }
  if (price > 0) {
    arg.insert(QStringLiteral("newSlTriggerPx"), attachPrice);
    arg.insert(QStringLiteral("newSlOrdPx"), QStringLiteral("-1"));
    arg.insert(QStringLiteral("newSlTriggerPxType"), triggerTypeOr(entryElseRow(entry, order, "slTriggerPxType")));
    if (const QString kind = field(entry, "amendPxOnTriggerType"); !kind.isEmpty())
      arg.insert(QStringLiteral("amendPxOnTriggerType"), kind);
  } else {
    arg.insert(QStringLiteral("newSlTriggerPx"), QStringLiteral("0"));
    arg.insert(QStringLiteral("newSlOrdPx"), QStringLiteral("0"));
  }
  return arg;
}

// A spot leg's order price: "-1" (market) unless the value reads above 0.
QString spotOrderPrice(const Value& value, double tick) {
  const QString text = trimmed(value);
  if (text.isEmpty() || text == u"0" || text == u"0.0") return QStringLiteral("-1");
  const double price = toDouble(value);
  return price > 0 ? formatByStep(price, tick) : QStringLiteral("-1");
}

Value failure(const QString& message, std::optional<Value> raw = std::nullopt) {
  Value out = Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
  if (raw) out.insert(QStringLiteral("raw"), *raw);
  return out;
}

// The amend's failure as the callers read it: the message and OKX's
// answer (or the row the look-up found) when there was one.
Value failureOf(const OrderResult& result, bool withSCode) {
  Value out = failure(result.message.value_or(QString()), result.raw);
  if (withSCode && result.raw) {
    if (const QString sCode = sCodeOf(*result.raw); !sCode.isEmpty()) out.insert(QStringLiteral("sCode"), sCode);
  }
  return out;
}

QString mapText(const std::optional<Value>& body) { return body ? json::writeText(*body) : QStringLiteral("null"); }

// One amend on the order road: sent once, settled by the order's row.
QCoro::Task<OrderResult> amendByRest(OrderAccount account, OkxOrderRef ref, Value body, QString path, QString tag,
                                     bool futures, QString fallback) {
  debugPrint(tag + QStringLiteral("[send] body=") + json::writeText(body));
  WriteSend send = restSend(account, body, path);
  auto amending = amendOnRoad(std::move(account), std::move(ref), body, std::move(send), futures, std::move(fallback));
  OrderResult result = co_await std::move(amending);
  debugPrint(tag + QStringLiteral("[resp] success=") + (result.success ? QStringLiteral("true") : QStringLiteral("false")) +
             QStringLiteral(" data=") + mapText(result.raw));
  co_return result;
}

QCoro::Task<Value> swapAttempt(OrderAccount account, Value body, QString tag, OkxTpSlAmend amend) {
  auto amending = amendByRest(account, {amend.symbol, amend.orderId, amend.clientOrderId, false}, body, kAmendOrderPath,
                              QStringLiteral("[OKX][REST][amend-attach][") + tag + u']', true,
                              tr(QStringLiteral("okx_order_failed")));
  const OrderResult result = co_await std::move(amending);
  if (!result.success) co_return failureOf(result, true);
  co_return Value::object({{QStringLiteral("success"), true},
                           {QStringLiteral("requestId"), makeRequestId(QStringLiteral("okx"))},
                           {QStringLiteral("raw"), result.raw.value_or(Value::map())},
                           {QStringLiteral("orderId"), amend.orderId},
                           {QStringLiteral("clientOrderId"), amend.clientOrderId}});
}

// The row's tick when above 0, else the instrument's.
double spotTick(const Value& order, double metaTick) {
  const double rowTick = toDouble(firstPresent(order, {"okxTickSz", "tickSz"}));
  return rowTick > 0 ? rowTick : (metaTick > 0 ? metaTick : 0);
}

}  // namespace

ValueList buildSwapAmendAttachAlgoOrds(const Value& order, std::optional<double> stopLoss,
                                       std::optional<double> takeProfit) {
  const ValueList entries = attachedEntries(order);
  if (!entries.empty()) {
    ValueList args;
    if (takeProfit) {
      if (auto entry = pickEntry(entries, true)) args.push_back(swapLegOnlyArg(*entry, true, order, *takeProfit));
    }
    if (stopLoss) {
      if (auto entry = pickEntry(entries, false)) args.push_back(swapLegOnlyArg(*entry, false, order, *stopLoss));
    }
    if (!args.empty()) return args;
  }
  const Value entry = entries.empty() ? Value::map() : entries.front();
  const double tick = toDouble(firstPresent(order, {"okxTickSz", "tickSz"}));
  Value arg = Value::map();
  insertIds(arg, entry);
  if (takeProfit) {
    arg.insert(QStringLiteral("newTpOrdKind"), QStringLiteral("limit"));
    const bool keep = *takeProfit > 0;
    arg.insert(QStringLiteral("newTpOrdPx"), keep ? formatByStep(*takeProfit, tick) : QStringLiteral("0"));
    arg.insert(QStringLiteral("newTpTriggerPx"), keep ? QString() : QStringLiteral("0"));
  }
  if (stopLoss) {
    const bool keep = *stopLoss > 0;
    arg.insert(QStringLiteral("newSlTriggerPx"), keep ? formatByStep(*stopLoss, tick) : QStringLiteral("0"));
    arg.insert(QStringLiteral("newSlOrdPx"), keep ? QStringLiteral("-1") : QStringLiteral("0"));
    arg.insert(QStringLiteral("newSlTriggerPxType"), QStringLiteral("last"));
  }
  if (arg.size() == 0) return {};
  return ValueList{arg};
}

Value mergeSpotAttachAlgoOrds(const Value& order) {
  const ValueList entries = attachedEntries(order);
  if (entries.empty()) return Value::map();
  Value merged = entries.front().shallowCopy();
  for (size_t i = 1; i < entries.size(); ++i) {
    for (const char* key : {"tpTriggerPx", "tpOrdPx", "tpOrdKind", "tpTriggerPxType", "slTriggerPx", "slOrdPx",
                            "slTriggerPxType", "tickSz"}) {
      const QString name = QString::fromLatin1(key);
      if (!trimmed(merged.get(name)).isEmpty()) continue;
      if (!trimmed(entries[i].get(name)).isEmpty()) merged.insert(name, entries[i].get(name));
    }
  }
  return merged;
}

QString normalizeSpotTriggerPriceType(const Value& value) {
  const QString type = trimmed(value).toLower();
  if (type == u"mark" || type == u"index") return type;
  return QStringLiteral("last");
}

Value buildSpotAttachedAmendBody(const OkxTpSlAmend& amend, const Value& merged, double tick) {
  Value leg = Value::map();
  insertIds(leg, merged);
  if (amend.takeProfit) {
    if (*amend.takeProfit > 0) {
      const QString price = formatByStep(*amend.takeProfit, tick);
      if (isLimitTp(merged, Value::map())) {
        leg.insert(QStringLiteral("newTpOrdKind"), QStringLiteral("limit"));
        leg.insert(QStringLiteral("newTpOrdPx"), price);
        leg.insert(QStringLiteral("newTpTriggerPx"), QString());
      } else {
        leg.insert(QStringLiteral("newTpOrdKind"), QStringLiteral("condition"));
        leg.insert(QStringLiteral("newTpTriggerPx"), price);
        leg.insert(QStringLiteral("newTpOrdPx"), spotOrderPrice(merged.get(QStringLiteral("tpOrdPx")),
                                                                number(merged, "tickSz")));
        leg.insert(QStringLiteral("newTpTriggerPxType"),
                   normalizeSpotTriggerPriceType(merged.get(QStringLiteral("tpTriggerPxType"))));
      }
    } else {
      leg.insert(QStringLiteral("newTpOrdPx"), QStringLiteral("0"));
      leg.insert(QStringLiteral("newTpTriggerPx"), QStringLiteral("0"));
    }
  }
  if (amend.stopLoss) {
    if (*amend.stopLoss > 0) {
      leg.insert(QStringLiteral("newSlTriggerPx"), formatByStep(*amend.stopLoss, tick));
      const double slOrdPx = number(merged, "slOrdPx");
      leg.insert(QStringLiteral("newSlOrdPx"),
                 !field(merged, "slOrdPx").isEmpty() && slOrdPx > 0 ? formatByStep(slOrdPx, tick) : QStringLiteral("-1"));
      leg.insert(QStringLiteral("newSlTriggerPxType"),
                 normalizeSpotTriggerPriceType(merged.get(QStringLiteral("slTriggerPxType"))));
    } else {
      leg.insert(QStringLiteral("newSlTriggerPx"), QStringLiteral("0"));
      leg.insert(QStringLiteral("newSlOrdPx"), QStringLiteral("0"));
    }
  }
  Value body = Value::object({{QStringLiteral("instId"), normalizeSpotInstId(amend.symbol)}});
  if (!amend.orderId.trimmed().isEmpty()) {
    body.insert(QStringLiteral("ordId"), amend.orderId.trimmed());
  } else if (!amend.clientOrderId.trimmed().isEmpty()) {
    body.insert(QStringLiteral("clOrdId"), amend.clientOrderId.trimmed());
  }
  if (amend.newPrice && *amend.newPrice > 0) body.insert(QStringLiteral("newPx"), formatByStep(*amend.newPrice, tick));
  body.insert(QStringLiteral("attachAlgoOrds"), Value(ValueList{leg}));
  return body;
}

namespace {

// The price of a leg the caller did not give: the row's own, else the
// first attached entry's trigger above 0.
std::optional<double> rowLegPrice(const Value& order, bool takeProfit) {
  const double own = toDouble(takeProfit ? firstPresent(order, {"takeProfitPrice", "tpTriggerPx"})
                                         : firstPresent(order, {"stopLossPrice", "slTriggerPx"}));
  if (own > 0) return own;
  for (const Value& entry : attachedEntries(order)) {
    const double trigger = number(entry, takeProfit ? "tpTriggerPx" : "slTriggerPx");
    if (trigger > 0) return trigger;
  }
  return std::nullopt;
}

}  // namespace

Value buildSpotAlgoAmendBody(const OkxTpSlAmend& amend, double tick) {
  Value body = Value::object({{QStringLiteral("instId"), normalizeSpotInstId(amend.symbol)}});
  if (!amend.orderId.trimmed().isEmpty()) {
    body.insert(QStringLiteral("algoId"), amend.orderId.trimmed());
  } else {
    body.insert(QStringLiteral("algoClOrdId"), amend.clientOrderId.trimmed());
  }
  const auto leg = [&](const char* prefix, std::optional<double> price, const char* ordKey, const char* typeKey) {
    if (!price) return;
    const QString p = QString::fromLatin1(prefix);
    if (*price > 0) {
      body.insert(QStringLiteral("new") + p + QStringLiteral("TriggerPx"), formatByStep(*price, tick));
      body.insert(QStringLiteral("new") + p + QStringLiteral("OrdPx"),
                  spotOrderPrice(amend.order.get(QString::fromLatin1(ordKey)), tick));
      body.insert(QStringLiteral("new") + p + QStringLiteral("TriggerPxType"),
                  normalizeSpotTriggerPriceType(amend.order.get(QString::fromLatin1(typeKey))));
    } else {
      body.insert(QStringLiteral("new") + p + QStringLiteral("TriggerPx"), QStringLiteral("0"));
      body.insert(QStringLiteral("new") + p + QStringLiteral("OrdPx"), QStringLiteral("0"));
    }
  };
  leg("Tp", amend.takeProfit ? amend.takeProfit : rowLegPrice(amend.order, true), "tpOrdPx", "tpTriggerPxType");
  leg("Sl", amend.stopLoss ? amend.stopLoss : rowLegPrice(amend.order, false), "slOrdPx", "slTriggerPxType");
  return body;
}

std::optional<QString> refuseTpSlPrices(std::optional<double> takeProfit, std::optional<double> stopLoss) {
  // "!(x >= 0)" also refuses NaN.
  if (takeProfit && !(*takeProfit >= 0)) return tr(QStringLiteral("invalid_take_profit_price"));
  if (stopLoss && !(*stopLoss >= 0)) return tr(QStringLiteral("invalid_stop_loss_price"));
  return std::nullopt;
}

QCoro::Task<Value> amendSwapAttachedTpSlByRest(OrderAccount account, OkxTpSlAmend amend) {
  if (auto refused = refuseTpSlPrices(amend.takeProfit, amend.stopLoss)) co_return failure(*refused);
  amend.orderId = amend.orderId.trimmed();
  amend.clientOrderId = amend.clientOrderId.trimmed();
  Value body = Value::object({{QStringLiteral("instId"), amend.symbol}});
  if (!amend.orderId.isEmpty()) {
    body.insert(QStringLiteral("ordId"), amend.orderId);
  } else if (!amend.clientOrderId.isEmpty()) {
    body.insert(QStringLiteral("clOrdId"), amend.clientOrderId);
  }
  body.insert(QStringLiteral("attachAlgoOrds"),
              Value(buildSwapAmendAttachAlgoOrds(amend.order, amend.stopLoss, amend.takeProfit)));
  auto first = swapAttempt(account, body, QStringLiteral("primary"), amend);
  Value result = co_await std::move(first);
  if (result.get(QStringLiteral("success")) == Value(true)) co_return result;
  const QString message = value_readers::valueText(result.get(QStringLiteral("message")));
  if (value_readers::valueText(result.get(QStringLiteral("sCode"))) != u"51527" &&
      !message.contains(QLatin1String("does not exist"))) {
    co_return result;
  }
  debugPrint(QStringLiteral("[OKX][REST][amend-attach][retry-without-reset] reason=") + message);
  // The same body again: OKX refused it before acting, so nothing is doubled.
  auto second = swapAttempt(account, body, QStringLiteral("retry_no_reset"), amend);
  co_return co_await std::move(second);
}

QCoro::Task<Value> amendSpotAttachedTpSlByRest(OrderAccount account, OkxTpSlAmend amend, double metaTick) {
  // "sent" false: refused here, OKX never saw the amend.
  const auto notSent = [](Value out) {
    out.insert(QStringLiteral("sent"), false);
    return out;
  };
  if (auto refused = refuseTpSlPrices(amend.takeProfit, amend.stopLoss)) co_return notSent(failure(*refused));
  const Value merged = mergeSpotAttachAlgoOrds(amend.order);
  if (merged.size() == 0) {
    co_return notSent(failure(tr(QStringLiteral("okx_amend_missing_attached_legs"))));
  }
  const Value body = buildSpotAttachedAmendBody(amend, merged, spotTick(amend.order, metaTick));
  auto amending = amendByRest(account, {normalizeSpotInstId(amend.symbol), amend.orderId, amend.clientOrderId, false},
                              body, kAmendOrderPath, QStringLiteral("[OKX][Spot][REST][amend-order]"), false,
                              tr(QStringLiteral("okx_spot_order_failed")));
  const OrderResult result = co_await std::move(amending);
  if (!result.success) co_return failureOf(result, false);
  Value out = Value::object({{QStringLiteral("success"), true},
                             {QStringLiteral("raw"), result.raw.value_or(Value::map())},
                             {QStringLiteral("requestId"), makeRequestId(QStringLiteral("okxs"))}});
  if (body.contains(QStringLiteral("newPx"))) out.insert(QStringLiteral("__localNewPrice"), *amend.newPrice);
  co_return out;
}

QCoro::Task<Value> amendSpotAlgoTpSlByRest(OrderAccount account, OkxTpSlAmend amend, double metaTick) {
  amend.orderId = amend.orderId.trimmed();
  amend.clientOrderId = amend.clientOrderId.trimmed();
  if (amend.orderId.isEmpty() && amend.clientOrderId.isEmpty()) {
    co_return failure(tr(QStringLiteral("okx_spot_algo_amend_missing_id")));
  }
  if (auto refused = refuseTpSlPrices(amend.takeProfit, amend.stopLoss)) co_return failure(*refused);
  const Value body = buildSpotAlgoAmendBody(amend, spotTick(amend.order, metaTick));
  auto amending = amendByRest(account, {normalizeSpotInstId(amend.symbol), amend.orderId, amend.clientOrderId, true},
                              body, kAmendAlgosPath, QStringLiteral("[OKX][Spot][REST][amend-algos]"), false,
                              tr(QStringLiteral("okx_spot_order_failed")));
  const OrderResult result = co_await std::move(amending);
  if (!result.success) co_return failureOf(result, false);
  Value out = Value::object({{QStringLiteral("success"), true},
                             {QStringLiteral("requestId"), makeRequestId(QStringLiteral("okxs"))},
                             {QStringLiteral("raw"), result.raw.value_or(Value::map())}});
  const auto sent = [&body](const char* key) { return toDouble(body.get(QString::fromLatin1(key))); };
  if (body.contains(QStringLiteral("newTpTriggerPx")))
    out.insert(QStringLiteral("__localTakeProfitPrice"), sent("newTpTriggerPx"));
  if (body.contains(QStringLiteral("newSlTriggerPx")))
    out.insert(QStringLiteral("__localStopLossPrice"), sent("newSlTriggerPx"));
  co_return out;
}

}  // namespace kw::okx
