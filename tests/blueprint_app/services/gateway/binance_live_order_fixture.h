#pragma once
// The Binance imitation behind the real order service and Binance futures
// adapter, a real database in a temporary home and one logged-in API
// account ("Binance:id:1") whose key the imitation knows.
#include "exchanges/binance/binance_account_test_support.h"
#include "exchanges/binance/futures/binance_futures_adapter.h"
#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "services/database/database_service.h"
#include "services/order/order_service.h"
#include "common/utils/app_support_paths.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "support/scoped_locale.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace kw::test {

class BinanceLiveOrderFixture : public BinanceRestTest {
 protected:
  static inline const QByteArray kKey = "gateway-e2e-key";
  static inline const QByteArray kSecret = "gateway-e2e-secret";
  static inline const QString kAccountKey = QStringLiteral("Binance:id:1");

  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    ASSERT_TRUE(home.isValid());
    root.emplace(home.path() + QStringLiteral("/support"));
    auto& registry = ServiceRegistry::instance();
    registry.put(std::make_unique<BinanceService>());
    registry.put(std::make_unique<ConfigService>());
    database = &registry.put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(home.path() + QStringLiteral("/assets"));
    awaitSync(database->init());
    orders = &registry.put(std::make_unique<OrderService>());
    orders->registerAdapter(adapter, OrderMarketType::futures);
    binance.addKey(kKey, kSecret);
    socketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS",
                      binance.orderSocketUrl(BinanceMarket::UsdtFutures).toString().toLatin1());
    storeBinanceAccount(kKey, kSecret, {{QStringLiteral("name"), QStringLiteral("main")}, {QStringLiteral("status"), 1}});
    routeTradePlatformToBinance();
  }
  void TearDown() override {
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    socketEnv.reset();
    awaitSync(ws.closeAll());
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
    root.reset();
  }

  QList<BinanceOrder> futuresOrders(bool openOnly = false) const {
    return binance.ordersOf(BinanceMarket::UsdtFutures, kKey, openOnly);
  }

  ScopedLocale locale{kLocaleEnUs};
  QTemporaryDir home;
  std::optional<ScopedAppSupportRoot> root;
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  std::shared_ptr<BinanceFuturesAdapter> adapter = std::make_shared<BinanceFuturesAdapter>(ws);
  OrderAccount account{QStringLiteral("Binance"), SecretText(QString::fromLatin1(kKey)),
                       SecretText(QString::fromLatin1(kSecret)), {}, kAccountKey};
  DatabaseService* database = nullptr;
  OrderService* orders = nullptr;
  std::optional<ScopedEnv> socketEnv;
};

}  // namespace kw::test
