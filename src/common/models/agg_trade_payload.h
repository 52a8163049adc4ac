#pragma once

#include <QString>

#include <optional>

namespace kw {

// One aggregated trade.
struct AggTradePayload {
  QString symbol;
  std::optional<QString> mode;  // contract mode; absent or empty for spot
  double price = 0.0;
  double qty = 0.0;
  qint64 time = 0;             // epoch milliseconds
  bool aggressorSold = false;  // the taker sold (the buyer was the maker)

  bool operator==(const AggTradePayload&) const = default;
};

}  // namespace kw
