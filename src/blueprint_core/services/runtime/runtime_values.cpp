/*
 * Reads loosely typed values as numbers, truth values, texts and series, and compares or converts
 * whole trees of them. Numeric readers give the caller's fallback for a value they cannot read,
 * while the chart condition readers give false. Plain lists, real series and integer series are
 * handled as one family through isListLike and listElement, and indexed reads go through
 * clampedIndex. stateIntSeries writes its converted series back into the state it is given, so a
 * later call finds it ready.
 */
#include "blueprint_core/services/runtime/runtime_values.h"

#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "foundation/number_format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kw::runtime {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const QString kValue = QStringLiteral("value");
const QString kSeries = QStringLiteral("series");

// The size must be at least 1, since size - 1 wraps at 0; callers test for empty first. With size
// 5, index -3 gives 0 and index 7 gives 4.
size_t clampedIndex(qint64 index, size_t size) {
  if (index <= 0) return 0;
  return std::min(static_cast<size_t>(index), size - 1);
}

// True for an empty list as well.
bool allNumbers(const ValueList& list) {
  return std::all_of(list.begin(), list.end(), [](const Value& v) { return v.isNumber(); });
}

// Null means the key is absent; a key holding a null value still gives a pointer, and callers
// treat the two differently. The pointer leads into the map, so it must not outlive the entry.
const Value* entry(const ValueMap& map, const QString& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// A real truncated toward zero; none when it is not finite.
std::optional<qint64> truncated(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  return indicators::parseInt(Value(d), 0);
}

// JSON texts of two reals are equal exactly when the doubles are, sign of
// zero included; reals JSON cannot write compare by value.
bool realsEqual(double a, double b) {
  // A NaN never equals itself under ==, so two NaNs are matched here first.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // 0.0 == -0.0 holds, so the sign bit has to tell them apart.
  return a == b && std::signbit(a) == std::signbit(b);
}

// The text a run object or a secret becomes when made JSON-safe.
bool isTextLike(const Value& v) { return v.isString() || v.isSecret() || v.isObject(); }
QString textOf(const Value& v) {
  if (v.isString()) return v.stringRef();
  // Every secret gives the same mask, so deepEquals finds two secrets equal whatever they hold.
  return v.isSecret() ? QStringLiteral("***") : textForm(v);
}

// The truth of a truth value or a number (NaN is true); none for others.
std::optional<bool> scalarTruth(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isInt()) return value.toInt() != 0;
  if (value.isReal()) return value.toDouble() != 0.0;
  return std::nullopt;
}

// "true", "1", "false", "0" in any case and padding, for the lower-cased
// trimmed `text`.
std::optional<bool> truthWord(const QString& text) {
  if (text == u"true" || text == u"1") return true;
  if (text == u"false" || text == u"0") return false;
  return std::nullopt;
}

// Truth words are tried first, then any number other than zero counts as true: "2.5" is true,
// "0.0" is false, and text that is no number is false.
bool conditionText(const QString& raw) {
  const QString text = raw.trimmed().toLower();
  if (const std::optional<bool> word = truthWord(text)) return *word;
  const std::optional<double> number = num::tryParseDouble(text);
  return number && *number != 0.0;
}

}  // namespace

qint64 toIntOfAnyKind(const Value& value, qint64 fallback) { return indicators::parseInt(value, fallback); }

double toDoubleOfAnyKind(const Value& value, double fallback) {
  switch (value.kind()) {
    case Value::Kind::list:
    case Value::Kind::realSeries:
    case Value::Kind::intSeries: {
      const qsizetype size = value.size();
      // The last element stands for the whole list: [1, 2, 3] is read at index 2 and gives 3.
      return size == 0 ? fallback : resolveIndexedNumericValue(value, size - 1, fallback);
    }
    case Value::Kind::map: {
      const ValueMap& map = value.asMap();
      // A "value" entry decides even when it is null; the series keys are then not tried.
      // resolveIndexedNumericValue instead passes over a null "value".
      if (const Value* v = entry(map, kValue)) return toDouble(*v, fallback);
      // Tried in this order; a key holding something other than a list is skipped.
      for (const QString& key : {kSeries, QStringLiteral("close"), QStringLiteral("items")}) {
        const Value* v = entry(map, key);
        if (v && isListLike(*v)) return toDouble(*v, fallback);
      }
      return fallback;
    }
    default:
      return indicators::parseDouble(value, fallback);
  }
}

// Stricter with text than conditionText: "2" is no truth word, so it gives the fallback here but
// counts as true there. Nulls, lists and maps give the fallback too.
bool toBoolOfAnyKind(const Value& value, bool fallback) {
  if (const std::optional<bool> truth = scalarTruth(value)) return *truth;
  if (value.isString()) return truthWord(value.stringRef().trimmed().toLower()).value_or(fallback);
  return fallback;
}

double resolveIndexedNumericValue(const Value& value, qint64 index, double fallback) {
  switch (value.kind()) {
    case Value::Kind::null:
      return fallback;
    case Value::Kind::realSeries: {
      const RealSeries& s = value.asRealSeries();
      // A NaN stored in the series is returned as it is, not replaced by the fallback.
      return s.empty() ? fallback : s[clampedIndex(index, s.size())];
    }
    case Value::Kind::intSeries: {
      const IntSeries& s = value.asIntSeries();
      return s.empty() ? fallback : static_cast<double>(s[clampedIndex(index, s.size())]);
    }
    case Value::Kind::list: {
      const ValueList& list = value.asList();
      if (list.empty()) return fallback;
      const Value& element = list[clampedIndex(index, list.size())];
      if (element.isNull()) return fallback;
      // NaN as the fallback marks an element that could not be read, so that case and a genuine
      // NaN both reach the test below.
      const double d = toDouble(element, kNaN);
      if (!std::isnan(d)) return d;
      // A list of numbers gives its NaN element as it is; a loose one the fallback.
      return element.isNumber() && allNumbers(list) ? d : fallback;
    }
    case Value::Kind::map: {
      const ValueMap& map = value.asMap();
      const Value* v = entry(map, kValue);
      if (v && !v->isNull()) return toDouble(*v, fallback);
      const Value* series = entry(map, kSeries);
      if (series && isListLike(*series) && series->size() > 0) {
        // Goes one level down at most, because the list cases above do not recurse.
        return resolveIndexedNumericValue(*series, index, fallback);
      }
      return fallback;
    }
    case Value::Kind::object:
    case Value::Kind::secret:
      return fallback;
    default:
      return toDouble(value, fallback);
  }
}

double resolveMarketPrice(const Value& prices, const QString& symbol, double fallback) {
  // The lookup uses the normalised symbol, so prices must be keyed in that form: "eth-usdt" is
  // looked up as "ETHUSDT".
  const double price = toDouble(prices.value(normalizeSymbol(symbol)), 0.0);
  // Zero, negative and NaN prices all fail this test and give the fallback.
  return price > 0.0 ? price : fallback;
}

Value stateSeries(Value& state, const QString& key) { return indicators::readStateSeries(state, key); }

// Converts a stored real series or list once and replaces the entry with the result. Elements that
// cannot be converted are dropped, not filled in, so later ones move down: [1.0, NaN, 3.0] becomes
// [1, 3] and positions may no longer match the source.
Value stateIntSeries(Value& state, const QString& key) {
  const Value stored = state.value(key);
  IntSeries out;
  switch (stored.kind()) {
    case Value::Kind::intSeries:
      return stored;
    case Value::Kind::realSeries:
      out.reserve(stored.asRealSeries().size());
      for (double d : stored.asRealSeries()) {
        if (const std::optional<qint64> v = truncated(d)) out.push_back(*v);
      }
      break;
    case Value::Kind::list: {
      const ValueList& list = stored.asList();
      out.reserve(list.size());
      if (allNumbers(list)) {
        for (const Value& v : list) {
          // Integers are taken directly, since a double cannot hold every one beyond 2^53.
          if (v.isInt()) {
            out.push_back(v.toInt());
          } else if (const std::optional<qint64> t = truncated(v.toDouble())) {
            out.push_back(*t);
          }
        }
      } else {
        for (const Value& v : list) {
          // -1 marks an unreadable element, so a loose list loses its negative numbers too: ["x",
          // -2, 4] gives [4], while the all-number list [-2, 4] keeps both.
          const qint64 i = toInt(v, -1);
          if (i >= 0) out.push_back(i);
        }
      }
      break;
    }
    default:
      // An absent entry or one of another kind gives an empty series and leaves the state
      // unchanged.
      return Value(IntSeries{});
  }
  Value converted(std::move(out));
  state.insert(key, converted);
  return converted;
}

// Only text counts: a number or a truth value gives false, as does text of blanks alone.
bool hasUsableConstValue(const Value& value) { return value.isString() && !value.stringRef().trimmed().isEmpty(); }

// Without a readable index the bar is 0, the first one.
qint64 resolveChartCurrentBarIndex(const Value& state) { return toInt(state.value(QStringLiteral("backtest.index")), 0); }

bool resolveChartBooleanInputAtIndex(const Value& value, qint64 index) {
  if (const std::optional<bool> truth = scalarTruth(value)) return *truth;
  switch (value.kind()) {
    case Value::Kind::string:
      return conditionText(value.stringRef());
    case Value::Kind::map: {
      const ValueMap& map = value.asMap();
      // A "value" entry wins over "series" even when null, which then reads as false.
      if (const Value* v = entry(map, kValue)) return resolveChartBooleanInputAtIndex(*v, index);
      const Value* series = entry(map, kSeries);
      return series && isListLike(*series) && resolveChartBooleanInputAtIndex(*series, index);
    }
    case Value::Kind::list:
    case Value::Kind::realSeries:
    case Value::Kind::intSeries: {
      const qsizetype size = value.size();
      if (size == 0) return false;
      // The original index is passed on, so a nested list is read at it again: for [[true,
      // false]], index 1 is clamped to 0 in the outer list but picks false in the inner one.
      return resolveChartBooleanInputAtIndex(listElement(value, clampedIndex(index, static_cast<size_t>(size))), index);
    }
    default:
      return false;
  }
}

bool resolveChartBooleanInput(const Value& value, const Value& state) {
  return resolveChartBooleanInputAtIndex(value, resolveChartCurrentBarIndex(state));
}

// The kinds accepted here must be the ones listElement can read, as callers use this test before
// it.
bool isListLike(const Value& v) { return v.isList() || v.isRealSeries() || v.isIntSeries(); }

// The index is not checked, so it must be below the list's size. Series numbers come back wrapped
// as values, which lets callers treat the three kinds alike.
Value listElement(const Value& list, size_t i) {
  if (list.isRealSeries()) return list.asRealSeries()[i];
  if (list.isIntSeries()) return list.asIntSeries()[i];
  return list.asList()[i];
}

// Null gives a null text instead of going through textForm.
QString valueText(const Value& value) {
  if (value.isNull()) return {};
  return value.isString() ? value.stringRef() : textForm(value);
}

// Rebuilds maps and lists recursively, keeping keys and element order, and turns the kinds JSON
// has no form for into text.
Value jsonSafeValue(const Value& value) {
  if (isJsonScalar(value)) return value;
  switch (value.kind()) {
    case Value::Kind::map: {
      ValueMap out;
      out.reserve(value.asMap().size());
      for (const auto& [key, v] : value.asMap()) out.insert({key, jsonSafeValue(v)});
      return Value(std::move(out));
    }
    case Value::Kind::list: {
      ValueList out;
      out.reserve(value.asList().size());
      for (const Value& v : value.asList()) out.push_back(jsonSafeValue(v));
      return Value(std::move(out));
    }
    case Value::Kind::realSeries:
      // Taken whole, as its elements are all numbers; a NaN among them stays.
      return Value(RealSeries(value.asRealSeries()));
    case Value::Kind::intSeries:
      return Value(IntSeries(value.asIntSeries()));
    default:
      return Value(textOf(value));
  }
}

bool deepEquals(const Value& a, const Value& b) {
  // The three list kinds compare by element, so a list [1.0] equals a real series [1.0]. An
  // integer series [1] does not, because its element has another kind.
  if (isListLike(a) || isListLike(b)) {
    if (!isListLike(a) || !isListLike(b) || a.size() != b.size()) return false;
    // Agrees with the walk below, since realsEqual also matches NaN with NaN.
    if (a.sameRef(b)) return true;
    const size_t n = static_cast<size_t>(a.size());
    for (size_t i = 0; i < n; ++i) {
      if (!deepEquals(listElement(a, i), listElement(b, i))) return false;
    }
    return true;
  }
  // Text, objects and secrets compare by their text across kinds, so this has to come before the
  // kind test.
  if (isTextLike(a) || isTextLike(b)) return isTextLike(a) && isTextLike(b) && textOf(a) == textOf(b);
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::null:
      return true;
    case Value::Kind::boolean:
      return a.toBool() == b.toBool();
    case Value::Kind::integer:
      return a.toInt() == b.toInt();
    case Value::Kind::bigInteger:
      return a.bigIntegerDigits() == b.bigIntegerDigits();
    case Value::Kind::real:
      return realsEqual(a.toDouble(), b.toDouble());
    case Value::Kind::map: {
      const ValueMap& ma = a.asMap();
      const ValueMap& mb = b.asMap();
      // Equal sizes let the second iterator advance below without an end test of its own.
      if (ma.size() != mb.size()) return false;
      auto ib = mb.begin();
      // Entries are paired by position, not looked up by key, so the same entries met in a
      // different order compare unequal.
      for (auto ia = ma.begin(); ia != ma.end(); ++ia, ++ib) {
        if (ia->first != ib->first || !deepEquals(ia->second, ib->second)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kw::runtime
