#include "support/okx/okx_imitation.h"

#include "foundation/scheduler.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <cstdlib>

namespace kw::test {

namespace {

QByteArray quoted(const QString& text) { return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1); }

QByteArray envelope(const QByteArray& data) { return "{\"code\":\"0\",\"msg\":\"\",\"data\":" + data + '}'; }

QByteArray candleRow(const OkxCandle& c) {
  return '[' + quoted(QString::number(c.ts)) + ',' + quoted(c.open) + ',' + quoted(c.high) + ',' + quoted(c.low) +
         ',' + quoted(c.close) + ',' + quoted(c.volume) + ",\"0\",\"0\"," + quoted(c.confirm) + ']';
}

// OKX's book level: price, size, the deprecated "0" and the order count.
QByteArray levels(const OkxLevels& rows, qsizetype limit = -1) {
  QByteArray out = "[";
  const qsizetype count = limit < 0 ? rows.size() : std::min(limit, rows.size());
  for (qsizetype i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += '[' + quoted(rows[i].first) + ',' + quoted(rows[i].second) + ",\"0\",\"1\"]";
  }
  return out + ']';
}

QByteArray bookEntry(const OkxBook& b, qsizetype limit = -1) {
  return "{\"asks\":" + levels(b.asks, limit) + ",\"bids\":" + levels(b.bids, limit) + ",\"ts\":" +
         quoted(QString::number(b.ts)) + '}';
}

QByteArray tickerEntry(const OkxTicker& t, const QString& instType, qint64 now) {
  return "{\"instType\":" + quoted(instType) + ",\"instId\":" + quoted(t.instId) + ",\"last\":" + quoted(t.last) +
         ",\"lastSz\":\"1\",\"askPx\":" + quoted(t.last) + ",\"askSz\":\"1\",\"bidPx\":" + quoted(t.last) +
         ",\"bidSz\":\"1\",\"open24h\":" + quoted(t.open24h) + ",\"high24h\":" + quoted(t.high24h) +
         ",\"low24h\":" + quoted(t.low24h) + ",\"volCcy24h\":" + quoted(t.volCcy24h) + ",\"vol24h\":" +
         quoted(t.vol24h) + ",\"sodUtc0\":" + quoted(t.open24h) + ",\"sodUtc8\":" + quoted(t.open24h) +
         ",\"ts\":" + quoted(QString::number(now)) + '}';
}

QByteArray argText(const QString& channel, const QString& instId) {
  return "{\"channel\":" + quoted(channel) + ",\"instId\":" + quoted(instId) + '}';
}

QByteArray pushFrame(const QString& channel, const QString& instId, const QByteArray& data,
                     const QByteArray& action = {}) {
  QByteArray out = "{\"arg\":" + argText(channel, instId);
  if (!action.isEmpty()) out += ",\"action\":" + quoted(QString::fromLatin1(action));
  return out + ",\"data\":" + data + '}';
}

HttpAnswer parameterMissing(const char* name) {
  return OkxImitation::error(400, QStringLiteral("50014"), QStringLiteral("Parameter %1 can not be empty.").arg(name));
}

HttpAnswer unknownInstrument() {
  return OkxImitation::error(200, QStringLiteral("51001"), QStringLiteral("Instrument ID does not exist"));
}

// The bars OKX's candle channels and history know.
const QStringList kBars{"1s", "1m", "3m", "5m", "15m", "30m", "1H", "2H", "4H", "6H", "12H", "1D", "2D", "3D", "1W", "1M"};

// The documented instrument fields; those of another type stay blank.
QByteArray instrumentEntry(const QString& instType, const OkxInstrument& i) {
  const bool swap = instType == u"SWAP";
  const QStringList parts = i.instId.split(u'-');
  const QString base = parts.value(0);
  const QString quote = parts.value(1);
  const QString family = swap ? base + u'-' + quote : QString();
  const auto text = [](const char* key, const QString& value) -> QByteArray {
    return '"' + QByteArray(key) + "\":" + quoted(value);
  };
  QByteArrayList fields{
      text("alias", {}),
      text("auctionEndTime", {}),
      text("baseCcy", swap ? QString() : base),
      text("category", QStringLiteral("1")),
      text("contTdSwTime", {}),
      text("ctMult", swap ? QStringLiteral("1") : QString()),
      text("ctType", swap ? (i.ctType.isEmpty() ? QStringLiteral("linear") : i.ctType) : QString()),
      text("ctVal", i.ctVal),
      text("ctValCcy", i.ctValCcy),
      text("expTime", {}),
      "\"futureSettlement\":false",
      text("groupId", QStringLiteral("1")),
      text("instFamily", family),
      text("instId", i.instId),
      "\"instIdCode\":" + QByteArray::number(i.instIdCode),
      text("instType", instType),
      text("lever", i.lever),
      text("listTime", QStringLiteral("1606468572000")),
      text("lotSz", i.lotSz),
      text("maxIcebergSz", QStringLiteral("9999999999.0000000000000000")),
      text("maxLmtAmt", QStringLiteral("20000000")),
      text("maxLmtSz", QStringLiteral("9999999999")),
      text("maxMktAmt", QStringLiteral("1000000")),
      text("maxMktSz", swap ? QStringLiteral("12000") : QStringLiteral("1000000")),
      text("maxStopSz", swap ? QStringLiteral("12000") : QStringLiteral("1000000")),
      text("maxTriggerSz", QStringLiteral("9999999999.0000000000000000")),
      text("maxTwapSz", QStringLiteral("9999999999.0000000000000000")),
      text("minSz", i.minSz),
      text("optType", {}),
      text("openType", {}),
      text("quoteCcy", swap ? QString() : quote),
      text("ruleType", QStringLiteral("normal")),
      text("settleCcy", i.settleCcy),
      text("state", i.state),
      text("stk", {}),
      text("tickSz", i.tickSz),
      "\"tradeQuoteCcyList\":" + (swap ? QByteArray("[]") : QByteArray('[' + quoted(quote) + ']')),
      text("uly", family)};
  return '{' + fields.join(',') + '}';
}

const char* const kInstrumentTypes[] = {"SPOT", "MARGIN", "SWAP", "FUTURES", "OPTION"};

const char* const kRestKeys[] = {"SPOT_HTTP", "FUTURES_USDT_HTTP", "FUTURES_COIN_HTTP"};
const char* const kPublicKeys[] = {"SPOT_WS", "FUTURES_USDT_WS", "FUTURES_COIN_WS"};
const char* const kBusinessKeys[] = {"SPOT_KLINE_WS", "FUTURES_KLINE_USDT_WS", "FUTURES_KLINE_COIN_WS"};

}  // namespace

OkxImitation::OkxImitation(QObject* parent) : QObject(parent) {
  instruments_[QStringLiteral("SPOT")] = {
      {"BTC-USDT", "0.1", "0.00000001", "0.00001", "live", 10000},
      {"ETH-USDT", "0.01", "0.000001", "0.0001", "live", 10001},
      {"LUNA-USDT", "0.0001", "0.000001", "0.1", "suspend", 10002}};
  instruments_[QStringLiteral("SWAP")] = {
      {"BTC-USDT-SWAP", "0.1", "0.01", "0.01", "live", 10459, "0.01", "BTC", "USDT", "linear", "100"},
      {"BTC-USD-SWAP", "0.1", "1", "1", "live", 10458, "100", "USD", "BTC", "inverse", "100"},
      {"PRE-USDT-SWAP", "0.0001", "1", "1", "preopen", 10460, "10", "PRE", "USDT", "linear", "20"}};
  http_.setHandler([this](const RecordedRequest& request) { return answerRequest(request); });
  connect(&sockets_, &LoopbackWebSocketServer::connected, this, [this](int c) { accept(c); });
  connect(&sockets_, &LoopbackWebSocketServer::messageReceived, this, [this](int i) { receive(i); });
  connect(&sockets_, &LoopbackWebSocketServer::disconnected, this, [this](int c) { connections_[c].open = false; });
}

OkxImitation::~OkxImitation() = default;

std::vector<std::pair<const char*, QByteArray>> OkxImitation::endpointEnvironment() const {
  // Names outlive the call: the environment API takes C strings.
  static const std::map<QByteArray, QByteArray> names = [] {
    std::map<QByteArray, QByteArray> out;
    for (const auto* keys : {kRestKeys, kPublicKeys, kBusinessKeys}) {
      for (int i = 0; i < 3; ++i) out[keys[i]] = QByteArray("KWELT_ENDPOINT_OKX_") + keys[i];
    }
    out["FUTURES_USER_WS"] = "KWELT_ENDPOINT_OKX_FUTURES_USER_WS";
    return out;
  }();
  std::vector<std::pair<const char*, QByteArray>> out;
  const QByteArray base = http_.url(u"").toString().toLatin1();
  for (const char* key : kRestKeys) out.emplace_back(names.at(key).constData(), base);
  for (const char* key : kPublicKeys)
    out.emplace_back(names.at(key).constData(), sockets_.url(u"/ws/v5/public").toString().toLatin1());
  for (const char* key : kBusinessKeys)
    out.emplace_back(names.at(key).constData(), sockets_.url(u"/ws/v5/business").toString().toLatin1());
  out.emplace_back(names.at("FUTURES_USER_WS").constData(), sockets_.url(u"/ws/v5/private").toString().toLatin1());
  return out;
}

qint64 OkxImitation::serverTime() const { return kw::clock().nowMs() + offset_ + skew_; }

void OkxImitation::setTime(qint64 ms) { offset_ = ms - kw::clock().nowMs(); }

void OkxImitation::setCandles(const QString& instId, const QString& bar, QList<OkxCandle> rows) {
  candles_[{instId, bar}] = std::move(rows);
}

void OkxImitation::setBook(const QString& instId, OkxBook book) { books_[instId] = std::move(book); }

void OkxImitation::setTickers(const QString& instType, QList<OkxTicker> rows) { tickers_[instType] = std::move(rows); }

void OkxImitation::setInstruments(const QString& instType, QList<OkxInstrument> rows) {
  instruments_[instType] = std::move(rows);
}

const QList<OkxInstrument>& OkxImitation::instruments(const QString& instType) const {
  static const QList<OkxInstrument> none;
  const auto found = instruments_.find(instType);
  return found == instruments_.end() ? none : found->second;
}

QByteArray OkxImitation::instrumentsAnswer(const QString& instType, const QList<OkxInstrument>& rows) {
  QByteArrayList entries;
  entries.reserve(rows.size());
  for (const OkxInstrument& row : rows) entries.append(instrumentEntry(instType, row));
  return envelope('[' + entries.join(',') + ']');
}

void OkxImitation::addKey(const QByteArray& apiKey, const QByteArray& secret, const QByteArray& passphrase) {
  keys_[apiKey] = Key{secret, passphrase};
}

void OkxImitation::answerSigned(const QByteArray& method, const QString& path, QList<HttpAnswer> answers) {
  signedScripts_[{method.toUpper(), path}] = SignedScript{std::move(answers), 0};
}

void OkxImitation::answerSignedFor(const QByteArray& method, const QString& path,
                                   QList<std::pair<QString, QString>> params, QList<HttpAnswer> answers) {
  queryScripts_.push_back({method.toUpper(), path, std::move(params), SignedScript{std::move(answers), 0}});
}

void OkxImitation::failNext(const QString& path, HttpAnswer answer, int times) {
  faults_[path] = {std::move(answer), times};
}

HttpAnswer OkxImitation::error(int status, const QString& code, const QString& msg) {
  return HttpAnswer::json("{\"code\":" + quoted(code) + ",\"msg\":" + quoted(msg) + ",\"data\":[]}", status);
}

HttpAnswer OkxImitation::tooManyRequests() { return error(429, QStringLiteral("50011"), QStringLiteral("Too Many Requests")); }

HttpAnswer OkxImitation::answerRequest(const RecordedRequest& request) {
  if (auto fault = faults_.find(request.path); fault != faults_.end() && fault->second.second > 0) {
    --fault->second.second;
    return fault->second.first;
  }
  if (!request.path.startsWith(u"/api/v5/")) return HttpAnswer::of(404);
  if (request.method == "GET") {
    if (request.path == u"/api/v5/market/history-candles") return candles(request.query);
    if (request.path == u"/api/v5/market/books") return book(request.query);
    if (request.path == u"/api/v5/market/tickers") return tickers(request.query);
    if (request.path == u"/api/v5/public/instruments") return instrumentList(request.query);
  }
  if (auto refused = verifySigned(request)) return *refused;
  for (QueryScript& q : queryScripts_) {
    if (q.method != request.method || q.path != request.path || q.script.answers.isEmpty()) continue;
    const bool fits = std::all_of(q.params.cbegin(), q.params.cend(), [&](const auto& param) {
      return request.query.hasQueryItem(param.first) &&
             request.query.queryItemValue(param.first, QUrl::FullyDecoded) == param.second;
    });
    if (!fits) continue;
    const qsizetype at = std::min(q.script.next++, q.script.answers.size() - 1);
    return q.script.answers[at];
  }
  for (const SignedHandler& handler : signedHandlers_)
    if (std::optional<HttpAnswer> answer = handler(request)) return *answer;
  const auto script = signedScripts_.find({request.method, request.path});
  if (script == signedScripts_.end() || script->second.answers.isEmpty()) return HttpAnswer::of(404);
  const qsizetype at = std::min(script->second.next++, script->second.answers.size() - 1);
  return script->second.answers[at];
}

std::optional<HttpAnswer> OkxImitation::verifySigned(const RecordedRequest& request) {
  OkxSignedCall call{request.method, request.path, request.body, false, {}};
  if (!request.rawQuery.isEmpty()) call.requestPath += QLatin1Char('?') + QString::fromLatin1(request.rawQuery);
  const auto refuse = [&](const char* code, const QString& msg) {
    call.code = QString::fromLatin1(code);
    signedCalls_.append(call);
    return std::optional<HttpAnswer>(error(401, call.code, msg));
  };
  const QByteArray apiKey = request.header("OK-ACCESS-KEY");
  const QByteArray passphrase = request.header("OK-ACCESS-PASSPHRASE");
  const QByteArray sign = request.header("OK-ACCESS-SIGN");
  const QByteArray timestamp = request.header("OK-ACCESS-TIMESTAMP");
  if (apiKey.isEmpty()) return refuse("50103", QStringLiteral("Request header \"OK-ACCESS-KEY\" cannot be empty."));
  if (passphrase.isEmpty())
    return refuse("50104", QStringLiteral("Request header \"OK-ACCESS-PASSPHRASE\" cannot be empty."));
  if (sign.isEmpty()) return refuse("50106", QStringLiteral("Request header \"OK-ACCESS-SIGN\" cannot be empty."));
  if (timestamp.isEmpty())
    return refuse("50107", QStringLiteral("Request header \"OK-ACCESS-TIMESTAMP\" cannot be empty."));
  const auto key = keys_.find(apiKey);
  if (key == keys_.end()) return refuse("50111", QStringLiteral("Invalid OK-ACCESS-KEY."));
  static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z$"));
  const QDateTime at = QDateTime::fromString(QString::fromLatin1(timestamp), Qt::ISODateWithMs);
  if (!iso.match(QString::fromLatin1(timestamp)).hasMatch() || !at.isValid())
    return refuse("50112", QStringLiteral("Invalid OK-ACCESS-TIMESTAMP."));
  if (std::abs(serverTime() - at.toMSecsSinceEpoch()) > 30'000)
    return refuse("50102", QStringLiteral("Timestamp request expired."));
  if (passphrase != key->second.passphrase)
    return refuse("50105", QStringLiteral("Request header \"OK-ACCESS-PASSPHRASE\" incorrect."));
  const QByteArray preHash = timestamp + request.method + call.requestPath.toUtf8() + request.body;
  const QByteArray expected =
      QMessageAuthenticationCode::hash(preHash, key->second.secret, QCryptographicHash::Sha256).toBase64();
  if (expected != sign) return refuse("50113", QStringLiteral("Invalid Sign"));
  call.verified = true;
  signedCalls_.append(call);
  return std::nullopt;
}

HttpAnswer OkxImitation::candles(const QUrlQuery& query) const {
  const QString instId = query.queryItemValue(QStringLiteral("instId"));
  if (instId.isEmpty()) return parameterMissing("instId");
  const QString bar = query.hasQueryItem(QStringLiteral("bar")) ? query.queryItemValue(QStringLiteral("bar"))
                                                                 : QStringLiteral("1m");
  if (!kBars.contains(bar)) return error(400, QStringLiteral("51000"), QStringLiteral("Parameter bar error"));
  bool ok = true;
  const int limit = query.hasQueryItem(QStringLiteral("limit"))
                        ? query.queryItemValue(QStringLiteral("limit")).toInt(&ok)
                        : 100;
  if (!ok || limit <= 0) return error(400, QStringLiteral("51000"), QStringLiteral("Parameter limit error"));
  const qint64 after = query.queryItemValue(QStringLiteral("after")).toLongLong();
  const qint64 before = query.queryItemValue(QStringLiteral("before")).toLongLong();
  bool known = false;
  for (const auto& entry : candles_) known = known || entry.first.first == instId;
  if (!known) return unknownInstrument();
  const auto series = candles_.find({instId, bar});
  QByteArray rows = "[";
  int sent = 0;
  if (series != candles_.end()) {
    // Newest first: "after" pages back in time, "before" keeps the newer.
    for (auto it = series->second.crbegin(); it != series->second.crend() && sent < std::min(limit, 100); ++it) {
      if (after > 0 && it->ts >= after) continue;
      if (before > 0 && it->ts <= before) continue;
      if (sent++ > 0) rows += ',';
      rows += candleRow(*it);
    }
  }
  return HttpAnswer::json(envelope(rows + ']'));
}

HttpAnswer OkxImitation::book(const QUrlQuery& query) const {
  const QString instId = query.queryItemValue(QStringLiteral("instId"));
  if (instId.isEmpty()) return parameterMissing("instId");
  const auto found = books_.find(instId);
  if (found == books_.end()) return unknownInstrument();
  const int size = query.hasQueryItem(QStringLiteral("sz")) ? query.queryItemValue(QStringLiteral("sz")).toInt() : 1;
  return HttpAnswer::json(envelope('[' + bookEntry(found->second, std::clamp(size, 1, 400)) + ']'));
}

HttpAnswer OkxImitation::tickers(const QUrlQuery& query) const {
  const QString instType = query.queryItemValue(QStringLiteral("instType"));
  if (instType.isEmpty()) return parameterMissing("instType");
  QByteArray rows = "[";
  if (const auto found = tickers_.find(instType); found != tickers_.end()) {
    for (const OkxTicker& t : found->second) {
      if (rows.size() > 1) rows += ',';
      rows += tickerEntry(t, instType, serverTime());
    }
  }
  return HttpAnswer::json(envelope(rows + ']'));
}

HttpAnswer OkxImitation::instrumentList(const QUrlQuery& query) const {
  const QString instType = query.queryItemValue(QStringLiteral("instType"));
  if (instType.isEmpty()) return parameterMissing("instType");
  if (std::none_of(std::begin(kInstrumentTypes), std::end(kInstrumentTypes),
                   [&](const char* known) { return instType == QLatin1String(known); }))
    return error(400, QStringLiteral("51000"), QStringLiteral("Parameter instType error"));
  return HttpAnswer::json(instrumentsAnswer(instType, instruments(instType)));
}

void OkxImitation::accept(int connection) {
  const QString path = sockets_.openingRequest(connection).url().path();
  if (path == u"/ws/v5/public") {
    connections_[connection] = Connection{OkxSocket::Public, true, {}};
  } else if (path == u"/ws/v5/business") {
    connections_[connection] = Connection{OkxSocket::Business, true, {}};
  } else if (path == u"/ws/v5/private") {
    connections_[connection] = Connection{OkxSocket::Private, true, {}};
  } else {
    connections_[connection] = Connection{OkxSocket::Public, false, {}};
    sockets_.close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Wrong URL"), connection);
  }
}

void OkxImitation::receive(int index) {
  const ReceivedMessage& message = sockets_.received().at(index);
  const auto found = connections_.find(message.connection);
  if (found == connections_.end() || !found->second.open) return;
  frames_.append({message.connection, found->second.socket, message.data, serverTime()});
  if (message.data == "ping") {
    sockets_.sendText(QStringLiteral("pong"), message.connection);
    return;
  }
  for (const OpHandler& handler : opHandlers_)
    if (handler(message.connection, message.data)) return;
  answerOp(message.connection, message.data);
}

bool OkxImitation::serves(OkxSocket socket, const QString& channel) const {
  if (channel == u"books" || channel == u"books5" || channel == u"trades") return true;
  if (socket == OkxSocket::Public) return channel == u"tickers";
  return channel.startsWith(u"candle") && kBars.contains(channel.mid(6));
}

void OkxImitation::answerOp(int connection, const QByteArray& text) {
  const QString connId = QString::number(0xa4d3ae55u + unsigned(connection), 16);
  const auto send = [&](const QByteArray& frame) { sockets_.sendText(QString::fromUtf8(frame), connection); };
  const QJsonObject request = QJsonDocument::fromJson(text).object();
  const QString op = request.value(QStringLiteral("op")).toString();
  const QJsonArray args = request.value(QStringLiteral("args")).toArray();
  if ((op != u"subscribe" && op != u"unsubscribe") || args.isEmpty()) {
    send("{\"event\":\"error\",\"code\":\"60012\",\"msg\":" + quoted(QStringLiteral("Invalid request: ") + QString::fromUtf8(text)) +
         ",\"connId\":" + quoted(connId) + '}');
    return;
  }
  Connection& c = connections_[connection];
  for (const QJsonValue& value : args) {
    const QString channel = value.toObject().value(QStringLiteral("channel")).toString();
    const QString instId = value.toObject().value(QStringLiteral("instId")).toString();
    if (!serves(c.socket, channel) || instId.isEmpty()) {
      send("{\"event\":\"error\",\"code\":\"60018\",\"msg\":" +
           quoted(QStringLiteral("Wrong URL or channel:%1,instId:%2 doesn't exist.").arg(channel, instId)) +
           ",\"connId\":" + quoted(connId) + '}');
      continue;
    }
    const QString arg = channel + u':' + instId;
    if (op == u"subscribe" && !c.args.contains(arg)) c.args.append(arg);
    if (op == u"unsubscribe") c.args.removeAll(arg);
    send("{\"event\":" + quoted(op) + ",\"arg\":" + argText(channel, instId) + ",\"connId\":" + quoted(connId) + '}');
  }
}

QStringList OkxImitation::subscriptions(int connection) const {
  if (connection < 0) connection = sockets_.connectionCount() - 1;
  const auto found = connections_.find(connection);
  return found == connections_.end() ? QStringList() : found->second.args;
}

QList<OkxSocketFrame> OkxImitation::framesOn(OkxSocket socket) const {
  QList<OkxSocketFrame> out;
  for (const OkxSocketFrame& frame : frames_)
    if (frame.socket == socket) out.append(frame);
  return out;
}

int OkxImitation::push(const QString& channel, const QString& instId, const QByteArray& frame) {
  const QString arg = channel + u':' + instId;
  int reached = 0;
  for (const auto& [index, c] : connections_) {
    if (!c.open || !c.args.contains(arg)) continue;
    sockets_.sendText(QString::fromUtf8(frame), index);
    ++reached;
  }
  return reached;
}

int OkxImitation::pushCandle(const QString& instId, const QString& bar, const OkxCandle& candle) {
  const QString channel = QStringLiteral("candle") + bar;
  return push(channel, instId, pushFrame(channel, instId, '[' + candleRow(candle) + ']'));
}

int OkxImitation::pushTrade(const QString& instId, const OkxTrade& trade) {
  const QByteArray data = "[{\"instId\":" + quoted(instId) + ",\"tradeId\":" + quoted(trade.tradeId) +
                          ",\"px\":" + quoted(trade.px) + ",\"sz\":" + quoted(trade.sz) + ",\"side\":" +
                          quoted(trade.side) + ",\"ts\":" + quoted(QString::number(trade.ts)) + ",\"count\":\"1\"}]";
  return push(QStringLiteral("trades"), instId, pushFrame(QStringLiteral("trades"), instId, data));
}

int OkxImitation::pushBook(const QString& instId, const OkxBook& book, bool snapshot) {
  return push(QStringLiteral("books"), instId,
              pushFrame(QStringLiteral("books"), instId, '[' + bookEntry(book) + ']', snapshot ? "snapshot" : "update"));
}

int OkxImitation::pushTickers(const QString& instType) {
  int reached = 0;
  const auto found = tickers_.find(instType);
  if (found == tickers_.end()) return 0;
  for (const OkxTicker& t : found->second) {
    reached += push(QStringLiteral("tickers"), t.instId,
                    pushFrame(QStringLiteral("tickers"), t.instId, '[' + tickerEntry(t, instType, serverTime()) + ']'));
  }
  return reached;
}

int OkxImitation::pushRaw(OkxSocket socket, const QByteArray& text) {
  int reached = 0;
  for (const auto& [index, c] : connections_) {
    if (!c.open || c.socket != socket) continue;
    sockets_.sendText(QString::fromUtf8(text), index);
    ++reached;
  }
  return reached;
}

int OkxImitation::dropSockets(OkxSocket socket, bool withCloseFrame) {
  int dropped = 0;
  for (auto& [index, c] : connections_) {
    if (!c.open || c.socket != socket) continue;
    if (withCloseFrame)
      sockets_.close(QWebSocketProtocol::CloseCodeGoingAway, {}, index);
    else
      sockets_.drop(index);
    c.open = false;
    ++dropped;
  }
  return dropped;
}

int OkxImitation::openConnections(OkxSocket socket) const {
  return int(std::count_if(connections_.begin(), connections_.end(),
                           [&](const auto& entry) { return entry.second.open && entry.second.socket == socket; }));
}

int OkxImitation::latestConnection(OkxSocket socket) const {
  int latest = -1;
  for (const auto& [index, c] : connections_)
    if (c.socket == socket) latest = index;
  return latest;
}

}  // namespace kw::test
