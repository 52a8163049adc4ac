#pragma once

#include "common/models/agg_trade_payload.h"
#include "common/models/depth_payload.h"
#include "common/models/kline_payload.h"
#include "foundation/errors.h"

#include <variant>

// The records a market socket's frame becomes, whichever exchange sent it.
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

// What one candle-socket frame is: nothing recognised, a candle, a trade or
// a depth update.
using CandleSocketRecord = std::variant<std::monostate, KlineUpdate, AggTradePayload, DepthPayload>;

}  // namespace kw::market_frames
