#pragma once

#include "common/models/order_models.h"
#include "exchanges/okx/market/okx_spot_symbols.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// The deterministic side of an OKX spot order: the instrument's precision
// applied, the order's argument object (the REST body), its client id and
// the open-order row shown before OKX's lists answer. Nothing here sends.
namespace kw::okx {

// The take-profit ("tp_trigger_price", else "tpTriggerPx") or stop-loss
// ("sl_trigger_price", else "slTriggerPx") extra as a number; 0 when absent.
double spotTpSlExtra(const OrderRequest& request, bool takeProfit);

// A market buy sized in the quote currency: not a limit kind, a buy, no
// attached take-profit/stop-loss (hasTpSl), the quantity derived from a
// quote amount ("normalizedFromQuote") that is above 0.
bool usesQuoteSize(const OrderRequest& request, bool hasTpSl);
// "normalizedOriginalQuantity", else "inputQuantity"; 0 when neither reads.
double spotQuoteAmount(const OrderRequest& request);

// The request on the instrument's steps: quantity floored to the lot (0
// below the minimum size), price and trigger floored to the tick, and the
// texts the argument prefers in the extras ("okxFormattedSz",
// "okxFormattedPx", "okxFormattedTriggerPx", "okxTickSz", "okxInstIdCode").
OrderRequest applySpotSymbolMeta(const OkxSpotSymbolMeta& meta, const OrderRequest& request);

// The client id the order carries: for the stop kinds extra "clientAlgoId",
// else the request's client id, normalised; for the others the request's
// client id normalised; the request id when nothing is left, so every order
// can be looked up by the id it was sent with.
QString spotClientId(const OrderRequest& request, const QString& requestId);

// The argument object of the order ("order", or "order-algo" for the stop
// kinds), also the REST body. Throws kw::Error with the translated text for
// a limit price or a stop trigger that is missing or not above 0, an OCO
// without both legs, and an ordinary or trigger order whose take-profit and
// stop-loss sit on the wrong sides of each other (a buy's take-profit must
// be above its stop-loss, a sell's below). An OCO or conditional order's
// two prices are assigned as OKX reads them: a buy's stop-loss is the
// higher, a sell's the lower. Time in force "ioc"/"fok" makes a limit order
// of that type; a market order stays one.
Value buildSpotOrderArgument(const OrderRequest& request, const QString& requestId);
// The algo REST body: the argument without "instIdCode" and blank values.
Value spotAlgoRestBody(const Value& argument);

// The open-order row of a placed order, in the neutral spot row format; the
// empty map when the answer and the request name no id at all.
Value buildSpotOptimisticOpenOrder(const QString& accountKey, const OrderRequest& request, const Value& answer,
                                   qint64 nowMs);

}  // namespace kw::okx
