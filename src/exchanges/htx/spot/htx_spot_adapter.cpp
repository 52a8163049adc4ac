#include "exchanges/htx/spot/htx_spot_adapter.h"

#include "common/i18n/translation.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/spot/htx_spot_trade_socket.h"
#include "foundation/service_registry.h"
#include "services/transport/web_socket_service.h"

namespace kw {

namespace {

const QString kPlatform = QStringLiteral("HTX");

}  // namespace

QCoro::Task<OrderResult> HtxSpotAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  if (request.marketType != OrderMarketType::spot)
    co_return OrderResult::fail(tr(QStringLiteral("htx_spot_adapter_spot_only")), kPlatform,
                                QStringLiteral("htx-spot-market-mismatch"));
  HtxService* service = tryFind<HtxService>();
  if (!service) co_return OrderResult::fail(tr(QStringLiteral("htx_service_mismatch")), kPlatform, htx::buildSpotRequestId());
  const bool conditional =
      request.type == OrderTypeKind::marketStopLoss || request.type == OrderTypeKind::limitStopLoss;
  if (conditional) {
    auto submitting = service->submitSpotConditionalOrderByAdapter(std::move(account), std::move(request));
    co_return co_await std::move(submitting);
  }
  auto submitting = service->submitSpotNormalOrderByAdapter(std::move(account), std::move(request));
  co_return co_await std::move(submitting);
}

QCoro::Task<Value> HtxSpotAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                        TradePlatformService& service) {
  auto* htx = dynamic_cast<HtxService*>(&service);
  if (!htx)
    co_return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), tr(QStringLiteral("htx_service_mismatch"))}});
  auto cancelling = htx->cancelSpotOrderByMap(std::move(account), std::move(order));
  co_return co_await std::move(cancelling);
}

QCoro::Task<void> HtxSpotAdapter::preloadOrderContext(OrderAccount account, std::optional<double>,
                                                      OrderMarketType marketType, QString symbol) {
  if (marketType != OrderMarketType::spot) {
    auto warming = warmupConnection(std::move(account), marketType);
    co_await std::move(warming);
    co_return;
  }
  HtxService* service = tryFind<HtxService>();
  if (!service) co_return;
  auto preloading = service->preloadSpotOrderContextByAdapter(std::move(account), std::move(symbol));
  co_await std::move(preloading);
}

QCoro::Task<std::optional<QString>> HtxSpotAdapter::warmupConnection(OrderAccount account,
                                                                     OrderMarketType marketType) {
  if (marketType != OrderMarketType::spot) co_return std::nullopt;
  HtxService* service = tryFind<HtxService>();
  if (!service) co_return std::nullopt;
  auto warming = service->warmupSpotOrderWs(std::move(account));
  co_return co_await std::move(warming);
}

namespace htx {

std::shared_ptr<OrderPlatformAdapter> makeHtxSpotAdapter() {
  // Its orders go over the socket service's spot trade socket.
  if (!tryFind<WebSocketService>()) return nullptr;
  return std::make_shared<HtxSpotAdapter>();
}

}  // namespace htx

}  // namespace kw
