// The 60 ms candle buffer, candles built from trades, the last-close cache
// and the one-second ticker buffer.
#include "services/market_data/web_socket_stream_service.h"

#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/errors.h"
#include "foundation/installed_hook.h"
#include "services/market_data/market_stream_keys.h"
#include "services/market_data/stream_service.h"
#include "services/settings/config_service.h"

#include <algorithm>

namespace kw {
namespace {

using PositionPriceHook = InstalledHook<WebSocketStreamService, WebSocketStreamService::PositionPriceSink>;

}  // namespace

void WebSocketStreamService::installPositionPriceSink(PositionPriceSink sink) {
  PositionPriceHook::install(std::move(sink));
}

const WebSocketStreamService::StreamKeys& WebSocketStreamService::streamKeysOf(const QString& symbol,
                                                                             const QString& interval) {
  for (const StreamKeys& keys : streamKeys_) {
    if (keys.symbol == symbol && keys.interval == interval) return keys;
  }
  constexpr std::size_t kMaxStreams = 64;
  if (streamKeys_.size() >= kMaxStreams) streamKeys_.clear();
  const auto hashed = [](QString text) {
    const std::size_t hash = std::hash<QString>{}(text);
    return HashedKey{std::move(text), hash};
  };
  return streamKeys_.emplace_back(StreamKeys{symbol, interval, hashed(market_streams::klineStreamKey(symbol, interval)),
                                             hashed(market_streams::closeKey(symbol))});
}

void WebSocketStreamService::bufferKline(market_frames::KlineUpdate update, qint64 nowMs) {
  const StreamKeys& keys = streamKeysOf(update.payload.symbol, update.payload.interval);
  assign(realtimeKlines_, keys.stream, update.payload.kline);
  assign(tradeBuiltKlines_, keys.stream, false);
  if (isDataSourceExchange(update.payload.exchange)) assign(lastKlineCloses_, keys.close, update.payload.kline.close);
  assign(lastKlinePacketAtMs_, keys.stream, nowMs);
  if (!staleResubscribeCounts_.empty()) staleResubscribeCounts_.erase(keys.stream.text, keys.stream.hash);
  // Newest wins; a replaced update keeps its key's place.
  assign(klineBuffer_, keys.stream, std::move(update));
  scheduleKlineFlush();
}

void WebSocketStreamService::scheduleKlineFlush() {
  if (klineFlushTimer_.isActive()) return;
  klineFlushTimer_ = scheduler().singleShot(kKlineFlushMs, guardedTimerCallback([this] { flushKlineBuffer(); }));
}

void WebSocketStreamService::flushKlineBuffer() {
  if (klineBuffer_.empty()) return;
  std::vector<market_frames::KlineUpdate> updates;
  updates.reserve(klineBuffer_.size());
  for (const auto& [key, update] : klineBuffer_) updates.push_back(update);
  klineBuffer_.clear();
  const bool futures = isFuturesMode();
  for (const market_frames::KlineUpdate& update : updates) {
    // One update that fails to apply does not hold up the others.
    try {
      const KlinePayload& payload = update.payload;
      klinePayloads_.add(payload);
      // A stand-in exchange's prices are not the data source's.
      const bool own = isDataSourceExchange(payload.exchange);
      if (own) cacheKlineClose(payload.symbol, payload.kline.close);
      applyKlineToWindows(payload);
      // Spot prices say nothing about futures positions.
      if (own && futures) {
        if (const PositionPriceSink sink = PositionPriceHook::current()) {
          sink(payload.symbol, payload.kline.close, payload.exchange);
        }
      }
    } catch (...) {
      reportZoneError(std::current_exception());
    }
  }
}

void WebSocketStreamService::applyAggTradeToRealtimeKline(const AggTradePayload& trade, const QString& exchange,
                                                          qint64 nowMs) {
  if (ConfigService::resolveActiveExchangePlatform().trimmed().compare(QLatin1String("bitget"), Qt::CaseInsensitive) != 0) {
    return;
  }
  const QString symbol = GeneralUtils::normalizeSymbolPair(trade.symbol);
  if (symbol.isEmpty()) return;
  const QString prefix = symbol.toLower() + QStringLiteral("@kline_");
  std::vector<QString> keys;
  for (const auto& [key, count] : klineRefCounts_) {
    if (key.startsWith(prefix)) keys.push_back(key);
  }
  for (const QString& key : keys) {
    const QString interval = key.mid(prefix.size());
    const qint64 periodMs = market_streams::intervalMilliseconds(interval);
    if (periodMs < 1) continue;
    const qint64 openTime = (trade.time / periodMs) * periodMs;

    const auto currentIt = realtimeKlines_.find(key);
    const std::optional<KLineEntity> current =
        currentIt == realtimeKlines_.end() ? std::nullopt : std::optional<KLineEntity>(currentIt->second);
    const bool built = valueOr0(tradeBuiltKlines_, key);
    const qint64 arrival = valueOr0(lastKlinePacketAtMs_, key);

    // A late trade belongs to a period already drawn; it would rewind the candle.
    if (current && openTime < current->timestamp) continue;
    // The exchange's own candle of this period is fresh and outranks trades.
    if (current && current->timestamp == openTime && !built && arrival >= 1 &&
        nowMs - arrival <= kExchangeCandleFreshMs) {
      continue;
    }

    KLineEntity candle;
    candle.timestamp = openTime;
    candle.close = trade.price;
    if (!current || openTime > current->timestamp) {
      double open = trade.price;
      if (current) {
        open = current->close;
      } else if (const auto cached = lastKlineCloses_.find(symbol); cached != lastKlineCloses_.end()) {
        open = cached->second;
      }
      candle.open = open;
      candle.high = std::max(open, trade.price);
      candle.low = std::min(open, trade.price);
      candle.volume = trade.qty;
    } else {
      candle.open = current->open;
      candle.high = std::max(current->high, trade.price);
      candle.low = std::min(current->low, trade.price);
      candle.volume = current->volume + trade.qty;
    }
    bufferKline(market_frames::KlineUpdate{KlinePayload{symbol, interval, candle, exchange}, false}, nowMs);
    tradeBuiltKlines_[key] = true;
  }
}

bool WebSocketStreamService::isDataSourceExchange(const QString& exchange) {
  if (exchange.isEmpty()) return true;
  const QString source = dataSource();
  if (!dataSourceAnswer_ || dataSourceAnswer_->exchange != exchange || dataSourceAnswer_->source != source) {
    dataSourceAnswer_ = DataSourceAnswer{
        exchange, source, TradePlatform::normalizePlatformName(exchange) == TradePlatform::normalizePlatformName(source)};
  }
  return dataSourceAnswer_->own;
}

void WebSocketStreamService::cacheKlineClose(const QString& symbol, double close) {
  lastKlineCloses_[market_streams::closeKey(symbol)] = close;
}

std::optional<double> WebSocketStreamService::getLastKlineClose(const QString& symbol) const {
  const auto it = lastKlineCloses_.find(market_streams::closeKey(symbol));
  if (it == lastKlineCloses_.end()) return std::nullopt;
  return it->second;
}

void WebSocketStreamService::bufferTickers(const std::vector<SymbolTickerPayload>& payloads) {
  for (const SymbolTickerPayload& payload : payloads) tickerBuffer_[payload.symbol] = payload;
}

void WebSocketStreamService::scheduleSpotFlush() {
  if (tickerFlushTimer_.isActive()) return;
  tickerFlushTimer_ = scheduler().singleShot(kTickerFlushMs, guardedTimerCallback([this] { flushTickerBuffer(); }));
}

void WebSocketStreamService::flushTickerBuffer() {
  if (tickerBuffer_.empty()) return;
  std::vector<SymbolTickerPayload> tickers;
  tickers.reserve(tickerBuffer_.size());
  for (const auto& [symbol, ticker] : tickerBuffer_) tickers.push_back(ticker);
  tickerBuffer_.clear();
  deliverTickers(tickers);
}

void WebSocketStreamService::deliverTickers(const std::vector<SymbolTickerPayload>& tickers) {
  if (StreamService* symbols = tryFind<StreamService>()) symbols->upsertMarketTickers(tickers);
}

}  // namespace kw
