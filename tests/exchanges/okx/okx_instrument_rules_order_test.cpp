#include "exchanges/okx/futures/okx_futures_adapter.h"
#include "exchanges/okx/market/okx_instrument_lists.h"
#include "exchanges/okx/spot/okx_spot_adapter.h"

#include "exchanges/okx/okx_account_test.h"
#include "support/okx/okx_imitation_trade.h"
#include "support/scoped_env.h"
#include "support/registered_database.h"

#include <gtest/gtest.h>

#include <QJsonObject>

// With no maker's service the catalog takes OKX's own instrument lists from
// the imitation, and the spot and swap adapters fit their orders to them.
namespace kw {
namespace {

class OkxInstrumentRulesOrderTest : public test::OkxAccountTest {
 protected:
  void SetUp() override {
    OkxAccountTest::SetUp();
    ASSERT_TRUE(storage.valid());
    storage.put();
    config->setSymbolRuleSources({{QStringLiteral("OKX"), &okx::fetchSymbolRules}});
  }

  OrderRequest request(OrderMarketType market, const char* symbol, double quantity, double price) const {
    return {.platform = QStringLiteral("OKX"), .symbol = QString::fromLatin1(symbol), .marketType = market,
            .side = OrderSide::buy, .type = OrderTypeKind::limit, .quantity = quantity, .price = price};
  }

  test::ScopedEnv noMakerService{"KWELT_SERVICE_BASE_URL", std::nullopt};
  test::RegisteredDatabase storage;
  test::OkxTradeImitation trade{okx, account};
  const OrderAccount main{QStringLiteral("OKX"), key, secret, pass, QStringLiteral("id:1")};
};

TEST_F(OkxInstrumentRulesOrderTest, OrdersGoOutFittedToTheListedTickAndStep) {
  run(config->syncSymbolsFromServer());
  ASSERT_EQ(config->spotSymbolCatalog().items().size(), 3u);
  ASSERT_EQ(config->futuresSymbolCatalog().items().size(), 3u);

  // Off the tick and the step, as the order window may send them.
  const struct {
    const char* name;
    OrderMarketType market;
    const char* symbol;
    double quantity, price;
    const char* instId;
    const char* sz;  // spot: base units; swap: contracts of 0.01 BTC
    const char* px;
    const char* instIdCode;
  } cases[] = {
      {"spot", OrderMarketType::spot, "BTC-USDT", 0.000123456789, 65000.17, "BTC-USDT", "0.00012345", "65000.1",
       "10000"},
      {"swap", OrderMarketType::futures, "BTCUSDT", 0.023456, 65000.17, "BTC-USDT-SWAP", "2.34", "65000.1", "10459"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<OrderPlatformAdapter> adapter;
    if (c.market == OrderMarketType::spot) {
      adapter = OkxSpotAdapter::create();
    } else {
      adapter = std::make_shared<OkxFuturesAdapter>(*sockets);
    }
    ASSERT_TRUE(adapter);
    const int before = trade.book().count(kKey);
    const OrderResult result = run(adapter->submitOrder(main, request(c.market, c.symbol, c.quantity, c.price)));
    ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
    ASSERT_EQ(trade.book().count(kKey), before + 1);
    const QJsonObject held = trade.book().orders(kKey).back();
    EXPECT_EQ(held.value("instId").toString(), QString::fromLatin1(c.instId));
    EXPECT_EQ(held.value("sz").toString(), QString::fromLatin1(c.sz));
    EXPECT_EQ(held.value("px").toString(), QString::fromLatin1(c.px));
    EXPECT_EQ(held.value("instIdCode").toVariant().toString(), QString::fromLatin1(c.instIdCode));
  }
  expectNoSecretIn();
}

}  // namespace
}  // namespace kw
