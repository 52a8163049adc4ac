#pragma once

// Every key of the runtime state, each defined once here. The state is one
// string-keyed map carried from step to step; keys are dotted paths whose
// first segment names the family. Per-node keys end in the node id;
// <symbol> is normalised (runtime::normalizeSymbol) and <timeframe>
// normalised (runtime::normalizeEventTimeframe) by the caller.
//
// No family may grow with the bars: histories are capped series appended in
// place, caches are stamped with the bar they belong to, queues are capped.
//
// The fixed keys are Keys (text and hash made once); the per-node and
// per-symbol forms return text, so a hot path forms its key once per plan
// or run and keeps it as a Key.

#include "foundation/value.h"

#include <QString>

namespace kw::runtime::keys {

// --- context: written at the start of each step, describe the run ---
inline const Key contextBlueprintId{QStringLiteral("context.blueprintId")};      // text; store prefix
inline const Key contextRuntimeMode{QStringLiteral("context.runtimeMode")};      // "backtest", "paper", "live"
inline const Key contextMarketType{QStringLiteral("context.marketType")};        // "spot", else futures
inline const Key contextContractMode{QStringLiteral("context.contractMode")};    // text, when not empty
inline const Key contextSymbol{QStringLiteral("context.symbol")};                // run symbol, "BTCUSDT" when none
inline const Key contextMountId{QStringLiteral("context.mountId")};              // trade mount id
inline const Key contextInterval{QStringLiteral("context.interval")};            // paper/live candle interval
inline const Key contextAccountKey{QStringLiteral("context.accountKey")};        // account of the run
inline const Key contextPlatform{QStringLiteral("context.platform")};            // exchange, upper case
inline const Key contextLeverage{QStringLiteral("context.leverage")};            // real, 1..125
inline const Key contextMountLeverage{QStringLiteral("context.mountLeverage")};  // real, 1..125

// --- backtest settings and bar data: seeded by the backtest host ---
inline const Key backtestEnabled{QStringLiteral("backtest.enabled")};                // truth value
inline const Key backtestInitialCapital{QStringLiteral("backtest.initialCapital")};  // real, 10000
inline const Key backtestMargin{QStringLiteral("backtest.margin")};                  // real, 10..1e9
inline const Key backtestLeverage{QStringLiteral("backtest.leverage")};              // real, 10, 1..125
inline const Key backtestIndex{QStringLiteral("backtest.index")};                    // bar being replayed
inline const Key backtestInterval{QStringLiteral("backtest.interval")};              // base timeframe, "1m"
inline const Key backtestPrimarySymbol{QStringLiteral("backtest.primarySymbol")};
inline const Key backtestStartIndex{QStringLiteral("backtest.startIndex")};    // editor only
inline const Key backtestEquityCurve{QStringLiteral("backtest.equityCurve")};  // editor only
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
inline const Key runtimeMatcherInfoLogged{QStringLiteral("runtime.backtest.matcherInfoLogged")};
// Run-local bundle object: the one value of the state that is not JSON.
inline const QString runtimeBundlePrefix = QStringLiteral("runtime.backtest.ohlcv.bundle.");
inline QString runtimeBundle(const QString& symbol, const QString& timeframe) {
  return runtimeBundlePrefix + symbol + u'.' + timeframe;
}
inline QString runtimeTimeline(const QString& symbol) { return QStringLiteral("runtime.backtest.timeline.") + symbol; }
inline const Key runtimeVisibleIndexCacheBar{QStringLiteral("runtime.backtest.visibleIndexCache.bar")};
inline const Key runtimeVisibleIndexCacheMap{QStringLiteral("runtime.backtest.visibleIndexCache.map")};
inline const Key runtimeSliceCacheBar{QStringLiteral("runtime.backtest.sliceCache.bar")};
inline const Key runtimeSliceCacheMap{QStringLiteral("runtime.backtest.sliceCache.map")};
inline const Key runtimeLiveConfirmed{QStringLiteral("runtime.liveConfirmed")};
// The live runtime manager's restore bookkeeping; the engine never reads it.
inline const Key runtimeRestoreStartedAtMs{QStringLiteral("runtime.restore.startedAtMs")};
inline const Key runtimeRestorePendingOnStartDecision{QStringLiteral("runtime.restore.pendingOnStartDecision")};
inline const Key runtimeRestoreSkipInitialOnStart{QStringLiteral("runtime.restore.skipInitialOnStart")};
inline const Key runtimeRestoreOnStartDecision{QStringLiteral("runtime.restore.onStartDecision")};
inline const Key runtimeRestoreSuppressedInitialBarEventCount{QStringLiteral("runtime.restore.suppressedInitialBarEventCount")};

// --- events ---
inline const Key eventStartFired{QStringLiteral("event.start.fired")};
inline const Key eventStopRequested{QStringLiteral("event.stop.requested")};
inline const Key eventStopFired{QStringLiteral("event.stop.fired")};
inline QString eventTimerLast(const QString& nodeId) { return QStringLiteral("event.timer.last.") + nodeId; }
// Last time bucket of a bar source; `kind` is "bar", "bar_open" or "bar_close".
inline QString eventBarLastBucket(const QString& kind, const QString& nodeId, const QString& timeframe) {
  return QStringLiteral("event.") + kind + QStringLiteral(".lastBucket.") + nodeId + u'.' + timeframe;
}
inline QString eventTimeframe(const QString& nodeId) { return QStringLiteral("event.timeframe.") + nodeId; }
inline const Key eventQueueOrderUpdate{QStringLiteral("event.queue.order_update")};        // at most 500
inline const Key eventQueuePositionUpdate{QStringLiteral("event.queue.position_update")};  // at most 500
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
inline const Key balanceUsdt{QStringLiteral("balance.usdt")};
inline const Key balanceUSDT{QStringLiteral("balance.USDT")};
inline const Key balanceAvailableUsdt{QStringLiteral("balance.availableUsdt")};  // host only
inline const Key balanceAvailableUSDT{QStringLiteral("balance.availableUSDT")};  // host only

// --- statistics ---
inline const Key statsRealizedPnl{QStringLiteral("stats.realizedPnl")};
inline const Key statsUnrealizedPnl{QStringLiteral("stats.unrealizedPnl")};
inline const Key statsTotalFees{QStringLiteral("stats.totalFees")};
inline const Key statsEquityBase{QStringLiteral("stats.equityBase")};
inline const Key statsEquity{QStringLiteral("stats.equity")};
inline const Key statsEquityPeak{QStringLiteral("stats.equityPeak")};
inline const Key statsMaxDrawdownPct{QStringLiteral("stats.maxDrawdownPct")};  // 0..100, never decreasing
inline QString statsTradeBucketNet(const QString& symbol) { return QStringLiteral("stats.tradeBucketNet.") + symbol; }
inline const Key statsWinTrades{QStringLiteral("stats.winTrades")};
inline const Key statsLossTrades{QStringLiteral("stats.lossTrades")};
inline const Key statsMarginBalance{QStringLiteral("stats.marginBalance")};
inline const Key statsLiquidated{QStringLiteral("stats.liquidated")};

// --- risk ---
// Intents counted by a rate rule in one minute (step time / 60000).
inline QString riskRate(const QString& riskNodeId, qint64 minute) {
  return QStringLiteral("risk.rate.") + riskNodeId + u'.' + QString::number(minute);
}
inline const Key riskLastLossMs{QStringLiteral("risk.lastLossMs")};
inline const Key riskMaxOrderValue{QStringLiteral("risk.maxOrderValue")};
inline const Key riskMaxDailyOrders{QStringLiteral("risk.maxDailyOrders")};
inline const Key riskLeverage{QStringLiteral("risk.leverage")};
inline const Key riskMountLeverage{QStringLiteral("risk.mountLeverage")};
inline const Key riskAllowReverse{QStringLiteral("risk.allowReverse")};

// --- live trading ---
inline const Key liveOrderCountDay{QStringLiteral("live.orderCount.day")};
inline const Key liveOrderCountValue{QStringLiteral("live.orderCount.value")};
inline QString liveRequest(const QString& intentId) { return QStringLiteral("live.request.") + intentId; }
inline QString liveCloseNoPosition(const QString& symbol) { return QStringLiteral("live.closeNoPosition.") + symbol; }
inline const Key livePositionSnapshot{QStringLiteral("live.position.snapshot")};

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
inline const Key chartVisualScene{QStringLiteral("chart.visual.scene")};
inline const Key chartVisualScenePatch{QStringLiteral("chart.visual.scene.patch")};
inline QString chartPlotCursor(const QString& nodeId) { return QStringLiteral("chart.plot.cursor.") + nodeId; }
inline QString chartBackgroundCursor(const QString& nodeId) {
  return QStringLiteral("chart.background.cursor.") + nodeId;
}
// Run-local object: what a fill between two plots last matched, so a bar
// that only appends to the plots extends the fill in place; never JSON.
inline QString chartFillMemo(const QString& nodeId) { return QStringLiteral("chart.fill.memo.") + nodeId; }
inline const Key chartVisualForceRefresh{QStringLiteral("chart.visual.forceRefresh")};      // one-shot
inline const Key chartVisualOnlyExecution{QStringLiteral("chart.visual.onlyExecution")};    // one-shot
inline const Key chartSuppressSideEffects{QStringLiteral("_chart.visual.suppressSideEffects")};  // read only

// --- state nodes ---
// Run-local object: the persistent store of a backtest or replay, made on
// its first persistent node; like the bundles, never JSON.
inline const Key runtimePersistentStore{QStringLiteral("runtime.backtest.persistentStore")};

}  // namespace kw::runtime::keys
