#pragma once

#include "common/models/futures_quantity_check.h"
#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// The futures quantity check against a symbol's catalog record (step, minimum,
// contract size, minimum contracts), shared by the order road and the order
// window.
namespace kw {

QString name(FuturesQuantityValidationErrorKind kind);

// The registered exchange's own rule decides where it installs one
// (TradePlatformRegistration::futuresQuantityRule); else the record's step
// and minimum.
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
