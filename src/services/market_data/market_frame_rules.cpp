#include "services/market_data/market_frame_rules.h"

#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/gzip.h"
#include "foundation/json_reader.h"
#include "foundation/number_format.h"
#include "services/market_data/bitget_book_checksum.h"
#include "services/market_data/hot_binance_frames.h"
#include "services/market_data/hot_bitget_frames.h"
#include "services/market_data/hot_bybit_frames.h"
#include "services/market_data/hot_htx_frames.h"
#include "services/market_data/hot_okx_frames.h"

#include <cmath>
#include <initializer_list>

namespace kw::market_frames {
namespace {

const QString kFutures = QStringLiteral("Futures");

// ---- Reading values ----------------------------------------------------

// The value of the first key that is present; JSON null counts as absent,
// as the exchanges use it.
Value firstOf(const Value& map, std::initializer_list<QString> keys) {
  for (const QString& key : keys) {
    Value v = map.value(key);
    if (!v.isNull()) return v;
  }
  return {};
}

QString kindName(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::boolean: return QStringLiteral("a truth value");
    case Value::Kind::integer:
    case Value::Kind::bigInteger:
    case Value::Kind::real: return QStringLiteral("a number");
    case Value::Kind::string: return QStringLiteral("a text");
    case Value::Kind::list: return QStringLiteral("a list");
    case Value::Kind::map: return QStringLiteral("a map");
    default: return QStringLiteral("a value");
  }
}

[[noreturn]] void wrongKind(const QString& key, const char* wanted, const Value& got) {
  throw MarketFrameError(QStringLiteral("Market frame: \"%1\" is %2, not %3")
                             .arg(key, kindName(got), QString::fromLatin1(wanted)));
}

// The casts of the rules: null passes as absent, another kind is the
// frame's fault.
Value mapOrNull(const Value& v, const QString& key) {
  if (v.isNull() || v.isMap()) return v;
  wrongKind(key, "a map", v);
}

Value listOrNull(const Value& v, const QString& key) {
  if (v.isNull() || v.isList()) return v;
  wrongKind(key, "a list", v);
}

std::optional<QString> textOrNull(const Value& v, const QString& key) {
  if (v.isNull()) return std::nullopt;
  if (v.isString()) return v.stringRef();
  wrongKind(key, "a text", v);
}

bool isTrue(const Value& v) { return v.isBool() && v.toBool(); }

// Candle and ticker socket elements: a list as it is, one map as a list of
// one, anything else as none.
ValueList dataElements(const Value& data) {
  if (data.isList()) return data.asList();
  if (data.isMap()) return ValueList{data};
  return {};
}

// Binance's combined streams wrap the event as {"stream", "data"}.
Value unwrapBinance(const Value& frame) {
  if (frame.isMap()) {
    Value data = frame.value(QStringLiteral("data"));
    if (!data.isNull()) return data;
  }
  return frame;
}

bool isString(const Value& v, QStringView text) { return v.isString() && v.stringRef() == text; }

QString normalized(const QString& symbol) { return GeneralUtils::normalizeSymbolPair(Value(symbol)); }

QString lastPart(const QString& dotted) { return dotted.section(u'.', -1); }

double orZero(std::optional<double> v) { return v.value_or(0.0); }

// (last - open) / open in percent, when open is above 0 and last is there.
std::optional<double> changePercent(std::optional<double> last, std::optional<double> open) {
  if (!last || !open || !(*open > 0)) return std::nullopt;
  return (*last - *open) / *open * 100.0;
}

// ---- Candle rules --------------------------------------------------------

std::optional<KlineUpdate> bybitKline(const Value& frame) {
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

// Bitget and OKX push candles in one shape: "arg" names the channel and
// the instrument, "data" holds rows (OKX, Bitget) or maps.
std::optional<KlineUpdate> bitgetOkxKline(const Value& frame) {
  if (!frame.isMap()) return std::nullopt;
  const Value arg = mapOrNull(frame.value(QStringLiteral("arg")), QStringLiteral("arg"));
  const QString channel = readText(arg.value(QStringLiteral("channel")));
  if (!channel.startsWith(QStringLiteral("candle"), Qt::CaseInsensitive)) return std::nullopt;
  const QString symbol = normalized(readText(arg.value(QStringLiteral("instId"))).toUpper());
  if (symbol.isEmpty()) return std::nullopt;
  const QString interval = normalizeBitgetWsInterval(channel);
  if (interval.isEmpty()) return std::nullopt;
  const Value data = listOrNull(frame.value(QStringLiteral("data")), QStringLiteral("data"));
  if (data.size() == 0) return std::nullopt;
  const Value row = data.asList().back();

  KLineEntity kline;
  std::optional<qint64> openTime;
  if (row.isList()) {
    if (row.size() < 6) return std::nullopt;
    openTime = readInteger(row.at(0));
    kline = {orZero(readNumber(row.at(1))), orZero(readNumber(row.at(2))), orZero(readNumber(row.at(3))),
             orZero(readNumber(row.at(4))), orZero(readNumber(row.at(5))), 0};
  } else if (row.isMap()) {
    openTime = readInteger(firstOf(row, {QStringLiteral("ts"), QStringLiteral("t")}));
    kline = {orZero(readNumber(firstOf(row, {QStringLiteral("open"), QStringLiteral("o")}))),
             orZero(readNumber(firstOf(row, {QStringLiteral("high"), QStringLiteral("h")}))),
             orZero(readNumber(firstOf(row, {QStringLiteral("low"), QStringLiteral("l")}))),
             orZero(readNumber(firstOf(row, {QStringLiteral("close"), QStringLiteral("c")}))),
             orZero(readNumber(firstOf(row, {QStringLiteral("volume"), QStringLiteral("v")}))),
             0};
  } else {
    return std::nullopt;
  }
  if (!openTime || *openTime < 1) return std::nullopt;
  kline.timestamp = *openTime;
  return KlineUpdate{{symbol, interval, kline}, false};
}

std::optional<KlineUpdate> htxKline(const Value& frame) {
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

  const KLineEntity kline{
      orZero(readNumber(tick.value(QStringLiteral("open")))),
      orZero(readNumber(tick.value(QStringLiteral("high")))),
      orZero(readNumber(tick.value(QStringLiteral("low")))),
      orZero(readNumber(tick.value(QStringLiteral("close")))),
      orZero(readNumber(firstOf(tick, {QStringLiteral("amount"), QStringLiteral("vol")}))),
      *id};
  return KlineUpdate{{symbol, interval, kline}, false};
}

std::optional<KlineUpdate> binanceKline(const Value& frame) {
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

  const KLineEntity kline{orZero(readNumber(k.value(QStringLiteral("o")))),
                          orZero(readNumber(k.value(QStringLiteral("h")))),
                          orZero(readNumber(k.value(QStringLiteral("l")))),
                          orZero(readNumber(k.value(QStringLiteral("c")))),
                          orZero(readNumber(k.value(QStringLiteral("v")))),
                          *openTime};
  return KlineUpdate{{*symbol, interval, kline}, isTrue(k.value(QStringLiteral("x")))};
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
  return AggTradePayload{symbol, resolveFuturesMode(symbol, marketMode), *price, *qty, *time,
                         side == QStringLiteral("sell")};
}

std::optional<AggTradePayload> bitgetTrade(const Value& frame) {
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

// The margin tag of an OKX instrument: spot pairs have none ("").
QString okxInstrumentMode(const QString& instId) {
  return instId.endsWith(QStringLiteral("-SWAP")) ? resolveOkxTickerMode(instId, QStringLiteral("SWAP"))
                                                  : QStringLiteral("");
}

// OKX's "trades": rows of {"instId", "tradeId", "px", "sz", "side", "ts"},
// the side the taker's.
std::optional<AggTradePayload> okxTrade(const Value& frame) {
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

std::optional<AggTradePayload> htxTrade(const Value& frame) {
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

std::optional<AggTradePayload> binanceTrade(const Value& frame, const QString& marketMode) {
  const Value event = unwrapBinance(frame);
  if (!event.isMap() || !isString(event.value(QStringLiteral("e")), u"aggTrade")) return std::nullopt;
  const std::optional<QString> symbol = textOrNull(event.value(QStringLiteral("s")), QStringLiteral("s"));
  if (!symbol || symbol->isEmpty()) return std::nullopt;
  const std::optional<double> price = readNumber(event.value(QStringLiteral("p")));
  const std::optional<double> qty = readNumber(event.value(QStringLiteral("q")));
  const std::optional<qint64> time = readInteger(event.value(QStringLiteral("T")));
  if (!price || !qty || !time) return std::nullopt;
  return AggTradePayload{*symbol, resolveFuturesMode(*symbol, marketMode), *price, *qty, *time,
                         isTrue(event.value(QStringLiteral("m")))};
}

// ---- Depth rules ---------------------------------------------------------

bool isSnapshotText(const Value& v) { return readText(v) == QStringLiteral("snapshot"); }

// An update id or time stamp, which the exchanges start above 0.
std::optional<qint64> positiveId(const Value& id) {
  const qint64 value = readInteger(id).value_or(0);
  if (value <= 0) return std::nullopt;
  return value;
}

// A depth update with its two sides read from `book` under the exchange's
// own keys.
DepthPayload depthUpdate(QString symbol, std::optional<QString> mode, qint64 updateId, const Value& book,
                         const QString& bidsKey, const QString& asksKey, DepthUpdateSequence sequence, bool snapshot) {
  DepthPayload depth;
  depth.symbol = std::move(symbol);
  depth.mode = std::move(mode);
  depth.updateId = updateId;
  depth.bids = parseDepthLevels(book.value(bidsKey));
  depth.asks = parseDepthLevels(book.value(asksKey));
  depth.sequence = sequence;
  depth.snapshot = snapshot;
  return depth;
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
  DepthPayload depth = depthUpdate(symbol, resolveFuturesMode(symbol, marketMode), *updateId, data,
                                   QStringLiteral("b"), QStringLiteral("a"), DepthUpdateSequence::bybit, snapshot);
  if (hasUpdateId && !snapshot) depth.previousUpdateId = *updateId - 1;
  return depth;
}

// The first map of a book frame's "data" list; null when the list is empty.
Value firstBook(const Value& frame) {
  const Value data = listOrNull(frame.value(QStringLiteral("data")), QStringLiteral("data"));
  if (data.size() == 0) return {};
  return mapOrNull(data.asList().front(), QStringLiteral("data"));
}

// OKX's "books" and "books5"; Bitget's books of the same names (ids
// without a dash) are its own rule's.
std::optional<DepthPayload> okxDepth(const Value& frame) {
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
  return okxBookUpdate(instId, *updateId, previousUpdateId,
                       parseDepthLevels(book.value(QStringLiteral("bids"))),
                       parseDepthLevels(book.value(QStringLiteral("asks"))), snapshot);
}

std::optional<DepthPayload> bitgetDepth(const Value& frame, const QString& marketMode) {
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

std::optional<DepthPayload> htxDepth(const Value& frame) {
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

  DepthPayload depth = depthUpdate(symbol, resolveFuturesMode(symbol, marketMode), *finalId, event,
                                   QStringLiteral("b"), QStringLiteral("a"), DepthUpdateSequence::binance, false);
  // Futures name the update before ("pu"); spot updates follow on one by one.
  depth.previousUpdateId = readInteger(event.value(QStringLiteral("pu"))).value_or(*firstId - 1);
  return depth;
}

// ---- Ticker rules --------------------------------------------------------

// The ticker rules give none for another exchange's frame, and the tickers
// of their own frame, none at all when it holds none: a partial update must
// not fall through to a later rule that would read it differently.
using Tickers = std::optional<std::vector<SymbolTickerPayload>>;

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

Tickers okxTickers(const Value& frame) {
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

std::optional<double> bybitChangePercent(const Value& element) {
  if (const std::optional<double> fraction = readNumber(element.value(QStringLiteral("price24hPcnt")))) {
    return *fraction * 100.0;
  }
  const std::optional<double> previous = readNumber(element.value(QStringLiteral("prevPrice24h")));
  const std::optional<double> last = readNumber(firstOf(element, {QStringLiteral("lastPrice"), QStringLiteral("last")}));
  return changePercent(last, previous);
}

Tickers bybitTickers(const Value& frame) {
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

Tickers bitgetTickers(const Value& frame) {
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

Tickers htxTickers(const Value& frame) {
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

std::vector<SymbolTickerPayload> binanceTickers(const Value& frame) {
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

}  // namespace

// ---- Small rules -----------------------------------------------------------

std::optional<double> readNumber(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  if (!value.isString()) return std::nullopt;
  const QString& text = value.stringRef();
  const std::optional<double> parsed = num::tryParseDouble(text);
  // The number reader also knows "NaN" and "Infinity" by name; a price
  // never is one. A decimal text too large for a double is Infinity too.
  if (parsed && !std::isnan(*parsed) && !(std::isinf(*parsed) && text.contains(u'I'))) return parsed;
  throw MarketFrameError(QStringLiteral("Market frame: \"%1\" is not a number").arg(text));
}

std::optional<qint64> readInteger(const Value& value) {
  if (value.isInt()) return value.toInt();
  // Only a text can read as an integer: the text forms of reals, truth
  // values, lists and maps never do, nor the digits of a big integer.
  if (!value.isString()) return std::nullopt;
  const QString& text = value.stringRef();
  if (text.contains(u'x') || text.contains(u'X')) return std::nullopt;
  return num::tryParseInt(text);
}

QString readText(const Value& value) {
  if (value.isNull()) return {};
  if (value.isString()) return value.stringRef().trimmed();
  return textForm(value).trimmed();
}

QString knownInterval(QStringView interval) {
  static const QString vocabulary[] = {
      QStringLiteral("1m"),  QStringLiteral("3m"), QStringLiteral("5m"), QStringLiteral("15m"), QStringLiteral("30m"),
      QStringLiteral("1h"),  QStringLiteral("2h"), QStringLiteral("4h"), QStringLiteral("6h"),  QStringLiteral("8h"),
      QStringLiteral("12h"), QStringLiteral("1d"), QStringLiteral("3d"), QStringLiteral("1w"),  QStringLiteral("1M")};
  for (const QString& known : vocabulary) {
    if (known == interval) return known;
  }
  return {};
}

namespace {

// An exchange's name of an interval and the vocabulary's.
struct IntervalName {
  QStringView exchange;
  QStringView ours;
};

template <size_t N>
QString lookUpInterval(const IntervalName (&names)[N], QStringView name) {
  for (const IntervalName& entry : names) {
    if (entry.exchange == name) return knownInterval(entry.ours);
  }
  return {};
}

}  // namespace

QString normalizeBybitWsInterval(const QString& interval) {
  static constexpr IntervalName names[] = {
      {u"1", u"1m"},   {u"3", u"3m"},   {u"5", u"5m"},    {u"15", u"15m"}, {u"30", u"30m"},
      {u"60", u"1h"},  {u"120", u"2h"}, {u"240", u"4h"},  {u"360", u"6h"}, {u"720", u"12h"},
      {u"D", u"1d"},   {u"3D", u"3d"},  {u"W", u"1w"},    {u"M", u"1M"}};
  return lookUpInterval(names, interval);
}

QString normalizeBitgetWsInterval(const QString& channel) {
  QStringView rest(channel);
  if (rest.startsWith(u"candle", Qt::CaseInsensitive)) rest = rest.sliced(6);
  // OKX writes hours, days and weeks in capitals, Bitget in both; "1m" is
  // a minute, "1M" a month.
  static constexpr IntervalName names[] = {
      {u"1m", u"1m"},   {u"3m", u"3m"},   {u"5m", u"5m"},   {u"15", u"15m"},  {u"15m", u"15m"}, {u"30m", u"30m"},
      {u"1H", u"1h"},   {u"1h", u"1h"},   {u"2H", u"2h"},   {u"2h", u"2h"},   {u"4H", u"4h"},   {u"4h", u"4h"},
      {u"6H", u"6h"},   {u"6h", u"6h"},   {u"12H", u"12h"}, {u"12h", u"12h"}, {u"1D", u"1d"},   {u"1d", u"1d"},
      {u"3D", u"3d"},   {u"3d", u"3d"},   {u"1W", u"1w"},   {u"1w", u"1w"},   {u"1M", u"1M"}};
  return lookUpInterval(names, rest);
}

QString normalizeHtxWsInterval(const QString& period) {
  static constexpr IntervalName names[] = {
      {u"1min", u"1m"},   {u"3min", u"3m"},   {u"5min", u"5m"},     {u"15min", u"15m"}, {u"30min", u"30m"},
      {u"60min", u"1h"},  {u"2hour", u"2h"},  {u"4hour", u"4h"},    {u"6hour", u"6h"},  {u"12hour", u"12h"},
      {u"1day", u"1d"},   {u"3day", u"3d"},   {u"1week", u"1w"},    {u"1mon", u"1M"}};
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

QString resolveOkxTickerMode(const QString& instId, const QString& instType) {
  if (instType.trimmed().toUpper() == QStringLiteral("SPOT")) return QStringLiteral("");
  const QString upper = instId.toUpper();
  if (upper.contains(QStringLiteral("-USDT-"))) return QStringLiteral("USDT");
  if (upper.contains(QStringLiteral("-USDC-"))) return QStringLiteral("USDC");
  if (upper.contains(QStringLiteral("-USD-"))) return QStringLiteral("COIN");
  return QStringLiteral("");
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

std::optional<AggTradePayload> bitgetTradeUpdate(const QString& instId, double price, double qty, qint64 time,
                                                 bool sold) {
  QString symbol = normalized(instId);
  if (symbol.isEmpty()) return std::nullopt;
  return AggTradePayload{std::move(symbol), std::nullopt, price, qty, time, sold};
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

std::optional<QString> resolveFuturesMode(const QString& symbol, const QString& marketMode) {
  if (marketMode != kFutures) return std::nullopt;
  const QString family = TradePlatform::futuresMarginFamily(symbol);
  return family.isEmpty() ? QStringLiteral("COIN") : family;
}

std::vector<DepthLevel> parseDepthLevels(const Value& levels) {
  std::vector<DepthLevel> out;
  if (!levels.isList()) return out;
  out.reserve(static_cast<size_t>(levels.size()));
  for (const Value& entry : levels.asList()) {
    if (!entry.isList() || entry.size() < 2) continue;
    const std::optional<double> price = readNumber(entry.at(0));
    const std::optional<double> qty = readNumber(entry.at(1));
    if (price && qty) out.push_back({*price, *qty});
  }
  return out;
}

// ---- The rules in the hub's order -----------------------------------------

std::optional<Value> decodeFrame(const WebSocketFrame& frame) { return decodeFrameJson(frame); }

namespace {

// A binary frame's inflated text, when it is gzip; the frame decoded as
// decodeFrame would, without inflating it again.
struct Inflated {
  std::optional<QByteArray> text;

  std::optional<Value> decode(const WebSocketFrame& frame) const {
    if (!text) return decodeFrame(frame);
    if (json::ParseResult parsed = json::parse(*text); parsed.ok()) return std::move(parsed.value);
    json::ParseResult parsed = json::parse(std::get<QByteArray>(frame));
    if (!parsed.ok()) return std::nullopt;
    return std::move(parsed.value);
  }
};

Inflated inflatedOf(const WebSocketFrame& frame) {
  const auto* bytes = std::get_if<QByteArray>(&frame);
  if (!bytes) return {};
  return {gunzip(*bytes)};
}

}  // namespace

std::optional<KlineUpdate> parseKline(const Value& decoded, const QString&) {
  if (auto update = bybitKline(decoded)) return update;
  if (auto update = bitgetOkxKline(decoded)) return update;
  if (auto update = htxKline(decoded)) return update;
  return binanceKline(decoded);
}

std::optional<AggTradePayload> parseAggTrade(const Value& decoded, const QString& marketMode) {
  if (auto trade = bybitTrade(decoded, marketMode)) return trade;
  if (auto trade = bitgetTrade(decoded)) return trade;
  if (auto trade = okxTrade(decoded)) return trade;
  if (auto trade = htxTrade(decoded)) return trade;
  return binanceTrade(decoded, marketMode);
}

std::optional<DepthPayload> parseDepth(const Value& decoded, const QString& marketMode) {
  if (auto depth = bybitDepth(decoded, marketMode)) return depth;
  if (auto depth = okxDepth(decoded)) return depth;
  if (auto depth = bitgetDepth(decoded, marketMode)) return depth;
  if (auto depth = htxDepth(decoded)) return depth;
  return binanceDepth(decoded, marketMode);
}

CandleSocketRecord parseDecodedCandleSocketFrame(const Value& decoded, const QString& marketMode) {
  if (auto update = parseKline(decoded, marketMode)) return std::move(*update);
  if (auto trade = parseAggTrade(decoded, marketMode)) return std::move(*trade);
  if (auto depth = parseDepth(decoded, marketMode)) return std::move(*depth);
  return std::monostate{};
}

CandleSocketRecord parseCandleSocketFrame(const WebSocketFrame& frame, const QString& marketMode,
                                          BitgetBookChecksum* bitgetBooks) {
  if (auto hot = readHotBinanceFrame(frame, marketMode)) return std::move(*hot);
  if (auto book = readHotOkxBookFrame(frame)) return std::move(*book);
  if (auto trade = readHotOkxTradeFrame(frame)) return std::move(*trade);
  if (auto trade = readHotBitgetTradeFrame(frame)) return std::move(*trade);
  if (auto trade = readHotBybitTradeFrame(frame, marketMode)) return std::move(*trade);
  // A gzip frame (HTX's) is inflated once, for the tree-free reader and,
  // when that gives up, for the decoder.
  const Inflated inflated = inflatedOf(frame);
  if (inflated.text) {
    if (auto trade = readHotHtxTradeText(*inflated.text)) return std::move(*trade);
  }
  const std::optional<Value> decoded = inflated.decode(frame);
  if (!decoded) return std::monostate{};
  CandleSocketRecord record = parseDecodedCandleSocketFrame(*decoded, marketMode);
  // Bitget's books take no fast path: their texts are in the decoded frame.
  if (auto* depth = std::get_if<DepthPayload>(&record); depth && bitgetBooks) bitgetBooks->check(*decoded, *depth);
  return record;
}

std::vector<SymbolTickerPayload> parseTickerSocketFrame(const WebSocketFrame& frame, const QString& marketMode) {
  if (auto ticker = readHotOkxTickerFrame(frame)) return {std::move(*ticker)};
  if (auto ticker = readHotBitgetTickerFrame(frame)) return {std::move(*ticker)};
  const Inflated inflated = inflatedOf(frame);
  if (inflated.text) {
    if (auto ticker = readHotHtxTickerText(*inflated.text)) return {std::move(*ticker)};
  }
  const std::optional<Value> decoded = inflated.decode(frame);
  if (!decoded) return {};
  return parseTickers(*decoded, marketMode);
}

std::vector<SymbolTickerPayload> parseTickers(const Value& decoded, const QString&) {
  if (Tickers tickers = okxTickers(decoded)) return std::move(*tickers);
  if (Tickers tickers = bybitTickers(decoded)) return std::move(*tickers);
  if (Tickers tickers = bitgetTickers(decoded)) return std::move(*tickers);
  if (Tickers tickers = htxTickers(decoded)) return std::move(*tickers);
  return binanceTickers(decoded);
}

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

}  // namespace kw::market_frames
