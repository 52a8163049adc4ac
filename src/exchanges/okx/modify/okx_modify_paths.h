#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "services/platform/order_modify_paths.h"
#include "services/platform/order_modify_port.h"
#include "services/platform/order_platform_adapter.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// OKX's own changes of open orders and TP/SL legs: its amends where it has
// one (a limit price over the trade socket, the legs attached to an order,
// an algo order's triggers), else the spot algo or plain order cancelled and
// placed again, only once the cancel succeeded.
class OkxModifyPaths : public OrderModifyPaths {
 public:
  explicit OkxModifyPaths(OrderModifyPort& port) : port_(port) {}

  QCoro::Task<TradeLineFastPathResult> moveLimit(TradeLineLimitModifyContext context) override;
  QCoro::Task<std::optional<OrderResult>> changeFuturesOrderTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> changeFuturesPositionTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> changeSpotOrderTpSl(TpSlMove move) override;
  QCoro::Task<std::optional<OrderResult>> amendFuturesOpenOrderTpSl(QString accountKey, Value order,
                                                                    std::optional<double> stopLoss, QString symbol,
                                                                    std::optional<double> takeProfit) override;
  QCoro::Task<std::optional<OrderResult>> amendFuturesAlgoOrder(QString accountKey, std::optional<QString> algoId,
                                                                std::optional<QString> clientAlgoId,
                                                                std::optional<double> stopLoss, QString symbol,
                                                                std::optional<double> takeProfit) override;
  QCoro::Task<std::optional<OrderResult>> amendSpotOpenOrderTpSl(QString accountKey, Value row,
                                                                 std::optional<double> stopLoss, QString symbol,
                                                                 std::optional<double> takeProfit) override;
  // The panel amends only the legs it changed: an absent one stays, 0 clears it.
  bool offersSpotPanelTpSl() const override { return true; }
  QCoro::Task<OrderResult> changeSpotTpSlFromPanel(SpotTpSlPanelEdit edit) override;

  // An alphanumeric key of at most 32 characters naming the order's group.
  static QString resolveOkxSpotAlgoLogicalGroupKey(const Value& row);
  static bool isOkxSpotMarketTakeProfitStopLossOrder(const Value& row);
  static bool shouldFallbackToReplaceOkxSpotAlgoOrderAfterAmendFailure(const Value& answer, const Value& row);
  // A failed limit amend goes on to cancel and resubmit only when nothing
  // reached OKX: no frame left, or OKX answered that it has no such op.
  static bool shouldResubmitAfterOkxLimitAmendFailure(const LimitOrderAmendAnswer& answer);
  static bool shouldResubmitAfterOkxAttachedAmendFailure(const Value& answer);

 private:
  // --- Limit price moves (okx_trade_line_fast.cpp).
  QCoro::Task<LimitOrderAmendAnswer> amendOkxLimitOrderByWs(TradeLineLimitModifyContext context);
  void applyOkxAmendedLimitOrderLocal(const TradeLineLimitModifyContext& context);
  // A spot trigger order's trigger price moved by a rebuild; the answer's
  // raw map carries "__localNewPrice".
  QCoro::Task<OrderResult> replaceOkxSpotTriggerMainOrderPriceByAccountKey(QString accountKey, Value row, QString symbol,
                                                                           double newTriggerPrice);

  // --- Swap TP/SL (okx_trade_line_tpsl.cpp, okx_order_amends.cpp).
  QCoro::Task<OrderResult> modifyOkxOpenOrderTpSlByAccountKey(Value account, QString accountKey, bool isTakeProfit,
                                                              Value row, QString symbol, double newPrice);
  QCoro::Task<OrderResult> modifyOkxPositionTpSlByAccountKey(Value account, QString accountKey, bool isTakeProfit,
                                                             Value row, QString symbol, double newPrice);
  // Attached legs amended with their order, else the algo order's
  // triggers; then cues, the row patch and a refresh.
  QCoro::Task<OrderResult> updateOkxOpenOrderTpSlByAccountKey(QString accountKey, Value order,
                                                              std::optional<double> stopLossPrice, QString symbol,
                                                              std::optional<double> takeProfitPrice);
  // Amends an algo order named by its ids; the callers arm cues and patch rows.
  QCoro::Task<OrderResult> amendOkxFuturesAlgoOrderByAccountKey(QString accountKey, std::optional<QString> algoId,
                                                                std::optional<QString> clientAlgoId,
                                                                std::optional<double> stopLossPrice, QString symbol,
                                                                std::optional<double> takeProfitPrice);

  // --- Spot TP/SL (okx_trade_line_spot_tpsl.cpp, okx_trade_line_spot_algo.cpp).
  // A spot order's TP/SL: an absent leg stays, 0 clears it.
  QCoro::Task<OrderResult> updateOkxSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                  std::optional<double> stopLossPrice, QString symbol,
                                                                  std::optional<double> takeProfitPrice);
  QCoro::Task<OrderResult> modifyOkxSpotOpenOrderTpSlByAccountKey(Value account, QString accountKey, bool isTakeProfit,
                                                                  Value row, QString symbol, double newPrice);
  // Cancels the algo order alone and places its equivalent with the prices
  // given (absent: the row's); a given price at or below 0 leaves that leg off.
  QCoro::Task<OrderResult> replaceOkxSpotAlgoOrderWithTpSlByAccountKey(
      Value account, QString accountKey, Value row, std::optional<double> stopLossPrice, QString symbol,
      std::optional<double> takeProfitPrice, std::optional<double> overrideTriggerPrice = std::nullopt);
  // A plain limit order without attached legs, placed again with them.
  QCoro::Task<OrderResult> replaceOkxSpotPlainOpenOrderWithTpSlByAccountKey(Value account, QString accountKey,
                                                                            Value row,
                                                                            std::optional<double> stopLossPrice,
                                                                            QString symbol,
                                                                            std::optional<double> takeProfitPrice);
  // The newest listed row of the same order or group; else the row itself.
  Value resolveLatestOkxSpotOpenOrder(const QString& accountKey, const Value& row, const QString& symbol) const;
  void collapseOkxSpotOpenOrdersByGroupAfterAmend(const QString& accountKey, const Value& row);
  // Cancels the row's order alone and, once that succeeded, places the
  // request; codes are the prefix + "-cancel-failed" / "-submit-failed".
  QCoro::Task<OrderResult> replaceOkxSpotOrderAlone(Value account, QString accountKey, Value row, OrderRequest request,
                                                    QString codePrefix, const char* submitFallbackKey);
  // The failure of a re-placement after its order was cancelled: it names
  // what was removed, and the account's lists refresh.
  OrderResult okxRemovedNotReplaced(const QString& accountKey, const QString& platform, const QString& code,
                                    const Value& removed, const OrderResult& refused, const char* fallbackKey);

  OrderModifyPort& port_;
};

}  // namespace kw
