/*
 * Loads a loopback Binance imitation with generated market data, then keeps its futures orders
 * moving. The constructor installs candles, books, rules and tickers, then the keys, and starts a
 * 50 ms timer that fills futures market orders before orders are reported. basePrice anchors the
 * candles, books, tickers and fills, so they agree with one another. The methods that take a spec
 * return false with a reason when they refuse it; positions and limit orders go to the first key
 * given. The timer and the request log run on the Qt event loop, so nothing is filled or reported
 * until it runs.
 */
#include "peer/binance_venue.h"

#include "foundation/scheduler.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kw::test {

namespace {

constexpr qint64 kMinute = 60'000;
// The rows of a series; a longer history (setHistory) reaches further
// back, at most kMaxRows rows.
constexpr int kRowsPerSeries = 200;
// At one-minute candles this is 41 days and 16 hours of history.
constexpr int kMaxRows = 60'000;

// Pairs the name a series is stored under with the distance between its rows. Names are
// case-sensitive: "1m" is a minute and "1M" a month.
struct Interval {
  const char* name;
  qint64 ms;
};

// Every interval the terminal offers; a month is taken as 30 days.
constexpr Interval kIntervals[] = {
    {"1m", kMinute},           {"3m", 3 * kMinute},        {"5m", 5 * kMinute},
    {"15m", 15 * kMinute},     {"30m", 30 * kMinute},      {"1h", 60 * kMinute},
    {"2h", 120 * kMinute},     {"4h", 240 * kMinute},      {"6h", 360 * kMinute},
    {"8h", 480 * kMinute},     {"12h", 720 * kMinute},     {"1d", 1440 * kMinute},
    {"3d", 3 * 1440 * kMinute}, {"1w", 7 * 1440 * kMinute}, {"1M", 30 * 1440 * kMinute}};

// The names parseRights accepts. addKey looks the same words up one by one, so a name added here
// alone would be accepted and change nothing in the key's restrictions.
const char* const kRights[] = {"spot", "futures", "margin", "withdrawals", "portfolio"};

// A price level a symbol's candles move around, so that each chart looks
// like its market.
double basePrice(const QString& symbol) {
  // Matching the prefix gives BTC the same level against any quote asset. The test is
  // case-sensitive: a lower-case symbol would fall through to 100, which is why the spec parsers
  // upper-case first.
  if (symbol.startsWith(u"BTC")) return 60'000;
  if (symbol.startsWith(u"ETH")) return 3'000;
  if (symbol.startsWith(u"BNB")) return 550;
  if (symbol.startsWith(u"SOL")) return 150;
  if (symbol.startsWith(u"XRP")) return 0.6;
  if (symbol.startsWith(u"DOGE")) return 0.15;
  return 100;
}

// " list=ID" for an order of a list, else nothing.
QByteArray listNote(const BinanceOrder& order) {
  return order.listClientOrderId.isEmpty() ? QByteArray() : (" list=" + order.listClientOrderId).toUtf8();
}

// Five decimals below 10 keep cheap symbols from going flat: 0.6 becomes "0.60000" and 60000
// becomes "60000.00". Negative amounts are below 10 as well, so a loss of 150 is written
// "-150.00000".
QString price(double value) { return QString::number(value, 'f', value < 10 ? 5 : 2); }

// Builds rows oldest first along a sine of 3% around base. Each row closes at the phase where the
// next one opens, so the candles join without gaps; a full wave takes about 38 rows.
QList<BinanceKline> wave(double base, qint64 stepMs, qint64 nowMs, int count = kRowsPerSeries) {
  QList<BinanceKline> rows;
  rows.reserve(count);
  // Integer division rounds down to the start of the current candle: at 125000 ms with a 60000 ms
  // step, the last row opens at 120000.
  const qint64 last = nowMs / stepMs * stepMs;
  const double swing = base * 0.03;
  // The wave's phase counts from the kRowsPerSeries-th row before the
  // latest, so the newest candles, the ones a chart shows, are the same for
  // any length.
  for (int n = 0; n < count; ++n) {
    // With 200 rows i runs from 0 to 199; with 1000 it runs from -800 to 199, so the last 200 rows
    // get the same prices either way.
    const int i = n - (count - kRowsPerSeries);
    const double open = base + swing * std::sin(i / 6.0);
    const double close = base + swing * std::sin((i + 1) / 6.0);
    BinanceKline row;
    row.openTime = last - qint64(count - 1 - n) * stepMs;
    // One millisecond short of the next open, so neighbouring rows never share an instant: 120000
    // to 179999, then 180000.
    row.closeTime = row.openTime + stepMs - 1;
    row.open = price(open);
    row.close = price(close);
    // The wicks reach a fifth of the swing beyond the body, so high and low always enclose open
    // and close. For BTC the swing is 1800 and each wick 360.
    row.high = price(std::max(open, close) + swing * 0.2);
    row.low = price(std::min(open, close) - swing * 0.2);
    row.volume = QStringLiteral("10");
    row.quoteVolume = price(10 * close);
    row.trades = 5;
    rows.append(row);
  }
  return rows;
}

}  // namespace

BinanceVenue::BinanceVenue(const QStringList& symbols, const QList<PeerKey>& keys, bool logRequests)
    : symbols_(symbols) {
  const qint64 now = kw::clock().nowMs();
  addMarketData(symbols, now);
  for (const PeerKey& key : keys) {
    addKey(key, now);
    apiKeys_.append(key.apiKey);
  }
  // The desk tells nobody of a new order: it is looked at a few times a
  // second, to fill futures market orders and to report orders when asked.
  orderWatch_.setInterval(50);
  // Filling comes first, so a market order filled on the tick that first sees it is reported in
  // its filled state, after its position line. Position lines are printed even when logRequests is
  // false; only order lines depend on it.
  QObject::connect(&orderWatch_, &QTimer::timeout, &imitation_, [this, logRequests] {
    fillFuturesMarketOrders();
    if (logRequests) reportNewOrders();
  });
  orderWatch_.start();
  if (logRequests) {
    QObject::connect(&imitation_.http(), &LoopbackHttpServer::requestReceived, &imitation_, [this](int index) {
      const RecordedRequest& request = imitation_.http().requests().at(index);
      // The symbol asked for, when there is one (never the rest of a signed query).
      const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"));
      std::printf("binance http %s %s%s\n", request.method.constData(), qPrintable(request.path),
                  symbol.isEmpty() ? "" : qPrintable(QStringLiteral(" symbol=") + symbol));
      // Standard output to a pipe is block-buffered, so without the flush a waiting reader would
      // not see the line until much later.
      std::fflush(stdout);
    });
  }
}

// A futures market order fills at once at the symbol's price, moving the
// key's position, which is reported: "binance position futures BTCUSDT 0.000".
void BinanceVenue::fillFuturesMarketOrders() {
  for (const QByteArray& key : apiKeys_) {
    for (const BinanceOrder& order : imitation_.ordersOf(BinanceMarket::UsdtFutures, key, true)) {
      if (order.algo || order.type != u"MARKET") continue;
      // The fill price is the symbol's base level, not the book's best price or a mark price given
      // to setPosition. An order the imitation declines to fill prints no position line.
      if (!imitation_.fillOrder(BinanceMarket::UsdtFutures, key, order.orderId, price(basePrice(order.symbol))))
        continue;
      std::printf("binance position futures %s %s\n", qPrintable(order.symbol),
                  qPrintable(imitation_.positionAmount(key, order.symbol)));
      std::fflush(stdout);
    }
  }
}

// Accepts exactly three or six fields. The amount is signed, so a short is negative, while entry
// and mark must be above zero and a given leverage must lie in 1 to 125.
bool BinanceVenue::setPosition(const QString& spec, QString* problem) {
  const QStringList parts = spec.split(u':');
  bool amountOk = false, entryOk = false, markOk = true, liquidationOk = true, leverageOk = true;
  // value() yields an empty string for a missing field, which fails the conversion, so a short
  // spec reaches the refusal below instead of reading past the list.
  const double amount = parts.value(1).toDouble(&amountOk);
  const double entry = parts.value(2).toDouble(&entryOk);
  const bool told = parts.size() == 6;
  const double mark = told ? parts[3].toDouble(&markOk) : basePrice(parts[0].toUpper());
  // Only the check matters here; the number is dropped and the field's own text goes into the row.
  if (told) parts[4].toDouble(&liquidationOk);
  const int leverage = told ? parts[5].toInt(&leverageOk) : 0;
  if ((parts.size() != 3 && !told) || parts[0].isEmpty() || !amountOk || !entryOk || entry <= 0 || !markOk ||
      mark <= 0 || !liquidationOk || !leverageOk || (told && (leverage < 1 || leverage > 125))) {
    if (problem) *problem = QStringLiteral("--binance-position takes SYMBOL:AMOUNT:ENTRY[:MARK:LIQUIDATION:LEVERAGE]");
    return false;
  }
  if (apiKeys_.isEmpty()) {
    if (problem) *problem = QStringLiteral("--binance-position needs a --binance-key");
    return false;
  }
  const QString symbol = parts[0].toUpper();
  // The rows gather across calls, since the whole list is handed over each time; passing only the
  // new row would leave out the positions set before it.
  QList<QJsonObject>& rows = positions_[apiKeys_.front()];
  // For "BTCUSDT:0.01:60000:60250:54321:10" the notional is 0.01 * 60250 = "602.50" and the profit
  // 0.01 * 250 = "2.50000". In the short form the mark is the base level.
  QJsonObject row{{QStringLiteral("symbol"), symbol},
                  {QStringLiteral("positionAmt"), parts[1]},
                  {QStringLiteral("entryPrice"), parts[2]},
                  {QStringLiteral("markPrice"), told ? parts[3] : price(mark)},
                  {QStringLiteral("notional"), price(amount * mark)},
                  {QStringLiteral("unRealizedProfit"), price(amount * (mark - entry))},
                  {QStringLiteral("leverage"), told ? parts[5] : QStringLiteral("10")}};
  if (told) {
    row.insert(QStringLiteral("liquidationPrice"), parts[4]);
    imitation_.setSymbolLeverage(symbol, leverage);
  }
  rows.append(row);
  imitation_.setPositions(apiKeys_.front(), rows);
  return true;
}

void BinanceVenue::holdPositions() {
  imitation_.http().answer("GET", QStringLiteral("/fapi/v3/positionRisk"), HttpAnswer::dropped().held());
}

void BinanceVenue::releasePositions() {
  // The held answer is taken away before the waiting requests are let go. In the other order, a
  // client's repeat could arrive while the hold still stood and be caught again.
  imitation_.http().answer("GET", QStringLiteral("/fapi/v3/positionRisk"), QList<HttpAnswer>{});
  imitation_.http().releaseHeld();
}

// Compares each order with what earlier ticks recorded. The first sight prints the full line;
// later ticks print only a cancellation or a changed price. An order already cancelled when first
// seen gets its full line now and its cancelled line on the next tick.
void BinanceVenue::reportNewOrders() {
  for (const QByteArray& key : apiKeys_) {
    for (const BinanceMarket market : {BinanceMarket::Spot, BinanceMarket::UsdtFutures}) {
      const char* name = market == BinanceMarket::Spot ? "spot" : "futures";
      for (const BinanceOrder& order : imitation_.ordersOf(market, key)) {
        // The market is part of the id, as in "futures:7", so spot order 7 and futures order 7 are
        // tracked apart.
        const QString id = QString::fromLatin1(name) + u':' + QString::number(order.orderId);
        if (reported_.contains(id)) {
          const bool open = order.status == u"NEW" || order.status == u"PARTIALLY_FILLED";
          // The set keeps a cancelled order that is still listed from being printed again on every
          // tick.
          if (order.status == u"CANCELED" && !reportedCancels_.contains(id)) {
            reportedCancels_.insert(id);
            std::printf("binance order %s %s %s cancelled%s\n", name, qPrintable(order.type), qPrintable(order.side),
                        listNote(order).constData());
          }
          // Prices are compared as text, and only while the order is open, so a filled or
          // cancelled order is never reported as moved.
          if (open && reportedPrices_.value(id) != order.price) {
            reportedPrices_.insert(id, order.price);
            std::printf("binance order %s %s %s moved %s\n", name, qPrintable(order.type), qPrintable(order.side),
                        qPrintable(order.price));
          }
          continue;
        }
        reported_.insert(id);
        // Recording the price at first sight keeps the next tick from taking a new order for a
        // moved one.
        reportedPrices_.insert(id, order.price);
        // A leg of a list also names its trigger: "... list=ID at 100 stop 70000".
        const bool listTrigger = !order.listClientOrderId.isEmpty() && !order.stopPrice.isEmpty();
        std::printf("binance order %s %s %s%s%s%s\n", name, qPrintable(order.type), qPrintable(order.side),
                    listNote(order).constData(),
                    order.price.isEmpty() || order.type == u"MARKET" ? "" : qPrintable(QStringLiteral(" at ") + order.price),
                    listTrigger ? qPrintable(QStringLiteral(" stop ") + order.stopPrice) : "");
      }
    }
  }
  std::fflush(stdout);
}

bool BinanceVenue::setHistory(const QString& spec, QString* problem) {
  const QStringList parts = spec.split(u':');
  bool ok = parts.size() == 3;
  const qint64 days = ok ? parts[2].toLongLong(&ok) : 0;
  const Interval* interval = nullptr;
  for (const Interval& known : kIntervals) {
    // The comparison is exact, because folding case would make "1m" and "1M" the same interval.
    if (ok && parts[1] == QLatin1String(known.name)) interval = &known;
  }
  if (!ok || days <= 0 || interval == nullptr || parts[0].isEmpty()) {
    *problem = QStringLiteral("--binance-history takes SYMBOL:INTERVAL:DAYS, not ") + spec;
    return false;
  }
  const QString symbol = parts[0].toUpper();
  // Compared in upper case, so the constructor's symbols must be upper-case for a history to be
  // accepted.
  if (!symbols_.contains(symbol)) {
    *problem = QStringLiteral("--binance-history names an unlisted symbol: ") + symbol;
    return false;
  }
  // "BTCUSDT:1m:35" gives 35 * 1440 = 50400 rows. 42 days would be 60480 and is cut to 60000,
  // while 35 days of "1d" is raised to 200, so a history is never shorter than the default series.
  const int count = int(std::clamp<qint64>(days * 1440 * kMinute / interval->ms, kRowsPerSeries, kMaxRows));
  const qint64 now = kw::clock().nowMs();
  for (const BinanceMarket market : {BinanceMarket::Spot, BinanceMarket::UsdtFutures}) {
    imitation_.setKlines(market, symbol, QString::fromLatin1(interval->name),
                         wave(basePrice(symbol), interval->ms, now, count));
  }
  return true;
}

void BinanceVenue::addMarketData(const QStringList& symbols, qint64 nowMs) {
  QList<BinanceTicker> tickers;
  for (const QString& symbol : symbols) {
    const double base = basePrice(symbol);
    for (const BinanceMarket market : {BinanceMarket::Spot, BinanceMarket::UsdtFutures}) {
      for (const Interval& interval : kIntervals) {
        imitation_.setKlines(market, symbol, QString::fromLatin1(interval.name), wave(base, interval.ms, nowMs));
      }
      BinanceDepth book;
      book.lastUpdateId = 1;
      // Ten levels a side: as many as the depth window lists.
      for (int level = 1; level <= 10; ++level) {
        // Levels lie 0.05% of the base apart, nearest first: BTC bids run from 59970.00 down to
        // 59700.00 and asks from 60030.00 up to 60300.00.
        book.bids.append({price(base * (1 - 0.0005 * level)), QStringLiteral("1")});
        book.asks.append({price(base * (1 + 0.0005 * level)), QStringLiteral("1")});
      }
      imitation_.setDepth(market, symbol, book);
      // The exchange information lists the symbol with these filters, and
      // the desk holds orders to them: the tick fits the prices above.
      imitation_.orders().setRules(market, symbol,
                                   {base >= 1000 ? QStringLiteral("0.001") : base >= 10 ? QStringLiteral("0.01")
                                                                                        : QStringLiteral("1"),
                                    base < 10 ? QStringLiteral("0.00001") : QStringLiteral("0.01"), QStringLiteral("5")});
    }
    BinanceTicker ticker;
    ticker.symbol = symbol;
    ticker.lastPrice = price(base);
    // Opening at 99% of the last price makes the fixed percentage below hold for every symbol: BTC
    // goes from 59400 to 60000, and 600 / 59400 is 1.01%.
    ticker.openPrice = price(base * 0.99);
    ticker.highPrice = price(base * 1.02);
    ticker.lowPrice = price(base * 0.98);
    ticker.volume = QStringLiteral("1000");
    ticker.quoteVolume = price(1000 * base);
    ticker.priceChange = price(base * 0.01);
    ticker.priceChangePercent = QStringLiteral("1.01");
    tickers.append(ticker);
  }
  imitation_.setTickers(BinanceMarket::Spot, tickers);
  imitation_.setTickers(BinanceMarket::UsdtFutures, tickers);
}

// Turns the key's rights into the restriction flags the exchange answers. The lookup is exact, so
// rights must be in the lower case parseRights returns. Reading is always on, and the balances are
// the same whatever the rights.
void BinanceVenue::addKey(const PeerKey& key, qint64 nowMs) {
  imitation_.addKey(key.apiKey, key.secret);
  const auto has = [&](const char* right) { return key.rights.contains(QLatin1String(right)); };
  const QJsonObject restrictions{{QStringLiteral("ipRestrict"), false},
                                 {QStringLiteral("createTime"), double(nowMs)},
                                 {QStringLiteral("enableReading"), true},
                                 {QStringLiteral("enableSpotAndMarginTrading"), has("spot")},
                                 {QStringLiteral("enableWithdrawals"), has("withdrawals")},
                                 {QStringLiteral("enableInternalTransfer"), false},
                                 {QStringLiteral("enableMargin"), has("margin")},
                                 {QStringLiteral("enableFutures"), has("futures")},
                                 {QStringLiteral("permitsUniversalTransfer"), false},
                                 {QStringLiteral("enableVanillaOptions"), false},
                                 {QStringLiteral("enableFixApiTrade"), false},
                                 {QStringLiteral("enableFixReadOnly"), false},
                                 {QStringLiteral("enablePortfolioMarginTrading"), has("portfolio")}};
  imitation_.setApiRestrictions(key.apiKey, QJsonDocument(restrictions).toJson(QJsonDocument::Compact));
  imitation_.setSpotBalances(key.apiKey, {{QStringLiteral("USDT"), QStringLiteral("1000.00000000"),
                                           QStringLiteral("0.00000000")}});
  imitation_.setFuturesAssets(key.apiKey, {{QStringLiteral("USDT"), QStringLiteral("1000.00000000"),
                                            QStringLiteral("1000.00000000")}});
}

std::vector<std::pair<QByteArray, QByteArray>> BinanceVenue::environment() const {
  std::vector<std::pair<QByteArray, QByteArray>> out;
  const auto add = [&](const std::vector<std::pair<const char*, QByteArray>>& lines) {
    // An address that is empty is left out, so the reader never gets a variable with no value.
    for (const auto& line : lines)
      if (!line.second.isEmpty()) out.emplace_back(line.first, line.second);
  };
  add(imitation_.endpointEnvironment());
  add(imitation_.userDataEnvironment());
  add({{"KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS", imitation_.orderSocketUrl(BinanceMarket::Spot).toString().toLatin1()}});
  return out;
}

// The market word must be lower-case "spot" or "futures"; symbol and side may be in either case.
// Price and quantity are passed on as text, so a malformed number is left for the book to judge.
bool BinanceVenue::placeLimitOrder(const QString& spec, QString* problem) {
  const QStringList parts = spec.split(u':');
  const auto refuse = [&](const QString& why) {
    if (problem) *problem = why;
    return false;
  };
  if (parts.size() != 5 || (parts[0] != u"spot" && parts[0] != u"futures"))
    return refuse(QStringLiteral("--binance-order takes spot|futures:SYMBOL:SIDE:PRICE:QUANTITY"));
  if (apiKeys_.isEmpty()) return refuse(QStringLiteral("--binance-order needs a --binance-key"));
  const BinanceMarket market = parts[0] == u"spot" ? BinanceMarket::Spot : BinanceMarket::UsdtFutures;
  // The order takes the desk's own "order.place" route, so it is held to the rules set in
  // addMarketData. When orders are logged, the timer reports it like any other.
  const BinanceOrderAnswer answer = imitation_.orders().run(
      market, apiKeys_.front(), QStringLiteral("order.place"),
      {{"symbol", parts[1].toUpper()}, {"side", parts[2].toUpper()}, {"type", "LIMIT"}, {"timeInForce", "GTC"},
       {"price", parts[3]}, {"quantity", parts[4]}},
      kw::clock().nowMs());
  if (!answer.ok()) return refuse(QStringLiteral("the book refused ") + spec + QStringLiteral(": ") + QString::fromUtf8(answer.body));
  return true;
}

// " Spot,,foo" gives the right "spot" and the unknown "foo". Empty parts are skipped, but a part
// of blanks alone counts as unknown, and repeated names are kept. With a null unknown,
// unrecognised names are dropped silently.
QStringList BinanceVenue::parseRights(const QString& text, QStringList* unknown) {
  QStringList rights;
  for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
    const QString right = part.trimmed().toLower();
    bool known = false;
    for (const char* name : kRights) known = known || right == QLatin1String(name);
    if (known) {
      rights.append(right);
    } else if (unknown != nullptr) {
      unknown->append(right);
    }
  }
  return rights;
}

}  // namespace kw::test
