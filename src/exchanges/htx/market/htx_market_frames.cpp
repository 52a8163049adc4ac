#include "exchanges/htx/market/htx_market_frames.h"

#include "exchanges/htx/market/hot_htx_frames.h"

namespace kw::market_frames {
namespace {

std::optional<KlineUpdate> htxKline(const Value& frame, const QString&) {
  if (!frame.isMap()) return std::nullopt;
  const QString ch = readText(frame.value(QStringLiteral("ch")));
  if (!ch.startsWith(QStringLiteral("market."))) return std::nullopt;
  const qsizetype marker = ch.lastIndexOf(QStringLiteral(".kline."));
  if (marker < 8) return std::nullopt;  // at least one character of symbol
  const QString period = ch.mid(marker + 7);
  if (period.isEmpty() || period.contains(u'.')) return std::nullopt;
  const QString symbol = normalized(ch.mid(7, marker - 7).trimmed());
  const QString interval = normalizeHtxWsInterval(period);
  if (symbol.isEmpty() || interval.isEmpty()) return std::nullopt;
  const Value tick = mapOrNull(frame.value(QStringLiteral("tick")), QStringLiteral("tick"));
  if (tick.isNull()) return std::nullopt;
  std::optional<qint64> id = readInteger(tick.value(QStringLiteral("id")));
  if (!id || *id <= 0) return std::nullopt;
  // HTX names a candle by its open second; a longer id is in milliseconds.
  if (QString::number(*id).size() == 10) *id *= 1000;

  const KLineEntity kline{orZero(readNumber(tick.value(QStringLiteral("open")))),
                          orZero(readNumber(tick.value(QStringLiteral("high")))),
                          orZero(readNumber(tick.value(QStringLiteral("low")))),
                          orZero(readNumber(tick.value(QStringLiteral("close")))),
                          orZero(readNumber(firstOf(tick, {QStringLiteral("amount"), QStringLiteral("vol")}))),
                          *id};
  return KlineUpdate{{symbol, interval, kline}, false};
}

std::optional<AggTradePayload> htxTrade(const Value& frame, const QString&) {
  const QString ch = readText(frame.value(QStringLiteral("ch")));
  if (!ch.startsWith(QStringLiteral("market.")) || !ch.endsWith(QStringLiteral(".trade.detail"))) {
    return std::nullopt;
  }
  const Value tick = mapOrNull(frame.value(QStringLiteral("tick")), QStringLiteral("tick"));
  const Value data = listOrNull(tick.value(QStringLiteral("data")), QStringLiteral("data"));
  if (data.size() == 0) return std::nullopt;
  const Value trade = mapOrNull(data.asList().back(), QStringLiteral("data"));
  if (trade.isNull()) return std::nullopt;
  if (normalized(extractHtxChannelSymbol(ch)).isEmpty()) return std::nullopt;
  const std::optional<double> price = readNumber(trade.value(QStringLiteral("price")));
  const std::optional<double> qty = readNumber(trade.value(QStringLiteral("amount")));
  const std::optional<qint64> time = readInteger(trade.value(QStringLiteral("ts")));
  if (!price || !qty || !time) return std::nullopt;
  return htxTradeUpdate(ch, *price, *qty, *time,
                        readText(trade.value(QStringLiteral("direction"))).toLower() == QStringLiteral("sell"));
}

std::optional<DepthPayload> htxDepth(const Value& frame, const QString&) {
  const QString ch = readText(frame.value(QStringLiteral("ch")));
  if (!ch.startsWith(QStringLiteral("market.")) || !ch.contains(QStringLiteral(".depth."))) return std::nullopt;
  const Value tick = mapOrNull(frame.value(QStringLiteral("tick")), QStringLiteral("tick"));
  if (tick.isNull()) return std::nullopt;
  const QString channelSymbol = extractHtxDepthChannelSymbol(ch);
  const QString symbol = normalized(channelSymbol);
  if (symbol.isEmpty()) return std::nullopt;
  const Value version = tick.value(QStringLiteral("version"));
  Value id = !version.isNull() ? version : tick.value(QStringLiteral("ts"));
  if (id.isNull()) id = frame.value(QStringLiteral("ts"));
  const std::optional<qint64> updateId = positiveId(id);
  if (!updateId) return std::nullopt;
  const DepthUpdateSequence sequence =
      version.isNull() ? DepthUpdateSequence::htxTimestamp : DepthUpdateSequence::htxVersion;
  // "depth.step*" pushes the whole aggregated book; the incremental
  // futures books say "snapshot" or "update" in the tick.
  const QString step = ch.mid(ch.indexOf(QStringLiteral(".depth.")) + 7);
  const bool snapshot = step.startsWith(QStringLiteral("step")) || isSnapshotText(tick.value(QStringLiteral("event")));
  return depthUpdate(symbol, resolveHtxWsMode(channelSymbol), *updateId, tick, QStringLiteral("bids"),
                     QStringLiteral("asks"), sequence, snapshot);
}

Tickers htxTickers(const Value& frame, const QString&) {
  const QString ch = readText(frame.value(QStringLiteral("ch")));
  if (!ch.startsWith(QStringLiteral("market.")) || !ch.endsWith(QStringLiteral(".detail")) ||
      ch.endsWith(QStringLiteral(".trade.detail"))) {
    return std::nullopt;
  }
  const Value tick = mapOrNull(frame.value(QStringLiteral("tick")), QStringLiteral("tick"));
  if (tick.isNull() || normalized(extractHtxChannelSymbol(ch)).isEmpty()) return std::vector<SymbolTickerPayload>{};
  HtxTickerNumbers numbers;
  numbers.close = readNumber(tick.value(QStringLiteral("close")));
  numbers.high = readNumber(tick.value(QStringLiteral("high")));
  numbers.low = readNumber(tick.value(QStringLiteral("low")));
  numbers.amount = readNumber(firstOf(tick, {QStringLiteral("amount"), QStringLiteral("vol")}));
  numbers.vol = readNumber(tick.value(QStringLiteral("vol")));
  numbers.open = readNumber(tick.value(QStringLiteral("open")));
  std::optional<SymbolTickerPayload> ticker = htxTickerOf(ch, numbers);
  if (!ticker) return std::vector<SymbolTickerPayload>{};
  return std::vector<SymbolTickerPayload>{std::move(*ticker)};
}

}  // namespace

QString normalizeHtxWsInterval(const QString& period) {
  static constexpr IntervalName names[] = {
      {u"1min", u"1m"},  {u"3min", u"3m"},  {u"5min", u"5m"},  {u"15min", u"15m"}, {u"30min", u"30m"},
      {u"60min", u"1h"}, {u"2hour", u"2h"}, {u"4hour", u"4h"}, {u"6hour", u"6h"},  {u"12hour", u"12h"},
      {u"1day", u"1d"},  {u"3day", u"3d"},  {u"1week", u"1w"}, {u"1mon", u"1M"}};
  return lookUpInterval(names, period.toLower());
}

QString extractHtxChannelSymbol(const QString& channel) {
  const QString ch = channel.trimmed();
  if (!ch.startsWith(QStringLiteral("market."))) return {};
  qsizetype end = ch.lastIndexOf(QStringLiteral(".trade.detail"));
  if (end < 8) end = ch.indexOf(QStringLiteral(".kline."));
  if (end < 8) end = ch.lastIndexOf(QStringLiteral(".detail"));
  if (end < 8) return {};
  return ch.mid(7, end - 7);
}

QString extractHtxDepthChannelSymbol(const QString& channel) {
  const QString ch = channel.trimmed();
  if (!ch.startsWith(QStringLiteral("market."))) return {};
  const qsizetype end = ch.indexOf(QStringLiteral(".depth."));
  if (end <= 7) return {};
  return ch.mid(7, end - 7);
}

QString resolveHtxWsMode(const QString& channelSymbol) {
  const QString upper = channelSymbol.toUpper();
  if (!upper.contains(u'-')) return QStringLiteral("");
  if (upper.contains(QStringLiteral("USDT"))) return QStringLiteral("USDT");
  if (upper.contains(QStringLiteral("USDC"))) return QStringLiteral("USDC");
  return QStringLiteral("COIN");
}

std::optional<AggTradePayload> htxTradeUpdate(const QString& ch, double price, double qty, qint64 time, bool sold) {
  const QString channelSymbol = extractHtxChannelSymbol(ch);
  QString symbol = normalized(channelSymbol);
  if (symbol.isEmpty()) return std::nullopt;
  return AggTradePayload{std::move(symbol), resolveHtxWsMode(channelSymbol), price, qty, time, sold};
}

std::optional<SymbolTickerPayload> htxTickerOf(const QString& ch, const HtxTickerNumbers& numbers) {
  const QString channelSymbol = extractHtxChannelSymbol(ch);
  const QString symbol = normalized(channelSymbol);
  if (symbol.isEmpty()) return std::nullopt;
  SymbolTickerPayload ticker;
  ticker.symbol = symbol;
  ticker.mode = resolveHtxWsMode(channelSymbol);
  ticker.latestPrice = numbers.close;
  ticker.highPrice = numbers.high;
  ticker.lowPrice = numbers.low;
  ticker.volume = numbers.amount;
  ticker.quoteVolume = numbers.vol;
  ticker.priceChangePercent = changePercent(ticker.latestPrice, numbers.open);
  return ticker;
}

const ExchangeFrameRules& htxFrameRules() {
  static const ExchangeFrameRules rules{
      &htxKline, &htxTrade, &htxDepth, &htxTickers, nullptr, nullptr, &readHotHtxTradeText, &readHotHtxTickerText};
  return rules;
}

std::unique_ptr<MarketFrameReader> makeHtxMarketFrameReader() { return rulesFrameReader(htxFrameRules()); }

}  // namespace kw::market_frames
