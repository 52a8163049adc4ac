#pragma once

#include <QString>

#include <optional>

namespace kw {

// The chart a trade-line drag or removal comes from, and the scope its
// pending values live under ("home" for the home board's panels).
struct TradeLineInteractionContext {
  QString symbol;
  QString marketType;
  std::optional<QString> mode;
  QString scope;

  bool operator==(const TradeLineInteractionContext&) const = default;
};

}  // namespace kw
