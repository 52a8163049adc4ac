#include "common/models/depth_book_model.h"

#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/number_format.h"

#include <algorithm>
#include <bit>
#include <cstdint>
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

// The same key as a whole number of 1e-8 steps, worked out from the bits
// without text: the price times 1e8 rounded as priceKey rounds it (ties
// away from zero), the sign kept apart so -0 and 0 stay two keys as their
// texts are. Empty where the steps do not fit a double exactly (about 9e7
// and over) or the price is not a number; such books take the text keys.
__extension__ using Wide = unsigned __int128;
constexpr std::uint64_t kExactSteps = std::uint64_t{1} << 53;

std::optional<qint64> stepsKey(double price) {
  if (!std::isfinite(price)) return std::nullopt;
  const auto bits = std::bit_cast<std::uint64_t>(price);
  const bool negative = bits >> 63;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  // From 2^52 up the steps are far past 2^53; with exponents of -100 and
  // under the price is below 2^-47, which is 0 steps.
  if (exponent >= 0) return std::nullopt;
  const Wide scaled = static_cast<Wide>(mantissa) * 100'000'000u;
  Wide steps = 0;
  if (exponent > -100) {
    const int shift = -exponent;
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    steps = (scaled >> shift) + ((scaled & ((half << 1) - 1)) >= half ? 1 : 0);
  }
  if (steps >= kExactSteps) return std::nullopt;
  const auto whole = static_cast<qint64>(steps);
  return negative ? ~whole : whole;
}

// The price the key reads back as: steps below 2^53 are exact, so one
// division rounds like reading the text.
double stepsPrice(qint64 key) {
  const double price = double(key < 0 ? ~key : key) / 1e8;
  return key < 0 ? -price : price;
}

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

using StepsIndex = std::unordered_map<qint64, double>;

// One side merged on whole-number keys; empty when a price has none.
std::optional<std::vector<DepthLevelModel>> mergedBySteps(const std::vector<DepthLevelModel>& kept,
                                                          const std::vector<DepthLevel>& changes) {
  StepsIndex map;
  map.reserve(kept.size() + changes.size());
  for (const auto& level : kept) {
    const std::optional<qint64> key = stepsKey(level.price);
    if (!key) return std::nullopt;
    map[*key] = level.qty;
  }
  for (const auto& change : changes) {
    const std::optional<qint64> key = stepsKey(change.price);
    if (!key) return std::nullopt;
    if (change.qty > 0) {
      map[*key] = change.qty;
    } else {
      map.erase(*key);
    }
  }
  std::vector<DepthLevelModel> levels;
  levels.reserve(map.size());
  for (const auto& [key, qty] : map) levels.push_back({stepsPrice(key), qty});
  return levels;
}

std::vector<DepthLevelModel> merged(const std::vector<DepthLevelModel>& kept, const std::vector<DepthLevel>& changes) {
  if (std::optional<std::vector<DepthLevelModel>> fast = mergedBySteps(kept, changes)) return std::move(*fast);
  PriceIndex map = index(kept);
  apply(map, changes);
  return rebuild(map);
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
  if (depthContinuity(sequence, lastUpdateId, delta) == DepthContinuity::alreadyIn) return *this;

  // A full book replaces every level kept; an increment merges into them.
  static const std::vector<DepthLevelModel> none;

  DepthBookModel next;
  next.symbol = symbol.isEmpty() ? delta.symbol : symbol;
  next.lastUpdateId = delta.updateId;
  next.sequence = delta.sequence;
  next.bids = merged(delta.snapshot ? none : bids, delta.bids);
  next.asks = merged(delta.snapshot ? none : asks, delta.asks);
  sortBookOrder(next.bids, next.asks);
  if (next.bids.size() > kMaxDeltaLevels) next.bids.resize(kMaxDeltaLevels);
  if (next.asks.size() > kMaxDeltaLevels) next.asks.resize(kMaxDeltaLevels);
  return next;
}

DepthContinuity depthContinuity(DepthUpdateSequence sequence, std::optional<qint64> lastUpdateId,
                                const DepthPayload& update) {
  if (update.snapshot || sequence == DepthUpdateSequence::unknown || update.sequence != sequence || !lastUpdateId ||
      *lastUpdateId <= 0) {
    return DepthContinuity::follows;
  }
  const qint64 last = *lastUpdateId;
  const std::optional<qint64>& previous = update.previousUpdateId;
  if (sequence == DepthUpdateSequence::okx && previous) {
    return *previous == last ? DepthContinuity::follows : DepthContinuity::missed;
  }
  if (sequence != DepthUpdateSequence::binance && previous && *previous == last) return DepthContinuity::follows;
  if (update.updateId > 0 && update.updateId <= last) return DepthContinuity::alreadyIn;
  if (!previous) return DepthContinuity::follows;
  // Binance's first id may reach back into the book (the first update
  // after a snapshot straddles it).
  if (sequence == DepthUpdateSequence::binance) {
    return *previous > last ? DepthContinuity::missed : DepthContinuity::follows;
  }
  return DepthContinuity::missed;
}

DepthBookModel depthBookFromBinanceResponse(const Value& response, const QString& symbol) {
  if (response.isMap()) return DepthBookModel::fromBinanceJson(response, symbol);
  if (response.isString()) {
    const json::ParseResult parsed = json::parseText(response.stringRef());
    if (!parsed.ok()) throw Error(QStringLiteral("Invalid depth response: ") + parsed.error);
    if (!parsed.value.isMap()) {
      throw Error(QStringLiteral("Depth response is not a JSON object but ") + valueTypeName(parsed.value));
    }
    return DepthBookModel::fromBinanceJson(parsed.value, symbol);
  }
  throw Error(QStringLiteral("Unsupported response type: ") + valueTypeName(response));
}

}  // namespace kw
