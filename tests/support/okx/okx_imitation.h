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

// OKX v5 on 127.0.0.1: a REST server and a WebSocket server (the loopback
// peers) answering in OKX's documented public formats, with its own clock
// and API-key table. It holds no behaviour of the terminal.
//
//   OkxImitation okx;
//   ScopedEnv env(okx.endpointEnvironment());        // KWELT_ENDPOINT_OKX_*
//   okx.setCandles("BTC-USDT-SWAP", "1H", {{...}});
//   okx.addKey("key", "secret", "passphrase");       // signed requests verify
//   ... the terminal talks to OKX ...
//   EXPECT_TRUE(okx.signedCalls().back().verified);
//   okx.pushCandle("BTC-USDT", "1m", candle);         // to subscribers
//   okx.failNext("/api/v5/market/books", OkxImitation::tooManyRequests());
//
// REST under "/api/v5/", every answer in the {"code","msg","data"} envelope:
// "market/history-candles" (instId, bar, limit up to 100, after, before;
// rows newest first), "market/books" (instId, sz up to 400; levels
// [px, sz, "0", count]), "market/tickers" (instType SPOT or SWAP) and
// "public/instruments" (instType SPOT, MARGIN, SWAP, FUTURES or OPTION, the
// whole list in one answer; the rules table below, SPOT and SWAP set). Any
// other path is signed: it needs the four "OK-ACCESS-*" headers of a known
// key (50103, 50104, 50106, 50107 when one is missing, 50111 for an unknown
// key, 50105 for a wrong passphrase), a timestamp in OKX's ISO form
// (50112) within 30 s of the imitation's clock (50102) and the Base64
// HMAC-SHA256 of timestamp + method + path, "?" and the query as received,
// + body as received (50113); those refusals are HTTP 401. A verified
// request gets what answerSignedFor() or answerSigned() scripted, else 404.
//
// Sockets: "/ws/v5/public" and "/ws/v5/business" take {"op": "subscribe" |
// "unsubscribe", "args": [{"channel", "instId"}, ...]} and acknowledge each
// arg with {"event", "arg", "connId"}; a channel the socket does not serve
// gets {"event": "error", "code": "60018"}, a frame that is no request
// "60012". The text "ping" is answered "pong". Pushes happen only when the
// test calls push*() and reach only the open connections subscribed to
// that channel and instrument. The public socket serves tickers, trades and
// the books; the business socket candles, trades and the books (the
// terminal reads the books on its candle sockets).
namespace kw::test {

enum class OkxSocket { Public, Business, Private };

// One candle: [ts, o, h, l, c, vol, volCcy, volCcyQuote, confirm].
struct OkxCandle {
  qint64 ts = 0;
  QString open, high, low, close, volume;
  QString confirm = QStringLiteral("0");
};

using OkxLevels = QList<std::pair<QString, QString>>;  // price, size

struct OkxBook {
  OkxLevels bids, asks;  // sent in the order given
  qint64 ts = 0;
};

struct OkxTicker {
  QString instId, last, open24h, high24h, low24h, vol24h, volCcy24h;
};

struct OkxTrade {
  QString tradeId, px, sz, side;
  qint64 ts = 0;
};

// One instrument's rules as "public/instruments" lists it; what OKX leaves
// blank for the instrument's type stays empty.
struct OkxInstrument {
  QString instId, tickSz, lotSz, minSz;
  QString state = QStringLiteral("live");  // live, suspend, preopen, test
  qint64 instIdCode = 0;
  // Swaps: the contract, its settling currency and the highest leverage.
  QString ctVal{}, ctValCcy{}, settleCcy{}, ctType{}, lever{};
};

// A request that reached a signed path.
struct OkxSignedCall {
  QByteArray method;
  QString requestPath;  // path, and "?" with the query as received
  QByteArray body;
  bool verified = false;
  QString code;  // OKX's code when it was refused, else empty
};

// A frame a socket connection sent, with the imitation's time it arrived.
struct OkxSocketFrame {
  int connection = 0;
  OkxSocket socket = OkxSocket::Public;
  QByteArray text;
  qint64 atMs = 0;
};

class OkxImitation : public QObject {
  Q_OBJECT

 public:
  explicit OkxImitation(QObject* parent = nullptr);
  ~OkxImitation() override;

  LoopbackHttpServer& http() { return http_; }
  LoopbackWebSocketServer& sockets() { return sockets_; }

  // KWELT_ENDPOINT_OKX_<KEY> for every endpoint key of the OKX row.
  std::vector<std::pair<const char*, QByteArray>> endpointEnvironment() const;

  // Clock: kw::clock() + what setTime() leaves + the skew.
  qint64 serverTime() const;
  void setTime(qint64 ms);
  void setSkew(qint64 ms) { skew_ = ms; }

  // Market data, candles oldest first as given.
  void setCandles(const QString& instId, const QString& bar, QList<OkxCandle> rows);
  void setBook(const QString& instId, OkxBook book);
  void setTickers(const QString& instType, QList<OkxTicker> rows);
  // The instruments of an instType, in the order given. Until it is set,
  // SPOT lists BTC-USDT (tick 0.1, step 0.00000001, minimum 0.00001),
  // ETH-USDT and LUNA-USDT (suspended); SWAP lists BTC-USDT-SWAP (0.01 BTC
  // a contract, tick 0.1, step and minimum 0.01 contracts, lever 100),
  // the inverse BTC-USD-SWAP (100 USD a contract) and PRE-USDT-SWAP
  // (preopen).
  void setInstruments(const QString& instType, QList<OkxInstrument> rows);
  const QList<OkxInstrument>& instruments(const QString& instType) const;
  // The answer of "public/instruments" for these rows, in OKX's documented
  // fields.
  static QByteArray instrumentsAnswer(const QString& instType, const QList<OkxInstrument>& rows);

  // Signed requests.
  void addKey(const QByteArray& apiKey, const QByteArray& secret, const QByteArray& passphrase);
  // Answers for a signed method and path once the request verifies; used in
  // order, the last repeats.
  void answerSigned(const QByteArray& method, const QString& path, QList<HttpAnswer> answers);
  const QList<OkxSignedCall>& signedCalls() const { return signedCalls_; }
  // Answers for a verified request of that method and path whose query
  // carries every (name, value) of `params`, before answerSigned()'s; the
  // first script that fits answers, its answers used in order, the last
  // repeats.
  void answerSignedFor(const QByteArray& method, const QString& path, QList<std::pair<QString, QString>> params,
                       QList<HttpAnswer> answers);

  // Faults: the next `times` requests to `path` (any method) get `answer`
  // (HttpAnswer::dropped(), malformed(), of(503), tooManyRequests(), ...).
  void failNext(const QString& path, HttpAnswer answer, int times = 1);
  // OKX's envelope {"code", "msg", "data": []} with that status.
  static HttpAnswer error(int status, const QString& code, const QString& msg);
  // 429 with code 50011.
  static HttpAnswer tooManyRequests();

  // Sockets. "channel:instId" of a connection in subscription order
  // (-1: the latest).
  QStringList subscriptions(int connection = -1) const;
  // Every frame a connection of the socket sent, "ping" included.
  QList<OkxSocketFrame> framesOn(OkxSocket socket) const;
  // Each returns the number of connections the push went to.
  int pushCandle(const QString& instId, const QString& bar, const OkxCandle& candle);
  int pushTrade(const QString& instId, const OkxTrade& trade);
  // "books": a snapshot first, then updates (a size "0" removes a level).
  int pushBook(const QString& instId, const OkxBook& book, bool snapshot);
  // The tickers set for instType, each to its subscribers.
  int pushTickers(const QString& instType);
  // A text as it is to every open connection of the socket (malformed
  // pushes too).
  int pushRaw(OkxSocket socket, const QByteArray& text);
  // Ends every open connection of the socket, with a close frame or without.
  int dropSockets(OkxSocket socket, bool withCloseFrame);
  int openConnections(OkxSocket socket) const;
  // The index of the socket's latest connection; -1 when none.
  int latestConnection(OkxSocket socket) const;

 private:
  // The parts of OKX beside the public one (okx_imitation_private.h, ...)
  // take frames and signed requests before the public part: an op handler
  // answers a frame it knows and says so, a signed handler answers a
  // verified request it serves.
  friend class OkxPrivateImitation;
  friend class OkxTradeImitation;
  using OpHandler = std::function<bool(int connection, const QByteArray& text)>;
  using SignedHandler = std::function<std::optional<HttpAnswer>(const RecordedRequest& request)>;
  std::vector<OpHandler> opHandlers_;
  std::vector<SignedHandler> signedHandlers_;

  struct Connection {
    OkxSocket socket = OkxSocket::Public;
    bool open = true;
    QStringList args;  // "channel:instId"
  };
  struct SignedScript {
    QList<HttpAnswer> answers;
    qsizetype next = 0;
  };
  struct Key {
    QByteArray secret, passphrase;
  };
  struct QueryScript {
    QByteArray method;
    QString path;
    QList<std::pair<QString, QString>> params;
    SignedScript script;
  };

  HttpAnswer answerRequest(const RecordedRequest& request);
  std::optional<HttpAnswer> verifySigned(const RecordedRequest& request);
  HttpAnswer candles(const QUrlQuery& query) const;
  HttpAnswer book(const QUrlQuery& query) const;
  HttpAnswer tickers(const QUrlQuery& query) const;
  HttpAnswer instrumentList(const QUrlQuery& query) const;
  void accept(int connection);
  void receive(int index);
  void answerOp(int connection, const QByteArray& text);
  bool serves(OkxSocket socket, const QString& channel) const;
  int push(const QString& channel, const QString& instId, const QByteArray& frame);

  LoopbackHttpServer http_;
  LoopbackWebSocketServer sockets_;
  qint64 offset_ = 0;
  qint64 skew_ = 0;
  std::map<std::pair<QString, QString>, QList<OkxCandle>> candles_;  // instId, bar
  std::map<QString, OkxBook> books_;
  std::map<QString, QList<OkxTicker>> tickers_;  // by instType
  std::map<QString, QList<OkxInstrument>> instruments_;  // by instType
  std::map<QByteArray, Key> keys_;
  std::map<std::pair<QByteArray, QString>, SignedScript> signedScripts_;
  std::vector<QueryScript> queryScripts_;
  std::map<QString, std::pair<HttpAnswer, int>> faults_;
  QList<OkxSignedCall> signedCalls_;
  std::map<int, Connection> connections_;
  QList<OkxSocketFrame> frames_;
};

}  // namespace kw::test
