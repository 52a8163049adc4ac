#include "exchanges/binance/market/binance_market_frames.h"

#include "exchanges/binance/market/hot_binance_frames.h"

namespace kw::market_frames {
namespace {

// Binance's combined streams wrap the event as {"stream", "data"}.
Value unwrapBinance(const Value& frame) {
  if (frame.isMap()) {
    Value data = frame.value(QStringLiteral("data"));
    if (!data.isNull()) return data;
  }
  return frame;
}

std::optional<KlineUpdate> binanceKline(const Value& frame, const QString&) {
  const Value event = unwrapBinance(frame);
  if (!event.isMap() || !isString(event.value(QStringLiteral("e")), u"kline")) return std::nullopt;
  const std::optional<QString> symbol = textOrNull(event.value(QStringLiteral("s")), QStringLiteral("s"));
  const Value k = mapOrNull(event.value(QStringLiteral("k")), QStringLiteral("k"));
  if (!symbol || k.isNull()) return std::nullopt;
  const std::optional<QString> sent = textOrNull(k.value(QStringLiteral("i")), QStringLiteral("i"));
  if (!sent) return std::nullopt;
  const QString interval = knownInterval(*sent);
  if (interval.isEmpty()) return std::nullopt;
  const std::optional<qint64> openTime = readInteger(k.value(QStringLiteral("t")));
  if (!openTime) return std::nullopt;

  const KLineEntity kline{
      orZero(readNumber(k.value(QStringLiteral("o")))), orZero(readNumber(k.value(QStringLiteral("h")))),
      orZero(readNumber(k.value(QStringLiteral("l")))), orZero(readNumber(k.value(QStringLiteral("c")))),
      orZero(readNumber(k.value(QStringLiteral("v")))), *openTime};
  return KlineUpdate{{*symbol, interval, kline}, isTrue(k.value(QStringLiteral("x")))};
}

std::optional<AggTradePayload> binanceTrade(const Value& frame, const QString& marketMode) {
  const Value event = unwrapBinance(frame);
  if (!event.isMap() || !isString(event.value(QStringLiteral("e")), u"aggTrade")) return std::nullopt;
  const std::optional<QString> symbol = textOrNull(event.value(QStringLiteral("s")), QStringLiteral("s"));
  if (!symbol || symbol->isEmpty()) return std::nullopt;
  const std::optional<double> price = readNumber(event.value(QStringLiteral("p")));
  const std::optional<double> qty = readNumber(event.value(QStringLiteral("q")));
  const std::optional<qint64> time = readInteger(event.value(QStringLiteral("T")));
  if (!price || !qty || !time) return std::nullopt;
  return AggTradePayload{*symbol, resolveFuturesMode(*symbol, marketMode), *price, *qty,
                         *time,   isTrue(event.value(QStringLiteral("m")))};
}

std::optional<DepthPayload> binanceDepth(const Value& frame, const QString& marketMode) {
  const Value event = unwrapBinance(frame);
  if (readText(firstOf(event, {QStringLiteral("e"), QStringLiteral("eventType")})) != QStringLiteral("depthUpdate")) {
    return std::nullopt;
  }
  const QString symbol = readText(event.value(QStringLiteral("s")));
  if (symbol.isEmpty()) return std::nullopt;
  const std::optional<qint64> eventTime = readInteger(event.value(QStringLiteral("E")));
  const std::optional<qint64> firstId = readInteger(event.value(QStringLiteral("U")));
  const std::optional<qint64> finalId = readInteger(event.value(QStringLiteral("u")));
  if (!eventTime || !firstId || !finalId) return std::nullopt;

  DepthPayload depth = depthUpdate(symbol, resolveFuturesMode(symbol, marketMode), *finalId, event, QStringLiteral("b"),
                                   QStringLiteral("a"), DepthUpdateSequence::binance, false);
  // Futures name the update before ("pu"); spot updates follow on one by one.
  depth.previousUpdateId = readInteger(event.value(QStringLiteral("pu"))).value_or(*firstId - 1);
  return depth;
}

Tickers binanceTickers(const Value& frame, const QString&) {
  const Value data = unwrapBinance(frame);
  std::vector<SymbolTickerPayload> tickers;
  if (data.isList()) {
    for (const Value& element : data.asList()) {
      if (auto ticker = mapBinanceTicker(element)) tickers.push_back(std::move(*ticker));
    }
  } else if (data.isMap()) {
    if (auto ticker = mapBinanceTicker(data)) tickers.push_back(std::move(*ticker));
  }
  return tickers;
}

// The rules without the fast path, for the frames it leaves.
const ExchangeFrameRules& longWayRules() {
  static const ExchangeFrameRules rules = [] {
    ExchangeFrameRules longWay = binanceFrameRules();
    longWay.hotCandles = nullptr;
    return longWay;
  }();
  return rules;
}

// The fast path with the socket's symbols kept from frame to frame, the
// rules' reader for the rest, and the REST rows read as socket tickers.
class BinanceFrameReader : public MarketFrameReader {
 public:
  BinanceFrameReader() : rules_(rulesFrameReader(longWayRules())) {}

  CandleSocketRecord readCandleSocketFrame(const WebSocketFrame& frame, const QString& marketMode) override {
    if (auto hot = readHotBinanceFrameSharing(frame, marketMode, symbols_)) return std::move(*hot);
    return rules_->readCandleSocketFrame(frame, marketMode);
  }
  std::vector<SymbolTickerPayload> readTickerSocketFrame(const WebSocketFrame& frame,
                                                         const QString& marketMode) override {
    return rules_->readTickerSocketFrame(frame, marketMode);
  }
  std::vector<SymbolTickerPayload> readTickerRows(const ValueList& rows) override {
    std::vector<SymbolTickerPayload> tickers;
    for (const Value& row : rows) {
      if (auto ticker = mapBinanceTicker(row)) tickers.push_back(std::move(*ticker));
    }
    return tickers;
  }

 private:
  std::unique_ptr<MarketFrameReader> rules_;
  hot::RepeatedTexts symbols_;
};

}  // namespace

std::optional<SymbolTickerPayload> mapBinanceTicker(const Value& element) {
  if (!element.isMap()) wrongKind(QStringLiteral("ticker"), "a map", element);
  std::optional<QString> symbol = textOrNull(element.value(QStringLiteral("s")), QStringLiteral("s"));
  if (!symbol) symbol = textOrNull(element.value(QStringLiteral("symbol")), QStringLiteral("symbol"));
  if (!symbol || symbol->isEmpty()) return std::nullopt;
  SymbolTickerPayload ticker;
  ticker.symbol = *symbol;
  ticker.latestPrice = readNumber(firstOf(element, {QStringLiteral("c"), QStringLiteral("lastPrice")}));
  const std::optional<double> open = readNumber(firstOf(element, {QStringLiteral("o"), QStringLiteral("openPrice")}));
  ticker.priceChangePercent = readNumber(firstOf(element, {QStringLiteral("P"), QStringLiteral("priceChangePercent")}));
  ticker.highPrice = readNumber(firstOf(element, {QStringLiteral("h"), QStringLiteral("highPrice")}));
  ticker.lowPrice = readNumber(firstOf(element, {QStringLiteral("l"), QStringLiteral("lowPrice")}));
  ticker.volume = readNumber(firstOf(element, {QStringLiteral("v"), QStringLiteral("volume")}));
  ticker.quoteVolume = readNumber(firstOf(element, {QStringLiteral("q"), QStringLiteral("quoteVolume")}));
  if (!ticker.priceChangePercent && ticker.latestPrice && open && *open != 0) {
    ticker.priceChangePercent = (*ticker.latestPrice - *open) / *open * 100.0;
  }
  return ticker;
}

const ExchangeFrameRules& binanceFrameRules() {
  static const ExchangeFrameRules rules{&binanceKline, &binanceTrade, &binanceDepth, &binanceTickers,
                                        &readHotBinanceFrame};
  return rules;
}

std::unique_ptr<MarketFrameReader> makeBinanceMarketFrameReader() {
  return std::make_unique<BinanceFrameReader>();
}

}  // namespace kw::market_frames
