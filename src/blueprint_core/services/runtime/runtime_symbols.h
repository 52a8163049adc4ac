#pragma once

// Symbols and candle timeframes in the one form the runtime compares them
// in. Stateless, never fail.

#include <QString>

namespace kw::runtime {

// Trimmed, upper-cased, every "-" removed and a trailing "SWAP" dropped:
// "btc-usdt-swap" is "BTCUSDT". An empty text stays empty.
QString normalizeSymbol(const QString& symbol);

// A count and a unit letter ("5m", "1h", "5M" for months); anything that is
// not digits, optional blanks and one of s, m, h, d, w or M is "1m". A count
// of 0, or one whose duration does not fit 64 bits, is "1m" too, so every
// normalised timeframe has a positive duration that callers may divide by.
QString normalizeEventTimeframe(const QString& timeframe);

// The normalised timeframe's length in milliseconds: always at least 1000
// (a month is 30 days).
qint64 intervalToMilliseconds(const QString& timeframe);

}  // namespace kw::runtime
