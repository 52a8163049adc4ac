#pragma once

#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// Puts a futures order row of any of the five exchanges into one of the
// three sub-tabs of the open-order and order-history lists: 0 market and
// limit, 1 take-profit and stop-loss, 2 conditional. Each exchange reports
// these kinds its own way (algo or plan orders, type tokens, plan types,
// attached algo orders, client-id suffixes, flags). Stateless; rows are
// never changed.
namespace kw {

class FuturesOpenOrderClassifier {
 public:
  static constexpr int kMarketLimitTab = 0;
  static constexpr int kTakeProfitStopLossTab = 1;
  static constexpr int kConditionalTab = 2;
  static constexpr int kTypeTabCount = 3;

  static int resolveFuturesOpenOrderType(const Value& row);
  // The rows of one sub-tab in input order; the take-profit/stop-loss tab
  // shows an OKX order that carries both legs as one row per leg.
  static ValueList filterFuturesOpenOrdersByType(const ValueList& rows, int typeTab);

  // The order's take-profit / stop-loss price; 0 when none.
  static double extractOrderTakeProfitPrice(const Value& row);
  static double extractOrderStopLossPrice(const Value& row);
  // The same from the row's price keys and its attached algo orders only,
  // without the trigger price of a protective stop.
  static double extractOrderOwnTpSlPrice(const Value& row, bool takeProfit);
  // A type that is a protective leg of a group: contains TAKE_PROFIT, or is
  // STOP or STOP_MARKET.
  static bool isSecondaryAlgoOrder(const Value& type);
  static bool isConditionalOrderLike(const Value& row);
  static bool isTpSlOrderLike(const Value& row);
  static ValueList splitOkxTpSlRowsForDisplay(const ValueList& rows);

  // Account, symbol and the group key or first order identity, "|"-joined.
  static QString buildFuturesCancelKey(const Value& row);

 private:
  struct Keywords;

  static int resolveType(const Value& row, const Keywords& words);
  static std::optional<int> tryResolveExplicitTypeTab(const Value& row, const QString& key);
  static QString resolveOrderPlatform(const Value& row);
  static int resolveBinanceOpenOrderType(const Value& row, const Keywords& words);
  static int resolveBybitOpenOrderType(const Value& row, const Keywords& words);
  static int resolveOkxOpenOrderType(const Value& row, const Keywords& words);
  static int resolveHtxOpenOrderType(const Value& row);
  static int resolveBitgetOpenOrderType(const Value& row, const Keywords& words);
  static QString resolveOkxOpenOrderTypeToken(const Value& row);
  static QString normalizeBitgetPlanType(const Value& value);
  static bool isConditionalOrderLike(const Value& row, const Keywords& words);
  static bool isTpSlOrderLike(const Value& row, const Keywords& words);
  static bool isGroupedWithPrimaryOrder(const Value& row);
  static double extractOrderAttachAlgoPrice(const Value& row, bool takeProfit);
  static bool shouldUseStopPriceAsTpSlFallback(const Value& row);
  static QString resolveOkxTpSlLegTypeLabel(const Value& row, bool takeProfit);
};

}  // namespace kw
