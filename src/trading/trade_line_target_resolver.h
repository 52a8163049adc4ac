#pragma once

#include "foundation/value.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "trading/trade_line_entity.h"
#include "trading/trade_line_query.h"
#include "trading/trade_line_resolved_target.h"

#include <QString>

#include <memory>
#include <optional>

namespace kw {

class TradingSnapshotGateway;

// Why a line is being resolved. A drop or a close changes the order found,
// so only a row that the line truly stands for counts: its group and the
// price of its leg. Drawing and pinning may take the looser fallbacks.
enum class TradeLineResolvePurpose { display, change };

// Finds the open order or position row a chart line was drawn from, among
// the rows of the chart's account, symbol and contract mode.
class TradeLineTargetResolver {
 public:
  // The lists of one account's rows, as the order service holds them now.
  struct Snapshot {
    ValueList futuresPositions;
    ValueList futuresOpenOrders;
    ValueList spotOpenOrders;
  };
  // A query resolved for one account: normalised symbol, upper-cased mode.
  struct Runtime {
    TradeLineQuery query;
    QString accountKey;
    QString symbol;
    QString futuresMode;
    bool isFutures() const;
    // None without an account key or a symbol.
    static std::optional<Runtime> resolve(const std::optional<QString>& accountKey, const TradeLineQuery& query);
  };
  // Where the rows come from.
  class Source {
   public:
    virtual ~Source() = default;
    virtual std::optional<QString> resolveTradeLineAccountKey(const TradeLineQuery& query) = 0;
    virtual Snapshot buildSnapshot(const QString& accountKey) = 0;
  };

  explicit TradeLineTargetResolver(std::shared_ptr<Source> source) : source_(std::move(source)) {}
  // The rows of the gateway's snapshots, which must outlive the source.
  static std::shared_ptr<Source> snapshotSource(const TradingSnapshotGateway& gateway);

  // Each builds a fresh snapshot of the query's account.
  std::optional<TradeLineEntity> resolveOpenOrder(const JovTradeLine& line, const TradeLineQuery& query,
                                                  TradeLineResolvePurpose purpose = TradeLineResolvePurpose::change);
  // A take-profit or stop-loss line: its open order's leg, or its position.
  std::optional<TradeLineResolvedTarget> resolveTpSlTarget(
      const JovTradeLine& line, const TradeLineQuery& query,
      TradeLineResolvePurpose purpose = TradeLineResolvePurpose::change);

  // Over a snapshot the caller took, so one gesture reads one state.
  static std::optional<TradeLineEntity> resolveOpenOrderWithRuntime(const JovTradeLine& line, const Runtime& runtime,
                                                                    const Snapshot& snapshot,
                                                                    TradeLineResolvePurpose purpose);
  static std::optional<TradeLineResolvedTarget> resolveTpSlTargetWithRuntime(const JovTradeLine& line,
                                                                             const Runtime& runtime,
                                                                             const Snapshot& snapshot,
                                                                             TradeLineResolvePurpose purpose);
  static std::optional<TradeLineEntity> resolvePositionWithRuntime(const JovTradeLine& line, const Runtime& runtime,
                                                                   const Snapshot& snapshot,
                                                                   TradeLineResolvePurpose purpose);
  // The best by score; the list must not be empty.
  static TradeLineEntity pickBestOpenOrderMatch(const std::vector<TradeLineEntity>& candidates,
                                                const JovTradeLine& line);
  static ValueList toRawList(const std::vector<TradeLineEntity>& entities);

 private:
  std::optional<Runtime> runtimeFor(const TradeLineQuery& query);

  std::shared_ptr<Source> source_;
};

}  // namespace kw
