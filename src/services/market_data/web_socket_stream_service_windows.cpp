// Delivery of candles to the chart windows of the home board: each window
// at its own pace, candles kept aside while its history loads.
#include "services/market_data/web_socket_stream_service.h"

#include "common/utils/general_utils.h"
#include "foundation/installed_hook.h"
#include "services/market_data/chart_window_directory.h"
#include "services/market_data/market_stream_keys.h"

namespace kw {
namespace {

using DirectoryHook = InstalledHook<ChartWindowDirectory, WebSocketStreamService::ChartWindowDirectoryLookup>;

}  // namespace

// Merges incoming candles into the published series of the matching chart windows and limits how
// often each window is refreshed. A candle takes one of three ways: to the window's pending store
// while its history is not loaded, to a held batch while the window's interval still runs, or
// straight into deliverToWindow. Held batches leave through takeHeld, which the next due update, a
// one-shot timer or the flush after a load calls, so a batch goes out once. Emit times and held
// batches share the directory's window key.
void WebSocketStreamService::installChartWindowDirectory(ChartWindowDirectoryLookup lookup) {
  DirectoryHook::install(std::move(lookup));
}

ChartWindowDirectory* WebSocketStreamService::chartWindowDirectory() {
  // A missing lookup and a lookup that finds nothing both end as nullptr, so callers have to test
  // the result.
  const ChartWindowDirectoryLookup lookup = DirectoryHook::current();
  return lookup ? lookup() : nullptr;
}

bool WebSocketStreamService::windowMatches(ChartWindowFeed& window, const QString& symbol,
                                           const QString& interval) {
  // The market type and mode of the window are not compared.
  return GeneralUtils::normalizeSymbolPair(window.symbol()) == GeneralUtils::normalizeSymbolPair(symbol) &&
         market_streams::intervalKey(window.interval()) == market_streams::intervalKey(interval);
}

void WebSocketStreamService::applyKlineToWindows(const KlinePayload& update) {
  applyKlinesToWindows({update.kline}, update.interval, update.symbol);
}

void WebSocketStreamService::applyKlinesToWindows(const std::vector<KLineEntity>& klines, const QString& interval,
                                                  const QString& symbol) {
  ChartWindowDirectory* bridge = chartWindowDirectory();
  if (!bridge) return;
  std::vector<ChartWindowFeed*> windows = bridge->chartWindowsSnapshot();
  std::erase_if(windows, [&](ChartWindowFeed* w) { return !windowMatches(*w, symbol, interval); });
  if (windows.empty()) return;
  const qint64 nowMs = now();
  for (ChartWindowFeed* window : windows) {
    // The history being loaded would replace them: keep them aside.
    if (!window->klineHistory().loaded()) {
      // These candles wait until flushPendingRealtimeKlinesForWindow takes them.
      for (const KLineEntity& candle : klines) window->klineHistory().putPending(candle);
      continue;
    }
    const QString key = bridge->chartWindowKey(*window);
    const qint64 uiMs = resolveWindowUiInterval(*window);
    window->chartController().setDataRefreshMinInterval(std::chrono::milliseconds(uiMs));
    const auto emitted = windowEmitTimes_.find(key);
    // With an interval of 500 ms, a last delivery at 10000 and an update at 10200, the candles are
    // held for 10000 + 500 - 10200 = 300 ms. A window without an entry is served at once.
    if (emitted != windowEmitTimes_.end() && nowMs - emitted->second < uiMs) {
      // Too soon for this window: its newest candles wait for the interval's end.
      holdForWindow(key, klines, emitted->second + uiMs - nowMs);
      continue;
    }
    windowEmitTimes_[key] = nowMs;
    std::vector<KLineEntity> candles = takeHeld(key);
    // The new candles go behind the held ones: for the same timestamp the later one wins in
    // mergeKline.
    candles.insert(candles.end(), klines.begin(), klines.end());
    deliverToWindow(*window, candles);
  }
}

void WebSocketStreamService::deliverToWindow(ChartWindowFeed& window, const std::vector<KLineEntity>& klines) {
  const KLineSeries published = window.klines().current();
  // Works on a copy, because the published series is const and shared with its readers; the result
  // is published as a new one.
  std::vector<KLineEntity> series = published ? *published : std::vector<KLineEntity>{};
  bool added = false;
  // The merge stands left of the ||. The other way round, the first added candle would keep the
  // rest from being merged.
  for (const KLineEntity& candle : klines) added = mergeKline(series, candle) || added;
  bool trimmed = false;
  if (series.size() > static_cast<size_t>(kWindowSeriesLimit)) {
    // Cuts from the front, so the oldest candles go.
    series.erase(series.begin(), series.end() - kWindowSeriesLimit);
    trimmed = true;
  }
  // Length and closing price are read before the series is moved away below; afterwards it can no
  // longer be relied on for either.
  const int length = static_cast<int>(series.size());
  // The newest candle's close: an older candle merged last is no current price.
  const bool hasClose = !series.empty();
  const double newestClose = hasClose ? series.back().close : 0.0;
  window.klines().set(std::make_shared<const std::vector<KLineEntity>>(std::move(series)));
  // An empty series leaves the loading state on, as there is nothing to show yet.
  if (window.loading().current() && length > 0) window.loading().set(false);
  if (!klines.empty() && hasClose && window.lastPrice().current() != newestClose) {
    window.lastPrice().set(newestClose);
  }
  JovChartController& chart = window.chartController();
  chart.requestDataRefresh(true);
  // A view that showed the newest candles keeps following them.
  if ((added || trimmed) && chart.isNearEnd(length)) chart.setInitialDataLength(length);
}

// Needs a series in ascending order of timestamp and keeps it so, with one candle per timestamp.
// Returns true for an inserted candle and false for a replaced one.
bool WebSocketStreamService::mergeKline(std::vector<KLineEntity>& series, const KLineEntity& candle) {
  // From the back: updates are almost always of the newest candle.
  for (auto it = series.rbegin(); it != series.rend(); ++it) {
    if (it->timestamp == candle.timestamp) {
      *it = candle;
      return false;
    }
    if (it->timestamp < candle.timestamp) {
      // In a series 100, 200, 300 a candle of 250 passes 300 and stops at 200. The base of that
      // reverse iterator points at 300, so the candle lands between the two.
      series.insert(it.base(), candle);
      return true;
    }
  }
  // Reached when the series is empty or the candle is older than all of it.
  series.insert(series.begin(), candle);
  return true;
}

void WebSocketStreamService::holdForWindow(const QString& key, const std::vector<KLineEntity>& klines,
                                           qint64 dueInMs) {
  HeldWindowKlines& held = heldWindowKlines_[key];
  // Stored by timestamp, so several updates of one candle leave just the latest.
  for (const KLineEntity& candle : klines) held.candles[candle.timestamp] = candle;
  // A running timer keeps its due time. Restarting it on each update would put off the refresh of
  // a busy window again and again.
  if (held.timer.isActive()) return;
  // Captures the key and not the window, which may be closed by the time the timer fires.
  held.timer = scheduler().singleShot(dueInMs, guardedTimerCallback([this, key] { releaseHeld(key); }));
}

std::vector<KLineEntity> WebSocketStreamService::takeHeld(const QString& key) {
  const auto it = heldWindowKlines_.find(key);
  if (it == heldWindowKlines_.end()) return {};
  std::vector<KLineEntity> out;
  out.reserve(it->second.candles.size());
  for (const auto& [openTime, candle] : it->second.candles) out.push_back(candle);
  TimerHandle timer = it->second.timer;
  // A timer left running could release a later batch of the same window before its time.
  timer.cancel();
  heldWindowKlines_.erase(it);
  return out;
}

void WebSocketStreamService::releaseHeld(const QString& key) {
  std::vector<KLineEntity> candles = takeHeld(key);
  ChartWindowDirectory* bridge = chartWindowDirectory();
  if (candles.empty() || !bridge) return;
  for (ChartWindowFeed* window : bridge->chartWindowsSnapshot()) {
    if (bridge->chartWindowKey(*window) != key) continue;
    if (!window->klineHistory().loaded()) {
      // The history may be loading again since the candles were held, so that is tested anew here.
      for (const KLineEntity& candle : candles) window->klineHistory().putPending(candle);
      return;
    }
    const qint64 uiMs = resolveWindowUiInterval(*window);
    window->chartController().setDataRefreshMinInterval(std::chrono::milliseconds(uiMs));
    // A delivery by the timer counts like any other: the next update waits a full interval from
    // here.
    windowEmitTimes_[key] = now();
    deliverToWindow(*window, candles);
    return;
  }
  // The window has closed: its candles go with it.
}

void WebSocketStreamService::clearWindowState() {
  // Timers are cancelled before their entries go. With the emit times cleared too, the next update
  // of each loaded window is delivered at once.
  for (auto it = heldWindowKlines_.begin(); it != heldWindowKlines_.end(); ++it) {
    TimerHandle timer = it->second.timer;
    timer.cancel();
  }
  heldWindowKlines_.clear();
  windowEmitTimes_.clear();
}

// Minimized outranks active. When the directory names no active window there is nothing to compare
// with, so the window gets the active pace.
qint64 WebSocketStreamService::resolveWindowUiInterval(ChartWindowFeed& window) const {
  if (window.minimized().current()) return kMinimizedWindowUiMs;
  ChartWindowDirectory* bridge = chartWindowDirectory();
  if (bridge && !bridge->activeChartWindowKey().isEmpty() && !bridge->isChartWindowActive(window)) {
    return kInactiveWindowUiMs;
  }
  return kActiveWindowUiMs;
}

void WebSocketStreamService::flushPendingRealtimeKlinesForWindow(ChartWindowFeed& window) {
  ChartWindowDirectory* bridge = chartWindowDirectory();
  // Leaves before anything is taken, so pending and held candles stay where they are.
  if (!bridge || !window.klineHistory().loaded()) return;
  const QString key = bridge->chartWindowKey(window);
  std::vector<KLineEntity> pending = window.klineHistory().takePending();
  const std::vector<KLineEntity> held = takeHeld(key);
  // Held candles go behind the pending ones and so win for the same timestamp.
  pending.insert(pending.end(), held.begin(), held.end());
  if (pending.empty()) return;
  const qint64 uiMs = resolveWindowUiInterval(window);
  window.chartController().setDataRefreshMinInterval(std::chrono::milliseconds(uiMs));
  // No throttle here: the board asks for it once, right after the load.
  windowEmitTimes_[key] = now();
  deliverToWindow(window, pending);
}

}  // namespace kw
