#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "services/platform/order_modify_paths.h"
#include "services/platform/order_modify_port.h"
#include "services/platform/order_platform_adapter.h"
#include "services/platform/trade_line_limit_modify_context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// Binance's own changes of an open order or a position: the one-request
// modify over the order socket, a spot order list cancelled and placed
// again, a spot trigger order shown at its new trigger while it is
// replaced, and a futures protective order replaced at its new trigger.
class BinanceModifyPaths : public OrderModifyPaths {
 public:
  explicit BinanceModifyPaths(OrderModifyPort& port) : port_(port) {}

  QCoro::Task<TradeLineFastPathResult> moveLimit(TradeLineLimitModifyContext context) override;
  QCoro::Task<std::optional<OrderResult>> changeFuturesOrderTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> changeFuturesPositionTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> changeSpotOrderTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> setSpotOrderTpSl(QString accountKey, Value row, QString symbol,
                                                           double stopLoss, double takeProfit) override;
  // The panel sets both legs of a spot order with it.
  bool offersSpotPanelTpSl() const override { return true; }
  void markSpotTriggerResubmit(const TradeLineLimitModifyContext& context) override;
  void restoreSpotTriggerAfterFailedCancel(const TradeLineLimitModifyContext& context) override;
  QCoro::Task<std::optional<OrderResult>> retrySpotTriggerResubmitAfterFailedCancel(
      TradeLineLimitModifyContext context, OrderResult cancel) override;

  // --- Moves of a limit price (binance_modify_fast.cpp).
  QCoro::Task<TradeLineFastPathResult> tryBinanceFastModifyTradeLineLimitOrder(TradeLineLimitModifyContext context);
  QCoro::Task<OrderResult> modifyBinanceSpotOpenOrderPriceByAccountKey(QString accountKey, Value order, QString symbol,
                                                                       double newPrice);
  // The exchange's one-request modify through the market's Binance adapter;
  // a success is remembered, stamped and patched into the list at the price
  // the adapter sent, which the result's raw map carries as "__localNewPrice".
  QCoro::Task<LimitOrderAmendAnswer> tryModifyBinanceLimitOrderByWs(Value account, QString accountKey, bool isFutures,
                                                                    Value order, QString positionSide, double newPrice,
                                                                    double quantity, OrderSide side, QString symbol,
                                                                    QString timeInForce);
  // Cancel and resubmit may follow a failed modify only when nothing reached
  // the exchange: the frame was not sent, or the exchange named the method
  // unsupported.
  static bool shouldFallbackToGenericLimitModifyWsFailure(const LimitOrderAmendAnswer& answer);
  void applyBinanceWsAmendedLimitOrderLocal(const QString& accountKey, bool isFutures, const Value& order,
                                            const OrderResult& result, const QString& timeInForce, double newPrice,
                                            double quantity);
  // The order as it stands after a modify: futures the reply's "result",
  // spot its "newOrderResponse" (else "result"); empty when absent.
  static Value extractBinanceWsModifyResultRow(const Value& raw, bool isFutures);

  // --- A spot trigger order cancelled and placed again
  // (binance_modify_spot_trigger.cpp).
  void patchBinanceSpotTriggerOpenOrderDuringResubmit(const TradeLineLimitModifyContext& context);
  void restoreBinanceSpotTriggerOpenOrderAfterPreserveFailed(const TradeLineLimitModifyContext& context);
  static bool isBinanceSpotUnknownOrderCancelFailure(const OrderResult& cancel);
  // The newer order of the slot moved instead, once; none when no newer
  // order shows up.
  QCoro::Task<std::optional<OrderResult>> retryBinanceSpotTriggerResubmitAfterUnknownOrder(
      TradeLineLimitModifyContext context);
  // The row a spot trigger order shows while it is replaced (preserve true)
  // or after its cancel failed (false), merged into the slot's listed row.
  void upsertBinanceSpotTriggerOpenOrderPreserveRow(const TradeLineLimitModifyContext& context, bool preserve,
                                                    double triggerPrice);
  std::optional<Value> resolveLatestBinanceSpotTriggerOrderForUnknownOrderRetry(
      const TradeLineLimitModifyContext& context) const;
  static Value normalizeBinanceSpotTriggerRetryOrderIdentity(const Value& row);
  static bool isBinanceSpotTriggerRetryPriceNear(double price, double target);
  TradeLineLimitModifyContext buildBinanceSpotTriggerRetryContext(const TradeLineLimitModifyContext& context,
                                                                  const Value& row) const;

  // --- Spot order lists: a dragged leg rebuilds the whole list
  // (binance_modify_spot_list.cpp).
  // Both legs of a spot order set at once: 0 drops a leg, both 0 leave the
  // working order without a list.
  QCoro::Task<OrderResult> updateBinanceSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row, QString symbol,
                                                                      double stopLoss, double takeProfit);
  // Cancels the order list and places it again for what is still open,
  // optionally at a new working price.
  QCoro::Task<OrderResult> replaceBinanceSpotOrderListByAccountKey(Value account, QString accountKey, Value mainOrder,
                                                                   QString symbol, double stopLoss, double takeProfit,
                                                                   std::optional<double> orderPrice = std::nullopt);
  // The list's working order with its legs' prices and members.
  Value resolveBinanceSpotMainOrderForModify(const QString& accountKey, const Value& row, const QString& symbol) const;
  QCoro::Task<OrderResult> modifyBinanceSpotOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                      bool isTakeProfit, Value row, QString symbol,
                                                                      double newPrice);
  ValueList collectBinanceSpotOrderListMembersForModify(const QString& accountKey, const Value& row,
                                                        const QString& symbol) const;
  static Value buildResolvedBinanceSpotMainOrder(const Value& main, const ValueList& members);
  // A leg's price, 0 when the list has no such leg.
  static double resolveBinanceSpotOrderListTakeProfitPrice(const ValueList& members, const Value& main);
  static double resolveBinanceSpotOrderListStopLossPrice(const ValueList& members, const Value& main);
  static double firstPositiveBinanceSpotOrderListPrice(const Value& row);
  // The stem the list's client ids share.
  static QString resolveBinanceSpotOrderListBaseGroupId(const Value& row);
  // What is still open of the working order; 0 once it filled wholly.
  static double resolveBinanceSpotMainOrderRemainingQty(const Value& main);
  static OrderSide resolveBinanceSpotOrderSide(const Value& side);

  // --- Futures: a protective order is cancelled and placed again at the
  // new trigger; an entry order that has not fired keeps its legs in its
  // pending record, which is rewritten instead (binance_modify_tpsl.cpp).
  QCoro::Task<OrderResult> modifyBinanceOpenOrderTpSlByAccountKey(Value account, QString accountKey, bool isTakeProfit,
                                                                  Value row, QString symbol, double newPrice);
  QCoro::Task<OrderResult> modifyBinancePositionTpSlByAccountKey(Value account, QString accountKey, bool isTakeProfit,
                                                                 Value position, QString symbol, double newPrice);
  // The protective order a line stands for, from a position or from a
  // seed order (exactly one is given); none when there is none.
  std::optional<Value> resolveBinanceTpSlSourceOrder(const QString& accountKey, bool isTakeProfit,
                                                     const QString& symbol, const std::optional<Value>& position,
                                                     const std::optional<Value>& seedOrder) const;
  std::optional<Value> resolveBinancePositionForTpSlOrder(const QString& accountKey, const Value& order,
                                                          const QString& symbol) const;
  QCoro::Task<OrderResult> replaceBinanceTpSlProtectiveOrderByAccountKey(Value account, QString accountKey,
                                                                         Value cueOrder, std::optional<Value> position,
                                                                         bool isTakeProfit, double newPrice,
                                                                         QString kind, Value sourceOrder,
                                                                         QString symbol);
  // The cancelled order's own client id, else "jv_tpsl_drag_<ms>_tp|sl".
  static QString resolveBinanceTpSlClientId(bool isTakeProfit, const std::optional<Value>& position,
                                            const Value& sourceOrder);
  // "jv_tpsl_drag_<ms>_tp|sl", never `standing` (the id of the order it
  // goes beside: client ids are unique among open orders).
  static QString freshBinanceTpSlClientId(bool isTakeProfit, const QString& standing);
  static OrderSide resolveBinanceTpSlCloseSide(const std::optional<Value>& position, const Value& sourceOrder);
  bool isBinanceTargetTpSlOrderStillOpen(const QString& accountKey, bool isTakeProfit, const QString& sideKey,
                                         const QString& symbol, const Value& target) const;
  // "LONG" or "SHORT": the position a protective order guards (a closing
  // sell guards a long); empty when unknown.
  static QString resolveBinanceTpSlBindingSideKey(const Value& row);

 private:
  OrderModifyPort& port_;
};

}  // namespace kw
