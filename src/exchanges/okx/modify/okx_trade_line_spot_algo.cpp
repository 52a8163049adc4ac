// An OKX spot algo order that OKX's amend cannot change is
// cancelled alone and placed again as its equivalent with the new prices.
// Every check runs before the cancel; the new order goes only once the
// cancel succeeded; a refused placement says what was removed.
#include "exchanges/okx/modify/okx_modify_paths.h"
#include "exchanges/okx/modify/okx_spot_algo_order_kind_resolver.h"
#include "foundation/literal_key.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/platform/rows/order_identity.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <cmath>

namespace kw {

namespace {

QString trimmedOf(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))).trimmed(); }

QString upperOf(const Value& row, const char* key) { return trimmedOf(row, key).toUpper(); }

double numberOf(const Value& row, const char* key) {
  const double value = OrderRows::toDouble(row.value(literalKey(key)));
  return std::isfinite(value) ? value : 0;
}

bool isPositive(double value) { return std::isfinite(value) && value > 0; }

void put(Value& row, const char* key, Value value) { row.insert(QString::fromLatin1(key), std::move(value)); }

QString numberText(double value) { return QString::number(value, 'g', 15); }

// The base and submitted sizes of the rebuilt order.
struct RebuildSize {
  double base = 0;
  double submit = 0;
  OrderQuantityUnit unit = OrderQuantityUnit::base;
};

RebuildSize rebuildSize(const Value& row, OrderTypeKind kind, OrderSide side, double effective) {
  const double baseQty = numberOf(row, "baseQty");
  const double inputQty = numberOf(row, "inputQuantity");
  const double qty = numberOf(row, "qty");
  const double quoteQty = numberOf(row, "quoteQty");
  const bool quoteSized = trimmedOf(row, "quantityUnit").toLower() == QLatin1String("quote") ||
                          trimmedOf(row, "tgtCcy").toLower() == QLatin1String("quote_ccy");
  RebuildSize size;
  if (baseQty > 0) {
    size.base = baseQty;
  } else if (quoteSized && effective > 0) {
    size.base = (inputQty > 0 ? inputQty : qty) / effective;
  } else if (qty > 0) {
    size.base = qty;
  } else if (quoteQty > 0 && effective > 0) {
    size.base = quoteQty / effective;
  }
  if (kind == OrderTypeKind::marketStopLoss && side == OrderSide::buy && effective > 0) {
    size.unit = OrderQuantityUnit::quote;
    size.submit = inputQty > 0 ? inputQty : quoteQty > 0 ? quoteQty : (qty > 0 ? qty * effective : 0);
  } else {
    size.submit = size.base;
  }
  if (!std::isfinite(size.submit)) size.submit = 0;
  return size;
}

// OKX takes a client id once, so the rebuilt order carries its group's key
// with a mark of its own: the old order's id would be refused as a
// duplicate (and a look-up of it would find the cancelled order).
QString rebuiltClientAlgoId(const QString& groupKey, qint64 nowMs) {
  if (groupKey.isEmpty()) return {};
  const QString mark = QStringLiteral("r") + QString::number(nowMs, 36);
  return groupKey.right(32 - mark.size()) + mark;
}

}  // namespace

// --- The kind of the rebuilt order

QString OkxSpotAlgoOrderKindResolver::resolveOriginalKind(const Value& row) {
  for (const char* key : {"planType", "type", "ordType", "orderType", "algoOrderType"}) {
    const QString text = upperOf(row, key);
    if (text.isEmpty()) continue;
    if (text.contains(QLatin1String("MOVE_ORDER_STOP")) || text.contains(QLatin1String("TRIGGER")) ||
        text.contains(QLatin1String("PLAN"))) {
      return QStringLiteral("TRIGGER");
    }
    if (text.contains(QLatin1String("OCO"))) return QStringLiteral("OCO");
    if (text.contains(QLatin1String("CONDITIONAL")) || text.contains(QLatin1String("TPSL"))) {
      return QStringLiteral("CONDITIONAL");
    }
  }
  return {};
}

bool OkxSpotAlgoOrderKindResolver::looksLikeTriggerMainOrigin(const Value& row, std::optional<QString> originalKind) {
  const QString kind = (originalKind ? *originalKind : resolveOriginalKind(row)).trimmed().toUpper();
  if (kind == QLatin1String("TRIGGER")) return true;
  const Value legs = row.value(QStringLiteral("attachAlgoOrds"));
  if (legs.isList() && legs.size() > 0) return true;
  for (const char* key : {"clientAlgoId", "algoClOrdId", "clientOrderId", "clOrdId", "groupKey"}) {
    if (trimmedOf(row, key).toLower().endsWith(QLatin1String("att"))) return true;
  }
  return false;
}

QString OkxSpotAlgoOrderKindResolver::resolveRebuildOrderKind(const Value& row, double stopLoss, double takeProfit) {
  const QString original = resolveOriginalKind(row);
  if (looksLikeTriggerMainOrigin(row, original)) return QStringLiteral("TRIGGER");
  const bool tp = isPositive(takeProfit);
  const bool sl = isPositive(stopLoss);
  if (tp && sl) return original == QLatin1String("CONDITIONAL") ? QStringLiteral("CONDITIONAL") : QStringLiteral("OCO");
  if (!tp && !sl) return QStringLiteral("TRIGGER");
  return QStringLiteral("CONDITIONAL");
}

QString OkxSpotAlgoOrderKindResolver::resolvePrimaryRawType(const Value& row) {
  for (const char* key : {"type", "ordType", "orderType", "algoOrderType"}) {
    if (const QString text = upperOf(row, key); !text.isEmpty()) return text;
  }
  return {};
}

QString OkxSpotAlgoOrderKindResolver::resolveOptimisticRawType(const QString& kind, const Value& row) {
  const QString raw = resolvePrimaryRawType(row);
  const QString upper = kind.trimmed().toUpper();
  if (upper == QLatin1String("TRIGGER")) {
    return raw.contains(QLatin1String("MOVE_ORDER_STOP")) ? QStringLiteral("MOVE_ORDER_STOP") : QStringLiteral("TRIGGER");
  }
  if (upper == QLatin1String("OCO")) return QStringLiteral("OCO");
  return raw.contains(QLatin1String("TAKE_PROFIT")) || raw.contains(QLatin1String("STOP")) ? raw
                                                                                          : QStringLiteral("CONDITIONAL");
}

bool OkxSpotAlgoOrderKindResolver::shouldFallbackToReplaceAfterPriceError(const QString& message, const Value& row) {
  const QString text = message.trimmed().toLower();
  if (!looksLikeTriggerMainOrigin(row)) return false;
  const auto any = [&text](std::initializer_list<const char*> words) {
    for (const char* word : words) {
      if (text.contains(QString::fromUtf8(word))) return true;
    }
    return false;
  };
  const bool namesALeg = any({"tp", "sl", "止盈", "止损"});  // the exchange's own words
  return namesALeg && any({"trigger price", "last price", "触发价", "最新价"});  // the exchange's own words
}

bool OkxSpotAlgoOrderKindResolver::isTrailingStop(const Value& row) {
  for (const char* key : {"planType", "type", "ordType", "orderType", "algoOrderType"}) {
    if (upperOf(row, key).contains(QLatin1String("MOVE_ORDER_STOP"))) return true;
  }
  return false;
}

// --- The rebuild

QString OkxModifyPaths::resolveOkxSpotAlgoLogicalGroupKey(const Value& row) {
  const QString candidates[] = {
      trimmedOf(row, "groupKey"),
      OrderRows::firstText(row, {"clientAlgoId", "algoClOrdId"}),
      OrderRows::firstText(row, {"clientOrderId", "clOrdId"}),
      trimmedOf(row, "algoId"),
      OrderRows::firstText(row, {"orderId", "ordId"}),
  };
  for (QString candidate : candidates) {
    if (candidate.startsWith(QLatin1String("group:"))) candidate = candidate.mid(6).trimmed();
    QString key;
    for (const QChar c : candidate) {
      if (c.unicode() < 128 && c.isLetterOrNumber()) key.append(c);
    }
    if (key.size() > 32) key = key.right(32);
    if (!key.isEmpty()) return key;
  }
  return {};
}

OrderResult OkxModifyPaths::okxRemovedNotReplaced(const QString& accountKey, const QString& platform, const QString& code,
                                                const Value& removed, const OrderResult& refused,
                                                const char* fallbackKey) {
  QString reason = refused.message.value_or(QString()).trimmed();
  if (reason.isEmpty()) reason = tr(QString::fromLatin1(fallbackKey), {{QStringLiteral("platform"), platform}});
  const double takeProfit = OrderTradeLineRows::resolveInlineTakeProfitPrice(removed);
  const double stopLoss = OrderTradeLineRows::resolveInlineStopLossPrice(removed);
  QString what = trimmedOf(removed, "side").toUpper() + u' ' + OrderRows::firstText(removed, {"symbol", "rawSymbol", "instId"});
  const double trigger = OrderTradeLineRows::resolveTradeLineOpenOrderTriggerPriceForModify(removed);
  const double price = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(removed);
  if (isPositive(trigger)) what += QStringLiteral(" @") + numberText(trigger);
  else if (isPositive(price)) what += QStringLiteral(" @") + numberText(price);
  if (isPositive(takeProfit)) what += QStringLiteral(" TP ") + numberText(takeProfit);
  if (isPositive(stopLoss)) what += QStringLiteral(" SL ") + numberText(stopLoss);
  const QString message = tr(QStringLiteral("okx_order_removed_not_replaced"), {{QStringLiteral("platform"), platform},
                                                                                {QStringLiteral("order"), what.trimmed()},
                                                                                {QStringLiteral("reason"), reason}});
  debugPrint(QStringLiteral("[OKX][Spot][replace][removed-not-replaced] accountKey=") + accountKey +
             QStringLiteral(" code=") + code + QStringLiteral(" order=") + what.trimmed());
  // The list shows what OKX holds now.
  if (const std::optional<Value> account = port_.findAccount(accountKey.trimmed());
      account) {
    port_.listHookRefreshSpotOrdersAfterCancel(port_.toOrderAccount(accountKey.trimmed(), *account));
  }
  return OrderResult::fail(message, platform, code, refused.raw);
}

QCoro::Task<OrderResult> OkxModifyPaths::replaceOkxSpotOrderAlone(Value account, QString accountKey, Value row,
                                                               OrderRequest request, QString codePrefix,
                                                               const char* submitFallbackKey) {
  const QString platform = request.platform;
  // What the placement would refuse is refused before anything is cancelled.
  {
    OrderRequest checked = request;
    if (std::optional<OrderResult> refused = port_.prepareOrderRequest(port_.toOrderAccount(accountKey, account), checked)) {
      co_return OrderResult::fail(refused->message.value_or(QString()), platform, codePrefix + QStringLiteral("-submit-failed"),
                                  refused->raw);
    }
  }
  // This order alone: its group's other orders stay on OKX.
  Value cancelRow = row.shallowCopy();
  put(cancelRow, "suppressSpotSnapshotRefresh", true);
  put(cancelRow, "suppressTradeLineCancelOverride", true);
  put(cancelRow, "disableGroupedCancel", true);
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> cancelling = port_.cancelSpotOrderByAccountKey(accountKey, cancelRow);
  const OrderResult cancel = co_await std::move(cancelling);
  if (!guard) co_return cancel;
  // Only a cancel known to have succeeded frees the order's place.
  if (!cancel.success) {
    QString message = cancel.message.value_or(QString()).trimmed();
    if (message.isEmpty()) message = tr(QStringLiteral("platform_cancel_failed"), {{QStringLiteral("platform"), platform}});
    co_return OrderResult::fail(message, platform, codePrefix + QStringLiteral("-cancel-failed"), cancel.raw);
  }
  QCoro::Task<OrderResult> submitting = port_.submitOrderByAccountKey(accountKey, request);
  const OrderResult submit = co_await std::move(submitting);
  if (!guard || submit.success) co_return submit;
  co_return okxRemovedNotReplaced(accountKey, platform, codePrefix + QStringLiteral("-submit-failed"), row, submit,
                                  submitFallbackKey);
}

QCoro::Task<OrderResult> OkxModifyPaths::replaceOkxSpotAlgoOrderWithTpSlByAccountKey(
    Value account, QString accountKey, Value row, std::optional<double> stopLossPrice, QString symbol,
    std::optional<double> takeProfitPrice, std::optional<double> overrideTriggerPrice) {
  const QString platform = trimmedOf(account, "platform");
  const OrderTypeKind typeKind =
      OrderTradeLineRows::resolveTradeLineOpenOrderTypeKindForModify(true, upperOf(row, "type"), row);
  const double trigger = overrideTriggerPrice && isPositive(*overrideTriggerPrice)
                             ? *overrideTriggerPrice
                             : OrderTradeLineRows::resolveTradeLineOpenOrderTriggerPriceForModify(row);
  const double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(row);
  const double effective =
      (typeKind == OrderTypeKind::limitStopLoss && orderPrice > 0) || !(trigger > 0) ? orderPrice : trigger;
  const OrderSide side = upperOf(row, "side") == QLatin1String("SELL") ? OrderSide::sell : OrderSide::buy;
  const RebuildSize size = rebuildSize(row, typeKind, side, effective);
  debugPrint(QStringLiteral("[OKX][Spot][replace-algo][qty] orderType=") + name(typeKind) + QStringLiteral(" tgtCcy=") +
             trimmedOf(row, "tgtCcy") + QStringLiteral(" quantityUnit=") + trimmedOf(row, "quantityUnit") +
             QStringLiteral(" inputQuantity=") + numberText(numberOf(row, "inputQuantity")) + QStringLiteral(" rawQty=") +
             numberText(numberOf(row, "qty")) + QStringLiteral(" quoteQty=") + numberText(numberOf(row, "quoteQty")) +
             QStringLiteral(" baseQty=") + numberText(numberOf(row, "baseQty")) + QStringLiteral(" effectivePrice=") +
             numberText(effective) + QStringLiteral(" resolvedQty=") + numberText(size.base) +
             QStringLiteral(" submitQty=") + numberText(size.submit) + QStringLiteral(" submitQuantityUnit=") +
             (size.unit == OrderQuantityUnit::quote ? QStringLiteral("quote") : QStringLiteral("base")));
  const TranslationParams params{{QStringLiteral("platform"), platform}};
  if (!isPositive(size.submit) || !isPositive(trigger)) {
    co_return OrderResult::fail(tr(QStringLiteral("platform_conditional_order_missing_trigger_price_cannot_modify_tpsl"), params),
                                platform, QStringLiteral("okx-spot-open-order-tpsl-rebuild-missing-context"), row);
  }
  // A rebuild would turn a trailing stop into a plain trigger.
  if (OkxSpotAlgoOrderKindResolver::isTrailingStop(row)) {
    co_return OrderResult::fail(tr(QStringLiteral("okx_trailing_order_rebuild_not_supported"), params), platform,
                                QStringLiteral("okx-spot-open-order-tpsl-rebuild-trailing-not-supported"), row);
  }

  // TP and SL: the given ones, else the row's; at or below 0 leaves the leg off.
  const double takeProfit =
      takeProfitPrice ? (std::isfinite(*takeProfitPrice) ? *takeProfitPrice : 0)
                      : OrderTradeLineRows::resolveInlineTakeProfitPrice(row);
  const double stopLoss = stopLossPrice ? (std::isfinite(*stopLossPrice) ? *stopLossPrice : 0)
                                        : OrderTradeLineRows::resolveInlineStopLossPrice(row);
  const QString groupKey = resolveOkxSpotAlgoLogicalGroupKey(row);
  const QString kind = OkxSpotAlgoOrderKindResolver::resolveRebuildOrderKind(row, stopLoss, takeProfit);
  Value extra = Value::map();
  put(extra, "okxOrderKind", kind);
  put(extra, "triggerPriceType", QStringLiteral("last"));
  const QString clientAlgoId = rebuiltClientAlgoId(groupKey, clock().nowMs());
  if (!clientAlgoId.isEmpty()) put(extra, "clientAlgoId", clientAlgoId);
  if (takeProfit > 0 && !(stopLoss > 0)) put(extra, "algoOrderType", QStringLiteral("TAKE_PROFIT_MARKET"));
  if (stopLoss > 0 && !(takeProfit > 0)) put(extra, "algoOrderType", QStringLiteral("STOP_MARKET"));
  double tick = numberOf(row, "okxTickSz");
  if (!(tick > 0)) tick = numberOf(row, "tickSz");
  if (tick > 0) put(extra, "okxTickSz", tick);
  if (takeProfit > 0) put(extra, "tp_trigger_price", takeProfit);
  if (stopLoss > 0) put(extra, "sl_trigger_price", stopLoss);

  OrderRequest request;
  request.platform = platform;
  request.symbol = symbol;
  request.marketType = OrderMarketType::spot;
  request.side = side;
  request.type = typeKind;
  request.quantity = size.submit;
  request.quantityUnit = size.unit;
  if (size.unit == OrderQuantityUnit::quote) request.referencePrice = effective;
  if (typeKind == OrderTypeKind::limitStopLoss && orderPrice > 0) request.price = orderPrice;
  request.triggerPrice = trigger;
  request.extra = extra;
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> replacing =
      replaceOkxSpotOrderAlone(account, accountKey, row, request, QStringLiteral("okx-spot-open-order-tpsl-rebuild"),
                               "platform_algo_order_submit_failed");
  const OrderResult submit = co_await std::move(replacing);
  if (!guard || !submit.success) co_return submit;

  const Value raw = submit.raw && submit.raw->isMap() ? *submit.raw : Value::map();
  const Value data = raw.value(QStringLiteral("data"));
  const Value first = data.isList() && data.size() > 0 && data.at(0).isMap() ? data.at(0) : Value::map();
  const auto firstOf = [&](std::initializer_list<std::pair<const Value*, const char*>> sources) {
    for (const auto& [source, key] : sources) {
      if (const QString value = trimmedOf(*source, key); !value.isEmpty()) return value;
    }
    return QString();
  };
  const QString newAlgoId = firstOf({{&first, "algoId"}, {&raw, "algoId"}});
  const QString newClientId =
      firstOf({{&first, "algoClOrdId"}, {&raw, "algoClOrdId"}, {&first, "clOrdId"}, {&raw, "clOrdId"}});

  const qint64 now = clock().nowMs();
  const bool marketStop = typeKind == OrderTypeKind::marketStopLoss;
  Value fresh = row.shallowCopy();
  put(fresh, "accountKey", accountKey);
  put(fresh, "platform", platform);
  if (!groupKey.isEmpty()) put(fresh, "groupKey", groupKey);
  if (!newAlgoId.isEmpty()) {
    put(fresh, "algoId", newAlgoId);
    put(fresh, "orderId", newAlgoId);
  }
  if (!newClientId.isEmpty()) {
    for (const char* key : {"clientAlgoId", "algoClOrdId", "clientOrderId"}) put(fresh, key, newClientId);
  }
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) {
    put(fresh, key, marketStop ? Value(0) : Value(orderPrice));
  }
  put(fresh, "stopPrice", trigger);
  put(fresh, "triggerPrice", trigger);
  put(fresh, "status", QStringLiteral("LIVE"));
  put(fresh, "statusLabel", tr(QStringLiteral("waiting_trigger_label")));
  put(fresh, "isPlan", true);
  put(fresh, "isAlgo", true);
  const QString rawType = OkxSpotAlgoOrderKindResolver::resolveOptimisticRawType(kind, row);
  for (const char* key : {"type", "ordType", "orderType"}) put(fresh, key, rawType);
  put(fresh, "planType", kind.toLower());
  const bool hasTp = takeProfit > 0;
  const bool hasSl = stopLoss > 0;
  for (const char* key : {"takeProfitPrice", "tp", "tpTriggerPx"}) put(fresh, key, hasTp ? Value(takeProfit) : Value(0));
  put(fresh, "tpOrdPx", hasTp ? -1 : 0);
  put(fresh, "tpOrdKind", QStringLiteral("condition"));
  put(fresh, "tpTriggerPxType", QStringLiteral("last"));
  for (const char* key : {"stopLossPrice", "sl", "slTriggerPx"}) put(fresh, key, hasSl ? Value(stopLoss) : Value(0));
  put(fresh, "slOrdPx", hasSl ? -1 : 0);
  put(fresh, "slTriggerPxType", QStringLiteral("last"));
  put(fresh, "time", now);
  put(fresh, "updateTime", now);
  put(fresh, "__localOptimisticAmend", true);

  // The old order's rows leave the list; the rebuilt one takes their place.
  ValueList kept;
  for (const Value& listed : port_.currentAccountOrders(OrderRowList::spotOpenOrders, accountKey)) {
    if (OrderIdentity::isSameOkxOrderIdentity(listed, row)) continue;
    kept.push_back(listed);
  }
  port_.writeAccountRowsAsTheyAre(OrderRowList::spotOpenOrders, accountKey, kept);
  port_.markLatestWsOpenOrderUpdate(accountKey, now);
  port_.clearRecentSuppressedOpenOrder(accountKey, fresh);
  port_.wsUpsertOrderByAccount(OrderRowList::spotOpenOrders, accountKey, fresh);
  co_return submit;
}

}  // namespace kw
