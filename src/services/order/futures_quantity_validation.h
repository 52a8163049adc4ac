#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// The futures quantity check against a symbol's catalog record (step, minimum,
// contract size, minimum contracts), shared by the order road and the order
// window.
namespace kw {

enum class FuturesQuantityValidationErrorKind {
  quantityPrecisionInvalid,
  quantityBelowMinBase,
  contractSizeUnavailable,
  cannotFormValidContracts,
  lessThanOneContractApprox,
  okxMinContract,
};

QString name(FuturesQuantityValidationErrorKind kind);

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

FuturesQuantityValidationResult validateFuturesOrderQuantity(const FuturesQuantityCheck& check);

// The quantity step of a symbol's catalog record on that exchange, in the
// unit its orders take (for OKX and HTX contracts); market orders read the
// market lot first where the exchange has one. None when the record has none.
std::optional<double> futuresQuantityStep(const QString& platform, const Value& symbolRecord, bool marketLike);

// Whether an exchange's rejection text reads as a bad quantity.
bool looksLikeFuturesQuantityInvalidMessage(const QString& text);

// The translated message of a failed check; base asset fills "@prefix" and a
// blank OKX asset.
QString futuresQuantityValidationMessage(const QString& baseAsset, const FuturesQuantityValidationResult& result);

// 8 decimals without trailing zeros ("1.5", "100", "0"); "--" for none or a
// non-finite value.
QString formatOrderValue(std::optional<double> value);

}  // namespace kw
