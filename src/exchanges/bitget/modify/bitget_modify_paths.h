#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "exchanges/bitget/modify/bitget_order_changes.h"
#include "services/platform/order_modify_paths.h"
#include "services/platform/order_modify_port.h"
#include "services/platform/order_platform_adapter.h"
#include "services/platform/trade_line_limit_modify_context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace kw {

// Bitget's own changes of an open order or a position: a futures limit
// order by "modify-order", a futures plan order by "modify-plan-order", a
// spot limit order by "cancel-replace-order"; a futures order's TP/SL legs
// in place, a stand-alone TP/SL order by "modify-tpsl-order", and a spot
// order's legs with the order. Each writes its list row at once. Never
// throw; every refusal is a failed result.
class BitgetModifyPaths final : public OrderModifyPaths {
 public:
  explicit BitgetModifyPaths(OrderModifyPort& port) : port_(port) {}

  QCoro::Task<TradeLineFastPathResult> moveLimit(TradeLineLimitModifyContext context) override;
  QCoro::Task<std::optional<OrderResult>> changeFuturesOrderTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> changeFuturesPositionTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> changeSpotOrderTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> setFuturesOrderTpSl(QString accountKey, Value row, QString symbol,
                                                              double stopLoss, double takeProfit) override;
  QCoro::Task<std::optional<OrderResult>> setSpotOrderTpSl(QString accountKey, Value row, QString symbol,
                                                           double stopLoss, double takeProfit) override;
  // The panel's change of a spot order's legs (bitget_modify_spot_panel.cpp).
  bool offersSpotPanelTpSl() const override { return true; }
  SpotTpSlPanelRoute spotPanelTpSlRoute(const SpotTpSlPanelEdit& edit) const override;
  QCoro::Task<OrderResult> changeSpotTpSlFromPanel(SpotTpSlPanelEdit edit) override;

  // --- Spot prices on the symbol's price scale (bitget_modify_align.cpp).
  // A spot price moved onto the price scale in the direction of the drag,
  // at least one step away from the current price; the target unchanged
  // without a hint.
  static double alignBitgetSpotLimitModifyPriceForTradeLine(std::optional<int> hint, double current, double target);
  static double truncateDecimalsForBitgetSpotTradeLine(int decimals, double value);
  static double roundDecimalsForBitgetSpotTradeLine(int decimals, double value);
  static std::optional<int> bitgetSpotPriceScaleHint(const Value& row, std::optional<int> catalogDecimals,
                                                     int chartPrecision);
  // Decimals a price text is written with (trailing zeros dropped); -1 for
  // no text or no positive number.
  static int bitgetPriceTextDecimals(const Value& value);
  // The decimals of the row's prices, the catalog's price place and the
  // chart's precision, the largest kept when above 0.
  static std::optional<int> resolveBitgetSpotPriceScaleHintFromOrder(const Value& row);

 private:
  // --- Price moves (bitget_modify_fast.cpp).
  QCoro::Task<OrderResult> modifyBitgetLimitOrderPriceByAccountKey(QString accountKey, Value order, QString symbol,
                                                                   double newPrice, double quantity);
  QCoro::Task<OrderResult> modifyBitgetTriggerOrderPriceByAccountKey(QString accountKey, Value order,
                                                                     OrderTypeKind kind, QString symbol,
                                                                     double newTriggerPrice, double quantity);
  QCoro::Task<OrderResult> modifyBitgetSpotLimitOrderPriceByAccountKey(QString accountKey, Value order,
                                                                       QString symbol, double newPrice,
                                                                       double quantity);
  // The account and Bitget's spot adapter a spot change needs; the refusal
  // when either is missing.
  struct BitgetSpotTarget {
    Value account;
    std::shared_ptr<OrderPlatformAdapter> adapter;  // keeps `changes` alive
    BitgetSpotOrderChanges* changes = nullptr;
  };
  std::variant<BitgetSpotTarget, OrderResult> resolveBitgetSpotTarget(const QString& accountKey) const;
  // A failed replacement the exchange answered: when the old order turns
  // out cancelled, the failure says it was removed and not placed again
  // and the spot lists refresh; else the failure as it came.
  QCoro::Task<OrderResult> reportBitgetSpotReplaceFailure(QString accountKey, BitgetSpotTarget target, Value old,
                                                          OrderResult failed);
  // A changed futures row shown at once: the push time stamped, the row
  // upserted and the account's futures open orders refreshed.
  void showBitgetFuturesChangedRow(const QString& accountKey, const Value& row, qint64 now);
  // The replacement request of a spot order: its ids and execution prices,
  // the given price, size, hint and legs (each leg only when above 0).
  static BitgetSpotReplace bitgetSpotReplaceOf(const Value& order, const QString& symbol, double price,
                                               double quantity, std::optional<int> hint, double takeProfit,
                                               double stopLoss);
  // After an accepted replacement: the new row (new ids, price, size and
  // legs) in the old row's place, else upserted.
  void writeBitgetSpotReplacementRow(const QString& accountKey, const Value& old, const QString& symbol,
                                     const OrderResult& result, double price, double size, double takeProfit,
                                     double stopLoss);

  // --- A spot order's TP/SL (bitget_modify_spot_tpsl.cpp): the native
  // replacement for a plain limit order, else cancel and a new order.
  QCoro::Task<OrderResult> modifyBitgetSpotOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                     bool isTakeProfit, Value row, QString symbol,
                                                                     double newPrice);
  // Both legs as they are to be (0 or less: no leg), aligned to the price
  // scale and checked against the order's side and price.
  QCoro::Task<OrderResult> updateBitgetSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row, QString symbol,
                                                                     double stopLoss, double takeProfit);

  // --- Futures TP/SL (bitget_modify_tpsl.cpp, bitget_modify_tpsl_orders.cpp):
  // a limit order's preset legs by "modify-order", a plan order's by
  // "modify-plan-order", a stand-alone TP/SL order (how a position's TP/SL
  // exists) by "modify-tpsl-order", else cancelled and placed again only
  // when Bitget says it does not offer that change.
  // Both legs as they are to be: 0 or less, no leg.
  QCoro::Task<OrderResult> updateBitgetOpenOrderTpSlByAccountKey(QString accountKey, Value row, QString symbol,
                                                                 double stopLoss, double takeProfit);
  QCoro::Task<OrderResult> modifyBitgetOpenOrderTpSlByAccountKey(Value account, QString accountKey, bool isTakeProfit,
                                                                 Value row, QString symbol, double newPrice);
  QCoro::Task<OrderResult> modifyBitgetPositionTpSlByAccountKey(Value account, QString accountKey, bool isTakeProfit,
                                                                Value position, QString symbol, double newPrice);
  QCoro::Task<OrderResult> replaceBitgetPrimaryOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                         bool isTakeProfit, Value row, QString symbol,
                                                                         double newPrice);
  // `source` is "open-order" or "position"; the cue rows are the dragged
  // order or position.
  QCoro::Task<OrderResult> replaceBitgetTpSlProtectiveOrderByAccountKey(Value account, QString accountKey,
                                                                        bool isTakeProfit, QString source,
                                                                        Value tpSlOrder, double newPrice,
                                                                        QString symbol, std::optional<Value> cueOrder,
                                                                        std::optional<Value> cuePosition);
  // Cancels the order and, once the cancel is known to have worked, places
  // the request; a refused placement says what is gone (`removed`, the
  // leg's name, first when not empty) and refreshes the lists.
  QCoro::Task<OrderResult> cancelAndReplaceBitgetFuturesOrder(Value account, QString accountKey, Value cancelRow,
                                                              OrderRequest request, QString removed);
  // The account's first listed TP (or SL) order of the position's symbol
  // and side; none when the position has no side.
  std::optional<Value> findBitgetTpSlOrderForPosition(const QString& accountKey, bool isTakeProfit,
                                                      const Value& position, const QString& symbol) const;
  // The row a cancelled and re-placed order shows until the exchange lists
  // it: the source row under the answer's ids (the source's without them).
  static Value buildBitgetOptimisticOpenOrder(const QString& accountKey, const QString& platform, const Value& source,
                                              const OrderResult& submit, double orderPrice, double stopLoss,
                                              double takeProfit, double triggerPrice);
  // The new order's row in the list at once, when it has an id.
  void showBitgetReplacementOrder(const QString& accountKey, const Value& placed);
  // Bitget's answer that it does not offer the change (the path unknown to
  // it, or the change not supported); a refusal of anything else, or no
  // answer at all, is not.
  static bool isBitgetModifyUnsupported(const OrderResult& result);

  OrderModifyPort& port_;
};

}  // namespace kw
