#pragma once

#include "foundation/observable.h"
#include "services/platform/unavailable_trade_platform_service.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace kw {

// The OKX exchange adapter. Public market data is built: candles, books and
// tickers over REST, the two ticker sockets ("/ws/v5/public") and the two
// candle sockets ("/ws/v5/business") with their channel frames. The account
// members still answer "not available" through the base, so the router and
// the user-stream sessions treat OKX accounts as not reachable.
class OkxService : public UnavailableTradePlatformService {
 public:
  OkxService() : UnavailableTradePlatformService(QStringLiteral("OKX"), QStringLiteral("_okx")) {}
  static OkxService& to() { return find<OkxService>(); }

  // --- Public market data (okx_service_market_data.cpp). Nothing here is
  // signed; a failure prints its line and gives the empty result, only a
  // missing exchange-table key raises.

  // GET /api/v5/market/history-candles: one request of `limit` candles
  // (200 when not above 0), "after" the end time and "before" the start
  // time when above 0; oldest first, short rows and rows without a time
  // dropped. An interval OKX has no bar for asks nothing.
  QCoro::Task<std::vector<KLineEntity>> fetchKline(QString symbol, QString interval, int limit, QString mode,
                                                   QString marketType, std::optional<qint64> startTime,
                                                   std::optional<qint64> endTime) override;
  // GET /api/v5/market/books with 100 levels a side, normalised and sorted.
  QCoro::Task<std::optional<DepthBookModel>> getDepth(QString mode, QString symbol, QString marketType) override;
  // The normalised tickers of the settings' market mode: SPOT for "Spot",
  // else SWAP.
  QCoro::Task<ValueList> getMarketPrice() override;
  // GET /api/v5/market/tickers of the instType, each row normalised
  // (okx::normalizeTicker); rows without a symbol are left out.
  QCoro::Task<ValueList> fetchTickerList(QString instType);

  // --- Public sockets (okx_service_market_streams.cpp), each under its key
  // in WebSocketService with the address of OKX's row.

  // The ticker sockets subscribe every ticker after each (re)connection,
  // in frames of kTickerBatchSize ids kTickerPauseMs apart.
  QCoro::Task<void> connectMarketWs() override;
  QCoro::Task<void> connectFuturesWs() override;
  QCoro::Task<void> connectKlineWs(OnConnected onConnected) override;
  QCoro::Task<void> connectFuturesKlineWs(OnConnected onConnected) override;
  std::shared_ptr<WebSocketFrameStream> marketStream() override;
  std::shared_ptr<WebSocketFrameStream> futuresStream() override;
  std::shared_ptr<WebSocketFrameStream> kLineStream() override;
  std::shared_ptr<WebSocketFrameStream> futuresKlineStream() override;
  // Nothing is sent while the socket does not exist.
  QCoro::Task<void> sendKline(Value payload) override;
  QCoro::Task<void> sendFuturesKline(Value payload) override;
  QCoro::Task<void> closeSpotWs() override;
  QCoro::Task<void> closeFuturesWs() override;
  QCoro::Task<void> closeKlineWs() override;
  QCoro::Task<void> closeFuturesKlineWs() override;

  // {"op", "args": [{"channel", "instId"}]}; the id follows the settings'
  // market mode, not the socket the frame goes to. The request id is not
  // used. An interval without an OKX bar gives null: the hub then counts
  // the interval as one OKX cannot stream.
  Value buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildAggTradeSubscribe(const QString& requestId, const QString& symbol) override;
  Value buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) override;
  // The "books" channel, sent on the candle socket of the market type.
  QCoro::Task<void> depthSubscribe(QString mode, QString symbol, QString marketType) override;
  QCoro::Task<void> depthUnsubscribe(QString mode, QString symbol, QString marketType) override;

  // The instrument ids whose tickers a ticker socket subscribes: the OKX
  // rows of the settings' spot or futures catalog, else the exchange's own
  // ticker list; empty ids dropped, the first of repeats kept.
  QCoro::Task<QStringList> resolveSpotInstIds();
  QCoro::Task<QStringList> resolveFuturesInstIds();
  // Sends the ids on the socket key in frames of kTickerBatchSize, waiting
  // kTickerPauseMs on the scheduler between frames.
  static QCoro::Task<void> sendTickerBatches(QStringList instIds, QString wsKey);

  // The keys of the service's sockets in WebSocketService.
  static inline const QString kSpotMarketWsKey = QStringLiteral("OKX_market");
  static inline const QString kSpotKlineWsKey = QStringLiteral("OKX_kline");
  static inline const QString kFuturesMarketWsKey = QStringLiteral("OKX_futures_usdt");
  static inline const QString kFuturesKlineWsKey = QStringLiteral("OKX_futures_kline_usdt");

  static constexpr int kTickerBatchSize = 20;
  static constexpr qint64 kTickerPauseMs = 100;
  static constexpr int kDefaultCandleLimit = 200;

 private:
  QCoro::Task<QStringList> resolveTickerInstIds(bool futures);
  // The connect callback of a ticker socket; it outlives no service.
  static QCoro::Task<void> subscribeTickers(OkxService* self, LifetimeGuard guard, bool futures);
  static QCoro::Task<void> sendDepthFrame(QString op, QString symbol, QString mode, QString marketType);

  Lifetime lifetime_;
};

}  // namespace kw
