// Socket frames to records: the candle socket's candles, trades and depth,
// the ticker socket's tickers.
#include "services/market_data/web_socket_stream_service.h"

#include "services/market_data/market_stream_keys.h"

#include <variant>

namespace kw {

void WebSocketStreamService::handleKlineMessage(const WebSocketFrame& frame, const QString& exchange) {
  // Any frame counts as life on the socket, recognised or not.
  lastKlineSocketMessageAtMs_ = now();
  handleCandleSocketRecord(market_frames::parseCandleSocketFrame(frame, marketMode(), &bitgetBooks_), exchange);
}

void WebSocketStreamService::handleCandleSocketRecord(const market_frames::CandleSocketRecord& record,
                                                      const QString& exchange) {
  if (const auto* candle = std::get_if<market_frames::KlineUpdate>(&record)) {
    market_frames::KlineUpdate update = *candle;
    update.payload.exchange = exchange;
    bufferKline(std::move(update));
  } else if (const auto* trade = std::get_if<AggTradePayload>(&record)) {
    lastAggTradeAtMs_[market_streams::aggTradeStreamKey(trade->symbol)] = now();
    applyAggTradeToRealtimeKline(*trade, exchange);
    aggTrades_.add(*trade);
  } else if (const auto* depth = std::get_if<DepthPayload>(&record)) {
    bufferDepth(*depth);
  }
}

void WebSocketStreamService::handleTickerMessage(const WebSocketFrame& frame) {
  handleTickers(market_frames::parseTickerSocketFrame(frame, marketMode()));
}

void WebSocketStreamService::handleTickers(const std::vector<SymbolTickerPayload>& tickers) {
  if (tickers.empty()) return;
  lastTickerAtMs_ = now();
  bufferTickers(tickers);
  scheduleSpotFlush();
}

}  // namespace kw
