#pragma once
// The pieces the OKX order benchmarks share: OKX's private socket as the
// trade socket meets it, on a thread of its own, and the order road of one
// OKX account with its swap trade socket warmed at that peer.
#include "bench_application.h"
#include "order_socket_peer.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"
#include "support/await_sync.h"
#include "support/bare_websocket_peer.h"
#include "support/okx/okx_imitation.h"

#include <atomic>
#include <memory>
#include <optional>

namespace kw::bench {

// Logins accepted, subscriptions acknowledged, "ping" answered, and every
// order and amend answered after its arrival is noted.
class OkxTradePeerThread : public TextFramePeerThread {
 public:
  OkxTradePeerThread() : TextFramePeerThread(QStringLiteral("/ws/v5/private")) {}
  std::atomic<int> logins{0};

 protected:
  void answer(kw::test::BareWebSocketPeer& peer, const QByteArray& text) override {
    for (const char* op : {"order", "amend-order"}) {
      if (!text.contains(QByteArray(R"("op":")") + op + '"')) continue;
      noteArrival();
      peer.sendText(R"({"id":")" + frameIdOf(text) + R"(","op":")" + op +
                    R"(","code":"0","msg":"","data":[{"ordId":"1","clOrdId":"bench-f","tag":"","sCode":"0","sMsg":""}]})");
      return;
    }
    if (text.contains(R"("op":"login")")) {
      logins.fetch_add(1);
      peer.sendText(R"({"event":"login","code":"0","msg":"","connId":"b1"})");
    } else if (text.contains(R"("op":"subscribe")")) {
      peer.sendText(R"({"event":"subscribe","arg":{"channel":"orders","instType":"SWAP"},"connId":"b1"})");
    } else if (text == "ping") {
      peer.sendText("pong");
    }
  }
};

// BTC-USDT-SWAP's rules as an order hands them over: 0.01 BTC a contract,
// whole contracts, tick 0.1.
inline kw::Value okxSwapRulesExtra() {
  return kw::json::parse(QByteArrayView(R"({"symbolMeta":{"extra":{"tickSz":"0.1","lotSz":"1","minSz":"1","ctVal":"0.01",)"
                                        R"("ctValCcy":"BTC","instIdCode":"10459"},"settleCcy":"USDT"}})"))
      .value;
}

// A fresh registry with the transport, OKX at `okx` and its trade sockets
// at `socket`, the bench account "id:1" in net mode, and the order service
// (which takes the OKX adapters at its start) with the account's swap
// trade socket logged in. Ended by endOrderRig().
inline kw::OrderService* putOkxOrderRoad(kw::test::OkxImitation& okx, const QUrl& socket) {
  putOrderTransport();
  auto& registry = kw::ServiceRegistry::instance();
  for (const auto& [name, value] : okx.endpointEnvironment()) qputenv(name, value);
  qputenv("KWELT_ENDPOINT_OKX_SPOT_USER_WS", socket.toString().toLatin1());
  qputenv("KWELT_ENDPOINT_OKX_FUTURES_USER_WS", socket.toString().toLatin1());
  okx.addKey("bench-key", "bench-secret", "bench-pass");
  okx.answerSigned("GET", QStringLiteral("/api/v5/account/config"),
                   {kw::test::HttpAnswer::json(R"({"code":"0","msg":"","data":[{"posMode":"net_mode","perm":"read_only,trade"}]})")});
  registry.put(std::make_unique<kw::OkxService>());
  kw::TradePlatformRouter::install(kw::OkxService::platformRegistration());
  putBenchAccount(QStringLiteral("OKX"), true);
  auto* service = &registry.put(std::make_unique<kw::OrderService>());  // onInit registers the adapters
  const kw::OrderAccount account{QStringLiteral("OKX"), kw::SecretText(QStringLiteral("bench-key")),
                                 kw::SecretText(QStringLiteral("bench-secret")),
                                 kw::SecretText(QStringLiteral("bench-pass")), QStringLiteral("id:1")};
  kw::test::awaitSync(service->preloadOrderContext(account, std::nullopt, kw::OrderMarketType::futures,
                                                   QStringLiteral("BTC-USDT-SWAP")));
  return service;
}

}  // namespace kw::bench
