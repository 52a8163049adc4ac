#include "support/bitget/bitget_imitation.h"

#include "foundation/scheduler.h"
#include "support/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>

#include <algorithm>

namespace kw::test {

namespace {

const QString kSpot = QStringLiteral("SPOT");
// Bitget refuses a timestamp further than this from its own clock.
constexpr qint64 kTimestampWindowMs = 30'000;

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QJsonArray levels(const BitgetLevels& rows, qsizetype limit = -1) {
  QJsonArray out;
  const qsizetype count = limit < 0 ? rows.size() : std::min(limit, rows.size());
  for (qsizetype i = 0; i < count; ++i) out.append(QJsonArray{rows[i].first, rows[i].second});
  return out;
}

QJsonArray candleRow(const BitgetCandle& c) {
  return QJsonArray{QString::number(c.openTime), c.open, c.high, c.low, c.close, c.baseVolume, c.quoteVolume,
                    c.quoteVolume};
}

QJsonObject argObject(const QString& instType, const QString& channel, const QString& instId) {
  return QJsonObject{{QStringLiteral("instType"), instType},
                     {QStringLiteral("channel"), channel},
                     {QStringLiteral("instId"), instId}};
}

QString argKey(const QString& instType, const QString& channel, const QString& instId) {
  return instType + u'/' + channel + u'/' + instId;
}

bool knownInstType(const QString& instType) {
  return instType == kSpot || instType == u"USDT-FUTURES" || instType == u"USDC-FUTURES" ||
         instType == u"COIN-FUTURES";
}

bool knownChannel(const QString& channel) {
  static const QStringList plain{QStringLiteral("ticker"), QStringLiteral("trade"), QStringLiteral("books"),
                                 QStringLiteral("books1"), QStringLiteral("books5"), QStringLiteral("books15")};
  // The v2 public socket's candle channels; "candle15" is not one.
  static const QStringList candles{QStringLiteral("candle1m"),  QStringLiteral("candle5m"),  QStringLiteral("candle15m"),
                                   QStringLiteral("candle30m"), QStringLiteral("candle1H"),  QStringLiteral("candle4H"),
                                   QStringLiteral("candle6H"),  QStringLiteral("candle12H"), QStringLiteral("candle1D"),
                                   QStringLiteral("candle3D"),  QStringLiteral("candle1W"),  QStringLiteral("candle1M")};
  return plain.contains(channel) || candles.contains(channel);
}

// A ticker row with the fields that are set; REST names the instrument
// "symbol", the socket "instId".
QJsonObject tickerRow(const BitgetTicker& t, const char* symbolKey, qint64 now) {
  QJsonObject row;
  const std::pair<const char*, const QString*> fields[] = {
      {symbolKey, &t.symbol},    {"lastPr", &t.lastPr},         {"open24h", &t.open24h},
      {"high24h", &t.high24h},   {"low24h", &t.low24h},         {"change24h", &t.change24h},
      {"baseVolume", &t.baseVolume}, {"quoteVolume", &t.quoteVolume}};
  for (const auto& [name, value] : fields) {
    if (!value->isEmpty()) row.insert(QLatin1String(name), *value);
  }
  row.insert(QStringLiteral("ts"), QString::number(now));
  return row;
}

const char* const kRestKeys[] = {"SPOT_HTTP", "FUTURES_USDT_HTTP", "FUTURES_COIN_HTTP"};
const char* const kSocketKeys[] = {"SPOT_WS", "SPOT_KLINE_WS", "FUTURES_USDT_WS", "FUTURES_COIN_WS",
                                   "FUTURES_KLINE_USDT_WS", "FUTURES_KLINE_COIN_WS"};
// The private socket's keys; its address is "/v2/ws/private".
const char* const kPrivateSocketKeys[] = {"SPOT_USER_WS", "FUTURES_USER_WS"};

}  // namespace

BitgetImitation::BitgetImitation(QObject* parent) : QObject(parent) {
  http_.setHandler([this](const RecordedRequest& request) { return answerRequest(request); });
  connect(&sockets_, &LoopbackWebSocketServer::connected, this, [this](int c) { connections_[c] = Connection{}; });
  connect(&sockets_, &LoopbackWebSocketServer::messageReceived, this, [this](int i) { receive(i); });
  connect(&sockets_, &LoopbackWebSocketServer::disconnected, this, [this](int c) { connections_[c].open = false; });
  addFuturesRoutes();
  addSpotRoutes();
  addModifyRoutes();
}

BitgetImitation::~BitgetImitation() = default;

std::vector<std::pair<const char*, QByteArray>> BitgetImitation::endpointEnvironment() const {
  // Names outlive the call: the environment API takes C strings.
  static const std::map<QByteArray, QByteArray> names = [] {
    std::map<QByteArray, QByteArray> out;
    for (const char* key : kRestKeys) out[key] = QByteArray("KWELT_ENDPOINT_BITGET_") + key;
    for (const char* key : kSocketKeys) out[key] = QByteArray("KWELT_ENDPOINT_BITGET_") + key;
    for (const char* key : kPrivateSocketKeys) out[key] = QByteArray("KWELT_ENDPOINT_BITGET_") + key;
    return out;
  }();
  std::vector<std::pair<const char*, QByteArray>> out;
  for (const char* key : kRestKeys) out.emplace_back(names.at(key).constData(), restBase().toLatin1());
  const QByteArray socket = sockets_.url(u"/v2/ws/public").toString().toLatin1();
  for (const char* key : kSocketKeys) out.emplace_back(names.at(key).constData(), socket);
  const QByteArray privateSocket = sockets_.url(u"/v2/ws/private").toString().toLatin1();
  for (const char* key : kPrivateSocketKeys) out.emplace_back(names.at(key).constData(), privateSocket);
  return out;
}

QByteArray BitgetImitation::secretOf(const QByteArray& apiKey) const {
  const auto key = keys_.find(apiKey);
  return key == keys_.end() ? QByteArray() : key->second.secret;
}

QByteArray BitgetImitation::passphraseOf(const QByteArray& apiKey) const {
  const auto key = keys_.find(apiKey);
  return key == keys_.end() ? QByteArray() : key->second.passphrase;
}

QString BitgetImitation::restBase() const { return http_.url(u"").toString(); }

qint64 BitgetImitation::serverTime() const { return kw::clock().nowMs() + skew_; }

void BitgetImitation::setCandles(const QString& instType, const QString& symbol, const QString& granularity,
                                 QList<BitgetCandle> rows) {
  // The rows' JSON is written once: a large answer is joined, not written
  // again for every request.
  CandleSeries written{granularity, {}, {}};
  for (const BitgetCandle& c : rows) {
    written.rowTexts.append(QJsonDocument(candleRow(c)).toJson(QJsonDocument::Compact));
  }
  written.allRows = '[' + written.rowTexts.join(',') + ']';
  auto& series = candles_[{instType, symbol}];
  for (CandleSeries& existing : series) {
    if (existing.granularity == granularity) {
      existing = std::move(written);
      return;
    }
  }
  series.append(std::move(written));
}

void BitgetImitation::setBook(const QString& instType, const QString& symbol, BitgetBook book) {
  books_[{instType, symbol}] = std::move(book);
}

void BitgetImitation::setTickers(const QString& instType, QList<BitgetTicker> rows) {
  tickers_[instType] = std::move(rows);
}

void BitgetImitation::addKey(const QByteArray& apiKey, const QByteArray& secret, const QByteArray& passphrase) {
  keys_[apiKey] = Key{secret, passphrase};
}

void BitgetImitation::answerSigned(const QByteArray& method, const QString& path, QList<HttpAnswer> answers) {
  signedScripts_[{method.toUpper(), path}] = Script{std::move(answers), 0};
}

void BitgetImitation::failNext(const QString& path, HttpAnswer answer, int times) {
  faults_[path] = {std::move(answer), times};
}

HttpAnswer BitgetImitation::error(int status, const QString& code, const QString& msg) {
  return HttpAnswer::json(compact(QJsonObject{{QStringLiteral("code"), code},
                                              {QStringLiteral("msg"), msg},
                                              {QStringLiteral("requestTime"), double(kw::clock().nowMs())},
                                              {QStringLiteral("data"), QJsonValue::Null}}),
                          status);
}

HttpAnswer BitgetImitation::tooManyRequests() {
  return error(429, QStringLiteral("429"), QStringLiteral("Too Many Requests"));
}

HttpAnswer BitgetImitation::timeWithoutServerTime() {
  return HttpAnswer::json(R"({"code":"00000","msg":"success","data":{}})");
}

QByteArray BitgetImitation::preHash(const QByteArray& timestamp, const QByteArray& method, const QString& path,
                                    const QByteArray& rawQuery, const QByteArray& body) {
  QByteArray text = timestamp + method.toUpper() + path.toUtf8();
  if (!rawQuery.isEmpty()) text += '?' + rawQuery;
  return text + body;
}

QByteArray BitgetImitation::sign(const QByteArray& preHash, const QByteArray& secret) {
  return QMessageAuthenticationCode::hash(preHash, secret, QCryptographicHash::Sha256).toBase64();
}

HttpAnswer BitgetImitation::ok(const QByteArray& data) const {
  return HttpAnswer::json(
      jsonJoined({R"({"code":"00000","msg":"success","requestTime":)", QByteArray::number(serverTime()),
                  R"(,"data":)", data, "}"}));
}

HttpAnswer BitgetImitation::answerRequest(const RecordedRequest& request) {
  if (auto fault = faults_.find(request.path); fault != faults_.end() && fault->second.second > 0) {
    --fault->second.second;
    if (request.path == u"/api/v2/public/time") ++timeRequests_;
    return fault->second.first;
  }
  const auto script = signedScripts_.find({request.method, request.path});
  if (script != signedScripts_.end() || request.hasHeader("ACCESS-KEY")) {
    if (auto refusal = verifySigned(request)) return *refusal;
    if (script == signedScripts_.end()) {
      if (auto routed = orders_.answer(request.header("ACCESS-KEY"), request)) return *routed;
    }
    if (script == signedScripts_.end() || script->second.answers.isEmpty()) {
      for (const SignedHandler& handler : signedHandlers_) {
        if (std::optional<HttpAnswer> answer = handler(request)) return *answer;
      }
      return ok("null");
    }
    const qsizetype at = std::min(script->second.next++, script->second.answers.size() - 1);
    return script->second.answers[at];
  }
  if (request.method != "GET") return error(404, QStringLiteral("40404"), QStringLiteral("Request URL NOT FOUND"));
  const QString& path = request.path;
  if (path == u"/api/v2/public/time") {
    ++timeRequests_;
    return ok(R"({"serverTime":")" + QByteArray::number(serverTime()) + "\"}");
  }
  if (path == u"/api/v2/spot/market/tickers") return tickers(kSpot);
  const QString productType = request.query.queryItemValue(QStringLiteral("productType"));
  if (path == u"/api/v2/mix/market/tickers") return tickers(productType);
  if (path == u"/api/v2/spot/market/candles") return candles(kSpot, request);
  if (path == u"/api/v2/mix/market/candles") return candles(productType, request);
  if (path == u"/api/v2/spot/market/orderbook") return book(kSpot, request);
  if (path == u"/api/v2/mix/market/merge-depth") return book(productType, request);
  if (path == u"/api/v2/spot/public/symbols" || path == u"/api/v2/mix/market/contracts") return instrumentList(request);
  return error(404, QStringLiteral("40404"), QStringLiteral("Request URL NOT FOUND"));
}

std::optional<HttpAnswer> BitgetImitation::verifySigned(const RecordedRequest& request) {
  BitgetSignedCall call{request.method,
                        request.path,
                        request.rawQuery,
                        request.body,
                        request.header("ACCESS-TIMESTAMP"),
                        request.header("locale"),
                        false,
                        {}};
  const auto refuse = [&](const char* code, const char* msg) {
    call.code = QString::fromLatin1(code);
    signedCalls_.append(call);
    return std::optional<HttpAnswer>(error(400, call.code, QString::fromLatin1(msg)));
  };
  const auto key = keys_.find(request.header("ACCESS-KEY"));
  if (key == keys_.end()) return refuse("40006", "Invalid ACCESS_KEY");
  if (request.header("ACCESS-PASSPHRASE") != key->second.passphrase) {
    return refuse("40012", "apikey/password is incorrect");
  }
  bool numeric = false;
  const qint64 timestamp = call.timestamp.toLongLong(&numeric);
  if (!numeric) return refuse("40005", "Invalid ACCESS_TIMESTAMP");
  if (std::llabs(serverTime() - timestamp) > kTimestampWindowMs) return refuse("40008", "Request timestamp expired");
  const QByteArray expected =
      sign(preHash(call.timestamp, request.method, request.path, request.rawQuery, request.body), key->second.secret);
  if (request.header("ACCESS-SIGN") != expected) return refuse("40009", "sign signature error");
  call.verified = true;
  signedCalls_.append(call);
  return std::nullopt;
}

HttpAnswer BitgetImitation::tickers(const QString& instType) const {
  if (!knownInstType(instType)) return error(400, QStringLiteral("40020"), QStringLiteral("Parameter productType error"));
  QJsonArray rows;
  const auto it = tickers_.find(instType);
  if (it != tickers_.end()) {
    for (const BitgetTicker& t : it->second) rows.append(tickerRow(t, "symbol", serverTime()));
  }
  return ok(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

HttpAnswer BitgetImitation::candles(const QString& instType, const RecordedRequest& request) const {
  const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"));
  const QString granularity = request.query.queryItemValue(QStringLiteral("granularity"));
  if (!knownInstType(instType)) return error(400, QStringLiteral("40020"), QStringLiteral("Parameter productType error"));
  if (symbol.isEmpty() || granularity.isEmpty()) {
    return error(400, QStringLiteral("400172"), QStringLiteral("Parameter verification failed"));
  }
  const auto series = candles_.find({instType, symbol});
  if (series == candles_.end()) return error(400, QStringLiteral("40034"), QStringLiteral("Parameter does not exist"));
  const qsizetype limit = request.query.queryItemValue(QStringLiteral("limit")).toLongLong();
  for (const CandleSeries& candles : series->second) {
    if (candles.granularity != granularity) continue;
    if (limit <= 0 || limit >= candles.rowTexts.size()) return ok(candles.allRows);
    return ok('[' + candles.rowTexts.mid(0, limit).join(',') + ']');
  }
  return ok("[]");
}

HttpAnswer BitgetImitation::book(const QString& instType, const RecordedRequest& request) const {
  if (!knownInstType(instType)) return error(400, QStringLiteral("40020"), QStringLiteral("Parameter productType error"));
  const auto it = books_.find({instType, request.query.queryItemValue(QStringLiteral("symbol"))});
  if (it == books_.end()) return error(400, QStringLiteral("40034"), QStringLiteral("Parameter does not exist"));
  const qsizetype limit = request.query.queryItemValue(QStringLiteral("limit")).toLongLong();
  const QJsonObject data{{QStringLiteral("asks"), levels(it->second.asks, limit > 0 ? limit : -1)},
                         {QStringLiteral("bids"), levels(it->second.bids, limit > 0 ? limit : -1)},
                         {QStringLiteral("ts"), QString::number(it->second.ts)}};
  return ok(compact(data));
}

void BitgetImitation::receive(int index) {
  const ReceivedMessage& message = sockets_.received()[index];
  if (message.binary) return;
  const int connection = message.connection;
  const auto reply = [&](const QByteArray& text) { sockets_.sendText(QString::fromUtf8(text), connection); };
  if (message.data == "ping") return reply("pong");
  for (const FrameHandler& handler : frameHandlers_) {
    if (handler(connection, message.data)) return;
  }
  const QJsonDocument document = QJsonDocument::fromJson(message.data);
  const QJsonObject request = document.object();
  const QString op = request.value(QStringLiteral("op")).toString();
  if (!document.isObject() || (op != u"subscribe" && op != u"unsubscribe")) {
    return reply(R"({"event":"error","code":30016,"msg":"param error"})");
  }
  QStringList& args = connections_[connection].args;
  for (const QJsonValue& entry : request.value(QStringLiteral("args")).toArray()) {
    const QJsonObject arg = entry.toObject();
    const QString instType = arg.value(QStringLiteral("instType")).toString();
    const QString channel = arg.value(QStringLiteral("channel")).toString();
    const QString instId = arg.value(QStringLiteral("instId")).toString();
    if (!knownInstType(instType) || !knownChannel(channel) || instId.isEmpty()) {
      QJsonObject refusal{{QStringLiteral("event"), QStringLiteral("error")},
                          {QStringLiteral("arg"), arg},
                          {QStringLiteral("code"), 30001},
                          {QStringLiteral("msg"), QStringLiteral("instType:%1,channel:%2,instId:%3 doesn't exist")
                                                      .arg(instType, channel, instId)}};
      reply(compact(refusal));
      continue;
    }
    const QString key = argKey(instType, channel, instId);
    if (op == u"subscribe" && !args.contains(key)) args.append(key);
    if (op == u"unsubscribe") args.removeAll(key);
    reply(compact(QJsonObject{{QStringLiteral("event"), op}, {QStringLiteral("arg"), arg}}));
  }
}

QStringList BitgetImitation::subscriptions(int connection) const {
  if (connections_.empty()) return {};
  const int index = connection < 0 ? connections_.rbegin()->first : connection;
  const auto it = connections_.find(index);
  return it == connections_.end() ? QStringList() : it->second.args;
}

int BitgetImitation::tickerInstruments(int connection) const {
  int count = 0;
  for (const QString& arg : subscriptions(connection)) {
    if (arg.section(u'/', 1, 1) == u"ticker") ++count;
  }
  return count;
}

QList<int> BitgetImitation::openConnections() const {
  QList<int> open;
  for (const auto& [index, connection] : connections_) {
    if (connection.open && !connection.args.isEmpty()) open.append(index);
  }
  return open;
}

int BitgetImitation::push(const QString& key, const QJsonObject& arg, const QByteArray& action,
                          const QByteArray& data) {
  const QByteArray text = R"({"action":")" + action + R"(","arg":)" + compact(arg) + R"(,"data":)" + data +
                          R"(,"ts":)" + QByteArray::number(serverTime()) + '}';
  int sent = 0;
  for (const auto& [index, connection] : connections_) {
    if (!connection.open || !connection.args.contains(key)) continue;
    sockets_.sendText(QString::fromUtf8(text), index);
    ++sent;
  }
  return sent;
}

int BitgetImitation::pushCandle(const QString& instType, const QString& channel, const QString& instId,
                                const BitgetCandle& candle, const QString& action) {
  QJsonArray rows;
  rows.append(candleRow(candle));  // a braced list of one array would be that array
  const QByteArray data = QJsonDocument(rows).toJson(QJsonDocument::Compact);
  return push(argKey(instType, channel, instId), argObject(instType, channel, instId), action.toUtf8(), data);
}

int BitgetImitation::pushTrade(const QString& instType, const QString& instId, const QString& price,
                               const QString& size, const QString& side, qint64 ts) {
  const QJsonArray rows{QJsonObject{{QStringLiteral("ts"), QString::number(ts)},
                                    {QStringLiteral("price"), price},
                                    {QStringLiteral("size"), size},
                                    {QStringLiteral("side"), side},
                                    {QStringLiteral("tradeId"), QString::number(ts)}}};
  const QString channel = QStringLiteral("trade");
  return push(argKey(instType, channel, instId), argObject(instType, channel, instId), "update",
              QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

int BitgetImitation::pushBooks(const QString& instType, const QString& instId, const BitgetBook& book,
                               const QString& action) {
  const QJsonArray rows{QJsonObject{{QStringLiteral("asks"), levels(book.asks)},
                                    {QStringLiteral("bids"), levels(book.bids)},
                                    {QStringLiteral("checksum"), 0},
                                    {QStringLiteral("seq"), double(book.ts)},
                                    {QStringLiteral("ts"), QString::number(book.ts)}}};
  const QString channel = QStringLiteral("books");
  return push(argKey(instType, channel, instId), argObject(instType, channel, instId), action.toUtf8(),
              QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

int BitgetImitation::pushTickers(const QString& instType) {
  int sent = 0;
  const auto it = tickers_.find(instType);
  if (it == tickers_.end()) return 0;
  for (const BitgetTicker& t : it->second) {
    const QJsonObject row = tickerRow(t, "instId", serverTime());
    const QString channel = QStringLiteral("ticker");
    sent += push(argKey(instType, channel, t.symbol), argObject(instType, channel, t.symbol), "snapshot",
                 QJsonDocument(QJsonArray{row}).toJson(QJsonDocument::Compact));
  }
  return sent;
}

int BitgetImitation::pushRaw(const QByteArray& text) {
  int sent = 0;
  for (const auto& [index, connection] : connections_) {
    if (!connection.open) continue;
    sockets_.sendText(QString::fromUtf8(text), index);
    ++sent;
  }
  return sent;
}

int BitgetImitation::dropSockets(bool withCloseFrame) {
  int dropped = 0;
  for (const auto& [index, connection] : connections_) {
    if (!connection.open) continue;
    if (withCloseFrame) sockets_.close(QWebSocketProtocol::CloseCodeGoingAway, {}, index);
    else sockets_.drop(index);
    ++dropped;
  }
  return dropped;
}

}  // namespace kw::test
