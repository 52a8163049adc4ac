#include "exchanges/bitget/spot/bitget_spot_adapter.h"
#include "exchanges/bitget/spot/bitget_spot_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/utility_service_bridge.h"
#include "exchanges/bitget/bitget_order_test.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/order/order_service.h"
#include "services/platform/landed_exchanges.h"
#include "services/switching/trade_platform_bindings.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BitgetOrderKind;
using test::HttpAnswer;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }
QString label(const char* key) { return tr(QString::fromLatin1(key)); }

TEST(BitgetSpotListRows, OrdersOfBothListsAndTheirLabels) {
  struct Case {
    const char* record;
    bool forcePlan;
    const char* status;
    const char* statusLabel;
    const char* typeLabel;
    double trigger;
  };
  const Case cases[] = {
      {R"({"orderType":"limit","status":"partially-filled","triggerPrice":"5"})", false, "PARTIALLY_FILLED",
       "partially_filled_label", "limit_label", 0},
      {R"({"orderType":"market","status":"cancelled"})", false, "CANCELLED", "canceled_label", "market_label", 0},
      {R"({"orderType":"limit","status":"live"})", true, "LIVE", "new_label", "conditional_limit_order_label", 0},
      {R"({"orderType":"market","status":"not_trigger","triggerPrice":"2500"})", true, "NOT_TRIGGER", "triggered_label",
       "conditional_market_order_label", 2500},
      {R"({"orderType":"limit","status":"live","planType":"amount","triggerPrice":"7"})", false, "LIVE", "new_label",
       "conditional_limit_order_label", 7},
  };
  for (const Case& c : cases) {
    const Value row = bitget::mapSpotListOrder(jsonValue(c.record), c.forcePlan);
    EXPECT_EQ(row.size(), 23) << c.record;
    EXPECT_EQ(row.value(QStringLiteral("status")).toString(), QString::fromLatin1(c.status)) << c.record;
    EXPECT_EQ(row.value(QStringLiteral("statusLabel")).toString(), label(c.statusLabel)) << c.record;
    EXPECT_EQ(row.value(QStringLiteral("typeLabel")).toString(), label(c.typeLabel)) << c.record;
    EXPECT_EQ(row.value(QStringLiteral("triggerPrice")).toDouble(), c.trigger) << c.record;
  }
}

TEST(BitgetSpotListRows, OpenOrdersMergeByIdThenClientIdThenTheirValues) {
  const ValueList normal{jsonValue(R"({"orderId":"1","price":1})"), jsonValue(R"({"clientOrderId":"c","price":2})"),
                         jsonValue(R"({"symbol":"a","side":"buy","time":5,"price":3})"),
                         jsonValue(R"({"symbol":"A","side":"BUY","time":5,"price":4})")};
  const ValueList plan{jsonValue(R"({"orderId":"1","price":10})"), jsonValue(R"({"clientOrderId":"c","price":20})"),
                       jsonValue(R"({"orderId":"2","price":30})")};
  const ValueList merged = bitget::mergeSpotOpenOrders(normal, plan);
  QStringList prices;
  for (const Value& row : merged) prices << QString::number(row.value(QStringLiteral("price")).toDouble());
  EXPECT_EQ(prices, QStringList({"10", "20", "4", "30"}));
}

TEST(BitgetSpotListRows, FeesComeFromTheDocumentedFeeFields) {
  struct Case {
    const char* record;
    std::optional<double> fee;
    const char* asset;
  };
  const Case cases[] = {
      // A fill of GET /api/v2/spot/trade/fills.
      {R"({"feeDetail":{"deduction":"no","feeCoin":"BTC","totalDeductionFee":"","totalFee":"-0.0000005"}})", -0.0000005,
       "BTC"},
      // A finished order of GET /api/v2/spot/trade/history-orders.
      {R"({"feeDetail":"{\"newFees\":{\"c\":0,\"d\":0,\"deduction\":false,\"r\":-0.112,\"t\":-0.112,\"totalDeductionFee\":0},\"USDT\":{\"deduction\":false,\"feeCoinCode\":\"USDT\",\"totalDeductionFee\":0,\"totalFee\":-0.112}}"})",
       -0.112, "USDT"},
      // A push of the orders channel.
      {R"({"fillFee":"-0.0000004","fillFeeCoin":"btc"})", -0.0000004, "BTC"},
      // No number is fished out of a text or an id.
      {R"({"fee":"0.1 USDT","orderId":"123","feeDetail":{"note":"5"}})", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const Value record = jsonValue(c.record);
    EXPECT_EQ(bitget::readSpotFee(record), c.fee) << c.record;
    EXPECT_EQ(bitget::readSpotFeeAsset(record), QString::fromLatin1(c.asset)) << c.record;
  }
  const Value trade = bitget::mapSpotListTrade(jsonValue(R"({"size":"2","priceAvg":"3"})"));
  EXPECT_EQ(trade.value(QStringLiteral("quoteQty")).toDouble(), 6);
  EXPECT_FALSE(trade.contains(QStringLiteral("typeLabel")));
  EXPECT_TRUE(trade.value(QStringLiteral("fee")).isNull());
}

// The lists against the imitation's order book, and a refresh of the order
// service over them.
class BitgetSpotListTest : public test::BitgetOrderTest {
 protected:
  void SetUp() override {
    BitgetOrderTest::SetUp();
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    test::installLandedExchanges();
    installTradePlatformBindings();
  }
  void TearDown() override {
    BitgetOrderTest::TearDown();
    UtilityServiceBridge::reset();
  }
  test::BitgetOrder* rest(BitgetOrderKind kind, const char* clientOid, const char* state = "live") {
    test::BitgetOrder* order = book().place(kKey, kind,
                                            QJsonObject{{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                                        {QStringLiteral("orderType"), QStringLiteral("limit")},
                                                        {QStringLiteral("side"), QStringLiteral("buy")},
                                                        {QStringLiteral("price"), QStringLiteral("60000")},
                                                        {QStringLiteral("triggerPrice"), QStringLiteral("59000")},
                                                        {QStringLiteral("size"), QStringLiteral("0.01")},
                                                        {QStringLiteral("clientOid"), QString::fromLatin1(clientOid)}},
                                            imitation.serverTime());
    order->state = QString::fromLatin1(state);
    return order;
  }
  void refresh() {
    RefreshOptions options;
    options.includeHistory = false;
    run(orders->refreshOrdersForAccount(account, false, options));
  }

  OrderService* orders = nullptr;
};

TEST_F(BitgetSpotListTest, ListsReadEveryKindOfOrderAndFill) {
  rest(BitgetOrderKind::Spot, "a");
  rest(BitgetOrderKind::SpotPlan, "b");
  test::BitgetOrder* filled = rest(BitgetOrderKind::Spot, "c", "filled");
  filled->filled = QStringLiteral("0.01");
  const ValueList open = run(service->fetchSpotOpenOrders(account.apiKey, account.apiPassphrase, account.apiSecret));
  ASSERT_EQ(open.size(), 2u);
  EXPECT_FALSE(open[0].value(QStringLiteral("isPlan")).toBool());
  EXPECT_EQ(open[0].value(QStringLiteral("triggerPrice")).toDouble(), 0);
  EXPECT_TRUE(open[1].value(QStringLiteral("isAlgo")).toBool());
  EXPECT_EQ(imitation.signedCalls().last().rawQuery, QByteArray("limit=100"));
  const ValueList history = run(service->fetchSpotOrderHistory(account.apiKey, account.apiPassphrase, account.apiSecret));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].value(QStringLiteral("clientOrderId")).toString(), QStringLiteral("c"));
  const ValueList fills = run(service->fetchSpotTradeHistory(account.apiKey, account.apiPassphrase, account.apiSecret));
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].value(QStringLiteral("fee")).toDouble(), -0.0001);
  EXPECT_EQ(fills[0].value(QStringLiteral("feeAsset")).toString(), QStringLiteral("BTC"));
  EXPECT_EQ(fills[0].value(QStringLiteral("quoteQty")).toDouble(), 600);
}

TEST_F(BitgetSpotListTest, AFailingRefreshKeepsTheRows) {
  rest(BitgetOrderKind::Spot, "a");
  rest(BitgetOrderKind::SpotPlan, "b");
  refresh();
  ASSERT_EQ(orders->spotOpenOrderRows().size(), 2u);
  struct Case {
    const char* label;
    QString path;
    HttpAnswer answer;
  };
  const Case cases[] = {
      {"plan list 503", QStringLiteral("/api/v2/spot/trade/current-plan-order"), HttpAnswer::of(503)},
      {"open list dropped", QStringLiteral("/api/v2/spot/trade/unfilled-orders"), HttpAnswer::dropped()},
      {"open list malformed", QStringLiteral("/api/v2/spot/trade/unfilled-orders"), HttpAnswer::malformed()},
      {"refused", QStringLiteral("/api/v2/spot/trade/unfilled-orders"),
       test::BitgetImitation::error(400, QStringLiteral("40014"), QStringLiteral("Incorrect permissions"))},
  };
  for (const Case& c : cases) {
    imitation.failNext(c.path, c.answer, 4);
    refresh();
    EXPECT_EQ(orders->spotOpenOrderRows().size(), 2u) << c.label;
    imitation.failNext(c.path, c.answer, 0);
  }
}

TEST_F(BitgetSpotListTest, ACancelReplaceRefreshesTheOpenOrdersWhateverItsAnswer) {
  const QString oldId = rest(BitgetOrderKind::Spot, "a")->orderId;
  refresh();
  BitgetSpotAdapter adapter([](const QString&) { return std::optional<Value>(); });
  for (const char* orderId : {"404", "self"}) {
    const int before = verifiedCalls(QStringLiteral("/api/v2/spot/trade/unfilled-orders"));
    BitgetSpotAdapter::CancelReplace replace;
    replace.symbol = QStringLiteral("BTCUSDT");
    replace.orderId = QString::fromLatin1(orderId) == u"self" ? oldId : QString::fromLatin1(orderId);
    replace.price = 61000;
    replace.quantity = 0.01;
    run(adapter.cancelReplaceSpotOpenOrderPresetTpSl(account, replace));
    test::pumpPending();
    run(orders->refreshOrdersForAccount(account, false, RefreshOptions{.includeHistory = false}));
    EXPECT_GE(verifiedCalls(QStringLiteral("/api/v2/spot/trade/unfilled-orders")) - before, 2) << orderId;
  }
  const std::vector<Value> rows = orders->spotOpenOrderRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().value(QStringLiteral("price")).toDouble(), 61000);
}

}  // namespace
}  // namespace kw
