// Pushed events end to end: an order placed through the order service and
// a Binance adapter on the imitation, the imitation's user stream opened
// with a listen key, its frames handed to the order service as the user
// session does, and the lists they change.
#include "binance_user_events_test.h"
#include "exchanges/binance/binance_account_test_support.h"
#include "exchanges/binance/binance_rest_test.h"
#include "services/accounts/account_user_ws_fixture.h"

#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/futures/binance_futures_adapter.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "foundation/diagnostics.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "support/loopback.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

namespace kw {
namespace {

using test::BinanceMarket;
using test::num;
using test::pumpUntil;
using test::text;

const QByteArray kKey = "e2e-events-key";
const QByteArray kSecret = "e2e-events-secret";
const QString kAccount = QStringLiteral("id:1");

class BinanceUserEventsEndToEndTest : public test::BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    binanceService = &ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    binance.addKey(kKey, kSecret);
    userEnv.emplace(binance.userDataEnvironment());
    spotSocketEnv.emplace("KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS",
                          binance.orderSocketUrl(BinanceMarket::Spot).toString().toLatin1());
    test::storeBinanceAccount(kKey, kSecret, {{QStringLiteral("status"), QStringLiteral("1")}});
    test::routeTradePlatformToBinance();
    orders->registerAdapter(futuresAdapter, OrderMarketType::futures);
    orders->registerAdapter(spotAdapter, OrderMarketType::spot);
    orders->runtimeEventStream().listen([this](const OrderServiceRuntimeEvent& e) { events.push_back(e); }, lifetime);
  }
  void TearDown() override {
    lifetime.release();
    test::awaitSync(ws.closeAll());
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    spotSocketEnv.reset();
    userEnv.reset();
    BinanceTimeSync::reset();
    const QString printed = diagnostics.joined();
    EXPECT_FALSE(printed.contains(QString::fromLatin1(kKey)));
    EXPECT_FALSE(printed.contains(QString::fromLatin1(kSecret)));
    EXPECT_FALSE(printed.contains(QStringLiteral("signature=")));
    for (const QString& listenKey : listenKeys) EXPECT_FALSE(printed.contains(listenKey));
    BinanceRestTest::TearDown();
  }

  // A listen key, the account's user socket on it and its frames into the
  // order service, as the account's session wires them.
  void openUserStream(bool futures) {
    const std::optional<QString> listenKey =
        run(binanceService->createUserListenKey(SecretText(QString::fromLatin1(kKey)), futures));
    ASSERT_TRUE(listenKey.has_value());
    listenKeys << *listenKey;
    const QString key = binanceService->buildUserWsKey(kAccount, futures);
    bool connected = false;
    // Named: a temporary lambda would leave its coroutine reading captures that are gone.
    const auto connectingBody = [&]() -> QCoro::Task<void> {
      QCoro::Task<void> task = ws.connect(key, binanceService->buildUserWsUrl(futures, *listenKey));
      co_await std::move(task);
      QCoro::Task<void> init = binanceService->initUserWs(SecretText(QString::fromLatin1(kKey)), SecretText(),
                                                          SecretText(QString::fromLatin1(kSecret)), futures, key);
      co_await std::move(init);
      connected = true;
    };
    auto connecting = connectingBody();
    ASSERT_TRUE(pumpUntil([&] { return connected; }, 10'000));
    ASSERT_TRUE(ws.isConnected(key));
    ws.stream(key)->listen([this, futures](const WebSocketFrame& frame) {
      orders->ingestUserWsEvent(kAccount, frame, futures, QStringLiteral("Binance"));
    }, lifetime);
  }
  OrderResult submit(OrderRequest request) {
    QCoro::Task<OrderResult> task = orders->submitOrderByAccountKey(kAccount, std::move(request));
    return runBySeconds(std::move(task));
  }
  int eventsOf(OrderServiceRuntimeEventKind kind) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.kind == kind; }));
  }

  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  std::optional<test::ScopedEnv> userEnv;
  std::optional<test::ScopedEnv> spotSocketEnv;
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  std::shared_ptr<BinanceFuturesAdapter> futuresAdapter = std::make_shared<BinanceFuturesAdapter>(ws);
  std::shared_ptr<BinanceSpotOrderAdapter> spotAdapter =
      std::make_shared<BinanceSpotOrderAdapter>(ws, [](const QString&) -> std::optional<Value> { return std::nullopt; });
  BinanceService* binanceService = nullptr;
  OrderService* orders = nullptr;
  std::vector<OrderServiceRuntimeEvent> events;
  QStringList listenKeys;
  Lifetime lifetime;
};

TEST_F(BinanceUserEventsEndToEndTest, AFuturesOrderReachesTheListsThroughTheUserStream) {
  openUserStream(true);
  OrderRequest request{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                       .marketType = OrderMarketType::futures, .side = OrderSide::buy, .type = OrderTypeKind::limit,
                       .quantity = 1, .price = 100};
  request.clientOrderId = QStringLiteral("e2e-main");
  const OrderResult placed = submit(request);
  ASSERT_TRUE(placed.success) << placed.message.value_or(QString()).toStdString();
  ASSERT_TRUE(pumpUntil([&] { return orders->futuresOpenOrders.size() == 1; }, 10'000));
  const Value open = orders->futuresOpenOrders.items().front();
  EXPECT_EQ(text(open, "clientOrderId"), "e2e-main");
  EXPECT_EQ(text(open, "status"), "NEW");
  EXPECT_EQ(text(open, "accountKey"), kAccount);

  const QList<test::BinanceOrder> book = binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true);
  ASSERT_EQ(book.size(), 1);
  ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, book.front().orderId, "100"));
  ASSERT_TRUE(pumpUntil([&] { return orders->futuresPositions.size() == 1; }, 10'000));
  EXPECT_TRUE(orders->futuresOpenOrders.items().empty());
  ASSERT_EQ(orders->futuresHistoryOrders.size(), 1u);
  EXPECT_EQ(text(orders->futuresHistoryOrders.items().front(), "status"), "FILLED");
  const Value position = orders->futuresPositions.items().front();
  EXPECT_EQ(text(position, "side"), "BUY");
  EXPECT_DOUBLE_EQ(num(position, "qty"), 1);
  EXPECT_DOUBLE_EQ(num(position, "openAvgPrice"), 100);
  EXPECT_GE(eventsOf(OrderServiceRuntimeEventKind::positionUpdate), 1);
  EXPECT_GE(eventsOf(OrderServiceRuntimeEventKind::rawUserWs), 3);
}

TEST_F(BinanceUserEventsEndToEndTest, SpotReportsMoveOrdersAndTradesThroughTheUserStream) {
  openUserStream(false);
  OrderRequest request{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                       .marketType = OrderMarketType::spot, .side = OrderSide::buy, .type = OrderTypeKind::limit,
                       .quantity = 1, .price = 100};
  request.clientOrderId = QStringLiteral("e2e-spot");
  const OrderResult placed = submit(request);
  ASSERT_TRUE(placed.success) << placed.message.value_or(QString()).toStdString();
  ASSERT_TRUE(pumpUntil([&] {
    return orders->spotOpenOrders.size() == 1 &&
           text(orders->spotOpenOrders.items().front(), "status") == QLatin1String("NEW");
  }, 10'000));
  const QList<test::BinanceOrder> book = binance.ordersOf(BinanceMarket::Spot, kKey, true);
  ASSERT_EQ(book.size(), 1);
  ASSERT_TRUE(binance.fillOrder(BinanceMarket::Spot, kKey, book.front().orderId, "100", "0.25"));
  ASSERT_TRUE(pumpUntil([&] { return orders->spotHistoryTrades.size() == 1; }, 10'000));
  EXPECT_EQ(text(orders->spotOpenOrders.items().front(), "status"), "PARTIALLY_FILLED");
  ASSERT_TRUE(binance.fillOrder(BinanceMarket::Spot, kKey, book.front().orderId, "100"));
  ASSERT_TRUE(pumpUntil([&] { return orders->spotHistoryOrders.size() == 1; }, 10'000));
  EXPECT_TRUE(orders->spotOpenOrders.items().empty());
  EXPECT_EQ(orders->spotHistoryTrades.size(), 1u);
  EXPECT_EQ(text(orders->spotHistoryOrders.items().front(), "status"), "FILLED");
}

// The account's session itself opens the stream: the real exchange, socket
// service and order service behind the session's ports; the rest in memory.
struct LivePorts : test::FakeSessionPorts {
  LivePorts(WebSocketService& ws, OrderService& orders, BinanceService& binance)
      : ws(ws), orders(orders), binance(binance) {}
  TradePlatformService& exchange(const QString& platform) override {
    if (platform == QLatin1String("Binance")) return binance;
    return FakeSessionPorts::exchange(platform);
  }
  QCoro::Task<void> connect(QString key, QString url, WebSocketConnectOptions options) override {
    auto open = ws.connect(key, url, std::move(options));
    co_await std::move(open);
  }
  std::shared_ptr<WebSocketFrameStream> stream(const QString& key) override { return ws.stream(key); }
  void send(const QString& key, Value message) override { spawn(ws.send(key, std::move(message))); }
  QCoro::Task<void> close(QString key) override {
    auto closing = ws.close(key);
    co_await std::move(closing);
  }
  void ingestUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures,
                         const QString& platform) override {
    orders.ingestUserWsEvent(accountKey, frame, isFutures, platform);
  }
  WebSocketService& ws;
  OrderService& orders;
  BinanceService& binance;
};

TEST_F(BinanceUserEventsEndToEndTest, TheSessionOfTheCurrentFuturesAccountCarriesPushesAndClosesOnASwitch) {
  auto ports = std::make_shared<LivePorts>(ws, *orders, *binanceService);
  ports->mode.set(QStringLiteral("Futures"));
  ports->current = Value::object({{"id", 1}, {"platform", "Binance"}, {"name", "main"},
                                  {"apiKey", Value::secret(QString::fromLatin1(kKey))},
                                  {"apiSecret", Value::secret(QString::fromLatin1(kSecret))}});
  ports->accounts.assign({*ports->current});
  AccountUserWsService sessions(ports);
  test::awaitSync(sessions.syncNowAsync());
  const QString userKey = binanceService->buildUserWsKey(kAccount, true);
  ASSERT_TRUE(pumpUntil([&] { return ws.isConnected(userKey); }, 10'000));

  OrderRequest request{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                       .marketType = OrderMarketType::futures, .side = OrderSide::buy, .type = OrderTypeKind::limit,
                       .quantity = 1, .price = 100};
  request.clientOrderId = QStringLiteral("e2e-session");
  const OrderResult placed = submit(request);
  ASSERT_TRUE(placed.success) << placed.message.value_or(QString()).toStdString();
  ASSERT_TRUE(pumpUntil([&] { return orders->futuresOpenOrders.size() == 1; }, 10'000));
  EXPECT_EQ(text(orders->futuresOpenOrders.items().front(), "clientOrderId"), "e2e-session");

  // An account switch closes the old account's user socket.
  ports->current.reset();
  test::awaitSync(sessions.syncNowAsync());
  ASSERT_TRUE(pumpUntil([&] { return !ws.isConnected(userKey); }, 10'000));
  EXPECT_EQ(ws.stream(userKey), nullptr);
}

}  // namespace
}  // namespace kw
