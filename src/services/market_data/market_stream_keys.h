#pragma once

#include <QString>

#include <optional>
#include <utility>

// How the hub names its per-stream state: a candle stream by the pair and
// interval ("btcusdt@kline_15m"), a trade stream by the pair
// ("btcusdt@aggTrade"), the last-close cache by the normalised pair.
namespace kw::market_streams {

// Lower-cased, except a month interval ("1M"), which would otherwise fall
// on the minute ("1m").
QString intervalKey(const QString& interval);
// The normalised pair lower-cased, "@kline_" and the interval key.
QString klineStreamKey(const QString& symbol, const QString& interval);
// The normalised pair lower-cased and "@aggTrade".
QString aggTradeStreamKey(const QString& symbol);
// Pair and interval of a candle stream key; none unless it splits at
// "@kline_" into exactly two parts.
std::optional<std::pair<QString, QString>> splitKlineStream(const QString& key);
// The length of one candle of the interval; 0 for an interval outside the
// table (months among them: they have no fixed length).
qint64 intervalMilliseconds(const QString& interval);
// The key of the last-close cache: the normalised pair (upper-cased).
QString closeKey(const QString& symbol);

}  // namespace kw::market_streams
