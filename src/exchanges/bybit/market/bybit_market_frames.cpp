#include "exchanges/bybit/market/bybit_market_frames.h"

#include "exchanges/bybit/market/hot_bybit_frames.h"

namespace kw::market_frames {
namespace {

// ---- Candle rules --------------------------------------------------------

std::optional<KlineUpdate> bybitKline(const Value& frame, const QString&) {
  if (!frame.isMap()) return std::nullopt;
  const QString topic = readText(frame.value(QStringLiteral("topic")));
  if (!topic.startsWith(QStringLiteral("kline."))) return std::nullopt;
  const QStringList parts = topic.split(u'.');
  if (parts.size() < 3) return std::nullopt;
  const QString interval = normalizeBybitWsInterval(parts[1]);
  if (interval.isEmpty()) return std::nullopt;
  const ValueList elements = dataElements(frame.value(QStringLiteral("data")));
  if (elements.empty()) return std::nullopt;
  const Value element = mapOrNull(elements.back(), QStringLiteral("data"));
  if (element.isNull()) return std::nullopt;
  const Value symbolValue = element.value(QStringLiteral("symbol"));
  const QString symbol = (symbolValue.isNull() ? parts.last().trimmed() : readText(symbolValue)).toUpper();
  if (symbol.isEmpty()) return std::nullopt;
  const std::optional<qint64> start = readInteger(element.value(QStringLiteral("start")));
  if (!start || *start <= 0) return std::nullopt;

  KlineUpdate update;
  update.payload.symbol = symbol;
  update.payload.interval = interval;
  update.payload.kline = {orZero(readNumber(element.value(QStringLiteral("open")))),
                          orZero(readNumber(element.value(QStringLiteral("high")))),
                          orZero(readNumber(element.value(QStringLiteral("low")))),
                          orZero(readNumber(element.value(QStringLiteral("close")))),
                          orZero(readNumber(element.value(QStringLiteral("volume")))),
                          *start};
  update.closed = isTrue(element.value(QStringLiteral("confirm")));
  return update;
}

// ---- Trade rules ---------------------------------------------------------

std::optional<AggTradePayload> bybitTrade(const Value& frame, const QString& marketMode) {
  const QString topic = readText(frame.value(QStringLiteral("topic")));
  if (!topic.startsWith(QStringLiteral("publicTrade."))) return std::nullopt;
  const ValueList elements = dataElements(frame.value(QStringLiteral("data")));
  if (elements.empty()) return std::nullopt;
  const Value trade = mapOrNull(elements.back(), QStringLiteral("data"));
  if (trade.isNull()) return std::nullopt;
  const Value symbolValue = firstOf(trade, {QStringLiteral("s"), QStringLiteral("symbol")});
  const QString symbol = (symbolValue.isNull() ? lastPart(topic).trimmed() : readText(symbolValue)).toUpper();
  if (symbol.isEmpty()) return std::nullopt;
  const std::optional<double> price = readNumber(firstOf(trade, {QStringLiteral("p"), QStringLiteral("price")}));
  const std::optional<double> qty = readNumber(firstOf(trade, {QStringLiteral("v"), QStringLiteral("size")}));
  const std::optional<qint64> time = readInteger(firstOf(trade, {QStringLiteral("T"), QStringLiteral("ts")}));
  if (!price || !qty || !time) return std::nullopt;
  const QString side = readText(firstOf(trade, {QStringLiteral("S"), QStringLiteral("side")})).toLower();
  return AggTradePayload{symbol, resolveFuturesMode(symbol, marketMode), *price, *qty,
                         *time,  side == QStringLiteral("sell")};
}

std::optional<DepthPayload> bybitDepth(const Value& frame, const QString& marketMode) {
  const QString topic = readText(frame.value(QStringLiteral("topic")));
  if (!topic.startsWith(QStringLiteral("orderbook."))) return std::nullopt;
  const Value data = mapOrNull(frame.value(QStringLiteral("data")), QStringLiteral("data"));
  if (data.isNull()) return std::nullopt;
  const Value symbolValue = data.value(QStringLiteral("s"));
  const QString symbol = (symbolValue.isNull() ? lastPart(topic).trimmed() : readText(symbolValue)).toUpper();
  if (symbol.isEmpty()) return std::nullopt;
  Value id = data.value(QStringLiteral("u"));
  if (id.isNull()) id = frame.value(QStringLiteral("ts"));
  const std::optional<qint64> updateId = positiveId(id);
  if (!updateId) return std::nullopt;
  // A delta follows on from the update id before it; "u" = 1 is a full book
  // after a restart of Bybit's service.
  const bool hasUpdateId = !data.value(QStringLiteral("u")).isNull();
  const bool snapshot = isSnapshotText(frame.value(QStringLiteral("type"))) || (hasUpdateId && *updateId == 1);
  DepthPayload depth = depthUpdate(symbol, resolveFuturesMode(symbol, marketMode), *updateId, data, QStringLiteral("b"),
                                   QStringLiteral("a"), DepthUpdateSequence::bybit, snapshot);
  if (hasUpdateId && !snapshot) depth.previousUpdateId = *updateId - 1;
  return depth;
}

std::optional<double> bybitChangePercent(const Value& element) {
  if (const std::optional<double> fraction = readNumber(element.value(QStringLiteral("price24hPcnt")))) {
    return *fraction * 100.0;
  }
  const std::optional<double> previous = readNumber(element.value(QStringLiteral("prevPrice24h")));
  const std::optional<double> last =
      readNumber(firstOf(element, {QStringLiteral("lastPrice"), QStringLiteral("last")}));
  return changePercent(last, previous);
}

Tickers bybitTickers(const Value& frame, const QString&) {
  if (!readText(frame.value(QStringLiteral("topic"))).startsWith(QStringLiteral("tickers."))) return std::nullopt;
  std::vector<SymbolTickerPayload> tickers;
  for (const Value& item : dataElements(frame.value(QStringLiteral("data")))) {
    const Value element = mapOrNull(item, QStringLiteral("data"));
    const QString symbol = readText(element.value(QStringLiteral("symbol"))).toUpper();
    if (symbol.isEmpty()) continue;
    SymbolTickerPayload ticker;
    ticker.symbol = symbol;
    ticker.latestPrice = readNumber(firstOf(element, {QStringLiteral("lastPrice"), QStringLiteral("last")}));
    // Bybit's own ticker names the day's range highPrice24h and lowPrice24h.
    ticker.highPrice = readNumber(
        firstOf(element, {QStringLiteral("highPrice"), QStringLiteral("high24h"), QStringLiteral("highPrice24h")}));
    ticker.lowPrice = readNumber(
        firstOf(element, {QStringLiteral("lowPrice"), QStringLiteral("low24h"), QStringLiteral("lowPrice24h")}));
    ticker.volume = readNumber(firstOf(element, {QStringLiteral("volume24h"), QStringLiteral("volume")}));
    ticker.quoteVolume = readNumber(firstOf(element, {QStringLiteral("turnover24h"), QStringLiteral("quoteVolume")}));
    ticker.priceChangePercent = bybitChangePercent(element);
    // A delta that moved only the book or the funding carries none of these.
    if (!ticker.latestPrice && !ticker.highPrice && !ticker.lowPrice && !ticker.volume && !ticker.quoteVolume &&
        !ticker.priceChangePercent) {
      continue;
    }
    tickers.push_back(std::move(ticker));
  }
  return tickers;
}

}  // namespace

QString normalizeBybitWsInterval(const QString& interval) {
  static constexpr IntervalName names[] = {{u"1", u"1m"},   {u"3", u"3m"},    {u"5", u"5m"},   {u"15", u"15m"},
                                           {u"30", u"30m"}, {u"60", u"1h"},   {u"120", u"2h"}, {u"240", u"4h"},
                                           {u"360", u"6h"}, {u"720", u"12h"}, {u"D", u"1d"},   {u"3D", u"3d"},
                                           {u"W", u"1w"},   {u"M", u"1M"}};
  return lookUpInterval(names, interval);
}

// Bybit's trades take the fast path, as the rules give them.
std::optional<CandleSocketRecord> readHotBybitCandles(const WebSocketFrame& frame, const QString& marketMode) {
  if (auto trade = readHotBybitTradeFrame(frame, marketMode)) return CandleSocketRecord(std::move(*trade));
  return std::nullopt;
}

const ExchangeFrameRules& bybitFrameRules() {
  static const ExchangeFrameRules rules{&bybitKline, &bybitTrade, &bybitDepth, &bybitTickers, &readHotBybitCandles};
  return rules;
}

std::unique_ptr<MarketFrameReader> makeBybitMarketFrameReader() { return rulesFrameReader(bybitFrameRules()); }

}  // namespace kw::market_frames
