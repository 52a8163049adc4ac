#include "support/htx/htx_imitation.h"

#include "foundation/gzip.h"
#include "foundation/scheduler.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QTimeZone>

#include <algorithm>

namespace kw::test {

namespace {

// HTX refuses a signed request whose timestamp is further than this from
// its own clock.
constexpr qint64 kTimestampWindowMs = 5 * 60'000;
// A socket that leaves this many pings unanswered is closed.
constexpr int kMissedPingLimit = 2;

const QString kSpotPath = QStringLiteral("/ws");
const QString kSwapPath = QStringLiteral("/linear-swap-ws");

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
QByteArray compact(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

QJsonArray levels(const HtxLevels& rows) {
  QJsonArray out;
  for (const auto& [price, size] : rows) out.append(QJsonArray{price, size});
  return out;
}

QJsonObject candleRow(const HtxCandle& c) {
  return QJsonObject{{QStringLiteral("id"), double(c.id)},     {QStringLiteral("open"), c.open},
                     {QStringLiteral("close"), c.close},       {QStringLiteral("low"), c.low},
                     {QStringLiteral("high"), c.high},         {QStringLiteral("amount"), c.amount},
                     {QStringLiteral("vol"), c.vol},           {QStringLiteral("count"), 1}};
}

// Spot rows carry numbers and "symbol"; swap rows texts and "contract_code".
QJsonObject tickerRow(const HtxTicker& t, HtxMarket market) {
  const bool spot = market == HtxMarket::spot;
  const auto number = [spot](double v) { return spot ? QJsonValue(v) : QJsonValue(QString::number(v, 'g', QLocale::FloatingPointShortest)); };
  return QJsonObject{{spot ? QStringLiteral("symbol") : QStringLiteral("contract_code"), t.symbol},
                     {QStringLiteral("open"), number(t.open)},
                     {QStringLiteral("high"), number(t.high)},
                     {QStringLiteral("low"), number(t.low)},
                     {QStringLiteral("close"), number(t.close)},
                     {QStringLiteral("amount"), number(t.amount)},
                     {QStringLiteral("vol"), number(t.vol)},
                     {QStringLiteral("count"), 1}};
}

QString pathOf(HtxMarket market) {
  switch (market) {
    case HtxMarket::spot: return QStringLiteral("/market");
    case HtxMarket::usdtSwap: return QStringLiteral("/linear-swap-ex/market");
    case HtxMarket::coinSwap: return QStringLiteral("/swap-ex/market");
  }
  return {};
}

std::optional<HtxMarket> marketOf(const QString& path, QString* tail) {
  for (HtxMarket market : {HtxMarket::usdtSwap, HtxMarket::coinSwap, HtxMarket::spot}) {
    const QString prefix = pathOf(market) + QLatin1Char('/');
    if (path.startsWith(prefix)) {
      *tail = path.mid(prefix.size());
      return market;
    }
  }
  return std::nullopt;
}

bool knownPeriod(const QString& period) {
  // The periods spot and swap candles take.
  static const QStringList periods{QStringLiteral("1min"),  QStringLiteral("5min"),  QStringLiteral("15min"),
                                   QStringLiteral("30min"), QStringLiteral("60min"), QStringLiteral("4hour"),
                                   QStringLiteral("1day"),  QStringLiteral("1week"), QStringLiteral("1mon"),
                                   QStringLiteral("1year")};
  return periods.contains(period);
}

// The pairs of a raw query, in the order they came.
QList<std::pair<QByteArray, QByteArray>> pairsOf(const QByteArray& rawQuery) {
  QList<std::pair<QByteArray, QByteArray>> pairs;
  for (const QByteArray& part : rawQuery.split('&')) {
    if (part.isEmpty()) continue;
    const qsizetype eq = part.indexOf('=');
    pairs.append(eq < 0 ? std::pair{part, QByteArray()} : std::pair{part.left(eq), part.mid(eq + 1)});
  }
  return pairs;
}

QByteArray formDecoded(QByteArray text) { return QByteArray::fromPercentEncoding(text.replace('+', ' ')); }

}  // namespace

HtxImitation::HtxImitation(QObject* parent) : QObject(parent) {
  spotSymbols_ = {
      {QStringLiteral("btcusdt"), QStringLiteral("btc"), QStringLiteral("usdt")},
      {QStringLiteral("ethusdt"), QStringLiteral("eth"), QStringLiteral("usdt"), QStringLiteral("online"), 2, 4, 8, 0.001,
       5000, 5},
      {QStringLiteral("lunausdt"), QStringLiteral("luna"), QStringLiteral("usdt"), QStringLiteral("suspend"), 4, 2, 8, 1,
       100000, 5},
  };
  swapContracts_ = {
      {QStringLiteral("BTC-USDT")},
      {QStringLiteral("ETH-USDT"), 0.01, 0.01},
      {QStringLiteral("LUNA-USDT"), 1, 0.0001, 3},
      {QStringLiteral("BTC-USDT-211231"), 0.001, 0.1, 1, QStringLiteral("futures")},
  };
  http_.setHandler([this](const RecordedRequest& request) { return answerRequest(request); });
  connect(&sockets_, &LoopbackWebSocketServer::connected, this, [this](int c) {
    connections_[c] = Connection{true, sockets_.openingRequest(c).url().path(), {}, {}, {}};
  });
  connect(&sockets_, &LoopbackWebSocketServer::messageReceived, this, [this](int i) { receive(i); });
  connect(&sockets_, &LoopbackWebSocketServer::disconnected, this, [this](int c) { connections_[c].open = false; });
}

HtxImitation::~HtxImitation() = default;

std::vector<std::pair<const char*, QByteArray>> HtxImitation::endpointEnvironment() const {
  const QByteArray rest = restBase().toLatin1();
  const QByteArray spot = sockets_.url(kSpotPath).toString().toLatin1();
  const QByteArray swap = sockets_.url(kSwapPath).toString().toLatin1();
  return {{"KWELT_ENDPOINT_HTX_HOST", QByteArray()},
          {"KWELT_ENDPOINT_HTX_SPOT_HTTP", rest},
          {"KWELT_ENDPOINT_HTX_FUTURES_USDT_HTTP", rest},
          {"KWELT_ENDPOINT_HTX_FUTURES_COIN_HTTP", rest},
          {"KWELT_ENDPOINT_HTX_SPOT_WS", spot},
          {"KWELT_ENDPOINT_HTX_SPOT_KLINE_WS", spot},
          {"KWELT_ENDPOINT_HTX_FUTURES_USDT_WS", swap},
          {"KWELT_ENDPOINT_HTX_FUTURES_KLINE_USDT_WS", swap},
          {"KWELT_ENDPOINT_HTX_FUTURES_ORDER_WS", sockets_.url(QStringLiteral("/linear-swap-trade")).toString().toLatin1()},
          {"KWELT_ENDPOINT_HTX_SPOT_USER_WS", sockets_.url(QStringLiteral("/ws/v2")).toString().toLatin1()},
          {"KWELT_ENDPOINT_HTX_FUTURES_USER_WS",
           sockets_.url(QStringLiteral("/linear-swap-notification")).toString().toLatin1()},
          {"KWELT_ENDPOINT_HTX_SPOT_ORDER_WS", sockets_.url(QStringLiteral("/ws/trade")).toString().toLatin1()}};
}

QString HtxImitation::restBase() const {
  QString base = http_.url(u"").toString();
  if (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

qint64 HtxImitation::serverTime() const { return kw::clock().nowMs() + skew_; }

void HtxImitation::setCandles(HtxMarket market, const QString& symbol, const QString& period, QList<HtxCandle> rows) {
  // Written once, newest first as HTX lists them.
  CandleSeries written{period, {}};
  written.rowTexts.reserve(rows.size());
  for (auto it = rows.crbegin(); it != rows.crend(); ++it) written.rowTexts.append(compact(candleRow(*it)));
  auto& series = candles_[{market, symbol}];
  for (CandleSeries& existing : series) {
    if (existing.period == period) {
      existing = std::move(written);
      return;
    }
  }
  series.append(std::move(written));
}

void HtxImitation::setBook(HtxMarket market, const QString& symbol, HtxBook book) {
  books_[{market, symbol}] = std::move(book);
}

void HtxImitation::setTickers(HtxMarket market, QList<HtxTicker> rows) { tickers_[market] = std::move(rows); }

void HtxImitation::addKey(const QByteArray& accessKey, const QByteArray& secret) { keys_[accessKey] = secret; }

void HtxImitation::answerSigned(const QByteArray& method, const QString& path, QList<HttpAnswer> answers) {
  signedScripts_[{method.toUpper(), path}] = Script{std::move(answers), 0};
}

void HtxImitation::failNext(const QString& path, HttpAnswer answer, int times) {
  faults_[path] = {std::move(answer), times};
}

HttpAnswer HtxImitation::error(const QString& code, const QString& msg, int status) {
  return HttpAnswer::json(compact(QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                                              {QStringLiteral("err-code"), code},
                                              {QStringLiteral("err-msg"), msg},
                                              {QStringLiteral("data"), QJsonValue::Null}}),
                          status);
}

QByteArray HtxImitation::preSignText(const QByteArray& method, const QByteArray& host, const QString& path,
                                     const QByteArray& rawQuery) {
  QList<std::pair<QByteArray, QByteArray>> pairs = pairsOf(rawQuery);
  pairs.removeIf([](const auto& pair) { return pair.first == "Signature"; });
  // Sorted by the names' bytes, which for HTX's ASCII names is their code units.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QByteArrayList joined;
  for (const auto& [name, value] : pairs) joined.append(name + '=' + value);
  return method.toUpper() + '\n' + host + '\n' + path.toUtf8() + '\n' + joined.join('&');
}

QByteArray HtxImitation::sign(const QByteArray& text, const QByteArray& secret) {
  return QMessageAuthenticationCode::hash(text, secret, QCryptographicHash::Sha256).toBase64();
}

HttpAnswer HtxImitation::ok(const QByteArray& member, const QByteArray& value, const QByteArray& ch) const {
  QByteArray body = R"({"status":"ok",)";
  if (!ch.isEmpty()) body += R"("ch":")" + ch + "\",";
  body += R"("ts":)" + QByteArray::number(serverTime()) + ",\"" + member + "\":" + value + '}';
  return HttpAnswer::json(body);
}

HttpAnswer HtxImitation::answerRequest(const RecordedRequest& request) {
  if (auto fault = faults_.find(request.path); fault != faults_.end() && fault->second.second > 0) {
    --fault->second.second;
    if (request.path == u"/v1/common/timestamp") ++timeRequests_;
    return fault->second.first;
  }
  const HttpAnswer handled = handleRequest(request);
  const auto spoil = spoils_.find(request.path);
  if (spoil == spoils_.end()) return handled;
  const Spoil spoiling = std::move(spoil->second);
  spoils_.erase(spoil);
  return spoiling(handled);
}

HttpAnswer HtxImitation::handleRequest(const RecordedRequest& request) {
  const auto script = signedScripts_.find({request.method, request.path});
  if (script != signedScripts_.end() || request.query.hasQueryItem(QStringLiteral("Signature"))) {
    if (auto refusal = verifySigned(request)) return *refusal;
    if ((script == signedScripts_.end() || script->second.answers.isEmpty()) && signedRoutes_)
      if (std::optional<HttpAnswer> routed = signedRoutes_(request)) return *routed;
    if ((script == signedScripts_.end() || script->second.answers.isEmpty()) && spotSignedRoutes_)
      if (std::optional<HttpAnswer> routed = spotSignedRoutes_(request)) return *routed;
    if (script == signedScripts_.end() || script->second.answers.isEmpty()) return ok("data", "null");
    const qsizetype at = std::min(script->second.next++, script->second.answers.size() - 1);
    return script->second.answers[at];
  }
  if (request.method != "GET") return error(QStringLiteral("invalid-request"), QStringLiteral("not found"), 404);
  if (request.path == u"/v1/common/timestamp") {
    ++timeRequests_;
    return ok("data", QByteArray::number(serverTime()));
  }
  if (request.path == u"/v1/settings/common/market-symbols") return marketSymbols(request);
  if (request.path == u"/linear-swap-api/v1/swap_contract_info") return contractInfo(request);
  QString tail;
  const std::optional<HtxMarket> market = marketOf(request.path, &tail);
  if (market && tail == u"history/kline") return candles(*market, request);
  if (market && tail == u"depth") return book(*market, request);
  if (market == HtxMarket::spot && tail == u"tickers") return tickers(*market);
  if (market && market != HtxMarket::spot && tail == u"detail/batch_merged") return tickers(*market);
  return error(QStringLiteral("invalid-request"), QStringLiteral("not found"), 404);
}

std::optional<HttpAnswer> HtxImitation::verifySigned(const RecordedRequest& request) {
  HtxSignedCall call{request.method, request.path, request.rawQuery, request.body, false, {}};
  const auto refuse = [&](const char* msg) {
    call.reason = QString::fromLatin1(msg);
    signedCalls_.append(call);
    return std::optional<HttpAnswer>(error(QStringLiteral("api-signature-not-valid"), call.reason));
  };
  std::map<QByteArray, QByteArray> params;
  for (const auto& [name, value] : pairsOf(request.rawQuery)) params[formDecoded(name)] = formDecoded(value);
  for (const char* name : {"AccessKeyId", "SignatureMethod", "SignatureVersion", "Timestamp", "Signature"}) {
    if (!params.count(name)) return refuse("Signature not valid: Missing required parameter");
  }
  if (params["SignatureMethod"] != "HmacSHA256" || params["SignatureVersion"] != "2") {
    return refuse("Signature not valid: Incorrect signature method or version");
  }
  const auto key = keys_.find(params["AccessKeyId"]);
  if (key == keys_.end()) return refuse("Signature not valid: Incorrect Access key [Access key错误]");
  QDateTime stamp = QDateTime::fromString(QString::fromLatin1(params["Timestamp"]), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  stamp.setTimeZone(QTimeZone::utc());
  if (!stamp.isValid() || std::llabs(stamp.toMSecsSinceEpoch() - serverTime()) > kTimestampWindowMs) {
    return refuse("Signature not valid: Timestamp out of range [时间戳超出范围]");
  }
  QByteArray host = request.header("Host");
  if (const qsizetype colon = host.lastIndexOf(':'); colon >= 0) host.truncate(colon);
  const QByteArray expected = sign(preSignText(request.method, host, request.path, request.rawQuery), key->second);
  if (params["Signature"] != expected) return refuse("Signature not valid: Verification failure [校验失败]");
  call.verified = true;
  signedCalls_.append(call);
  return std::nullopt;
}

HttpAnswer HtxImitation::candles(HtxMarket market, const RecordedRequest& request) const {
  const QString symbol = request.query.queryItemValue(market == HtxMarket::spot ? QStringLiteral("symbol")
                                                                                : QStringLiteral("contract_code"));
  const QString period = request.query.queryItemValue(QStringLiteral("period"));
  if (symbol.isEmpty() || !knownPeriod(period)) {
    return error(QStringLiteral("invalid-parameter"), QStringLiteral("invalid period"));
  }
  const auto series = candles_.find({market, symbol});
  if (series == candles_.end()) return error(QStringLiteral("invalid-parameter"), QStringLiteral("invalid symbol"));
  const qsizetype size = request.query.queryItemValue(QStringLiteral("size")).toLongLong();
  const QByteArray ch = "market." + symbol.toUtf8() + ".kline." + period.toUtf8();
  for (const CandleSeries& rows : series->second) {
    if (rows.period != period) continue;
    const QList<QByteArray> taken = size > 0 ? rows.rowTexts.mid(0, size) : rows.rowTexts;
    return ok("data", '[' + taken.join(',') + ']', ch);
  }
  return ok("data", "[]", ch);
}

HttpAnswer HtxImitation::book(HtxMarket market, const RecordedRequest& request) const {
  const QString symbol = request.query.queryItemValue(market == HtxMarket::spot ? QStringLiteral("symbol")
                                                                                : QStringLiteral("contract_code"));
  const QString type = request.query.queryItemValue(QStringLiteral("type"));
  if (!type.startsWith(QLatin1String("step"))) return error(QStringLiteral("invalid-parameter"), QStringLiteral("invalid type"));
  const auto it = books_.find({market, symbol});
  if (it == books_.end()) return error(QStringLiteral("invalid-parameter"), QStringLiteral("invalid symbol"));
  QJsonObject tick{{QStringLiteral("bids"), levels(it->second.bids)},
                   {QStringLiteral("asks"), levels(it->second.asks)},
                   {QStringLiteral("version"), 1}};
  if (it->second.ts != 0) tick.insert(QStringLiteral("ts"), double(it->second.ts));
  return ok("tick", compact(tick), "market." + symbol.toUtf8() + ".depth." + type.toUtf8());
}

HttpAnswer HtxImitation::tickers(HtxMarket market) const {
  QJsonArray rows;
  if (const auto it = tickers_.find(market); it != tickers_.end()) {
    for (const HtxTicker& t : it->second) rows.append(tickerRow(t, market));
  }
  return ok(market == HtxMarket::spot ? "data" : "ticks", compact(rows));
}

HttpAnswer HtxImitation::marketSymbols(const RecordedRequest& request) const {
  const QString asked = request.query.queryItemValue(QStringLiteral("symbols"));
  const QStringList wanted = asked.isEmpty() ? QStringList() : asked.split(QLatin1Char(','));
  QJsonArray rows;
  for (const HtxSpotSymbol& s : spotSymbols_) {
    if (!wanted.isEmpty() && !wanted.contains(s.symbol)) continue;
    rows.append(QJsonObject{{QStringLiteral("symbol"), s.symbol},
                            {QStringLiteral("state"), s.state},
                            {QStringLiteral("bc"), s.base},
                            {QStringLiteral("qc"), s.quote},
                            {QStringLiteral("pp"), s.pricePrecision},
                            {QStringLiteral("ap"), s.amountPrecision},
                            {QStringLiteral("sp"), QStringLiteral("main")},
                            {QStringLiteral("vp"), s.valuePrecision},
                            {QStringLiteral("minoa"), s.minOrderAmount},
                            {QStringLiteral("maxoa"), s.maxOrderAmount},
                            {QStringLiteral("minov"), s.minOrderValue},
                            {QStringLiteral("lominoa"), s.minOrderAmount},
                            {QStringLiteral("lomaxoa"), s.maxOrderAmount},
                            {QStringLiteral("lomaxba"), s.maxOrderAmount},
                            {QStringLiteral("lomaxsa"), s.maxOrderAmount},
                            {QStringLiteral("smminoa"), s.minOrderAmount},
                            {QStringLiteral("smmaxoa"), s.maxOrderAmount},
                            {QStringLiteral("bmmaxov"), 1000000},
                            {QStringLiteral("blmlt"), 1.1},
                            {QStringLiteral("slmgt"), 0.9},
                            {QStringLiteral("msormlt"), 0.1},
                            {QStringLiteral("mbormlt"), 0.1},
                            {QStringLiteral("maxov"), 1000000},
                            {QStringLiteral("at"), QStringLiteral("enabled")},
                            {QStringLiteral("tags"), QString()}});
  }
  QByteArray body = R"({"status":"ok","data":)" + compact(rows);
  return HttpAnswer::json(body + R"(,"ts":")" + QByteArray::number(serverTime()) + R"(","full":1})");
}

HttpAnswer HtxImitation::contractInfo(const RecordedRequest& request) const {
  QString business = request.query.queryItemValue(QStringLiteral("business_type"));
  if (business.isEmpty()) business = QStringLiteral("swap");
  if (business != u"swap" && business != u"futures" && business != u"all") {
    return HttpAnswer::json(compact(QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                                                {QStringLiteral("err_code"), 1014},
                                                {QStringLiteral("err_msg"), QStringLiteral("Invalid parameter")},
                                                {QStringLiteral("ts"), double(serverTime())}}));
  }
  const QString code = request.query.queryItemValue(QStringLiteral("contract_code"));
  QJsonArray rows;
  for (const HtxSwapContract& c : swapContracts_) {
    if (business != u"all" && c.business != business) continue;
    if (!code.isEmpty() && c.contractCode != code) continue;
    const QStringList parts = c.contractCode.split(QLatin1Char('-'));
    const bool swap = c.business == u"swap";
    rows.append(QJsonObject{{QStringLiteral("symbol"), parts.value(0)},
                            {QStringLiteral("contract_code"), c.contractCode},
                            {QStringLiteral("contract_size"), c.contractSize},
                            {QStringLiteral("price_tick"), c.priceTick},
                            {QStringLiteral("delivery_date"), swap ? QString() : QStringLiteral("20") + parts.value(2)},
                            {QStringLiteral("delivery_time"), QString()},
                            {QStringLiteral("create_date"), QStringLiteral("20211202")},
                            {QStringLiteral("contract_status"), c.status},
                            {QStringLiteral("settlement_date"), QStringLiteral("1638518400000")},
                            {QStringLiteral("support_margin_mode"), swap ? QStringLiteral("all") : QStringLiteral("cross")},
                            {QStringLiteral("business_type"), c.business},
                            {QStringLiteral("pair"), parts.value(0) + QLatin1Char('-') + parts.value(1)},
                            {QStringLiteral("contract_type"), swap ? QStringLiteral("swap") : QStringLiteral("quarter")}});
  }
  QByteArray body = R"({"status":"ok","data":)" + compact(rows);
  return HttpAnswer::json(body + R"(,"ts":)" + QByteArray::number(serverTime()) + '}');
}

void HtxImitation::sendFrame(int connection, const QByteArray& json) { sockets_.sendGzip(json, connection); }

std::optional<QByteArray> HtxImitation::secretOf(const QByteArray& accessKey) const {
  const auto found = keys_.find(accessKey);
  if (found == keys_.end()) return std::nullopt;
  return found->second;
}

bool HtxImitation::knownTopic(const QString& path, const QString& topic) const {
  const QStringList parts = topic.split(QLatin1Char('.'));
  if (parts.size() < 3 || parts[0] != u"market") return false;
  const QString& symbol = parts[1];
  const bool swapSymbol = symbol.contains(QLatin1Char('-')) && symbol == symbol.toUpper();
  const bool spotSymbol = !symbol.contains(QLatin1Char('-')) && symbol == symbol.toLower();
  if (path == kSwapPath ? !swapSymbol : !spotSymbol) return false;
  const QString rest = parts.mid(2).join(QLatin1Char('.'));
  if (rest == u"trade.detail" || rest == u"depth.step0" || rest == u"detail") return true;
  return parts.size() == 4 && parts[2] == u"kline" && knownPeriod(parts[3]);
}

void HtxImitation::receive(int index) {
  const ReceivedMessage& message = sockets_.received()[index];
  const int connection = message.connection;
  Connection& state = connections_[connection];
  arrivals_.append({connection, serverTime()});
  // HTX takes text frames and gzip-compressed ones alike.
  const QByteArray text = message.binary ? gunzip(message.data).value_or(message.data) : message.data;
  state.received.append(text);
  if (tradeRoute_ && state.path == u"/linear-swap-trade") return tradeRoute_(connection, text);
  if (const auto route = socketRoutes_.find(state.path); route != socketRoutes_.end() && route->second)
    return route->second(connection, text);
  if (spotTradeRoute_ && state.path == u"/ws/trade") return spotTradeRoute_(connection, text);
  const QJsonObject request = QJsonDocument::fromJson(text).object();
  if (request.contains(QStringLiteral("pong"))) {
    state.pendingPings.removeAll(qint64(request.value(QStringLiteral("pong")).toDouble()));
    return;
  }
  const bool sub = request.contains(QStringLiteral("sub"));
  if (!sub && !request.contains(QStringLiteral("unsub"))) return;
  const QString topic = request.value(sub ? QStringLiteral("sub") : QStringLiteral("unsub")).toString();
  QJsonObject answer{{QStringLiteral("id"), request.value(QStringLiteral("id"))},
                     {QStringLiteral("ts"), double(serverTime())}};
  if (!knownTopic(state.path, topic)) {
    answer.insert(QStringLiteral("status"), QStringLiteral("error"));
    answer.insert(QStringLiteral("err-code"), QStringLiteral("bad-request"));
    answer.insert(QStringLiteral("err-msg"), QStringLiteral("invalid topic ") + topic);
    return sendFrame(connection, compact(answer));
  }
  if (sub && !state.topics.contains(topic)) state.topics.append(topic);
  if (!sub) state.topics.removeAll(topic);
  answer.insert(QStringLiteral("status"), QStringLiteral("ok"));
  answer.insert(sub ? QStringLiteral("subbed") : QStringLiteral("unsubbed"), topic);
  sendFrame(connection, compact(answer));
}

QStringList HtxImitation::subscriptions(int connection) const {
  if (connections_.empty()) return {};
  const auto it = connections_.find(connection < 0 ? connections_.rbegin()->first : connection);
  return it == connections_.end() ? QStringList() : it->second.topics;
}

QList<int> HtxImitation::openConnections(const QString& path) const {
  QList<int> open;
  for (const auto& [index, connection] : connections_) {
    if (connection.open && connection.path == path) open.append(index);
  }
  return open;
}

QList<QByteArray> HtxImitation::receivedTexts(int connection) const {
  const auto it = connections_.find(connection);
  return it == connections_.end() ? QList<QByteArray>() : it->second.received;
}

int HtxImitation::push(const QString& topic, const QByteArray& tick) {
  const QByteArray frame =
      R"({"ch":")" + topic.toUtf8() + R"(","ts":)" + QByteArray::number(serverTime()) + R"(,"tick":)" + tick + '}';
  int sent = 0;
  for (const auto& [index, connection] : connections_) {
    if (!connection.open || !connection.topics.contains(topic)) continue;
    sendFrame(index, frame);
    ++sent;
  }
  return sent;
}

int HtxImitation::pushKline(const QString& topic, const HtxCandle& candle) { return push(topic, compact(candleRow(candle))); }

int HtxImitation::pushTrade(const QString& topic, double price, double amount, const QString& direction, qint64 ts) {
  const QJsonObject trade{{QStringLiteral("id"), double(ts)},        {QStringLiteral("ts"), double(ts)},
                          {QStringLiteral("tradeId"), double(ts)},   {QStringLiteral("amount"), amount},
                          {QStringLiteral("price"), price},          {QStringLiteral("direction"), direction}};
  return push(topic, compact(QJsonObject{{QStringLiteral("id"), double(ts)},
                                         {QStringLiteral("ts"), double(ts)},
                                         {QStringLiteral("data"), QJsonArray{trade}}}));
}

int HtxImitation::pushDepth(const QString& topic, const HtxBook& book) {
  return push(topic, compact(QJsonObject{{QStringLiteral("bids"), levels(book.bids)},
                                         {QStringLiteral("asks"), levels(book.asks)},
                                         {QStringLiteral("version"), double(book.ts)},
                                         {QStringLiteral("ts"), double(book.ts)}}));
}

int HtxImitation::pushDetail(const QString& topic, const HtxTicker& ticker) {
  QJsonObject tick = tickerRow(ticker, HtxMarket::spot);
  tick.remove(QStringLiteral("symbol"));
  tick.insert(QStringLiteral("id"), double(serverTime() / 1000));
  return push(topic, compact(tick));
}

int HtxImitation::pushBinary(const QByteArray& bytes) {
  int sent = 0;
  for (const auto& [index, connection] : connections_) {
    if (!connection.open) continue;
    sockets_.sendBinary(bytes, index);
    ++sent;
  }
  return sent;
}

int HtxImitation::pushText(const QByteArray& text) {
  int sent = 0;
  for (const auto& [index, connection] : connections_) {
    if (!connection.open) continue;
    sockets_.sendText(QString::fromUtf8(text), index);
    ++sent;
  }
  return sent;
}

int HtxImitation::ping() {
  int sent = 0;
  for (auto& [index, connection] : connections_) {
    if (!connection.open) continue;
    if (connection.pendingPings.size() >= kMissedPingLimit) {
      sockets_.close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("heartbeat timeout"), index);
      continue;
    }
    const qint64 ts = serverTime() + sent;
    connection.pendingPings.append(ts);
    sendFrame(index, R"({"ping":)" + QByteArray::number(ts) + '}');
    ++sent;
  }
  return sent;
}

int HtxImitation::unansweredPings(int connection) const {
  const auto it = connections_.find(connection);
  return it == connections_.end() ? 0 : int(it->second.pendingPings.size());
}

int HtxImitation::dropSockets(bool withCloseFrame) {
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
