/*
 * Carries a symbol's ticker as a plain value, with optional fields so that a figure not given
 * stays distinct from zero.
 */
#pragma once

#include <QString>

#include <optional>

namespace kw {

// One 24-hour ticker of a symbol.
struct SymbolTickerPayload {
  QString symbol;
  std::optional<QString> mode;
  std::optional<double> priceChangePercent;
  std::optional<double> highPrice;
  std::optional<double> lowPrice;
  std::optional<double> volume;
  std::optional<double> quoteVolume;
  std::optional<double> latestPrice;

  bool operator==(const SymbolTickerPayload&) const = default;
};

}  // namespace kw
