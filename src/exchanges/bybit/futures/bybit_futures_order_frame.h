#pragma once

#include "common/models/order_models.h"
#include "exchanges/bybit/market/bybit_order_numbers.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// The order object of a Bybit linear or inverse placement, the same for the
// trade socket's "order.create" and for POST /v5/order/create, and the
// readers of the trigger direction a refusal names.
namespace kw::bybit {

// 1 or 2 from a number (truncated) or trimmed integer text; none otherwise.
std::optional<int> resolveDirectionOverride(const Value& value);

// {"category", "symbol", "side", "orderType", "qty", "price"?,
// "triggerPrice"?, "triggerDirection"?, "triggerBy"?, "tpslMode"?,
// "takeProfit"?, "tpTriggerBy"?, "stopLoss"?, "slTriggerBy"?,
// "timeInForce"?, "reduceOnly"?, "positionIdx"?, "orderLinkId"?} in that
// order. Throws kw::Error for a limit kind without a price above 0 and a
// stop kind without a trigger price above 0.
Value buildFuturesOrderObject(const OrderRequest& request, const QString& category);

}  // namespace kw::bybit
