#pragma once

#include "jov_view_chart/core/jov_trade_line.h"
#include "trading/trade_lines/trade_line_query.h"
#include "trading/trade_lines/trading_snapshot.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

// A chart's query resolved for one build: its account and normalised symbol.
struct TradeLineRuntimeContext {
  TradeLineQuery query;
  QString accountKey;   // never empty
  QString symbol;       // normalised pair, never empty
  QString futuresMode;  // trimmed, upper-cased; empty for any mode

  bool isFutures() const { return query.isFutures(); }

  // None when the account key is absent or blank, or the symbol normalises
  // to nothing.
  static std::optional<TradeLineRuntimeContext> resolve(const std::optional<QString>& accountKey,
                                                        const TradeLineQuery& query);
};

// The lines of one account's orders and positions of one chart: positions'
// entry, TP and SL lines, orders' TP, SL and limit lines, each once.
class TradeLineBuilder {
 public:
  static std::vector<JovTradeLine> build(const TradeLineRuntimeContext& context, const TradingSnapshot& snapshot);

 private:
  static std::vector<JovTradeLine> buildSpotLines(const TradeLineRuntimeContext& context,
                                                  const TradingSnapshot& snapshot);
  static std::vector<JovTradeLine> buildFuturesLines(const TradeLineRuntimeContext& context,
                                                     const TradingSnapshot& snapshot);
};

// A chart's lines from a fresh snapshot of the account its lines belong to.
class BuildTradeLinesUseCase {
 public:
  explicit BuildTradeLinesUseCase(const TradingSnapshotGateway& gateway) : gateway_(gateway) {}

  // Empty when no account or no symbol resolves.
  std::vector<JovTradeLine> execute(const TradeLineQuery& query) const;
  // Equal for display: every field but the opacity.
  static bool equals(const std::vector<JovTradeLine>& a, const std::vector<JovTradeLine>& b);

 private:
  const TradingSnapshotGateway& gateway_;
};

}  // namespace kw
