// Counting subscribers per candle and trade stream, the exchange frames, and
// the pending set that holds subscriptions until the candle stream is ready.
#include "services/market_data/web_socket_stream_service.h"

#include "services/market_data/market_stream_keys.h"
#include "services/platform/trade_platform_service.h"

#include <QSet>

namespace kw {
namespace {

using market_streams::aggTradeStreamKey;
using market_streams::klineStreamKey;
using market_streams::splitKlineStream;

}  // namespace

QCoro::Task<void> WebSocketStreamService::subscribeKline(QString symbol, QString interval) {
  const LifetimeGuard guard = lifetime_.guard();
  co_await connectKlineWsIfNeeded();
  if (!guard) co_return;

  const QString key = klineStreamKey(symbol, interval);
  const int subscribers = valueOr0(klineRefCounts_, key);
  klineRefCounts_[key] = subscribers + 1;
  if (subscribers < 1) noteRefCountKeysChanged();
  startKlineWatchdog();

  if (subscribers < 1) {
    firstPacketRetried_[key] = false;
    const QString tradeKey = aggTradeStreamKey(symbol);
    const int trades = valueOr0(aggTradeRefCounts_, tradeKey);
    aggTradeRefCounts_[tradeKey] = trades + 1;
    if (!klineStreamReady_) {
      pendingKlineStreams_.insert(key);
      co_return;
    }
    const QString id = takeRequestId();
    std::exception_ptr failure;
    try {
      const bool futures = isFuturesMode();
      const Exchange target = klineFrameTarget();
      auto sendKlineFrameTask = sendKlineFrame(
          target, futures, buildKlineAggTradeSubscribePayload(trades == 0, interval, id, target, symbol));
      co_await std::move(sendKlineFrameTask);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!guard) co_return;
    if (failure) {
      // Counted but never sent: the next flush sends it.
      pendingKlineStreams_.insert(key);
      std::rethrow_exception(failure);
    }
    klineSubscribedAtMs_[key] = now();
    co_return;
  }

  // A later subscriber of a stream that looks dead revives it.
  const qint64 nowMs = now();
  const qint64 packetAt = valueOr0(lastKlinePacketAtMs_, key);
  const qint64 subscribedAt = valueOr0(klineSubscribedAtMs_, key);
  const bool stale = packetAt > 0 && nowMs - packetAt >= kReuseStaleMs;
  const bool noFirstPacket = packetAt == 0 && subscribedAt > 0 && nowMs - subscribedAt >= kFirstPacketTimeoutMs;
  if (!stale && !noFirstPacket) co_return;
  if (!klineStreamReady_) {
    pendingKlineStreams_.insert(key);
    co_return;
  }
  const bool resubscribed = co_await resubscribeKlineStream(key);
  if (!guard || !resubscribed) co_return;
  markKlineStaleResubscribe(key, QStringLiteral("reuse stale recover"));
  if (!isFuturesMode()) scheduleSpotSnapshotRepair(interval, symbol);
}

QCoro::Task<void> WebSocketStreamService::unsubscribeKline(QString symbol, QString interval) {
  const QString key = klineStreamKey(symbol, interval);
  const int subscribers = valueOr0(klineRefCounts_, key);
  if (subscribers == 0) co_return;
  if (subscribers > 1) {
    klineRefCounts_[key] = subscribers - 1;
    co_return;
  }
  klineRefCounts_.erase(key);
  noteRefCountKeysChanged();
  firstPacketRetried_.erase(key);
  staleResubscribeCounts_.erase(key);
  lastSpotRepairAtMs_.erase(key);

  const QString tradeKey = aggTradeStreamKey(symbol);
  const int trades = valueOr0(aggTradeRefCounts_, tradeKey);
  const bool lastOfPair = trades <= 1;
  if (lastOfPair) {
    aggTradeRefCounts_.erase(tradeKey);
    lastAggTradeAtMs_.erase(tradeKey);
  } else {
    aggTradeRefCounts_[tradeKey] = trades - 1;
  }

  const QString id = takeRequestId();
  const LifetimeGuard guard = lifetime_.guard();
  std::exception_ptr failure;
  try {
    const bool futures = isFuturesMode();
    const Exchange target = klineFrameTarget();
    auto sendKlineFrameTask =
        sendKlineFrame(target, futures, buildKlineAggTradeUnsubscribePayload(lastOfPair, interval, id, target, symbol));
    co_await std::move(sendKlineFrameTask);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  // The key is gone whether or not the exchange heard of it.
  lastKlinePacketAtMs_.erase(key);
  klineSubscribedAtMs_.erase(key);
  pruneLastKlineClose(symbol);
  stopKlineWatchdogIfIdle();
  if (failure) std::rethrow_exception(failure);
}

QString WebSocketStreamService::takeRequestId() { return QString::number(nextRequestId_++); }

Value WebSocketStreamService::buildKlineAggTradeSubscribePayload(bool includeTrade, const QString& interval,
                                                                 const QString& id, const Exchange& exchange,
                                                                 const QString& symbol) {
  const Value kline = exchange.service->buildKlineSubscribe(interval, id, symbol);
  if (!includeTrade) return kline;
  Value trade = exchange.service->buildAggTradeSubscribe(id, symbol);
  // An interval the exchange has no candle channel for asks for the trades alone.
  if (kline.isNull()) return trade;
  return combinePayloads(kline, trade, id, QStringLiteral("subs"), exchange);
}

Value WebSocketStreamService::buildKlineAggTradeUnsubscribePayload(bool includeTrade, const QString& interval,
                                                                   const QString& id, const Exchange& exchange,
                                                                   const QString& symbol) {
  const Value kline = exchange.service->buildKlineUnsubscribe(interval, id, symbol);
  if (!includeTrade) return kline;
  Value trade = exchange.service->buildAggTradeUnsubscribe(id, symbol);
  if (kline.isNull()) return trade;
  return combinePayloads(kline, trade, id, QStringLiteral("unsubs"), exchange);
}

Value WebSocketStreamService::combinePayloads(const Value& kline, const Value& trade, const QString& id,
                                              const QString& htxListKey, const Exchange& exchange) {
  // HTX takes one request per channel: its service sends each element alone.
  if (exchange.name == QLatin1String("HTX")) return Value::object({{htxListKey, Value(ValueList{kline, trade})}});
  // OKX's own {"op", "args"} frames: one frame with both channels.
  if (exchange.name == QLatin1String("OKX")) return mergeOkxChannelFrames(kline, trade);
  return mergeWsPayloads(kline, trade, id);
}

Value WebSocketStreamService::mergeOkxChannelFrames(const Value& kline, const Value& trade) {
  // A candle interval OKX has no channel for builds no frame at all.
  if (!kline.isMap()) return kline;
  ValueList args;
  for (const Value* part : {&kline, &trade}) {
    const Value entries = part->value(QStringLiteral("args"));
    if (entries.isList()) args.insert(args.end(), entries.asList().begin(), entries.asList().end());
  }
  return Value::object(
      {{QStringLiteral("op"), kline.value(QStringLiteral("op"))}, {QStringLiteral("args"), Value(std::move(args))}});
}

Value WebSocketStreamService::mergeWsPayloads(const Value& kline, const Value& trade, const QString& id) {
  ValueList params;
  for (const Value* part : {&kline, &trade}) {
    const Value entries = part->value(QStringLiteral("params"));
    if (entries.isList()) params.insert(params.end(), entries.asList().begin(), entries.asList().end());
  }
  QString method = QStringLiteral("SUBSCRIBE");
  if (!kline.value(QStringLiteral("method")).isNull()) {
    method = textForm(kline.value(QStringLiteral("method")));
  } else if (!trade.value(QStringLiteral("method")).isNull()) {
    method = textForm(trade.value(QStringLiteral("method")));
  }
  return Value::object(
      {{QStringLiteral("method"), method}, {QStringLiteral("params"), Value(std::move(params))}, {QStringLiteral("id"), id}});
}

QCoro::Task<void> WebSocketStreamService::sendKlineFrame(Exchange target, bool futures, Value frame) {
  // No frame (an interval without a candle channel, no trades with it):
  // nothing goes to the socket, rather than the text "null".
  if (frame.isNull()) co_return;
  if (futures) {
    co_await target.service->sendFuturesKline(std::move(frame));
  } else {
    co_await target.service->sendKline(std::move(frame));
  }
}

QCoro::Task<void> WebSocketStreamService::flushKlinePending() {
  if (!klineStreamReady_ || pendingKlineStreams_.empty()) co_return;
  // Keys added while this pass sends wait for the next one.
  const std::vector<QString> keys(pendingKlineStreams_.begin(), pendingKlineStreams_.end());
  pendingKlineStreams_.clear();
  QSet<QString> tradesRequested;
  const LifetimeGuard guard = lifetime_.guard();
  for (const QString& key : keys) {
    const auto parts = splitKlineStream(key);
    if (!parts || valueOr0(klineRefCounts_, key) <= 0) continue;
    const auto& [pair, interval] = *parts;
    firstPacketRetried_[key] = false;
    const QString id = takeRequestId();
    const QString tradeKey = aggTradeStreamKey(pair);
    const bool includeTrade = valueOr0(aggTradeRefCounts_, tradeKey) > 0 && !tradesRequested.contains(tradeKey);
    bool sent = false;
    try {
      const bool futures = isFuturesMode();
      const Exchange target = klineFrameTarget();
      auto sendKlineFrameTask =
          sendKlineFrame(target, futures, buildKlineAggTradeSubscribePayload(includeTrade, interval, id, target, pair));
      co_await std::move(sendKlineFrameTask);
      sent = true;
    } catch (...) {
    }
    if (!guard) co_return;
    if (!sent) {
      pendingKlineStreams_.insert(key);
      continue;
    }
    if (includeTrade) tradesRequested.insert(tradeKey);
    klineSubscribedAtMs_[key] = now();
  }
}

void WebSocketStreamService::restoreKlineSubscriptions() {
  for (const auto& [key, count] : klineRefCounts_) pendingKlineStreams_.insert(key);
}

void WebSocketStreamService::pruneLastKlineClose(const QString& symbol) {
  const QString closeKey = market_streams::closeKey(symbol);
  const QString prefix = closeKey.toLower() + QStringLiteral("@kline_");
  for (const auto& [key, count] : klineRefCounts_) {
    if (key.startsWith(prefix)) return;
  }
  lastKlineCloses_.erase(closeKey);
}

}  // namespace kw
