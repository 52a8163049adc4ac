#pragma once

#include "foundation/value.h"

#include <QSet>
#include <QString>

// The take-profit and stop-loss prices a row carries inline, and the tests
// that tell Binance protective and trigger rows apart. Pure; a number is read
// as it is, a text leniently, anything else as 0.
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
  // Both rows carry exchange ids and they are not the same set.
  static bool hasDifferentBinanceSpotTriggerServerIdentity(const Value& a, const Value& b);

  // A number as is, text read leniently ("95.5 USDT"), anything else 0.
  static double number(const Value& value);
};

}  // namespace kw
