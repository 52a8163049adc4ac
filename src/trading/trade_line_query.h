#pragma once

#include <QString>

#include <optional>

namespace kw {

// Selects the trade lines of one chart.
struct TradeLineQuery {
  QString symbol;
  QString marketType;           // "Spot" or "Futures"
  std::optional<QString> mode;  // contract mode; absent or empty for spot

  bool operator==(const TradeLineQuery&) const = default;
};

}  // namespace kw
