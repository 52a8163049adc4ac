#include "common/models/depth_book_model.h"

#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/number_format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace kw {
namespace {

double toReal(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  if (value.isString()) return num::tryParseDouble(value.stringRef()).value_or(0.0);
  return 0.0;
}

std::optional<qint64> toInteger(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isReal()) {
    const double d = std::trunc(value.toDouble());
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<qint64>(d);
  }
  if (value.isString()) return num::tryParseInt(value.stringRef());
  return std::nullopt;
}

QString describe(const Value& value) { return value.isString() ? value.stringRef() : value.debugString(); }

QString typeName(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null: return QStringLiteral("Null");
    case Value::Kind::boolean: return QStringLiteral("bool");
    case Value::Kind::integer:
    case Value::Kind::bigInteger: return QStringLiteral("int");
    case Value::Kind::real: return QStringLiteral("double");
    case Value::Kind::string: return QStringLiteral("String");
    case Value::Kind::list:
    case Value::Kind::realSeries:
    case Value::Kind::intSeries: return QStringLiteral("List");
    case Value::Kind::map: return QStringLiteral("Map");
    case Value::Kind::object: return value.asObject() ? value.asObject()->typeName() : QStringLiteral("object");
    case Value::Kind::secret: return QStringLiteral("secret");
  }
  return QStringLiteral("unknown");
}

std::vector<DepthLevelModel> readLevels(const Value& list) {
  std::vector<DepthLevelModel> levels;
  const ValueList& items = list.asList();
  levels.reserve(items.size());
  for (const Value& item : items) levels.push_back(DepthLevelModel::fromAny(item));
  return levels;
}

Value levelsToJson(const std::vector<DepthLevelModel>& levels) {
  ValueList list;
  list.reserve(levels.size());
  for (const auto& level : levels) list.push_back(level.toJson());
  return Value(std::move(list));
}

void sortBookOrder(std::vector<DepthLevelModel>& bids, std::vector<DepthLevelModel>& asks) {
  std::stable_sort(bids.begin(), bids.end(), [](const auto& a, const auto& b) { return a.price > b.price; });
  std::stable_sort(asks.begin(), asks.end(), [](const auto& a, const auto& b) { return a.price < b.price; });
}

struct QStringHash {
  size_t operator()(const QString& s) const noexcept { return qHash(s); }
};
using PriceIndex = std::unordered_map<QString, double, QStringHash>;

// Equal prices at eight decimals share one key.
QString priceKey(double price) { return num::toStringAsFixed(price, 8); }

PriceIndex index(const std::vector<DepthLevelModel>& levels) {
  PriceIndex map;
  map.reserve(levels.size());
  for (const auto& level : levels) map[priceKey(level.price)] = level.qty;
  return map;
}

void apply(PriceIndex& map, const std::vector<DepthLevel>& changes) {
  for (const auto& change : changes) {
    if (change.qty > 0) {
      map[priceKey(change.price)] = change.qty;
    } else {
      map.erase(priceKey(change.price));
    }
  }
}

std::vector<DepthLevelModel> rebuild(const PriceIndex& map) {
  std::vector<DepthLevelModel> levels;
  levels.reserve(map.size());
  for (const auto& [key, qty] : map) levels.push_back({num::tryParseDouble(key).value_or(0.0), qty});
  return levels;
}

}  // namespace

DepthLevelModel DepthLevelModel::fromAny(const Value& value) {
  if (value.isList() && value.size() >= 2) return {toReal(value.at(0)), toReal(value.at(1))};
  if (value.isMap()) {
    const Value price = value.contains(QStringLiteral("price")) ? value.value(QStringLiteral("price"))
                                                                 : value.value(QStringLiteral("p"));
    const Value qty =
        value.contains(QStringLiteral("qty")) ? value.value(QStringLiteral("qty")) : value.value(QStringLiteral("q"));
    return {toReal(price), toReal(qty)};
  }
  throw Error(QStringLiteral("Invalid depth level: ") + describe(value));
}

Value DepthLevelModel::toJson() const { return Value::object({{QStringLiteral("price"), price}, {QStringLiteral("qty"), qty}}); }

DepthBookModel DepthBookModel::fromJson(const Value& map, const QString& fallbackSymbol, const QString& updateIdKey,
                                        DepthUpdateSequence sequence) {
  DepthBookModel book;
  book.bids = readLevels(map.value(QStringLiteral("bids")));
  book.asks = readLevels(map.value(QStringLiteral("asks")));
  const Value symbol = map.value(QStringLiteral("symbol"));
  book.symbol = symbol.isNull() ? fallbackSymbol : describe(symbol);
  book.lastUpdateId = toInteger(map.value(updateIdKey));
  book.sequence = sequence;
  return book;
}

DepthBookModel DepthBookModel::fromBinanceJson(const Value& map, const QString& symbol) {
  DepthBookModel book;
  book.bids = readLevels(map.value(QStringLiteral("bids")));
  book.asks = readLevels(map.value(QStringLiteral("asks")));
  book.symbol = symbol;
  book.lastUpdateId = toInteger(map.value(QStringLiteral("lastUpdateId")));
  book.sequence = DepthUpdateSequence::binance;
  return book;
}

DepthBookModel DepthBookModel::normalizedSorted() const {
  DepthBookModel sorted = *this;
  sortBookOrder(sorted.bids, sorted.asks);
  return sorted;
}

Value DepthBookModel::toJson() const {
  return Value::object({{QStringLiteral("symbol"), symbol},
                        {QStringLiteral("lastUpdateId"), lastUpdateId ? Value(*lastUpdateId) : Value()},
                        {QStringLiteral("bids"), levelsToJson(bids)},
                        {QStringLiteral("asks"), levelsToJson(asks)}});
}

DepthBookModel DepthBookModel::applyDelta(const DepthPayload& delta) const {
  if (!delta.symbol.isEmpty() && !symbol.isEmpty() && delta.symbol.toUpper() != symbol.toUpper()) return *this;
  // An update older than the book within one numbering would undo newer
  // levels; ids of different numberings say nothing about order.
  if (sequence != DepthUpdateSequence::unknown && delta.sequence == sequence && lastUpdateId &&
      *lastUpdateId > 0 && delta.updateId > 0 && delta.updateId < *lastUpdateId) {
    return *this;
  }

  // A full book replaces every level kept; an increment merges into them.
  PriceIndex bidIndex = delta.snapshot ? PriceIndex() : index(bids);
  PriceIndex askIndex = delta.snapshot ? PriceIndex() : index(asks);
  apply(bidIndex, delta.bids);
  apply(askIndex, delta.asks);

  DepthBookModel next;
  next.symbol = symbol.isEmpty() ? delta.symbol : symbol;
  next.lastUpdateId = delta.updateId;
  next.sequence = delta.sequence;
  next.bids = rebuild(bidIndex);
  next.asks = rebuild(askIndex);
  sortBookOrder(next.bids, next.asks);
  if (next.bids.size() > kMaxDeltaLevels) next.bids.resize(kMaxDeltaLevels);
  if (next.asks.size() > kMaxDeltaLevels) next.asks.resize(kMaxDeltaLevels);
  return next;
}

DepthBookModel depthBookFromBinanceResponse(const Value& response, const QString& symbol) {
  if (response.isMap()) return DepthBookModel::fromBinanceJson(response, symbol);
  if (response.isString()) {
    const json::ParseResult parsed = json::parseText(response.stringRef());
    if (!parsed.ok()) throw Error(QStringLiteral("Invalid depth response: ") + parsed.error);
    if (!parsed.value.isMap()) {
      throw Error(QStringLiteral("Depth response is not a JSON object but ") + typeName(parsed.value));
    }
    return DepthBookModel::fromBinanceJson(parsed.value, symbol);
  }
  throw Error(QStringLiteral("Unsupported response type: ") + typeName(response));
}

}  // namespace kw
