#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

// One row of the market price list.
struct SymbolModel {
  QString symbol;
  std::optional<QString> prefix;  // base asset
  std::optional<QString> suffix;  // quote asset
  QString mode;
  std::optional<QString> contractLabel;
  bool isFavorite = false;
  std::optional<double> priceChangePercent;
  std::optional<double> highPrice;
  std::optional<double> lowPrice;
  std::optional<double> volume;
  std::optional<double> quoteVolume;
  std::optional<double> latestPrice;

  // The twelve fields under their own names, in declaration order; absent
  // values are null.
  Value toJson() const;

  bool operator==(const SymbolModel&) const = default;
};

}  // namespace kw
