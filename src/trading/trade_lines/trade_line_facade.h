#pragma once

#include "jov_view_chart/core/jov_trade_line.h"
#include "trading/trade_lines/trade_line_entity.h"
#include "trading/trade_lines/trade_line_query.h"
#include "trading/trade_lines/trade_line_resolved_target.h"
#include "trading/trade_lines/trade_line_target_resolver.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

// The trade-line rules the charts use: the lines of the current account's
// open orders and positions, their comparison and their focus groups.
class TradeLineFacade {
 public:
  // Opacity of a line outside the focused group.
  static constexpr double kUnfocusedOpacity = 0.4;

  // The lines of the query's symbol, market and mode, from a fresh snapshot
  // of the account they belong to; empty when none resolves.
  static std::vector<JovTradeLine> buildLines(const TradeLineQuery& query);
  // The open order a line stands for, from a fresh snapshot of the same
  // account; for a change only a row the line truly names.
  static std::optional<TradeLineEntity> resolveOpenOrder(
      const JovTradeLine& line, const TradeLineQuery& query,
      TradeLineResolvePurpose purpose = TradeLineResolvePurpose::change);
  // A take-profit or stop-loss line: its open order's leg, or its position.
  static std::optional<TradeLineResolvedTarget> resolveTpSlTarget(
      const JovTradeLine& line, const TradeLineQuery& query,
      TradeLineResolvePurpose purpose = TradeLineResolvePurpose::change);
  // Equal for display: price, type, label, group key, colour, stroke,
  // draggable and visible; opacity is not compared.
  static bool equalsLines(const std::vector<JovTradeLine>& a, const std::vector<JovTradeLine>& b);
  // The group key, trimmed; for a line without one, type, trimmed label and
  // price with eight decimals joined by "|". Never empty.
  static QString resolveFocusGroupKey(const JovTradeLine& line);
  // The lines outside the focused group dimmed. No dimming unless the key,
  // trimmed, names one of at least two groups of the lines.
  static std::vector<JovTradeLine> applyFocusOpacity(const std::vector<JovTradeLine>& lines,
                                                     const std::optional<QString>& focusGroupKey);
};

}  // namespace kw
