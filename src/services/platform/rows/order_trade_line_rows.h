#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// What a move of an order reads from its row: the take-profit and stop-loss
// prices it carries inline, its limit, trigger and reference prices, kind and
// remaining quantity, the tests that tell protective, trigger and trigger-main
// rows of each exchange apart, and the slot a Binance spot trigger order keeps
// while it is replaced. Pure; a number is read as it is, numeric text parsed,
// anything else as 0.
namespace kw {

class OrderTradeLineRows {
 public:
  // The first price above 0 of the row's own keys, then of its OKX
  // "attachAlgoOrds" maps; 0 for none.
  static double resolveInlineTakeProfitPrice(const Value& row);
  static double resolveInlineStopLossPrice(const Value& row);
  // Write a new inline price into a row the caller owns (a copy); 0 or less
  // clears it, a price that is no number changes nothing.
  static void applyTakeProfitPriceToOpenOrderRow(Value& row, double price);
  static void applyStopLossPriceToOpenOrderRow(Value& row, double price);
  // The same legs inside one OKX "attachAlgoOrds" entry.
  static void applyTakeProfitPriceToAttachedEntry(Value& entry, double price);
  static void applyStopLossPriceToAttachedEntry(Value& entry, double price);
  // A take profit executed at its order price ("tpOrdKind" limit, or an
  // order price without a trigger).
  static bool isOkxLimitTpForLocalUpdate(const Value& row);
  static bool hasOkxTpAttachForLocalUpdate(const Value& entry);
  static bool hasOkxSlAttachForLocalUpdate(const Value& entry);

  // A reduce-only or close-position row that protects with a take profit
  // (by type, by its "_tp" client id, or by carrying only a take profit).
  static bool isBinanceTpProtectiveOrder(const Value& row);
  static bool isBinanceSlProtectiveOrder(const Value& row);
  // A spot stop or take-profit order (not an order list), or a plan or algo
  // row with a trigger price.
  static bool isBinanceSpotTriggerTradeLineRow(const Value& row);
  // Every id the row goes by, and for Binance trigger rows a token of its
  // slot (symbol, side, type, quantity, price).
  static QSet<QString> resolveBinanceSpotTriggerIdentityTokens(const Value& row);
  // Symbol, side, type, quantity and limit price of a Binance trigger row,
  // so a row keeps its slot when only its trigger moves; empty otherwise.
  static QString resolveBinanceSpotTriggerLogicalSlotToken(const Value& row);
  // Both rows carry exchange ids and they are not the same set.
  static bool hasDifferentBinanceSpotTriggerServerIdentity(const Value& a, const Value& b);

  // Ids the exchange or the client gave this very order.
  static QSet<QString> resolveBinanceSpotTriggerServerIdentityTokens(const Value& row);
  // A positive number with 12 fixed decimals, anything else "0".
  static QString formatBinanceSpotTriggerSlotNumber(double value);
  static double firstPositiveBinanceSpotTriggerNumber(const ValueList& values);
  // A Binance trigger row of the symbol (upper case, normalised) that goes
  // by one of the tokens.
  static bool isSameBinanceSpotTriggerTradeLineSlot(const Value& row, const QSet<QString>& tokens,
                                                    const QString& symbol);
  static bool sharesAnyBinanceSpotTriggerIdentity(const Value& row, const Value& reference);
  static bool sharesAnyBinanceSpotTriggerServerIdentity(const Value& row, const Value& reference);
  // Local amend first, then the reference's own ids, then any shared id;
  // a row kept during a resubmit that is not the reference loses.
  static qint64 scoreBinanceSpotTriggerTradeLineWinner(const Value& row, const Value& reference);
  // After a trigger order was replaced: the account's spot rows with one row
  // left of the moved order's slot, in list order; nothing when fewer than
  // two rows share the slot.
  static std::optional<ValueList> collapseBinanceSpotTriggerRowsByTradeLineSlot(const ValueList& spotOpenOrders,
                                                                                const QString& accountKey,
                                                                                const Value& newRow,
                                                                                const Value& oldRow,
                                                                                const QString& groupKey);

  // What a move of an open order reads from its row. Missing or unreadable
  // values read as 0, and so do prices that are no finite number.
  static double resolveTradeLineOpenOrderPriceForModify(const Value& row);
  // "stopPrice", else "triggerPrice", else a lone attached take profit or
  // stop loss.
  static double resolveTradeLineOpenOrderTriggerPriceForModify(const Value& row);
  // The trigger written on a spot row: "triggerPrice" when present (even 0),
  // else "stopPrice".
  static double resolveTradeLineSpotExplicitTriggerPriceForModify(const Value& row);
  using LastCloseLookup = std::function<std::optional<double>(const QString& symbol)>;
  // The market price a stop is judged against: the row's own, the symbol's
  // last candle close, the limit price, then the fallback; 0 for none.
  static double resolveTradeLineOpenOrderReferencePriceForModify(const Value& row, double fallback,
                                                                 const LastCloseLookup& lastClose = {});
  static OrderTypeKind resolveTradeLineOpenOrderTypeKindForModify(bool isTriggerOrder, const QString& orderType,
                                                                  const Value& row);
  static OrderTypeKind resolveTradeLineSpotOpenOrderTypeKindForModify(const Value& row);
  // The unfilled rest of a partly filled order, else its whole quantity.
  static double resolveTradeLineSpotOpenOrderRemainingQtyForModify(const Value& row);
  // "LONG", "SHORT" or empty: the position side, else the order side.
  static QString resolvePositionKeySide(const QString& positionSide, const QString& orderSide);
  // A spot order that places an order when its trigger is crossed, as
  // opposed to a leg attached to another order.
  static bool isBinanceSpotTriggerMainOrderForTradeLine(const Value& row);
  // A member of a Binance spot order list: a real list id, a list client
  // id, or member rows of its own.
  static bool isBinanceSpotOrderListRow(const Value& row);
  static bool isOkxSpotTriggerMainOrderForTradeLine(const Value& row);
  static bool isBybitSpotTriggerMainOrderForTradeLine(const Value& row);
  static bool isHtxSpotTriggerMainOrderForTradeLine(const Value& row);
  // The contracts an HTX futures row holds: its "qty" (HTX rows count
  // contracts), or, where the row says it counts base units ("qtyUnit"
  // "base", "htxQuantityInContract" false) or only "baseQty" is given, the
  // base amount over the contract size; 0 when that cannot be told.
  static double htxContractCountOf(const Value& row);
  static bool isBitgetProtectiveTpSlOrder(const Value& row);
  // Only the row's own trigger marks count: an attached leg alone does not
  // make a Bitget order a trigger order.
  static bool isBitgetTriggerMainOrder(const Value& row);

  // A number as is, numeric text parsed, anything else 0.
  static double number(const Value& value);

 private:
  static void writeTakeProfitLeg(Value& row, double price);
  static void writeStopLossLeg(Value& row, double price);
};

}  // namespace kw
