#pragma once

#include "exchanges/shared/candle_answer_reader.h"
#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The rules of Bybit's public market data: interval codes, categories,
// ticker rows, topics and the frame forms of the public sockets. Free
// functions: they hold no service state.
namespace kw::bybit {

// "1m" "1", "3m" "3", "5m" "5", "15m" "15", "30m" "30", "1h" "60", "2h"
// "120", "4h" "240", "6h" "360", "12h" "720", "1d" "D", "1w" "W", "1M" "M"
// (exact case); none for any other interval (8h, 3d), which Bybit has no
// candles of.
std::optional<QString> intervalCode(const QString& interval);

// "spot" for the market type "Spot"; otherwise by the contract type
// (trimmed, upper-cased): "COIN" in it is "inverse", "USDT" "linear"; a
// symbol ending "USD" without "USDC" in the contract type is "inverse";
// anything else "linear".
QString klineCategory(const QString& contractType, const QString& symbol, const QString& marketType);

// The quote family of a ticker: "" for spot; "USDT" or "USDC" by the
// symbol's end; "COIN" for inverse; "" otherwise.
QString tickerMode(const QString& category, const QString& symbol);
// "price24hPcnt" x 100 when not 0; else (last - prev) / prev x 100 when
// "prevPrice24h" is above 0; else 0.
double tickerPercent(const Value& raw);
// {"symbol", "mode", "priceChangePercent", "highPrice" (highPrice24h, else
// highPrice), "lowPrice" (likewise), "volume" (volume24h, else volume), "quoteVolume" (turnover24h, else
// quoteVolume), "lastPrice"}, numbers read leniently; none when the symbol
// is blank.
std::optional<Value> normalizeTicker(const Value& raw, const QString& category);

// Symbols trimmed, upper-cased, without blanks or repeats, first place kept.
QStringList uniqueSymbols(const QStringList& symbols);

// Topics of the public sockets; the symbol trimmed and upper-cased.
QString klineTopic(const QString& code, const QString& symbol);
QString tradeTopic(const QString& symbol);
QString depthTopic(const QString& symbol);
QString tickerTopic(const QString& symbol);

// The common frame the hub builds: {"method", "params": [topic], "id"};
// without "id" when id is none.
Value commonFrame(const QString& method, const QString& topic, const std::optional<QString>& id);
// The hub's common frame in Bybit's form: "op" "unsubscribe" for the
// method "UNSUBSCRIBE" (any case), else "subscribe"; "args" the params;
// "req_id" the id as text when the frame has one. A frame without a method
// or params (one already in Bybit's form) is given back unchanged.
Value toBybitFrame(const Value& frame);
// {"op": "subscribe", "args": topics}.
Value subscribeFrame(const QStringList& topics);

// Topics a ticker subscription frame carries on the socket: 10 on the spot
// ticker socket, 50 on any other.
int tickerBatchSize(const QString& socketKey);
// Whether the futures chart list is coin-margined: not empty and every
// entry's "mode" (trimmed, upper-cased) is "COIN".
bool isCoinMarginedChartList(const std::vector<Value>& chartSymbols);

// A candle of "result"."list": an array of at least six entries whose first
// is a positive open time; open, high, low, close, volume read leniently.
std::optional<KLineEntity> candleFromRow(const Value& row);
// The candle answer's form for reading it straight from its bytes, rows as
// candleFromRow takes them: "retCode" 0 (or "0"), "result"."list".
inline constexpr exchange_shared::CandleEnvelope kCandleEnvelope{"result", "list", "retCode", "0", true, false, false};

}  // namespace kw::bybit
