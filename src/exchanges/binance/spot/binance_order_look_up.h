#pragma once

#include "common/models/order_models.h"
#include "exchanges/binance/market/binance_symbol_meta.h"
#include "exchanges/shared/order_match.h"
#include "exchanges/shared/order_settle.h"
#include "exchanges/shared/order_write.h"
#include "foundation/value.h"
#include "services/platform/order_ws_adapter_base.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw::binance {

using exchange_shared::kLookUpAgainAfterMs;
using exchange_shared::OrderLookUp;
using exchange_shared::OrderLookUpAnswer;

// Binance's platform and "unconfirmed, not resent" text on the order road.
exchange_shared::SettleLabels orderLabels();

// An order-socket attempt as the order road's answer: a frame that never
// left is not sent, one left unanswered has no answer, a reply counts as a
// 200 with the whole reply as its body.
exchange_shared::WriteAnswer socketAnswerOf(const OrderWsAttempt& attempt);

// Whether a cancel's answer leaves the order's fate open: no readable answer
// (an unanswered cancel may have worked), or, after an earlier try whose
// answer never came, -2011 "Unknown order sent." (that try may have
// cancelled it).
bool cancelNeedsOrderQuery(bool answered, const ValueMap& answer, bool afterUnansweredTry);

// The cancel's answer once a query of the order settled it, marked
// "cancelSettled" so that the lists refresh: a cancelled or expired order
// succeeds; a filled or triggered one, an open one and a query that failed
// each fail with their own text. An order the exchange does not know keeps
// the cancel's own answer.
Value settledCancelAnswer(const OrderLookUpAnswer& query, const Value& cancelAnswer);

// A placement as its signed parameters sent it: "symbol", "side", "type",
// "quantity" and "price" (absent ones are not compared); a working order
// of a list sends them as "workingSide", "workingType", ...
exchange_shared::OrderShape sentShapeOf(const ValueMap& params, const QString& prefix = {});
// An order as the exchange's query row shows it: "origQty" of an order,
// "orderType" and "quantity" of an algo order.
exchange_shared::OrderShape foundShapeOf(const Value& row);
// The step and tick the symbol's rules rounded a placement to.
exchange_shared::OrderSteps stepsOf(const BinanceSymbolMeta* meta, bool market);

}  // namespace kw::binance
