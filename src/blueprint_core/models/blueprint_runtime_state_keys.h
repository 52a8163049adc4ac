#pragma once

// Every key of the runtime state, each defined once here. The state is one
// string-keyed map carried from step to step; keys are dotted paths whose
// first segment names the family. Per-node keys end in the node id;
// <symbol> is normalised (runtime::normalizeSymbol) and <timeframe>
// normalised (runtime::normalizeEventTimeframe) by the caller.
//
// No family may grow with the bars: histories are capped series appended in
// place, caches are stamped with the bar they belong to, queues are capped.

#include <QString>

namespace kw::runtime::keys {

// --- context: written at the start of each step, describe the run ---
inline const QString contextBlueprintId = QStringLiteral("context.blueprintId");      // text; store prefix
inline const QString contextRuntimeMode = QStringLiteral("context.runtimeMode");      // "backtest", "paper", "live"
inline const QString contextMarketType = QStringLiteral("context.marketType");        // "spot", else futures
inline const QString contextContractMode = QStringLiteral("context.contractMode");    // text, when not empty
inline const QString contextSymbol = QStringLiteral("context.symbol");                // run symbol, "BTCUSDT" when none
inline const QString contextMountId = QStringLiteral("context.mountId");              // trade mount id
inline const QString contextInterval = QStringLiteral("context.interval");            // paper/live candle interval
inline const QString contextAccountKey = QStringLiteral("context.accountKey");        // account of the run
inline const QString contextPlatform = QStringLiteral("context.platform");            // exchange, upper case
inline const QString contextLeverage = QStringLiteral("context.leverage");            // real, 1..125
inline const QString contextMountLeverage = QStringLiteral("context.mountLeverage");  // real, 1..125

// --- backtest settings and bar data: seeded by the backtest host ---
inline const QString backtestEnabled = QStringLiteral("backtest.enabled");                // truth value
inline const QString backtestInitialCapital = QStringLiteral("backtest.initialCapital");  // real, 10000
inline const QString backtestMargin = QStringLiteral("backtest.margin");                  // real, 10..1e9
inline const QString backtestLeverage = QStringLiteral("backtest.leverage");              // real, 10, 1..125
inline const QString backtestIndex = QStringLiteral("backtest.index");                    // bar being replayed
inline const QString backtestInterval = QStringLiteral("backtest.interval");              // base timeframe, "1m"
inline const QString backtestPrimarySymbol = QStringLiteral("backtest.primarySymbol");
inline const QString backtestStartIndex = QStringLiteral("backtest.startIndex");    // editor only
inline const QString backtestEquityCurve = QStringLiteral("backtest.equityCurve");  // editor only
// Real series of the base bars (closes for prices, and the bar fields).
inline QString backtestSeries(const QString& symbol) { return QStringLiteral("backtest.series.") + symbol; }
inline QString backtestOpen(const QString& symbol) { return QStringLiteral("backtest.open.") + symbol; }
inline QString backtestHigh(const QString& symbol) { return QStringLiteral("backtest.high.") + symbol; }
inline QString backtestLow(const QString& symbol) { return QStringLiteral("backtest.low.") + symbol; }
inline QString backtestClose(const QString& symbol) { return QStringLiteral("backtest.close.") + symbol; }
inline QString backtestVolume(const QString& symbol) { return QStringLiteral("backtest.volume.") + symbol; }
// Integer series of the bars' opening times in milliseconds.
inline QString backtestTime(const QString& symbol) { return QStringLiteral("backtest.time.") + symbol; }

// --- runtime bookkeeping ---
inline const QString runtimeMatcherInfoLogged = QStringLiteral("runtime.backtest.matcherInfoLogged");
// Run-local bundle object: the one value of the state that is not JSON.
inline const QString runtimeBundlePrefix = QStringLiteral("runtime.backtest.ohlcv.bundle.");
inline QString runtimeBundle(const QString& symbol, const QString& timeframe) {
  return runtimeBundlePrefix + symbol + u'.' + timeframe;
}
inline QString runtimeTimeline(const QString& symbol) { return QStringLiteral("runtime.backtest.timeline.") + symbol; }
inline const QString runtimeVisibleIndexCacheBar = QStringLiteral("runtime.backtest.visibleIndexCache.bar");
inline const QString runtimeVisibleIndexCacheMap = QStringLiteral("runtime.backtest.visibleIndexCache.map");
inline const QString runtimeSliceCacheBar = QStringLiteral("runtime.backtest.sliceCache.bar");
inline const QString runtimeSliceCacheMap = QStringLiteral("runtime.backtest.sliceCache.map");
inline const QString runtimeLiveConfirmed = QStringLiteral("runtime.liveConfirmed");
// The live runtime manager's restore bookkeeping; the engine never reads it.
inline const QString runtimeRestoreStartedAtMs = QStringLiteral("runtime.restore.startedAtMs");
inline const QString runtimeRestorePendingOnStartDecision = QStringLiteral("runtime.restore.pendingOnStartDecision");
inline const QString runtimeRestoreSkipInitialOnStart = QStringLiteral("runtime.restore.skipInitialOnStart");
inline const QString runtimeRestoreOnStartDecision = QStringLiteral("runtime.restore.onStartDecision");
inline const QString runtimeRestoreSuppressedInitialBarEventCount =
    QStringLiteral("runtime.restore.suppressedInitialBarEventCount");

// --- events ---
inline const QString eventStartFired = QStringLiteral("event.start.fired");
inline const QString eventStopRequested = QStringLiteral("event.stop.requested");
inline const QString eventStopFired = QStringLiteral("event.stop.fired");
inline QString eventTimerLast(const QString& nodeId) { return QStringLiteral("event.timer.last.") + nodeId; }
// Last time bucket of a bar source; `kind` is "bar", "bar_open" or "bar_close".
inline QString eventBarLastBucket(const QString& kind, const QString& nodeId, const QString& timeframe) {
  return QStringLiteral("event.") + kind + QStringLiteral(".lastBucket.") + nodeId + u'.' + timeframe;
}
inline QString eventTimeframe(const QString& nodeId) { return QStringLiteral("event.timeframe.") + nodeId; }
inline const QString eventQueueOrderUpdate = QStringLiteral("event.queue.order_update");        // at most 500
inline const QString eventQueuePositionUpdate = QStringLiteral("event.queue.position_update");  // at most 500
inline QString eventQueueSeq(const QString& queueKey) { return QStringLiteral("event.queue.seq.") + queueKey; }
inline QString eventCursor(const QString& queueKey, const QString& nodeId) {
  return QStringLiteral("event.cursor.") + queueKey + u'.' + nodeId;
}

// --- node-local state ---
inline QString edge(const QString& nodeId) { return QStringLiteral("edge.") + nodeId; }
inline QString gateLast(const QString& nodeId) { return QStringLiteral("gate.last.") + nodeId; }
inline QString barOnce(const QString& nodeId) { return QStringLiteral("bar.once.") + nodeId; }
inline QString dateRangeCloseFired(const QString& nodeId) {
  return QStringLiteral("strategy.date_range.close_fired.") + nodeId;
}
inline QString prevA(const QString& nodeId) { return QStringLiteral("prevA.") + nodeId; }
inline QString prevB(const QString& nodeId) { return QStringLiteral("prevB.") + nodeId; }
inline QString signalRangeIn(const QString& nodeId) { return QStringLiteral("signal.range.in.") + nodeId; }
inline QString signalLevelPrev(const QString& nodeId) { return QStringLiteral("signal.level.prev.") + nodeId; }
inline QString crossSignalPrevSource(const QString& nodeId) {
  return QStringLiteral("strategy.cross_signal.prev_source.") + nodeId;
}
inline QString crossSignalPrevUpper(const QString& nodeId) {
  return QStringLiteral("strategy.cross_signal.prev_upper.") + nodeId;
}
inline QString crossSignalPrevLower(const QString& nodeId) {
  return QStringLiteral("strategy.cross_signal.prev_lower.") + nodeId;
}
inline QString trendStateText(const QString& nodeId) { return QStringLiteral("strategy.trend_state.text.") + nodeId; }
inline QString trendStateCode(const QString& nodeId) { return QStringLiteral("strategy.trend_state.code.") + nodeId; }
inline QString variable(const QString& key) { return QStringLiteral("var.") + key; }
inline QString counter(const QString& nodeId) { return QStringLiteral("counter.") + nodeId; }
inline QString rolling(const QString& nodeId) { return QStringLiteral("rolling.") + nodeId; }  // at most "size"
inline QString lastSignal(const QString& key) { return QStringLiteral("last_signal.") + key; }
// Indicator state (the indicator evaluators own these; at most 400 values).
inline QString stochK(const QString& nodeId) { return QStringLiteral("indicator.stoch.k.") + nodeId; }
inline QString stochD(const QString& nodeId) { return QStringLiteral("indicator.stoch.d.") + nodeId; }
inline QString stochRsiSource(const QString& nodeId) { return QStringLiteral("indicator.stochrsi.source.") + nodeId; }
inline QString stochRsiK(const QString& nodeId) { return QStringLiteral("indicator.stochrsi.k.") + nodeId; }
inline QString stochRsiD(const QString& nodeId) { return QStringLiteral("indicator.stochrsi.d.") + nodeId; }
inline QString supertrendTrend(const QString& nodeId) { return QStringLiteral("indicator.supertrend.trend.") + nodeId; }
inline QString supertrendUpper(const QString& nodeId) { return QStringLiteral("indicator.supertrend.upper.") + nodeId; }
inline QString supertrendLower(const QString& nodeId) { return QStringLiteral("indicator.supertrend.lower.") + nodeId; }
inline QString psarSar(const QString& nodeId) { return QStringLiteral("indicator.psar.sar.") + nodeId; }
inline QString psarEp(const QString& nodeId) { return QStringLiteral("indicator.psar.ep.") + nodeId; }
inline QString psarAf(const QString& nodeId) { return QStringLiteral("indicator.psar.af.") + nodeId; }
inline QString psarTrend(const QString& nodeId) { return QStringLiteral("indicator.psar.trend.") + nodeId; }
inline QString obvValue(const QString& nodeId) { return QStringLiteral("indicator.obv.value.") + nodeId; }
// The engine's copy of a stateful indicator's keys as they were before its
// first evaluation in the current bar: {"bar": ms, "keys": {key: value}}.
// One per node, replaced at each new bar.
inline QString indicatorBarSnapshot(const QString& nodeId) {
  return QStringLiteral("runtime.indicatorBar.") + nodeId;
}

// --- positions and cash ---
inline QString positionQty(const QString& symbol) { return QStringLiteral("position.") + symbol + QStringLiteral(".qty"); }
inline QString positionAvgPrice(const QString& symbol) {
  return QStringLiteral("position.") + symbol + QStringLiteral(".avgPrice");
}
inline QString positionOpenTimeMs(const QString& symbol) {
  return QStringLiteral("position.") + symbol + QStringLiteral(".openTimeMs");
}
// Spot cash: both spellings are always written together.
inline const QString balanceUsdt = QStringLiteral("balance.usdt");
inline const QString balanceUSDT = QStringLiteral("balance.USDT");
inline const QString balanceAvailableUsdt = QStringLiteral("balance.availableUsdt");  // host only
inline const QString balanceAvailableUSDT = QStringLiteral("balance.availableUSDT");  // host only

// --- statistics ---
inline const QString statsRealizedPnl = QStringLiteral("stats.realizedPnl");
inline const QString statsUnrealizedPnl = QStringLiteral("stats.unrealizedPnl");
inline const QString statsTotalFees = QStringLiteral("stats.totalFees");
inline const QString statsEquityBase = QStringLiteral("stats.equityBase");
inline const QString statsEquity = QStringLiteral("stats.equity");
inline const QString statsEquityPeak = QStringLiteral("stats.equityPeak");
inline const QString statsMaxDrawdownPct = QStringLiteral("stats.maxDrawdownPct");  // 0..100, never decreasing
inline QString statsTradeBucketNet(const QString& symbol) { return QStringLiteral("stats.tradeBucketNet.") + symbol; }
inline const QString statsWinTrades = QStringLiteral("stats.winTrades");
inline const QString statsLossTrades = QStringLiteral("stats.lossTrades");
inline const QString statsMarginBalance = QStringLiteral("stats.marginBalance");
inline const QString statsLiquidated = QStringLiteral("stats.liquidated");

// --- risk ---
// Intents counted by a rate rule in one minute (step time / 60000).
inline QString riskRate(const QString& riskNodeId, qint64 minute) {
  return QStringLiteral("risk.rate.") + riskNodeId + u'.' + QString::number(minute);
}
inline const QString riskLastLossMs = QStringLiteral("risk.lastLossMs");
inline const QString riskMaxOrderValue = QStringLiteral("risk.maxOrderValue");
inline const QString riskMaxDailyOrders = QStringLiteral("risk.maxDailyOrders");
inline const QString riskLeverage = QStringLiteral("risk.leverage");
inline const QString riskMountLeverage = QStringLiteral("risk.mountLeverage");
inline const QString riskAllowReverse = QStringLiteral("risk.allowReverse");

// --- live trading ---
inline const QString liveOrderCountDay = QStringLiteral("live.orderCount.day");
inline const QString liveOrderCountValue = QStringLiteral("live.orderCount.value");
inline QString liveRequest(const QString& intentId) { return QStringLiteral("live.request.") + intentId; }
inline QString liveCloseNoPosition(const QString& symbol) { return QStringLiteral("live.closeNoPosition.") + symbol; }
inline const QString livePositionSnapshot = QStringLiteral("live.position.snapshot");

// --- market data ---
inline QString marketOhlcv(const QString& symbol, const QString& timeframe) {
  return QStringLiteral("market.ohlcv.") + symbol + u'.' + timeframe;
}
// "chart_window" while the host's bundle is current; "runtime" once the node wrote its own.
inline QString marketOhlcvSource(const QString& symbol, const QString& timeframe) {
  return QStringLiteral("market.ohlcv.source.") + symbol + u'.' + timeframe;
}
inline QString marketLastPrice(const QString& symbol) { return QStringLiteral("market.lastPrice.") + symbol; }
inline QString marketSymbolLastPrice(const QString& symbol) {
  return QStringLiteral("market.") + symbol + QStringLiteral(".lastPrice");
}
inline QString marketSymbolPrevPrice(const QString& symbol) {
  return QStringLiteral("market.") + symbol + QStringLiteral(".prevPrice");
}
inline QString price(const QString& symbol) { return QStringLiteral("price.") + symbol; }
inline QString pricePrev(const QString& symbol) { return QStringLiteral("price.") + symbol + QStringLiteral(".prev"); }

// --- chart ---
inline const QString chartVisualScene = QStringLiteral("chart.visual.scene");
inline const QString chartVisualScenePatch = QStringLiteral("chart.visual.scene.patch");
inline QString chartPlotCursor(const QString& nodeId) { return QStringLiteral("chart.plot.cursor.") + nodeId; }
inline QString chartBackgroundCursor(const QString& nodeId) {
  return QStringLiteral("chart.background.cursor.") + nodeId;
}
// Run-local object: what a fill between two plots last matched, so a bar
// that only appends to the plots extends the fill in place; never JSON.
inline QString chartFillMemo(const QString& nodeId) { return QStringLiteral("chart.fill.memo.") + nodeId; }
inline const QString chartVisualForceRefresh = QStringLiteral("chart.visual.forceRefresh");      // one-shot
inline const QString chartVisualOnlyExecution = QStringLiteral("chart.visual.onlyExecution");    // one-shot
inline const QString chartSuppressSideEffects = QStringLiteral("_chart.visual.suppressSideEffects");  // never left set

// --- state nodes ---
// Run-local object: the persistent store of a backtest or replay, made on
// its first persistent node; like the bundles, never JSON.
inline const QString runtimePersistentStore = QStringLiteral("runtime.backtest.persistentStore");

}  // namespace kw::runtime::keys
