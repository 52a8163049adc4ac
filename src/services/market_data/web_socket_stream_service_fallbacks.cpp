// Binance futures only: REST passes that keep the market list and the
// futures charts moving while the sockets are silent.
#include "services/market_data/web_socket_stream_service.h"

#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "services/market_data/chart_window_directory.h"
#include "services/platform/futures_market_price_source.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"

#include <algorithm>

namespace kw {

bool WebSocketStreamService::isBinanceFuturesActive() {
  return isFuturesMode() && TradePlatform::normalizePlatformName(dataSource()) == QLatin1String("Binance");
}

void WebSocketStreamService::ensureBinanceFuturesFallbackTimers() {
  if (!isBinanceFuturesActive()) {
    stopBinanceFuturesFallbackTimers();
    return;
  }
  if (!futuresMarketFallbackTimer_.isActive()) {
    futuresMarketFallbackTimer_ = scheduler().periodic(
        kFuturesTickerFallbackPeriodMs, guardedTimerCallback([this] { spawn(tickBinanceFuturesMarketFallback()); }));
  }
  if (!futuresKlineFallbackTimer_.isActive()) {
    futuresKlineFallbackTimer_ = scheduler().periodic(
        kFuturesKlineFallbackPeriodMs, guardedTimerCallback([this] { spawn(tickBinanceFuturesKlineFallback()); }));
  }
}

void WebSocketStreamService::stopBinanceFuturesFallbackTimers() {
  futuresMarketFallbackTimer_.cancel();
  futuresKlineFallbackTimer_.cancel();
  futuresMarketFallbackBusy_ = false;
  futuresKlineFallbackBusy_ = false;
}

QCoro::Task<void> WebSocketStreamService::tickBinanceFuturesMarketFallback() {
  if (futuresMarketFallbackBusy_ || !isBinanceFuturesActive()) co_return;
  if (lastTickerAtMs_ > 0 && now() - lastTickerAtMs_ < kFuturesTickerSilenceMs) co_return;
  auto* binance = dynamic_cast<FuturesMarketPriceSource*>(TradePlatformRouter::installedService(QStringLiteral("Binance")));
  if (!binance) co_return;
  futuresMarketFallbackBusy_ = true;
  const LifetimeGuard guard = lifetime_.guard();
  std::vector<SymbolTickerPayload> tickers;
  try {
    const ValueList rows = co_await binance->getMarketPriceFutures();
    if (!guard) co_return;
    MarketFrameReader* reader = frameReaderOf(QStringLiteral("Binance"));
    if (reader) tickers = reader->readTickerRows(rows);
    // Leaves lastTickerAtMs alone: the pass repeats until ticker frames return.
    if (!tickers.empty()) deliverTickers(tickers);
  } catch (...) {
  }
  if (guard) futuresMarketFallbackBusy_ = false;
}

QCoro::Task<void> WebSocketStreamService::tickBinanceFuturesKlineFallback() {
  if (futuresKlineFallbackBusy_ || !isBinanceFuturesActive()) co_return;
  if (lastKlineSocketMessageAtMs_ > 0 && now() - lastKlineSocketMessageAtMs_ < kFuturesKlineSilenceMs) co_return;
  ChartWindowDirectory* bridge = chartWindowDirectory();
  if (!bridge) co_return;
  std::vector<ChartWindowFeed*> windows = bridge->chartWindowsSnapshot();
  std::erase_if(windows, [](ChartWindowFeed* w) { return w->type() != QLatin1String("Futures"); });
  if (windows.empty()) co_return;
  futuresKlineFallbackBusy_ = true;
  const LifetimeGuard guard = lifetime_.guard();
  // One after another; a failure leaves the rest for the next pass.
  for (ChartWindowFeed* window : windows) {
    bridge = chartWindowDirectory();
    if (!bridge) break;
    // A window the board closed meanwhile is skipped.
    const std::vector<ChartWindowFeed*> open = bridge->chartWindowsSnapshot();
    if (std::find(open.begin(), open.end(), window) == open.end()) continue;
    bool failed = false;
    try {
      co_await bridge->refreshChartData(*window, false, true);
    } catch (...) {
      failed = true;
    }
    if (!guard) co_return;
    if (failed) break;
  }
  futuresKlineFallbackBusy_ = false;
}

}  // namespace kw
