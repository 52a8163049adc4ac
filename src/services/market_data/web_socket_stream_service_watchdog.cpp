// Supervision of the candle socket: the watchdog's rules, resubscribes, the
// hard reconnect and its gap, the 2 s reconnect and the spot chart repair.
#include "services/market_data/web_socket_stream_service.h"

#include "common/utils/general_utils.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "services/market_data/chart_window_directory.h"
#include "services/market_data/market_stream_keys.h"

namespace kw {
namespace {

using market_streams::splitKlineStream;

// Judges by timestamps whether the candle socket or one of its streams has gone quiet, and answers
// in steps. A periodic tick weighs the socket as a whole first, then each referenced stream key. A
// quiet key gets an unsubscribe and a subscribe, and enough of these lead to a hard reconnect,
// which a one-shot timer carries out. Coroutines that go on using the service after a wait test a
// lifetime guard first, because the service may be gone by then.
template <class Map>
bool anyAbove0(const Map& map) {
  for (const auto& [key, at] : map) {
    if (at > 0) return true;
  }
  return false;
}

}  // namespace

void WebSocketStreamService::startKlineWatchdog() {
  // A repeated start keeps the running timer, so its phase is not reset and no second timer ticks
  // beside it.
  if (klineWatchdogTimer_.isActive()) return;
  // Ticks do not wait for each other: a slow resubscribe runs on beside the next tick.
  klineWatchdogTimer_ =
      scheduler().periodic(kWatchdogPeriodMs, guardedTimerCallback([this] { spawn(checkKlineStale()); }));
}

void WebSocketStreamService::stopKlineWatchdogIfIdle() {
  // Idle is judged by entries, not by their counts: an entry left at 0 would keep the watchdog
  // running.
  if (!klineRefCounts_.empty()) return;
  klineWatchdogTimer_.cancel();
  // The per-key state goes with the timer. A leftover packet time would make a later subscription
  // of the same key look silent, and a leftover retry mark would switch off its first packet rule.
  // The time of the last hard reconnect is kept, so that gap also holds across an idle spell.
  lastKlinePacketAtMs_.clear();
  klineSubscribedAtMs_.clear();
  firstPacketRetried_.clear();
  staleResubscribeCounts_.clear();
  lastAggTradeAtMs_.clear();
  lastSpotRepairAtMs_.clear();
  lastKlineCloses_.clear();
  lastKlineSocketMessageAtMs_ = 0;
}

QCoro::Task<void> WebSocketStreamService::checkKlineStale() {
  if (klineRefCounts_.empty() || !klineStreamReady_ || klineReconnectTimer_.isActive()) co_return;
  // The socket goes before the keys: a reconnect makes renewing single streams pointless.
  if (shouldForceKlineReconnectByGlobalSilence(now())) {
    triggerKlineHardReconnect(QStringLiteral("global silence"));
    co_return;
  }
  const LifetimeGuard guard = lifetime_.guard();
  // The loop runs over a copy, because the map may change during a wait and invalidate its
  // iterators. The version number tells afterwards whether the keys are still the same.
  const quint64 keysVersion = refCountKeysVersion_;
  const std::vector<std::pair<QString, int>> entries(klineRefCounts_.begin(), klineRefCounts_.end());
  // After a wait the tick goes on only over the same keys and a ready stream.
  auto stillCurrent = [&] { return guard && keysVersion == refCountKeysVersion_ && klineStreamReady_; };

  for (const auto& [key, count] : entries) {
    if (count <= 0) continue;
    // Read anew for each key, since renewing the key before it may have taken a while.
    const qint64 nowMs = now();
    const qint64 packetAt = valueOr0(lastKlinePacketAtMs_, key);
    const qint64 subscribedAt = valueOr0(klineSubscribedAtMs_, key);

    if (!valueOr0(firstPacketRetried_, key) && packetAt == 0 && subscribedAt > 0 &&
        nowMs - subscribedAt >= kFirstPacketTimeoutMs) {
      // Set before sending: the rule fires once per subscription.
      firstPacketRetried_[key] = true;
      const bool resubscribed = co_await resubscribeKlineStream(key);
      if (!guard) co_return;
      // Counted before the keys are compared, because the resubscribe did happen even if the keys
      // changed meanwhile. A failed send counts nothing, yet its retry mark stays set.
      if (resubscribed) markKlineStaleResubscribe(key, QStringLiteral("first packet timeout"));
      if (!stillCurrent()) co_return;
      continue;
    }

    // A resubscribe renews subscribedAt, so the key gets time to settle before it is judged again.
    // An unknown time of 0 counts as settled.
    const bool settled = subscribedAt == 0 || nowMs - subscribedAt >= kSubscribeSettleMs;
    if (packetAt <= 0 || !settled) continue;
    const auto parts = splitKlineStream(key);
    if (!parts) continue;
    const qint64 tradeAt = valueOr0(lastAggTradeAtMs_, market_streams::aggTradeStreamKey(parts->first));
    // Trades of the same pair show that the market is moving, so a silent candle stream beside
    // them is stuck and not merely quiet.
    const bool tradesFlowing = tradeAt > 0 && nowMs - tradeAt <= kTradeFlowSilenceMs;
    const qint64 silent = nowMs - packetAt;
    const bool spotStale = !isFuturesMode() && silent >= kSpotStaleMs;
    // On spot, a silence of kSpotStaleMs is reason enough without any trade.
    if (!(silent >= kTradeFlowSilenceMs && tradesFlowing) && !spotStale) continue;

    const bool resubscribed = co_await resubscribeKlineStream(key);
    if (!guard) co_return;
    if (resubscribed) {
      markKlineStaleResubscribe(key, spotStale ? QStringLiteral("spot stale fallback timeout")
                                               : QStringLiteral("kline update timeout"));
      // Renewing the stream does not bring back candles missed in the silence, so the windows
      // reload theirs. The key splits into pair and interval, while the repair takes the interval
      // first.
      if (spotStale) scheduleSpotSnapshotRepair(parts->second, parts->first);
    }
    if (!stillCurrent()) co_return;
  }
}

bool WebSocketStreamService::shouldForceKlineReconnectByGlobalSilence(qint64 nowMs) const {
  // A socket that never delivered anything is not silent, only empty.
  if (lastKlineSocketMessageAtMs_ <= 0) return false;
  if (!anyAbove0(lastKlinePacketAtMs_) && !anyAbove0(lastAggTradeAtMs_)) return false;
  return nowMs - lastKlineSocketMessageAtMs_ >= kGlobalSilenceMs;
}

// Returns true only when both frames went out without an exception. The key is taken by value
// because it must outlive the waits.
QCoro::Task<bool> WebSocketStreamService::resubscribeKlineStream(QString key) {
  const auto parts = splitKlineStream(key);
  if (!parts || valueOr0(klineRefCounts_, key) <= 0) co_return false;
  const auto& [pair, interval] = *parts;
  const LifetimeGuard guard = lifetime_.guard();
  try {
    // Ids, market and target are fixed before the first wait, so a settings change between the two
    // frames cannot split them over two sockets.
    const QString unsubscribeId = takeRequestId();
    const QString subscribeId = takeRequestId();
    const bool futures = isFuturesMode();
    const Exchange target = klineFrameTarget();
    const Value unsubscribe = buildKlineAggTradeUnsubscribePayload(false, interval, unsubscribeId, target, pair);
    const bool includeTrade = valueOr0(aggTradeRefCounts_, market_streams::aggTradeStreamKey(pair)) > 0;
    const Value subscribe = buildKlineAggTradeSubscribePayload(includeTrade, interval, subscribeId, target, pair);
    co_await sendKlineFrame(target, futures, unsubscribe);
    if (!guard) co_return false;
    co_await sendKlineFrame(target, futures, subscribe);
    if (!guard) co_return false;
    // A failed send never gets here and leaves the old time, so the silence rules may judge the
    // key again on the next tick.
    klineSubscribedAtMs_[key] = now();
    co_return true;
  } catch (...) {
  }
  co_return false;
}

void WebSocketStreamService::markKlineStaleResubscribe(const QString& key, const QString& reason) {
  const int count = ++staleResubscribeCounts_[key];
  // Compared with >= because the reconnect may be refused inside its gap; the count then stays,
  // and the next resubscribe asks again.
  if (count >= kStaleResubscribesBeforeReconnect) triggerKlineHardReconnect(reason + QStringLiteral(" -> ") + key);
}

void WebSocketStreamService::triggerKlineHardReconnect([[maybe_unused]] const QString& reason) {
  const qint64 nowMs = now();
  if (lastHardReconnectAtMs_ > 0 && nowMs - lastHardReconnectAtMs_ < kHardReconnectGapMs) return;
  lastHardReconnectAtMs_ = nowMs;
  // Cleared only once the gap test has passed, so that each key starts from zero on the new
  // connection.
  staleResubscribeCounts_.clear();
#ifndef NDEBUG
  // A development aid; release builds stay quiet.
  debugPrint(QStringLiteral("[WebSocketStreamService][kline] hard reconnect: ") + reason);
#endif
  scheduleKlineReconnect();
}

void WebSocketStreamService::scheduleKlineReconnect() {
  if (klineReconnectTimer_.isActive()) return;
  // The flags go down now and not when the timer fires, which keeps checkKlineStale out in the
  // meantime.
  klineWsStarted_ = false;
  klineStreamReady_ = false;
  restoreKlineSubscriptions();
  klineReconnectTimer_ =
      scheduler().singleShot(kReconnectDelayMs, guardedTimerCallback([this] { spawn(reconnectKlineWs()); }));
}

QCoro::Task<void> WebSocketStreamService::reconnectKlineWs() {
  const LifetimeGuard guard = lifetime_.guard();
  co_await disconnectKlineWs();
  if (!guard) co_return;
  // The settings of this moment decide which socket opens.
  co_await connectKlineWsIfNeeded();
}

void WebSocketStreamService::scheduleSpotSnapshotRepair(const QString& interval, const QString& symbol) {
  ChartWindowDirectory* bridge = chartWindowDirectory();
  if (!bridge) return;
  const QString key = market_streams::klineStreamKey(symbol, interval);
  const qint64 nowMs = now();
  const qint64 lastRepair = valueOr0(lastSpotRepairAtMs_, key);
  if (lastRepair > 0 && nowMs - lastRepair < kSpotRepairGapMs) return;
  // Noted before the windows are searched, so the gap runs even when none matches. Each pair and
  // interval has a gap of its own.
  lastSpotRepairAtMs_[key] = nowMs;
  const QString pair = GeneralUtils::normalizeSymbolPair(symbol);
  const QString intervalKey = market_streams::intervalKey(interval);
  for (ChartWindowFeed* window : bridge->chartWindowsSnapshot()) {
    if (window->type() != QLatin1String("Spot")) continue;
    if (GeneralUtils::normalizeSymbolPair(window->symbol()) != pair) continue;
    if (market_streams::intervalKey(window->interval()) != intervalKey) continue;
    // Keeps the old candles when the reload brings none; nobody waits for it.
    spawn(bridge->refreshChartData(*window, false, true));
  }
}

void WebSocketStreamService::scheduleActiveSpotSnapshotRepair() {
  if (isFuturesMode()) return;
  // The keys are copied first, so nothing the repairs set off can disturb the loop over the map.
  std::vector<QString> keys;
  for (const auto& [key, count] : klineRefCounts_) keys.push_back(key);
  for (const QString& key : keys) {
    if (const auto parts = splitKlineStream(key)) scheduleSpotSnapshotRepair(parts->second, parts->first);
  }
}

}  // namespace kw
