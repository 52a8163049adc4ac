// Refreshes of a Binance account's lists end to end: the order service, the
// Binance service's fetches and the loopback Binance with its order desk.
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_account_test_support.h"
#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "support/scoped_locale.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceMarket;
using test::HttpAnswer;

const QByteArray kKey = "refresh-e2e-key-51aa";
const QByteArray kSecret = "refresh-e2e-secret-0c4d";

class BinanceListsRefreshTest : public test::BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    binance.addKey(kKey, kSecret);
    test::storeBinanceAccount(kKey, kSecret);
    test::routeTradePlatformToBinance();
  }
  void TearDown() override {
    const QString output = diagnostics.joined();
    EXPECT_FALSE(output.contains(QString::fromLatin1(kKey)));
    EXPECT_FALSE(output.contains(QString::fromLatin1(kSecret)));
    EXPECT_FALSE(output.contains(QLatin1String("signature=")));
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
  }
  void place(BinanceMarket market, const QString& action, test::BinanceParams params) {
    const test::BinanceOrderAnswer answer = binance.orders().run(market, kKey, action, params, kw::clock().nowMs());
    ASSERT_TRUE(answer.ok()) << answer.body.toStdString();
  }
  void refresh(bool futures, RefreshOptions options = {}) {
    options.bypassGlobalLimiter = true;
    run(service.refreshOrdersForAccount(account, futures, options));
  }
  static QStringList column(const ObservableList<Value>& list, const char* key) {
    QStringList out;
    for (const Value& row : list.items()) out << binance::valueText(row.value(QLatin1String(key)));
    out.sort();
    return out;
  }
  void placeFuturesGroup() {
    place(BinanceMarket::UsdtFutures, QStringLiteral("order.place"),
          {{"symbol", "BTCUSDT"},
           {"side", "BUY"},
           {"type", "LIMIT"},
           {"timeInForce", "GTC"},
           {"quantity", "0.5"},
           {"price", "60000"},
           {"newClientOrderId", "jv_otsl_k1_main"}});
    place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
          {{"symbol", "BTCUSDT"},
           {"side", "SELL"},
           {"type", "STOP_MARKET"},
           {"algoType", "CONDITIONAL"},
           {"triggerPrice", "55000"},
           {"closePosition", "true"},
           {"clientAlgoId", "jv_otsl_k1_sl"}});
    binance.setPositions(kKey, {QJsonObject{{"symbol", "ETHUSDT"},
                                            {"positionAmt", "2"},
                                            {"entryPrice", "3000.123456"},
                                            {"isolatedMargin", "0"},
                                            {"notional", "6000"},
                                            {"initialMargin", "600"}}});
  }

  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  ConfigService* config = nullptr;
  OrderService service;
  OrderAccount account{QStringLiteral("Binance"),
                       SecretText(QString::fromLatin1(kKey)),
                       SecretText(QString::fromLatin1(kSecret)),
                       {},
                       QStringLiteral("id:1")};
};

TEST_F(BinanceListsRefreshTest, AFuturesRefreshFillsOpenOrdersGroupsHistoryAndPositions) {
  config->futuresChartSymbols().assign({Value::object({{"symbol", "BTCUSDT"}, {"mode", "USDT"}})});
  placeFuturesGroup();
  place(BinanceMarket::UsdtFutures, QStringLiteral("order.place"),
        {{"symbol", "BTCUSDT"},
         {"side", "SELL"},
         {"type", "LIMIT"},
         {"timeInForce", "GTC"},
         {"quantity", "1"},
         {"price", "70000"},
         {"newClientOrderId", "gone-1"}});
  place(BinanceMarket::UsdtFutures, QStringLiteral("order.cancel"),
        {{"symbol", "BTCUSDT"}, {"origClientOrderId", "gone-1"}});
  refresh(true);
  EXPECT_EQ(column(service.futuresOpenOrders, "clientOrderId"), (QStringList{"jv_otsl_k1_main", "jv_otsl_k1_sl"}));
  EXPECT_EQ(column(service.futuresOpenOrders, "groupKey"), (QStringList{"jv_otsl_k1", "jv_otsl_k1"}));
  EXPECT_EQ(column(service.futuresOpenOrders, "accountKey"), (QStringList{"id:1", "id:1"}));
  ASSERT_EQ(service.futuresPositions.size(), 1u);
  EXPECT_EQ(service.futuresPositions.at(0).value(QStringLiteral("openAvgPrice")), Value(3000.123456));
  // History shows what ended; the open order stays out of it.
  EXPECT_EQ(column(service.futuresHistoryOrders, "clientOrderId"), QStringList{"gone-1"});
}

TEST_F(BinanceListsRefreshTest, ASpotRefreshShowsAnOrderListAsOneRowAndListsItsTrades) {
  config->chartSymbols().assign({QStringLiteral("BTCUSDT"), QStringLiteral("btcusdt")});
  place(BinanceMarket::Spot, QStringLiteral("orderList.place.oto"), test::spotOtoBuyList(QStringLiteral("oto")));
  place(BinanceMarket::Spot, QStringLiteral("order.place"),
        {{"symbol", "BTCUSDT"},
         {"side", "SELL"},
         {"type", "LIMIT"},
         {"timeInForce", "GTC"},
         {"quantity", "3"},
         {"price", "130"},
         {"newClientOrderId", "done-1"}});
  binance.fillSpotOrder(kKey, binance.ordersOf(BinanceMarket::Spot, kKey).back().orderId, QStringLiteral("130"));
  refresh(false);
  ASSERT_EQ(service.spotOpenOrders.size(), 1u);
  const Value list = service.spotOpenOrders.at(0);
  EXPECT_EQ(list.value(QStringLiteral("clientOrderId")), Value("oto_main"));
  EXPECT_EQ(list.value(QStringLiteral("stopLossPrice")), Value(90.0));
  EXPECT_EQ(list.value(QStringLiteral("groupedOrderCount")), Value(2));
  EXPECT_EQ(column(service.spotHistoryTrades, "qty"), QStringList{"3"}) << "a repeated symbol lists once";
}

TEST_F(BinanceListsRefreshTest, AFailingOrRateLimitedRefreshKeepsTheRowsAndTheNextWaitsOutRetryAfter) {
  placeFuturesGroup();
  const RefreshOptions current{.includeHistory = false};
  refresh(true, current);
  ASSERT_EQ(service.futuresOpenOrders.size(), 2u);
  ASSERT_EQ(service.futuresPositions.size(), 1u);

  place(BinanceMarket::UsdtFutures, QStringLiteral("order.place"),
        {{"symbol", "BTCUSDT"},
         {"side", "BUY"},
         {"type", "LIMIT"},
         {"timeInForce", "GTC"},
         {"quantity", "1"},
         {"price", "59000"},
         {"newClientOrderId", "later-1"}});
  binance.setPositions(kKey, {QJsonObject{{"symbol", "ETHUSDT"}, {"positionAmt", "3"}, {"isolatedMargin", "0"}}});
  binance.failNext(QStringLiteral("/fapi/v1/openOrders"), HttpAnswer::malformed());
  binance.failNext(QStringLiteral("/fapi/v3/positionRisk"), HttpAnswer::of(503));
  refresh(true, current);
  EXPECT_EQ(service.futuresOpenOrders.size(), 2u) << "an unreadable answer keeps the rows";
  EXPECT_EQ(service.futuresPositions.size(), 1u) << "a server error keeps the rows";

  binance.failNext(QStringLiteral("/fapi/v3/positionRisk"), BinanceImitation::tooManyRequests());
  refresh(true, current);
  EXPECT_EQ(column(service.futuresPositions, "qty"), QStringList{"2.0"}) << "a rate-limited answer keeps the rows";
  const qint64 limitedAt = time.nowMs();
  refresh(true, current);
  EXPECT_EQ(service.futuresOpenOrders.size(), 2u) << "the held base sends nothing yet";
  EXPECT_EQ(column(service.futuresPositions, "qty"), QStringList{"2.0"});

  time.advance(45'000);
  refresh(true, current);
  EXPECT_GE(time.nowMs() - limitedAt, 60'000);
  EXPECT_EQ(service.futuresOpenOrders.size(), 3u);
  EXPECT_EQ(column(service.futuresPositions, "qty"), QStringList{"3.0"});
}

}  // namespace
}  // namespace kw
