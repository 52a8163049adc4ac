#pragma once

// The HTX swap order road of an order benchmark.
#include "order_socket_peer.h"
#include "common/values/app_constants.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/settings/config_service.h"
#include "support/await_sync.h"
#include "support/htx/htx_imitation.h"

#include <QUrl>

#include <memory>

namespace kw::bench {

// A fresh registry with the transport, the REST endpoints of `htx`, the swap
// trade socket at `socket`, BTC-USDT (0.001 BTC a contract, tick 0.1) in the
// catalog, HtxService installed as start-up installs it, the bench account
// "id:1" on HTX, and the order service (its start registers the adapters)
// with the contract's data cached and the trade socket opened.
inline kw::OrderService& putHtxOrderRoad(kw::test::HtxImitation& htx, const QUrl& socket) {
  putOrderTransport();
  auto& registry = kw::ServiceRegistry::instance();
  for (const auto& [name, value] : htx.endpointEnvironment()) qputenv(name, value);
  qputenv("KWELT_ENDPOINT_HTX_FUTURES_ORDER_WS", socket.toString().toLatin1());
  htx.addKey("bench-key", "bench-secret");
  auto& config = registry.put(std::make_unique<kw::ConfigService>());
  config.futuresSymbolCatalog().assign({kw::json::parse(QByteArrayView(
      R"({"platform":"HTX","symbol":"BTC-USDT","mode":"USDT","extra":{"contract_size":0.001,"price_tick":0.1}})")).value});
  registry.put(std::make_unique<kw::HtxService>());
  kw::TradePlatformRouter::install(kw::HtxService::platformRegistration());
  putBenchAccount(QStringLiteral("HTX"));
  kw::OrderService& service = registry.put(std::make_unique<kw::OrderService>());
  const kw::OrderAccount account{QStringLiteral("HTX"), kw::SecretText(QStringLiteral("bench-key")),
                                 kw::SecretText(QStringLiteral("bench-secret")), kw::SecretText(), QStringLiteral("id:1")};
  kw::test::awaitSync(
      service.preloadOrderContext(account, std::nullopt, kw::OrderMarketType::futures, QStringLiteral("BTCUSDT")));
  return service;
}

}  // namespace kw::bench
