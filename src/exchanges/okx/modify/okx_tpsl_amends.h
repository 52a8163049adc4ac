#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The REST amends of OKX take-profit and stop-loss legs: those attached to
// an ordinary swap or spot order ("/api/v5/trade/amend-order") and those of
// a spot algo order ("/api/v5/trade/amend-algos"). Each answers a map with
// "success" and, on a failure, "message" (and "raw", the answer, when one
// came); none throws.
//
// Prices: an absent one leaves its leg alone, 0 removes the leg, and a
// negative (or not-a-number) price is refused before anything is sent: a
// mistyped price never deletes a leg.
namespace kw::okx {

// Which order, and what changes. For the algo amend, orderId and
// clientOrderId are the algo id and the algo client id.
struct OkxTpSlAmend {
  QString symbol;
  QString orderId;
  QString clientOrderId;
  Value order = Value::map();  // the open-order row as listed
  std::optional<double> takeProfit{};
  std::optional<double> stopLoss{};
  std::optional<double> newPrice{};  // spot attached amend only: the order's new limit price
};

// --- The bodies, built without sending.

// The swap "attachAlgoOrds" of an amend: one argument per amended leg,
// addressed to the entry that carries that leg; when no entry carries it,
// one combined argument for the first entry (without ids when the row has
// none).
ValueList buildSwapAmendAttachAlgoOrds(const Value& order, std::optional<double> stopLoss,
                                       std::optional<double> takeProfit);
// The first attached entry with the blank leg fields filled from the
// following ones; ids from the first entry only. Empty for no entries.
Value mergeSpotAttachAlgoOrds(const Value& order);
// "mark", "index", else "last" ("latest" and anything else included).
QString normalizeSpotTriggerPriceType(const Value& value);
// The spot amend-order body; tick 0 sends plain numbers.
Value buildSpotAttachedAmendBody(const OkxTpSlAmend& amend, const Value& merged, double tick);
// The spot amend-algos body; a price not given is taken from the row.
Value buildSpotAlgoAmendBody(const OkxTpSlAmend& amend, double tick);

// The refusal of a negative or not-a-number price, translated; none when
// both are fine.
std::optional<QString> refuseTpSlPrices(std::optional<double> takeProfit, std::optional<double> stopLoss);

// --- The amends.

// Sent once more with the same body when OKX answers 51527 or a message
// containing "does not exist".
QCoro::Task<Value> amendSwapAttachedTpSlByRest(OrderAccount account, OkxTpSlAmend amend);
// metaTick: the instrument's tick from the spot catalog, used when the row
// has none. Nothing is sent for a row without attached legs.
QCoro::Task<Value> amendSpotAttachedTpSlByRest(OrderAccount account, OkxTpSlAmend amend, double metaTick);
QCoro::Task<Value> amendSpotAlgoTpSlByRest(OrderAccount account, OkxTpSlAmend amend, double metaTick);

}  // namespace kw::okx
