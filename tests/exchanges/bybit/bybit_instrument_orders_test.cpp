#include "exchanges/bybit/futures/bybit_futures_adapter_test.h"
#include "exchanges/bybit/spot/bybit_spot_adapter.h"
#include "support/await_sync.h"
#include "support/registered_database.h"

#include <gtest/gtest.h>


// Orders without the maker's service: the catalog filled from Bybit's own
// instrument lists on the imitation, then the spot and contract adapters
// placing orders fitted to those rules.
namespace kw::test {
namespace {

class BybitInstrumentOrdersTest : public BybitFuturesAdapterTest {
 protected:
  void SetUp() override {
    BybitFuturesAdapterTest::SetUp();
    ASSERT_TRUE(storage.valid());
    storage.put();
    for (BybitCategory category : {BybitCategory::Spot, BybitCategory::Linear, BybitCategory::Inverse})
      bybit.setInstruments(category, BybitImitation::sampleInstruments(category));
    // The application's own sources: the settings' catalog and the table.
    adapter = std::make_shared<BybitFuturesAdapter>(*sockets);
    spot = std::make_unique<BybitSpotAdapter>(*sockets);
  }
  void TearDown() override {
    spot.reset();
    BybitFuturesAdapterTest::TearDown();
  }

  OrderResult submitSpot(double quantity, double price, const QString& clientId) {
    OrderRequest buy{.platform = "ByBit", .symbol = "BTCUSDT", .side = OrderSide::buy, .type = OrderTypeKind::limit,
                     .quantity = quantity};
    buy.price = price;
    buy.clientOrderId = clientId;
    return run(spot->submitOrder(orderAccount, buy));
  }
  OrderResult submitFutures(double quantity, double price, const QString& clientId) {
    OrderRequest buy = request(OrderTypeKind::limit, OrderSide::buy, quantity, clientId);
    buy.price = price;
    return submit(buy);
  }
  QString sent(const QString& clientId, const char* field) const {
    const std::optional<QJsonObject> order = trade.orderByLinkId(kKey, clientId);
    return order ? order->value(QLatin1String(field)).toString() : QStringLiteral("(not placed)");
  }

  test::RegisteredDatabase storage;
  std::unique_ptr<BybitSpotAdapter> spot;
};

TEST_F(BybitInstrumentOrdersTest, TheCatalogFromBybitsListsFitsSpotAndContractOrders) {
  config->setSymbolRuleSources({{QStringLiteral("ByBit"), ByBitService::platformRegistration().symbolRules}});
  run(config->syncSymbolsFromServer());
  ASSERT_TRUE(config->hasSymbolCatalogForPlatform(QStringLiteral("ByBit"), true));
  ASSERT_TRUE(config->hasSymbolCatalogForPlatform(QStringLiteral("ByBit"), false));
  const std::optional<Value> preMarket =
      config->findSymbolCatalogItem(true, QStringLiteral("ByBit"), QStringLiteral("NEWUSDT"), QStringLiteral("USDT"));
  ASSERT_TRUE(preMarket);
  EXPECT_EQ(preMarket->value("extra").value("tradingState"), Value(symbol_trading_state::prelaunch));

  // Spot: step 0.000001 and tick 0.01; under 5 USDT nothing is sent.
  ASSERT_TRUE(submitSpot(0.0012345678, 43000.129, QStringLiteral("s1")).success);
  EXPECT_EQ(sent(QStringLiteral("s1"), "qty"), u"0.001234");
  EXPECT_EQ(sent(QStringLiteral("s1"), "price"), u"43000.12");
  const OrderResult small = submitSpot(0.0001, 43000, QStringLiteral("s2"));
  EXPECT_FALSE(small.success);
  EXPECT_EQ(small.message, u"Notional is below the minimum order amount 5 (current 4.3)");
  EXPECT_EQ(trade.countByLinkId(kKey, QStringLiteral("s2")), 0);

  // Contracts: step 0.001 and tick 0.10, from the catalog.
  ASSERT_TRUE(submitFutures(0.0125, 60000.17, QStringLiteral("f1")).success);
  EXPECT_EQ(sent(QStringLiteral("f1"), "qty"), u"0.012");
  EXPECT_EQ(sent(QStringLiteral("f1"), "price"), u"60000.1");
  EXPECT_NE(lineStarting(QStringLiteral("[Bybit][Futures][submit][meta]")).indexOf(u"source=catalog"), -1)
      << printed.joined().toStdString();
}

TEST_F(BybitInstrumentOrdersTest, BeforeTheCatalogIsLoadedTheContractAdapterAsksBybitsLists) {
  ASSERT_TRUE(submitFutures(0.0125, 60000.17, QStringLiteral("f1")).success);
  EXPECT_EQ(sent(QStringLiteral("f1"), "qty"), u"0.012");
  EXPECT_EQ(sent(QStringLiteral("f1"), "price"), u"60000.1");
  EXPECT_NE(lineStarting(QStringLiteral("[Bybit][Futures][submit][meta]")).indexOf(u"source=exchange-info"), -1)
      << printed.joined().toStdString();
}

}  // namespace
}  // namespace kw::test
