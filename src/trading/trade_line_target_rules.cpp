#include "trading/trade_line_target_rules.h"

#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "services/order/order_rows.h"
#include "services/order/order_trade_line_rows.h"
#include "services/order/trade_line_rule_support.h"

#include <cmath>
#include <initializer_list>

namespace kw {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

QString textOf(const Value& row, const char* name) { return OrderRows::text(row.value(key(name))).trimmed(); }

// The first of the keys whose text is not empty.
QString firstNonEmpty(const Value& row, std::initializer_list<const char*> names) {
  return OrderRows::firstText(row, names);
}

// The value of the first key the row holds (null when none).
Value firstPresent(const Value& row, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const Value& value = row.get(key(name));
    if (!value.isNull()) return value;
  }
  return {};
}

double firstPositive(const Value& row, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const double price = OrderTradeLineRows::number(row.value(key(name)));
    if (std::isfinite(price) && price > 0) return price;
  }
  return 0;
}

bool flag(const Value& row, const char* name) { return OrderRows::isTrue(row.value(key(name))); }

bool hasAttachedLegs(const Value& row) {
  const Value legs = row.value(QStringLiteral("attachAlgoOrds"));
  return legs.isList() && !legs.asList().empty();
}

bool isAlgo(const Value& row) { return flag(row, "isAlgo") || flag(row, "isPlan"); }

bool isProtective(const Value& row) {
  return flag(row, "reduceOnly") || flag(row, "closePosition") || flag(row, "isTpSl");
}

QString orderTypeText(const Value& row) {
  return OrderRows::upperText(firstPresent(row, {"type", "orderType", "ordType", "order-type"}));
}

bool isBinanceTriggerType(const QString& type) {
  static const QStringList types{QStringLiteral("STOP_MARKET"),       QStringLiteral("TAKE_PROFIT_MARKET"),
                                 QStringLiteral("STOP_LOSS"),         QStringLiteral("TAKE_PROFIT"),
                                 QStringLiteral("STOP_LOSS_LIMIT"),   QStringLiteral("TAKE_PROFIT_LIMIT"),
                                 QStringLiteral("STOP"),              QStringLiteral("TRAILING_STOP_MARKET")};
  return types.contains(type);
}

QString numberText(double value) { return QString::number(value, 'g', 12); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

bool TradeLineTargetRules::matchesAccount(const Value& row, const QString& accountKey) {
  const QString own = resolveAccountKey(row).trimmed();
  return !own.isEmpty() && own == accountKey.trimmed();
}

bool TradeLineTargetRules::labelContainsSideTag(const QString& label, const QString& tag) {
  const QString text = label.trimmed();
  const QString wanted = tag.trimmed();
  if (text.isEmpty() || wanted.isEmpty()) return false;
  return text.contains(u'(' + wanted + u')');
}

bool TradeLineTargetRules::matchesTradeLineSideTag(const Value& row, const JovTradeLine& line) {
  const QString label = line.label.trimmed();
  const auto holdsAny = [&label](std::initializer_list<QString> tags) {
    for (const QString& tag : tags) {
      if (labelContainsSideTag(label, tag)) return true;
    }
    return false;
  };
  if (holdsAny({TradeLineRuleSupport::longSideTagLabel(), QStringLiteral("多"), QStringLiteral("LONG")})) {
    return TradeLineRuleSupport::isLongSideTag(TradeLineRuleSupport::resolveSideTag(row));
  }
  if (holdsAny({TradeLineRuleSupport::shortSideTagLabel(), QStringLiteral("空"), QStringLiteral("SHORT")})) {
    return TradeLineRuleSupport::isShortSideTag(TradeLineRuleSupport::resolveSideTag(row));
  }
  return true;
}

bool TradeLineTargetRules::isNearPrice(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return false;
  const double tolerance = std::max(1e-8, 1e-6 * std::max(std::abs(a), std::abs(b)));
  return std::abs(a - b) <= tolerance;
}

double TradeLineTargetRules::resolveLinePrice(const Value& row, JovTradeLineType type) {
  switch (type) {
    case JovTradeLineType::entry:
      return resolveEntryPrice(row);
    case JovTradeLineType::takeProfit:
      return TradeLineRuleSupport::resolveTakeProfitPrice(row);
    case JovTradeLineType::stopLoss:
      return TradeLineRuleSupport::resolveStopLossPrice(row);
    case JovTradeLineType::limitOrder:
      return resolveOrderPrice(row);
  }
  return 0;
}

bool TradeLineTargetRules::matchesTradeLineByOrder(const Value& row, const JovTradeLine& line) {
  const QString group = line.groupKey.trimmed();
  if (!group.isEmpty() && !matchesConstraintGroupKeyForRow(group, row)) return false;
  const double price = resolveLinePrice(row, line.type);
  return price > 0 && isNearPrice(price, line.price);
}

bool TradeLineTargetRules::matchesTradeLineLegPrice(const Value& row, const JovTradeLine& line) {
  const double own = resolveLinePrice(row, line.type);
  if (own > 0 && isNearPrice(own, line.price)) return true;
  if (line.type != JovTradeLineType::takeProfit && line.type != JovTradeLineType::stopLoss) return false;
  const double order = resolveOrderPrice(row);
  return order > 0 && isNearPrice(order, line.price);
}

QString TradeLineTargetRules::normalizeConstraintGroupToken(const QString& text) {
  QString token = text.trimmed();
  while (token.startsWith(QLatin1String("group:")) || token.startsWith(QLatin1String("order:"))) {
    token = token.mid(6).trimmed();
  }
  for (const QLatin1String suffix : {QLatin1String("_tp"), QLatin1String("_sl"), QLatin1String("_main")}) {
    if (token.endsWith(suffix, Qt::CaseInsensitive)) {
      token.chop(suffix.size());
      break;
    }
  }
  return token.trimmed();
}

QString TradeLineTargetRules::normalizeConstraintGroupKey(const QString& text) {
  const QString token = normalizeConstraintGroupToken(text);
  return token.isEmpty() ? QString() : QStringLiteral("group:") + token;
}

QString TradeLineTargetRules::resolveTradeLineConstraintGroupKey(const Value& row) {
  if (!row.isMap()) return {};
  const QString slot = OrderTradeLineRows::resolveBinanceSpotTriggerLogicalSlotToken(row);
  if (!slot.isEmpty()) return QStringLiteral("group:") + slot;
  const QString group = textOf(row, "groupKey");
  if (!group.isEmpty()) return normalizeConstraintGroupKey(group);
  QString id = OrderRows::text(firstPresent(row, {"clientAlgoId", "algoClOrdId"})).trimmed();
  if (id.isEmpty()) id = firstNonEmpty(row, {"clOrdId", "clientOrderId", "algoId", "ordId", "orderId"});
  return normalizeConstraintGroupKey(id);
}

QSet<QString> TradeLineTargetRules::resolveTradeLineConstraintGroupKeyAliases(const Value& row) {
  QSet<QString> aliases;
  if (!row.isMap()) return aliases;
  const auto add = [&aliases](const QString& text) {
    const QString token = normalizeConstraintGroupToken(text);
    if (!token.isEmpty()) aliases.insert(token);
  };
  add(OrderTradeLineRows::resolveBinanceSpotTriggerLogicalSlotToken(row));
  add(textOf(row, "groupKey"));
  add(firstNonEmpty(row, {"clientAlgoId", "algoClOrdId"}));
  for (const char* name : {"clOrdId", "clientOrderId", "algoId", "ordId", "orderId"}) add(textOf(row, name));
  return aliases;
}

bool TradeLineTargetRules::matchesConstraintGroupKeyForRow(const QString& groupKey, const Value& row) {
  const QString token = normalizeConstraintGroupToken(groupKey);
  return !token.isEmpty() && resolveTradeLineConstraintGroupKeyAliases(row).contains(token);
}

int TradeLineTargetRules::scoreOpenOrderRow(const Value& row, const JovTradeLine& line) {
  const QString orderId = firstNonEmpty(row, {"orderId", "ordId"});
  const QString clientId = firstNonEmpty(row, {"clientOrderId", "clOrdId"});
  const bool ownId = (!orderId.isEmpty() && orderId != textOf(row, "algoId")) ||
                     (!clientId.isEmpty() && clientId != firstNonEmpty(row, {"clientAlgoId", "algoClOrdId"}));
  const bool attached = hasAttachedLegs(row);
  const bool algo = isAlgo(row);
  const bool protective = isProtective(row);
  if (line.type == JovTradeLineType::limitOrder) {
    if (!protective) return algo ? 20 : 100;
    return algo ? 0 : 80;
  }
  int score = 0;
  if (ownId && attached) score += 100;
  if (algo) score += 80;
  if (protective) score += 60;
  if (attached) score += 20;
  return score;
}

Value TradeLineTargetRules::pickBestOpenOrderTradeLineMatch(const ValueList& rows, const JovTradeLine& line) {
  if (rows.size() == 1) return rows.front();
  QStringList scores;
  QStringList times;
  for (const Value& row : rows) {
    scores.push_back(QString::number(scoreOpenOrderRow(row, line)));
    times.push_back(QString::number(toInt(row.value(QStringLiteral("time")))));
  }
  QStringList descriptions;
  for (const Value& row : rows) descriptions.push_back(describeOpenOrderCandidate(row));
  debugPrint(QStringLiteral("[TradeLine][resolve][score] lineType=") + enumName(line.type) +
             QStringLiteral(" linePrice=") + numberText(line.price) + QStringLiteral(" lineLabel=") + line.label +
             QStringLiteral(" candidates=") + descriptions.join(QStringLiteral(" || ")) + QStringLiteral(" score=") +
             scores.join(u',') + QStringLiteral(" time=") + times.join(u','));
  size_t best = 0;
  int bestScore = scoreOpenOrderRow(rows[0], line);
  qint64 bestTime = toInt(rows[0].value(QStringLiteral("time")));
  for (size_t i = 1; i < rows.size(); ++i) {
    const int score = scoreOpenOrderRow(rows[i], line);
    const qint64 time = toInt(rows[i].value(QStringLiteral("time")));
    if (score > bestScore || (score == bestScore && time > bestTime)) {
      best = i;
      bestScore = score;
      bestTime = time;
    }
  }
  return rows[best];
}

QString TradeLineTargetRules::describeOpenOrderCandidate(const Value& row) {
  return QStringLiteral("id=") + firstNonEmpty(row, {"orderId", "ordId"}) + QStringLiteral("/cl=") +
         firstNonEmpty(row, {"clientOrderId", "clOrdId"}) + QStringLiteral("/algo=") +
         firstNonEmpty(row, {"algoId", "clientAlgoId", "algoClOrdId"}) + QStringLiteral("/group=") +
         resolveTradeLineConstraintGroupKey(row) + QStringLiteral("/typeLabel=") + textOf(row, "typeLabel") +
         QStringLiteral("/planType=") + textOf(row, "planType") + QStringLiteral("/orderPrice=") +
         numberText(resolveOrderPrice(row)) + QStringLiteral("/tp=") +
         numberText(TradeLineRuleSupport::resolveTakeProfitPrice(row)) + QStringLiteral("/sl=") +
         numberText(TradeLineRuleSupport::resolveStopLossPrice(row)) + QStringLiteral("/isAlgo=") +
         boolText(flag(row, "isAlgo")) + QStringLiteral("/isPlan=") + boolText(flag(row, "isPlan")) +
         QStringLiteral("/hasAttach=") + boolText(hasAttachedLegs(row)) + QStringLiteral("/side=") +
         TradeLineRuleSupport::resolveSideTag(row);
}

QString TradeLineTargetRules::describeOpenOrderCandidates(const ValueList& rows) {
  if (rows.empty()) return QStringLiteral("[]");
  QStringList parts;
  for (const Value& row : rows) {
    if (parts.size() == 6) break;
    parts.push_back(describeOpenOrderCandidate(row));
  }
  return parts.join(QStringLiteral(" || "));
}

bool TradeLineTargetRules::shouldPreferOpenOrderForTpSlLine(const Value& row) {
  if (!row.isMap()) return false;
  const QString platform = OrderRows::upperText(row.value(QStringLiteral("platform")));
  if (platform == QLatin1String("BINANCE")) return isProtective(row) || flag(row, "pendingAttachTpSl");
  if (platform == QLatin1String("OKX")) return hasAttachedLegs(row) || isAlgo(row) || isProtective(row);
  return false;
}

bool TradeLineTargetRules::isSpotMarketLikeOrder(const Value& row) {
  if (orderTypeText(row).contains(QLatin1String("MARKET"))) return true;
  const QString label = textOf(row, "typeLabel").toUpper();
  return label.contains(QLatin1String("MARKET")) || label.contains(QStringLiteral("市价"));
}

double TradeLineTargetRules::resolveSpotDisplayOrderPrice(const Value& row) {
  if (!row.isMap()) return 0;
  const double own = firstPositive(row, {"price", "orderPrice", "orderPx", "ordPx", "px", "order-price"});
  if (own > 0) return own;
  if (isSpotMarketLikeOrder(row)) return 0;
  return firstPositive(row, {"avgPrice", "avgPx"});
}

qint64 TradeLineTargetRules::toInt(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isNumber()) {
    const double number = value.toDouble();
    return std::isfinite(number) ? static_cast<qint64>(std::trunc(number)) : 0;
  }
  bool ok = false;
  const qint64 parsed = OrderRows::text(value).trimmed().toLongLong(&ok);
  return ok ? parsed : 0;
}

QString TradeLineTargetRules::resolveAccountKey(const Value& row) {
  if (!row.isMap()) return {};
  const QString own = OrderRows::text(row.value(QStringLiteral("accountKey")));
  if (!own.isEmpty()) return own;
  const QString id = OrderRows::text(row.value(QStringLiteral("id")));
  if (!id.isEmpty()) return QStringLiteral("id:") + id;
  const QString platform = OrderRows::text(row.value(QStringLiteral("platform")));
  const QString name = OrderRows::text(firstPresent(row, {"name", "account"}));
  if (!platform.isEmpty() || !name.isEmpty()) return platform + QStringLiteral("::") + name;
  return {};
}

bool TradeLineTargetRules::matchesSymbol(const Value& row, const QString& normalizedSymbol) {
  const Value symbol = firstPresent(row, {"symbol", "rawSymbol", "instId", "contractCode", "contract_code", "orderSymbol"});
  return GeneralUtils::normalizeSymbolPair(Value(OrderRows::text(symbol))) == normalizedSymbol;
}

QString TradeLineTargetRules::resolveFuturesMode(const Value& row) {
  const QString mode = OrderRows::upperText(firstPresent(row, {"mode", "productType"}));
  if (mode.contains(QLatin1String("USDT")) || mode.contains(QLatin1String("USDC"))) return QStringLiteral("USDT");
  if (mode.contains(QLatin1String("COIN")) || mode.contains(QLatin1String("INVERSE"))) return QStringLiteral("COIN");
  const QString symbol = OrderRows::upperText(row.value(QStringLiteral("symbol")));
  if (symbol.contains(QLatin1String("USDT")) || symbol.contains(QLatin1String("USDC"))) return QStringLiteral("USDT");
  return symbol.isEmpty() ? QString() : QStringLiteral("COIN");
}

bool TradeLineTargetRules::matchesFuturesMode(const Value& row, const QString& mode) {
  const QString wanted = mode.trimmed().toUpper();
  if (wanted.isEmpty()) return true;
  const QString own = resolveFuturesMode(row);
  return own.isEmpty() || own == wanted;
}

double TradeLineTargetRules::resolveEntryPrice(const Value& row) {
  return firstPositive(row, {"openAvgPrice", "avgPrice", "entryPrice", "price"});
}

double TradeLineTargetRules::resolveOrderPrice(const Value& row) {
  if (!row.isMap()) return 0;
  const double trigger = firstPositive(row, {"triggerPrice", "stopPrice", "explicitTriggerPrice"});
  if (trigger > 0 && (isBinanceTriggerType(orderTypeText(row)) || isAlgo(row))) return trigger;
  const double own = firstPositive(row, {"price", "orderPrice", "orderPx", "ordPx", "px", "avgPrice", "avgPx", "order-price"});
  return own > 0 ? own : trigger;
}

}  // namespace kw
