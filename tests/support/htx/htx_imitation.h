#pragma once

#include "support/loopback_http_server.h"
#include "support/loopback_websocket_server.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// HTX on 127.0.0.1: a REST server and a WebSocket server (the loopback
// peers) speaking HTX's documented public formats, with its own clock and
// API-key table. It holds no behaviour of the terminal.
//
//   HtxImitation htx;
//   ScopedEnv env(htx.endpointEnvironment());       // KWELT_ENDPOINT_HTX_*
//   htx.setCandles(HtxMarket::spot, "btcusdt", "1min", {{...}});
//   htx.addKey("key", "secret");                     // signed requests verify
//   htx.pushKline("market.btcusdt.kline.1min", candle);
//
// REST, {"status": "ok", "ch", "ts", "data" | "tick" | "ticks"}: spot
// "/market/history/kline" (symbol, period, size), "/market/depth" (symbol,
// type), "/market/tickers"; USDT swaps under "/linear-swap-ex/market/" and
// coin-margined ones under "/swap-ex/market/" ("history/kline" with
// contract_code, period, size; "depth" with contract_code, type;
// "detail/batch_merged"); "/v1/common/timestamp" from the imitation's
// clock (counted). The instrument lists from the rules table below:
// "/v1/settings/common/market-symbols" {"status": "ok", "data": [{"symbol",
// "state", "bc", "qc", "pp", "ap", "vp", "minoa", "maxoa", "minov",
// "lominoa", "lomaxoa", "at", ...}], "ts", "full": 1} (all symbols, or those
// of "symbols", comma-separated) and "/linear-swap-api/v1/swap_contract_info"
// {"status": "ok", "data": [{"symbol", "contract_code", "contract_size",
// "price_tick", "contract_status", "business_type", "pair", ...}], "ts"} of
// the "business_type" asked ("swap" unless "futures" or "all"). Candle rows go newest first, "id" in seconds. A bad
// parameter answers {"status": "error", "err-code", "err-msg"}.
//
// Signed requests: one that carries "Signature", or one to a path scripted
// with answerSigned(), is checked as HTX does: the four authentication
// parameters present, "SignatureMethod" "HmacSHA256" and "SignatureVersion"
// "2", a known AccessKeyId, "Timestamp" (UTC "yyyy-MM-ddTHH:mm:ss") within
// 5 minutes of the imitation's clock, and "Signature" the Base64
// HMAC-SHA256 under the key's secret of METHOD, host, path and the pairs
// other than "Signature" sorted by name, as received. A refusal is HTTP 200
// {"status": "error", "err-code": "api-signature-not-valid", "err-msg"}. A
// verified request to a scripted path gets the script's answers in order,
// the last repeating.
//
// Sockets on "/ws" (spot) and "/linear-swap-ws" (USDT swaps), every frame
// it sends gzip-compressed: {"sub" | "unsub": topic, "id"} answered
// {"id", "status": "ok", "subbed" | "unsubbed", "ts"}, an unknown topic
// {"id", "status": "error", "err-code": "bad-request", "err-msg", "ts"};
// pushes {"ch", "ts", "tick"} reach only connections subscribed to the
// topic. ping() sends {"ping": ts} and closes a connection that left two
// pings unanswered; {"pong": ts} answers one.
//
// The clock is kw::clock() (the manual one in tests) plus setSkew().
namespace kw::test {

enum class HtxMarket { spot, usdtSwap, coinSwap };

// One candle row as HTX writes it.
struct HtxCandle {
  qint64 id = 0;  // open time in seconds
  double open = 0, high = 0, low = 0, close = 0, amount = 0, vol = 0;
};

// One ticker row: "symbol" for spot, "contract_code" for swaps; numbers as
// HTX writes them (spot numbers, swap texts).
struct HtxTicker {
  QString symbol;
  double open = 0, high = 0, low = 0, close = 0, amount = 0, vol = 0;
};

using HtxLevels = QList<std::pair<double, double>>;  // price, size

struct HtxBook {
  HtxLevels bids, asks;  // sent in the order given
  qint64 ts = 0;         // 0 leaves "ts" out of the tick
};

// One spot symbol of the rules table, HTX's symbol ("btcusdt").
struct HtxSpotSymbol {
  QString symbol, base, quote;
  QString state = QStringLiteral("online");
  int pricePrecision = 2, amountPrecision = 6, valuePrecision = 8;
  double minOrderAmount = 0.0001, maxOrderAmount = 1000, minOrderValue = 5;
};

// One contract of the rules table ("BTC-USDT", or "BTC-USDT-211231" with
// business "futures").
struct HtxSwapContract {
  QString contractCode;
  double contractSize = 0.001, priceTick = 0.1;
  int status = 1;  // 1 listing, 3 suspended, ...
  QString business = QStringLiteral("swap");
};

// A request that reached the signed checks (the key itself is not kept).
struct HtxSignedCall {
  QByteArray method;
  QString path;
  QByteArray rawQuery;
  QByteArray body;
  bool verified = false;
  QString reason;  // the refusal's err-msg, empty when verified
};

class HtxImitation : public QObject {
  Q_OBJECT

 public:
  explicit HtxImitation(QObject* parent = nullptr);
  ~HtxImitation() override;

  LoopbackHttpServer& http() { return http_; }
  LoopbackWebSocketServer& sockets() { return sockets_; }

  // KWELT_ENDPOINT_HTX_<KEY> of every REST and market socket key.
  std::vector<std::pair<const char*, QByteArray>> endpointEnvironment() const;
  QString restBase() const;

  qint64 serverTime() const;
  void setSkew(qint64 ms) { skew_ = ms; }
  int timeRequests() const { return timeRequests_; }

  // Market data by market, HTX's symbol ("btcusdt", "BTC-USDT", "BTC-USD")
  // and period ("1min", "60min", ...). Candle rows are kept oldest first.
  void setCandles(HtxMarket market, const QString& symbol, const QString& period, QList<HtxCandle> rows);
  void setBook(HtxMarket market, const QString& symbol, HtxBook book);
  void setTickers(HtxMarket market, QList<HtxTicker> rows);

  // The rules table, at first: spot btcusdt (price 2 decimals, amount 6,
  // least 5 USDT) and ethusdt (2, 4) online, lunausdt suspended; swaps
  // BTC-USDT (0.001 BTC a contract, tick 0.1) and ETH-USDT (0.01, 0.01)
  // listed, LUNA-USDT suspended, and the delivery future BTC-USDT-211231.
  void setSpotSymbols(QList<HtxSpotSymbol> rows) { spotSymbols_ = std::move(rows); }
  void setSwapContracts(QList<HtxSwapContract> rows) { swapContracts_ = std::move(rows); }
  const QList<HtxSpotSymbol>& spotSymbols() const { return spotSymbols_; }
  const QList<HtxSwapContract>& swapContracts() const { return swapContracts_; }

  // Signed requests.
  void addKey(const QByteArray& accessKey, const QByteArray& secret);
  void answerSigned(const QByteArray& method, const QString& path, QList<HttpAnswer> answers);
  const QList<HtxSignedCall>& signedCalls() const { return signedCalls_; }
  // Where a verified request to a path without a script goes first (the
  // account and order book of htx_imitation_orders.h); none falls through.
  // answerSigned(method, path, {}) hands a scripted path back to them.
  using SignedRoutes = std::function<std::optional<HttpAnswer>(const RecordedRequest&)>;
  void setSignedRoutes(SignedRoutes routes) { signedRoutes_ = std::move(routes); }
  // Where the frames of "/linear-swap-trade" go (htx_imitation_orders.h),
  // decoded; sendFrame answers gzip-compressed, as HTX does.
  using TradeRoute = std::function<void(int connection, const QByteArray& text)>;
  void setTradeRoute(TradeRoute route) { tradeRoute_ = std::move(route); }
  // Where the frames of another private socket path go (the user sockets
  // of htx_imitation_user.h), decoded.
  void setSocketRoute(const QString& path, TradeRoute route) { socketRoutes_[path] = std::move(route); }
  void sendFrame(int connection, const QByteArray& json);
  // The spot side (htx_imitation_spot.h): the frames of "/ws/trade", and
  // signed REST the routes above leave (none falls through).
  void setSpotTradeRoute(TradeRoute route) { spotTradeRoute_ = std::move(route); }
  void setSpotSignedRoutes(SignedRoutes routes) { spotSignedRoutes_ = std::move(routes); }
  std::optional<QByteArray> secretOf(const QByteArray& accessKey) const;
  // The text HTX signs, from a query as received: the pairs other than
  // "Signature", sorted by name, joined with "&" as they came.
  static QByteArray preSignText(const QByteArray& method, const QByteArray& host, const QString& path,
                                const QByteArray& rawQuery);
  static QByteArray sign(const QByteArray& text, const QByteArray& secret);

  // Faults: the next `times` requests to `path` get `answer`
  // (HttpAnswer::dropped(), malformed(), of(503), ...).
  void failNext(const QString& path, HttpAnswer answer, int times = 1);
  static HttpAnswer error(const QString& code, const QString& msg, int status = 200);
  // The next request to `path` is handled as usual (an order placed, a
  // cancel done), then answered with what `spoil` makes of the answer
  // (HttpAnswer::dropped(), truncated(answer.body), held(), ...).
  using Spoil = std::function<HttpAnswer(const HttpAnswer& handled)>;
  void spoilNextAnswer(const QString& path, Spoil spoil) { spoils_[path] = std::move(spoil); }

  // Sockets. The topics a connection is subscribed to, in subscription
  // order (-1: the latest connection).
  QStringList subscriptions(int connection = -1) const;
  // Open connections on a path ("/ws", "/linear-swap-ws").
  QList<int> openConnections(const QString& path) const;
  // What a connection sent, decoded, in order; the ms of the imitation's
  // clock at which each frame arrived.
  QList<QByteArray> receivedTexts(int connection) const;
  const QList<std::pair<int, qint64>>& arrivals() const { return arrivals_; }
  // Each returns the number of connections the push went to.
  int pushKline(const QString& topic, const HtxCandle& candle);
  int pushTrade(const QString& topic, double price, double amount, const QString& direction, qint64 ts);
  int pushDepth(const QString& topic, const HtxBook& book);
  int pushDetail(const QString& topic, const HtxTicker& ticker);
  // Bytes as they are to every open connection: broken gzip, text frames.
  int pushBinary(const QByteArray& bytes);
  int pushText(const QByteArray& text);
  // {"ping": ts} to every open connection; one that left two pings
  // unanswered is closed first. Returns the pings sent.
  int ping();
  int unansweredPings(int connection) const;
  // Ends every open socket, with a close frame or without.
  int dropSockets(bool withCloseFrame);

 private:
  struct Connection {
    bool open = true;
    QString path;
    QStringList topics;
    QList<QByteArray> received;
    QList<qint64> pendingPings;
  };
  struct Script {
    QList<HttpAnswer> answers;
    qsizetype next = 0;
  };
  struct CandleSeries {
    QString period;
    QList<QByteArray> rowTexts;  // newest first
  };

  HttpAnswer answerRequest(const RecordedRequest& request);
  HttpAnswer handleRequest(const RecordedRequest& request);
  std::optional<HttpAnswer> verifySigned(const RecordedRequest& request);
  HttpAnswer ok(const QByteArray& member, const QByteArray& value, const QByteArray& ch = {}) const;
  HttpAnswer candles(HtxMarket market, const RecordedRequest& request) const;
  HttpAnswer book(HtxMarket market, const RecordedRequest& request) const;
  HttpAnswer tickers(HtxMarket market) const;
  HttpAnswer marketSymbols(const RecordedRequest& request) const;
  HttpAnswer contractInfo(const RecordedRequest& request) const;
  void receive(int index);
  bool knownTopic(const QString& path, const QString& topic) const;
  int push(const QString& topic, const QByteArray& tick);

  LoopbackHttpServer http_;
  LoopbackWebSocketServer sockets_;
  qint64 skew_ = 0;
  int timeRequests_ = 0;
  std::map<std::pair<HtxMarket, QString>, QList<CandleSeries>> candles_;
  std::map<std::pair<HtxMarket, QString>, HtxBook> books_;
  std::map<HtxMarket, QList<HtxTicker>> tickers_;
  QList<HtxSpotSymbol> spotSymbols_;
  QList<HtxSwapContract> swapContracts_;
  std::map<QByteArray, QByteArray> keys_;
  std::map<std::pair<QByteArray, QString>, Script> signedScripts_;
  std::map<QString, std::pair<HttpAnswer, int>> faults_;
  std::map<QString, Spoil> spoils_;
  QList<HtxSignedCall> signedCalls_;
  SignedRoutes signedRoutes_;
  TradeRoute tradeRoute_;
  std::map<QString, TradeRoute> socketRoutes_;
  TradeRoute spotTradeRoute_;
  SignedRoutes spotSignedRoutes_;
  std::map<int, Connection> connections_;
  QList<std::pair<int, qint64>> arrivals_;
};

}  // namespace kw::test
