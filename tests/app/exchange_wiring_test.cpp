// An exchange the services have never heard of, registered the way
// start-up registers the landed ones: its orders, its candles and its
// account stream reach it with no service naming it.
#include "global.h"

#include "services/accounts/account_user_ws_service.h"
#include "services/accounts/api_account_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/market_data/stream_service.h"
#include "services/order/order_service.h"
#include "services/platform/order_platform_adapter.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/registered_services_test.h"
#include "services/transport/http_test_support.h"
#include "services/transport/web_socket_service.h"
#include "common/values/app_constants.h"
#include "foundation/scheduler.h"
#include "support/loopback.h"
#include "support/loopback_websocket_server.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

namespace kw {
namespace {

const QString kFake = QStringLiteral("Fakex");
const std::vector<KLineEntity> kCandles{{1, 2, 0.5, 1.5, 10, 1'000}, {1.5, 3, 1, 2, 12, 2'000}};

// Places every order it is handed and answers with its own id.
struct FakeOrderAdapter : OrderPlatformAdapter {
  explicit FakeOrderAdapter(QString answerId) : answerId(std::move(answerId)) {}
  QString platform() const override { return kFake; }
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override {
    accounts.push_back(account);
    requests.push_back(request);
    co_return OrderResult::ok(kFake, Value::object({{QStringLiteral("orderId"), answerId}}), answerId);
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value, TradePlatformService&) override {
    co_return Value::object({{QStringLiteral("success"), false}});
  }
  QString answerId;
  std::vector<OrderAccount> accounts;
  std::vector<OrderRequest> requests;
};

// Candles from a script and a private stream on the loopback server; the
// rest answers "not available" as the stand-in does.
struct FakeExchangeService : UnavailableTradePlatformService {
  explicit FakeExchangeService(QUrl userUrl)
      : UnavailableTradePlatformService(kFake, QStringLiteral("_fakex")), userUrl(std::move(userUrl)) {}

  QCoro::Task<std::vector<KLineEntity>> fetchKline(QString symbol, QString, int, QString, QString,
                                                   std::optional<qint64>, std::optional<qint64>) override {
    klineSymbols.push_back(symbol);
    co_return kCandles;
  }
  QCoro::Task<std::optional<QString>> createUserListenKey(SecretText apiKey, bool) override {
    listenKeyFor.push_back(apiKey.reveal());
    co_return QStringLiteral("listen-1");
  }
  QString buildUserWsUrl(bool, const QString& listenKey) override {
    return userUrl.toString() + QStringLiteral("?key=") + listenKey;
  }
  QCoro::Task<void> requestUserBalance(SecretText, SecretText, SecretText, bool, QString) override { co_return; }
  void handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool) override {
    const QString* text = std::get_if<QString>(&frame);
    userEvents.push_back(accountKey + u' ' + (text ? *text : QString()));
  }

  QUrl userUrl;
  std::vector<QString> klineSymbols;
  std::vector<QString> listenKeyFor;
  std::vector<QString> userEvents;
};

// In HTX's place, an exchange whose service answers no candles.
class CandlelessExchange : public UnavailableTradePlatformService {
 public:
  CandlelessExchange() : UnavailableTradePlatformService(QStringLiteral("HTX"), QStringLiteral("_htx")) {}
};

class ExchangeWiringTest : public test::RegisteredServicesTest<ConfigService> {
 protected:
  void SetUp() override {
    RegisteredServicesTest::SetUp();
    // Start-up's own wiring, then the fake through the very same call.
    installTradePlatformBindings();
    Global::registerExchanges();
    TradePlatformRegistration fake;
    fake.platform = kFake;
    fake.service = [this]() -> TradePlatformService* { return &exchange; };
    fake.spotAdapter = [this]() -> std::shared_ptr<OrderPlatformAdapter> { return spotAdapter; };
    fake.futuresAdapter = [this]() -> std::shared_ptr<OrderPlatformAdapter> { return futuresAdapter; };
    fake.fallbackCandleSource = true;
    TradePlatformRouter::install(std::move(fake));

    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{
        [](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); }, [](std::exception_ptr) {}}));
    r.put(std::make_unique<CandlelessExchange>());
    TradePlatformRouter::install(TradePlatformRegistration::serviceOf<CandlelessExchange>(QStringLiteral("HTX")));
    orders = &r.put(std::make_unique<OrderService>());
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    TradePlatformRouter::uninstall(kFake);
    // Back to start-up's fallback source for the tests after this one.
    Global::registerExchanges();
    RegisteredServicesTest::TearDown();
  }

  ScopedManualTime time;
  test::LoopbackWebSocketServer server;
  FakeExchangeService exchange{server.url(u"/user")};
  std::shared_ptr<FakeOrderAdapter> spotAdapter = std::make_shared<FakeOrderAdapter>(QStringLiteral("spot-1"));
  std::shared_ptr<FakeOrderAdapter> futuresAdapter = std::make_shared<FakeOrderAdapter>(QStringLiteral("futures-1"));
  OrderService* orders = nullptr;
};

TEST_F(ExchangeWiringTest, TheOrderServicePlacesEachMarketsOrderThroughTheRegisteredAdapter) {
  const struct {
    OrderMarketType market;
    FakeOrderAdapter* adapter;
    const char* answerId;
  } cases[] = {{OrderMarketType::spot, spotAdapter.get(), "spot-1"},
               {OrderMarketType::futures, futuresAdapter.get(), "futures-1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answerId);
    const OrderAccount account{kFake, SecretText(QStringLiteral("AK")), SecretText(QStringLiteral("SK")), {},
                               QStringLiteral("id:1")};
    OrderRequest request{.platform = kFake, .symbol = QStringLiteral("BTCUSDT"), .marketType = c.market,
                         .side = OrderSide::buy, .type = OrderTypeKind::limit, .quantity = 2, .price = 100};
    auto placing = test::launch(orders->submitOrder(account, request));
    ASSERT_TRUE(test::pumpUntil([&] { return placing->done; }));
    const OrderResult result = test::resultOf(placing);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.platform, kFake);
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.answerId));
    ASSERT_EQ(c.adapter->requests.size(), 1u);
    EXPECT_EQ(c.adapter->requests.front().symbol, QStringLiteral("BTCUSDT"));
    EXPECT_EQ(c.adapter->requests.front().quantity, 2);
    EXPECT_EQ(c.adapter->accounts.front().accountKey, QStringLiteral("id:1"));
  }
}

TEST_F(ExchangeWiringTest, TheHubTakesEmptySpotCandlesFromTheRegisteredFallbackSource) {
  StreamService& stream = ServiceRegistry::instance().put(std::make_unique<StreamService>());
  // The exchange in HTX's place answers no candles; the fake stands in for it.
  config->defaultDataSource().set(QStringLiteral("HTX"));
  auto pending = test::launch(stream.fetchKlineWithRetry(QStringLiteral("BTCUSDT"), std::nullopt, QStringLiteral("15m"),
                                                         QStringLiteral("USDT"), QStringLiteral("Spot")));
  (*time).advance(5'000);
  ASSERT_TRUE(pending->done);
  EXPECT_EQ(test::resultOf(pending), (KlineHistoryResult{kCandles, kFake, true}));
  EXPECT_EQ(exchange.klineSymbols, std::vector<QString>{QStringLiteral("BTCUSDT")});
}

TEST_F(ExchangeWiringTest, TheAccountStreamOpensThroughThePortsAndItsFramesReachTheExchange) {
  ServiceRegistry::instance().put(std::make_unique<ApiAccountService>());
  AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                    {QStringLiteral("platform"), kFake},
                                                    {QStringLiteral("name"), QStringLiteral("main")},
                                                    {QStringLiteral("apiKey"), QStringLiteral("AK")},
                                                    {QStringLiteral("apiSecret"), QStringLiteral("SK")},
                                                    {QStringLiteral("status"), 1},
                                                    {QStringLiteral("isDefault"), 1}})});
  // The application's form: its ports reach the registered services.
  AccountUserWsService& streams = ServiceRegistry::instance().put(std::make_unique<AccountUserWsService>());
  auto syncing = test::launch(streams.syncNowAsync());
  ASSERT_TRUE(test::pumpUntil([&] { return syncing->done && server.openCount() == 1; }));
  test::resultOf(syncing);
  EXPECT_EQ(exchange.listenKeyFor, std::vector<QString>{QStringLiteral("AK")});
  EXPECT_EQ(server.openingRequest().url().query(), QStringLiteral("key=listen-1"));
  ASSERT_EQ(streams.sessionKeys().size(), 1u);

  const QString accountKey = streams.sessionKeys().front();
  server.sendText(QStringLiteral(R"({"e":"fill"})"));
  ASSERT_TRUE(test::pumpUntil([&] { return !exchange.userEvents.empty(); }));
  EXPECT_EQ(exchange.userEvents, std::vector<QString>{accountKey + QStringLiteral(R"( {"e":"fill"})")});
}

}  // namespace
}  // namespace kw
