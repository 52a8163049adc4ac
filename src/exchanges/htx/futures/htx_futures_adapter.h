#pragma once

#include "exchanges/htx/htx_service.h"
#include "services/platform/order_platform_adapter.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

// Picks the road of an HTX swap request: stop kinds (trigger and TP/SL
// orders) the trigger entry, limit and market orders the normal one.
struct HtxFuturesOrderCapability {
  static QCoro::Task<OrderResult> submit(OrderAccount account, OrderRequest request);
};

// The order adapter of HTX swap accounts (USDT-margined cross swaps). It
// holds nothing: each call finds the registered HtxService, which keeps the
// trade sockets and caches, and hands its answer back unchanged.
class HtxFuturesAdapter : public OrderPlatformAdapter {
 public:
  static inline const QString kMarketMismatchCode = QStringLiteral("htx-futures-market-mismatch");

  QString platform() const override { return HtxService::kPlatformName; }
  // A spot request fails "htx-futures-market-mismatch" whatever its type.
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;
  // Futures: the trade socket and the symbol's contract data; any other
  // market only the trade socket.
  QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                        OrderMarketType marketType, QString symbol) override;
  // The swap trade socket, whatever the market asked.
  QCoro::Task<std::optional<QString>> warmupConnection(OrderAccount account, OrderMarketType marketType) override;

  // The credentials a cancel hands on: the three texts as they are, the
  // account key trimmed.
  static HtxService::CancelCredentials cancelCredentials(const OrderAccount& account);
};

// The cancel of an HTX row through the service the order service resolved
// for it: {"success": false, "message": "HTX 服务类型不匹配"} unless that is
// the HtxService.
QCoro::Task<Value> cancelHtxFuturesOrderByContext(HtxService::CancelCredentials credentials, Value row,
                                                  TradePlatformService& service);

}  // namespace kw
