#include "support/bybit/bybit_imitation.h"

#include "foundation/scheduler.h"
#include "support/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>

#include <algorithm>

namespace kw::test {

namespace {

QByteArray quoted(const QString& text) { return jsonQuoted(text); }

QByteArray number(qint64 value) { return QByteArray::number(value); }

QByteArray levels(const BybitLevels& rows, qsizetype limit = -1) { return jsonTextPairs(rows, limit); }

QByteArray tickerObject(const BybitTicker& t) {
  return "{\"symbol\":" + quoted(t.symbol) + ",\"lastPrice\":" + quoted(t.lastPrice) +
         ",\"prevPrice24h\":" + quoted(t.prevPrice24h) + ",\"price24hPcnt\":" + quoted(t.price24hPcnt) +
         ",\"highPrice24h\":" + quoted(t.highPrice24h) + ",\"lowPrice24h\":" + quoted(t.lowPrice24h) +
         ",\"turnover24h\":" + quoted(t.turnover24h) + ",\"volume24h\":" + quoted(t.volume24h) + '}';
}

const char* categoryName(BybitCategory category) {
  switch (category) {
    case BybitCategory::Spot:
      return "spot";
    case BybitCategory::Linear:
      return "linear";
    case BybitCategory::Inverse:
      return "inverse";
  }
  return "";
}

std::optional<BybitCategory> categoryNamed(const QString& name) {
  for (BybitCategory c : {BybitCategory::Spot, BybitCategory::Linear, BybitCategory::Inverse})
    if (name == QLatin1String(categoryName(c))) return c;
  return std::nullopt;
}

// An instrument as Bybit writes it in the category's list.
QByteArray instrumentObject(BybitCategory category, const BybitInstrument& i) {
  if (category == BybitCategory::Spot) {
    return jsonJoined({"{\"symbol\":", quoted(i.symbol), ",\"baseCoin\":", quoted(i.baseCoin), ",\"quoteCoin\":",
                       quoted(i.quoteCoin), ",\"innovation\":\"0\",\"status\":", quoted(i.status),
                       ",\"marginTrading\":\"utaOnly\",\"stTag\":\"0\",\"lotSizeFilter\":{\"basePrecision\":",
                       quoted(i.qtyStep), ",\"quotePrecision\":\"0.00000001\",\"minOrderQty\":", quoted(i.minOrderQty),
                       ",\"maxOrderQty\":", quoted(i.maxOrderQty), ",\"minOrderAmt\":", quoted(i.minNotional),
                       ",\"maxOrderAmt\":\"2000000\"},\"priceFilter\":{\"tickSize\":", quoted(i.tickSize),
                       "},\"riskParameters\":{\"priceLimitRatioX\":\"0.05\",\"priceLimitRatioY\":\"0.05\"}}"});
  }
  const bool inverse = category == BybitCategory::Inverse;
  const QByteArray preListing =
      i.auctionPhase.isEmpty()
          ? QByteArray("false,\"preListingInfo\":null")
          : jsonJoined({"true,\"preListingInfo\":{\"curAuctionPhase\":", quoted(i.auctionPhase),
                        ",\"phases\":[{\"phase\":", quoted(i.auctionPhase),
                        ",\"startTime\":\"1735113600000\",\"endTime\":\"1735116600000\"}],\"auctionFeeInfo\":"
                        "{\"auctionFeeRate\":\"0\",\"takerFeeRate\":\"0.001\",\"makerFeeRate\":\"0.0004\"}}"});
  return jsonJoined(
      {"{\"symbol\":", quoted(i.symbol), ",\"contractType\":", inverse ? "\"InversePerpetual\"" : "\"LinearPerpetual\"",
       ",\"status\":", quoted(i.status), ",\"baseCoin\":", quoted(i.baseCoin), ",\"quoteCoin\":", quoted(i.quoteCoin),
       ",\"launchTime\":\"1585526400000\",\"deliveryTime\":\"0\",\"deliveryFeeRate\":\"\",\"priceScale\":",
       quoted(i.priceScale), ",\"leverageFilter\":{\"minLeverage\":\"1\",\"maxLeverage\":", quoted(i.maxLeverage),
       ",\"leverageStep\":\"0.01\"},\"priceFilter\":{\"minPrice\":", quoted(i.tickSize),
       ",\"maxPrice\":\"1999999.80\",\"tickSize\":", quoted(i.tickSize), "},\"lotSizeFilter\":{\"maxOrderQty\":",
       quoted(i.maxOrderQty), ",\"minOrderQty\":", quoted(i.minOrderQty), ",\"qtyStep\":", quoted(i.qtyStep),
       ",\"postOnlyMaxOrderQty\":", quoted(i.maxOrderQty), ",\"maxMktOrderQty\":", quoted(i.maxOrderQty),
       ",\"minNotionalValue\":", quoted(i.minNotional),
       "},\"unifiedMarginTrade\":true,\"fundingInterval\":480,\"settleCoin\":", quoted(inverse ? i.baseCoin : i.quoteCoin),
       ",\"copyTrading\":\"both\",\"upperFundingRate\":\"0.00375\",\"lowerFundingRate\":\"-0.00375\",\"isPreListing\":",
       preListing, ",\"riskParameters\":{\"priceLimitRatioX\":\"0.01\",\"priceLimitRatioY\":\"0.02\"}}"});
}

// Bybit's cursors are opaque; the imitation's name the next row.
QString cursorAt(qsizetype row) { return QString::fromLatin1(QByteArray("next=" + QByteArray::number(row)).toHex()); }
std::optional<qsizetype> rowOfCursor(const QString& cursor) {
  const QByteArray text = QByteArray::fromHex(cursor.toLatin1());
  bool ok = false;
  const qsizetype row = text.startsWith("next=") ? text.mid(5).toLongLong(&ok) : 0;
  return ok && row >= 0 ? std::optional<qsizetype>(row) : std::nullopt;
}

HttpAnswer invalidParameter(const QString& what) {
  return BybitImitation::refusal(10001, QStringLiteral("params error: %1").arg(what));
}

// The symbol a topic names: its last dotted part.
QString topicSymbol(const QString& topic) { return topic.section(u'.', -1); }

QByteArray connectionId(int connection) {
  return "\"c0a8" + QByteArray::number(connection).rightJustified(4, '0') + "-imitation\"";
}

}  // namespace

bool BybitImitation::MarketData::lists(const QString& symbol) const {
  if (books.count(symbol) > 0) return true;
  if (std::any_of(instruments.begin(), instruments.end(), [&](const BybitInstrument& i) { return i.symbol == symbol; }))
    return true;
  for (const auto& entry : klines)
    if (entry.first.first == symbol) return true;
  return std::any_of(tickers.begin(), tickers.end(), [&](const BybitTicker& t) { return t.symbol == symbol; });
}

BybitImitation::BybitImitation(QObject* parent) : QObject(parent) {
  http_.setHandler([this](const RecordedRequest& request) { return answerRequest(request); });
  connect(&sockets_, &LoopbackWebSocketServer::connected, this, [this](int c) { accept(c); });
  connect(&sockets_, &LoopbackWebSocketServer::messageReceived, this, [this](int i) { receive(i); });
  connect(&sockets_, &LoopbackWebSocketServer::disconnected, this, [this](int c) {
    connections_[c].open = false;
    if (connections_[c].privateSocket && private_.disconnected) private_.disconnected(c);
    if (connections_[c].tradeSocket && trade_.disconnected) trade_.disconnected(c);
  });
}

BybitImitation::~BybitImitation() = default;

std::vector<std::pair<const char*, QByteArray>> BybitImitation::endpointEnvironment() const {
  const QByteArray rest = http_.url(u"").toString().toLatin1();
  const auto socket = [this](const char* path) {
    return sockets_.url(QString::fromLatin1(path)).toString().toLatin1();
  };
  return {{"KWELT_ENDPOINT_BYBIT_HOST", QByteArray()},
          {"KWELT_ENDPOINT_BYBIT_SPOT_HTTP", rest},
          {"KWELT_ENDPOINT_BYBIT_FUTURES_USDT_HTTP", rest},
          {"KWELT_ENDPOINT_BYBIT_FUTURES_COIN_HTTP", rest},
          {"KWELT_ENDPOINT_BYBIT_SPOT_WS", socket("/v5/public/spot")},
          {"KWELT_ENDPOINT_BYBIT_SPOT_KLINE_WS", socket("/v5/public/spot")},
          {"KWELT_ENDPOINT_BYBIT_FUTURES_USDT_WS", socket("/v5/public/linear")},
          {"KWELT_ENDPOINT_BYBIT_FUTURES_KLINE_USDT_WS", socket("/v5/public/linear")},
          {"KWELT_ENDPOINT_BYBIT_FUTURES_COIN_WS", socket("/v5/public/inverse")},
          {"KWELT_ENDPOINT_BYBIT_FUTURES_KLINE_COIN_WS", socket("/v5/public/inverse")},
          {"KWELT_ENDPOINT_BYBIT_SPOT_USER_WS", socket("/v5/private")},
          {"KWELT_ENDPOINT_BYBIT_FUTURES_USER_WS", socket("/v5/private")},
          {"KWELT_ENDPOINT_BYBIT_SPOT_ORDER_WS", socket("/v5/trade")},
          {"KWELT_ENDPOINT_BYBIT_FUTURES_ORDER_WS", socket("/v5/trade")}};
}

qint64 BybitImitation::serverTime() const { return kw::clock().nowMs() + offset_; }

void BybitImitation::setKlines(BybitCategory category, const QString& symbol, const QString& intervalCode,
                               QList<BybitKline> rows) {
  // Newest first, as Bybit lists them, each row's JSON written once.
  std::sort(rows.begin(), rows.end(), [](const BybitKline& a, const BybitKline& b) { return a.start > b.start; });
  KlineSeries series;
  for (const BybitKline& k : rows) {
    series.rowTexts.append('[' + quoted(QString::number(k.start)) + ',' + quoted(k.open) + ',' + quoted(k.high) + ',' +
                           quoted(k.low) + ',' + quoted(k.close) + ',' + quoted(k.volume) + ',' + quoted(k.turnover) +
                           ']');
  }
  series.allRows = '[' + series.rowTexts.join(',') + ']';
  series.rows = std::move(rows);
  data(category).klines[{symbol, intervalCode}] = std::move(series);
}

void BybitImitation::setBook(BybitCategory category, const QString& symbol, BybitBook book) {
  data(category).books[symbol] = std::move(book);
}

void BybitImitation::setTickers(BybitCategory category, QList<BybitTicker> rows) {
  data(category).tickers = std::move(rows);
}

void BybitImitation::setInstruments(BybitCategory category, QList<BybitInstrument> rows) {
  data(category).instruments = std::move(rows);
}

QList<BybitInstrument> BybitImitation::sampleInstruments(BybitCategory category) {
  switch (category) {
    case BybitCategory::Spot:
      return {{"BTCUSDT", "BTC", "USDT", "0.01", "0.000001", "0.000048", "71.73956243", "5"},
              {"ETHUSDT", "ETH", "USDT", "0.01", "0.00001", "0.00062", "1229.2336343", "5"}};
    case BybitCategory::Linear: {
      BybitInstrument btc{"BTCUSDT", "BTC", "USDT", "0.10", "0.001", "0.001", "1190.000", "5"};
      btc.priceScale = QStringLiteral("2");
      BybitInstrument eth{"ETHUSDT", "ETH", "USDT", "0.01", "0.01", "0.01", "7240.00", "5"};
      eth.priceScale = QStringLiteral("2");
      BybitInstrument fresh{"NEWUSDT", "NEW", "USDT", "0.0001", "1", "1", "70000", "5"};
      fresh.status = QStringLiteral("PreLaunch");
      fresh.maxLeverage = QStringLiteral("5.00");
      fresh.priceScale = QStringLiteral("4");
      fresh.auctionPhase = QStringLiteral("CallAuction");
      return {btc, eth, fresh};
    }
    case BybitCategory::Inverse: {
      BybitInstrument btc{"BTCUSD", "BTC", "USD", "0.50", "1", "1", "1000000", ""};
      btc.priceScale = QStringLiteral("2");
      return {btc};
    }
  }
  return {};
}

QByteArray BybitImitation::instrumentsAnswer(BybitCategory category, const QList<BybitInstrument>& rows,
                                             const QString& nextCursor, qint64 time) {
  QByteArray list;
  for (const BybitInstrument& row : rows) list += (list.isEmpty() ? "" : ",") + instrumentObject(category, row);
  const QByteArray cursor =
      category == BybitCategory::Spot ? QByteArray() : ",\"nextPageCursor\":" + quoted(nextCursor);
  return jsonJoined({"{\"retCode\":0,\"retMsg\":\"OK\",\"result\":{\"category\":",
                     quoted(QString::fromLatin1(categoryName(category))),
                     ",\"list\":[", list, "]", cursor, "},\"retExtInfo\":{},\"time\":", number(time), "}"});
}

void BybitImitation::addKey(const QByteArray& apiKey, const QByteArray& secret) { keys_[apiKey] = secret; }

void BybitImitation::answerSigned(const QByteArray& method, const QString& path, QList<HttpAnswer> answers) {
  signedScripts_[{method.toUpper(), path}] = SignedScript{std::move(answers), 0};
}

void BybitImitation::failNext(const QString& path, HttpAnswer answer, int times) {
  faults_[path] = {std::move(answer), times};
}

HttpAnswer BybitImitation::refusal(int retCode, const QString& retMsg, int status) {
  return HttpAnswer::json("{\"retCode\":" + number(retCode) + ",\"retMsg\":" + quoted(retMsg) +
                              ",\"result\":{},\"retExtInfo\":{},\"time\":" + number(kw::clock().nowMs()) + '}',
                          status);
}

HttpAnswer BybitImitation::rateLimited() { return HttpAnswer::text("access too frequent", 403); }

HttpAnswer BybitImitation::tooManyRequests() {
  return refusal(10006, QStringLiteral("Too many visits. Exceeded the API Rate Limit."), 429);
}

QByteArray BybitImitation::preHash(const QByteArray& timestamp, const QByteArray& apiKey, const QByteArray& recvWindow,
                                   const QByteArray& payload) {
  return timestamp + apiKey + recvWindow + payload;
}

QByteArray BybitImitation::signatureOf(const QByteArray& preHash, const QByteArray& secret) {
  return QMessageAuthenticationCode::hash(preHash, secret, QCryptographicHash::Sha256).toHex();
}

HttpAnswer BybitImitation::envelope(const QByteArray& result) const {
  return HttpAnswer::json(jsonJoined({"{\"retCode\":0,\"retMsg\":\"OK\",\"result\":", result,
                                      ",\"retExtInfo\":{},\"time\":", number(serverTime()), "}"}));
}

const BybitImitation::MarketData* BybitImitation::dataOf(const QString& category) const {
  const std::optional<BybitCategory> c = categoryNamed(category);
  return c ? &markets_[int(*c)] : nullptr;
}

void BybitImitation::faultAfterHandling(const QString& path, BybitAnswerFault fault, int times) {
  afterFaults_[path] = {fault, times};
}

HttpAnswer BybitImitation::answerRequest(const RecordedRequest& request) {
  HttpAnswer answer = handleRequest(request);
  const auto after = afterFaults_.find(request.path);
  if (after == afterFaults_.end() || after->second.second <= 0) return answer;
  --after->second.second;
  switch (after->second.first) {
    case BybitAnswerFault::lost:
      return HttpAnswer::dropped();
    case BybitAnswerFault::cut:
      return HttpAnswer::truncated(answer.body);
    case BybitAnswerFault::held:
      return answer.held();
    case BybitAnswerFault::notJson:
      return HttpAnswer::text("<html><body><h1>502 Bad Gateway</h1></body></html>", 200);
  }
  return answer;
}

HttpAnswer BybitImitation::handleRequest(const RecordedRequest& request) {
  if (auto fault = faults_.find(request.path); fault != faults_.end() && fault->second.second > 0) {
    --fault->second.second;
    return fault->second.first;
  }
  const auto script = signedScripts_.find({request.method, request.path});
  if (script != signedScripts_.end()) {
    if (auto refused = verifySigned(request)) return *refused;
    SignedScript& s = script->second;
    if (s.answers.isEmpty()) return envelope("{}");
    return s.answers[std::min(s.next++, s.answers.size() - 1)];
  }
  if (trade_.answerSigned) {
    if (std::optional<HttpAnswer> answer = trade_.answerSigned(request)) return *answer;
  }
  if (private_.answerSigned) {
    if (std::optional<HttpAnswer> answer = private_.answerSigned(request)) return *answer;
  }
  if (request.method != "GET") return HttpAnswer::of(404);
  if (request.path == u"/v5/market/tickers") return tickers(request.query);
  if (request.path == u"/v5/market/kline") return klines(request.query);
  if (request.path == u"/v5/market/orderbook") return orderbook(request.query);
  if (request.path == u"/v5/market/instruments-info") return instruments(request.query);
  return HttpAnswer::of(404);
}

std::optional<HttpAnswer> BybitImitation::verifySigned(const RecordedRequest& request) {
  BybitSignedCall call{request.method, request.path, request.method == "GET" ? request.rawQuery : request.body};
  const auto fail = [&](int code, const QString& msg) {
    call.retCode = code;
    signedCalls_.append(call);
    return std::optional<HttpAnswer>(refusal(code, msg));
  };
  const QByteArray apiKey = request.header("X-BAPI-API-KEY");
  const auto key = keys_.find(apiKey);
  if (apiKey.isEmpty() || key == keys_.end()) return fail(10003, QStringLiteral("API key is invalid."));
  const QByteArray window = request.hasHeader("X-BAPI-RECV-WINDOW") ? request.header("X-BAPI-RECV-WINDOW") : "5000";
  const QByteArray timestampText = request.header("X-BAPI-TIMESTAMP");
  const QByteArray expected = signatureOf(preHash(timestampText, apiKey, window, call.payload), key->second);
  if (request.header("X-BAPI-SIGN") != expected)
    return fail(10004, QStringLiteral("Error sign, please check your signature generation algorithm."));
  bool timestampOk = false;
  bool windowOk = false;
  const qint64 timestamp = timestampText.toLongLong(&timestampOk);
  const qint64 recvWindow = window.toLongLong(&windowOk);
  const qint64 now = serverTime();
  if (!timestampOk || !windowOk || now - recvWindow > timestamp || timestamp >= now + 1000) {
    return fail(10002, QStringLiteral("invalid request, please check your server timestamp or recv_window param. "
                                      "req_timestamp[%1],server_timestamp[%2],recv_window[%3]")
                           .arg(QString::fromLatin1(timestampText), QString::number(now), QString::fromLatin1(window)));
  }
  call.verified = true;
  signedCalls_.append(call);
  return std::nullopt;
}

HttpAnswer BybitImitation::tickers(const QUrlQuery& query) const {
  const QString category = query.queryItemValue(QStringLiteral("category"));
  const MarketData* market = dataOf(category);
  if (!market) return invalidParameter(QStringLiteral("category"));
  QByteArray list = "[";
  for (const BybitTicker& t : market->tickers) list += (list.size() > 1 ? "," : "") + tickerObject(t);
  return envelope("{\"category\":" + quoted(category) + ",\"list\":" + list + "]}");
}

HttpAnswer BybitImitation::instruments(const QUrlQuery& query) const {
  const std::optional<BybitCategory> category = categoryNamed(query.queryItemValue(QStringLiteral("category")));
  if (!category) return invalidParameter(QStringLiteral("category"));
  const QString wanted =
      query.hasQueryItem(QStringLiteral("status")) ? query.queryItemValue(QStringLiteral("status")) : QStringLiteral("Trading");
  QList<BybitInstrument> listed;
  for (const BybitInstrument& row : markets_[int(*category)].instruments)
    if (row.status == wanted) listed.append(row);
  if (*category == BybitCategory::Spot) return HttpAnswer::json(instrumentsAnswer(*category, listed, {}, serverTime()));
  const qint64 limit =
      query.hasQueryItem(QStringLiteral("limit")) ? query.queryItemValue(QStringLiteral("limit")).toLongLong() : 500;
  if (limit < 1 || limit > 1000) return invalidParameter(QStringLiteral("limit"));
  std::optional<qsizetype> from = 0;
  if (query.hasQueryItem(QStringLiteral("cursor"))) from = rowOfCursor(query.queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded));
  if (!from) return invalidParameter(QStringLiteral("cursor"));
  const QList<BybitInstrument> page = listed.mid(*from, limit);
  const qsizetype next = *from + page.size();
  return HttpAnswer::json(
      instrumentsAnswer(*category, page, next < listed.size() ? cursorAt(next) : QString(), serverTime()));
}

HttpAnswer BybitImitation::klines(const QUrlQuery& query) const {
  const QString category = query.queryItemValue(QStringLiteral("category"));
  const QString symbol = query.queryItemValue(QStringLiteral("symbol"));
  const QString interval = query.queryItemValue(QStringLiteral("interval"));
  const MarketData* market = dataOf(category);
  if (!market) return invalidParameter(QStringLiteral("category"));
  if (!market->lists(symbol)) return refusal(10001, QStringLiteral("Not supported symbols"));
  const auto found = market->klines.find({symbol, interval});
  const qint64 start = query.queryItemValue(QStringLiteral("start")).toLongLong();
  const qint64 end = query.queryItemValue(QStringLiteral("end")).toLongLong();
  const qint64 limit =
      query.hasQueryItem(QStringLiteral("limit")) ? query.queryItemValue(QStringLiteral("limit")).toLongLong() : 200;
  if (limit < 1 || limit > 1000) return invalidParameter(QStringLiteral("limit"));
  if (found != market->klines.end() && start <= 0 && end <= 0 && limit >= found->second.rows.size()) {
    return envelope(jsonJoined({"{\"symbol\":", quoted(symbol), ",\"category\":", quoted(category),
                                ",\"list\":", found->second.allRows, "}"}));
  }
  QByteArray list = "[";
  qint64 written = 0;
  if (found != market->klines.end()) {
    const KlineSeries& series = found->second;
    for (qsizetype i = 0; i < series.rows.size() && written < limit; ++i) {
      const qint64 open = series.rows[i].start;
      if ((start > 0 && open < start) || (end > 0 && open > end)) continue;
      if (written++ > 0) list += ',';
      list += series.rowTexts[i];
    }
  }
  return envelope("{\"symbol\":" + quoted(symbol) + ",\"category\":" + quoted(category) + ",\"list\":" + list + "]}");
}

HttpAnswer BybitImitation::orderbook(const QUrlQuery& query) const {
  const QString category = query.queryItemValue(QStringLiteral("category"));
  const QString symbol = query.queryItemValue(QStringLiteral("symbol"));
  const MarketData* market = dataOf(category);
  if (!market) return invalidParameter(QStringLiteral("category"));
  const auto found = market->books.find(symbol);
  if (found == market->books.end()) return refusal(10001, QStringLiteral("Not supported symbols"));
  const qsizetype limit =
      query.hasQueryItem(QStringLiteral("limit")) ? query.queryItemValue(QStringLiteral("limit")).toLongLong() : 25;
  const BybitBook& book = found->second;
  return envelope("{\"s\":" + quoted(symbol) + ",\"b\":" + levels(book.bids, limit) + ",\"a\":" +
                  levels(book.asks, limit) + ",\"ts\":" + number(serverTime()) + ",\"u\":" + number(book.updateId) +
                  ",\"seq\":" + number(book.updateId * 10) + ",\"cts\":" + number(serverTime()) + '}');
}

QStringList BybitImitation::subscriptions(int connection) const {
  if (connection < 0) connection = sockets_.connectionCount() - 1;
  const auto found = connections_.find(connection);
  return found == connections_.end() ? QStringList() : found->second.topics;
}

bool BybitImitation::isOpen(int connection) const {
  const auto found = connections_.find(connection);
  return found != connections_.end() && found->second.open;
}

std::optional<BybitCategory> BybitImitation::categoryOf(int connection) const {
  const auto found = connections_.find(connection);
  if (found == connections_.end()) return std::nullopt;
  return found->second.category;
}

int BybitImitation::latestConnection(BybitCategory category) const {
  int latest = -1;
  for (const auto& [index, connection] : connections_)
    if (connection.open && connection.category == category) latest = index;
  return latest;
}

void BybitImitation::accept(int index) {
  const QString path = sockets_.openingRequest(index).url().path();
  if (path == u"/v5/private" && private_.accept) {
    connections_[index].privateSocket = true;
    private_.accept(index);
    return;
  }
  if (path == u"/v5/trade" && trade_.accept) {
    connections_[index].tradeSocket = true;
    trade_.accept(index);
    return;
  }
  const std::optional<BybitCategory> category =
      path.startsWith(u"/v5/public/") ? categoryNamed(path.mid(11)) : std::nullopt;
  if (!category) {
    connections_[index].open = false;
    sockets_.close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"), index);
    return;
  }
  connections_[index].category = *category;
}

void BybitImitation::receive(int index) {
  const ReceivedMessage& message = sockets_.received()[index];
  Connection& connection = connections_[message.connection];
  if (connection.privateSocket) {
    private_.receive(message.connection, message.data);
    return;
  }
  if (connection.tradeSocket) {
    trade_.receive(message.connection, message.data);
    return;
  }
  sentFrames_.append({message.connection, connection.category, kw::clock().nowMs(), message.data.size(), message.data});
  const auto reply = [&](const QByteArray& text) { sockets_.sendText(QString::fromUtf8(text), message.connection); };
  const QJsonDocument document = QJsonDocument::fromJson(message.data);
  const QJsonObject request = document.object();
  const QString op = request.value(QStringLiteral("op")).toString();
  const QByteArray reqId = quoted(request.value(QStringLiteral("req_id")).toString());
  const QByteArray id = connectionId(message.connection);
  if (op == u"ping") {
    reply("{\"success\":true,\"ret_msg\":\"pong\",\"conn_id\":" + id + ",\"req_id\":" + reqId + ",\"op\":\"ping\"}");
    return;
  }
  if (op != u"subscribe" && op != u"unsubscribe") {
    reply("{\"success\":false,\"ret_msg\":\"error:unknown op\",\"conn_id\":" + id + ",\"req_id\":" + reqId +
          ",\"op\":" + quoted(op) + '}');
    return;
  }
  const QJsonArray args = request.value(QStringLiteral("args")).toArray();
  const auto answer = [&](bool success, const QString& msg) {
    reply("{\"success\":" + QByteArray(success ? "true" : "false") + ",\"ret_msg\":" + quoted(msg) +
          ",\"conn_id\":" + id + ",\"req_id\":" + reqId + ",\"op\":" + quoted(op) + '}');
  };
  if (connection.category == BybitCategory::Spot && args.size() > 10) {
    for (const QJsonValue& arg : args) refusedTopics_.append(arg.toString());
    answer(false, QStringLiteral("args size >10"));
    return;
  }
  const MarketData& market = markets_[int(connection.category)];
  QStringList refused;
  for (const QJsonValue& arg : args) {
    const QString topic = arg.toString();
    if (op == u"unsubscribe") {
      connection.topics.removeAll(topic);
      continue;
    }
    if (!market.lists(topicSymbol(topic))) {
      refused.append(topic);
      refusedTopics_.append(topic);
    } else if (!connection.topics.contains(topic)) {
      connection.topics.append(topic);
    }
  }
  if (refused.isEmpty())
    answer(true, op);
  else
    answer(false, QStringLiteral("error:handler not found,topics:") + refused.join(u','));
}

int BybitImitation::push(BybitCategory category, const QString& topic, const QByteArray& data, bool typed) {
  int sent = 0;
  for (auto& [index, connection] : connections_) {
    if (!connection.open || connection.category != category || !connection.topics.contains(topic)) continue;
    QByteArray type = "snapshot";
    if (typed && connection.snapshotsSent.contains(topic)) type = "delta";
    connection.snapshotsSent.insert(topic);
    sockets_.sendText(QString::fromUtf8("{\"topic\":" + quoted(topic) + ",\"type\":\"" + type +
                                        "\",\"ts\":" + number(serverTime()) + ",\"data\":" + data + '}'),
                      index);
    ++sent;
  }
  return sent;
}

int BybitImitation::pushTicker(BybitCategory category, const BybitTicker& ticker) {
  // Spot pushes every ticker whole; the contracts push deltas after the
  // first, which carry only the fields that changed: those given here.
  const std::pair<const char*, QString> fields[] = {
      {"lastPrice", ticker.lastPrice},       {"prevPrice24h", ticker.prevPrice24h},
      {"price24hPcnt", ticker.price24hPcnt}, {"highPrice24h", ticker.highPrice24h},
      {"lowPrice24h", ticker.lowPrice24h},   {"turnover24h", ticker.turnover24h},
      {"volume24h", ticker.volume24h}};
  QByteArray data = "{\"symbol\":" + quoted(ticker.symbol);
  for (const auto& [name, value] : fields)
    if (!value.isEmpty()) data += ",\"" + QByteArray(name) + "\":" + quoted(value);
  return push(category, QStringLiteral("tickers.") + ticker.symbol, data + '}', category != BybitCategory::Spot);
}

int BybitImitation::pushKline(BybitCategory category, const QString& symbol, const QString& intervalCode,
                              const BybitKline& k, bool confirm) {
  const QByteArray data = "[{\"start\":" + number(k.start) + ",\"end\":" + number(k.start + 59'999) +
                          ",\"interval\":" + quoted(intervalCode) + ",\"open\":" + quoted(k.open) +
                          ",\"close\":" + quoted(k.close) + ",\"high\":" + quoted(k.high) +
                          ",\"low\":" + quoted(k.low) + ",\"volume\":" + quoted(k.volume) +
                          ",\"turnover\":" + quoted(k.turnover) + ",\"confirm\":" + (confirm ? "true" : "false") +
                          ",\"timestamp\":" + number(serverTime()) + "}]";
  return push(category, QStringLiteral("kline.") + intervalCode + u'.' + symbol, data, false);
}

int BybitImitation::pushTrade(BybitCategory category, const QString& symbol, const BybitTrade& t) {
  const QByteArray data = "[{\"T\":" + number(t.time) + ",\"s\":" + quoted(symbol) + ",\"S\":" + quoted(t.side) +
                          ",\"v\":" + quoted(t.size) + ",\"p\":" + quoted(t.price) +
                          ",\"L\":\"PlusTick\",\"i\":\"imitation-" + number(t.time) + "\",\"BT\":false}]";
  return push(category, QStringLiteral("publicTrade.") + symbol, data, false);
}

int BybitImitation::pushBook(BybitCategory category, const QString& symbol, qint64 updateId, const BybitLevels& bids,
                             const BybitLevels& asks) {
  const QByteArray data = "{\"s\":" + quoted(symbol) + ",\"b\":" + levels(bids) + ",\"a\":" + levels(asks) +
                          ",\"u\":" + number(updateId) + ",\"seq\":" + number(updateId * 10) + '}';
  return push(category, QStringLiteral("orderbook.50.") + symbol, data, true);
}

int BybitImitation::pushRaw(BybitCategory category, const QByteArray& text) {
  int sent = 0;
  for (const auto& [index, connection] : connections_) {
    if (!connection.open || connection.category != category) continue;
    sockets_.sendText(QString::fromUtf8(text), index);
    ++sent;
  }
  return sent;
}

int BybitImitation::dropSockets(BybitCategory category, bool withCloseFrame) {
  int dropped = 0;
  for (const auto& [index, connection] : connections_) {
    if (!connection.open || connection.category != category) continue;
    if (withCloseFrame)
      sockets_.close(QWebSocketProtocol::CloseCodeGoingAway, {}, index);
    else
      sockets_.drop(index);
    ++dropped;
  }
  return dropped;
}

}  // namespace kw::test
