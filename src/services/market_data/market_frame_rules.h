#pragma once

#include "common/models/agg_trade_payload.h"
#include "common/models/depth_payload.h"
#include "common/models/kline_payload.h"
#include "common/models/symbol_ticker_payload.h"
#include "foundation/errors.h"
#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <variant>
#include <vector>

// How the frames of the five exchanges' market sockets become records. The
// frames name no exchange: each rule knows its exchange by the frame's
// shape. Every rule is a pure function of the decoded frame and the market
// mode ("Futures", anything else is spot): none for a frame it does not
// recognise, MarketFrameError for a recognised one with a value of the
// wrong type or a price that is no number.
//
// Every function below that reads a frame may throw MarketFrameError, and
// nothing else; a caller that handles socket frames catches it and drops
// that one frame.
namespace kw::market_frames {

// A recognised frame that cannot be read; the hub drops that frame only.
class MarketFrameError : public Error {
 public:
  using Error::Error;
};

// One candle update of the candle socket.
struct KlineUpdate {
  KlinePayload payload;
  // The exchange marked the candle final (Binance and Bybit say so).
  bool closed = false;
  bool operator==(const KlineUpdate&) const = default;
};

// The JSON of a frame, decoded once for all rules (HTX bytes gunzipped
// first); none when it does not decode.
std::optional<Value> decodeFrame(const WebSocketFrame& frame);

// The candle-socket rules, in the order the hub tries them. Throw
// MarketFrameError.
std::optional<KlineUpdate> parseKline(const Value& decoded, const QString& marketMode);
std::optional<AggTradePayload> parseAggTrade(const Value& decoded, const QString& marketMode);
std::optional<DepthPayload> parseDepth(const Value& decoded, const QString& marketMode);

class BitgetBookChecksum;

// What one candle-socket frame is: nothing recognised, a candle, a trade or
// a depth update. Hot Binance frames, OKX books and trades and Bitget
// trades take a fast path that gives exactly what the rules give; anything
// unusual falls back to the rules. A Bitget book update is held to its
// checksum by `bitgetBooks` where given (a mismatch reads as a gap). Throws
// MarketFrameError.
using CandleSocketRecord = std::variant<std::monostate, KlineUpdate, AggTradePayload, DepthPayload>;
CandleSocketRecord parseCandleSocketFrame(const WebSocketFrame& frame, const QString& marketMode,
                                          BitgetBookChecksum* bitgetBooks = nullptr);
// The same for a decoded frame, by the rules alone: a candle, else a trade,
// else a depth update. Throws MarketFrameError.
CandleSocketRecord parseDecodedCandleSocketFrame(const Value& decoded, const QString& marketMode);

// The tickers of one decoded ticker-socket frame, by the rules; empty when
// it holds none. Throws MarketFrameError.
std::vector<SymbolTickerPayload> parseTickers(const Value& decoded, const QString& marketMode);
// The tickers of one ticker-socket frame: OKX ticker pushes by a fast path
// that gives exactly what the rules give, anything else decoded and by the
// rules; empty when it holds none or does not decode. Throws
// MarketFrameError.
std::vector<SymbolTickerPayload> parseTickerSocketFrame(const WebSocketFrame& frame, const QString& marketMode);
// One Binance ticker object (a socket element or a REST 24-hour row); none
// when it is no ticker. Throws MarketFrameError, also when the element is no
// map.
std::optional<SymbolTickerPayload> mapBinanceTicker(const Value& element);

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
// The exchanges' interval names in the vocabulary; "" for a name an
// exchange does not document (the frame then gives no candle).
QString normalizeBybitWsInterval(const QString& interval);   // "1" .. "720", "D", "W", "M"
QString normalizeBitgetWsInterval(const QString& channel);    // "candle1m" .. "candle1M" (OKX too)
QString normalizeHtxWsInterval(const QString& period);        // "1min" .. "1mon", any case

// The symbol between "market." and ".trade.detail", ".kline." or ".detail";
// "" when the channel has none of them after the symbol.
QString extractHtxChannelSymbol(const QString& channel);
// The symbol between "market." and the first ".depth."; "" when empty.
QString extractHtxDepthChannelSymbol(const QString& channel);

// Margin-mode tags. HTX: "" for a spot symbol (no "-"), else "USDT",
// "USDC" or "COIN" by the quote in the channel's symbol.
QString resolveHtxWsMode(const QString& channelSymbol);
// OKX: "" for instType "SPOT", else by "-USDT-", "-USDC-" or "-USD-" in the
// instrument, "" for none of them.
QString resolveOkxTickerMode(const QString& instId, const QString& instType);
// An OKX trade of the (upper-cased) instrument as the trade rule gives it,
// symbol and margin tag read from the id; none when the id names no symbol.
std::optional<AggTradePayload> okxTradeUpdate(const QString& instId, double price, double qty, qint64 time, bool sold);
// A Bitget trade of the (upper-cased) instrument as the trade rule gives
// it, with no margin tag; none when the id names no symbol.
std::optional<AggTradePayload> bitgetTradeUpdate(const QString& instId, double price, double qty, qint64 time,
                                                 bool sold);
// The numbers of an OKX ticker row ("last", "high24h", "low24h", "vol24h",
// "volCcy24h", "open24h") as the number rule reads them.
struct OkxTickerNumbers {
  std::optional<double> last, high24h, low24h, vol24h, volCcy24h, open24h;
};
// An OKX ticker of the (trimmed, upper-cased) instrument and its (trimmed)
// instType as the ticker rule gives it; none when the id names no symbol.
std::optional<SymbolTickerPayload> okxTickerOf(const QString& instId, const QString& instType,
                                               const OkxTickerNumbers& numbers);
// An HTX trade of the (trimmed) channel as the trade rule gives it, symbol
// and margin tag read from the channel; none when it names no symbol.
std::optional<AggTradePayload> htxTradeUpdate(const QString& ch, double price, double qty, qint64 time, bool sold);
// The numbers of an HTX "detail" tick as the number rule reads them;
// "amount" is the first present of "amount" and "vol".
struct HtxTickerNumbers {
  std::optional<double> close, high, low, amount, vol, open;
};
// An HTX ticker of the (trimmed) channel as the ticker rule gives it; none
// when the channel names no symbol.
std::optional<SymbolTickerPayload> htxTickerOf(const QString& ch, const HtxTickerNumbers& numbers);
// The symbol of a Bitget push's "arg" from its (trimmed) "instId": the one
// a ticker row that names none stands for.
QString bitgetArgSymbol(const QString& instId);
// A Bitget ticker row (a map, or null) as the ticker rule gives it; none
// for a row that names no symbol and a push whose "arg" names none. Throws
// MarketFrameError as the number rule does.
std::optional<SymbolTickerPayload> bitgetTickerOf(const Value& element, const QString& argSymbol);
// An OKX book update of the (upper-cased) instrument as the book rule
// gives it (its seqId, and the prevSeqId it follows on from where given),
// symbol, margin tag and sequence read from the id; none when the id names
// no symbol.
std::optional<DepthPayload> okxBookUpdate(const QString& instId, qint64 updateId,
                                          std::optional<qint64> previousUpdateId, std::vector<DepthLevel> bids,
                                          std::vector<DepthLevel> asks, bool snapshot);
// Binance and Bybit: none outside futures; in futures the symbol's margin
// family (TradePlatform::futuresMarginFamily), "COIN" for an empty symbol.
std::optional<QString> resolveFuturesMode(const QString& symbol, const QString& marketMode);

// [price, quantity, ...] entries of a book side, in the exchange's order;
// entries that are no such list or lack a number are skipped, a quantity of
// 0 is kept. Throws MarketFrameError for a price or quantity text that is no
// number.
std::vector<DepthLevel> parseDepthLevels(const Value& levels);

}  // namespace kw::market_frames
