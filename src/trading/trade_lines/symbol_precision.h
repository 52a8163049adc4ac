#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

// The decimals a symbol's prices and sizes are shown with, from its catalog
// row: the tick's for prices, the lot step's for sizes (none where the row
// tells nothing). Screens pass them to NumberFormatUtils::formatFigure.
struct SymbolPrecision {
  std::optional<int> price;
  std::optional<int> size;

  static SymbolPrecision ofRow(const Value& row);
  // The catalog row of the platform's symbol (futures rows of the mode, when
  // one is given); nothing known without a catalog or a row.
  static SymbolPrecision lookUp(bool futures, const QString& platform, const QString& symbol,
                                const QString& mode = {});
  // The same for the exchange and market mode the terminal shows now.
  static SymbolPrecision ofActiveMarket(const QString& symbol, const QString& mode = {});

  bool operator==(const SymbolPrecision&) const = default;
};

}  // namespace kw
