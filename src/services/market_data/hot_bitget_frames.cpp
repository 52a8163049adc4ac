#include "services/market_data/hot_bitget_frames.h"

#include "services/market_data/hot_frame_scanner.h"

// {"action", "arg": {"instType", "channel": "trade", "instId"}, "data":
// [{"ts", "price", "size", "side", ...}, ...], "ts"} in the plain forms
// Bitget sends, read with the shared scanner.
namespace kw::market_frames {
namespace {

// The rule falls back to "S" without "side"; "action" and the push's "ts"
// are read by no rule.
constexpr hot::ArgTradeForm kBitgetTrades{"trade", "price", "size", "ts", "side", true, {"action", "ts"}};

template <class C>
std::optional<AggTradePayload> readTrade(const C* begin, const C* end) {
  hot::ArgTrade<C> trade;
  if (!hot::ArgTradeScanner<C>(begin, end, kBitgetTrades).frame(trade)) return std::nullopt;
  return bitgetTradeUpdate(trade.instId.text().trimmed().toUpper(), trade.price, trade.qty, trade.time, trade.sold);
}

}  // namespace

std::optional<AggTradePayload> readHotBitgetTradeFrame(const WebSocketFrame& frame) {
  return hot::readUnits(frame, [](const auto* begin, const auto* end) { return readTrade(begin, end); });
}

}  // namespace kw::market_frames
