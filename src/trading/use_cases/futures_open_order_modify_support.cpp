#include "trading/use_cases/futures_open_order_modify_support.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "foundation/service_registry.h"
#include "services/market_data/web_socket_stream_service.h"
#include "common/models/order_rows.h"

#include <initializer_list>

namespace kw {
namespace {

constexpr double kTriggerEpsilon = 1e-8;

const TradingSnapshotGateway*& gatewaySlot() {
  static const TradingSnapshotGateway* gateway = nullptr;
  return gateway;
}

QString trimmedText(const Value& row, const char* key) { return OrderRows::text(row.value(QLatin1String(key))).trimmed(); }

// The first alias whose trimmed text is not empty.
QString aliasText(const Value& row, std::initializer_list<const char*> keys) { return OrderRows::firstText(row, keys); }

// A truth value as the exchanges write it: a boolean, a number (not 0), or
// the text "true"/"1" and "false"/"0"; none for anything else.
std::optional<bool> truthOf(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isNumber()) return value.toDouble() != 0.0;
  if (value.isString()) {
    const QString text = value.stringRef().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
  }
  return std::nullopt;
}

bool isTrue(const Value& value) { return truthOf(value).value_or(false); }

bool isProtectiveLeg(const Value& row) {
  return isTrue(row.value(QStringLiteral("reduceOnly"))) || isTrue(row.value(QStringLiteral("closePosition")));
}

// The normalised "type", else the normalised "algoOrderType".
QString protectiveTypeOf(const Value& row) {
  const QString type = FuturesOpenOrderModifySupport::normalizeBinanceProtectiveAlgoType(row.value(QStringLiteral("type")));
  if (!type.isEmpty()) return type;
  return FuturesOpenOrderModifySupport::normalizeBinanceProtectiveAlgoType(row.value(QStringLiteral("algoOrderType")));
}

bool isBlank(const Value& value) {
  if (value.isNull()) return true;
  if (value.isString()) return value.stringRef().trimmed().isEmpty();
  if (value.isList()) return value.size() == 0;
  return false;
}

void backfillRawFields(const Value& live, Value& target) {
  static const char* const kKeys[] = {"ordId",        "clOrdId",         "algoClOrdId",          "attachAlgoOrds",
                                      "tpOrdPx",      "tpTriggerPx",     "tpOrdKind",            "tpTriggerPxType",
                                      "slTriggerPx",  "slOrdPx",         "slTriggerPxType",      "amendPxOnTriggerType",
                                      "okxTickSz",    "tickSz",          "instId",               "rawSymbol"};
  for (const char* name : kKeys) {
    const QString key = QLatin1String(name);
    const Value incoming = live.value(key);
    if (incoming.isNull() || !isBlank(target.value(key))) continue;
    target.insert(key, incoming.isList() || incoming.isMap() ? incoming.deepCopy() : incoming);
  }
}

struct Identity {
  QString orderId;
  QString clientOrderId;
  QString algoId;
  QString clientAlgoId;
};

Identity identityOf(const Value& row) {
  return Identity{aliasText(row, {"orderId", "ordId"}), aliasText(row, {"clientOrderId", "clOrdId"}),
                  aliasText(row, {"algoId"}), aliasText(row, {"clientAlgoId", "algoClOrdId"})};
}

bool sharesIdentity(const Identity& wanted, const Identity& live) {
  const auto same = [](const QString& a, const QString& b) { return !a.isEmpty() && a == b; };
  return same(wanted.orderId, live.orderId) || same(wanted.clientOrderId, live.clientOrderId) ||
         same(wanted.algoId, live.algoId) || same(wanted.clientAlgoId, live.clientAlgoId);
}

}  // namespace

const TradingSnapshotGateway& FuturesOpenOrderModifySupport::snapshotGateway() {
  const TradingSnapshotGateway*& gateway = gatewaySlot();
  if (!gateway) gateway = &OrderServiceTradingSnapshotGateway::instance();
  return *gateway;
}

void FuturesOpenOrderModifySupport::setSnapshotGateway(const TradingSnapshotGateway* gateway) {
  gatewaySlot() = gateway;
}

double FuturesOpenOrderModifySupport::toDouble(const Value& value) { return OrderRows::toDouble(value); }

QString FuturesOpenOrderModifySupport::normalizeBinanceProtectiveAlgoType(const Value& value) {
  const QString type = OrderRows::upperText(value);
  if (type == QLatin1String("STOP") || type == QLatin1String("STOP_MARKET") || type == QLatin1String("TAKE_PROFIT") ||
      type == QLatin1String("TAKE_PROFIT_MARKET")) {
    return type;
  }
  return {};
}

Value FuturesOpenOrderModifySupport::resolveSourceRow(const Value& row) {
  Value copy = row.shallowCopy();
  if (isTrue(row.value(QStringLiteral("isPendingModify")))) {
    static const std::pair<const char*, const char*> kSources[] = {{"pendingSourceOrderId", "orderId"},
                                                                   {"pendingSourceClientOrderId", "clientOrderId"},
                                                                   {"pendingSourceAlgoId", "algoId"},
                                                                   {"pendingSourceClientAlgoId", "clientAlgoId"}};
    for (const auto& [source, target] : kSources) {
      const QString id = trimmedText(row, source);
      if (!id.isEmpty()) copy.insert(QLatin1String(target), id);
    }
    copy.insert(QStringLiteral("resolvedFromPendingSource"), true);
  }
  if (const std::optional<Value> live = findRawOpenOrderByIdentity(copy)) backfillRawFields(*live, copy);
  return copy;
}

std::optional<Value> FuturesOpenOrderModifySupport::findRawOpenOrderByIdentity(const Value& row) {
  const QString accountKey = trimmedText(row, "accountKey");
  const QString symbol = trimmedText(row, "symbol").toUpper();
  const Identity wanted = identityOf(row);
  const TradingSnapshot snapshot = snapshotGateway().buildSnapshot(accountKey);
  for (const UnifiedOrder& order : snapshot.futuresOpenOrders()) {
    const Value& live = order.raw();
    if (trimmedText(live, "accountKey") != accountKey) continue;
    const QString liveSymbol = trimmedText(live, "symbol").toUpper();
    if (!symbol.isEmpty() && !liveSymbol.isEmpty() && symbol != liveSymbol) continue;
    if (sharesIdentity(wanted, identityOf(live))) return live.deepCopy();
  }
  return std::nullopt;
}

bool FuturesOpenOrderModifySupport::isBybitTargetOrderStillOpen(const QString& accountKey, const QString& symbol,
                                                                const Value& row) {
  Value probe = row.shallowCopy();
  probe.insert(QStringLiteral("accountKey"), accountKey);
  probe.insert(QStringLiteral("symbol"), symbol);
  probe.insert(QStringLiteral("platform"), QStringLiteral("BYBIT"));
  const std::optional<Value> live = findRawOpenOrderByIdentity(probe);
  return live && OrderRows::upperText(live->value(QStringLiteral("platform"))) == QLatin1String("BYBIT");
}

OrderTypeKind FuturesOpenOrderModifySupport::resolveOrderTypeKind(bool conditional, const QString& type,
                                                                   const Value& row) {
  if (!conditional) return OrderTypeKind::limit;
  const QString t = type.trimmed().toUpper();
  const QString label = trimmedText(row, "typeLabel");
  const QString lowerLabel = label.toLower();
  const QString algo = OrderRows::upperText(row.value(QStringLiteral("algoOrderType")));
  const bool marketLike = t.contains(QLatin1String("MARKET")) || algo.contains(QLatin1String("MARKET")) ||
                          label.contains(tr(QStringLiteral("market_price"))) ||
                          lowerLabel.contains(QLatin1String("market"));
  const bool limitLike = t.contains(QLatin1String("LIMIT")) || algo.contains(QLatin1String("LIMIT")) ||
                         label.contains(tr(QStringLiteral("limit_label"))) ||
                         lowerLabel.contains(QLatin1String("limit"));
  if (limitLike && !marketLike) return OrderTypeKind::limitStopLoss;
  if (marketLike && !limitLike) return OrderTypeKind::marketStopLoss;
  return t.contains(QLatin1String("LIMIT")) ? OrderTypeKind::limitStopLoss : OrderTypeKind::marketStopLoss;
}

double FuturesOpenOrderModifySupport::resolveTriggerPrice(const Value& row) {
  const double stop = toDouble(row.value(QStringLiteral("stopPrice")));
  if (stop > 0) return stop;
  const double takeProfit = toDouble(row.value(QStringLiteral("takeProfitPrice")));
  const double stopLoss = toDouble(row.value(QStringLiteral("stopLossPrice")));
  if (takeProfit > 0 && !(stopLoss > 0)) return takeProfit;
  if (stopLoss > 0 && !(takeProfit > 0)) return stopLoss;
  return 0;
}

double FuturesOpenOrderModifySupport::resolveReferencePrice(const Value& row, double fallback) {
  const double current = toDouble(row.value(QStringLiteral("currentPrice")));
  if (current > 0) return current;
  const QString symbol = trimmedText(row, "symbol").toUpper();
  if (!symbol.isEmpty()) {
    if (const WebSocketStreamService* hub = tryFind<WebSocketStreamService>()) {
      const double close = hub->getLastKlineClose(symbol).value_or(0);
      if (close > 0) return close;
    }
  }
  const double price = toDouble(row.value(QStringLiteral("price")));
  if (price > 0) return price;
  return fallback > 0 ? fallback : 0;
}

QString FuturesOpenOrderModifySupport::resolveAlgoType(bool slWanted, bool tpWanted, bool isBinance, bool hasTrigger,
                                                       const Value& row) {
  if (isBinance && hasTrigger) {
    QString found;
    const Value grouped = row.value(QStringLiteral("groupedOrders"));
    if (grouped.isList()) {
      for (const Value& entry : grouped.asList()) {
        if (!entry.isMap() || isProtectiveLeg(entry)) continue;
        found = protectiveTypeOf(entry);
        if (!found.isEmpty()) break;
      }
      if (found.isEmpty()) {
        for (const Value& entry : grouped.asList()) {
          if (!entry.isMap()) continue;
          found = protectiveTypeOf(entry);
          if (!found.isEmpty()) break;
        }
      }
    }
    if (found.isEmpty()) found = protectiveTypeOf(row);
    if (found.isEmpty()) found = normalizeBinanceProtectiveAlgoType(row.value(QStringLiteral("planType")));
    if (!found.isEmpty()) return found;
  }
  if (tpWanted && !slWanted) return QStringLiteral("TAKE_PROFIT_MARKET");
  if (slWanted && !tpWanted) return QStringLiteral("STOP_MARKET");
  if (slWanted && tpWanted) return {};
  const QString type = OrderRows::text(row.value(QStringLiteral("type"))).toUpper();
  const QString plan = OrderRows::text(row.value(QStringLiteral("planType"))).toUpper();
  if (type.contains(QLatin1String("TAKE_PROFIT")) || plan.contains(QLatin1String("PROFIT"))) {
    return QStringLiteral("TAKE_PROFIT_MARKET");
  }
  if (type.startsWith(QLatin1String("STOP")) || plan.contains(QLatin1String("LOSS"))) return QStringLiteral("STOP_MARKET");
  return {};
}

QString FuturesOpenOrderModifySupport::resolveBinanceProtectiveAlgoType(const std::optional<Value>& leg,
                                                                        const Value& row, bool isTp) {
  QString type = leg ? protectiveTypeOf(*leg) : QString();
  if (type.isEmpty()) type = protectiveTypeOf(row);
  if (!type.isEmpty()) return type;
  return isTp ? QStringLiteral("TAKE_PROFIT_MARKET") : QStringLiteral("STOP_MARKET");
}

QString FuturesOpenOrderModifySupport::resolveBinanceWorkingType(const std::optional<Value>& leg, const Value& row) {
  const auto legOrRow = [&](const char* key) {
    const QString fromLeg = leg ? trimmedText(*leg, key) : QString();
    return fromLeg.isEmpty() ? trimmedText(row, key) : fromLeg;
  };
  const QString working = legOrRow("workingType").toUpper();
  if (working == QLatin1String("MARK_PRICE") || working == QLatin1String("CONTRACT_PRICE")) return working;
  return legOrRow("triggerPriceType").toLower() == QLatin1String("mark") ? QStringLiteral("MARK_PRICE")
                                                                          : QStringLiteral("CONTRACT_PRICE");
}

std::optional<bool> FuturesOpenOrderModifySupport::resolveBinancePriceProtect(const std::optional<Value>& leg,
                                                                              const Value& row) {
  const QString key = QStringLiteral("priceProtect");
  const Value fromLeg = leg ? leg->value(key) : Value();
  return truthOf(fromLeg.isNull() ? row.value(key) : fromLeg);
}

OrderSide FuturesOpenOrderModifySupport::resolveBinanceTpSlCloseSide(const Value& row) {
  const auto sideOf = [](const Value& r) -> std::optional<OrderSide> {
    const QString side = OrderRows::upperText(r.value(QStringLiteral("side")));
    if (side == QLatin1String("BUY")) return OrderSide::buy;
    if (side == QLatin1String("SELL")) return OrderSide::sell;
    return std::nullopt;
  };
  if (isProtectiveLeg(row)) {
    if (const auto side = sideOf(row)) return *side;
  }
  const Value grouped = row.value(QStringLiteral("groupedOrders"));
  if (grouped.isList()) {
    for (const Value& entry : grouped.asList()) {
      if (!entry.isMap() || !isProtectiveLeg(entry)) continue;
      if (const auto side = sideOf(entry)) return *side;
    }
  }
  return sideOf(row) == OrderSide::sell ? OrderSide::buy : OrderSide::sell;
}

std::optional<QString> FuturesOpenOrderModifySupport::validateBinanceProtectiveTrigger(const QString& algoType,
                                                                                      bool isTp, OrderSide closeSide,
                                                                                      double referencePrice,
                                                                                      double triggerPrice) {
  const QString type = normalizeBinanceProtectiveAlgoType(Value(algoType));
  if (!(triggerPrice > 0) || !(referencePrice > 0) || type.isEmpty()) return std::nullopt;
  const bool buy = closeSide == OrderSide::buy;
  const bool atOrBelow = triggerPrice <= referencePrice + kTriggerEpsilon;
  const bool atOrAbove = triggerPrice >= referencePrice - kTriggerEpsilon;
  const bool isStop = type.startsWith(QLatin1String("STOP"));
  const bool firesAtOnce = isStop ? (buy ? atOrBelow : atOrAbove) : (buy ? atOrAbove : atOrBelow);
  if (!firesAtOnce) return std::nullopt;
  return tr(QStringLiteral("binance_trigger_would_immediately_execute"),
            {{QStringLiteral("kind"), tr(isTp ? QStringLiteral("take_profit_label") : QStringLiteral("stop_loss_label"))},
             {QStringLiteral("referencePrice"), GeneralUtils::formatDecimalText(Value(referencePrice))},
             {QStringLiteral("directionText"), tr(buy ? QStringLiteral("binance_close_short_direction")
                                                      : QStringLiteral("binance_close_long_direction"))},
             {QStringLiteral("orderType"), type}});
}

}  // namespace kw
