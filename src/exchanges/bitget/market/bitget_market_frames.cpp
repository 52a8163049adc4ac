#include "exchanges/bitget/market/bitget_market_frames.h"

#include "exchanges/bitget/market/hot_bitget_frames.h"
#include "exchanges/shared/arg_channel_candles.h"

#include <cmath>

namespace kw::market_frames {
namespace {

std::optional<AggTradePayload> bitgetTrade(const Value& frame, const QString&) {
  const Value arg = mapOrNull(frame.value(QStringLiteral("arg")), QStringLiteral("arg"));
  if (readText(arg.value(QStringLiteral("channel"))).toLower() != QStringLiteral("trade")) return std::nullopt;
  const QString instId = readText(arg.value(QStringLiteral("instId"))).toUpper();
  if (normalized(instId).isEmpty()) return std::nullopt;
  const Value data = listOrNull(frame.value(QStringLiteral("data")), QStringLiteral("data"));
  if (data.size() == 0) return std::nullopt;
  const Value trade = data.asList().back();

  std::optional<qint64> time;
  std::optional<double> price;
  std::optional<double> qty;
  Value side;
  if (trade.isList()) {
    if (trade.size() < 4) return std::nullopt;
    time = readInteger(trade.at(0));
    price = readNumber(trade.at(1));
    qty = readNumber(trade.at(2));
    side = trade.at(3);
  } else if (trade.isMap()) {
    time = readInteger(firstOf(trade, {QStringLiteral("ts"), QStringLiteral("t"), QStringLiteral("time")}));
    price = readNumber(firstOf(trade, {QStringLiteral("price"), QStringLiteral("p"), QStringLiteral("lastPr")}));
    qty = readNumber(firstOf(trade, {QStringLiteral("size"), QStringLiteral("sz"), QStringLiteral("q")}));
    side = firstOf(trade, {QStringLiteral("side"), QStringLiteral("S")});
  } else {
    return std::nullopt;
  }
  if (!time || !price || !qty) return std::nullopt;
  return bitgetTradeUpdate(instId, *price, *qty, *time, readText(side).toLower() == QStringLiteral("sell"));
}

// Bitget gives the change as a fraction or, in some products, in percent;
// a magnitude above 1 is taken as percent already.
double bitgetChangePercent(const Value& element) {
  for (const QString& key : {QStringLiteral("change24h"), QStringLiteral("chgUTC"), QStringLiteral("changeUtc24h"),
                             QStringLiteral("priceChangePercent")}) {
    const std::optional<double> v = readNumber(element.value(key));
    if (!v || *v == 0) continue;
    return std::isnan(*v) || std::fabs(*v) > 1 ? *v : *v * 100.0;
  }
  const double open = orZero(readNumber(firstOf(element, {QStringLiteral("open24h"), QStringLiteral("open")})));
  const double last =
      orZero(readNumber(firstOf(element, {QStringLiteral("lastPr"), QStringLiteral("last"), QStringLiteral("close")})));
  return open > 0 ? (last - open) / open * 100.0 : 0.0;
}

Tickers bitgetTickers(const Value& frame, const QString&) {
  const Value arg = mapOrNull(frame.value(QStringLiteral("arg")), QStringLiteral("arg"));
  if (readText(arg.value(QStringLiteral("channel"))).toLower() != QStringLiteral("ticker")) return std::nullopt;
  const QString argSymbol = bitgetArgSymbol(readText(arg.value(QStringLiteral("instId"))));
  const Value data = frame.value(QStringLiteral("data"));
  if (!data.isList()) return std::vector<SymbolTickerPayload>{};
  std::vector<SymbolTickerPayload> tickers;
  for (const Value& item : data.asList()) {
    if (std::optional<SymbolTickerPayload> ticker = bitgetTickerOf(mapOrNull(item, QStringLiteral("data")), argSymbol))
      tickers.push_back(std::move(*ticker));
  }
  return tickers;
}

}  // namespace

QString bitgetArgSymbol(const QString& instId) { return normalized(instId.toUpper()); }

std::optional<SymbolTickerPayload> bitgetTickerOf(const Value& element, const QString& argSymbol) {
  const Value named = firstOf(element, {QStringLiteral("symbol"), QStringLiteral("instId")});
  const QString symbol = named.isNull() ? argSymbol : normalized(readText(named).toUpper());
  if (symbol.isEmpty()) return std::nullopt;
  // Every number of a Bitget ticker is there, 0 where the frame has none.
  SymbolTickerPayload ticker;
  ticker.symbol = symbol;
  ticker.latestPrice =
      orZero(readNumber(firstOf(element, {QStringLiteral("lastPr"), QStringLiteral("last"), QStringLiteral("close")})));
  ticker.highPrice = orZero(readNumber(firstOf(element, {QStringLiteral("high24h"), QStringLiteral("high")})));
  ticker.lowPrice = orZero(readNumber(firstOf(element, {QStringLiteral("low24h"), QStringLiteral("low")})));
  ticker.volume = orZero(
      readNumber(firstOf(element, {QStringLiteral("baseVolume"), QStringLiteral("volume"), QStringLiteral("vol24h")})));
  ticker.quoteVolume = orZero(readNumber(firstOf(element, {QStringLiteral("quoteVolume"), QStringLiteral("usdtVolume"),
                                                           QStringLiteral("turnover"), QStringLiteral("volCcy24h")})));
  ticker.priceChangePercent = bitgetChangePercent(element);
  return ticker;
}

std::optional<AggTradePayload> bitgetTradeUpdate(const QString& instId, double price, double qty, qint64 time,
                                                 bool sold) {
  QString symbol = normalized(instId);
  if (symbol.isEmpty()) return std::nullopt;
  return AggTradePayload{std::move(symbol), std::nullopt, price, qty, time, sold};
}

std::optional<DepthPayload> parseBitgetDepth(const Value& frame, const QString& marketMode) {
  const Value arg = mapOrNull(frame.value(QStringLiteral("arg")), QStringLiteral("arg"));
  if (!readText(arg.value(QStringLiteral("channel"))).toLower().startsWith(QStringLiteral("books"))) {
    return std::nullopt;
  }
  const Value book = firstBook(frame);
  if (book.isNull()) return std::nullopt;
  const QString symbol = normalized(readText(arg.value(QStringLiteral("instId"))).toUpper());
  if (symbol.isEmpty()) return std::nullopt;
  // "seq" orders the pushes; the time stands in without it.
  Value id = book.value(QStringLiteral("seq"));
  if (id.isNull()) id = book.value(QStringLiteral("ts"));
  if (id.isNull()) id = frame.value(QStringLiteral("ts"));
  const std::optional<qint64> updateId = positiveId(id);
  if (!updateId) return std::nullopt;
  return depthUpdate(symbol, resolveFuturesMode(symbol, marketMode), *updateId, book, QStringLiteral("bids"),
                     QStringLiteral("asks"), DepthUpdateSequence::bitget,
                     isSnapshotText(frame.value(QStringLiteral("action"))));
}

// Bitget's trades take the fast path, as the rules give them.
std::optional<CandleSocketRecord> readHotBitgetCandles(const WebSocketFrame& frame, const QString&) {
  if (auto trade = readHotBitgetTradeFrame(frame)) return CandleSocketRecord(std::move(*trade));
  return std::nullopt;
}

const ExchangeFrameRules& bitgetFrameRules() {
  static const ExchangeFrameRules rules{&argChannelKline, &bitgetTrade,          &parseBitgetDepth,
                                        &bitgetTickers,   &readHotBitgetCandles, &readHotBitgetTickerFrame};
  return rules;
}

CandleSocketRecord readBitgetCandleSocketFrame(const WebSocketFrame& frame, const QString& marketMode,
                                               BitgetBookChecksum& books) {
  return readCandleSocketFrame(bitgetFrameRules(), frame, marketMode,
                               [&books](const Value& decoded, DepthPayload& depth) { books.check(decoded, depth); });
}

namespace {

// Bitget's reader keeps the books it checks across the frames of a socket.
class BitgetMarketFrameReader final : public MarketFrameReader {
 public:
  CandleSocketRecord readCandleSocketFrame(const WebSocketFrame& frame, const QString& marketMode) override {
    return readBitgetCandleSocketFrame(frame, marketMode, books_);
  }
  std::vector<SymbolTickerPayload> readTickerSocketFrame(const WebSocketFrame& frame,
                                                         const QString& marketMode) override {
    return market_frames::readTickerSocketFrame(bitgetFrameRules(), frame, marketMode);
  }

 private:
  BitgetBookChecksum books_;
};

}  // namespace

std::unique_ptr<MarketFrameReader> makeBitgetMarketFrameReader() { return std::make_unique<BitgetMarketFrameReader>(); }

}  // namespace kw::market_frames
