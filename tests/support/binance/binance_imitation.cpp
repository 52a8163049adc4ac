/*
 * Imitates an exchange's REST and WebSocket interfaces on loopback servers, from data the test
 * sets per market. HTTP requests enter at answerRequest(), which tries injected faults first, then
 * the signed and account routes, then public market data. Sockets enter at accept(), which derives
 * market and streams from the URL, and receive() changes those streams on request. The push
 * methods build an event and hand it to push(), which sends it to the open sockets subscribed to
 * that stream. Both sides take their time from serverTime(), so replies, events and signature
 * checks agree on the clock.
 */
#include "support/binance/binance_imitation.h"
#include "support/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <limits>

namespace kw::test {

namespace {

QByteArray quoted(const QString& text) { return jsonQuoted(text); }

QByteArray number(qint64 value) { return QByteArray::number(value); }

QByteArray levels(const BinanceLevels& rows, qsizetype limit = -1) { return jsonTextPairs(rows, limit); }

QByteArray klineRow(const BinanceKline& k) {
  // rawOpenTime goes into the row unquoted and unchanged, so a test can serve an odd or malformed
  // time. klines() still filters by the numeric openTime.
  const QByteArray openTime = k.rawOpenTime.isEmpty() ? number(k.openTime) : k.rawOpenTime;
  return '[' + openTime + ',' + quoted(k.open) + ',' + quoted(k.high) + ',' + quoted(k.low) + ',' +
         quoted(k.close) + ',' + quoted(k.volume) + ',' + number(k.closeTime) + ',' +
         quoted(k.quoteVolume) + ',' + number(k.trades) + ',' + quoted(k.takerBuyBase) + ',' +
         quoted(k.takerBuyQuote) + ",\"0\"]";
}

// The REST row of GET .../ticker/24hr; spot adds its book and previous-close fields.
QByteArray tickerRow(const BinanceTicker& t, bool spot, qint64 now) {
  // Fields without a value of their own in BinanceTicker are filled from related ones or
  // constants: the average, bid and ask all equal the last price, and the previous close equals
  // the open.
  QByteArray out = "{\"symbol\":" + quoted(t.symbol) + ",\"priceChange\":" + quoted(t.priceChange) +
                   ",\"priceChangePercent\":" + quoted(t.priceChangePercent) +
                   ",\"weightedAvgPrice\":" + quoted(t.lastPrice);
  if (spot) out += ",\"prevClosePrice\":" + quoted(t.openPrice);
  out += ",\"lastPrice\":" + quoted(t.lastPrice) + ",\"lastQty\":\"1\"";
  if (spot) {
    out += ",\"bidPrice\":" + quoted(t.lastPrice) + ",\"bidQty\":\"1\",\"askPrice\":" +
           quoted(t.lastPrice) + ",\"askQty\":\"1\"";
  }
  return out + ",\"openPrice\":" + quoted(t.openPrice) + ",\"highPrice\":" + quoted(t.highPrice) +
         ",\"lowPrice\":" + quoted(t.lowPrice) + ",\"volume\":" + quoted(t.volume) +
         ",\"quoteVolume\":" + quoted(t.quoteVolume) + ",\"openTime\":" + number(now - 86'400'000) +
         ",\"closeTime\":" + number(now) + ",\"firstId\":1,\"lastId\":100,\"count\":100}";
}

// The short form carries no price change or percentage; a test that needs those has to look at the
// full event from tickerEvent().
QByteArray miniTickerEvent(const BinanceTicker& t, qint64 now) {
  return "{\"e\":\"24hrMiniTicker\",\"E\":" + number(now) + ",\"s\":" + quoted(t.symbol) +
         ",\"c\":" + quoted(t.lastPrice) + ",\"o\":" + quoted(t.openPrice) + ",\"h\":" +
         quoted(t.highPrice) + ",\"l\":" + quoted(t.lowPrice) + ",\"v\":" + quoted(t.volume) +
         ",\"q\":" + quoted(t.quoteVolume) + '}';
}

QByteArray tickerEvent(const BinanceTicker& t, qint64 now) {
  return "{\"e\":\"24hrTicker\",\"E\":" + number(now) + ",\"s\":" + quoted(t.symbol) + ",\"p\":" +
         quoted(t.priceChange) + ",\"P\":" + quoted(t.priceChangePercent) + ",\"w\":" +
         quoted(t.lastPrice) + ",\"c\":" + quoted(t.lastPrice) + ",\"Q\":\"1\",\"o\":" +
         quoted(t.openPrice) + ",\"h\":" + quoted(t.highPrice) + ",\"l\":" + quoted(t.lowPrice) +
         ",\"v\":" + quoted(t.volume) + ",\"q\":" + quoted(t.quoteVolume) +
         ",\"O\":" + number(now - 86'400'000) + ",\"C\":" + number(now) +
         ",\"F\":1,\"L\":100,\"n\":100}";
}

// The prefix alone decides the market, and both /api/ and /sapi/ count as spot. A path with no
// known prefix gives nullopt, which answerRequest() turns into a 404.
std::optional<BinanceMarket> marketOfPath(const QString& path) {
  if (path.startsWith(u"/api/") || path.startsWith(u"/sapi/")) return BinanceMarket::Spot;
  if (path.startsWith(u"/fapi/")) return BinanceMarket::UsdtFutures;
  if (path.startsWith(u"/dapi/")) return BinanceMarket::CoinFutures;
  return std::nullopt;
}

HttpAnswer mandatory(const char* name) {
  return BinanceImitation::error(
      400, -1102, QStringLiteral("Mandatory parameter '%1' was not sent, was empty/malformed.").arg(name));
}

HttpAnswer invalidSymbol() { return BinanceImitation::error(400, -1121, QStringLiteral("Invalid symbol.")); }

// The id of a socket request echoed as it came: number, text or null.
QByteArray idText(const QJsonValue& id) {
  if (id.isString()) return quoted(id.toString());
  if (id.isDouble()) return number(qint64(id.toDouble()));
  return "null";
}

// endpointEnvironment() treats a key as a socket address only if its socketPaths map lists it. A
// socket key added here but not there would be given the REST base address.
const char* const kEndpointKeys[] = {"SPOT_HTTP",       "FUTURES_USDT_HTTP",    "FUTURES_COIN_HTTP",
                                     "SPOT_WS",         "SPOT_KLINE_WS",        "SPOT_USER_WS",
                                     "FUTURES_USDT_WS", "FUTURES_COIN_WS",      "FUTURES_KLINE_USDT_WS",
                                     "FUTURES_KLINE_COIN_WS"};

}  // namespace

// A symbol exists once it has a book, a kline series of any interval or a ticker. This lets
// klines() tell a known symbol without rows, answered with an empty list, from an invalid one.
bool BinanceImitation::MarketData::knows(const QString& symbol) const {
  if (depth.count(symbol) > 0) return true;
  for (const auto& entry : klines)
    if (entry.first.first == symbol) return true;
  return std::any_of(tickers.begin(), tickers.end(),
                     [&](const BinanceTicker& t) { return t.symbol == symbol; });
}

BinanceImitation::BinanceImitation(Scheme scheme, QObject* parent)
    : QObject(parent),
      scheme_(scheme),
      http_(scheme == Scheme::Tls ? LoopbackHttpServer::Scheme::Https : LoopbackHttpServer::Scheme::Http),
      sockets_(scheme == Scheme::Tls ? LoopbackWebSocketServer::Scheme::Wss
                                     : LoopbackWebSocketServer::Scheme::Ws) {
  // The handler and the slots below capture this. Socket signals carry an index: a connection
  // number for connected and disconnected, a position in received() for messageReceived.
  http_.setHandler([this](const RecordedRequest& request) { return answerRequest(request); });
  connect(&sockets_, &LoopbackWebSocketServer::connected, this, [this](int c) { accept(c); });
  connect(&sockets_, &LoopbackWebSocketServer::messageReceived, this, [this](int i) { receive(i); });
  // Only the flag is cleared. The entry keeps its streams, so subscriptions() can still report
  // them after the socket has gone, while push() and dropSockets() pass it over.
  connect(&sockets_, &LoopbackWebSocketServer::disconnected, this,
          [this](int c) { connections_[c].open = false; });
}

BinanceImitation::~BinanceImitation() {
  // The periodic callbacks capture this and would run on a destroyed object if they outlived it.
  for (TimerHandle& generator : generators_) generator.cancel();
}

std::vector<std::pair<const char*, QByteArray>> BinanceImitation::endpointEnvironment() const {
  static const std::map<QByteArray, QString> socketPaths{
      {"SPOT_WS", QStringLiteral("/ws/!miniTicker@arr")},
      {"SPOT_KLINE_WS", QStringLiteral("/ws")},
      {"SPOT_USER_WS", QStringLiteral("/ws-api/v3")},
      {"FUTURES_USDT_WS", QStringLiteral("/market/stream?streams=!ticker@arr")},
      {"FUTURES_COIN_WS", QStringLiteral("/market/stream?streams=!ticker@arr")},
      {"FUTURES_KLINE_USDT_WS", QStringLiteral("/market/ws")},
      {"FUTURES_KLINE_COIN_WS", QStringLiteral("/market/ws")}};
  // Names outlive the call: the environment API takes C strings.
  static const std::map<QByteArray, QByteArray> names = [] {
    // Built once and not changed afterwards, so the pointers from constData() stay valid for the
    // rest of the program.
    std::map<QByteArray, QByteArray> out;
    for (const char* key : kEndpointKeys) out[key] = QByteArray("KWELT_ENDPOINT_BINANCE_") + key;
    out["HOST"] = "KWELT_ENDPOINT_BINANCE_HOST";
    return out;
  }();
  std::vector<std::pair<const char*, QByteArray>> out;
  const QByteArray base = http_.url(u"").toString().toLatin1();
  for (const char* key : kEndpointKeys) {
    const auto socket = socketPaths.find(key);
    if (socket != socketPaths.end()) {
      out.emplace_back(names.at(key).constData(), sockets_.url(socket->second).toString().toLatin1());
    } else {
      // With TLS the REST keys stay unset and the HOST form reaches them.
      out.emplace_back(names.at(key).constData(), scheme_ == Scheme::Tls ? QByteArray() : base);
    }
  }
  // Plain keeps the caller's host (the test programs' refusing port): an
  // address of the terminal's own no key names, such as the futures order
  // socket, is then refused at once instead of looked up and dialled abroad.
  if (scheme_ == Scheme::Tls)
    out.emplace_back(names.at("HOST").constData(), "127.0.0.1:" + QByteArray::number(http_.port()));
  return out;
}

qint64 BinanceImitation::serverTime(BinanceMarket market) const {
  // The offset is shared by all markets and the skew is added on top for one. With the clock at
  // 1000, setTime(5000) stores 4000; a spot skew of 200 then makes spot time 5200 and leaves the
  // others at 5000.
  return kw::clock().nowMs() + offset_ + data(market).skew;
}

// Stores a distance, not a fixed time, so server time keeps moving with kw::clock() after the
// call.
void BinanceImitation::setTime(qint64 ms) { offset_ = ms - kw::clock().nowMs(); }

void BinanceImitation::setSkew(BinanceMarket market, qint64 ms) { data(market).skew = ms; }

// Replaces the whole series for this symbol and interval. Each row is rendered once here, both
// singly and as the full array, so that klines() only has to pick and join texts. The row texts
// must stay index for index with rows, because klines() filters on one and outputs the other.
void BinanceImitation::setKlines(BinanceMarket market, const QString& symbol, const QString& interval,
                                 QList<BinanceKline> rows) {
  KlineSeries series;
  series.rowTexts.reserve(rows.size());
  for (const BinanceKline& row : rows) series.rowTexts.append(klineRow(row));
  series.allRows = '[' + series.rowTexts.join(',') + ']';
  series.rows = std::move(rows);
  data(market).klines[{symbol, interval}] = std::move(series);
}

void BinanceImitation::setDepth(BinanceMarket market, const QString& symbol, BinanceDepth depth) {
  data(market).depth[symbol] = std::move(depth);
}

void BinanceImitation::setTickers(BinanceMarket market, QList<BinanceTicker> rows) {
  data(market).tickers = std::move(rows);
}

void BinanceImitation::addKey(const QByteArray& apiKey, const QByteArray& secret) { keys_[apiKey] = secret; }

void BinanceImitation::answerSigned(const QByteArray& method, const QString& path,
                                    QList<HttpAnswer> answers) {
  // The method is stored in upper case because answerRequest() looks it up exactly as the request
  // carries it. A second call for the same method and path replaces the script and starts again at
  // its first answer.
  signedScripts_[{method.toUpper(), path}] = SignedScript{std::move(answers), 0};
}

void BinanceImitation::failNext(const QString& path, HttpAnswer answer, int times) {
  // Keyed by path alone, so it hits any method and any query. A later call for the same path
  // overwrites the answer and whatever count was left.
  faults_[path] = {std::move(answer), times};
}

HttpAnswer BinanceImitation::error(int status, int code, const QString& msg) {
  // verifySigned() parses the code back out of this body to fill in the recorded call, so the name
  // and numeric form of that field matter here too.
  return HttpAnswer::json("{\"code\":" + number(code) + ",\"msg\":" + quoted(msg) + '}', status);
}

HttpAnswer BinanceImitation::bannedIp() {
  // The time in the message is fixed text and does not follow serverTime(); the Retry-After header
  // gives the wait relative to the reply.
  return error(418, -1003,
               QStringLiteral("Way too much request weight used; IP banned until 1700000060000. Please use "
                              "WebSocket Streams for live updates to avoid bans."))
      .withHeader("Retry-After", "60");
}

HttpAnswer BinanceImitation::tooManyRequests() {
  return error(429, -1003,
               QStringLiteral("Too many requests; current limit of IP(127.0.0.1) request weight is 6000 "
                              "per minute. Please use WebSocket Streams for live updates to avoid polling "
                              "the API."))
      .withHeader("Retry-After", "60");
}

HttpAnswer BinanceImitation::answerRequest(const RecordedRequest& request) {
  // Checked before routing and signatures, so a fault also hits paths that would otherwise be a
  // 404 or be refused. With times at 2, two requests get the answer; the entry then stays at 0 and
  // is passed over.
  if (auto fault = faults_.find(request.path); fault != faults_.end() && fault->second.second > 0) {
    --fault->second.second;
    return fault->second.first;
  }
  const std::optional<BinanceMarket> market = marketOfPath(request.path);
  if (!market) return HttpAnswer::of(404);
  if (auto answer = answerUserData(request, *market)) return *answer;
  // A script set with answerSigned() for the same method and path takes precedence over the order
  // desk, so a test can force particular order replies.
  if (const auto action = BinanceOrderDesk::restAction(*market, request.method, request.path);
      action && signedScripts_.count({request.method, request.path}) == 0)
    return orderRequest(request, *market, *action);
  if (auto answer = userEventsRequest(request, *market)) return *answer;
  const QString leveragePath = QStringLiteral("/fapi/v1/leverage");
  const auto signedScript = signedScripts_.find({request.method, request.path});
  const bool isLeverage = request.method == "POST" && request.path == leveragePath;
  if (signedScript != signedScripts_.end() || isLeverage) {
    // Must come before any scripted answer or leverage change: a badly signed request gets its
    // error and uses up no script entry.
    if (auto failure = verifySigned(request, *market)) return *failure;
    if (signedScript != signedScripts_.end() && !signedScript->second.answers.isEmpty()) {
      SignedScript& script = signedScript->second;
      // The last answer repeats once the script is used up: with two answers, successive calls get
      // entries 0, 1, 1 and so on.
      const qsizetype at = std::min(script.next++, script.answers.size() - 1);
      return script.answers[at];
    }
    // verifySigned() has just appended this request to signedCalls_, so back() is the current call
    // with its signature already removed from the parameters.
    return setLeverage(signedCalls_.back().params);
  }
  if (auto answer = accountRequest(request, *market)) return *answer;
  // The market data routes below need no key or signature and answer GET only.
  if (request.method != "GET") return HttpAnswer::of(404);
  const QString name = request.path.section(u'/', 3);  // after "/api/v3/"
  if (name == u"time") return HttpAnswer::json("{\"serverTime\":" + number(serverTime(*market)) + '}');
  if (name == u"klines") return klines(*market, request.query);
  if (name == u"depth") return depth(*market, request.query);
  if (name == u"ticker/24hr") return tickers(*market, request.query);
  if (name == u"exchangeInfo") return exchangeInfo(*market, request.query);
  return HttpAnswer::of(404);
}

// Returns nullopt when the request is accepted, otherwise the error to send. Either way exactly
// one entry is added to signedCalls_, with verified set or with the error code, so tests can count
// refused calls as well.
std::optional<HttpAnswer> BinanceImitation::verifySigned(const RecordedRequest& request,
                                                         BinanceMarket market) {
  BinanceSignedCall call{request.method, request.path, {}, false, 0};
  // Takes the code from the finished answer, so the recorded value cannot differ from what the
  // client receives.
  const auto fail = [&](HttpAnswer answer) {
    const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    call.errorCode = body.value(QStringLiteral("code")).toInt();
    signedCalls_.append(call);
    return std::optional<HttpAnswer>(std::move(answer));
  };
  const QByteArray apiKey = request.header("X-MBX-APIKEY");
  if (apiKey.isEmpty()) return fail(error(401, -2014, QStringLiteral("API-key format invalid.")));
  const auto key = keys_.find(apiKey);
  if (key == keys_.end())
    return fail(error(401, -2015, QStringLiteral("Invalid API-key, IP, or permissions for action.")));

  // Binance signs totalParams: the query string as received followed by the
  // body as received, with nothing between them, less the signature, which
  // is a parameter of the body or else of the query. The two are parameter
  // lists of their own: the query's last pair never runs into the body's first.
  QByteArray query = request.rawQuery;
  QByteArray body = request.body;
  // Gives 0 when the signature is the first parameter, the position of its leading ampersand when
  // it comes later, and -1 when there is none. Matching the ampersand keeps a parameter whose name
  // merely ends in "signature" from being taken for it.
  const auto signatureAt = [](const QByteArray& part) {
    return part.startsWith("signature=") ? 0 : part.lastIndexOf("&signature=");
  };
  // A reference, so that cutting the signature out below changes query or body itself and the
  // payload is built from what remains.
  QByteArray& signedPart = signatureAt(body) >= 0 ? body : query;
  const qsizetype at = signatureAt(signedPart);
  if (at < 0) return fail(mandatory("signature"));
  // For "a=1&signature=ab&b=2", at is 3, valueAt is 14 and end is 16, which gives the signature
  // "ab" and leaves "a=1&b=2" to be signed.
  const qsizetype valueAt = signedPart.indexOf('=', at) + 1;
  const qsizetype end = signedPart.indexOf('&', valueAt);
  const QByteArray signature = signedPart.mid(valueAt, end < 0 ? -1 : end - valueAt);
  // Whatever follows the signature counts too, so nothing can be added unsigned.
  QByteArray rest = signedPart.left(at);
  // When the signature came first, its following ampersand is dropped too, so "signature=ab&b=2"
  // leaves "b=2". Otherwise that ampersand is kept as the separator between the two remaining
  // pieces.
  if (end >= 0) rest += at == 0 ? signedPart.mid(end + 1) : signedPart.mid(end);
  signedPart = rest;
  const QByteArray payload = query + body;
  // The ampersand is added for parsing only. Query "a=1" and body "b=2" are signed as "a=1b=2" but
  // read as two parameters.
  call.params = QUrlQuery(QString::fromUtf8(query.isEmpty() || body.isEmpty() ? payload : query + '&' + body));

  // The parameters are stored in the call before this check, so a call refused for its time or
  // signature is still recorded with what it asked for.
  if (auto refused = verifyPayload(payload, signature, key->second, call.params, market)) return fail(*refused);
  call.verified = true;
  signedCalls_.append(call);
  return std::nullopt;
}

// Checks run in a fixed order: timestamp present, recvWindow in range, signature, then age. A
// request that is both stale and wrongly signed therefore reports the signature.
std::optional<HttpAnswer> BinanceImitation::verifyPayload(const QByteArray& payload, const QByteArray& signature,
                                                          const QByteArray& secret, const QUrlQuery& params,
                                                          BinanceMarket market) const {
  bool ok = false;
  const qint64 timestamp = params.queryItemValue(QStringLiteral("timestamp")).toLongLong(&ok);
  if (!ok) return mandatory("timestamp");
  // Applies when the request names no window. A window that is given must be a number from 1 to
  // 60000.
  qint64 recvWindow = 5000;
  if (params.hasQueryItem(QStringLiteral("recvWindow"))) {
    recvWindow = params.queryItemValue(QStringLiteral("recvWindow")).toLongLong(&ok);
    if (!ok || recvWindow <= 0 || recvWindow > 60000)
      return error(400, -1131, QStringLiteral("recvWindow must be less than 60000"));
  }
  const QByteArray expected = QMessageAuthenticationCode::hash(payload, secret, QCryptographicHash::Sha256).toHex();
  if (signature.isEmpty() || expected.compare(signature, Qt::CaseInsensitive) != 0)
    return error(400, -1022, QStringLiteral("Signature for this request is not valid."));
  const qint64 now = serverTime(market);
  // The limits differ at their edges. With now at 10000 and a window of 5000, timestamps from 5000
  // to 10999 pass; 11000 is too far ahead and 4999 is too old.
  if (timestamp >= now + 1000)
    return error(400, -1021, QStringLiteral("Timestamp for this request was 1000ms ahead of the server's time."));
  if (now - timestamp > recvWindow)
    return error(400, -1021, QStringLiteral("Timestamp for this request is outside of the recvWindow."));
  return std::nullopt;
}

HttpAnswer BinanceImitation::klines(BinanceMarket market, const QUrlQuery& query) const {
  const QString symbol = query.queryItemValue(QStringLiteral("symbol"));
  const QString interval = query.queryItemValue(QStringLiteral("interval"));
  if (symbol.isEmpty()) return mandatory("symbol");
  if (interval.isEmpty()) return mandatory("interval");
  if (!data(market).knows(symbol)) return invalidSymbol();
  const qint64 maxLimit = market == BinanceMarket::Spot ? 1000 : 1500;
  bool ok = false;
  qint64 limit = query.queryItemValue(QStringLiteral("limit")).toLongLong(&ok);
  // A missing or unreadable limit becomes 500, while a number out of range is pulled to the
  // nearest bound: 0 gives 1, and 5000 on spot gives 1000.
  limit = ok ? std::clamp<qint64>(limit, 1, maxLimit) : 500;
  const bool hasStart = query.hasQueryItem(QStringLiteral("startTime"));
  const qint64 start = query.queryItemValue(QStringLiteral("startTime")).toLongLong();
  const qint64 end = query.hasQueryItem(QStringLiteral("endTime"))
                         ? query.queryItemValue(QStringLiteral("endTime")).toLongLong()
                         : std::numeric_limits<qint64>::max();
  const auto found = data(market).klines.find({symbol, interval});
  if (found == data(market).klines.end()) return HttpAnswer::json("[]");
  const KlineSeries& series = found->second;
  // Collects indexes, not rows, since each index also finds the ready text in rowTexts. Both time
  // bounds are inclusive and compare the open time, and the result keeps the order given to
  // setKlines().
  QList<qsizetype> picked;
  picked.reserve(series.rows.size());
  for (qsizetype i = 0; i < series.rows.size(); ++i) {
    const qint64 openTime = series.rows[i].openTime;
    if ((!hasStart || openTime >= start) && openTime <= end) picked.append(i);
  }
  // From startTime forward, else the latest rows.
  if (picked.size() > limit) picked = hasStart ? picked.first(limit) : picked.last(limit);
  // Picking as many as there are means every row was picked, so the prepared array can be sent as
  // it is.
  if (picked.size() == series.rows.size()) return HttpAnswer::json(series.allRows);
  QByteArray out = "[";
  for (qsizetype i = 0; i < picked.size(); ++i) out += (i > 0 ? "," : "") + series.rowTexts[picked[i]];
  return HttpAnswer::json(out + ']');
}

HttpAnswer BinanceImitation::depth(BinanceMarket market, const QUrlQuery& query) const {
  const QString symbol = query.queryItemValue(QStringLiteral("symbol"));
  if (symbol.isEmpty()) return mandatory("symbol");
  const auto found = data(market).depth.find(symbol);
  // Stricter than klines(): a symbol known only from its klines or tickers is refused here,
  // because it has no book to show.
  if (found == data(market).depth.end()) return invalidSymbol();
  bool ok = false;
  const qint64 limitValue = query.queryItemValue(QStringLiteral("limit")).toLongLong(&ok);
  // A missing, unreadable or non-positive limit falls back to 100, and there is no upper bound.
  const qsizetype limit = ok && limitValue > 0 ? qsizetype(limitValue) : 100;
  const BinanceDepth& book = found->second;
  QByteArray out = "{\"lastUpdateId\":" + number(book.lastUpdateId);
  if (market != BinanceMarket::Spot) {
    const qint64 now = serverTime(market);
    out += ",\"E\":" + number(now) + ",\"T\":" + number(now);
  }
  return HttpAnswer::json(out + ",\"bids\":" + levels(book.bids, limit) + ",\"asks\":" +
                          levels(book.asks, limit) + '}');
}

HttpAnswer BinanceImitation::tickers(BinanceMarket market, const QUrlQuery& query) const {
  const bool spot = market == BinanceMarket::Spot;
  const qint64 now = serverTime(market);
  const QString symbol = query.queryItemValue(QStringLiteral("symbol"));
  // With a symbol the reply is a single object, without one an array of all rows. An array may be
  // empty, but an unmatched symbol is an error.
  if (!symbol.isEmpty()) {
    for (const BinanceTicker& row : data(market).tickers)
      if (row.symbol == symbol) return HttpAnswer::json(tickerRow(row, spot, now));
    return invalidSymbol();
  }
  QByteArray out = "[";
  // The text starts as "[", so a size above 1 means a row is already there and a comma is due.
  for (const BinanceTicker& row : data(market).tickers)
    out += (out.size() > 1 ? "," : "") + tickerRow(row, spot, now);
  return HttpAnswer::json(out + ']');
}

// Does no checking of the signature itself; answerRequest() calls it only after verifySigned() has
// accepted the request.
HttpAnswer BinanceImitation::setLeverage(const QUrlQuery& params) {
  const QString symbol = params.queryItemValue(QStringLiteral("symbol"));
  if (symbol.isEmpty()) return mandatory("symbol");
  const QString text = params.queryItemValue(QStringLiteral("leverage"));
  if (text.isEmpty()) return mandatory("leverage");
  bool ok = false;
  const int leverage = text.toInt(&ok);
  if (!ok || leverage < 1 || leverage > 125)
    return error(400, -4028, QStringLiteral("Leverage %1 is not valid").arg(text));
  // Stored under the upper-case symbol, so differently cased requests share one entry. The reply
  // repeats the symbol as it was sent.
  leverages_[symbol.toUpper()] = leverage;
  return HttpAnswer::json("{\"leverage\":" + number(leverage) +
                          ",\"maxNotionalValue\":\"1000000\",\"symbol\":" + quoted(symbol) + '}');
}

QStringList BinanceImitation::subscriptions(int connection) const {
  // A negative index means the latest socket. An index without an entry, or no sockets at all,
  // gives an empty list.
  if (connection < 0) connection = sockets_.connectionCount() - 1;
  const auto found = connections_.find(connection);
  return found == connections_.end() ? QStringList() : found->second.streams;
}

void BinanceImitation::accept(int index) {
  const QUrl url = sockets_.openingRequest(index).url();
  const QString path = url.path();
  // User streams get the first look at the path; when one claims the socket, none of the market
  // stream setup below takes place.
  if (acceptUserStream(index, path)) return;
  Connection connection;
  QString rest = path;
  if (path == u"/ws-api/v3" || path == u"/ws-fapi/v1") {
    connection.api = true;
    connection.market = path == u"/ws-api/v3" ? BinanceMarket::Spot : BinanceMarket::UsdtFutures;
  } else if (path.startsWith(u"/market/")) {
    connection.market = BinanceMarket::UsdtFutures;
    rest = path.mid(7);  // keeps the leading "/"
  }
  // The opening URL can already subscribe. "/stream?streams=a/b" gives two streams and wrapped
  // events, "/ws/a" gives one stream and bare events, and plain "/ws" starts with none until a
  // SUBSCRIBE arrives.
  if (rest == u"/stream") {
    connection.combined = true;
    const QString streams = QUrlQuery(url).queryItemValue(QStringLiteral("streams"));
    connection.streams = streams.split(u'/', Qt::SkipEmptyParts);
  } else if (rest.startsWith(u"/ws/") && !rest.startsWith(u"/ws-")) {
    connection.streams.append(rest.mid(4));
  }
  connections_[index] = std::move(connection);
}

void BinanceImitation::receive(int index) {
  const ReceivedMessage& message = sockets_.received()[index];
  if (message.binary) return;
  Connection& connection = connections_[message.connection];
  // Sockets opened on an API path speak a request protocol of their own, so their frames must not
  // reach the subscription parser below.
  if (connection.api) return receiveApiFrame(message.connection, message.data);
  const auto reply = [&](const QByteArray& text) { sockets_.sendText(QString::fromUtf8(text), message.connection); };
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(message.data, &parseError);
  // No id can be read from such a frame, so this reply is the only one here that carries none.
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    reply("{\"code\":3,\"msg\":\"Invalid JSON: expected value at line 1 column 1\"}");
    return;
  }
  const QJsonObject request = document.object();
  const QByteArray id = idText(request.value(QStringLiteral("id")));
  const QString method = request.value(QStringLiteral("method")).toString();
  if (method == u"LIST_SUBSCRIPTIONS") {
    QByteArray list = "[";
    for (const QString& stream : connection.streams) list += (list.size() > 1 ? "," : "") + quoted(stream);
    reply("{\"result\":" + list + "],\"id\":" + id + '}');
    return;
  }
  if (method != u"SUBSCRIBE" && method != u"UNSUBSCRIBE") {
    const QString msg = u"Invalid request: unknown variant `"_qs + method +
                        u"`, expected one of `SUBSCRIBE`, `UNSUBSCRIBE`, `LIST_SUBSCRIPTIONS`, "
                        u"`SET_PROPERTY`, `GET_PROPERTY`"_qs;
    reply("{\"code\":2,\"msg\":" + quoted(msg) + ",\"id\":" + id + '}');
    return;
  }
  const QJsonValue params = request.value(QStringLiteral("params"));
  if (!params.isArray()) {
    reply("{\"code\":2,\"msg\":\"Invalid request: missing field `params`\",\"id\":" + id + '}');
    return;
  }
  for (const QJsonValue& stream : params.toArray()) {
    const QString name = stream.toString();
    // Removing first serves both methods: UNSUBSCRIBE stops there, and a repeated SUBSCRIBE leaves
    // one entry, moved to the end, instead of a duplicate. Removing a stream that was not
    // subscribed does nothing and still gets the success reply.
    connection.streams.removeAll(name);
    if (method == u"SUBSCRIBE") connection.streams.append(name);
  }
  reply("{\"result\":null,\"id\":" + id + '}');
}

// Returns how many sockets were sent the event, so 0 tells a test that nobody was subscribed. The
// stream name must match exactly, including case, and the event must already be valid JSON text
// because it is inserted as it is.
int BinanceImitation::push(BinanceMarket market, const QString& stream, const QByteArray& event) {
  int sent = 0;
  for (const auto& [index, connection] : connections_) {
    if (!connection.open || connection.market != market || !connection.streams.contains(stream)) continue;
    // Only sockets opened on a combined path get the wrapper that names the stream; the others
    // receive the event alone.
    const QByteArray text =
        connection.combined ? "{\"stream\":" + quoted(stream) + ",\"data\":" + event + '}' : event;
    sockets_.sendText(QString::fromUtf8(text), index);
    ++sent;
  }
  return sent;
}

// Sends the event only; the rows that klines() serves stay as setKlines() left them. The closed
// flag becomes "x", which marks the last update of a candle.
int BinanceImitation::pushKline(BinanceMarket market, const QString& symbol, const QString& interval,
                                const BinanceKline& k, bool closed) {
  const QByteArray event =
      "{\"e\":\"kline\",\"E\":" + number(serverTime(market)) + ",\"s\":" + quoted(symbol) +
      ",\"k\":{\"t\":" + number(k.openTime) + ",\"T\":" + number(k.closeTime) + ",\"s\":" +
      quoted(symbol) + ",\"i\":" + quoted(interval) + ",\"f\":1,\"L\":" + number(k.trades) +
      ",\"o\":" + quoted(k.open) + ",\"c\":" + quoted(k.close) + ",\"h\":" + quoted(k.high) +
      ",\"l\":" + quoted(k.low) + ",\"v\":" + quoted(k.volume) + ",\"n\":" + number(k.trades) +
      ",\"x\":" + (closed ? "true" : "false") + ",\"q\":" + quoted(k.quoteVolume) + ",\"V\":" +
      quoted(k.takerBuyBase) + ",\"Q\":" + quoted(k.takerBuyQuote) + ",\"B\":\"0\"}}";
  // Stream names use the lower-case symbol while the event keeps it as given: "BTCUSDT" with "1m"
  // goes to "btcusdt@kline_1m".
  return push(market, symbol.toLower() + QStringLiteral("@kline_") + interval, event);
}

int BinanceImitation::pushAggTrade(BinanceMarket market, const QString& symbol, const BinanceTrade& t) {
  // Each event stands for a single trade, so the aggregate id and the first and last trade ids are
  // all the same number.
  QByteArray event = "{\"e\":\"aggTrade\",\"E\":" + number(serverTime(market)) + ",\"s\":" +
                     quoted(symbol) + ",\"a\":" + number(t.id) + ",\"p\":" + quoted(t.price) +
                     ",\"q\":" + quoted(t.quantity) + ",\"f\":" + number(t.id) + ",\"l\":" +
                     number(t.id) + ",\"T\":" + number(t.time) + ",\"m\":" +
                     (t.buyerMaker ? "true" : "false");
  if (market == BinanceMarket::Spot) event += ",\"M\":true";  // spot only: "best price match"
  return push(market, symbol.toLower() + QStringLiteral("@aggTrade"), event + '}');
}

int BinanceImitation::pushDepthUpdate(BinanceMarket market, const QString& symbol, qint64 firstUpdateId,
                                      qint64 finalUpdateId, const BinanceLevels& bids,
                                      const BinanceLevels& asks) {
  const qint64 now = serverTime(market);
  QByteArray event = "{\"e\":\"depthUpdate\",\"E\":" + number(now);
  if (market != BinanceMarket::Spot) event += ",\"T\":" + number(now);
  event += ",\"s\":" + quoted(symbol) + ",\"U\":" + number(firstUpdateId) + ",\"u\":" + number(finalUpdateId);
  // The previous final id is derived, not remembered: a first id of 101 gives 100. To imitate a
  // gap, the caller leaves out ids between one call and the next. The book set by setDepth() is
  // not changed.
  if (market != BinanceMarket::Spot) event += ",\"pu\":" + number(firstUpdateId - 1);
  event += ",\"b\":" + levels(bids) + ",\"a\":" + levels(asks) + '}';
  return push(market, symbol.toLower() + QStringLiteral("@depth"), event);
}

int BinanceImitation::pushTickers(BinanceMarket market) {
  const qint64 now = serverTime(market);
  QByteArray mini = "[", full = "[";
  for (const BinanceTicker& row : data(market).tickers) {
    mini += (mini.size() > 1 ? "," : "") + miniTickerEvent(row, now);
    full += (full.size() > 1 ? "," : "") + tickerEvent(row, now);
  }
  // The result adds up both streams, so a socket subscribed to both counts twice. With no tickers
  // set, subscribers still receive an empty array.
  return push(market, QStringLiteral("!miniTicker@arr"), mini + ']') +
         push(market, QStringLiteral("!ticker@arr"), full + ']');
}

TimerHandle BinanceImitation::generate(BinanceMarket market, const QString& symbol, const QString& interval,
                                       qint64 everyMs) {
  static const QHash<QChar, qint64> unitMs{{u'm', 60'000},      {u'h', 3'600'000},
                                           {u'd', 86'400'000},  {u'w', 604'800'000},
                                           {u'M', 2'592'000'000}};  // a month as 30 days
  // "15m" gives 15 times 60000, or 900000 ms. An unknown unit or a count of zero would give 0,
  // which is raised to 1 so that the remainder below never divides by zero.
  const qint64 length = qMax<qint64>(1, interval.chopped(1).toLongLong() * unitMs.value(interval.back()));
  // Held by pointer so that the count carries on from tick to tick, even if the callback is
  // copied.
  auto step = std::make_shared<qint64>(0);
  TimerHandle handle = kw::scheduler().periodic(everyMs, [this, market, symbol, interval, length, step] {
    const qint64 n = ++*step;
    const qint64 now = serverTime(market);
    // Rounds down to a multiple of the interval, so ticks within one interval update the same
    // candle. With a length of 60000, a time of 125000 opens at 120000 and closes at 179999.
    const qint64 open = now - now % length;
    // Climbs from 100 to 109.5 in steps of 0.5 and starts over every 20 ticks; tick 7 gives 103.5.
    // The price thus stays between the fixed low of 90 and high of 110.
    const QString price = QString::number(100 + double(n % 20) / 2);
    pushKline(market, symbol, interval,
              {open, QStringLiteral("100"), QStringLiteral("110"), QStringLiteral("90"), price,
               QString::number(n), open + length - 1, QString::number(n * 100), int(n)});
    pushAggTrade(market, symbol, {n, price, QStringLiteral("1"), now, n % 2 == 0});
  });
  // Kept for the destructor, while the caller can stop the generator earlier through the returned
  // handle.
  generators_.append(handle);
  return handle;
}

// Returns how many open sockets of the market were cut. With a close frame the client sees an
// orderly going-away close; without one the connection just breaks off.
int BinanceImitation::dropSockets(BinanceMarket market, bool withCloseFrame) {
  int dropped = 0;
  for (const auto& [index, connection] : connections_) {
    if (!connection.open || connection.market != market) continue;
    if (withCloseFrame) sockets_.close(QWebSocketProtocol::CloseCodeGoingAway, {}, index);
    else sockets_.drop(index);
    ++dropped;
  }
  return dropped;
}

}  // namespace kw::test
