#pragma once

#include "exchanges/shared/candle_answer_reader.h"
#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QString>

#include <optional>

// The readers of OKX market data: instrument ids of the terminal's
// symbols, the bar of an interval, normalised tickers and candle rows.
// Socket payloads decode with exchange_shared::decodeWsPayload. Free
// functions: they hold no service state.
namespace kw::okx {

// The instrument id of a symbol for market data and orders alike. Trimmed
// and upper-cased; a text with "-" is an id already ("-SWAP" added for any
// kind but "Spot"); otherwise the first quote asset of USDT, USDC, FDUSD,
// USD, BTC, ETH, BNB, OKB the text ends with (and is longer than) splits it
// into base "-" quote, plus "-SWAP" for any kind but "Spot"; else the text
// as it is. "" for a blank symbol.
QString resolveMarketInstId(const QString& symbol, const QString& marketKind);

// OKX's bar of an interval ("1h" gives "1H", "1d" "1D"); none for an
// interval OKX has no bar for.
std::optional<QString> barOf(const QString& interval);

// One ticker of /api/v5/market/tickers as the market list reads it:
// "symbol" (the id without separators), "mode" (SWAP: "USDT", "USDC" or
// "COIN" by the id's quote, else ""), "priceChangePercent" against open24h
// (0 when that is not above 0), "highPrice", "lowPrice", "volume",
// "quoteVolume", "lastPrice", numbers read leniently (0 when unreadable).
// None when the id is blank or gives no symbol.
std::optional<Value> normalizeTicker(const Value& raw, const QString& instType);

// A candle of a history row [ts, o, h, l, c, vol, ...]; none for a row
// that is no list, has fewer than six items, or no time above 0.
std::optional<KLineEntity> candleFromRow(const Value& row);
// The history answer's form for reading it straight from its bytes, rows as
// candleFromRow takes them: "code" "0", rows in "data".
inline constexpr exchange_shared::CandleEnvelope kCandleEnvelope{{}, "data", "code", "0", false, true, false};

}  // namespace kw::okx
