/*
 * Reads members of JSON objects under one set of rules for absent, null and wrongly typed values.
 * Apart from readText, which takes any kind, the readers deal with null first, then check the kind
 * and report a mismatch through throwTypeError, so a caller gets a usable result or an exception.
 */
#include "blueprint_core/models/blueprint_json_fields.h"

#include "foundation/errors.h"
#include "foundation/number_format.h"

#include <cmath>
#include <limits>

namespace kw::bpjson {

QString readText(const Value& object, const QString& key, const QString& fallback) {
  const Value v = object.value(key);
  return v.isNull() ? fallback : textForm(v);
}

void throwTypeError(const char* where, const QString& key, const char* wanted) {
  // Gives, for instance, exposed parameter: "min" is not a number. The three texts go into one
  // arg() call, so a percent sign within a key is not taken for a placeholder.
  throw Error(QStringLiteral("%1: \"%2\" is not %3")
                  .arg(QString::fromUtf8(where), key, QString::fromUtf8(wanted)));
}

const ValueList* readList(const Value& object, const QString& key, const char* where) {
  // Serves the kind checks only; the returned pointer must not point into this local, hence the
  // second look-up below.
  const Value v = object.value(key);
  if (v.isNull()) return nullptr;
  if (!v.isList()) throwTypeError(where, key, "a list");
  // The list lives in `object`, which outlives this call.
  return &object.asMap().at(key).asList();
}

Value readMapCopy(const Value& object, const QString& key, const char* where) {
  const Value v = object.value(key);
  if (v.isNull()) return Value::map();
  if (!v.isMap()) throwTypeError(where, key, "an object");
  return v.deepCopy();
}

std::optional<double> readReal(const Value& object, const QString& key, const char* where) {
  const Value v = object.value(key);
  if (v.isNull()) return std::nullopt;
  if (!v.isNumber()) throwTypeError(where, key, "a number");
  return v.toDouble();
}

std::optional<qint64> readTruncatedInt(const Value& object, const QString& key, const char* where) {
  const Value v = object.value(key);
  if (v.isNull()) return std::nullopt;
  // Integers return before the detour through double, which cannot hold each integer above 2^53.
  if (v.isInt()) return v.toInt();
  if (!v.isReal()) throwTypeError(where, key, "a number");
  const double d = v.toDouble();
  if (!std::isfinite(d)) throwTypeError(where, key, "a finite number");
  // 2^63 is exact as a double but 2^63 - 1 is not, so the upper test is >=, while -2^63 itself may
  // pass on to the cast. Casting a double outside the range would be undefined behaviour.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (d >= kLimit) return std::numeric_limits<qint64>::max();
  if (d < -kLimit) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(std::trunc(d));
}

Value numberOf(const Value& v, const QString& key, const char* where) {
  if (v.isNull()) return Value();
  if (!v.isNumber()) throwTypeError(where, key, "a number");
  return v;
}

QStringList readTextList(const Value& object, const QString& key, const char* where) {
  QStringList out;
  if (const ValueList* list = readList(object, key, where)) {
    out.reserve(static_cast<qsizetype>(list->size()));
    // No element is skipped, so positions match those in the JSON list.
    for (const Value& item : *list) out.append(textForm(item));
  }
  return out;
}

Value textListValue(const QStringList& texts) {
  ValueList list;
  list.reserve(static_cast<size_t>(texts.size()));
  for (const QString& t : texts) list.emplace_back(t);
  return Value(std::move(list));
}

}  // namespace kw::bpjson
