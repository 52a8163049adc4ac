#pragma once

// The order service over the real Binance futures adapter and the loopback
// Binance imitation, with one stored account ("id:1") holding the test key.
#include "common/i18n/translation.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_account_test_support.h"
#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/futures/binance_futures_adapter.h"
#include "services/order/order_service.h"
#include "services/platform/scoped_registrations.h"
#include "services/transport/web_socket_service.h"
#include "support/loopback.h"
#include "support/scoped_locale.h"

#include <QNetworkProxy>

#include <memory>
#include <optional>

namespace kw::test {

class BinanceFuturesRoadTest : public BinanceRestTest {
 protected:
  BinanceFuturesRoadTest(QByteArray key, QByteArray secret)
      : key_(std::move(key)),
        secret_(std::move(secret)),
        account{QStringLiteral("Binance"), SecretText(QString::fromLatin1(key_)), SecretText(QString::fromLatin1(secret_)),
                {}, QStringLiteral("id:1")} {}

  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    // What start-up's registration decides for Binance, such as no list
    // refresh right after a futures order (its stream brings the order).
    registrations.installRulesOf({BinanceService::platformRegistration()});
    binance.addKey(key_, secret_);
    socketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS",
                      binance.orderSocketUrl(BinanceMarket::UsdtFutures).toString().toLatin1());
    storeBinanceAccount(key_, secret_);
    routeTradePlatformToBinance();
    service.registerAdapter(adapter, OrderMarketType::futures);
  }
  void TearDown() override {
    // As the registry ends a service: the refreshes its pushes queued end
    // rather than wait on it past the test.
    service.onClose();
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    socketEnv.reset();
    awaitSync(ws.closeAll());
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
  }
  // Open orders of the key on the imitation's USDT-margined book.
  qsizetype openOnExchange() const { return binance.ordersOf(BinanceMarket::UsdtFutures, key_, true).size(); }

 private:
  QByteArray key_;
  QByteArray secret_;

 protected:
  ScopedLocale locale{kLocaleEnUs};
  test::ScopedRegistrations registrations;
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  std::shared_ptr<BinanceFuturesAdapter> adapter = std::make_shared<BinanceFuturesAdapter>(ws);
  OrderAccount account;
  OrderService service;
  std::optional<ScopedEnv> socketEnv;
};

}  // namespace kw::test
