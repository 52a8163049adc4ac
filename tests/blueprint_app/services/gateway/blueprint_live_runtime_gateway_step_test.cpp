// Paper and live steps of the runtime engine through the trading gateway:
// the context the metadata and accounts give, the candles the snapshot
// fetches, and a live order under the mount's client order id.
#include "live_gateway_fixture.h"

#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/runtime/runtime_test_plans.h"

namespace kw {
namespace {

using runtime::keys::contextAccountKey;
using test::eventWire;
using test::jv;
using test::node;
using test::wire;

constexpr qint64 kT0 = 1'700'000'040'000;  // a minute boundary

class LiveGatewayStepTest : public test::LiveGatewayTest {
 protected:
  // On each 1m bar a 200 USDT buy behind a kill switch that never refuses.
  runtime::CompiledBlueprintPtr plan() const {
    return test::compilePlan(test::document(
        {node("bar", "event.on_bar", jv(R"({"timeframe":"1m"})")),
         node("buy", "order.place_market", jv(R"({"side":"buy","qty":200})")),
         node("guard", "risk.kill_switch", jv(R"({"enabled":false})"))},
        {eventWire("e1", "bar", "out", "buy"), wire("w1", "guard", "intent", "buy", "riskInputs")},
        jv(R"({"accountKey":"BINANCE:id:1","mountId":"mount-2024-abc_XYZ","marketType":"futures",
               "symbol":"BTCUSDT","interval":"1m"})")));
  }
  runtime::BlueprintRuntimeExecuteResult step(const QString& mode) {
    return test::awaitSync(engine.executeOnce(plan(), true, mode, jv(R"({"runtime.liveConfirmed":true})"), kT0));
  }

  runtime::BlueprintRuntimeChartStandIn chart;
  runtime::BlueprintRuntimeService engine{gateway, chart, *time};
};

TEST_F(LiveGatewayStepTest, ALiveStepPlacesTheMountsOrderOnItsAccount) {
  const auto result = step(QStringLiteral("live"));
  ASSERT_EQ(result.orderIntents.size(), 1u);
  EXPECT_EQ(result.orderIntents[0].status, QStringLiteral("LIVE_ACCEPTED")) << result.orderIntents[0].reason.toStdString();
  ASSERT_EQ(services->calls.size(), 1u);
  const OrderRequest& order = services->calls[0].request;
  EXPECT_EQ(services->calls[0].accountKey, kAccount);
  ASSERT_TRUE(order.clientOrderId.has_value());
  EXPECT_TRUE(order.clientOrderId->startsWith(QStringLiteral("zqb_24abcxyz_"))) << order.clientOrderId->toStdString();
  EXPECT_EQ(order.quantityUnit, OrderQuantityUnit::quote);
  EXPECT_EQ(order.extra.value("mountId"), Value(kMount));
  EXPECT_EQ(result.nextRuntimeState.value(contextAccountKey), Value(kAccount));
  EXPECT_EQ(result.nextRuntimeState.value(runtime::keys::contextPlatform), Value("BINANCE"));
  // One candle request for the symbol: 200 bars of the step's interval.
  EXPECT_EQ(services->klineCalls, (std::vector<std::pair<QString, int>>{{"BTCUSDT", 200}}));
  const ValueList rows = records();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("status"), Value("LIVE_ACCEPTED"));
  EXPECT_EQ(rows[0].value("intentId"), Value(result.orderIntents[0].intentId));
}

TEST_F(LiveGatewayStepTest, APaperStepReadsTheMarketButSendsNothing) {
  const auto result = step(QStringLiteral("paper"));
  EXPECT_TRUE(services->calls.empty());
  EXPECT_EQ(services->klineCalls.size(), 1u);
  EXPECT_EQ(result.nextRuntimeState.value(runtime::keys::contextMountId), Value(kMount));
  EXPECT_TRUE(records().empty());
}

}  // namespace
}  // namespace kw
