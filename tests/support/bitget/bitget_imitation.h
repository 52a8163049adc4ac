#pragma once

#include "support/bitget/bitget_order_book.h"
#include "support/loopback_http_server.h"
#include "support/loopback_websocket_server.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// Bitget on 127.0.0.1: a REST server and a WebSocket server (the loopback
// peers) speaking Bitget v2's documented public formats, with its own clock
// and API-key table. It holds no behaviour of the terminal.
//
//   BitgetImitation bitget;
//   ScopedEnv env(bitget.endpointEnvironment());      // KWELT_ENDPOINT_BITGET_*
//   bitget.setCandles("USDT-FUTURES", "BTCUSDT", "1m", {{...}});
//   bitget.addKey("key", "secret", "phrase");          // signed requests verify
//   bitget.setSkew(2'000);                              // its clock 2 s ahead
//   bitget.pushCandle("USDT-FUTURES", "candle1m", "BTCUSDT", candle);
//
// REST answers {"code": "00000", "msg": "success", "requestTime", "data"}:
// GET "/api/v2/public/time" (counted), "/api/v2/spot/market/tickers",
// "/api/v2/mix/market/tickers" (productType), "/api/v2/spot/market/candles"
// and "/api/v2/mix/market/candles" (symbol, granularity, limit; the mix one
// productType too), "/api/v2/spot/market/orderbook" and
// "/api/v2/mix/market/merge-depth", and the instrument lists
// "/api/v2/spot/public/symbols" and "/api/v2/mix/market/contracts"
// (productType; symbol narrows either). A bad parameter answers HTTP 400
// with Bitget's {"code", "msg"}.
//
// Signed requests: a request that carries "ACCESS-KEY", or one to a path
// scripted with answerSigned(), is checked as Bitget does: a known key
// (else 40006), its passphrase (else 40012), "ACCESS-TIMESTAMP" within 30 s
// of the imitation's clock either way (else 40008 "Request timestamp
// expired"), and "ACCESS-SIGN" the Base64 HMAC-SHA256 under the key's
// secret of timestamp + METHOD + path + ("?" + query, as received) + body
// as received (else 40009); all HTTP 400. A verified request to a scripted
// path gets the script's answers in order, the last repeating.
//
// Sockets on "/v2/ws/public": {"op": "subscribe" | "unsubscribe", "args":
// [{"instType", "channel", "instId"}]} answered per argument with
// {"event", "arg"}, or {"event": "error", "arg", "code", "msg"} for an
// argument it does not know; the text "ping" is answered "pong". Pushes
// happen only when the test calls push*() and reach the connections
// subscribed to that argument, as {"action", "arg", "data", "ts"}.
//
// The clock is kw::clock() (the manual one in tests) plus setSkew().
namespace kw::test {

// One candle row as Bitget writes it: [ts, open, high, low, close,
// baseVolume, usdtVolume, quoteVolume], every element text.
struct BitgetCandle {
  qint64 openTime = 0;
  QString open, high, low, close, baseVolume;
  QString quoteVolume = QStringLiteral("0");
};

// One ticker row; every field is written when not empty.
struct BitgetTicker {
  QString symbol, lastPr, open24h, high24h, low24h, change24h, baseVolume, quoteVolume;
};

using BitgetLevels = QList<std::pair<QString, QString>>;  // price, size

// One instrument of the public lists: "/api/v2/spot/public/symbols" writes
// pricePlace as "pricePrecision", volumePlace as "quantityPrecision" and
// minTradeNum as "minTradeAmount"; "/api/v2/mix/market/contracts" writes
// them under their own names, with priceEndStep, sizeMultiplier and the
// levers. An empty status is "online" for spot, "normal" for a contract.
struct BitgetInstrument {
  QString instType;  // "SPOT", "USDT-FUTURES", "USDC-FUTURES", "COIN-FUTURES"
  QString symbol, baseCoin, quoteCoin;
  int pricePlace = 2;
  int volumePlace = 4;
  QString priceEndStep = QStringLiteral("1");
  QString sizeMultiplier = QStringLiteral("0.0001");
  QString minTradeNum = QStringLiteral("0.0001");
  QString minTradeUSDT = QStringLiteral("5");
  QString maxLever = QStringLiteral("125");
  QString status;
};

struct BitgetBook {
  BitgetLevels bids, asks;  // sent in the order given
  qint64 ts = 0;
};

// A request that reached the signed checks (the key itself is not kept).
struct BitgetSignedCall {
  QByteArray method;
  QString path;
  QByteArray rawQuery;
  QByteArray body;
  QByteArray timestamp;
  QByteArray locale;
  bool verified = false;
  QString code;  // Bitget's refusal code, empty when verified
};

class BitgetImitation : public QObject {
  Q_OBJECT

 public:
  explicit BitgetImitation(QObject* parent = nullptr);
  ~BitgetImitation() override;

  LoopbackHttpServer& http() { return http_; }
  LoopbackWebSocketServer& sockets() { return sockets_; }

  // KWELT_ENDPOINT_BITGET_<KEY> of every REST and public socket key.
  std::vector<std::pair<const char*, QByteArray>> endpointEnvironment() const;
  QString restBase() const;

  qint64 serverTime() const;
  void setSkew(qint64 ms) { skew_ = ms; }
  int timeRequests() const { return timeRequests_; }

  // Market data by instType ("SPOT", "USDT-FUTURES", ...), symbol and
  // Bitget's granularity ("1min" spot, "1m" futures, ...).
  void setCandles(const QString& instType, const QString& symbol, const QString& granularity,
                  QList<BitgetCandle> rows);
  void setBook(const QString& instType, const QString& symbol, BitgetBook book);
  void setTickers(const QString& instType, QList<BitgetTicker> rows);
  // The instrument lists (bitget_imitation_instruments.cpp): the table
  // replaced whole; it starts as defaultInstruments(), which holds BTCUSDT
  // and ETHUSDT spot and USDT futures (ETHUSDT's tick 0.05), BTCUSD coin
  // futures, BTCPERP USDC futures, and LUNAUSDT halted in spot ("halt") and
  // in USDT futures ("maintain").
  void setInstruments(QList<BitgetInstrument> rows) { instruments_ = std::move(rows); }
  const QList<BitgetInstrument>& instruments() const { return instruments_; }
  static QList<BitgetInstrument> defaultInstruments();

  // Signed requests.
  void addKey(const QByteArray& apiKey, const QByteArray& secret, const QByteArray& passphrase);
  void answerSigned(const QByteArray& method, const QString& path, QList<HttpAnswer> answers);
  const QList<BitgetSignedCall>& signedCalls() const { return signedCalls_; }
  // The worked pre-hash text of a request: what Bitget signs.
  static QByteArray preHash(const QByteArray& timestamp, const QByteArray& method, const QString& path,
                            const QByteArray& rawQuery, const QByteArray& body);
  static QByteArray sign(const QByteArray& preHash, const QByteArray& secret);

  // The orders of every key (support/bitget/bitget_order_book.h).
  BitgetOrderBook& orders() { return orders_; }
  // Futures refusals as Bitget words them: a key in one-way mode refuses
  // hedge-form orders (those with "tradeSide") with 40774; a symbol with a
  // size scale refuses a size with more decimals, naming "checkScale=".
  void setOneWayMode(const QByteArray& apiKey, bool oneWay = true) { oneWayKeys_[apiKey] = oneWay; }
  void setSizeScale(const QString& symbol, int scale) { sizeScales_[symbol] = scale; }
  // A plan cancel is answered as accepted while the order stays pending
  // (the exchange slow to drop it), for the next `times` plan cancels.
  void keepCancelledPlansPending(int times = 1) { plansKeptPending_ = times; }
  // The records a futures list path answers for a product type (history
  // orders, positions, closed positions, the account configuration):
  // "/api/v2/mix/position/all-position" and "/api/v2/mix/account/account"
  // answer them as "data", the others inside {"entrustedList" | "list"}.
  void setFuturesRecords(const QString& path, const QString& productType, QByteArray recordsJson) {
    futuresRecords_[{path, productType}] = std::move(recordsJson);
  }
  // Bitget's acceptance {"code": "00000", "msg": "success", "requestTime",
  // "data"} around data's JSON text.
  HttpAnswer ok(const QByteArray& data) const;

  // Faults: the next `times` requests to `path` get `answer`
  // (HttpAnswer::dropped(), malformed(), of(503), tooManyRequests(), ...).
  void failNext(const QString& path, HttpAnswer answer, int times = 1);
  static HttpAnswer error(int status, const QString& code, const QString& msg);
  // 429 with Bitget's code 429 "Too Many Requests".
  static HttpAnswer tooManyRequests();
  // The time endpoint's answer with "data" {} and no "requestTime".
  static HttpAnswer timeWithoutServerTime();

  // Sockets. The arguments a connection is subscribed to, as
  // "instType/channel/instId", in subscription order (-1: the latest).
  QStringList subscriptions(int connection = -1) const;
  // The instruments of its "ticker" subscriptions.
  int tickerInstruments(int connection) const;
  // Open connections subscribed to any argument.
  QList<int> openConnections() const;
  // Each returns the number of connections the push went to.
  int pushCandle(const QString& instType, const QString& channel, const QString& instId, const BitgetCandle& candle,
                 const QString& action = QStringLiteral("update"));
  int pushTrade(const QString& instType, const QString& instId, const QString& price, const QString& size,
                const QString& side, qint64 ts);
  int pushBooks(const QString& instType, const QString& instId, const BitgetBook& book,
                const QString& action = QStringLiteral("snapshot"));
  // A ticker push of every row set for instType to the connections
  // subscribed to its ticker.
  int pushTickers(const QString& instType);
  // A text frame as it is (malformed ones too) to every open connection.
  int pushRaw(const QByteArray& text);
  // Ends every open socket, with a close frame or without.
  int dropSockets(bool withCloseFrame);

  // The parts of Bitget beside the public one (bitget_imitation_private.h,
  // ...) take frames and signed requests before the public part: a frame
  // handler answers a frame it knows and says so; a signed handler answers a
  // verified request it serves. A scripted path (answerSigned) goes first.
  using FrameHandler = std::function<bool(int connection, const QByteArray& text)>;
  using SignedHandler = std::function<std::optional<HttpAnswer>(const RecordedRequest& request)>;
  void addFrameHandler(FrameHandler handler) { frameHandlers_.push_back(std::move(handler)); }
  void addSignedHandler(SignedHandler handler) { signedHandlers_.push_back(std::move(handler)); }
  // Spot refusals of the spot order routes (bitget_imitation_spot.cpp): a
  // size with more decimals than sizeScale answers 40808 with
  // "checkScale=<sizeScale>"; a limit price above maxPrice answers 41118.
  void setSpotRules(const QString& symbol, int sizeScale, const QString& maxPrice = {});

  // --- TP/SL changes (bitget_imitation_tpsl.cpp), as Bitget's modify paths
  // take them: a change that lacks what Bitget requires of it (symbol,
  // productType, marginCoin; modify-tpsl-order also triggerPrice) answers
  // 400172, and a modify-order that names one preset leg alone (no price
  // or size) drops the other. triggerPlan() fills a live plan order on
  // demand: it is "executed" and leaves the pending lists.
  static std::optional<HttpAnswer> modifyRefusal(const QString& path, const QJsonObject& body);
  static void applyPresetLegs(BitgetOrder& order, const QJsonObject& body);
  bool triggerPlan(const QByteArray& apiKey, const QString& orderId);
  // The plan list rows of the book's live (else ended) plan orders, narrowed
  // by the query's productType, planType, orderId and clientOid: the
  // pending list, and the plan history of a product type the test set no
  // records for.
  QJsonArray planRows(const QByteArray& apiKey, const RecordedRequest& request, bool live);
  // --- Order changes (bitget_imitation_modify.cpp). "modify-order" with a
  // new price or size cancels the order and places its successor under
  // "newClientOid" (which it then requires), answering the new orderId; a
  // change of the preset TP/SL alone changes the order in place.
  // An open order of the key filled by `size` (its whole rest when empty):
  // "partially_filled" while some is left, else "filled".
  void fill(const QByteArray& apiKey, BitgetOrderKind kind, const QString& orderId, const QString& size = {});
  // The next `times` spot cancel-replaces cancel the old order and then
  // refuse the new one ("success": "failure", "msg": Insufficient balance).
  void refuseNextReplacements(int times = 1) { replacementRefusals_ = times; }

  // The key table: whether a key is known, its secret and passphrase.
  bool knowsKey(const QByteArray& apiKey) const { return keys_.count(apiKey) > 0; }
  QByteArray secretOf(const QByteArray& apiKey) const;
  QByteArray passphraseOf(const QByteArray& apiKey) const;

 private:
  std::vector<FrameHandler> frameHandlers_;
  std::vector<SignedHandler> signedHandlers_;

  struct Connection {
    bool open = true;
    QStringList args;  // "instType/channel/instId"
  };
  struct Key {
    QByteArray secret, passphrase;
  };
  struct Script {
    QList<HttpAnswer> answers;
    qsizetype next = 0;
  };

  HttpAnswer answerRequest(const RecordedRequest& request);
  std::optional<HttpAnswer> verifySigned(const RecordedRequest& request);
  HttpAnswer tickers(const QString& instType) const;
  HttpAnswer candles(const QString& instType, const RecordedRequest& request) const;
  HttpAnswer book(const QString& instType, const RecordedRequest& request) const;
  HttpAnswer instrumentList(const RecordedRequest& request) const;
  void receive(int index);
  // The signed futures order paths (bitget_imitation_futures.cpp).
  void addFuturesRoutes();
  // The signed spot order paths (bitget_imitation_spot.cpp).
  void addSpotRoutes();
  // "modify-order" as Bitget changes a price or size (bitget_imitation_modify.cpp).
  void addModifyRoutes();
  struct SpotRule {
    int sizeScale = -1;
    QString maxPrice;
  };
  std::map<QString, SpotRule> spotRules_;
  int push(const QString& argKey, const QJsonObject& arg, const QByteArray& action, const QByteArray& data);

  LoopbackHttpServer http_;
  LoopbackWebSocketServer sockets_;
  qint64 skew_ = 0;
  int timeRequests_ = 0;
  struct CandleSeries {
    QString granularity;
    QList<QByteArray> rowTexts;
    QByteArray allRows;  // the answer that holds every row
  };
  std::map<std::pair<QString, QString>, QList<CandleSeries>> candles_;  // instType, symbol
  std::map<std::pair<QString, QString>, BitgetBook> books_;
  std::map<QString, QList<BitgetTicker>> tickers_;
  QList<BitgetInstrument> instruments_ = defaultInstruments();
  std::map<QByteArray, Key> keys_;
  std::map<std::pair<QByteArray, QString>, Script> signedScripts_;
  std::map<QString, std::pair<HttpAnswer, int>> faults_;
  QList<BitgetSignedCall> signedCalls_;
  BitgetOrderBook orders_;
  std::map<QByteArray, bool> oneWayKeys_;
  std::map<QString, int> sizeScales_;
  std::map<std::pair<QString, QString>, QByteArray> futuresRecords_;
  int plansKeptPending_ = 0;
  int replacementRefusals_ = 0;
  std::map<int, Connection> connections_;
};

}  // namespace kw::test
