#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <optional>

// What the futures quantity check reads and gives: shared by the order road,
// the order window and the exchanges' own quantity rules.
namespace kw {

enum class FuturesQuantityValidationErrorKind {
  quantityPrecisionInvalid,
  quantityBelowMinBase,
  contractSizeUnavailable,
  cannotFormValidContracts,
  lessThanOneContractApprox,
  okxMinContract,
};

struct FuturesQuantityValidationResult {
  std::optional<FuturesQuantityValidationErrorKind> errorKind{};
  std::optional<double> minBaseQuantity{};
  std::optional<double> approxContracts{};
  std::optional<double> minContracts{};
  std::optional<double> minContractsBase{};
  QString asset{};

  bool passed() const { return !errorKind; }
  bool operator==(const FuturesQuantityValidationResult&) const = default;
};

struct FuturesQuantityCheck {
  OrderTypeKind orderType = OrderTypeKind::limit;
  QString platform;
  QString baseAsset;
  OrderQuantityUnit quantityUnit = OrderQuantityUnit::base;
  QString quoteAsset;
  Value symbolRecord;  // the catalog row; null when none
  double quantity = 0.0;
  double referencePrice = 0.0;
};

// ---- The small rules every exchange's check shares ------------------------

// A failed check of that kind and nothing more.
FuturesQuantityValidationResult quantityFailure(FuturesQuantityValidationErrorKind kind);
// A number or a decimal text (trimmed); none for anything else.
std::optional<double> quantityNumber(const Value& value);
// The value when it is above 0.
std::optional<double> positiveQuantity(std::optional<double> value);

// One link of a chain of catalog fields: a key of a map.
struct QuantityField {
  const Value* map;
  const char* key;
};
// The first present key decides: its number, or none when it is no number.
std::optional<double> firstPresentQuantity(std::initializer_list<QuantityField> chain);

// `quantity` cut down to the step (where above 0) must stay above 0 and
// reach the minimum (where above 0).
FuturesQuantityValidationResult validateQuantityByStep(std::optional<double> minimum, std::optional<double> step,
                                                       double quantity);

// A text value trimmed and upper-cased; "" for anything else.
QString upperTrimmedText(const Value& value);

}  // namespace kw
