// A strategy order end to end: the trading gateway, the order service, the
// Binance futures adapter and the loopback Binance imitation.
#include "blueprint_app/services/blueprint_live_runtime_gateway.h"
#include "common/services/binance/binance_futures_adapter.h"
#include "common/services/binance/binance_rest_test.h"
#include "common/services/binance/binance_service.h"
#include "common/services/binance/binance_time_sync.h"
#include "common/services/database/database_service.h"
#include "common/services/order/order_service.h"
#include "common/services/settings/app_support_paths.h"
#include "common/services/settings/config_service.h"
#include "common/services/transport/web_socket_service.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "support/scoped_locale.h"

#include <QTemporaryDir>

namespace kw {
namespace {

using test::BinanceMarket;

// The same key has to reach the imitation exchange, the stored account row and the direct adapter
// account; ordersOf() also looks orders up by it.
const QByteArray kKey = "gateway-e2e-key";
const QByteArray kSecret = "gateway-e2e-secret";
// The expected client order id prefix further down is derived from this text, so changing one
// means changing the other.
const QString kMount = QStringLiteral("mount-e2e-7");

// Wires real services to the loopback exchange. Orders can enter by two routes, through the
// gateway or straight through the adapter, and both end up under the same exchange key.
class LiveGatewayBinanceTest : public test::BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    ASSERT_TRUE(home.isValid());
    // Redirects the support directory into the temporary one before the config and database
    // services are created, so their files stay out of the user's real directory.
    root.emplace(home.path() + QStringLiteral("/support"));
    auto& registry = ServiceRegistry::instance();
    registry.put(std::make_unique<BinanceService>());
    registry.put(std::make_unique<ConfigService>());
    // The registry owns the services; the fixture keeps plain pointers for the test body to use.
    database = &registry.put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(home.path() + QStringLiteral("/assets"));
    // Waits for the database to be ready, since the test later reads order rows back from it.
    test::awaitSync(database->init());
    orders = &registry.put(std::make_unique<OrderService>());
    orders->registerAdapter(adapter, OrderMarketType::futures);
    binance.addKey(kKey, kSecret);
    // Sends the adapter's order socket to the loopback server. It must be set before the first
    // order is submitted.
    socketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS",
                      binance.orderSocketUrl(BinanceMarket::UsdtFutures).toString().toLatin1());
    // Platform and id together match the account key used below: Binance with id 1 is
    // "Binance:id:1".
    AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                      {QStringLiteral("platform"), QStringLiteral("Binance")},
                                                      {QStringLiteral("name"), QStringLiteral("main")},
                                                      {QStringLiteral("status"), 1},
                                                      {QStringLiteral("apiKey"), QString::fromLatin1(kKey)},
                                                      {QStringLiteral("apiSecret"), QString::fromLatin1(kSecret)}})});
    // Starts from the installed readers and replaces one, so the others keep working. Any platform
    // name but Binance yields null.
    UtilityServiceReaders readers = UtilityServiceBridge::readers();
    readers.tradePlatformService = [](const QString& exchange) -> TradePlatformService* {
      return exchange == QLatin1String("Binance") ? &BinanceService::to() : nullptr;
    };
    UtilityServiceBridge::install(readers);
  }
  // Global state is undone first, then the sockets are closed and awaited before the base class
  // tears down. The support root goes last, while the temporary directory still exists, because
  // home is destroyed only with the fixture.
  void TearDown() override {
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    socketEnv.reset();
    test::awaitSync(ws.closeAll());
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
    root.reset();
  }
  // The open-order rows a refresh would store for the account.
  void listOpenOrdersFromTheExchange() {
    // Every open order under the key is listed, manual ones included, so the cancel step has to
    // tell them apart itself.
    ValueList rows;
    for (const auto& order : binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true))
      rows.push_back(Value::object({{QStringLiteral("accountKey"), QStringLiteral("Binance:id:1")},
                                    {QStringLiteral("platform"), QStringLiteral("Binance")},
                                    {QStringLiteral("symbol"), order.symbol},
                                    {QStringLiteral("orderId"), QString::number(order.orderId)},
                                    {QStringLiteral("clientOrderId"), order.clientOrderId},
                                    {QStringLiteral("type"), order.type}}));
    orders->futuresOpenOrders.assign(rows);
  }

  test::ScopedLocale locale{kLocaleEnUs};
  QTemporaryDir home;
  std::optional<ScopedAppSupportRoot> root;
  // Bypasses any system proxy so that loopback connections go direct, and drops errors reported
  // through the second hook.
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  // Built from ws, so it has to stay declared after it: members are initialized in declaration
  // order.
  std::shared_ptr<BinanceFuturesAdapter> adapter = std::make_shared<BinanceFuturesAdapter>(ws);
  // Used only for the manual order; the gateway is given the account key through its context
  // instead.
  OrderAccount account{QStringLiteral("Binance"), SecretText(QString::fromLatin1(kKey)),
                       SecretText(QString::fromLatin1(kSecret)), {}, QStringLiteral("Binance:id:1")};
  DatabaseService* database = nullptr;
  OrderService* orders = nullptr;
  // Optional so that the override can begin in SetUp(), once the server's URL is known, and end in
  // TearDown().
  std::optional<test::ScopedEnv> socketEnv;
  BlueprintLiveRuntimeGateway gateway;
};

TEST_F(LiveGatewayBinanceTest, AMountsOrderIsPlacedRecordedAndCancelledWhileAManualOrderStays) {
  OrderRequest manual{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                      .marketType = OrderMarketType::futures, .side = OrderSide::buy, .type = OrderTypeKind::limit,
                      .quantity = 1, .price = 90.0};
  manual.clientOrderId = QStringLiteral("manual-1");
  // Goes straight to the adapter, past the gateway, so the order exists on the exchange but gets
  // no row in the blueprint order table.
  ASSERT_TRUE(runBySeconds(adapter->submitOrder(account, manual)).success);

  Value state = Value::map();
  const auto context = gateway.resolveContext(
      Value::object({{QStringLiteral("accountKey"), QStringLiteral("Binance:id:1")},
                     {QStringLiteral("mountId"), kMount},
                     {QStringLiteral("marketType"), QStringLiteral("futures")},
                     {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}}),
      QStringLiteral("live"), state);
  ASSERT_EQ(context.mountId, kMount);
  const auto placed = runBySeconds(gateway.submitLiveOrder({.context = context,
                                                            .intentId = "buy-dip",
                                                            .kind = "place_limit",
                                                            .price = 95.0,
                                                            .quantity = 1.0,
                                                            .side = "BUY",
                                                            .symbol = "BTCUSDT"}));
  ASSERT_TRUE(placed.accepted) << placed.reason.toStdString();
  EXPECT_EQ(placed.status, QStringLiteral("LIVE_ACCEPTED"));

  // The manual order was placed first, so index 1 is the gateway's order.
  const auto open = binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true);
  ASSERT_EQ(open.size(), 2);
  const QString clientId = open[1].clientOrderId;
  // The middle part agrees with the mount id stripped of hyphens and cut to its last eight
  // characters: mount-e2e-7 becomes mounte2e7, then ounte2e7.
  EXPECT_TRUE(clientId.startsWith(QStringLiteral("zqb_ounte2e7_"))) << clientId.toStdString();
  const ValueList rows = test::awaitSync(database->getBlueprintLiveOrders(10, kMount));
  // A single row although two orders are open: the manual one was not recorded for this mount.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("clientOrderId"), Value(clientId));
  EXPECT_EQ(rows[0].value("status"), Value("LIVE_ACCEPTED"));
  EXPECT_EQ(rows[0].value("exchangeOrderId"), Value(QString::number(open[1].orderId)));

  // No refresh runs here, so the order service's list is filled by hand, after both orders exist
  // and before the cancel.
  listOpenOrdersFromTheExchange();
  const auto cancelled =
      runBySeconds(gateway.cancelAllLiveOrders({.context = context, .intentId = "flat", .symbol = "BTCUSDT"}));
  EXPECT_EQ(cancelled.status, QStringLiteral("LIVE_CANCELLED")) << cancelled.reason.toStdString();
  // Two orders were listed for the symbol, but only the one placed for this mount counts.
  EXPECT_EQ(cancelled.raw.value("total"), Value(1));
  const auto left = binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true);
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].clientOrderId, QStringLiteral("manual-1"));
  // Reads the table again to see that the cancel also reached the stored row, which said
  // LIVE_ACCEPTED before.
  const ValueList after = test::awaitSync(database->getBlueprintLiveOrders(10, kMount));
  EXPECT_EQ(after.at(0).value("status"), Value("LIVE_CANCELLED"));
}

}  // namespace
}  // namespace kw
