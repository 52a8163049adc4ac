#pragma once

#include "common/models/agg_trade_payload.h"
#include "common/models/depth_payload.h"
#include "common/models/kline_payload.h"
#include "common/models/market_frame_records.h"
#include "common/models/symbol_ticker_payload.h"
#include "foundation/value.h"
#include "services/platform/market_frame_reader.h"
#include "services/transport/web_socket_frame.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

// What every exchange's market-frame rules share: reading values of a
// decoded frame, the number rule, the interval vocabulary, book sides and
// the long way of a frame no fast path took. Each exchange's own rules
// live in its folder and reach the hub through its MarketFrameReader.
//
// Every rule is a pure function of the decoded frame and the market mode
// ("Futures", anything else is spot): none for a frame it does not
// recognise, MarketFrameError for a recognised one with a value of the
// wrong type or a price that is no number. Every function below that reads
// a frame may throw MarketFrameError, and nothing else; a caller that
// handles socket frames catches it and drops that one frame.
namespace kw::market_frames {

// The JSON of a frame, decoded once for all rules (gzip bytes inflated
// first); none when it does not decode.
std::optional<Value> decodeFrame(const WebSocketFrame& frame);

// A binary frame's inflated text, when it is gzip; the frame decoded as
// decodeFrame would, without inflating it again.
struct Inflated {
  std::optional<QByteArray> text;

  std::optional<Value> decode(const WebSocketFrame& frame) const;
};
Inflated inflatedOf(const WebSocketFrame& frame);

// ---- The small rules the exchanges' rules share -------------------------

// The number rule: a number as it is; a text must be a whole decimal number
// (sign, fraction, exponent, blanks around), else MarketFrameError ("NaN",
// "Infinity" and hexadecimal included); none for anything else (absent,
// null, a truth value, a list, a map).
std::optional<double> readNumber(const Value& value);
// The integer rule: an integer as it is; a text read as a whole decimal
// integer (sign and blanks around allowed); none for anything else or text
// that does not read. Never throws.
std::optional<qint64> readInteger(const Value& value);
// A key's text: trimmed, "" for absent or null, other kinds in their text
// form.
QString readText(const Value& value);

// The candle intervals the system knows: "1m" "3m" "5m" "15m" "30m" "1h"
// "2h" "4h" "6h" "8h" "12h" "1d" "3d" "1w" "1M" (the month keeps its
// capital). The vocabulary's own text for one of them, else "".
QString knownInterval(QStringView interval);

// An exchange's name of an interval and the vocabulary's.
struct IntervalName {
  QStringView exchange;
  QStringView ours;
};
// The vocabulary's interval an exchange's name stands for; "" for a name
// the table does not hold.
template <size_t N>
QString lookUpInterval(const IntervalName (&names)[N], QStringView name) {
  for (const IntervalName& entry : names) {
    if (entry.exchange == name) return knownInterval(entry.ours);
  }
  return {};
}

// Binance, Bybit and Bitget: none outside futures; in futures the symbol's
// margin family (TradePlatform::futuresMarginFamily), "COIN" for an empty
// symbol.
std::optional<QString> resolveFuturesMode(const QString& symbol, const QString& marketMode);

// [price, quantity, ...] entries of a book side, in the exchange's order;
// entries that are no such list or lack a number are skipped, a quantity of
// 0 is kept. Throws MarketFrameError for a price or quantity text that is no
// number.
std::vector<DepthLevel> parseDepthLevels(const Value& levels);

// ---- Reading a decoded frame ---------------------------------------------

// The value of the first key that is present; JSON null counts as absent,
// as the exchanges use it.
Value firstOf(const Value& map, std::initializer_list<QString> keys);
// The casts of the rules: null passes as absent, another kind is the
// frame's fault (MarketFrameError).
Value mapOrNull(const Value& v, const QString& key);
Value listOrNull(const Value& v, const QString& key);
std::optional<QString> textOrNull(const Value& v, const QString& key);
// Throws MarketFrameError: `key` is of another kind than `wanted`.
[[noreturn]] void wrongKind(const QString& key, const char* wanted, const Value& got);
bool isTrue(const Value& v);
bool isString(const Value& v, QStringView text);
// Candle and ticker socket elements: a list as it is, one map as a list of
// one, anything else as none.
ValueList dataElements(const Value& data);
// The symbol in the system's spelling ("BTC-USDT-SWAP" is "BTCUSDT").
QString normalized(const QString& symbol);
QString lastPart(const QString& dotted);
double orZero(std::optional<double> v);
// (last - open) / open in percent, when open is above 0 and last is there.
std::optional<double> changePercent(std::optional<double> last, std::optional<double> open);
bool isSnapshotText(const Value& v);
// An update id or time stamp, which the exchanges start above 0.
std::optional<qint64> positiveId(const Value& id);
// A depth update with its two sides read from `book` under the exchange's
// own keys.
DepthPayload depthUpdate(QString symbol, std::optional<QString> mode, qint64 updateId, const Value& book,
                         const QString& bidsKey, const QString& asksKey, DepthUpdateSequence sequence, bool snapshot);
// The first map of a book frame's "data" list; null when the list is empty.
Value firstBook(const Value& frame);

// The ticker rules give none for another kind of frame, and the tickers of
// their own frame, none at all when it holds none: a partial update must
// not fall through to a later rule that would read it differently.
using Tickers = std::optional<std::vector<SymbolTickerPayload>>;

// One exchange's rules for a decoded frame, each none for a frame it does
// not recognise, and its fast paths, where it has them: read straight from
// a text frame (or a gzip frame's inflated text) with no decoded tree, none
// passes the frame on to the rules.
struct ExchangeFrameRules {
  std::optional<KlineUpdate> (*kline)(const Value& decoded, const QString& marketMode);
  std::optional<AggTradePayload> (*trade)(const Value& decoded, const QString& marketMode);
  std::optional<DepthPayload> (*depth)(const Value& decoded, const QString& marketMode);
  Tickers (*tickers)(const Value& decoded, const QString& marketMode);
  std::optional<CandleSocketRecord> (*hotCandles)(const WebSocketFrame& frame, const QString& marketMode) = nullptr;
  std::optional<SymbolTickerPayload> (*hotTicker)(const WebSocketFrame& frame) = nullptr;
  std::optional<AggTradePayload> (*hotInflatedTrade)(const QByteArray& inflated) = nullptr;
  std::optional<SymbolTickerPayload> (*hotInflatedTicker)(const QByteArray& inflated) = nullptr;
};

// A decoded frame by the rules alone: a candle, else a trade, else a depth
// update; the tickers of a ticker-socket frame, empty when it holds none.
// Throw MarketFrameError.
CandleSocketRecord readDecodedCandles(const ExchangeFrameRules& rules, const Value& decoded, const QString& marketMode);
std::vector<SymbolTickerPayload> readDecodedTickers(const ExchangeFrameRules& rules, const Value& decoded,
                                                    const QString& marketMode);

// Sees a depth update the rules read, with the decoded frame it came from.
using DepthCheck = std::function<void(const Value& decoded, DepthPayload& depth)>;
// One socket frame: the fast paths, then the frame decoded (a gzip frame
// inflated once for both) and read by the rules; nothing, or no tickers,
// when it does not decode. Throw MarketFrameError.
CandleSocketRecord readCandleSocketFrame(const ExchangeFrameRules& rules, const WebSocketFrame& frame,
                                         const QString& marketMode, const DepthCheck& checkDepth = {});
std::vector<SymbolTickerPayload> readTickerSocketFrame(const ExchangeFrameRules& rules, const WebSocketFrame& frame,
                                                       const QString& marketMode);

// The reader of an exchange whose frames need no state across frames.
std::unique_ptr<MarketFrameReader> rulesFrameReader(const ExchangeFrameRules& rules);

}  // namespace kw::market_frames
