#pragma once

#include "common/models/order_models.h"
#include "exchanges/okx/spot/okx_order_numbers.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// The deterministic side of an OKX swap order: the instrument's trading
// rules read from a catalog row, the instrument id of a symbol, whole
// contracts and floored prices, client ids, and the one trade-socket frame
// ("order" or "order-algo") whose argument object is also the REST body.
// Nothing here sends or waits.
namespace kw::okx {

// An instrument's trading rules as the catalog holds them.
struct SwapSymbolMeta {
  QString instIdCode;  // trimmed; empty when the source has none
  double tickSz = 0;
  double lotSz = 0;
  double minSz = 0;
  double ctVal = 0;
  QString ctValCcy;
  QString settleCcy;
  // None of ctVal, lotSz, minSz, tickSz at or below 0.
  bool strong() const { return !(ctVal <= 0 || lotSz <= 0 || minSz <= 0 || tickSz <= 0); }
  bool operator==(const SwapSymbolMeta&) const = default;
};

// A catalog row (or a request's "symbolMeta") to the rules: the first
// present key of each field's list is taken even when it does not parse;
// without a tick size a non-negative "price_place" gives 10^-price_place.
SwapSymbolMeta swapSymbolMetaFromRow(const Value& row);
// The extra map's "symbolMeta" when it is a map.
std::optional<Value> symbolMetaRowFromExtra(const Value& extra);
// The catalog's contract mode for an instrument id: "USDT", "USDC", "COIN"
// (any other "-USD"), else empty.
QString catalogModeOf(const QString& instId);

// "BTC-USDT", "BTCUSDT" and "btcusdt" to "BTC-USDT-SWAP" for swaps; ids
// holding "SWAP" or "PERP" stay; a symbol without a known quote is only
// trimmed and upper-cased.
QString resolveInstId(const QString& symbol, OrderMarketType marketType);

// The client id an order frame carries: the caller's after normalisation,
// else "jv" + the request id; algoClOrdId for the stop kinds (extra
// "clientAlgoId" first), which may stay empty.
QString frameClientId(const OrderRequest& request, const QString& requestId);

// Marked conditional take-profit/stop-loss: extra "okxOrderKind" TPSL or
// CONDITIONAL; TRIGGER or PLAN is a trigger order; otherwise a reduce-only
// stop kind is conditional. Other kinds never are.
bool useConditionalTpSl(const OrderRequest& request);
bool isStopKind(OrderTypeKind type);

// Whole contracts and floored prices under the rules: the returned request
// carries them and the extra keys the frame prefers ("okxFormattedSz",
// "okxFormattedPx", "okxFormattedTriggerPx", "okxTickSz", "okxInstIdCode").
// Its quantity is 0 when below the minimum size.
OrderRequest applySymbolMeta(const SwapSymbolMeta& meta, const OrderRequest& request);

// {"id", "op", "args": [argument object]}. Throws kw::Error for a limit
// price or stop trigger that is missing or not above 0, for a negative
// attached take-profit or stop-loss, and for an attached pair on the
// wrong sides of each other (a buy's take-profit at or below its
// stop-loss, a sell's at or above).
Value buildSwapOrderFrame(const OrderRequest& request, const QString& requestId);
// The first argument object of a frame; null when none.
Value frameArgs(const Value& frame);
// The first argument object holds a non-empty "attachAlgoOrds".
bool hasAttachAlgoOrds(const Value& frame);

}  // namespace kw::okx
