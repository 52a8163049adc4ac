#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// The neutral rows of OKX spot orders and fills: the rows of the REST
// lists, and the leaner ones built from the private channels' pushes.
// Readers are lenient as the swap rows' are (okx_swap_rows.h): a chain
// "a|b" takes the first key present and not null, and a missing or
// malformed field reads as 0, "" or false.
namespace kw::okx {

// --- Rows of pushed spot orders and fills ("orders", "orders-algo").

// `algo` marks the "orders-algo" channel.
Value mapSpotOrderFromWs(const Value& raw, bool algo);
// A fill keeps the sign OKX gives its fee (negative: charged), as the REST
// fills do.
Value mapSpotTradeFromWs(const Value& raw, bool algo);
// The fixed label of a pushed spot order's kind.
QString resolveOkxSpotTypeLabel(const QString& text, bool algo);

// A spot order still open: LIVE, NEW, PARTIALLY_FILLED or ORDERING. A
// triggered algo order ("effective") has done its work and is finished.
bool isActiveSpotOrderStatus(const Value& status);

// --- Rows of the REST spot lists.

// The quote currency of a spot id ("BTC-USDT", "ETHBTC"): the first of
// USDT, USDC, USD, BTC, ETH, OKB (longest first) that ends it after a
// non-empty base; none otherwise.
std::optional<QString> splitOkxSpotOrderSymbol(const QString& symbol);
// A market buy sized in the quote currency: side "BUY", no price, and the
// symbol's quote equal to the trade quote currency.
bool isOkxSpotQuoteSizedOrder(const QString& symbolQuote, const QString& side, const QString& tradeQuote,
                              double price);
// The letters and digits of the first non-empty of algoClOrdId, clOrdId and
// the attached legs' attachAlgoClOrdId, at most the last 32; "" when none.
QString resolveOkxSpotAlgoGroupKey(const Value& raw);
// "algo:" + algoId, else "ord:" + orderId, else "cl:" + clientOrderId, else "".
QString okxSpotOrderUniqueKey(const Value& row);
// Translated labels.
QString resolveOkxSpotStatusLabel(const QString& status);
QString resolveOkxSpotOrderTypeLabel(const QString& type, const Value& legs, bool plan, double price,
                                     double stopLoss, double takeProfit);

// The order row; `algo` for the algo lists, `historyTypeTab` (0 plain, 1
// TP/SL, 2 trigger-type) for the history lists, which read "time" from the
// creation time first.
Value mapOkxSpotOrder(const Value& raw, bool algo, std::optional<int> historyTypeTab = std::nullopt,
                      bool preferCreateTime = false);
// The fill row, its fee with OKX's sign.
Value mapOkxSpotTrade(const Value& raw);

}  // namespace kw::okx
