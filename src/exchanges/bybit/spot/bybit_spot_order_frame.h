#pragma once

#include "common/models/order_models.h"
#include "exchanges/bybit/market/bybit_order_numbers.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// The spot frames of Bybit's trade socket ("order.create", "order.cancel",
// in the socket's frame of bybit_trade_socket.h) and the reading of their
// refusals. Free functions: no socket, no state.
namespace kw::bybit {

// "bybits" + the epoch milliseconds + their last three digits without
// leading zeros. The adapter hands each call a millisecond of its own, so
// two ids never meet.
QString spotRequestId(qint64 epochMs);

// The quote amount of a market buy the user entered in the quote currency:
// extra "normalizedOriginalQuantity", else "inputQuantity", when finite and
// above 0; 0 otherwise.
double spotQuoteAmount(const OrderRequest& request);
// A market buy whose extra "normalizedFromQuote" is true and whose quote
// amount is above 0: its "qty" is that amount in "quoteCoin".
bool isSpotQuoteMarketBuy(const OrderRequest& request);
// What the minimum order value is compared with: the quote amount of a
// quote market buy, else quantity x the first of price, trigger price and
// reference price above 0; 0 when nothing is known.
double spotOrderValue(const OrderRequest& request);

// "tpslOrder" when extra "bybitSpotOrderFilter" reads so (any case,
// trimmed), else "StopOrder".
QString spotStopOrderFilter(const OrderRequest& request);
// 1 or 2 from a number (truncated) or integer text; none otherwise.
std::optional<int> triggerDirectionOverride(const Value& value);

// {"reqId", "op": "order.create", "header": {"X-BAPI-TIMESTAMP",
// "X-BAPI-RECV-WINDOW": "5000"}, "args": [order]}. The order carries the
// request's client id as "orderLinkId" when it has one. Throws kw::Error
// for a limit kind without a price above 0 or a stop kind without a
// trigger price above 0.
Value buildSpotOrderFrame(const OrderRequest& request, const QString& requestId, qint64 epochMs);

// The order a spot cancel names, read from an order row.
struct SpotCancelTarget {
  QString symbol;         // trimmed, upper-cased
  QString orderId;        // trimmed
  QString clientOrderId;  // trimmed
  bool conditional = false;
  QString orderFilter;  // conditional orders only
};
// A row is conditional when "isAlgo" or "isPlan" is true or "planType" is
// not blank; its filter is its own "orderFilter", else "tpslOrder" for a
// take-profit or stop-loss plan (by "planType" or the label), else
// "StopOrder".
SpotCancelTarget spotCancelTarget(const Value& row);
// {"reqId", "op": "order.cancel", "header", "args": [{"category": "spot",
// "symbol", "orderId" (else "orderLinkId")[, "orderFilter"]}]}.
Value buildSpotCancelFrame(const SpotCancelTarget& target, const QString& requestId, qint64 epochMs);

// The translated "Bybit error: <retCode> <retMsg>" (msg, message), spaces
// simplified; the translated spot order failure when a map names neither.
// None for a value that is no map.
std::optional<QString> spotReplyMessage(const Value& reply);
// "retCode", else "code", as an integer; none when absent or unreadable.
std::optional<qint64> spotRetCode(const Value& raw);
// Whether Bybit's refusal of a stop order reads as a fault of the order's
// form (a parameter, the trigger) rather than of the account (balance,
// limits, risk). A failure without Bybit's code is never one.
bool isRetriableSpotStopRefusal(const QString& message, const Value& raw);
// The one resend of a refused stop order: the same filter with the trigger
// direction Bybit named, when it differs from the one sent. None otherwise.
std::optional<OrderRequest> spotStopRetryRequest(const OrderRequest& request, const QString& message,
                                                 const Value& raw);

}  // namespace kw::bybit
