#include "exchanges/okx/futures/okx_futures_quantity_rule.h"

#include <cmath>

namespace kw {

std::optional<FuturesQuantityValidationResult> okxFuturesQuantityRule(const FuturesQuantityRuleInput& input) {
  const Value& extra = input.extra;
  const Value& record = input.check.symbolRecord;
  const std::optional<double> ctVal = input.contractValue;
  if (!ctVal) return FuturesQuantityValidationResult{};
  const double step = input.orderStep.value_or(1.0);
  const double minContracts =
      positiveQuantity(firstPresentQuantity({{&extra, "minSz"}, {&extra, "minTradeNum"}, {&record, "min_trade"}}))
          .value_or(1.0);
  const QString contractCcy = upperTrimmedText(extra.value(QStringLiteral("ctValCcy")));
  QString quoteCcy = input.check.quoteAsset.trimmed().toUpper();
  if (quoteCcy.isEmpty()) quoteCcy = upperTrimmedText(record.value(QStringLiteral("quote_asset")));
  if (quoteCcy.isEmpty()) quoteCcy = upperTrimmedText(extra.value(QStringLiteral("settleCcy")));
  const double price = input.check.referencePrice;
  double contracts = 0;
  if (!contractCcy.isEmpty() && contractCcy == quoteCcy) {
    if (!(price > 0)) return FuturesQuantityValidationResult{};
    contracts = input.base * price / *ctVal;
  } else {
    contracts = input.base / *ctVal;
  }
  const double cut = std::floor(contracts / step) * step;
  if (cut > 0 && cut >= minContracts) return FuturesQuantityValidationResult{};
  FuturesQuantityValidationResult result = quantityFailure(FuturesQuantityValidationErrorKind::okxMinContract);
  result.minContracts = minContracts;
  result.minContractsBase = minContracts * *ctVal;
  result.asset = contractCcy.isEmpty() ? input.check.baseAsset.trimmed().toUpper() : contractCcy;
  return result;
}

}  // namespace kw
