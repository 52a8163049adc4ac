#include "exchanges/okx/market/okx_market_frames.h"

#include "exchanges/okx/market/hot_okx_frames.h"
#include "exchanges/shared/arg_channel_candles.h"

namespace kw::market_frames {
namespace {

// The margin tag of an OKX instrument: spot pairs have none ("").
QString okxInstrumentMode(const QString& instId) {
  return instId.endsWith(QStringLiteral("-SWAP")) ? resolveOkxTickerMode(instId, QStringLiteral("SWAP"))
                                                  : QStringLiteral("");
}

// OKX's "trades": rows of {"instId", "tradeId", "px", "sz", "side", "ts"},
// the side the taker's.
std::optional<AggTradePayload> okxTrade(const Value& frame, const QString&) {
  const Value arg = mapOrNull(frame.value(QStringLiteral("arg")), QStringLiteral("arg"));
  if (readText(arg.value(QStringLiteral("channel"))) != QStringLiteral("trades")) return std::nullopt;
  const QString instId = readText(arg.value(QStringLiteral("instId"))).toUpper();
  if (normalized(instId).isEmpty()) return std::nullopt;
  const Value data = listOrNull(frame.value(QStringLiteral("data")), QStringLiteral("data"));
  if (data.size() == 0) return std::nullopt;
  const Value trade = mapOrNull(data.asList().back(), QStringLiteral("data"));
  if (trade.isNull()) return std::nullopt;
  const std::optional<double> price = readNumber(trade.value(QStringLiteral("px")));
  const std::optional<double> qty = readNumber(trade.value(QStringLiteral("sz")));
  const std::optional<qint64> time = readInteger(trade.value(QStringLiteral("ts")));
  if (!price || !qty || !time) return std::nullopt;
  return okxTradeUpdate(instId, *price, *qty, *time,
                        readText(trade.value(QStringLiteral("side"))).toLower() == QStringLiteral("sell"));
}

// OKX's "books" and "books5"; Bitget's books of the same names (ids
// without a dash) are its own rule's.
std::optional<DepthPayload> okxDepth(const Value& frame, const QString&) {
  const Value arg = mapOrNull(frame.value(QStringLiteral("arg")), QStringLiteral("arg"));
  const QString channel = readText(arg.value(QStringLiteral("channel")));
  const bool fiveLevels = channel == QStringLiteral("books5");
  if (channel != QStringLiteral("books") && !fiveLevels) return std::nullopt;
  const Value book = firstBook(frame);
  if (book.isNull()) return std::nullopt;
  const QString instId = readText(arg.value(QStringLiteral("instId"))).toUpper();
  if (normalized(instId).isEmpty() || !instId.contains(u'-')) return std::nullopt;
  // OKX numbers its pushes "seqId", each naming the one before ("prevSeqId");
  // without them the time orders them.
  std::optional<qint64> updateId = positiveId(book.value(QStringLiteral("seqId")));
  std::optional<qint64> previousUpdateId;
  if (updateId) previousUpdateId = readInteger(book.value(QStringLiteral("prevSeqId")));
  if (!updateId) updateId = positiveId(book.value(QStringLiteral("ts")));
  if (!updateId) return std::nullopt;
  // "books5" pushes the whole five levels every time.
  const bool snapshot = fiveLevels || isSnapshotText(frame.value(QStringLiteral("action")));
  return okxBookUpdate(instId, *updateId, previousUpdateId, parseDepthLevels(book.value(QStringLiteral("bids"))),
                       parseDepthLevels(book.value(QStringLiteral("asks"))), snapshot);
}

// An OKX instrument other than a spot or margin pair; without an instType,
// one whose id has more than two parts ("BTC-USDT-SWAP", "BTC-USD-240329").
bool isOkxDerivative(const QString& instId, const QString& instType) {
  const QString type = instType.trimmed().toUpper();
  if (!type.isEmpty()) return type != QStringLiteral("SPOT") && type != QStringLiteral("MARGIN");
  return instId.count(u'-') >= 2;
}

// An OKX ticker row of a symbol the instrument names.
SymbolTickerPayload okxTicker(const QString& symbol, const QString& instId, const QString& instType,
                              const OkxTickerNumbers& numbers) {
  SymbolTickerPayload ticker;
  ticker.symbol = symbol;
  ticker.mode = resolveOkxTickerMode(instId, instType);
  ticker.latestPrice = numbers.last;
  ticker.highPrice = numbers.high24h;
  ticker.lowPrice = numbers.low24h;
  ticker.volume = numbers.vol24h;
  // volCcy24h is the quote amount of a spot or margin pair but the base
  // amount of a derivative (swap, futures), whose quote amount is that
  // times the price.
  if (!isOkxDerivative(instId, instType)) {
    ticker.quoteVolume = numbers.volCcy24h;
  } else if (numbers.volCcy24h && ticker.latestPrice) {
    ticker.quoteVolume = *numbers.volCcy24h * *ticker.latestPrice;
  }
  ticker.priceChangePercent = changePercent(ticker.latestPrice, numbers.open24h);
  return ticker;
}

Tickers okxTickers(const Value& frame, const QString&) {
  const Value arg = mapOrNull(frame.value(QStringLiteral("arg")), QStringLiteral("arg"));
  if (readText(arg.value(QStringLiteral("channel"))) != QStringLiteral("tickers")) return std::nullopt;
  std::vector<SymbolTickerPayload> tickers;
  for (const Value& item : dataElements(frame.value(QStringLiteral("data")))) {
    const Value element = mapOrNull(item, QStringLiteral("data"));
    const QString instId = readText(element.value(QStringLiteral("instId"))).toUpper();
    const QString symbol = normalized(instId);
    if (instId.isEmpty() || symbol.isEmpty()) continue;
    OkxTickerNumbers numbers;
    numbers.last = readNumber(element.value(QStringLiteral("last")));
    numbers.high24h = readNumber(element.value(QStringLiteral("high24h")));
    numbers.low24h = readNumber(element.value(QStringLiteral("low24h")));
    numbers.vol24h = readNumber(element.value(QStringLiteral("vol24h")));
    numbers.volCcy24h = readNumber(element.value(QStringLiteral("volCcy24h")));
    numbers.open24h = readNumber(element.value(QStringLiteral("open24h")));
    tickers.push_back(okxTicker(symbol, instId, readText(element.value(QStringLiteral("instType"))), numbers));
  }
  return tickers;
}

}  // namespace

QString resolveOkxTickerMode(const QString& instId, const QString& instType) {
  if (instType.trimmed().toUpper() == QStringLiteral("SPOT")) return QStringLiteral("");
  const QString upper = instId.toUpper();
  if (upper.contains(QStringLiteral("-USDT-"))) return QStringLiteral("USDT");
  if (upper.contains(QStringLiteral("-USDC-"))) return QStringLiteral("USDC");
  if (upper.contains(QStringLiteral("-USD-"))) return QStringLiteral("COIN");
  return QStringLiteral("");
}

std::optional<SymbolTickerPayload> okxTickerOf(const QString& instId, const QString& instType,
                                               const OkxTickerNumbers& numbers) {
  const QString symbol = normalized(instId);
  if (instId.isEmpty() || symbol.isEmpty()) return std::nullopt;
  return okxTicker(symbol, instId, instType, numbers);
}

std::optional<AggTradePayload> okxTradeUpdate(const QString& instId, double price, double qty, qint64 time, bool sold) {
  QString symbol = normalized(instId);
  if (symbol.isEmpty()) return std::nullopt;
  return AggTradePayload{std::move(symbol), okxInstrumentMode(instId), price, qty, time, sold};
}

std::optional<DepthPayload> okxBookUpdate(const QString& instId, qint64 updateId,
                                          std::optional<qint64> previousUpdateId, std::vector<DepthLevel> bids,
                                          std::vector<DepthLevel> asks, bool snapshot) {
  DepthPayload depth;
  depth.symbol = normalized(instId);
  if (depth.symbol.isEmpty()) return std::nullopt;
  depth.mode = okxInstrumentMode(instId);
  depth.updateId = updateId;
  depth.previousUpdateId = previousUpdateId;
  depth.bids = std::move(bids);
  depth.asks = std::move(asks);
  // OKX instruments always carry a dash ("BTC-USDT"), Bitget's never.
  depth.sequence = instId.contains(u'-') ? DepthUpdateSequence::okx : DepthUpdateSequence::bitget;
  depth.snapshot = snapshot;
  return depth;
}

// OKX's books and trades take the fast path, as the rules give them.
std::optional<CandleSocketRecord> readHotOkxCandles(const WebSocketFrame& frame, const QString&) {
  if (auto book = readHotOkxBookFrame(frame)) return CandleSocketRecord(std::move(*book));
  if (auto trade = readHotOkxTradeFrame(frame)) return CandleSocketRecord(std::move(*trade));
  return std::nullopt;
}

const ExchangeFrameRules& okxFrameRules() {
  static const ExchangeFrameRules rules{&argChannelKline, &okxTrade,          &okxDepth,
                                        &okxTickers,      &readHotOkxCandles, &readHotOkxTickerFrame};
  return rules;
}

std::unique_ptr<MarketFrameReader> makeOkxMarketFrameReader() { return rulesFrameReader(okxFrameRules()); }

}  // namespace kw::market_frames
