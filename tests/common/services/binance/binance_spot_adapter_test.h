#pragma once

#include "common/services/binance/binance_rest_test.h"
#include "common/services/binance/binance_spot_order_adapter.h"
#include "common/services/binance/binance_time_sync.h"
#include "common/services/binance/binance_value_readers.h"
#include "common/services/transport/web_socket_service.h"
#include "foundation/diagnostics.h"
#include "support/binance/binance_imitation.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QNetworkProxy>
#include <QStringList>

#include <optional>

namespace kw::test {

// The imitation behind the exchange table and the spot adapter's own
// order-socket role, one test key, and every diagnostic line kept, to prove
// no key, secret or signature reaches one.
class BinanceSpotAdapterTest : public BinanceRestTest {
 protected:
  static inline const QByteArray kKey = "spot-test-key";
  static inline const QByteArray kSecret = "spot-test-secret";

  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    binance.addKey(kKey, kSecret);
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
    EXPECT_FALSE(text.contains(QString::fromLatin1(kKey))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromLatin1(kSecret))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("signature"))) << text.toStdString();
  }
  OrderResult checked(OrderResult result) {
    expectNoSecret(result.message.value_or(QString()));
    if (result.raw) expectNoSecret(binance::valueText(*result.raw));
    return result;
  }
  // The order socket's address replaced by one that refuses connections.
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
  OrderAccount account{QStringLiteral("Binance"), SecretText(QString::fromLatin1(kKey)),
                       SecretText(QString::fromLatin1(kSecret)), {}, QStringLiteral("acct-1")};
};

}  // namespace kw::test
