#pragma once

#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "foundation/diagnostics.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QStringList>

#include <optional>

namespace kw::test {

inline const QByteArray kSpotTestKey = "spot-test-key";
inline const QByteArray kSpotTestSecret = "spot-test-secret";

// The spot adapter on the Binance imitation, behind the exchange table and
// the adapter's own order-socket role; every diagnostic line kept, to prove
// no secret reaches one.
class BinanceSpotOrderTest : public BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    // Its REST calls go through the service's signed path.
    ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    binance.addKey(kSpotTestKey, kSpotTestSecret);
    socketEnv.emplace("KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS",
                      binance.orderSocketUrl(BinanceMarket::Spot).toString().toLatin1());
    setDiagnosticSink([this](const QString& line) { lines << line; });
  }
  void TearDown() override {
    setDiagnosticSink({});
    for (const QString& line : lines) expectNoSecret(line);
    socketEnv.reset();
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
  }
  static void expectNoSecret(const QString& text) {
    EXPECT_FALSE(text.contains(QString::fromLatin1(kSpotTestKey))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromLatin1(kSpotTestSecret))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("signature"))) << text.toStdString();
  }

  // Over REST only: manual time moves whenever nothing is on the wire.
  OrderResult submit(const OrderRequest& request) { return checked(run(adapter.submitOrder(account, request))); }
  // Over the socket: time stands while loopback I/O lands, so the reply
  // wait can never run out early. With `faulted` time moves once the frame
  // has reached the peer (the drop or silence the test ordered).
  OrderResult submitOnSocket(const OrderRequest& request, bool faulted = false) {
    auto pending = launch(adapter.submitOrder(account, request));
    if (faulted) {
      const qsizetype before = binance.sockets().received().size();
      EXPECT_TRUE(pumpUntil([&] { return binance.sockets().received().size() > before; }));
      pumpPending();
    } else {
      EXPECT_TRUE(pumpUntil([&] { return pending->done; }));
    }
    runToEnd(pending, time, *http);
    return checked(resultOf(pending));
  }
  OrderResult checked(OrderResult result) {
    expectNoSecret(result.message.value_or(QString()));
    if (result.raw) expectNoSecret(binance::valueText(*result.raw));
    return result;
  }
  // An open limit order put straight into the book; its order id.
  QString place(const QString& clientId) {
    const BinanceParams params{{"symbol", "BTCUSDT"}, {"side", "BUY"},    {"type", "LIMIT"},
                               {"timeInForce", "GTC"}, {"quantity", "1"}, {"price", "100"},
                               {"newClientOrderId", clientId}};
    const BinanceOrderAnswer answer =
        binance.orders().run(BinanceMarket::Spot, kSpotTestKey, QStringLiteral("order.place"), params, clock().nowMs());
    EXPECT_TRUE(answer.ok()) << answer.body.toStdString();
    return QString::number(QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("orderId")).toInteger());
  }
  QList<BinanceOrder> book() const { return binance.ordersOf(BinanceMarket::Spot, kSpotTestKey); }
  // Signed calls to one REST path and method.
  int signedCallsTo(const char* method, const QString& path) const {
    int calls = 0;
    for (const auto& call : binance.signedCalls()) calls += call.method == method && call.path == path;
    return calls;
  }
  // The last signed call to one REST path and method: refreshes that follow
  // an order may sign list requests after it.
  BinanceSignedCall lastSignedCallTo(const char* method, const QString& path) const {
    const QList<BinanceSignedCall>& calls = binance.signedCalls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->method == method && it->path == path) return *it;
    return {};
  }
  // The order socket's address refuses connections: frames are never sent.
  void withoutSocket() {
    socketEnv.reset();
    socketEnv.emplace("KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS", QByteArray("ws://127.0.0.1:1/ws-api/v3"));
  }

  ScopedLocale locale{kLocaleEnUs};
  std::optional<ScopedEnv> socketEnv;
  QStringList lines;
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  QHash<QString, Value> catalog;  // spot catalog rows by symbol
  BinanceSpotOrderAdapter adapter{ws, [this](const QString& symbol) -> std::optional<Value> {
                                    if (!catalog.contains(symbol)) return std::nullopt;
                                    return catalog.value(symbol);
                                  }};
  OrderAccount account{QStringLiteral("Binance"), SecretText(QString::fromLatin1(kSpotTestKey)),
                       SecretText(QString::fromLatin1(kSpotTestSecret)), {}, QStringLiteral("acct-1")};
};

}  // namespace kw::test
