#include "trading/trade_lines/trade_line_builder.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/rows/trade_line_rule_support.h"

#include <QHash>

#include <algorithm>

namespace kw {

namespace {

using Rules = TradeLineRuleSupport;

// The label with its side tag in parentheses, when there is one.
QString withSideTag(const QString& label, const QString& sideTag) {
  return sideTag.isEmpty() ? label : label + u'(' + sideTag + u')';
}

// The line as the rules build it, carrying the side its tag names so the
// chart's drag rules know which position it protects.
JovTradeLine makeLine(const QString& groupKey, const QString& label, const QString& sideTag, JovTradeLineType type,
                      double price) {
  JovTradeLine line = Rules::buildLine(groupKey, withSideTag(label, sideTag), type, price);
  if (Rules::isLongSideTag(sideTag)) {
    line.side = JovTradeLineSide::longSide;
  } else if (Rules::isShortSideTag(sideTag)) {
    line.side = JovTradeLineSide::shortSide;
  }
  return line;
}

void sortByRowTime(std::vector<Value>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Value& a, const Value& b) {
    return Rules::resolveTradeLineRowTime(a) < Rules::resolveTradeLineRowTime(b);
  });
}

// A conditional order: its line waits for a trigger rather than resting at
// a limit price.
bool isTriggerOrder(const Value& row) {
  if (OrderRows::isTrueFlag(row.value(QStringLiteral("isAlgo"))) ||
      OrderRows::isTrueFlag(row.value(QStringLiteral("isPlan"))) ||
      !OrderRows::firstText(row, {"algoId", "clientAlgoId"}).isEmpty()) {
    return true;
  }
  for (const char* key : {"triggerPrice", "stopPrice", "triggerPx", "trigger_price"}) {
    if (OrderRows::toDouble(row.value(QLatin1String(key))) > 0) return true;
  }
  return Rules::hasConditionalSemanticText(OrderRows::firstText(row, {"typeLabel", "type", "orderType"}));
}

// An order's limit line, labelled by what the order is.
JovTradeLine makeOrderLine(const Value& row, const QString& groupKey, const QString& label, const QString& sideTag,
                           double price) {
  JovTradeLine line = makeLine(groupKey, label, sideTag, JovTradeLineType::limitOrder, price);
  line.trigger = isTriggerOrder(row);
  return line;
}

// A Binance closing order that is the position's take profit or stop loss:
// the position's own TP or SL line already stands for it.
bool isBinanceLegOfShownPosition(const Value& row, const TradeLineProtectionMap& protection, const QString& side) {
  if (OrderRows::upperText(row.value(QStringLiteral("platform"))) != QLatin1String("BINANCE")) return false;
  const auto found = protection.constFind(side);
  if (found == protection.constEnd()) return false;
  return (found->tp && OrderTradeLineRows::isBinanceTpProtectiveOrder(row)) ||
         (found->sl && OrderTradeLineRows::isBinanceSlProtectiveOrder(row));
}

bool isOkxAlgoGroupRow(const Value& row) {
  return OrderRows::upperText(row.value(QStringLiteral("platform"))) == QLatin1String("OKX") &&
         (OrderRows::isTrue(row.value(QStringLiteral("isAlgo"))) ||
          OrderRows::isTrue(row.value(QStringLiteral("isPlan")))) &&
         !Rules::resolveTradeLineConstraintGroupKey(row).isEmpty();
}

}  // namespace

std::optional<TradeLineRuntimeContext> TradeLineRuntimeContext::resolve(const std::optional<QString>& accountKey,
                                                                        const TradeLineQuery& query) {
  const QString symbol = GeneralUtils::normalizeSymbolPair(Value(query.symbol));
  const QString account = accountKey.value_or(QString()).trimmed();
  if (symbol.isEmpty() || account.isEmpty()) return std::nullopt;
  return TradeLineRuntimeContext{query, account, symbol, query.mode.value_or(QString()).trimmed().toUpper()};
}

std::vector<JovTradeLine> TradeLineBuilder::build(const TradeLineRuntimeContext& context,
                                                  const TradingSnapshot& snapshot) {
  return context.isFutures() ? buildFuturesLines(context, snapshot) : buildSpotLines(context, snapshot);
}

std::vector<JovTradeLine> TradeLineBuilder::buildSpotLines(const TradeLineRuntimeContext& context,
                                                           const TradingSnapshot& snapshot) {
  std::vector<Value> rows;
  for (const UnifiedOrder& order : snapshot.spotOpenOrders()) {
    if (Rules::matchesSymbol(order.raw(), context.symbol)) rows.push_back(order.raw().shallowCopy());
  }
  sortByRowTime(rows);

  // The newest row of an OKX algo group stands for the group.
  std::vector<Value> working;
  std::vector<Value> groupRows;
  QHash<QString, size_t> groupIndex;
  for (Value& row : rows) {
    if (!isOkxAlgoGroupRow(row)) {
      working.push_back(std::move(row));
      continue;
    }
    const QString group = Rules::resolveTradeLineConstraintGroupKey(row);
    const auto found = groupIndex.constFind(group);
    if (found != groupIndex.constEnd()) {
      groupRows[*found] = std::move(row);
    } else {
      groupIndex.insert(group, groupRows.size());
      groupRows.push_back(std::move(row));
    }
  }
  for (Value& row : groupRows) working.push_back(std::move(row));
  sortByRowTime(working);

  const QString takeProfitLabel = tr(QStringLiteral("take_profit_order_label"));
  const QString stopLossLabel = tr(QStringLiteral("stop_loss_order_label"));
  const QString limitLabel = tr(QStringLiteral("limit_order_label"));
  TradeLineMap lines;
  for (const Value& row : working) {
    const QString side = Rules::resolveSideTag(row);
    const QString group = Rules::resolveTradeLineConstraintGroupKey(row);
    const double takeProfit = Rules::resolveTakeProfitPrice(row);
    const double stopLoss = Rules::resolveStopLossPrice(row);
    double display = Rules::resolveSpotTpSlTriggerDisplayPrice(row);
    if (display <= 0) display = Rules::isSpotImmediateMarketOrder(row) ? 0 : Rules::resolveOrderPrice(row);
    const bool suppressLimit = Rules::shouldSuppressProtectiveOrderLimitLine(row, stopLoss, takeProfit);
    if (takeProfit > 0) {
      Rules::putSpotLine(makeLine(group, takeProfitLabel, side, JovTradeLineType::takeProfit, takeProfit), row, side,
                         lines, JovTradeLineType::takeProfit, takeProfit);
    }
    if (stopLoss > 0) {
      Rules::putSpotLine(makeLine(group, stopLossLabel, side, JovTradeLineType::stopLoss, stopLoss), row, side, lines,
                         JovTradeLineType::stopLoss, stopLoss);
    }
    if (display > 0 && !suppressLimit) {
      Rules::putSpotLine(makeOrderLine(row, group, limitLabel, side, display), row, side, lines,
                         JovTradeLineType::limitOrder, display);
    }
  }
  return std::move(lines.lines);
}

std::vector<JovTradeLine> TradeLineBuilder::buildFuturesLines(const TradeLineRuntimeContext& context,
                                                              const TradingSnapshot& snapshot) {
  const auto takesPart = [&](const Value& row) {
    if (!Rules::matchesSymbol(row, context.symbol)) return false;
    if (context.futuresMode.isEmpty()) return true;
    const QString mode = Rules::resolveFuturesMode(row);
    return mode.isEmpty() || mode == context.futuresMode;
  };

  TradeLineMap lines;
  TradeLineProtectionMap protection;
  const QString entryLabel = tr(QStringLiteral("entry_price_label"));
  for (const UnifiedPosition& position : snapshot.futuresPositions()) {
    const Value& row = position.raw();
    if (!takesPart(row)) continue;
    const QString side = Rules::resolveSideTag(row);
    const QString group = Rules::resolvePositionTradeLineConstraintGroupKey(row);
    const double entry = Rules::resolveEntryPrice(row);
    const double takeProfit = Rules::resolveTakeProfitPrice(row);
    const double stopLoss = Rules::resolveStopLossPrice(row);
    TradeLineProtection& flags = protection[side];
    if (takeProfit > 0) flags.tp = true;
    if (stopLoss > 0) flags.sl = true;
    if (entry > 0) {
      Rules::putLine(lines, makeLine(group, entryLabel, side, JovTradeLineType::entry, entry), side,
                     JovTradeLineType::entry, entry);
    }
    // The chart's close mark cancels open orders: a position's own legs
    // are changed by their drag, never closed from their line.
    if (takeProfit > 0) {
      JovTradeLine line = makeLine(group, QStringLiteral("TP"), side, JovTradeLineType::takeProfit, takeProfit);
      line.closable = false;
      Rules::putLine(lines, line, side, JovTradeLineType::takeProfit, takeProfit);
    }
    if (stopLoss > 0) {
      JovTradeLine line = makeLine(group, QStringLiteral("SL"), side, JovTradeLineType::stopLoss, stopLoss);
      line.closable = false;
      Rules::putLine(lines, line, side, JovTradeLineType::stopLoss, stopLoss);
    }
  }

  const QString takeProfitLabel = tr(QStringLiteral("take_profit_order_label"));
  const QString stopLossLabel = tr(QStringLiteral("stop_loss_order_label"));
  const QString limitLabel = tr(QStringLiteral("limit_order_label"));
  const QString closeLabel = tr(QStringLiteral("close_order_label"));
  for (const UnifiedOrder& order : snapshot.futuresOpenOrders()) {
    const Value& row = order.raw();
    if (!takesPart(row)) continue;
    const QString side = Rules::resolveSideTag(row);
    const QString group = Rules::resolveTradeLineConstraintGroupKey(row);
    const double takeProfit = Rules::resolveTakeProfitPrice(row);
    const double stopLoss = Rules::resolveStopLossPrice(row);
    const double price = Rules::resolveOrderPrice(row);
    const bool closing = Rules::isCloseLikeOrder(row);
    const bool positionLeg = isBinanceLegOfShownPosition(row, protection, side);
    const bool suppressLimit = positionLeg || Rules::shouldSuppressProtectiveOrderLimitLine(row, stopLoss, takeProfit);
    const bool suppressTakeProfit =
        takeProfit > 0 && (positionLeg || Rules::shouldSuppressProtectiveOrderTpSlLine(true, protection, row, side));
    const bool suppressStopLoss =
        stopLoss > 0 && (positionLeg || Rules::shouldSuppressProtectiveOrderTpSlLine(false, protection, row, side));
    if (takeProfit > 0 && !suppressTakeProfit) {
      Rules::putLine(lines, makeLine(group, takeProfitLabel, side, JovTradeLineType::takeProfit, takeProfit), side,
                     JovTradeLineType::takeProfit, takeProfit);
    }
    if (stopLoss > 0 && !suppressStopLoss) {
      Rules::putLine(lines, makeLine(group, stopLossLabel, side, JovTradeLineType::stopLoss, stopLoss), side,
                     JovTradeLineType::stopLoss, stopLoss);
    }
    if (price > 0 && !suppressLimit) {
      Rules::putLine(lines, makeOrderLine(row, group, closing ? closeLabel : limitLabel, side, price),
                     side, JovTradeLineType::limitOrder, price);
    }
  }
  return std::move(lines.lines);
}

std::vector<JovTradeLine> BuildTradeLinesUseCase::execute(const TradeLineQuery& query) const {
  const std::optional<TradeLineRuntimeContext> context =
      TradeLineRuntimeContext::resolve(gateway_.resolveTradeLineAccountKey(query), query);
  if (!context) return {};
  std::vector<JovTradeLine> lines = TradeLineBuilder::build(*context, gateway_.buildSnapshot(context->accountKey));
  // Another account's lines are shown, never changed from the chart.
  if (context->accountKey != gateway_.resolveCurrentAccountKey().value_or(QString()).trimmed()) {
    for (JovTradeLine& line : lines) line.draggable = false;
  }
  return lines;
}

bool BuildTradeLinesUseCase::equals(const std::vector<JovTradeLine>& a, const std::vector<JovTradeLine>& b) {
  if (&a == &b) return true;
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const JovTradeLine& x = a[i];
    const JovTradeLine& y = b[i];
    if (x.price != y.price || x.type != y.type || x.label != y.label || x.groupKey != y.groupKey ||
        x.color != y.color || x.strokeWidth != y.strokeWidth || x.strokeStyle != y.strokeStyle ||
        x.draggable != y.draggable || x.visible != y.visible || x.trigger != y.trigger || x.closable != y.closable ||
        x.side != y.side) {
      return false;
    }
  }
  return true;
}

}  // namespace kw
