// Binance's instrument lists from the imitation into the symbol catalog of
// a ConfigService with no maker's service, and orders of both adapters
// fitted to the rules the catalog then holds.
#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/futures/binance_futures_adapter.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/settings/symbol_rule_source.h"
#include "services/transport/web_socket_service.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"
#include "support/registered_database.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

#include <optional>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceMarket;
using test::HttpAnswer;

const QByteArray kKey = "rules-key";
const QByteArray kSecret = "rules-secret";

class BinanceInstrumentListsRoadTest : public test::BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    ASSERT_TRUE(storage.valid());
    storage.put();
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    // The source start-up hands over: the registration's own.
    config->setSymbolRuleSources({{QStringLiteral("Binance"), BinanceService::platformRegistration().symbolRules}});
    ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    binance.addKey(kKey, kSecret);
    binance.orders().setRules(BinanceMarket::Spot, QStringLiteral("BTCUSDT"), {"0.001", "0.1", "5"});
    binance.orders().setRules(BinanceMarket::Spot, QStringLiteral("ETHUSDT"), {"0.01", "0.01", "5", "HALT"});
    binance.orders().setRules(BinanceMarket::UsdtFutures, QStringLiteral("BTCUSDT"), {"0.001", "0.1", "100"});
    binance.orders().setRules(BinanceMarket::UsdtFutures, QStringLiteral("ETHUSDT"), {"0.01", "0.01", "20", "SETTLING"});
  }
  void TearDown() override {
    test::awaitSync(ws.closeAll());
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
  }

  void sync() { run(config->syncSymbolsFromServer()); }
  std::optional<Value> row(bool futures, const char* symbol) const {
    return config->findSymbolCatalogItem(futures, QStringLiteral("Binance"), QString::fromLatin1(symbol),
                                         futures ? QStringLiteral("USDT") : QString());
  }
  QString stateOf(bool futures, const char* symbol) const {
    const std::optional<Value> found = row(futures, symbol);
    return found ? ConfigService::parseSymbolExtra(found->value(QStringLiteral("extra")))
                       .value(QStringLiteral("tradingState"))
                       .toString()
                 : QStringLiteral("(no row)");
  }
  OrderResult submit(OrderPlatformAdapter& adapter, const OrderRequest& request) {
    return runBySeconds(adapter.submitOrder(account, request));
  }

  test::RegisteredDatabase storage;
  test::ScopedEnv noMakerService{"KWELT_SERVICE_BASE_URL", std::nullopt};
  test::ScopedEnv orderSockets{
      {"KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS", binance.orderSocketUrl(BinanceMarket::Spot).toString().toLatin1()},
      {"KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS",
       binance.orderSocketUrl(BinanceMarket::UsdtFutures).toString().toLatin1()}};
  test::ScopedLocale locale{kLocaleEnUs};
  ConfigService* config = nullptr;
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  OrderAccount account{QStringLiteral("Binance"), SecretText(QString::fromLatin1(kKey)),
                       SecretText(QString::fromLatin1(kSecret)), {}, QStringLiteral("acct-1")};
};

TEST_F(BinanceInstrumentListsRoadTest, BothListsFillTheCatalogWithTheirStates) {
  sync();
  const auto spotAsked = binance.http().requestsTo(QStringLiteral("/api/v3/exchangeInfo"));
  ASSERT_EQ(spotAsked.size(), 1);
  EXPECT_EQ(spotAsked.front().rawQuery, "showPermissionSets=false");
  EXPECT_EQ(binance.http().requestsTo(QStringLiteral("/fapi/v1/exchangeInfo")).size(), 1);
  EXPECT_EQ(config->spotSymbolCatalog().size(), 2u);
  EXPECT_EQ(config->futuresSymbolCatalog().size(), 2u);
  EXPECT_EQ(stateOf(false, "BTCUSDT"), symbol_trading_state::trading);
  EXPECT_EQ(stateOf(false, "ETHUSDT"), symbol_trading_state::halted);
  EXPECT_EQ(stateOf(true, "BTCUSDT"), symbol_trading_state::trading);
  EXPECT_EQ(stateOf(true, "ETHUSDT"), symbol_trading_state::halted);
}

// A list that cannot be read is none: the other still fills its market, and
// the unread market keeps the rows it had.
TEST_F(BinanceInstrumentListsRoadTest, AnUnreadListLeavesItsMarketAsItWas) {
  sync();
  const struct {
    const char* name;
    HttpAnswer answer;
  } cases[] = {
      {"error status", HttpAnswer::of(500)},
      {"error body", BinanceImitation::error(400, -1121, QStringLiteral("Invalid symbol."))},
      {"not JSON", HttpAnswer::malformed()},
      {"no symbols", HttpAnswer::json(R"({"timezone":"UTC","symbols":[]})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    binance.orders().setRules(BinanceMarket::UsdtFutures, QStringLiteral("SOLUSDT"), {"1", "0.01", "5"});
    binance.failNext(QStringLiteral("/api/v3/exchangeInfo"), c.answer, 5);
    sync();
    EXPECT_EQ(config->spotSymbolCatalog().size(), 2u);
    EXPECT_EQ(config->futuresSymbolCatalog().size(), 3u);
    binance.failNext(QStringLiteral("/api/v3/exchangeInfo"), c.answer, 0);
  }
}

// The adapters round as they do with any catalog row: down to the step and
// the tick the exchange listed, so the exchange takes every order; its
// refusal of a small order names the listed minimum.
TEST_F(BinanceInstrumentListsRoadTest, OrdersGoOutFittedToTheListedRules) {
  sync();
  BinanceSpotOrderAdapter spot{ws, [this](const QString& symbol) {
                                 return config->findSymbolCatalogItem(false, QStringLiteral("Binance"), symbol);
                               }};
  BinanceFuturesAdapter futures{ws};
  const OrderService orders;
  const auto order = [](OrderMarketType market, OrderTypeKind type, double quantity, std::optional<double> price) {
    return OrderRequest{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                        .marketType = market, .side = OrderSide::buy, .type = type, .quantity = quantity,
                        .price = price};
  };
  const struct {
    const char* name;
    OrderRequest request;
    const char *quantity, *price;
  } cases[] = {
      {"spot limit", order(OrderMarketType::spot, OrderTypeKind::limit, 0.0125, 25000.129), "0.012", "25000.1"},
      {"futures limit", order(OrderMarketType::futures, OrderTypeKind::limit, 0.0129, 65432.17), "0.012", "65432.1"},
      {"futures market", order(OrderMarketType::futures, OrderTypeKind::market, 0.5004, std::nullopt), "0.5", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool isSpot = c.request.marketType == OrderMarketType::spot;
    const BinanceMarket market = isSpot ? BinanceMarket::Spot : BinanceMarket::UsdtFutures;
    const qsizetype before = binance.ordersOf(market, kKey).size();
    const OrderResult result =
        isSpot ? submit(spot, c.request) : submit(futures, orders.prepareFuturesOrderRequest(c.request));
    ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
    ASSERT_EQ(binance.ordersOf(market, kKey).size(), before + 1);
    const test::BinanceOrder placed = binance.ordersOf(market, kKey).back();
    EXPECT_EQ(placed.quantity, QLatin1String(c.quantity));
    EXPECT_EQ(placed.price, QLatin1String(c.price));
  }
  const OrderResult small = submit(spot, order(OrderMarketType::spot, OrderTypeKind::limit, 0.001, 1000));
  EXPECT_FALSE(small.success);
  EXPECT_TRUE(small.message.value_or(QString()).endsWith(QLatin1String("(minimum notional 5)")))
      << small.message.value_or(QString()).toStdString();
  EXPECT_EQ(binance.ordersOf(BinanceMarket::Spot, kKey).size(), 1);
}

}  // namespace
}  // namespace kw
