#pragma once

#include "foundation/value.h"

#include <QSet>
#include <QString>

// The take-profit and stop-loss prices a row carries inline, and the tests
// that tell Binance protective and trigger rows apart. Pure; a number is read
// as it is, numeric text parsed, anything else as 0.
namespace kw {

class OrderTradeLineRows {
 public:
  // The first price above 0 of the row's own keys, then of its OKX
  // "attachAlgoOrds" maps; 0 for none.
  static double resolveInlineTakeProfitPrice(const Value& row);
  static double resolveInlineStopLossPrice(const Value& row);
  // Write a new inline price into a row the caller owns (a copy); 0 or less
  // clears it.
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

  // A number as is, numeric text parsed, anything else 0.
  static double number(const Value& value);

 private:
  static void writeTakeProfitLeg(Value& row, double price);
  static void writeStopLossLeg(Value& row, double price);
};

}  // namespace kw
