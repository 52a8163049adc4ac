#pragma once

#include "services/market_data/market_frame_rules.h"

#include <QString>

#include <optional>

// The candle push OKX and Bitget share: "arg" names the channel and the
// instrument, "data" holds rows (OKX, Bitget) or maps.
namespace kw::market_frames {

// The candle of such a push; none for any other frame. Throws
// MarketFrameError.
std::optional<KlineUpdate> argChannelKline(const Value& frame, const QString& marketMode);

// Their interval names in the vocabulary ("candle1m" .. "candle1M"); "" for
// a name neither documents (the frame then gives no candle).
QString normalizeBitgetWsInterval(const QString& channel);

}  // namespace kw::market_frames
