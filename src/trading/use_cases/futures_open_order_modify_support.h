#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "trading/trade_lines/trading_snapshot.h"

#include <QString>

#include <optional>

namespace kw {

// Rules over the futures open-order rows the positions panel edits inline:
// the live exchange order behind a row (a pending overlay row included) and
// the exchange fields the row lacks, the order's kind, its trigger and
// reference prices, and Binance's rules for protective take-profit and
// stop-loss legs. Nothing here changes its input or fails on bad data:
// absent or malformed values read as "" or 0.
class FuturesOpenOrderModifySupport {
 public:
  // Where the live futures open orders come from: the order service's lists
  // unless another gateway is set; null restores them. The gateway must
  // outlive its use here.
  static const TradingSnapshotGateway& snapshotGateway();
  static void setSnapshotGateway(const TradingSnapshotGateway* gateway);

  // A copy of the row with the identity of the order it stands for (an
  // overlay row's "pendingSource*" ids) and the live order's exchange
  // fields where the copy has none.
  static Value resolveSourceRow(const Value& row);
  // A copy of the account's first live futures open order of the row's
  // symbol that shares one of its ids; none when there is none.
  static std::optional<Value> findRawOpenOrderByIdentity(const Value& row);
  static bool isBybitTargetOrderStillOpen(const QString& accountKey, const QString& symbol, const Value& row);

  static OrderTypeKind resolveOrderTypeKind(bool conditional, const QString& type, const Value& row);
  // "stopPrice", else the one of take-profit and stop-loss price that is
  // set; 0 for none.
  static double resolveTriggerPrice(const Value& row);
  // The row's current price, else the symbol's last candle close, else its
  // price, else the fallback; 0 for none.
  static double resolveReferencePrice(const Value& row, double fallback);

  // The algo type of a conditional entry order; "" when it has none.
  static QString resolveAlgoType(bool slWanted, bool tpWanted, bool isBinance, bool hasTrigger, const Value& row);
  static QString resolveBinanceProtectiveAlgoType(const std::optional<Value>& leg, const Value& row, bool isTp);
  // "MARK_PRICE" or "CONTRACT_PRICE".
  static QString resolveBinanceWorkingType(const std::optional<Value>& leg, const Value& row);
  // None when undecided: the request then carries no "priceProtect".
  static std::optional<bool> resolveBinancePriceProtect(const std::optional<Value>& leg, const Value& row);
  static OrderSide resolveBinanceTpSlCloseSide(const Value& row);
  // The translated refusal when the trigger would fire at once; none when
  // it is acceptable.
  static std::optional<QString> validateBinanceProtectiveTrigger(const QString& algoType, bool isTp,
                                                                 OrderSide closeSide, double referencePrice,
                                                                 double triggerPrice);

  // A number's value, else the number its text reads as; 0 otherwise.
  static double toDouble(const Value& value);
  // One of "STOP", "STOP_MARKET", "TAKE_PROFIT", "TAKE_PROFIT_MARKET"
  // (trimmed, upper-cased), else "".
  static QString normalizeBinanceProtectiveAlgoType(const Value& value);
};

}  // namespace kw
