#pragma once

#include "services/platform/order_platform_adapter.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kw {

// HTX spot orders for the order service: checks the market, picks the
// HtxService operation that does the work (looked up at each call) and
// hands its result back unchanged. Stop types (marketStopLoss,
// limitStopLoss) go the conditional road, the others the normal one.
class HtxSpotAdapter : public OrderPlatformAdapter {
 public:
  QString platform() const override { return QStringLiteral("HTX"); }
  // A request for another market fails "htx-spot-market-mismatch",
  // whatever its type; nothing is sent.
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  // {"success": false, "message": "HTX 服务类型不匹配"} when the service is
  // not HtxService; nothing is sent.
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;
  QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                        OrderMarketType marketType, QString symbol) override;
  // The spot trade socket for the spot market; none for any other.
  QCoro::Task<std::optional<QString>> warmupConnection(OrderAccount account, OrderMarketType marketType) override;
};

namespace htx {
// The spot adapter the HTX registration hands the order service; none
// while no socket service is registered.
std::shared_ptr<OrderPlatformAdapter> makeHtxSpotAdapter();
}  // namespace htx

}  // namespace kw
