#include "blueprint_core/indicators/indicator_context.h"

#include "foundation/kept_map.h"
#include "foundation/number_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw {
namespace indicators {
namespace {

bool allNumbers(const ValueList& list) {
  return std::all_of(list.begin(), list.end(), [](const Value& v) { return v.isNumber(); });
}

RealSeries numbersToReals(const ValueList& list) {
  RealSeries out;
  out.reserve(list.size());
  for (const Value& v : list) out.push_back(v.toDouble());
  return out;
}

RealSeries parsedReals(const ValueList& list) {
  RealSeries out;
  out.reserve(list.size());
  for (const Value& v : list) {
    const double d = parseDouble(v, std::numeric_limits<double>::quiet_NaN());
    if (!std::isnan(d)) out.push_back(d);
  }
  return out;
}

RealSeries intsToReals(const IntSeries& ints) {
  RealSeries out;
  out.reserve(ints.size());
  for (qint64 v : ints) out.push_back(static_cast<double>(v));
  return out;
}

// The entry under `key` of a map, or null when it is missing or null. Read
// in place: copying a Value costs a reference count round trip.
const Value* presentEntry(const ValueMap& map, const QString& key) {
  const auto it = map.find(key);
  return it == map.end() || it->second.isNull() ? nullptr : &it->second;
}

const Value* presentEntry(const ValueMap& map, const Key& key) {
  const auto it = map.find(key.text(), key.hash());
  return it == map.end() || it->second.isNull() ? nullptr : &it->second;
}

// The keys every series read tries, hashed once.
const Key kCloseEntry{"close"};
const Key kSeriesEntry{"series"};
const Key kClosesEntry{"closes"};

// Trimmed and lower-cased; the usual plain ASCII key is returned as it is
// (case folding costs more than the rest of a short indicator).
QString normalizedSource(const QString& source) {
  const bool plain = !source.isEmpty() && std::all_of(source.begin(), source.end(), [](QChar c) {
    return c.unicode() > u' ' && c.unicode() < 0x7f && !(c.unicode() >= u'A' && c.unicode() <= u'Z');
  });
  return plain ? source : source.trimmed().toLower();
}

// The series read from `value`, or null when that gives nothing.
Value parseSeriesOrNull(const Value& value, const QString& source) {
  switch (value.kind()) {
    case Value::Kind::map: {
      const ValueMap& map = value.asMap();
      const Value* entry = nullptr;
      // "close", the usual source, is its own normalised form and the first
      // fallback: the three tries are one.
      if (!QStringEqual{}(source, kCloseEntry.text())) {
        entry = presentEntry(map, normalizedSource(source));
        if (!entry) entry = presentEntry(map, source);
      }
      if (!entry) entry = presentEntry(map, kCloseEntry);
      if (!entry) entry = presentEntry(map, kSeriesEntry);
      if (!entry) entry = presentEntry(map, kClosesEntry);
      // The first present key decides, also when it holds nothing usable.
      return entry ? parseSeriesOrNull(*entry, kCloseEntry.text()) : Value();
    }
    case Value::Kind::realSeries:
      return value.size() > 0 ? value : Value();
    case Value::Kind::intSeries:
      return value.size() > 0 ? Value(intsToReals(value.asIntSeries())) : Value();
    case Value::Kind::list: {
      const ValueList& list = value.asList();
      if (list.empty()) return {};
      RealSeries out = allNumbers(list) ? numbersToReals(list) : parsedReals(list);
      return out.empty() ? Value() : Value(std::move(out));
    }
    default:
      return {};
  }
}

// A stored history as a real series: itself, its numbers converted (the
// elements of a list that are not numbers dropped), or empty.
Value historyOf(const Value& stored) {
  switch (stored.kind()) {
    case Value::Kind::realSeries:
      return stored;
    case Value::Kind::intSeries:
      return Value(intsToReals(stored.asIntSeries()));
    case Value::Kind::list: {
      const ValueList& list = stored.asList();
      return Value(allNumbers(list) ? numbersToReals(list) : parsedReals(list));
    }
    default:
      return Value(RealSeries{});
  }
}

}  // namespace

double parseDouble(const Value& value, double fallback) {
  switch (value.kind()) {
    case Value::Kind::real:
    case Value::Kind::integer:
    case Value::Kind::bigInteger:
      return value.toDouble();
    case Value::Kind::string:
      return num::tryParseDouble(value.stringRef().trimmed()).value_or(fallback);
    case Value::Kind::boolean:
      return value.toBool() ? 1.0 : 0.0;
    default:
      return fallback;
  }
}

qint64 parseInt(const Value& value, qint64 fallback) {
  switch (value.kind()) {
    case Value::Kind::integer:
      return value.toInt();
    case Value::Kind::real:
    case Value::Kind::bigInteger: {
      const double d = std::trunc(value.toDouble());
      if (!std::isfinite(d)) return fallback;
      // 2^63 is exactly representable; anything at or beyond it saturates.
      constexpr double kLimit = 9223372036854775808.0;
      if (d >= kLimit) return std::numeric_limits<qint64>::max();
      if (d < -kLimit) return std::numeric_limits<qint64>::min();
      return static_cast<qint64>(d);
    }
    case Value::Kind::string:
      return num::tryParseInt(value.stringRef().trimmed()).value_or(fallback);
    case Value::Kind::boolean:
      return value.toBool() ? 1 : 0;
    default:
      return fallback;
  }
}

Value defaultSeriesFallback() { return Value(RealSeries{100.0, 101.0, 102.0}); }

Value parseSeries(const Value& value, const Value& fallback, const QString& source) {
  Value parsed = parseSeriesOrNull(value, source);
  return parsed.isNull() ? fallback : parsed;
}

Value readStateSeries(Value& state, const QString& key) {
  const Value& stored = state.get(key);
  switch (stored.kind()) {
    case Value::Kind::realSeries:
      return stored;
    case Value::Kind::intSeries:
    case Value::Kind::list: {
      Value converted = historyOf(stored);
      state.insert(key, converted);
      return converted;
    }
    default:
      return Value(RealSeries{});
  }
}

}  // namespace indicators

double BlueprintIndicatorContext::doubleParam(const QString& key, double fallback, double min, double max) const {
  double v = indicators::parseDouble(params_.get(key), fallback);
  if (v < min) v = min;
  if (v > max) v = max;
  return v;
}

int BlueprintIndicatorContext::intParam(const QString& key, int fallback, int min, int max) const {
  qint64 v = indicators::parseInt(params_.get(key), fallback);
  if (v < min) v = min;
  if (v > max) v = max;
  return static_cast<int>(v);
}

Value BlueprintIndicatorContext::seriesInput() const {
  static const Value none;
  const Value* series = indicators::presentEntry(inputs_.asMap(), indicators::kSeriesEntry);
  return seriesInputOf(series ? *series : none);
}

Value BlueprintIndicatorContext::seriesInputOf(const Value& series) {
  Value parsed = series.isNull() ? Value() : indicators::parseSeriesOrNull(series, indicators::kCloseEntry.text());
  return parsed.isNull() ? indicators::defaultSeriesFallback() : parsed;
}

BlueprintIndicatorContext::PriceSeries BlueprintIndicatorContext::priceInputs() const {
  const Value bundle = inputs_.value(QStringLiteral("series"));
  auto portOrBundle = [&](const QString& key) {
    Value own = inputs_.value(key);
    return own.isNull() ? bundle : own;
  };
  PriceSeries out;
  out.close = indicators::parseSeries(portOrBundle(QStringLiteral("close")), indicators::defaultSeriesFallback(),
                                      QStringLiteral("close"));
  out.high = indicators::parseSeries(portOrBundle(QStringLiteral("high")), out.close, QStringLiteral("high"));
  out.low = indicators::parseSeries(portOrBundle(QStringLiteral("low")), out.close, QStringLiteral("low"));
  return out;
}

Value BlueprintIndicatorContext::appendStateValue(const QString& key, double value) const {
  // A new series, not an append in place: a step's state starts as a copy
  // of the caller's, which shares its histories and must keep what they held.
  // A history holds at most kMaxHistory values, so the copy stays small.
  Value& slot = runtimeState_.member(key);
  const Value stored = indicators::historyOf(slot);
  const RealSeries& old = stored.asRealSeries();
  const size_t kept = std::min(old.size(), kMaxHistory - 1);
  RealSeries series;
  series.reserve(kept + 1);
  series.assign(old.end() - static_cast<ptrdiff_t>(kept), old.end());
  series.push_back(value);
  slot = Value(std::move(series));
  return slot;
}

Value BlueprintIndicatorContext::output(std::initializer_list<std::pair<QString, Value>> entries) const {
  if (!keptOutput_) return Value::object(entries);
  return refillMap(*keptOutput_, std::span<const std::pair<QString, Value>>(entries.begin(), entries.size()));
}

}  // namespace kw
