#include "exchanges/bitget/spot/bitget_order_numbers.h"
#include "exchanges/bitget/spot/bitget_spot_adapter.h"
#include "exchanges/bitget/spot/bitget_spot_orders.h"

#include "common/i18n/translation.h"
#include "exchanges/bitget/bitget_order_test.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/order/order_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

using test::BitgetOrderKind;
using test::HttpAnswer;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

const QString kPlace = bitget::kSpotPlacePath;
const QString kPlacePlan = bitget::kSpotPlacePlanPath;

// BTCUSDT as the catalog holds it: 4 size decimals, 2 price decimals, 2
// quote decimals, at least 0.0001.
Value btcRow() {
  return jsonValue(R"({"symbol":"BTCUSDT","extra":{"volumePlace":"4","pricePlace":"2","quotePrecision":2,"minTradeNum":"0.0001"}})");
}

OrderRequest spot(OrderTypeKind type, OrderSide side, double quantity) {
  OrderRequest r;
  r.platform = QStringLiteral("Bitget");
  r.symbol = QStringLiteral("BTCUSDT");
  r.marketType = OrderMarketType::spot;
  r.type = type;
  r.side = side;
  r.quantity = quantity;
  return r;
}

TEST(BitgetSpotNumbers, TextAndDecimals) {
  const std::pair<double, const char*> texts[] = {
      {100.0, "100"},  {0.00012, "0.00012"}, {1e-7, "0.0000001"}, {std::numeric_limits<double>::quiet_NaN(), "0"},
      {25.12, "25.12"}, {-0.5, "-0.5"},      {1e6, "1000000"},     {65000.12, "65000.12"}};
  for (const auto& [x, text] : texts) EXPECT_EQ(bitget::formatSpotNumber(x), QString::fromLatin1(text)) << x;
  EXPECT_EQ(bitget::decimalsFromStep(0.001), 3);
  EXPECT_EQ(bitget::decimalsFromStep(0.5), 1);
  EXPECT_EQ(bitget::decimalsFromStep(5), 0);
  EXPECT_EQ(bitget::decimalsFromStep(0), std::nullopt);
}

TEST(BitgetSpotBodies, DocumentedBodiesOfEachOrderKind) {
  struct Case {
    const char* label;
    OrderRequest request;
    const char* path;
    const char* body;  // or the build's refusal
  };
  OrderRequest quoteBuy = spot(OrderTypeKind::market, OrderSide::buy, 0.0004);
  quoteBuy.extra = jsonValue(R"({"normalizedFromQuote":true,"normalizedOriginalQuantity":25.123456789})");
  OrderRequest limitSell = spot(OrderTypeKind::limit, OrderSide::sell, 0.5);
  limitSell.price = 65000.129;
  limitSell.timeInForce = QStringLiteral("IOC");
  limitSell.extra = jsonValue(R"({"tp_trigger_price":"70000"})");
  OrderRequest limitTriggered = limitSell.copyWith({.triggerPrice = 64000.0, .extra = Value::map()});
  OrderRequest stopBuy = quoteBuy.copyWith({.type = OrderTypeKind::marketStopLoss, .triggerPrice = 66000.0});
  stopBuy.extra.insert(QStringLiteral("triggerPriceType"), QStringLiteral("mark"));
  OrderRequest noPrice = spot(OrderTypeKind::limit, OrderSide::buy, 1);
  OrderRequest tiny = spot(OrderTypeKind::market, OrderSide::sell, 0.00001);
  OrderRequest noTrigger = spot(OrderTypeKind::marketStopLoss, OrderSide::sell, 1);
  const Case cases[] = {
      {"base market", spot(OrderTypeKind::market, OrderSide::buy, 0.123456), "/api/v2/spot/trade/place-order",
       R"({"symbol":"BTCUSDT","side":"buy","orderType":"market","size":"0.1234","force":"gtc","clientOid":"c1"})"},
      {"quote market", quoteBuy, "/api/v2/spot/trade/place-order",
       R"({"symbol":"BTCUSDT","side":"buy","orderType":"market","size":"25.12","force":"gtc","clientOid":"c1"})"},
      {"limit", limitSell, "/api/v2/spot/trade/place-order",
       R"({"symbol":"BTCUSDT","side":"sell","orderType":"limit","size":"0.5","force":"ioc","price":"65000.12","presetTakeProfitPrice":"70000","clientOid":"c1"})"},
      {"limit triggered", limitTriggered, "/api/v2/spot/trade/place-plan-order",
       R"({"symbol":"BTCUSDT","side":"sell","triggerPrice":"64000","orderType":"limit","size":"0.5","planType":"amount","triggerType":"fill_price","executePrice":"65000.12","clientOid":"c1"})"},
      {"quote stop", stopBuy, "/api/v2/spot/trade/place-plan-order",
       R"({"symbol":"BTCUSDT","side":"buy","triggerPrice":"66000","orderType":"market","size":"25.12","planType":"total","triggerType":"mark_price","clientOid":"c1"})"},
      {"limit without price", noPrice, "", "bitget_spot_limit_missing_price"},
      {"below the minimum", tiny, "", "bitget_spot_size_invalid"},
      {"stop without trigger", noTrigger, "", "bitget_spot_tpsl_missing_trigger"},
  };
  const std::optional<bitget::SpotSymbolMeta> meta = bitget::spotMetaOfRow(btcRow());
  for (const Case& c : cases) {
    try {
      const bitget::SpotRestOrder order = bitget::buildSpotRestOrder(c.request, meta, QStringLiteral("c1"));
      EXPECT_EQ(order.path, QString::fromLatin1(c.path)) << c.label;
      EXPECT_EQ(json::writeText(order.body), QString::fromUtf8(c.body)) << c.label;
    } catch (const bitget::SpotBuildRefusal& refused) {
      EXPECT_EQ(refused.text(), QString::fromUtf8(c.body)) << c.label;
    }
  }
  // Without a catalog row base sizes and prices go as given and quote
  // amounts are cut to 8 decimals.
  EXPECT_EQ(bitget::quantizeSpotSize(std::nullopt, false, 0.123456789), 0.123456789);
  EXPECT_EQ(bitget::quantizeSpotSize(std::nullopt, true, 0.123456789), 0.12345678);
}

TEST(BitgetSpotBodies, TheSizeLadderFollowsThePrecisionRefusalOnly) {
  bitget::SpotSymbolMeta meta;
  meta.sizeScale = 4;
  const Value scaleRefusal = jsonValue(R"({"code":"40808","msg":"Parameter verification exception size checkScale=2"})");
  EXPECT_EQ(bitget::sizeRetryScales(meta, scaleRefusal), (std::vector<int>{2, 4, 8, 6, 3, 1, 0}));
  EXPECT_TRUE(bitget::sizeRetryScales(meta, jsonValue(R"({"code":"41118","msg":"precision"})")).empty());
  EXPECT_TRUE(bitget::sizeRetryScales(meta, jsonValue(R"({"code":"40808","msg":"insufficient balance"})")).empty());
}

// Placements against the imitation's order book, with the order service
// holding the optimistic rows.
class BitgetSpotPlacementTest : public test::BitgetOrderTest {
 protected:
  void SetUp() override {
    BitgetOrderTest::SetUp();
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    adapter = std::make_unique<BitgetSpotAdapter>([](const QString&) { return std::optional<Value>(btcRow()); });
  }
  void TearDown() override {
    adapter.reset();
    BitgetOrderTest::TearDown();
  }
  OrderResult submit(const OrderRequest& request) { return run(adapter->submitOrder(account, request)); }
  OrderRequest limitBuy(double price = 60000) {
    OrderRequest r = spot(OrderTypeKind::limit, OrderSide::buy, 0.01);
    r.price = price;
    return r;
  }
  std::optional<Value> rowOf(const QString& clientOid) const {
    for (const Value& row : orders->spotOpenOrderRows()) {
      if (row.value(QStringLiteral("clientOrderId")).toString() == clientOid) return row;
    }
    return std::nullopt;
  }
  static QString sentClientOid(const OrderResult& result) {
    const Value raw = result.raw.value_or(Value());
    const Value data = raw.value(QStringLiteral("data"));
    return (data.isMap() ? data : raw).value(QStringLiteral("clientOid")).toString();
  }

  OrderService* orders = nullptr;
  std::unique_ptr<BitgetSpotAdapter> adapter;
};

TEST_F(BitgetSpotPlacementTest, ALostAnswerIsSettledByClientOidAndNeverPlacesTwice) {
  struct Case {
    const char* label;
    std::function<void(test::BitgetImitation&)> fault;
    bool success;
    int held;
  };
  const Case cases[] = {
      {"answered", [](test::BitgetImitation&) {}, true, 1},
      {"placed, answer dropped",
       [](test::BitgetImitation& b) { b.orders().failAfterHandling(kPlace, HttpAnswer::dropped()); }, true, 1},
      {"placed, 503", [](test::BitgetImitation& b) { b.orders().failAfterHandling(kPlace, HttpAnswer::of(503)); }, true,
       1},
      {"placed, malformed", [](test::BitgetImitation& b) { b.orders().failAfterHandling(kPlace, HttpAnswer::malformed()); },
       true, 1},
      // Sent once: a post dropped before it was placed is not sent again.
      {"dropped once, not resent", [](test::BitgetImitation& b) { b.failNext(kPlace, HttpAnswer::dropped()); }, false, 0},
      {"never reached", [](test::BitgetImitation& b) { b.failNext(kPlace, HttpAnswer::dropped(), 8); }, false, 0},
  };
  for (const Case& c : cases) {
    const int before = count(BitgetOrderKind::Spot);
    c.fault(imitation);
    const OrderResult result = submit(limitBuy());
    EXPECT_EQ(result.success, c.success) << c.label;
    EXPECT_EQ(count(BitgetOrderKind::Spot) - before, c.held) << c.label;
    EXPECT_TRUE(result.requestId.startsWith(QStringLiteral("Bitget-spot-"))) << c.label;
    if (c.success) {
      const QString clientOid = sentClientOid(result);
      ASSERT_FALSE(clientOid.isEmpty()) << c.label;
      EXPECT_EQ(lastBody(kPlace).value(QStringLiteral("clientOid")).toString(), clientOid) << c.label;
      const std::optional<Value> row = rowOf(clientOid);
      ASSERT_TRUE(row) << c.label;
      EXPECT_TRUE(row->value(QStringLiteral("__localOptimisticSubmit")).toBool()) << c.label;
    } else {
      EXPECT_EQ(result.message->left(20), tr(QStringLiteral("bitget_order_unconfirmed_not_resent")).left(20)) << c.label;
      imitation.failNext(kPlace, HttpAnswer::dropped(), 0);
    }
  }
}

TEST_F(BitgetSpotPlacementTest, TheCallersClientOidHeldAlreadyIsThatOrder) {
  OrderRequest request = limitBuy();
  request.clientOrderId = QStringLiteral("mine_1");
  ASSERT_TRUE(submit(request).success);
  const OrderResult again = submit(request);
  EXPECT_TRUE(again.success);
  EXPECT_EQ(count(BitgetOrderKind::Spot), 1);
  EXPECT_EQ(sentClientOid(again), QStringLiteral("mine_1"));
}

TEST_F(BitgetSpotPlacementTest, RefusalsRetryOnlyThePrecisionAndReportThePriceBand) {
  imitation.setSpotRules(QStringLiteral("BTCUSDT"), 2, QStringLiteral("70000"));
  OrderRequest fine = limitBuy();
  fine.quantity = 0.1234;
  const OrderResult cut = submit(fine);
  EXPECT_TRUE(cut.success);
  EXPECT_EQ(verifiedCalls(kPlace), 2);
  EXPECT_EQ(lastBody(kPlace).value(QStringLiteral("size")).toString(), QStringLiteral("0.12"));

  const OrderResult band = submit(limitBuy(80000));
  EXPECT_FALSE(band.success);
  EXPECT_TRUE(band.message->startsWith(tr(QStringLiteral("bitget_error"), {{QStringLiteral("detail"), QStringLiteral("41118")}}))) << band.message->toStdString();
  EXPECT_EQ(verifiedCalls(kPlacePlan), 0);
  EXPECT_EQ(count(BitgetOrderKind::Spot), 1);
  EXPECT_EQ(count(BitgetOrderKind::SpotPlan), 0);
  EXPECT_FALSE(rowOf(sentClientOid(band)));
}

TEST_F(BitgetSpotPlacementTest, AScaleThatCutsTheSizeToNothingEndsTheLadder) {
  imitation.setSpotRules(QStringLiteral("ETHUSDT"), 0);
  OrderRequest half = limitBuy();
  half.symbol = QStringLiteral("ETHUSDT");
  half.quantity = 0.5;
  const OrderResult result = submit(half);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, QStringLiteral("Exception: bitget_spot_size_invalid"));
  EXPECT_EQ(verifiedCalls(kPlace), 1);
  EXPECT_EQ(count(BitgetOrderKind::Spot), 0);
}

TEST_F(BitgetSpotPlacementTest, AReloadedCatalogIsReadAgain) {
  ASSERT_TRUE(submit(limitBuy()).success);
  EXPECT_EQ(adapter->cachedSymbolCount(), 1u);
  config->spotSymbolCatalog().assign({btcRow()});
  EXPECT_EQ(adapter->cachedSymbolCount(), 0u);
}

TEST_F(BitgetSpotPlacementTest, RowsForLimitAndPlanOrdersAndOneConvergeRefresh) {
  const OrderResult market = submit(spot(OrderTypeKind::market, OrderSide::buy, 0.01));
  EXPECT_TRUE(market.success);
  EXPECT_FALSE(rowOf(sentClientOid(market)));

  OrderRequest plan = limitBuy();
  plan.triggerPrice = 59000;
  const OrderResult placed = submit(plan);
  ASSERT_TRUE(placed.success);
  EXPECT_EQ(count(BitgetOrderKind::SpotPlan), 1);
  const std::optional<Value> row = rowOf(sentClientOid(placed));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->value(QStringLiteral("isPlan")).toBool());
  EXPECT_EQ(row->value(QStringLiteral("typeLabel")).toString(), tr(QStringLiteral("conditional_limit_order_label")));
  EXPECT_EQ(row->value(QStringLiteral("planType")).toString(), QStringLiteral("amount"));

  const QString refreshLine = QStringLiteral("[Bitget][Spot][open-order][optimistic-submit-refresh]");
  EXPECT_EQ(printed.count(refreshLine), 0);
  time.advance(BitgetSpotAdapter::kConvergeRefreshMs);
  test::pumpPending();
  EXPECT_EQ(printed.count(refreshLine), 1);
}

}  // namespace
}  // namespace kw
