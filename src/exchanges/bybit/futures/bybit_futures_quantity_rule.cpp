#include "exchanges/bybit/futures/bybit_futures_quantity_rule.h"

namespace kw {
namespace {

bool isBybitInverse(const Value& record, const QString& quoteAsset) {
  const QString mode = upperTrimmedText(record.value(QStringLiteral("mode")));
  if (mode.contains(QLatin1String("COIN")) || mode.contains(QLatin1String("INVERSE"))) return true;
  if (upperTrimmedText(record.value(QStringLiteral("symbol"))).endsWith(QLatin1String("USD"))) return true;
  return quoteAsset.trimmed().toUpper() == QLatin1String("USD");
}

FuturesQuantityValidationResult validateBybitInverse(const Value& extra, std::optional<double> minimum,
                                                     OrderQuantityUnit unit, std::optional<double> step,
                                                     double quantity, double price) {
  const double size = positiveQuantity(firstPresentQuantity({{&extra, "contractSize"},
                                                             {&extra, "contract_size"},
                                                             {&extra, "ctVal"},
                                                             {&extra, "sizeMultiplier"},
                                                             {&extra, "contractValue"}}))
                          .value_or(1.0);
  double contracts = 0;
  if (unit == OrderQuantityUnit::quote) {
    contracts = quantity / size;
  } else if (price > 0) {
    contracts = quantity * price / size;
  } else {
    return {};
  }
  return validateQuantityByStep(minimum, step, contracts);
}

}  // namespace

std::optional<FuturesQuantityValidationResult> bybitFuturesQuantityRule(const FuturesQuantityRuleInput& input) {
  const FuturesQuantityCheck& check = input.check;
  const Value& extra = input.extra;
  const Value filterValue = extra.value(QStringLiteral("lotSizeFilter"));
  // Maps of the catalog keep text keys already; anything else reads as empty.
  const Value filter = filterValue.isMap() ? filterValue.shallowCopy() : Value::map();
  const std::optional<double> minimum = firstPresentQuantity(
      {{&filter, "minOrderQty"}, {&filter, "minQty"}, {&extra, "minOrderQty"}, {&extra, "minQty"}});
  if (isBybitInverse(check.symbolRecord, check.quoteAsset)) {
    return validateBybitInverse(extra, minimum, check.quantityUnit, input.orderStep, check.quantity,
                                check.referencePrice);
  }
  return validateQuantityByStep(minimum, input.orderStep, input.base);
}

}  // namespace kw
