// Socket frames to records: the candle socket's candles, trades and depth,
// the ticker socket's tickers.
#include "services/market_data/market_stream_keys.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/platform/trade_platform_router.h"

#include <variant>

namespace kw {

void WebSocketStreamService::handleKlineMessage(const WebSocketFrame& frame, const QString& exchange) {
  // Any frame counts as life on the socket, recognised or not; its records
  // arrived at the same moment.
  const qint64 nowMs = now();
  lastKlineSocketMessageAtMs_ = nowMs;
  MarketFrameReader* reader = frameReaderOf(exchange);
  if (!reader) return;
  handleCandleSocketRecord(reader->readCandleSocketFrame(frame, marketMode()), exchange, nowMs);
}

void WebSocketStreamService::handleCandleSocketRecord(market_frames::CandleSocketRecord record,
                                                      const QString& exchange, qint64 nowMs) {
  if (auto* candle = std::get_if<market_frames::KlineUpdate>(&record)) {
    candle->payload.exchange = exchange;
    bufferKline(std::move(*candle), nowMs);
  } else if (const auto* trade = std::get_if<AggTradePayload>(&record)) {
    lastAggTradeAtMs_[market_streams::aggTradeStreamKey(trade->symbol)] = nowMs;
    applyAggTradeToRealtimeKline(*trade, exchange, nowMs);
    aggTrades_.add(*trade);
  } else if (const auto* depth = std::get_if<DepthPayload>(&record)) {
    bufferDepth(*depth);
  }
}

void WebSocketStreamService::handleTickerMessage(const WebSocketFrame& frame, const QString& exchange) {
  MarketFrameReader* reader = frameReaderOf(exchange);
  if (!reader) return;
  handleTickers(reader->readTickerSocketFrame(frame, marketMode()));
}

MarketFrameReader* WebSocketStreamService::frameReaderOf(const QString& exchange) {
  if (auto it = frameReaders_.find(exchange); it != frameReaders_.end()) return it->second.get();
  std::unique_ptr<MarketFrameReader> reader = TradePlatformRouter::makeMarketFrameReader(exchange);
  if (!reader) return nullptr;
  return frameReaders_.emplace(exchange, std::move(reader)).first->second.get();
}

void WebSocketStreamService::handleTickers(const std::vector<SymbolTickerPayload>& tickers) {
  if (tickers.empty()) return;
  lastTickerAtMs_ = now();
  bufferTickers(tickers);
  scheduleSpotFlush();
}

}  // namespace kw
