#pragma once

#include "services/platform/order_platform_adapter.h"

namespace kw {

// The adapter of an exchange market whose order interface is not built yet:
// every order and cancel fails as "adapter-missing" with the translated
// "adapter is unavailable" text, and it opens no connection.
class UnavailableOrderAdapter : public OrderPlatformAdapter {
 public:
  UnavailableOrderAdapter(QString platform, OrderMarketType marketType)
      : platform_(std::move(platform)), marketType_(marketType) {}

  QString platform() const override { return platform_; }
  OrderMarketType marketType() const { return marketType_; }
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;

  // "@platform futures adapter is unavailable" or the spot text.
  static QString unavailableMessage(const QString& platform, OrderMarketType marketType);

 private:
  QString platform_;
  OrderMarketType marketType_;
};

}  // namespace kw
