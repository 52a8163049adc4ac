#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

// One move of an open order's limit or trigger price, read once from the
// row and the account and handed unchanged to every road the move takes.
struct TradeLineLimitModifyContext {
  QString accountKey;
  Value account;
  Value order;               // the row as the line showed it
  double newPrice = 0.0;     // the dragged price
  bool isFutures = false;
  QString symbol;
  QString platform;          // the account's, trimmed
  QString platformUpper;
  QString typeUpper;
  double quantity = 0.0;     // "baseQty" when positive, else "qty"
  OrderSide side = OrderSide::buy;
  QString timeInForce;       // "GTC" when the row has none
  QString productType;
  QString positionSide;
  OrderTypeKind typeKind = OrderTypeKind::limit;
  double triggerPrice = 0.0;     // 0 unless a stop kind
  double newTriggerPrice = 0.0;
  double referencePrice = 0.0;   // stop kinds only
  bool isLimitOrder = false;
  bool isBinanceSpotTriggerMain = false;
  bool isHtxSpotTriggerMain = false;
  bool isOkxSpotTriggerMain = false;
  bool dragsBinanceSpotTrigger = false;
  bool dragsBitgetSpotTrigger = false;
  bool dragsHtxSpotTrigger = false;
  bool dragsOkxSpotTrigger = false;
};

// What an exchange's own modify made of a move: taken (its result is final)
// or left to cancel and resubmit.
struct TradeLineFastPathResult {
  bool handled = false;
  std::optional<OrderResult> result{};

  static TradeLineFastPathResult notHandled() { return {}; }
  static TradeLineFastPathResult done(OrderResult result) { return {true, std::move(result)}; }
};

}  // namespace kw
