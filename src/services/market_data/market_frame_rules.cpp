#include "services/market_data/market_frame_rules.h"

#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/gzip.h"
#include "foundation/json_reader.h"
#include "foundation/number_format.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace kw::market_frames {
namespace {

const QString kFutures = QStringLiteral("Futures");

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

// The reader of an exchange whose frames need no state across frames.
class RulesFrameReader final : public MarketFrameReader {
 public:
  explicit RulesFrameReader(const ExchangeFrameRules& rules) : rules_(rules) {}

  CandleSocketRecord readCandleSocketFrame(const WebSocketFrame& frame, const QString& marketMode) override {
    return market_frames::readCandleSocketFrame(rules_, frame, marketMode);
  }
  std::vector<SymbolTickerPayload> readTickerSocketFrame(const WebSocketFrame& frame,
                                                         const QString& marketMode) override {
    return market_frames::readTickerSocketFrame(rules_, frame, marketMode);
  }

 private:
  const ExchangeFrameRules& rules_;
};

}  // namespace

// ---- Reading values ----------------------------------------------------

[[noreturn]] void wrongKind(const QString& key, const char* wanted, const Value& got) {
  throw MarketFrameError(QStringLiteral("Market frame: \"%1\" is %2, not %3")
                             .arg(key, kindName(got), QString::fromLatin1(wanted)));
}

Value firstOf(const Value& map, std::initializer_list<QString> keys) {
  for (const QString& key : keys) {
    Value v = map.value(key);
    if (!v.isNull()) return v;
  }
  return {};
}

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

ValueList dataElements(const Value& data) {
  if (data.isList()) return data.asList();
  if (data.isMap()) return ValueList{data};
  return {};
}

bool isString(const Value& v, QStringView text) { return v.isString() && v.stringRef() == text; }

QString normalized(const QString& symbol) { return GeneralUtils::normalizeSymbolPair(Value(symbol)); }

QString lastPart(const QString& dotted) { return dotted.section(u'.', -1); }

double orZero(std::optional<double> v) { return v.value_or(0.0); }

std::optional<double> changePercent(std::optional<double> last, std::optional<double> open) {
  if (!last || !open || !(*open > 0)) return std::nullopt;
  return (*last - *open) / *open * 100.0;
}

bool isSnapshotText(const Value& v) { return readText(v) == QStringLiteral("snapshot"); }

std::optional<qint64> positiveId(const Value& id) {
  const qint64 value = readInteger(id).value_or(0);
  if (value <= 0) return std::nullopt;
  return value;
}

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

Value firstBook(const Value& frame) {
  const Value data = listOrNull(frame.value(QStringLiteral("data")), QStringLiteral("data"));
  if (data.size() == 0) return {};
  return mapOrNull(data.asList().front(), QStringLiteral("data"));
}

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

// ---- The long way ------------------------------------------------------------

std::optional<Value> decodeFrame(const WebSocketFrame& frame) { return decodeFrameJson(frame); }

std::optional<Value> Inflated::decode(const WebSocketFrame& frame) const {
  if (!text) return decodeFrame(frame);
  if (json::ParseResult parsed = json::parse(*text); parsed.ok()) return std::move(parsed.value);
  json::ParseResult parsed = json::parse(std::get<QByteArray>(frame));
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed.value);
}

Inflated inflatedOf(const WebSocketFrame& frame) {
  const auto* bytes = std::get_if<QByteArray>(&frame);
  if (!bytes) return {};
  return {gunzip(*bytes)};
}

CandleSocketRecord readDecodedCandles(const ExchangeFrameRules& rules, const Value& decoded,
                                      const QString& marketMode) {
  if (auto update = rules.kline(decoded, marketMode)) return std::move(*update);
  if (auto trade = rules.trade(decoded, marketMode)) return std::move(*trade);
  if (auto depth = rules.depth(decoded, marketMode)) return std::move(*depth);
  return std::monostate{};
}

std::vector<SymbolTickerPayload> readDecodedTickers(const ExchangeFrameRules& rules, const Value& decoded,
                                                    const QString& marketMode) {
  if (Tickers tickers = rules.tickers(decoded, marketMode)) return std::move(*tickers);
  return {};
}

CandleSocketRecord readCandleSocketFrame(const ExchangeFrameRules& rules, const WebSocketFrame& frame,
                                         const QString& marketMode, const DepthCheck& checkDepth) {
  if (rules.hotCandles) {
    if (auto hot = rules.hotCandles(frame, marketMode)) return std::move(*hot);
  }
  const Inflated inflated = inflatedOf(frame);
  if (inflated.text && rules.hotInflatedTrade) {
    if (auto trade = rules.hotInflatedTrade(*inflated.text)) return std::move(*trade);
  }
  const std::optional<Value> decoded = inflated.decode(frame);
  if (!decoded) return std::monostate{};
  CandleSocketRecord record = readDecodedCandles(rules, *decoded, marketMode);
  if (auto* depth = std::get_if<DepthPayload>(&record); depth && checkDepth) checkDepth(*decoded, *depth);
  return record;
}

std::vector<SymbolTickerPayload> readTickerSocketFrame(const ExchangeFrameRules& rules, const WebSocketFrame& frame,
                                                       const QString& marketMode) {
  if (rules.hotTicker) {
    if (auto ticker = rules.hotTicker(frame)) return {std::move(*ticker)};
  }
  const Inflated inflated = inflatedOf(frame);
  if (inflated.text && rules.hotInflatedTicker) {
    if (auto ticker = rules.hotInflatedTicker(*inflated.text)) return {std::move(*ticker)};
  }
  const std::optional<Value> decoded = inflated.decode(frame);
  if (!decoded) return {};
  return readDecodedTickers(rules, *decoded, marketMode);
}

std::unique_ptr<MarketFrameReader> rulesFrameReader(const ExchangeFrameRules& rules) {
  return std::make_unique<RulesFrameReader>(rules);
}

}  // namespace kw::market_frames
