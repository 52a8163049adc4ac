#include "blueprint_app/services/blueprint_runtime_payload_search.h"

#include "foundation/number_format.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string_view>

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

// Payloads carry prices and sizes as short plain decimals ("0.500",
// "-12.25"): those are read in place, exactly as QString::toDouble reads
// them. Anything else (an exponent, a sign "+", white space inside, long
// digit runs that may leave the double range) takes the general parse.
std::optional<double> plainDecimal(QStringView text) {
  constexpr qsizetype kMaxPlainChars = 24;
  if (text.isEmpty() || text.size() > kMaxPlainChars) return std::nullopt;
  char ascii[kMaxPlainChars];
  bool digitBeforePoint = false;
  bool digitAfterPoint = false;
  bool point = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c >= u'0' && c <= u'9') {
      (point ? digitAfterPoint : digitBeforePoint) = true;
    } else if (c == u'.' && !point) {
      point = true;
    } else if (!(c == u'-' && i == 0)) {
      return std::nullopt;
    }
    ascii[i] = static_cast<char>(c);
  }
  if (!digitBeforePoint || (point && !digitAfterPoint)) return std::nullopt;
  return num::parseDecimalAscii(std::string_view(ascii, static_cast<size_t>(text.size())));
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
  if (value.isString()) {
    if (const std::optional<double> plain = plainDecimal(QStringView(value.stringRef()).trimmed())) return *plain;
  }
  bool ok = false;
  const double parsed = text(value).trimmed().toDouble(&ok);
  return ok ? parsed : 0.0;
}

}  // namespace kw
