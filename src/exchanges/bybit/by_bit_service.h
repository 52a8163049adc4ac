#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/transport/http_service_response.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kw {

// The ByBit exchange adapter: Bybit v5 public market data (tickers, candles,
// books and the four public sockets) and the signed request frame. Account
// members still answer "not available" through the base, so the router and
// the user-data sessions treat Bybit accounts as not reachable.
class ByBitService : public UnavailableTradePlatformService {
 public:
  ByBitService() : UnavailableTradePlatformService(QStringLiteral("ByBit"), QStringLiteral("_bybit")) {}
  static ByBitService& to() { return find<ByBitService>(); }

  // The pending ticker batches end with the service; the sockets stay with
  // WebSocketService until the hub closes them.
  void onClose() override;

  // --- Public market data (bybit_service_market_data.cpp), unsigned, on
  // "spot_http" for every category. A failure prints its line and gives the
  // empty result; only a missing exchange-table key raises.

  // Category by bybit::klineCategory; limit 200 unless positive; start and
  // end only when positive. Candles oldest first; an interval without a
  // Bybit code asks nothing and gives none.
  QCoro::Task<std::vector<KLineEntity>> fetchKline(QString symbol, QString interval, int limit, QString mode,
                                                   QString marketType, std::optional<qint64> startTime,
                                                   std::optional<qint64> endTime) override;
  // 100 levels a side, sorted; the update id is the answer's "u".
  QCoro::Task<std::optional<DepthBookModel>> getDepth(QString mode, QString symbol, QString marketType) override;
  // "Spot": the spot rows; otherwise linear, then inverse (one after the
  // other). Rows in bybit::normalizeTicker's form.
  QCoro::Task<ValueList> getMarketPrice() override;
  // One category's rows in the exchange's order; empty on any failure.
  QCoro::Task<ValueList> fetchTickerList(QString category);

  // --- Public sockets (bybit_service_market_streams.cpp), each under its key
  // in WebSocketService with the address of the data source's table row.

  // The ticker sockets subscribe "tickers.<symbol>" after every connect,
  // reconnects included, in batches (bybit::tickerBatchSize) kTickerBatchPauseMs
  // apart. The futures sockets reach the inverse endpoint when the futures
  // chart list is all coin-margined, else the linear one.
  QCoro::Task<void> connectMarketWs() override;
  QCoro::Task<void> connectFuturesWs() override;
  QCoro::Task<void> connectKlineWs(OnConnected onConnected) override;
  QCoro::Task<void> connectFuturesKlineWs(OnConnected onConnected) override;
  std::shared_ptr<WebSocketFrameStream> marketStream() override;
  std::shared_ptr<WebSocketFrameStream> futuresStream() override;
  std::shared_ptr<WebSocketFrameStream> kLineStream() override;
  std::shared_ptr<WebSocketFrameStream> futuresKlineStream() override;
  // The hub's frame rewritten into Bybit's form (bybit::toBybitFrame);
  // nothing is sent while the socket does not exist.
  QCoro::Task<void> sendKline(Value payload) override;
  QCoro::Task<void> sendFuturesKline(Value payload) override;
  QCoro::Task<void> closeSpotWs() override;
  QCoro::Task<void> closeFuturesWs() override;
  QCoro::Task<void> closeKlineWs() override;
  QCoro::Task<void> closeFuturesKlineWs() override;

  // {"method", "params": [topic], "id"}: "kline.<code>.<SYMBOL>" and
  // "publicTrade.<SYMBOL>". A candle frame of an interval without a Bybit
  // code is null, which the hub reads as "cannot stream".
  Value buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildAggTradeSubscribe(const QString& requestId, const QString& symbol) override;
  Value buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) override;
  // "orderbook.50.<SYMBOL>" without an id, on the futures candle socket for
  // "Futures", else on the spot one.
  QCoro::Task<void> depthSubscribe(QString mode, QString symbol, QString marketType) override;
  QCoro::Task<void> depthUnsubscribe(QString mode, QString symbol, QString marketType) override;

  // The ticker symbols a socket subscribes: the catalog's ByBit rows of the
  // type ("SPOT" or "FUTURES"), else the exchange's ticker lists of the
  // socket's categories; trimmed, upper-cased, no blanks or repeats.
  QCoro::Task<QStringList> resolveTickerSymbols(bool futures, QStringList categories);

  // --- Signed requests (bybit_service_signed_requests.cpp) on the base's
  // scheme, host and port ("spot_http"; its path is dropped), with the five
  // X-BAPI headers. The query or JSON body is written once and exactly those
  // bytes are sent and signed. HttpService's answer or failure as is; only a
  // missing table key raises before anything is sent.
  QCoro::Task<HttpServiceResponse<Value>> signedGet(SecretText apiKey, SecretText apiSecret, QString path,
                                                    ValueMap query);
  QCoro::Task<HttpServiceResponse<Value>> signedPost(SecretText apiKey, SecretText apiSecret, Value body, QString path);

  static inline const QString kSpotMarketWsKey = QStringLiteral("ByBit_market");
  static inline const QString kSpotKlineWsKey = QStringLiteral("ByBit_kline");
  static inline const QString kFuturesMarketWsKey = QStringLiteral("ByBit_futures_usdt");
  static inline const QString kFuturesKlineWsKey = QStringLiteral("ByBit_futures_kline_usdt");
  static constexpr qint64 kTickerBatchPauseMs = 80;

 private:
  // Subscribes the socket's ticker topics in batches; ends quietly when the
  // service closes between them.
  QCoro::Task<void> subscribeTickers(QString key, bool futures);
  QCoro::Task<void> sendDepthFrame(QString method, QString symbol, QString marketType);

  Lifetime lifetime_;
};

}  // namespace kw
