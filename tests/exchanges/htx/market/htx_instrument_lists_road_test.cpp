// HTX's instrument lists read over the loopback imitation: a list that
// cannot be read is none while the other stands, and with no maker's
// service the settings take HTX's own rules, which then fit the spot and
// swap orders the adapters send.
#include "exchanges/htx/futures/htx_futures_adapter.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_instrument_lists.h"
#include "exchanges/htx/spot/htx_spot_adapter.h"
#include "services/transport/web_socket_service.h"
#include "support/htx/htx_imitation_orders.h"
#include "support/htx/htx_imitation_spot.h"
#include "support/htx/htx_signed_test.h"
#include "support/registered_database.h"

#include <gtest/gtest.h>


namespace kw {
namespace {

using test::HttpAnswer;

constexpr qint64 kSpotAccountId = 9001;

class HtxInstrumentListsRoadTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    ASSERT_TRUE(storage.valid());
    storage.put();
    ServiceRegistry::instance().put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    orders.setAccount(kKey, {.uid = 7, .permission = "readOnly,trade", .spotAccountId = kSpotAccountId});
    spot.setSpotAccount(kKey, kSpotAccountId);
    ServiceRegistry::instance().put(std::move(service));
    // The trade sockets do not offer placements: REST carries them.
    spot.setFault(test::HtxImitationSpot::Fault::opNotOffered);
    orders.refuseOps({"create_cross_order"});
  }
  static OrderAccount account() {
    return {.platform = "HTX", .apiKey = SecretText(kKey), .apiSecret = SecretText(kSecret), .accountKey = "HTX:id:7"};
  }

  test::RegisteredDatabase storage;
  test::ScopedEnv noMakerService{{"KWELT_SERVICE_BASE_URL", QByteArray()}};
  test::HtxImitationOrders orders{imitation};
  test::HtxImitationSpot spot{imitation};
};

TEST_F(HtxInstrumentListsRoadTest, AListThatCannotBeReadIsNoneWhileTheOtherStands) {
  const std::pair<const char*, HttpAnswer> faults[] = {
      {"unavailable", HttpAnswer::of(503)},
      {"not JSON", HttpAnswer::malformed()},
      {"no answer", HttpAnswer::dropped()},
      {"refused", test::HtxImitation::error(QStringLiteral("invalid-parameter"), QStringLiteral("invalid"))},
      {"empty", HttpAnswer::json(R"({"status":"ok","data":[],"ts":"1","full":1})")},
  };
  for (const auto& [name, answer] : faults) {
    for (const QString& path : {htx::kSpotSymbolsPath, htx::kSwapContractsPath}) {
      SCOPED_TRACE(std::string(name) + " " + path.toStdString());
      // More than the client's retries of a lost or busy answer take.
      imitation.failNext(path, answer, 10);
      const ExchangeSymbolRules rules = run(htx::fetchSymbolRules());
      imitation.failNext(path, answer, 0);
      EXPECT_EQ(rules.spot.has_value(), path != htx::kSpotSymbolsPath);
      EXPECT_EQ(rules.futures.has_value(), path != htx::kSwapContractsPath);
    }
  }
}

TEST_F(HtxInstrumentListsRoadTest, WithoutTheMakersServiceHtxRulesFitTheOrders) {
  config->setSymbolRuleSources({{QStringLiteral("HTX"), HtxService::platformRegistration().symbolRules}});
  run(config->syncSymbolsFromServer());

  const QList<test::RecordedRequest> contracts = imitation.http().requestsTo(htx::kSwapContractsPath);
  ASSERT_EQ(contracts.size(), 1);
  EXPECT_EQ(contracts[0].rawQuery, "business_type=swap");
  // Every listed symbol, the one not trading with its state; no delivery future.
  ASSERT_EQ(config->spotSymbolCatalog().size(), 3u);
  ASSERT_EQ(config->futuresSymbolCatalog().size(), 3u);
  const auto stateOf = [&](bool futures, const char* symbol) {
    const std::optional<Value> row = config->findSymbolCatalogItem(futures, "HTX", symbol, futures ? "USDT" : "");
    return row ? symbol_trading_state::of(ConfigService::parseSymbolExtra(row->value("extra"))) : QStringLiteral("no row");
  };
  EXPECT_EQ(stateOf(false, "BTCUSDT"), symbol_trading_state::trading);
  EXPECT_EQ(stateOf(false, "LUNAUSDT"), symbol_trading_state::halted);
  EXPECT_EQ(stateOf(true, "BTC-USDT"), symbol_trading_state::trading);
  EXPECT_EQ(stateOf(true, "LUNA-USDT"), symbol_trading_state::halted);

  // Off the exchange's precision and tick, as a typed or dragged order is.
  HtxSpotAdapter spotAdapter;
  const OrderResult placed = run(spotAdapter.submitOrder(
      account(), {.platform = "HTX", .symbol = "BTCUSDT", .side = OrderSide::buy, .type = OrderTypeKind::limit,
                  .quantity = 0.1234567, .price = 40000.129, .clientOrderId = "31"}));
  ASSERT_TRUE(placed.success) << placed.message.value_or(QString()).toStdString();
  ASSERT_EQ(spot.orders(kKey).size(), 1);
  const QJsonObject params = spot.orders(kKey).back().params;
  EXPECT_EQ(params.value("amount").toString(), QStringLiteral("0.123456"));
  EXPECT_EQ(params.value("price").toString(), QStringLiteral("40000.12"));

  HtxFuturesAdapter swapAdapter;
  const OrderResult swapPlaced = run(swapAdapter.submitOrder(
      account(), {.platform = "HTX", .symbol = "BTCUSDT", .marketType = OrderMarketType::futures,
                  .side = OrderSide::buy, .type = OrderTypeKind::limit, .quantity = 0.0035, .price = 50000.17,
                  .clientOrderId = "32"}));
  ASSERT_TRUE(swapPlaced.success) << swapPlaced.message.value_or(QString()).toStdString();
  ASSERT_EQ(orders.swapBook(kKey).size(), 1);
  const QJsonObject data = orders.swapBook(kKey).back().data;
  EXPECT_EQ(data.value("contract_code").toString(), QStringLiteral("BTC-USDT"));
  EXPECT_EQ(data.value("volume").toDouble(), 3);
  EXPECT_EQ(data.value("price").toDouble(), 50000.2);
}

}  // namespace
}  // namespace kw
