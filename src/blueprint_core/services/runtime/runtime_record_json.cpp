/*
 * Reads one field of a step record by key: a null value takes the reader's default, and a wrong
 * kind ends in the one throwing helper, so the code after each check can rely on the kind.
 */
#include "blueprint_core/services/runtime/runtime_record_json.h"

#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/errors.h"

namespace kw::runtime::record_json {

namespace {

[[noreturn]] void typeError(const QString& key, const char* wanted, const Value& value) {
  // All three texts go in through one arg call, so a "%1" inside the key or the value is not
  // substituted again; the value's text is cut to 40 characters.
  throw Error(QStringLiteral("Step result field \"%1\" must be %2, got %3")
                  .arg(key, QString::fromLatin1(wanted), value.debugString().left(40)));
}

}  // namespace

QString readText(const Value& object, const QString& key) { return valueText(object.value(key)); }

qint64 readInt(const Value& object, const QString& key, qint64 fallback) {
  const Value value = object.value(key);
  // Must come before the kind check, which would throw on a null.
  if (value.isNull()) return fallback;
  if (!value.isNumber()) typeError(key, "a number", value);
  return toInt(value, fallback);
}

double readReal(const Value& object, const QString& key) {
  const Value value = object.value(key);
  if (value.isNull()) return 0.0;
  if (!value.isNumber()) typeError(key, "a number", value);
  return value.toDouble();
}

bool readStrictBool(const Value& object, const QString& key) {
  const Value value = object.value(key);
  // Never throws: a number 1 or a text "true" reads as false, like an absent field.
  return value.isBool() && value.toBool();
}

ValueList readObjectList(const Value& object, const QString& key) {
  const Value value = object.value(key);
  if (value.isNull()) return {};
  if (!value.isList()) typeError(key, "a list", value);
  ValueList out;
  // Other elements are dropped without an error, so positions may shift: [1, {}, null] gives a
  // list of one.
  for (const auto& element : value.asList())
    if (element.isMap()) out.push_back(element);
  return out;
}

Value readMap(const Value& object, const QString& key) { return mapOf(object.value(key), key); }

Value mapOf(const Value& value, const QString& key) {
  if (value.isNull()) return Value::map();
  if (!value.isMap()) typeError(key, "an object", value);
  return value;
}

}  // namespace kw::runtime::record_json
