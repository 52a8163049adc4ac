#include "blueprint_app/services/blueprint_runtime_payload_search.h"

#include <cmath>
#include <functional>

namespace kw {

namespace {

constexpr int kMaxDepth = 5;

// Walks maps key-first and then depth-first; `take` answers whether the
// value under a matching key is the answer.
bool walk(const Value& value, const QSet<QString>& keys, int depth, const std::function<bool(const Value&)>& take) {
  if (depth > kMaxDepth || value.isNull()) return false;
  if (value.isList()) {
    for (const Value& item : value.asList())
      if (walk(item, keys, depth + 1, take)) return true;
    return false;
  }
  if (!value.isMap()) return false;
  for (const auto& [key, item] : value.asMap()) {
    if (keys.contains(key.trimmed().toLower()) && take(item)) return true;
  }
  for (const auto& [key, item] : value.asMap()) {
    (void)key;
    if (walk(item, keys, depth + 1, take)) return true;
  }
  return false;
}

}  // namespace

QString BlueprintRuntimePayloadSearch::text(const Value& value) { return value.isNull() ? QString() : textForm(value); }

QString BlueprintRuntimePayloadSearch::findFirstText(const Value& value, const QSet<QString>& keys, int depth) {
  QString found;
  walk(value, keys, depth, [&](const Value& item) {
    found = text(item).trimmed();
    return !found.isEmpty();
  });
  return found;
}

double BlueprintRuntimePayloadSearch::findFirstDouble(const Value& value, const QSet<QString>& keys, int depth) {
  double found = 0.0;
  walk(value, keys, depth, [&](const Value& item) {
    const double number = toDouble(item);
    if (!(number > 0.0)) return false;  // 0, negatives and NaN are passed over
    found = number;
    return true;
  });
  return found;
}

qint64 BlueprintRuntimePayloadSearch::toInt(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isNumber()) {
    const double number = value.toDouble();
    return std::isfinite(number) ? static_cast<qint64>(std::trunc(number)) : 0;
  }
  bool ok = false;
  const qint64 parsed = text(value).trimmed().toLongLong(&ok);
  return ok ? parsed : 0;
}

double BlueprintRuntimePayloadSearch::toDouble(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  bool ok = false;
  const double parsed = text(value).trimmed().toDouble(&ok);
  return ok ? parsed : 0.0;
}

}  // namespace kw
