#pragma once

#include "common/models/agg_trade_payload.h"
#include "common/models/depth_payload.h"
#include "common/models/kline_payload.h"
#include "common/models/symbol_ticker_payload.h"
#include "common/services/transport/web_socket_frame.h"
#include "foundation/errors.h"
#include "foundation/value.h"

#include <QString>

#include <optional>
#include <variant>
#include <vector>

// How the frames of the five exchanges' market sockets become records. The
// frames name no exchange: each rule knows its exchange by the frame's
// shape. Every rule is a pure function of the decoded frame and the market
// mode ("Futures", anything else is spot): none for a frame it does not
// recognise, MarketFrameError for a recognised one with a value of the
// wrong type or a price that is no number.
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

// The candle-socket rules, in the order the hub tries them.
std::optional<KlineUpdate> parseKline(const Value& decoded, const QString& marketMode);
std::optional<AggTradePayload> parseAggTrade(const Value& decoded, const QString& marketMode);
std::optional<DepthPayload> parseDepth(const Value& decoded, const QString& marketMode);

// What one candle-socket frame is: nothing recognised, a candle, a trade or
// a depth update. Hot Binance frames take a fast path that gives exactly
// what the rules give; anything unusual falls back to the rules.
using CandleSocketRecord = std::variant<std::monostate, KlineUpdate, AggTradePayload, DepthPayload>;
CandleSocketRecord parseCandleSocketFrame(const WebSocketFrame& frame, const QString& marketMode);

// The tickers of one ticker-socket frame; empty when it holds none.
std::vector<SymbolTickerPayload> parseTickers(const Value& decoded, const QString& marketMode);
// One Binance ticker object (a socket element or a REST 24-hour row); none
// when it is no ticker.
std::optional<SymbolTickerPayload> mapBinanceTicker(const Value& element);

}  // namespace kw::market_frames
