#pragma once

// The Bitget futures order road of an order benchmark.
#include "order_socket_peer.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "support/loopback_http_server.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>

#include <atomic>
#include <memory>

namespace kw::bench {

// Bitget's REST on a thread of its own: the server time, every request to
// one of `noted` answered as Bitget answers a placed or changed order
// (noting first when the request had fully arrived), and anything else (the
// refreshes that follow) with an empty list.
class BitgetRestPeerThread : public PeerThread {
 public:
  explicit BitgetRestPeerThread(QSet<QString> noted) : noted_(std::move(noted)) {}
  std::atomic<int> timeRequests{0};

 protected:
  void run() override {
    kw::test::LoopbackHttpServer server;
    server.setHandler([this](const kw::test::RecordedRequest& request) {
      if (noted_.contains(request.path)) {
        noteArrival();
        return kw::test::HttpAnswer::json(
            R"({"code":"00000","msg":"success","requestTime":1700000000000,"data":{"clientOid":"bench","orderId":"1"}})");
      }
      if (request.path == kw::BitgetTimeSync::kTimePath) {
        timeRequests.fetch_add(1);
        const QByteArray now = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        return kw::test::HttpAnswer::json(R"({"code":"00000","msg":"success","requestTime":)" + now +
                                          R"(,"data":{"serverTime":")" + now + R"("}})");
      }
      return kw::test::HttpAnswer::json(R"({"code":"00000","msg":"success","requestTime":1700000000000,"data":[]})");
    });
    listening(server.url(u""));
    exec();
  }

 private:
  const QSet<QString> noted_;
};

// The catalog row of BTCUSDT: size step 0.001, minimum 0.001, price step 0.1.
inline kw::Value bitgetBenchCatalogRow() {
  return kw::Value::object({{QStringLiteral("extra"),
                             kw::Value::object({{QStringLiteral("sizeMultiplier"), QStringLiteral("0.001")},
                                                {QStringLiteral("minTradeNum"), QStringLiteral("0.001")},
                                                {QStringLiteral("pricePlace"), QStringLiteral("1")}})}});
}

// A fresh registry with direct HTTP, the WebSocket client, Bitget's REST
// at `rest`, BitGetService, the bench account "id:1" on Bitget, and the
// order service with a Bitget futures adapter that reads BTCUSDT from
// bitgetBenchCatalogRow().
inline kw::OrderService& putBitgetOrderRoad(const QUrl& rest) {
  kw::BitgetTimeSync::reset();
  putDirectHttpService();
  auto& registry = kw::ServiceRegistry::instance();
  auto& sockets = registry.put(std::make_unique<kw::WebSocketService>(kw::WebSocketProxyHooks{}));
  qputenv("KWELT_ENDPOINT_BITGET_SPOT_HTTP", rest.toString().toLatin1());
  registry.put(std::make_unique<kw::BitGetService>());
  // Bitget's own modifies as start-up registers them; the adapter is the rig's.
  kw::TradePlatformRegistration registration =
      kw::TradePlatformRegistration::serviceOf<kw::BitGetService>(kw::BitGetService::kPlatformName);
  registration.orderModifyPaths = kw::BitGetService::platformRegistration().orderModifyPaths;
  kw::TradePlatformRouter::install(std::move(registration));
  putBenchAccount(QStringLiteral("Bitget"), true);
  kw::OrderService& service = registry.put(std::make_unique<kw::OrderService>());
  auto adapter = std::make_shared<kw::BitgetFuturesAdapter>(
      sockets, [](const QString&, const QString&) -> std::optional<kw::Value> { return bitgetBenchCatalogRow(); });
  service.registerAdapter(adapter, kw::OrderMarketType::futures);
  return service;
}

}  // namespace kw::bench
