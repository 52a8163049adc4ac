#pragma once

#include "common/models/agg_trade_payload.h"
#include "common/models/depth_payload.h"
#include "common/models/kline_payload.h"
#include "common/models/symbol_ticker_payload.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "services/market_data/depth_buffer.h"
#include "services/market_data/market_frame_rules.h"
#include "services/market_data/posted_broadcast.h"
#include "services/platform/market_frame_reader.h"
#include "services/transport/web_socket_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class ChartWindowDirectory;
class ChartWindowFeed;
class TradePlatformService;

// The market-data hub: the one service through which the application
// receives the public market data of the current exchange and market mode.
// It works two sockets of the data source through the exchange service
// interface: the ticker socket (24-hour tickers for the market list) and
// the candle socket (candles, trades and depth for charts, the order entry,
// the depth panel, the order service and running strategies).
//
// Candle streams are counted per subscriber: the first sends the subscribe
// frame (with the pair's trade stream the first time the pair is wanted),
// the last the unsubscribe frame. While the candle stream is not listened
// to, subscriptions wait in a pending set and go out when it is, and all of
// them again after every reconnection. A watchdog resubscribes streams that
// stay silent and reconnects the socket when resubscribing does not help;
// with Binance futures, REST fallbacks keep the list and the charts moving
// while the sockets are silent. Candle updates are coalesced for 60 ms and
// merged into the chart windows of the home board, each at its own pace.
//
// Its members are spread over files by theme:
//   web_socket_stream_service.cpp                start-up, shutdown, streams
//   web_socket_stream_service_sockets.cpp        both sockets, switching
//   web_socket_stream_service_subscriptions.cpp  counting, frames, pending set
//   web_socket_stream_service_watchdog.cpp       watchdog, reconnects, repairs
//   web_socket_stream_service_fallbacks.cpp      Binance futures REST fallbacks
//   web_socket_stream_service_dispatch.cpp       frames to records
//   web_socket_stream_service_candles.cpp        candle, ticker and close buffers
//   web_socket_stream_service_windows.cpp        delivery to chart windows
//
// Everything runs on the UI event loop, without locks.
class WebSocketStreamService : public Service {
 public:
  WebSocketStreamService();
  ~WebSocketStreamService() override;

  static WebSocketStreamService& to() { return find<WebSocketStreamService>(); }

  // Where the data source's candle closes go while the terminal shows the
  // futures market: the open positions' prices. Start-up installs it (the
  // order service); until then the closes go nowhere else.
  using PositionPriceSink = std::function<void(const QString& symbol, double price, const QString& exchange)>;
  static void installPositionPriceSink(PositionPriceSink sink);
  // The home board's chart windows the candles go to: what start-up
  // installs answers the registered home presentation bridge, or null while
  // none is registered; until then the hub knows no chart window.
  using ChartWindowDirectoryLookup = std::function<ChartWindowDirectory*()>;
  static void installChartWindowDirectory(ChartWindowDirectoryLookup lookup);

  // Once: watches the settings and connects both sockets.
  virtual QCoro::Task<void> initInBackground();
  // One more subscriber of the candle stream of symbol and interval.
  QCoro::Task<void> subscribeKline(QString symbol, QString interval = QStringLiteral("15m"));
  // One subscriber less; the last one unsubscribes the stream.
  QCoro::Task<void> unsubscribeKline(QString symbol, QString interval);
  // Closes and reopens both sockets for the current settings.
  virtual QCoro::Task<void> switchMarketModeWs();
  // Forgets every candle and trade subscription; sends nothing.
  virtual void resetKlineSubscriptionState();
  void onClose() override;

  // Each event reaches its listeners after the step that added it.
  BroadcastStream<AggTradePayload>& aggTradeStream() { return aggTrades_.stream(); }
  BroadcastStream<KlinePayload>& klinePayloadStream() { return klinePayloads_.stream(); }
  BroadcastStream<DepthPayload>& depthStream() { return depths_.stream(); }

  // The last close of the data source's candles of a symbol in any form
  // ("btc-usdt" finds "BTCUSDT"); none while its candles are not subscribed.
  std::optional<double> getLastKlineClose(const QString& symbol) const;
  // Called by the board right after it has loaded a window's history and
  // marked it loaded: merges the realtime candles kept aside meanwhile.
  void flushPendingRealtimeKlinesForWindow(ChartWindowFeed& window);


  // Read-outs of the hub's state.
  bool klineStreamReady() const { return klineStreamReady_; }
  int klineRefCount(const QString& symbol, const QString& interval) const;
  std::vector<QString> pendingKlineStreams() const;
  bool klineWatchdogRunning() const { return klineWatchdogTimer_.isActive(); }
  bool klineReconnectPending() const { return klineReconnectTimer_.isActive(); }
  bool binanceFuturesFallbacksRunning() const {
    return futuresMarketFallbackTimer_.isActive() || futuresKlineFallbackTimer_.isActive();
  }
  // A REST ticker pass is waiting for its answer.
  bool binanceFuturesTickerFallbackBusy() const { return futuresMarketFallbackBusy_; }

  static constexpr qint64 kKlineFlushMs = 60;
  static constexpr qint64 kTickerFlushMs = 1000;
  static constexpr int kWindowSeriesLimit = 1500;
  static constexpr qint64 kActiveWindowUiMs = 60;
  static constexpr qint64 kInactiveWindowUiMs = 240;
  static constexpr qint64 kMinimizedWindowUiMs = 500;
  // An exchange candle of the current period outranks trades for this long.
  static constexpr qint64 kExchangeCandleFreshMs = 3000;

  // A later subscriber resubscribes a stream whose last candle is this old.
  static constexpr qint64 kReuseStaleMs = 180'000;
  static constexpr qint64 kWatchdogPeriodMs = 5000;
  static constexpr qint64 kFirstPacketTimeoutMs = 20'000;
  static constexpr qint64 kSubscribeSettleMs = 120'000;
  static constexpr qint64 kTradeFlowSilenceMs = 20'000;
  static constexpr qint64 kSpotStaleMs = 180'000;
  static constexpr qint64 kGlobalSilenceMs = 180'000;
  static constexpr int kStaleResubscribesBeforeReconnect = 3;
  static constexpr qint64 kHardReconnectGapMs = 120'000;
  static constexpr qint64 kReconnectDelayMs = 2000;
  static constexpr qint64 kSpotRepairGapMs = 60'000;
  static constexpr qint64 kFuturesTickerFallbackPeriodMs = 2000;
  static constexpr qint64 kFuturesTickerSilenceMs = 5000;
  static constexpr qint64 kFuturesKlineFallbackPeriodMs = 3000;
  static constexpr qint64 kFuturesKlineSilenceMs = 8000;

 private:
  // The installed directory's answer; null without one.
  static ChartWindowDirectory* chartWindowDirectory();
  // An exchange service and the exchange name it serves.
  struct Exchange {
    TradePlatformService* service = nullptr;
    QString name;
  };
  // The newest candles a throttled window has not had yet, by open time.
  struct HeldWindowKlines {
    std::map<qint64, KLineEntity> candles;
    TimerHandle timer;
  };

  // --- settings and exchanges (web_socket_stream_service.cpp)
  static QString marketMode();
  static bool isFuturesMode() { return marketMode() == QLatin1String("Futures"); }
  static QString dataSource();
  // The service of the data source; throws for an unknown or missing one.
  static Exchange currentExchange();
  // The services of the registered exchanges that are up, in registration order.
  static std::vector<Exchange> registeredExchanges();
  // Where candle frames go: the current service in futures mode, else the
  // spot candle service.
  Exchange klineFrameTarget();
  qint64 now() const;
  // The entry of a per-stream map; 0 (false) when absent.
  template <class Map>
  static typename Map::mapped_type valueOr0(const Map& map, const QString& key) {
    const auto it = map.find(key);
    return it == map.end() ? typename Map::mapped_type{} : it->second;
  }
  // Window pace, held candles, repairs and the current candles, which end
  // with a socket or a subscription state.
  void clearRealtimeKlineState();
  // A timer callback that reports what it throws and runs only while the hub lives.
  std::function<void()> guardedTimerCallback(std::function<void()> callback);

  // --- sockets and switching (web_socket_stream_service_sockets.cpp)
  QCoro::Task<void> connectMarketWsIfNeeded();
  void subscribeTickerStream(const std::shared_ptr<WebSocketFrameStream>& stream, Lifetime& listener,
                             const QString& exchange);
  QCoro::Task<void> connectKlineWsIfNeeded();
  void subscribeKlineStream(const Exchange& exchange, bool futures);
  Exchange resolveSpotKlineService();
  static bool supportsSpotKlineWs(TradePlatformService& service);
  QCoro::Task<void> handleKlineSocketConnected();
  QCoro::Task<void> disconnectMarketWs();
  QCoro::Task<void> disconnectKlineWs();
  QCoro::Task<void> handleMarketSettingsChanged();
  using CloseRole = QCoro::Task<void> (TradePlatformService::*)();
  // Both roles' sockets on every registered exchange, closed together.
  static QCoro::Task<void> closeOnEveryExchange(CloseRole spot, CloseRole futures);

  // --- subscriptions and frames (web_socket_stream_service_subscriptions.cpp)
  QString takeRequestId();
  Value buildKlineAggTradeSubscribePayload(bool includeTrade, const QString& interval, const QString& id,
                                           const Exchange& exchange, const QString& symbol);
  Value buildKlineAggTradeUnsubscribePayload(bool includeTrade, const QString& interval, const QString& id,
                                             const Exchange& exchange, const QString& symbol);
  static Value combinePayloads(const Value& kline, const Value& trade, const QString& id,
                               const QString& htxListKey, const Exchange& exchange);
  static Value mergeWsPayloads(const Value& kline, const Value& trade, const QString& id);
  static Value mergeOkxChannelFrames(const Value& kline, const Value& trade);
  static QCoro::Task<void> sendKlineFrame(Exchange target, bool futures, Value frame);
  QCoro::Task<void> flushKlinePending();
  void restoreKlineSubscriptions();
  void pruneLastKlineClose(const QString& symbol);
  void noteRefCountKeysChanged() { ++refCountKeysVersion_; }

  // --- supervision (web_socket_stream_service_watchdog.cpp)
  void startKlineWatchdog();
  void stopKlineWatchdogIfIdle();
  QCoro::Task<void> checkKlineStale();
  bool shouldForceKlineReconnectByGlobalSilence(qint64 nowMs) const;
  QCoro::Task<bool> resubscribeKlineStream(QString key);
  void markKlineStaleResubscribe(const QString& key, const QString& reason);
  void triggerKlineHardReconnect(const QString& reason);
  void scheduleKlineReconnect();
  QCoro::Task<void> reconnectKlineWs();
  void scheduleSpotSnapshotRepair(const QString& interval, const QString& symbol);
  void scheduleActiveSpotSnapshotRepair();

  // --- Binance futures fallbacks (web_socket_stream_service_fallbacks.cpp)
  static bool isBinanceFuturesActive();
  void ensureBinanceFuturesFallbackTimers();
  void stopBinanceFuturesFallbackTimers();
  QCoro::Task<void> tickBinanceFuturesMarketFallback();
  QCoro::Task<void> tickBinanceFuturesKlineFallback();

  // --- frames to records (web_socket_stream_service_dispatch.cpp)
  void handleKlineMessage(const WebSocketFrame& frame, const QString& exchange);
  // One recognised record of the candle socket served by `exchange`, which
  // arrived at nowMs.
  void handleCandleSocketRecord(market_frames::CandleSocketRecord record, const QString& exchange, qint64 nowMs);
  // One depth update; the depth stream has it with the next 200 ms flush.
  void bufferDepth(const DepthPayload& payload) { depthBuffer_.add(payload); }
  void handleTickerMessage(const WebSocketFrame& frame, const QString& exchange);
  // The frame reader of `exchange`'s registration, made at its first frame;
  // null when it installs none (its frames are then read as nothing).
  MarketFrameReader* frameReaderOf(const QString& exchange);
  void handleTickers(const std::vector<SymbolTickerPayload>& tickers);

  // --- candle, ticker and close buffers (web_socket_stream_service_candles.cpp)
  void bufferKline(market_frames::KlineUpdate update, qint64 nowMs);
  void scheduleKlineFlush();
  void flushKlineBuffer();
  void applyAggTradeToRealtimeKline(const AggTradePayload& trade, const QString& exchange, qint64 nowMs);
  // Whether candles of `exchange` are the data source's own (not a stand-in's).
  bool isDataSourceExchange(const QString& exchange);
  void cacheKlineClose(const QString& symbol, double close);
  void bufferTickers(const std::vector<SymbolTickerPayload>& payloads);
  void scheduleSpotFlush();
  void flushTickerBuffer();
  // Into the market list, when the symbol-list service is there.
  static void deliverTickers(const std::vector<SymbolTickerPayload>& tickers);

  // --- chart windows (web_socket_stream_service_windows.cpp)
  static bool windowMatches(ChartWindowFeed& window, const QString& symbol, const QString& interval);
  void applyKlineToWindows(const KlinePayload& update);
  void applyKlinesToWindows(const std::vector<KLineEntity>& klines, const QString& interval, const QString& symbol);
  // Steps after the throttle: merge, trim, notify, redraw, follow the end.
  void deliverToWindow(ChartWindowFeed& window, const std::vector<KLineEntity>& klines);
  void holdForWindow(const QString& key, const std::vector<KLineEntity>& klines, qint64 dueInMs);
  // The held candles of a window key, oldest first, and no timer left.
  std::vector<KLineEntity> takeHeld(const QString& key);
  void releaseHeld(const QString& key);
  void clearWindowState();
  qint64 resolveWindowUiInterval(ChartWindowFeed& window) const;
  // True when the candle was added, false when it replaced the one of the
  // same open time. The series stays in time order.
  static bool mergeKline(std::vector<KLineEntity>& series, const KLineEntity& candle);

  // A key of the per-stream maps with its hash in them.
  struct HashedKey {
    QString text;
    std::size_t hash = 0;
  };
  // A candle stream's keys: every candle frame names its stream, and
  // building and hashing the names would cost more than the rest of it.
  struct StreamKeys {
    QString symbol;
    QString interval;
    HashedKey stream;  // market_streams::klineStreamKey
    HashedKey close;   // market_streams::closeKey
  };
  const StreamKeys& streamKeysOf(const QString& symbol, const QString& interval);
  // map[key] = value.
  template <class Map, class V>
  static void assign(Map& map, const HashedKey& key, V&& value) {
    if (auto it = map.find(key.text, key.hash); it != map.end()) {
      it.value() = std::forward<V>(value);
    } else {
      map.emplace(key.text, std::forward<V>(value));
    }
  }

  // --- subscriptions and supervision state
  tsl::ordered_map<QString, int> klineRefCounts_;
  tsl::ordered_map<QString, int> aggTradeRefCounts_;
  tsl::ordered_set<QString> pendingKlineStreams_;
  tsl::ordered_map<QString, qint64> klineSubscribedAtMs_;
  tsl::ordered_map<QString, qint64> lastKlinePacketAtMs_;
  tsl::ordered_map<QString, qint64> lastAggTradeAtMs_;
  qint64 lastKlineSocketMessageAtMs_ = 0;
  qint64 lastTickerAtMs_ = 0;
  tsl::ordered_map<QString, bool> firstPacketRetried_;
  tsl::ordered_map<QString, int> staleResubscribeCounts_;
  qint64 lastHardReconnectAtMs_ = 0;
  tsl::ordered_map<QString, qint64> lastSpotRepairAtMs_;
  qint64 nextRequestId_ = 1;
  // Moves whenever a candle key joins or leaves the counts: a watchdog
  // tick that waited meanwhile ends there.
  quint64 refCountKeysVersion_ = 0;

  // --- sockets
  bool started_ = false;
  bool marketWsStarted_ = false;
  bool klineWsStarted_ = false;
  bool klineStreamReady_ = false;
  Lifetime spotTickerSubscription_;
  Lifetime futuresTickerSubscription_;
  Lifetime spotKlineSubscription_;
  Lifetime futuresKlineSubscription_;
  TimerHandle klineWatchdogTimer_;
  TimerHandle klineReconnectTimer_;
  TimerHandle futuresMarketFallbackTimer_;
  TimerHandle futuresKlineFallbackTimer_;
  bool futuresMarketFallbackBusy_ = false;
  bool futuresKlineFallbackBusy_ = false;
  Lifetime settingsWatchers_;
  bool watchingSymbolListReady_ = false;
  bool watchingSettings_ = false;

  // --- buffers and caches
  tsl::ordered_map<QString, market_frames::KlineUpdate> klineBuffer_;
  TimerHandle klineFlushTimer_;
  tsl::ordered_map<QString, KLineEntity> realtimeKlines_;
  tsl::ordered_map<QString, bool> tradeBuiltKlines_;
  tsl::ordered_map<QString, double> lastKlineCloses_;
  tsl::ordered_map<QString, qint64> windowEmitTimes_;
  tsl::ordered_map<QString, HeldWindowKlines> heldWindowKlines_;
  tsl::ordered_map<QString, SymbolTickerPayload> tickerBuffer_;
  TimerHandle tickerFlushTimer_;
  // The last answer of isDataSourceExchange: every candle asks it, and the
  // names seldom change.
  struct DataSourceAnswer {
    QString exchange;
    QString source;
    bool own = false;
  };
  std::optional<DataSourceAnswer> dataSourceAnswer_;
  // The keys of the streams candles came on; past a few dozen it starts again.
  std::vector<StreamKeys> streamKeys_;

  PostedBroadcast<AggTradePayload> aggTrades_;
  PostedBroadcast<KlinePayload> klinePayloads_;
  PostedBroadcast<DepthPayload> depths_;
  // Switching sockets leaves it alone: what waits still goes out.
  DepthBuffer depthBuffer_{[this](const DepthPayload& payload) { depths_.add(payload); }};
  // Each exchange's frame reader and what it keeps across frames (Bitget's
  // book texts, which its checksums are over); closing forgets them.
  std::map<QString, std::unique_ptr<MarketFrameReader>> frameReaders_;

  // Guards every coroutine and timer of the hub; released on close.
  Lifetime lifetime_;
};

}  // namespace kw
