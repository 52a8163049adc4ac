#include "trading/trade_lines/trade_line_target_resolver.h"

#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "common/models/order_rows.h"
#include "trading/trade_lines/trade_line_resolve_counters.h"
#include "trading/trade_lines/trade_line_target_rules.h"
#include "trading/trade_lines/trading_snapshot.h"
#include "services/platform/rows/trade_line_rule_support.h"

namespace kw {

namespace {

using Rules = TradeLineTargetRules;

using Counters = TradeLineResolveCounters;

QString number(double value) { return Counters::number(value); }

QString lineHead(const QString& tag, const JovTradeLine& line, const TradeLineRuntimeContext& runtime) {
  return tag + QStringLiteral(" symbol=") + runtime.symbol + QStringLiteral(" type=") + runtime.query.marketType +
         QStringLiteral(" mode=") + runtime.futuresMode + QStringLiteral(" lineType=") + enumName(line.type) +
         QStringLiteral(" linePrice=") + number(line.price) + QStringLiteral(" lineLabel=") + line.label;
}

QString chosenFields(const Value& row) {
  return QStringLiteral(" candidate=") + Rules::describeOpenOrderCandidate(row) + QStringLiteral(" orderId=") +
         OrderRows::firstText(row, {"orderId", "ordId"}) + QStringLiteral(" clOrdId=") +
         OrderRows::firstText(row, {"clientOrderId", "clOrdId"}) + QStringLiteral(" orderPrice=") +
         number(TradeLineRuleSupport::resolveOrderPrice(row));
}

bool allowsFallback(JovTradeLineType type) {
  return type == JovTradeLineType::limitOrder || type == JovTradeLineType::takeProfit ||
         type == JovTradeLineType::stopLoss;
}

std::vector<TradeLineEntity> legPriceMatches(const std::vector<TradeLineEntity>& candidates,
                                             const JovTradeLine& line) {
  std::vector<TradeLineEntity> out;
  for (const TradeLineEntity& candidate : candidates) {
    if (Rules::matchesTradeLineLegPrice(candidate.row, line)) out.push_back(candidate);
  }
  return out;
}

}  // namespace

std::optional<TradeLineRuntimeContext> TradeLineTargetResolver::runtimeFor(const TradeLineQuery& query) const {
  return TradeLineRuntimeContext::resolve(gateway_.resolveTradeLineAccountKey(query), query);
}

std::optional<TradeLineEntity> TradeLineTargetResolver::resolveOpenOrder(const JovTradeLine& line,
                                                                         const TradeLineQuery& query,
                                                                         TradeLineResolvePurpose purpose) {
  const std::optional<TradeLineRuntimeContext> runtime = runtimeFor(query);
  if (!runtime) return std::nullopt;
  return resolveOpenOrderWithRuntime(line, *runtime, gateway_.buildSnapshot(runtime->accountKey), purpose);
}

ValueList TradeLineTargetResolver::toRawList(const std::vector<TradeLineEntity>& entities) {
  ValueList out;
  out.reserve(entities.size());
  for (const TradeLineEntity& entity : entities) out.push_back(entity.toMutableMap());
  return out;
}

TradeLineEntity TradeLineTargetResolver::pickBestOpenOrderMatch(const std::vector<TradeLineEntity>& candidates,
                                                                const JovTradeLine& line) {
  return TradeLineEntity::fromRaw(Rules::pickBestOpenOrderTradeLineMatch(toRawList(candidates), line));
}

std::optional<TradeLineEntity> TradeLineTargetResolver::resolveOpenOrderWithRuntime(const JovTradeLine& line,
                                                                                    const TradeLineRuntimeContext& runtime,
                                                                                    const TradingSnapshot& snapshot,
                                                                                    TradeLineResolvePurpose purpose) {
  const std::vector<UnifiedOrder>& rows = runtime.isFutures() ? snapshot.futuresOpenOrders() : snapshot.spotOpenOrders();
  const bool fallbacks = allowsFallback(line.type);
  const bool change = purpose == TradeLineResolvePurpose::change;
  const QString lineGroupKey = Rules::normalizeConstraintGroupKey(line.groupKey.trimmed());
  const QString lineToken = TradeLineRuleSupport::normalizeConstraintGroupToken(lineGroupKey);

  std::vector<TradeLineEntity> symbolCandidates;
  std::vector<TradeLineEntity> groupCandidates;
  std::vector<TradeLineEntity> sideCandidates;
  std::vector<TradeLineEntity> sameGroupCandidates;
  std::vector<TradeLineEntity> lineMatches;
  Counters counters;
  for (const UnifiedOrder& order : rows) {
    const Value& row = order.raw();
    ++counters.scanned;
    if (!Rules::matchesAccount(row, runtime.accountKey)) continue;
    ++counters.accountMatched;
    if (!TradeLineRuleSupport::matchesSymbol(row, runtime.symbol)) continue;
    ++counters.symbolMatched;
    if (runtime.isFutures() && !runtime.futuresMode.isEmpty()) {
      const QString mode = TradeLineRuleSupport::resolveFuturesMode(row);
      if (!mode.isEmpty() && mode != runtime.futuresMode) continue;
    }
    const TradeLineEntity entity = TradeLineEntity::fromRaw(row);
    symbolCandidates.push_back(entity);
    const bool inGroup = !lineToken.isEmpty() && Rules::resolveTradeLineConstraintGroupKeyAliases(row).contains(lineToken);
    if (inGroup) groupCandidates.push_back(entity);
    ++counters.modeMatched;
    if (!Rules::matchesTradeLineSideTag(row, line)) continue;
    sideCandidates.push_back(entity);
    if (inGroup) sameGroupCandidates.push_back(entity);
    ++counters.sideMatched;
    if (!Rules::matchesTradeLineByOrder(row, line)) continue;
    lineMatches.push_back(entity);
    ++counters.lineMatched;
  }

  if (!lineMatches.empty()) {
    debugPrint(lineHead(QStringLiteral("[TradeLine][resolve][candidates][hit-before-pick]"), line, runtime) +
               QStringLiteral(" matched=") + QString::number(lineMatches.size()) +
               QStringLiteral(" matchedCandidates=") + Rules::describeOpenOrderCandidates(toRawList(lineMatches)));
    TradeLineEntity best = pickBestOpenOrderMatch(lineMatches, line);
    debugPrint(lineHead(QStringLiteral("[TradeLine][resolve][hit]"), line, runtime) + QStringLiteral(" orderId=") +
               OrderRows::firstText(best.row, {"orderId", "ordId"}) + QStringLiteral(" clOrdId=") +
               OrderRows::firstText(best.row, {"clientOrderId", "clOrdId"}) + QStringLiteral(" orderPrice=") +
               number(TradeLineRuleSupport::resolveOrderPrice(best.row)) + counters.text());
    return best;
  }
  if (fallbacks) {
    // A change must not reach an order the line no longer stands for: of its
    // group only a row whose leg is still at the line's price counts.
    const std::vector<TradeLineEntity> group = change ? legPriceMatches(groupCandidates, line) : groupCandidates;
    const auto groupHit = [&](const QString& tag, const TradeLineEntity& chosen) {
      debugPrint(lineHead(tag, line, runtime) + QStringLiteral(" lineGroupKey=") + lineGroupKey +
                 chosenFields(chosen.row) + counters.text());
      return chosen;
    };
    if (group.size() == 1) return groupHit(QStringLiteral("[TradeLine][resolve][fallback-group-raw-single]"), group[0]);
    if (group.size() >= 2) {
      return groupHit(QStringLiteral("[TradeLine][resolve][fallback-group-raw-best]"), pickBestOpenOrderMatch(group, line));
    }
    if (!change) {
      const auto single = [&](const QString& tag, const TradeLineEntity& chosen) {
        debugPrint(lineHead(tag, line, runtime) + chosenFields(chosen.row) + counters.text());
        return chosen;
      };
      if (sideCandidates.size() == 1) return single(QStringLiteral("[TradeLine][resolve][fallback-side-single]"), sideCandidates[0]);
      if (symbolCandidates.size() == 1) return single(QStringLiteral("[TradeLine][resolve][fallback-single]"), symbolCandidates[0]);
    }
  }
  const auto details = [](const std::vector<TradeLineEntity>& list) {
    return QString::number(list.size());
  };
  debugPrint(lineHead(QStringLiteral("[TradeLine][resolve][miss]"), line, runtime) + QStringLiteral(" lineGroupKey=") +
             lineGroupKey + QStringLiteral(" symbolCandidates=") + details(symbolCandidates) +
             QStringLiteral(" candidateDetails=") + Rules::describeOpenOrderCandidates(toRawList(symbolCandidates)) +
             QStringLiteral(" sideCandidates=") + details(sideCandidates) + QStringLiteral(" sideCandidateDetails=") +
             Rules::describeOpenOrderCandidates(toRawList(sideCandidates)) + QStringLiteral(" sameGroupCandidates=") +
             details(sameGroupCandidates) + QStringLiteral(" sameGroupCandidateDetails=") +
             Rules::describeOpenOrderCandidates(toRawList(sameGroupCandidates)) + counters.text());
  return std::nullopt;
}

}  // namespace kw
