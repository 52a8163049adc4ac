#include "exchanges/htx/futures/htx_futures_adapter.h"

#include "common/i18n/translation.h"
#include "exchanges/htx/futures/htx_swap_payload.h"
#include "foundation/service_registry.h"
#include "services/platform/unavailable_order_adapter.h"

namespace kw {

namespace {

HtxService* registeredService() { return ServiceRegistry::instance().tryFind<HtxService>(); }

OrderResult serviceMissing(OrderMarketType market) {
  return OrderResult::fail(UnavailableOrderAdapter::unavailableMessage(HtxService::kPlatformName, market),
                           HtxService::kPlatformName, htx::buildRequestId());
}

}  // namespace

QCoro::Task<OrderResult> HtxFuturesOrderCapability::submit(OrderAccount account, OrderRequest request) {
  if (request.marketType != OrderMarketType::futures) {
    co_return OrderResult::fail(tr(QStringLiteral("htx_futures_adapter_futures_only")), HtxService::kPlatformName,
                                HtxFuturesAdapter::kMarketMismatchCode);
  }
  HtxService* service = registeredService();
  if (!service) co_return serviceMissing(request.marketType);
  if (htx::isStopOrder(request)) {
    auto placing = service->submitFuturesTriggerOrderByAdapter(std::move(account), std::move(request));
    co_return co_await std::move(placing);
  }
  auto placing = service->submitFuturesNormalOrderByAdapter(std::move(account), std::move(request));
  co_return co_await std::move(placing);
}

QCoro::Task<OrderResult> HtxFuturesAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  auto placing = HtxFuturesOrderCapability::submit(std::move(account), std::move(request));
  co_return co_await std::move(placing);
}

HtxService::CancelCredentials HtxFuturesAdapter::cancelCredentials(const OrderAccount& account) {
  return {account.apiKey, account.apiSecret, account.apiPassphrase, account.accountKey.trimmed()};
}

QCoro::Task<Value> cancelHtxFuturesOrderByContext(HtxService::CancelCredentials credentials, Value row,
                                                  TradePlatformService& service) {
  auto* htx = dynamic_cast<HtxService*>(&service);
  if (!htx) {
    co_return Value::object(
        {{QStringLiteral("success"), false}, {QStringLiteral("message"), tr(QStringLiteral("htx_service_mismatch"))}});
  }
  auto cancelling = htx->cancelFuturesOrderByMap(std::move(credentials), std::move(row));
  co_return co_await std::move(cancelling);
}

QCoro::Task<Value> HtxFuturesAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                           TradePlatformService& service) {
  auto cancelling = cancelHtxFuturesOrderByContext(cancelCredentials(account), std::move(order), service);
  co_return co_await std::move(cancelling);
}

QCoro::Task<void> HtxFuturesAdapter::preloadOrderContext(OrderAccount account, std::optional<double>,
                                                         OrderMarketType marketType, QString symbol) {
  if (marketType != OrderMarketType::futures) {
    auto warming = warmupConnection(std::move(account), marketType);
    co_await std::move(warming);
    co_return;
  }
  HtxService* service = registeredService();
  if (!service) co_return;
  auto preloading = service->preloadFuturesOrderContext(std::move(account), std::move(symbol));
  co_await std::move(preloading);
}

QCoro::Task<std::optional<QString>> HtxFuturesAdapter::warmupConnection(OrderAccount account, OrderMarketType) {
  HtxService* service = registeredService();
  if (!service) co_return std::nullopt;
  auto warming = service->warmupFuturesOrderWs(std::move(account));
  co_return co_await std::move(warming);
}

}  // namespace kw
