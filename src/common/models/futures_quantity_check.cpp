#include "common/models/futures_quantity_check.h"

#include "foundation/number_format.h"

#include <cmath>

namespace kw {

FuturesQuantityValidationResult quantityFailure(FuturesQuantityValidationErrorKind kind) {
  FuturesQuantityValidationResult result;
  result.errorKind = kind;
  return result;
}

std::optional<double> quantityNumber(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  if (value.isString()) return num::tryParseDouble(value.stringRef().trimmed());
  return std::nullopt;
}

std::optional<double> positiveQuantity(std::optional<double> value) {
  if (value && *value > 0) return value;
  return std::nullopt;
}

std::optional<double> firstPresentQuantity(std::initializer_list<QuantityField> chain) {
  for (const QuantityField& link : chain) {
    const Value value = link.map->value(QString::fromLatin1(link.key));
    if (!value.isNull()) return quantityNumber(value);
  }
  return std::nullopt;
}

FuturesQuantityValidationResult validateQuantityByStep(std::optional<double> minimum, std::optional<double> step,
                                                       double quantity) {
  minimum = positiveQuantity(minimum);
  step = positiveQuantity(step);
  double cut = quantity;
  if (step) cut = std::floor(quantity / *step) * *step;
  if (cut <= 0) return quantityFailure(FuturesQuantityValidationErrorKind::quantityPrecisionInvalid);
  if (!minimum) return {};
  if (*minimum <= cut + 1e-12) return {};
  FuturesQuantityValidationResult result = quantityFailure(FuturesQuantityValidationErrorKind::quantityBelowMinBase);
  result.minBaseQuantity = minimum;
  return result;
}

QString upperTrimmedText(const Value& value) {
  return value.isString() ? value.stringRef().trimmed().toUpper() : QString();
}

}  // namespace kw
