// The take-profit and stop-loss share of TradeLineTargetResolver: whether a
// TP/SL line stands for an open order's leg or for its position's own.
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/trade_line_rule_support.h"
#include "trading/trade_lines/trade_line_resolve_counters.h"
#include "trading/trade_lines/trade_line_target_resolver.h"
#include "trading/trade_lines/trade_line_target_rules.h"

namespace kw {

namespace {

using Rules = TradeLineTargetRules;

bool isTpSlLine(const JovTradeLine& line) {
  return line.type == JovTradeLineType::takeProfit || line.type == JovTradeLineType::stopLoss;
}

QString number(double value) { return TradeLineResolveCounters::number(value); }

}  // namespace

std::optional<TradeLineResolvedTarget> TradeLineTargetResolver::resolveTpSlTarget(const JovTradeLine& line,
                                                                                 const TradeLineQuery& query,
                                                                                 TradeLineResolvePurpose purpose) {
  if (!isTpSlLine(line)) return std::nullopt;
  const std::optional<TradeLineRuntimeContext> runtime = runtimeFor(query);
  if (!runtime) return std::nullopt;
  return resolveTpSlTargetWithRuntime(line, *runtime, gateway_.buildSnapshot(runtime->accountKey), purpose);
}

std::optional<TradeLineResolvedTarget> TradeLineTargetResolver::resolveTpSlTargetWithRuntime(
    const JovTradeLine& line, const TradeLineRuntimeContext& runtime, const TradingSnapshot& snapshot, TradeLineResolvePurpose purpose) {
  if (!isTpSlLine(line)) return std::nullopt;
  const std::optional<TradeLineEntity> order = resolveOpenOrderWithRuntime(line, runtime, snapshot, purpose);
  bool preferOrder = runtime.isFutures() && order && Rules::shouldPreferOpenOrderForTpSlLine(order->row);
  // Open-order TP/SL lines say so in their label ("TP order"); position
  // lines carry the plain "TP" and "SL".
  const QString entrust = tr(QStringLiteral("entrust_keyword"));
  if (!entrust.isEmpty() && line.label.contains(entrust)) preferOrder = true;
  if (preferOrder) {
    if (!order) return std::nullopt;
    return TradeLineResolvedTarget::openOrder(*order);
  }
  const std::optional<TradeLineEntity> position = resolvePositionWithRuntime(line, runtime, snapshot, purpose);
  if (!position) return std::nullopt;
  return TradeLineResolvedTarget::position(*position);
}

std::optional<TradeLineEntity> TradeLineTargetResolver::resolvePositionWithRuntime(const JovTradeLine& line,
                                                                                  const TradeLineRuntimeContext& runtime,
                                                                                  const TradingSnapshot& snapshot,
                                                                                  TradeLineResolvePurpose purpose) {
  TradeLineResolveCounters counted;
  std::vector<TradeLineEntity> candidates;
  for (const UnifiedPosition& position : snapshot.futuresPositions()) {
    const Value& row = position.raw();
    ++counted.scanned;
    if (!Rules::matchesAccount(row, runtime.accountKey)) continue;
    ++counted.accountMatched;
    if (!TradeLineRuleSupport::matchesSymbol(row, runtime.symbol)) continue;
    ++counted.symbolMatched;
    if (!TradeLineRuleSupport::matchesFuturesMode(row, runtime.futuresMode)) continue;
    ++counted.modeMatched;
    if (!Rules::matchesTradeLineSideTag(row, line)) continue;
    ++counted.sideMatched;
    candidates.push_back(TradeLineEntity::fromRaw(row));
  }
  std::vector<TradeLineEntity> matches;
  for (const TradeLineEntity& candidate : candidates) {
    if (Rules::matchesTradeLineByOrder(candidate.row, line)) matches.push_back(candidate);
  }
  const QString head = QStringLiteral(" symbol=") + runtime.symbol + QStringLiteral(" type=") +
                       runtime.query.marketType + QStringLiteral(" mode=") + runtime.futuresMode +
                       QStringLiteral(" lineType=") + enumName(line.type) + QStringLiteral(" linePrice=") +
                       number(line.price) + QStringLiteral(" lineLabel=") + line.label;
  counted.lineMatched = static_cast<int>(matches.size());
  const QString counters = counted.text();
  if (!matches.empty()) {
    const Value& row = matches.front().row;
    debugPrint(QStringLiteral("[TradeLine][resolve-position][hit]") + head + QStringLiteral(" positionSide=") +
               OrderRows::firstText(row, {"positionSide"}) + QStringLiteral(" tp=") +
               number(TradeLineRuleSupport::resolveTakeProfitPrice(row)) + QStringLiteral(" sl=") +
               number(TradeLineRuleSupport::resolveStopLossPrice(row)) + counters);
    return matches.front();
  }
  // A change takes the lone position only while its leg is still at the
  // line's price: a line left over from an earlier position must not move
  // the one that replaced it.
  if (candidates.size() == 1 &&
      (purpose == TradeLineResolvePurpose::display || Rules::matchesTradeLineLegPrice(candidates[0].row, line))) {
    debugPrint(QStringLiteral("[TradeLine][resolve-position][fallback-single]") + head +
               QStringLiteral(" positionSide=") + OrderRows::firstText(candidates[0].row, {"positionSide"}) + counters);
    return candidates[0];
  }
  debugPrint(QStringLiteral("[TradeLine][resolve-position][miss]") + head + counters);
  return std::nullopt;
}

}  // namespace kw
