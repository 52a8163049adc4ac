#pragma once

#include "foundation/value.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "trading/trade_lines/trade_line_builder.h"
#include "trading/trade_lines/trade_line_entity.h"
#include "trading/trade_lines/trade_line_query.h"
#include "trading/trade_lines/trade_line_resolved_target.h"
#include "trading/trade_lines/trading_snapshot.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

// Why a line is being resolved. A drop or a close changes the order found,
// so only a row that the line truly stands for counts: its group and the
// price of its leg. Drawing and pinning may take the looser fallbacks.
enum class TradeLineResolvePurpose { display, change };

// Finds the open order or position row a chart line was drawn from, among
// the rows of the chart's account, symbol and contract mode.
class TradeLineTargetResolver {
 public:
  // The gateway must outlive the resolver.
  explicit TradeLineTargetResolver(const TradingSnapshotGateway& gateway) : gateway_(gateway) {}

  // Each builds a fresh snapshot of the query's account.
  std::optional<TradeLineEntity> resolveOpenOrder(const JovTradeLine& line, const TradeLineQuery& query,
                                                  TradeLineResolvePurpose purpose = TradeLineResolvePurpose::change);
  // A take-profit or stop-loss line: its open order's leg, or its position.
  std::optional<TradeLineResolvedTarget> resolveTpSlTarget(
      const JovTradeLine& line, const TradeLineQuery& query,
      TradeLineResolvePurpose purpose = TradeLineResolvePurpose::change);

  // Over a snapshot the caller took, so one gesture reads one state.
  static std::optional<TradeLineEntity> resolveOpenOrderWithRuntime(const JovTradeLine& line,
                                                                    const TradeLineRuntimeContext& runtime,
                                                                    const TradingSnapshot& snapshot,
                                                                    TradeLineResolvePurpose purpose);
  static std::optional<TradeLineResolvedTarget> resolveTpSlTargetWithRuntime(const JovTradeLine& line,
                                                                             const TradeLineRuntimeContext& runtime,
                                                                             const TradingSnapshot& snapshot,
                                                                             TradeLineResolvePurpose purpose);
  static std::optional<TradeLineEntity> resolvePositionWithRuntime(const JovTradeLine& line,
                                                                   const TradeLineRuntimeContext& runtime,
                                                                   const TradingSnapshot& snapshot,
                                                                   TradeLineResolvePurpose purpose);
  // The best by score; the list must not be empty.
  static TradeLineEntity pickBestOpenOrderMatch(const std::vector<TradeLineEntity>& candidates,
                                                const JovTradeLine& line);
  static ValueList toRawList(const std::vector<TradeLineEntity>& entities);

 private:
  std::optional<TradeLineRuntimeContext> runtimeFor(const TradeLineQuery& query) const;

  const TradingSnapshotGateway& gateway_;
};

}  // namespace kw
