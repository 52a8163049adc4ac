#pragma once

#include "trading/trade_lines/trade_line_query.h"

#include <QString>

#include <optional>

namespace kw {

// The chart a trade-line drag or removal comes from, and the scope its
// pending values live under ("home" for the home board's panels, "window"
// for a detached chart window); the scope is only written to diagnostics.
struct TradeLineInteractionContext {
  QString symbol;
  QString marketType;
  std::optional<QString> mode;
  QString scope;

  TradeLineQuery query() const { return TradeLineQuery{symbol, marketType, mode}; }
  // "FUTURES" after trimming, in any case.
  bool isFutures() const { return query().isFutures(); }

  bool operator==(const TradeLineInteractionContext&) const = default;
};

}  // namespace kw
