#include "common/services/market_data/market_frame_rules.h"

// The rules themselves come next; until then no frame is recognised.
namespace kw::market_frames {

std::optional<Value> decodeFrame(const WebSocketFrame& frame) { return decodeFrameJson(frame); }

std::optional<KlineUpdate> parseKline(const Value&, const QString&) { return std::nullopt; }
std::optional<AggTradePayload> parseAggTrade(const Value&, const QString&) { return std::nullopt; }
std::optional<DepthPayload> parseDepth(const Value&, const QString&) { return std::nullopt; }

CandleSocketRecord parseCandleSocketFrame(const WebSocketFrame&, const QString&) { return std::monostate{}; }

std::vector<SymbolTickerPayload> parseTickers(const Value&, const QString&) { return {}; }
std::optional<SymbolTickerPayload> mapBinanceTicker(const Value&) { return std::nullopt; }

}  // namespace kw::market_frames
