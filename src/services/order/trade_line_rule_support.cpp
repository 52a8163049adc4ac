#include "services/order/trade_line_rule_support.h"

#include "common/i18n/translation.h"
#include "services/order/order_rows.h"
#include "services/order/order_trade_line_rows.h"

#include <initializer_list>

namespace kw {

namespace {

double firstPositive(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const double price = OrderTradeLineRows::number(row.value(QString::fromLatin1(key)));
    if (price > 0) return price;
  }
  return 0;
}

struct LegKeys {
  std::initializer_list<const char*> own;
  const char* bybitSuffix;
  std::initializer_list<const char*> attached;
};

double resolveLegPrice(const Value& row, const LegKeys& keys) {
  if (!row.isMap()) return 0;
  const double own = firstPositive(row, keys.own);
  if (own > 0) return own;
  if (OrderRows::upperText(row.value(QStringLiteral("platform"))) == QLatin1String("BYBIT")) {
    for (const char* idKey : {"clientOrderId", "clOrdId", "orderLinkId"}) {
      const QString id = OrderRows::text(row.value(QString::fromLatin1(idKey))).trimmed().toLower();
      if (id.isEmpty()) continue;
      // A Bybit leg order carries its price as its trigger, even when that is 0.
      if (id.endsWith(QLatin1String(keys.bybitSuffix))) return firstPositive(row, {"triggerPrice", "stopPrice", "price"});
      break;
    }
  }
  const Value legs = row.value(QStringLiteral("attachAlgoOrds"));
  if (!legs.isList()) return 0;
  for (const Value& leg : legs.asList()) {
    if (!leg.isMap()) continue;
    const double price = firstPositive(leg, keys.attached);
    if (price > 0) return price;
  }
  return 0;
}

bool matchesExactKeyword(const QString& text, std::initializer_list<QString> keywords) {
  const QString wanted = text.trimmed().toUpper();
  if (wanted.isEmpty()) return false;
  for (const QString& keyword : keywords) {
    const QString candidate = keyword.trimmed().toUpper();
    if (!candidate.isEmpty() && candidate == wanted) return true;
  }
  return false;
}

}  // namespace

QString TradeLineRuleSupport::longSideTagLabel() { return tr(QStringLiteral("long_side_tag_label")); }
QString TradeLineRuleSupport::shortSideTagLabel() { return tr(QStringLiteral("short_side_tag_label")); }

bool TradeLineRuleSupport::isLongSideTag(const QString& text) {
  return matchesExactKeyword(text, {longSideTagLabel(), QStringLiteral("多"), QStringLiteral("LONG")});
}

bool TradeLineRuleSupport::isShortSideTag(const QString& text) {
  return matchesExactKeyword(text, {shortSideTagLabel(), QStringLiteral("空"), QStringLiteral("SHORT")});
}

bool TradeLineRuleSupport::isCloseLikeOrder(const Value& row) {
  return row.isMap() && (OrderRows::isTrueFlag(row.value(QStringLiteral("reduceOnly"))) ||
                         OrderRows::isTrueFlag(row.value(QStringLiteral("closePosition"))));
}

QString TradeLineRuleSupport::resolveSideTag(const Value& row) {
  if (!row.isMap()) return {};
  const QString positionSide = OrderRows::upperText(row.value(QStringLiteral("positionSide")));
  const QString side = OrderRows::upperText(row.value(QStringLiteral("side")));
  if (positionSide == QLatin1String("LONG")) return longSideTagLabel();
  if (positionSide == QLatin1String("SHORT")) return shortSideTagLabel();
  const QString platform = OrderRows::upperText(row.value(QStringLiteral("platform")));
  const bool closeFlips = isCloseLikeOrder(row) && (platform == QLatin1String("BINANCE") ||
                                                    platform == QLatin1String("BYBIT") ||
                                                    platform == QLatin1String("BITGET"));
  if (side == QLatin1String("BUY")) return closeFlips ? shortSideTagLabel() : longSideTagLabel();
  if (side == QLatin1String("SELL")) return closeFlips ? longSideTagLabel() : shortSideTagLabel();
  return {};
}

double TradeLineRuleSupport::resolveTakeProfitPrice(const Value& row) {
  return resolveLegPrice(row, {{"takeProfitPrice", "tpOrdPx", "tp", "tpTriggerPrice", "tpTriggerPx"}, "_tp",
                               {"tpOrdPx", "tpTriggerPx", "takeProfit", "tpPx"}});
}

double TradeLineRuleSupport::resolveStopLossPrice(const Value& row) {
  return resolveLegPrice(row, {{"stopLossPrice", "slOrdPx", "sl", "slTriggerPrice", "slTriggerPx"}, "_sl",
                               {"slTriggerPx", "slOrdPx", "stopLoss", "slPx"}});
}

}  // namespace kw
