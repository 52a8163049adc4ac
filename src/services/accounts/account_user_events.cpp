/*
 * Turns raw private-stream frames into JSON values and answers questions about them: does a frame
 * touch orders, balances or the listen key, and does it carry an open order that the given list
 * lacks. One of the two decoders comes first; the heartbeat reply and the per-exchange tests take
 * the value it yields. Nothing is kept between calls, so the listen key, the clock reading and the
 * open orders arrive as arguments. The Binance tests share one unwrapping step, OKX and Bitget
 * share one channel test, and the missing-order check chains Bitget's frame test, row extraction,
 * status test and record match.
 */
#include "services/accounts/account_user_events.h"

#include "common/utils/value_readers.h"
#include "foundation/gzip.h"
#include "foundation/json_reader.h"

#include <QStringDecoder>

#include <cmath>

namespace kw {
namespace {

QString text(const Value& v) { return value_readers::valueText(v); }
QString lowerText(const Value& v) { return text(v).trimmed().toLower(); }
QString upperText(const Value& v) { return text(v).trimmed().toUpper(); }

// The first entry of the keys that is present and not null.
Value firstOf(const Value& map, std::initializer_list<const char*> keys) {
  // The order of the keys is their precedence: a later key is read only when the earlier ones are
  // absent or null.
  for (const char* key : keys) {
    const Value v = map.value(QString::fromLatin1(key));
    if (!v.isNull()) return v;
  }
  return {};
}

std::optional<Value> parseJson(const QString& text) {
  json::ParseResult parsed = json::parseText(text);
  if (!parsed.error.isEmpty()) return std::nullopt;
  return std::move(parsed.value);
}

std::optional<Value> parseUtf8(const QByteArray& bytes) {
  // Stateless treats the bytes as a complete text, so a character cut off at the end is an error
  // instead of being held back for a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder.decode(bytes);
  // Decoding happens when the result is converted to QString above, so the error flag means
  // something only after that line.
  if (decoder.hasError()) return std::nullopt;
  return parseJson(decoded);
}

QString binanceEventType(const Value& decoded) {
  const std::optional<Value> event = AccountUserEvents::binanceUserEventPayload(decoded);
  return event ? text(event->value(QStringLiteral("e"))).trimmed() : QString();
}

// Recognises a frame by its "arg" map. The channel must equal one of the two names after
// lower-casing, so a longer name that merely begins with "orders" does not pass.
bool hasArgChannel(const Value& decoded, bool spotOnly) {
  if (!decoded.isMap()) return false;
  const Value arg = decoded.value(QStringLiteral("arg"));
  if (!arg.isMap()) return false;
  if (spotOnly && upperText(arg.value(QStringLiteral("instType"))) != QLatin1String("SPOT")) return false;
  const QString channel = text(arg.value(QStringLiteral("channel"))).toLower();
  if (channel != QLatin1String("orders") && channel != QLatin1String("orders-algo")) return false;
  // A frame that names the channel but brings no rows, such as one with "data": [], reports no
  // order and must not count as one.
  const Value data = decoded.value(QStringLiteral("data"));
  return data.isList() && !data.asList().empty();
}

// Within 1e-8 when both are above 0; otherwise no objection.
bool closeWhenBothPositive(double a, double b) { return !(a > 0 && b > 0) || std::abs(a - b) <= 1e-8; }

// An empty side means the field was not given, which cannot contradict the other side.
bool equalWhenBothSet(const QString& a, const QString& b) { return a.isEmpty() || b.isEmpty() || a == b; }

// Text without a number becomes 0.0, which closeWhenBothPositive reads as "unknown" and lets pass.
double realOf(const Value& v) { return value_readers::parseNumeric(v).value_or(0.0); }

}  // namespace

std::optional<Value> AccountUserEvents::decodeWsPayload(const WebSocketFrame& frame) {
  if (const auto* s = std::get_if<QString>(&frame)) return parseJson(*s);
  return parseUtf8(std::get<QByteArray>(frame));
}

std::optional<Value> AccountUserEvents::decodeHtxWsPayload(const WebSocketFrame& frame) {
  if (const auto* s = std::get_if<QString>(&frame)) return parseJson(*s);
  const QByteArray& bytes = std::get<QByteArray>(frame);
  // Bytes that do not inflate, or inflate to something other than JSON, fall through to the plain
  // reading below. Real gzip data then ends as none, because its second byte, 8b, cannot start a
  // UTF-8 character.
  if (std::optional<QByteArray> inflated = gunzip(bytes)) {
    if (std::optional<Value> value = parseUtf8(*inflated)) return value;
  }
  return parseUtf8(bytes);
}

std::optional<Value> AccountUserEvents::htxHeartbeatReply(const Value& decoded, qint64 nowMs) {
  if (!decoded.isMap()) return std::nullopt;
  const Value ping = decoded.value(QStringLiteral("ping"));
  // The ping value goes back unchanged: {"ping": 17} is answered with {"pong": 17}. This form is
  // tested first, so it wins over "op" and "action".
  if (!ping.isNull()) return Value::object({{QStringLiteral("pong"), ping}});
  if (text(decoded.value(QStringLiteral("op"))) == QLatin1String("ping")) {
    const Value ts = decoded.value(QStringLiteral("ts"));
    return Value::object({{QStringLiteral("op"), QStringLiteral("pong")},
                          {QStringLiteral("ts"), ts.isNull() ? Value(nowMs) : ts}});
  }
  if (text(decoded.value(QStringLiteral("action"))) == QLatin1String("ping")) {
    const Value data = decoded.value(QStringLiteral("data"));
    // The timestamp may sit inside "data" or at the top level, but the reply nests it under "data"
    // either way: {"action": "ping", "ts": 5} gives {"action": "pong", "data": {"ts": 5}}. The
    // caller's clock fills in when there is none.
    Value ts = data.isMap() ? data.value(QStringLiteral("ts")) : decoded.value(QStringLiteral("ts"));
    if (ts.isNull()) ts = Value(nowMs);
    return Value::object({{QStringLiteral("action"), QStringLiteral("pong")},
                          {QStringLiteral("data"), Value::object({{QStringLiteral("ts"), ts}})}});
  }
  return std::nullopt;
}

std::optional<Value> AccountUserEvents::binanceUserEventPayload(const Value& decoded) {
  if (!decoded.isMap()) return std::nullopt;
  const Value inner = decoded.value(QStringLiteral("event"));
  // An "event" that is plain text is not a wrapper, so the outer map is kept and its "event" text
  // stays readable to isBinanceListenKeyExpiredEvent.
  return inner.isMap() ? inner : decoded;
}

bool AccountUserEvents::isBinanceSpotOrderPayload(const Value& decoded) {
  const QString e = binanceEventType(decoded);
  return e == QLatin1String("executionReport") || e == QLatin1String("listStatus");
}

bool AccountUserEvents::isBinanceBalanceAffectingPayload(const Value& decoded, bool isFutures) {
  const QString e = binanceEventType(decoded);
  // Spot and futures have separate event names, and the flag picks one set: an executionReport
  // counts with isFutures false and is ignored with it true.
  if (isFutures) {
    return e == QLatin1String("ACCOUNT_UPDATE") || e == QLatin1String("ORDER_TRADE_UPDATE") ||
           e == QLatin1String("MARGIN_CALL");
  }
  return e == QLatin1String("outboundAccountPosition") || e == QLatin1String("balanceUpdate") ||
         e == QLatin1String("executionReport") || e == QLatin1String("listStatus");
}

bool AccountUserEvents::isBinanceListenKeyExpiredEvent(const Value& decoded, const QString& sessionListenKey) {
  const std::optional<Value> event = binanceUserEventPayload(decoded);
  if (!event) return false;
  // The event name can be under "e" or, where the frame is not wrapped, directly under "event".
  const QString e = text(firstOf(*event, {"e", "event"})).trimmed();
  if (e != QLatin1String("listenKeyExpired") && e != QLatin1String("eventStreamTerminated")) return false;
  const QString eventKey = text(firstOf(*event, {"listenKey", "listen_key"})).trimmed();
  const QString own = sessionListenKey.trimmed();
  // Only two known and different keys reject the expiry; when either is empty there is nothing to
  // compare, and the event is taken as the session's own.
  return eventKey.isEmpty() || own.isEmpty() || eventKey == own;
}

std::optional<double> AccountUserEvents::parseBinanceFuturesFloatingPnl(const Value& decoded) {
  const std::optional<Value> event = binanceUserEventPayload(decoded);
  if (!event || text(event->value(QStringLiteral("e"))).trimmed() != QLatin1String("ACCOUNT_UPDATE")) {
    return std::nullopt;
  }
  const Value account = event->value(QStringLiteral("a"));
  if (!account.isMap()) return std::nullopt;
  const Value positions = account.value(QStringLiteral("P"));
  if (!positions.isList()) return std::nullopt;
  // An empty position list yields 0.0, a real value that differs from none. Entries that are not
  // maps are skipped and an unreadable "up" adds nothing: "1.5", "-0.5" and a missing one sum to
  // 1.0.
  double sum = 0.0;
  for (const Value& position : positions.asList()) {
    if (position.isMap()) sum += value_readers::parseNumeric(position.value(QStringLiteral("up"))).value_or(0.0);
  }
  return sum;
}

bool AccountUserEvents::isOkxSpotOrderPayload(const Value& decoded) { return hasArgChannel(decoded, false); }

bool AccountUserEvents::isBitgetSpotOrderPayload(const Value& decoded) { return hasArgChannel(decoded, true); }

bool AccountUserEvents::isBybitSpotOrderOrExecPayload(const Value& decoded) {
  if (!decoded.isMap()) return false;
  const QString topic = text(decoded.value(QStringLiteral("topic"))).toLower();
  // A prefix test, so topics with a suffix such as "order.spot" match too.
  if (!topic.startsWith(QLatin1String("order")) && !topic.startsWith(QLatin1String("execution"))) return false;
  const Value data = decoded.value(QStringLiteral("data"));
  // A single map is treated as a list of one, so the loop below handles both shapes.
  const ValueList entries = data.isList() ? data.asList() : data.isMap() ? ValueList{data} : ValueList{};
  // With no entries to judge by, the topic alone decides.
  if (entries.empty()) return true;
  for (const Value& entry : entries) {
    if (!entry.isMap()) continue;
    const QString category = text(entry.value(QStringLiteral("category"))).toLower();
    // One spot entry is enough, and a missing category counts as spot. A frame whose entries are
    // all of another category falls out of the loop as false.
    if (category.isEmpty() || category == QLatin1String("spot")) return true;
  }
  return false;
}

bool AccountUserEvents::isHtxSpotOrderOrTradePayload(const Value& decoded) {
  if (!decoded.isMap()) return false;
  QString channel = lowerText(decoded.value(QStringLiteral("ch")));
  if (channel.isEmpty()) channel = lowerText(decoded.value(QStringLiteral("topic")));
  for (const char* part : {"orders", "trade.clearing", "matchresults", "trade"}) {
    // Names are matched as substrings, since the channel text can carry more than the name, as in
    // "orders#btcusdt".
    if (channel.contains(QLatin1String(part))) return true;
  }
  // Without a telling channel name, an order or trade id in the body decides. The first body key
  // present is the only one examined: if "data" is a list, "tick" is not tried.
  const Value body = firstOf(decoded, {"data", "tick", "detail"});
  if (!body.isMap()) return false;
  for (const char* key : {"orderId", "order-id", "trade-id", "tradeId"}) {
    if (body.contains(QString::fromLatin1(key))) return true;
  }
  return false;
}

std::vector<Value> AccountUserEvents::extractBitgetSpotOrderRows(const Value& decoded) {
  std::vector<Value> rows;
  if (!decoded.isMap()) return rows;
  const Value data = decoded.value(QStringLiteral("data"));
  if (!data.isList()) return rows;
  for (const Value& entry : data.asList()) {
    if (entry.isMap()) rows.push_back(entry.shallowCopy());
  }
  return rows;
}

bool AccountUserEvents::isBitgetSpotOpenLikeStatus(const Value& row) {
  const QString status = lowerText(firstOf(row, {"status", "state", "orderStatus"}));
  // A row that gives no status is assumed open, so it still gets looked up among the known orders.
  if (status.isEmpty()) return true;
  for (const char* closed : {"cancel", "filled", "fail", "reject", "expire", "closed", "done"}) {
    if (status.contains(QLatin1String(closed))) return false;
  }
  return true;
}

// Tries each record of this account on Bitget in turn: ids first, then the looser comparison for a
// local amend, then the one for rows without ids. A failed comparison moves on to the next record,
// and false means that all were tried.
bool AccountUserEvents::existsBitgetSpotOpenOrderRecord(const QString& accountKey, const Value& row,
                                                        const std::vector<Value>& openOrders) {
  const QString id = text(row.value(QStringLiteral("orderId"))).trimmed();
  const QString clientId = text(firstOf(row, {"clientOid", "clientOrderId"})).trimmed();
  const QString symbol = upperText(firstOf(row, {"instId", "symbol"}));
  const QString side = upperText(row.value(QStringLiteral("side")));
  for (const Value& record : openOrders) {
    if (!record.isMap()) continue;
    if (text(record.value(QStringLiteral("accountKey"))).trimmed() != accountKey.trimmed()) continue;
    if (upperText(record.value(QStringLiteral("platform"))) != QLatin1String("BITGET")) continue;
    if (!id.isEmpty() && id == text(record.value(QStringLiteral("orderId"))).trimmed()) return true;
    if (!clientId.isEmpty() && clientId == text(record.value(QStringLiteral("clientOrderId"))).trimmed()) return true;
    const QString recordSide = upperText(record.value(QStringLiteral("side")));
    const Value amend = record.value(QStringLiteral("__localOptimisticAmend"));
    // An amended record may still hold ids other than the row's, so it is compared by its content
    // even when the row has ids. Once in this branch, a mismatch skips the record without trying
    // the rule further down.
    if (amend.isBool() && amend.toBool() && !symbol.isEmpty()) {
      if (upperText(firstOf(record, {"rawSymbol", "symbol"})) != symbol) continue;
      if (!equalWhenBothSet(recordSide, side)) continue;
      if (!equalWhenBothSet(upperText(record.value(QStringLiteral("type"))), upperText(firstOf(row, {"orderType", "ordType"})))) continue;
      // Prices of 100 and 100.000000001 differ by about 1e-9 and agree; a side without a price
      // reads as 0.0 and does not object.
      if (!closeWhenBothPositive(realOf(firstOf(record, {"price", "orderPrice", "px"})),
                                 realOf(firstOf(row, {"price", "orderPrice", "executePrice"})))) continue;
      if (!closeWhenBothPositive(realOf(record.value(QStringLiteral("qty"))), realOf(firstOf(row, {"newSize", "size"})))) continue;
      return true;
    }
    // A row with an id that did not match above is a different order, even if symbol, side and
    // price are the same. Only rows with neither id are matched by content here.
    if (!id.isEmpty() || !clientId.isEmpty() || symbol.isEmpty()) continue;
    if (upperText(record.value(QStringLiteral("symbol"))) != symbol) continue;
    if (!equalWhenBothSet(recordSide, side)) continue;
    if (!equalWhenBothSet(upperText(firstOf(record, {"type", "rawType", "orderType"})),
                          upperText(firstOf(row, {"orderType", "type"})))) continue;
    const std::optional<double> recordPrice = value_readers::parseNumeric(record.value(QStringLiteral("price")));
    const std::optional<double> rowPrice = value_readers::parseNumeric(row.value(QStringLiteral("price")));
    // A price that is missing, unreadable or not above 0 on either side does not rule the record
    // out.
    if (recordPrice && rowPrice && !closeWhenBothPositive(*recordPrice, *rowPrice)) continue;
    return true;
  }
  return false;
}

// Stops at the first row that looks open and has no record. Closed rows are passed over, since
// their absence from the open orders is expected.
bool AccountUserEvents::hasMissingBitgetSpotOpenOrder(const QString& accountKey, const Value& decoded,
                                                      const std::vector<Value>& openOrders) {
  if (!isBitgetSpotOrderPayload(decoded)) return false;
  for (const Value& row : extractBitgetSpotOrderRows(decoded)) {
    if (isBitgetSpotOpenLikeStatus(row) && !existsBitgetSpotOpenOrderRecord(accountKey, row, openOrders)) return true;
  }
  return false;
}

}  // namespace kw
