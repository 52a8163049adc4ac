#include "services/platform/order_platform_adapter.h"

namespace kw {

QCoro::Task<void> OrderPlatformAdapter::preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                                            OrderMarketType marketType, QString symbol) {
  (void)leverage;
  (void)symbol;
  co_await warmupConnection(std::move(account), marketType);
}

QCoro::Task<std::optional<QString>> OrderPlatformAdapter::warmupConnection(OrderAccount account,
                                                                           OrderMarketType marketType) {
  (void)account;
  (void)marketType;
  co_return std::nullopt;
}

QCoro::Task<std::optional<LimitOrderAmendAnswer>> OrderPlatformAdapter::amendLimitOrderByWs(OrderAccount account,
                                                                                         LimitOrderAmend amend) {
  (void)account;
  (void)amend;
  co_return std::nullopt;
}

QCoro::Task<std::optional<Value>> OrderPlatformAdapter::lookUpOrderByClientId(OrderAccount account,
                                                                              OrderRequest request) {
  (void)account;
  (void)request;
  co_return std::nullopt;
}

}  // namespace kw
