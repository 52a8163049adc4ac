#include "trading/trade_lines/trade_line_target_rules.h"

#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/rows/trade_line_rule_support.h"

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

QString numberText(double value) { return QString::number(value, 'g', 12); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

bool TradeLineTargetRules::matchesAccount(const Value& row, const QString& accountKey) {
  const QString own = TradeLineRuleSupport::resolveAccountKey(row).trimmed();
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
      return TradeLineRuleSupport::resolveEntryPrice(row);
    case JovTradeLineType::takeProfit:
      return TradeLineRuleSupport::resolveTakeProfitPrice(row);
    case JovTradeLineType::stopLoss:
      return TradeLineRuleSupport::resolveStopLossPrice(row);
    case JovTradeLineType::limitOrder:
      return TradeLineRuleSupport::resolveOrderPrice(row);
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
  const double order = TradeLineRuleSupport::resolveOrderPrice(row);
  return order > 0 && isNearPrice(order, line.price);
}


QString TradeLineTargetRules::normalizeConstraintGroupKey(const QString& text) {
  const QString token = TradeLineRuleSupport::normalizeConstraintGroupToken(text);
  return token.isEmpty() ? QString() : QStringLiteral("group:") + token;
}


QSet<QString> TradeLineTargetRules::resolveTradeLineConstraintGroupKeyAliases(const Value& row) {
  QSet<QString> aliases;
  if (!row.isMap()) return aliases;
  const auto add = [&aliases](const QString& text) {
    const QString token = TradeLineRuleSupport::normalizeConstraintGroupToken(text);
    if (!token.isEmpty()) aliases.insert(token);
  };
  add(OrderTradeLineRows::resolveBinanceSpotTriggerLogicalSlotToken(row));
  add(textOf(row, "groupKey"));
  add(firstNonEmpty(row, {"clientAlgoId", "algoClOrdId"}));
  for (const char* name : {"clOrdId", "clientOrderId", "algoId", "ordId", "orderId"}) add(textOf(row, name));
  return aliases;
}

bool TradeLineTargetRules::matchesConstraintGroupKeyForRow(const QString& groupKey, const Value& row) {
  const QString token = TradeLineRuleSupport::normalizeConstraintGroupToken(groupKey);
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
    times.push_back(QString::number(TradeLineRuleSupport::toInt(row.value(QStringLiteral("time")))));
  }
  QStringList descriptions;
  for (const Value& row : rows) descriptions.push_back(describeOpenOrderCandidate(row));
  debugPrint(QStringLiteral("[TradeLine][resolve][score] lineType=") + enumName(line.type) +
             QStringLiteral(" linePrice=") + numberText(line.price) + QStringLiteral(" lineLabel=") + line.label +
             QStringLiteral(" candidates=") + descriptions.join(QStringLiteral(" || ")) + QStringLiteral(" score=") +
             scores.join(u',') + QStringLiteral(" time=") + times.join(u','));
  size_t best = 0;
  int bestScore = scoreOpenOrderRow(rows[0], line);
  qint64 bestTime = TradeLineRuleSupport::toInt(rows[0].value(QStringLiteral("time")));
  for (size_t i = 1; i < rows.size(); ++i) {
    const int score = scoreOpenOrderRow(rows[i], line);
    const qint64 time = TradeLineRuleSupport::toInt(rows[i].value(QStringLiteral("time")));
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
         TradeLineRuleSupport::resolveTradeLineConstraintGroupKey(row) + QStringLiteral("/typeLabel=") + textOf(row, "typeLabel") +
         QStringLiteral("/planType=") + textOf(row, "planType") + QStringLiteral("/orderPrice=") +
         numberText(TradeLineRuleSupport::resolveOrderPrice(row)) + QStringLiteral("/tp=") +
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


double TradeLineTargetRules::resolveSpotDisplayOrderPrice(const Value& row) {
  if (!row.isMap()) return 0;
  const double own = firstPositive(row, {"price", "orderPrice", "orderPx", "ordPx", "px", "order-price"});
  if (own > 0) return own;
  if (TradeLineRuleSupport::isSpotMarketLikeOrder(row)) return 0;
  return firstPositive(row, {"avgPrice", "avgPx"});
}








}  // namespace kw
