#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "services/platform/order_modify_paths.h"
#include "services/platform/order_modify_port.h"
#include "services/platform/trade_line_limit_modify_context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// Bybit's own changes of an open order or a position: spot orders amended
// in place, else their "jv_spot_tpsl_" group cancelled and placed again;
// futures open orders cancelled and placed again with a new take profit /
// stop loss; a position's legs set by its trading stop.
class BybitModifyPaths : public OrderModifyPaths {
 public:
  explicit BybitModifyPaths(OrderModifyPort& port) : port_(port) {}

  QCoro::Task<TradeLineFastPathResult> moveLimit(TradeLineLimitModifyContext context) override;
  QCoro::Task<std::optional<OrderResult>> changeFuturesOrderTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> changeFuturesPositionTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> changeSpotOrderTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> setSpotOrderTpSl(QString accountKey, Value row, QString symbol,
                                                           double stopLoss, double takeProfit) override;
  // The panel sets both legs of a spot order with it.
  bool offersSpotPanelTpSl() const override { return true; }

  // --- Spot order groups (bybit_modify_spot_group.cpp).
  // The grouped client id: "clientOrderId", else "orderLinkId" when that is
  // absent; legs end in "_tp" and "_sl" in any letter case.
  static QString resolveBybitSpotGroupedClientOrderId(const Value& row);
  static bool isBybitSpotTpLeg(const Value& row);
  static bool isBybitSpotSlLeg(const Value& row);
  // The lower-case group id of a "jv_spot_tpsl_" main or leg id; "" else.
  static QString resolveBybitSpotGroupStem(const QString& id);
  // The row's group: its "jv_spot_tpsl_" group key, else the stem of its
  // ids, else of its members'; "" for a row of no group.
  static QString resolveBybitSpotOpenOrderGroupIdForModify(const Value& row);
  // "jv_spot_tpsl_" and the current microseconds in base 36.
  static QString buildNextBybitSpotOpenOrderGroupId();
  static qint64 resolveBybitSpotInt(const Value& value);
  static QString resolveBybitSpotOrderFilterForModify(const Value& row);
  // 1 when the trigger lies above the reference price, 2 below, 0 when
  // either is missing or they agree within 1e-8.
  static int resolveBybitSpotTriggerDirectionForModify(double referencePrice, double triggerPrice);
  static double resolveBybitSpotFirstPositiveDouble(const ValueList& values);
  // The group's main order, with the group's take profit, stop loss, group
  // key and members; an ungrouped row is its own main order.
  Value resolveBybitSpotMainOrderForModify(const QString& accountKey, const Value& row, const QString& symbol) const;
  Value buildBybitSpotOptimisticOpenOrder(const QString& accountKey, const QString& groupId, const OrderResult& submit,
                                          OrderTypeKind kind, const Value& main, double orderPrice, double quantity,
                                          double stopLoss, double takeProfit, double triggerPrice) const;

  // --- A group placed again (bybit_modify_spot_group_replace.cpp).
  // Cancels the group and places it again under a new group id, main order
  // first; an absent value keeps the group's, a leg of 0 is not placed.
  QCoro::Task<OrderResult> replaceBybitSpotOpenOrderGroupByAccountKey(Value account, QString accountKey, Value row,
                                                                      QString symbol, std::optional<double> orderPrice,
                                                                      std::optional<double> takeProfitPrice,
                                                                      std::optional<double> stopLossPrice);
  // A removal the move could not make good: cancelledNotReplaced, saying
  // the take profit and stop loss went too when the order had them.
  OrderResult cancelledGroupNotReplaced(const QString& accountKey, bool isFutures, const OrderResult& refused,
                                        bool hadProtection);

  // --- Spot amends in place (bybit_modify_spot_amend.cpp).
  // A named order that is no leg and has no legs of its own.
  static bool canAmendBybitSpotInlineMainOrder(const Value& main);
  // Bybit's amend of the main order; none when it cannot be amended in
  // place. A failed amend is final.
  QCoro::Task<std::optional<OrderResult>> tryAmendBybitSpotInlineMainOrderByAccountKey(
      Value account, QString accountKey, Value main, std::optional<double> orderPrice,
      std::optional<double> triggerPrice, std::optional<double> takeProfitPrice, std::optional<double> stopLossPrice);
  void optimisticallyUpdateBybitSpotOpenOrderAfterAmend(const QString& accountKey, const Value& main,
                                                        std::optional<double> price, std::optional<double> stopLoss,
                                                        std::optional<double> takeProfit,
                                                        std::optional<double> triggerPrice);
  QCoro::Task<OrderResult> amendOrReplaceBybitSpotOpenOrderTpSl(Value account, QString accountKey, Value main,
                                                                QString symbol, double stopLoss, double takeProfit);
  QCoro::Task<OrderResult> modifyBybitSpotOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                    bool isTakeProfit, Value row, QString symbol,
                                                                    double newPrice);
  // Both legs as they are to be: 0 drops a leg.
  QCoro::Task<OrderResult> updateBybitSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row, QString symbol,
                                                                    double stopLoss, double takeProfit);
  QCoro::Task<OrderResult> modifyBybitSpotOpenOrderPriceByAccountKey(Value account, QString accountKey, Value row,
                                                                     QString symbol, double newPrice);

  // --- Futures open orders (bybit_modify_futures_tpsl.cpp).
  QCoro::Task<OrderResult> modifyBybitOpenOrderTpSlByAccountKey(Value account, QString accountKey, bool isTakeProfit,
                                                                Value row, QString symbol, double newPrice);
  static Value buildBybitOptimisticOpenOrder(const QString& accountKey, const QString& platform, const Value& row,
                                             const OrderResult& submit, double orderPrice, double stopLoss,
                                             double takeProfit, double triggerPrice);

 private:
  OrderModifyPort& port_;
};

}  // namespace kw
