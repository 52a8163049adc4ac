#include "live_gateway_fixture.h"

#include "support/loopback.h"

namespace kw {
namespace {

using runtime::OrderMarketType;
using test::jv;
using test::LiveGatewayTest;
using test::RecordingGatewayServices;
using test::rowsOf;

// Two mounts whose ids end in the same eight letters and digits share the
// client-id prefix "zqb_rategy01_"; the stored rows tell them apart.
const QString kMountA = QStringLiteral("team-a-strategy01");
const QString kMountB = QStringLiteral("team-b-strategy01");

class LiveGatewayCancelTest : public LiveGatewayTest {
 protected:
  void SetUp() override {
    LiveGatewayTest::SetUp();
    storeRecord("zqb_rategy01_b_1", kMountB, "B-1");
    storeRecord("zqb_rategy01_a_1", kMountA, "A-1");
    services->futuresOrders = rowsOf(R"([
        {"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","orderId":"1","clientOrderId":"zqb_rategy01_a_1"},
        {"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","orderId":"2","clientOrderId":"zqb_rategy01_b_1"},
        {"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","orderId":"3"},
        {"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","orderId":"4","clientOrderId":"web_manual_1"},
        {"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","orderId":"5","clientOrderId":"zqb_rategy01_x",
         "extra":{"mountId":"team-b-strategy01"}},
        {"accountKey":"BINANCE:id:1","rawSymbol":"BTC-USDT-SWAP","symbol":"x","orderId":"6","mountId":"team-a-strategy01"},
        {"accountKey":"id:1","platform":"binance","symbol":"BTCUSDT","orderId":"7","clientOrderId":"jv_rategy01_old"},
        {"accountKey":"BINANCE:id:2","symbol":"BTCUSDT","orderId":"8","mountId":"team-a-strategy01"},
        {"accountKey":"BINANCE:id:1","symbol":"ETHUSDT","orderId":"9","mountId":"team-a-strategy01"},
        {"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","orderId":"10","clientOrderId":"ZQB_RATEGY01_C_1",
         "blueprintMountId":" "}])");
  }
  QStringList cancelledIds() const {
    QStringList ids;
    for (const auto& call : services->calls) ids << call.row.value("orderId").toString();
    return ids;
  }
};

TEST_F(LiveGatewayCancelTest, CancelAllTouchesOnlyTheMountsOwnOrders) {
  // 1: A's stored row; 2: B's row; 3: no ids; 4: a manual id;
  // 5: B by its extra; 6: A by name; 7: the legacy prefix under another key
  // form of the account, no row; 8: another account; 9: another symbol;
  // 10: A's prefix in capitals, no row.
  const auto result = test::awaitSync(
      gateway.cancelAllLiveOrders({.context = context(OrderMarketType::futures, kMountA), .intentId = "ca", .symbol = "btcusdt"}));
  EXPECT_EQ(cancelledIds(), (QStringList{"1", "6", "7", "10"}));
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.status, QStringLiteral("LIVE_CANCELLED"));
  EXPECT_EQ(result.reason, QStringLiteral("Submitted 4 cancel requests."));
  EXPECT_EQ(result.raw, jv(R"({"total":4,"success":4})"));
  const Value row = services->calls.at(1).row;
  EXPECT_EQ(row.value("rawSymbol"), Value("BTC-USDT-SWAP"));
  EXPECT_EQ(row.value("symbol"), Value("BTCUSDT"));
  EXPECT_EQ(row.value("platform"), Value("BINANCE"));
  EXPECT_EQ(row.value("disableGroupedCancel"), Value(true));
  EXPECT_EQ(row.value("extra"), jv(R"({"source":"blueprint","intentId":"ca","mountId":"team-a-strategy01","runtimeMode":"live"})"));
  for (const auto& call : services->calls) EXPECT_EQ(call.operation, QStringLiteral("cancelFutures"));
  // Its own row took the cancel; the other mount's row is untouched.
  const ValueList a = records(kMountA);
  EXPECT_EQ(a.size(), 3);  // the stored row and the two unrecorded prefix orders
  for (const Value& r : a) EXPECT_EQ(r.value("status"), Value("LIVE_CANCELLED")) << r.debugString().toStdString();
  EXPECT_EQ(records(kMountB).at(0).value("status"), Value("LIVE_ACCEPTED"));
}

TEST_F(LiveGatewayCancelTest, CancelAllReportsPartialFailuresAndStopsAtAnException) {
  services->script.assign({RecordingGatewayServices::accepted("{}", "first"), RecordingGatewayServices::failed("Order not found"),
                           RecordingGatewayServices::accepted("{}", "third"), RecordingGatewayServices::accepted()});
  const auto partial =
      test::awaitSync(gateway.cancelAllLiveOrders({.context = context(OrderMarketType::futures, kMountA), .symbol = "BTCUSDT"}));
  EXPECT_EQ(cancelledIds().size(), 4);
  EXPECT_FALSE(partial.accepted);
  EXPECT_EQ(partial.reason, QStringLiteral("Cancel all partially failed: 3/4, Order not found"));
  EXPECT_EQ(partial.requestId, QStringLiteral("first"));
  EXPECT_EQ(partial.raw, jv(R"({"total":4,"success":3,"errors":["Order not found"]})"));

  services->calls.clear();
  services->script.assign({RecordingGatewayServices::accepted("{}", " r1 "), RecordingGatewayServices::throws("gone")});
  const auto stopped =
      test::awaitSync(gateway.cancelAllLiveOrders({.context = context(OrderMarketType::futures, kMountA), .symbol = "BTCUSDT"}));
  EXPECT_EQ(cancelledIds(), (QStringList{"1", "6"}));  // the orders after the failing one stay open
  EXPECT_EQ(stopped.status, QStringLiteral("LIVE_REJECTED"));
  EXPECT_EQ(stopped.reason, QStringLiteral("Cancel exception: gone"));
  EXPECT_EQ(stopped.requestId, QStringLiteral("r1"));
  EXPECT_TRUE(stopped.raw.isNull());

  services->calls.clear();
  const auto none = test::awaitSync(
      gateway.cancelAllLiveOrders({.context = context(OrderMarketType::spot, kMountA), .symbol = "BTCUSDT"}));
  EXPECT_TRUE(none.accepted);
  EXPECT_EQ(none.status, QStringLiteral("LIVE_SKIPPED"));
  EXPECT_EQ(none.reason, tr("runtime_gateway_no_cancelable_order"));
  EXPECT_TRUE(services->calls.empty());
}

TEST_F(LiveGatewayCancelTest, CancelAllWorksThroughTheOrdersItFoundFirst) {
  services->hold = true;
  auto pending = gateway.cancelAllLiveOrders(
      {.context = context(OrderMarketType::futures, kMountA), .intentId = "ca", .symbol = "BTCUSDT"});
  // The ownership look-ups answer from the database worker.
  ASSERT_TRUE(test::pumpUntil([&] { return services->heldCount() == 1u; }));
  // An order of the mount that arrives meanwhile is not in this cancel-all.
  services->futuresOrders.push_back(jv(R"({"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","orderId":"11",
                                           "mountId":"team-a-strategy01"})"));
  services->hold = false;
  services->release();
  const auto result = test::awaitSync(std::move(pending));
  EXPECT_EQ(result.raw, jv(R"({"total":4,"success":4})"));
  EXPECT_EQ(cancelledIds(), (QStringList{"1", "6", "7", "10"}));
}

TEST_F(LiveGatewayCancelTest, OwnershipDecidesTheSingleCancel) {
  const struct {
    const char* name;
    runtime::LiveOrderCancel cancel;
    bool sent;
  } cases[] = {
      {"its own stored order", {.clientOrderId = "zqb_rategy01_a_1"}, true},
      {"its own order by exchange id", {.orderId = "1"}, true},
      {"another mount sharing the tail", {.clientOrderId = "zqb_rategy01_b_1"}, false},
      {"another mount by its row's extra", {.orderId = "5"}, false},
      {"a manual order", {.orderId = "4"}, false},
      {"an order without ids", {.orderId = "3"}, false},
      {"an unknown order named by another mount's id", {.orderId = "B-1"}, false},
      {"an unknown order with the mount's prefix", {.clientOrderId = "zqb_rategy01_gone"}, true},
      {"an unknown order with no client id", {.orderId = "404"}, false},
      {"an empty mount id", {.clientOrderId = "zqb_rategy01_a_1"}, false},
  };
  for (const auto& c : cases) {
    services->calls.clear();
    runtime::LiveOrderCancel cancel = c.cancel;
    cancel.context = context(OrderMarketType::futures, QByteArray(c.name) == "an empty mount id" ? QString() : kMountA);
    cancel.symbol = QStringLiteral("BTCUSDT");
    const auto result = test::awaitSync(gateway.cancelLiveOrder(cancel));
    EXPECT_EQ(services->calls.size(), c.sent ? 1u : 0u) << c.name;
    EXPECT_EQ(result.accepted, c.sent) << c.name;
    if (!c.sent) {
      EXPECT_EQ(result.reason, tr(QByteArray(c.name) == "an empty mount id"
                                      ? "blueprint_runtime_live_rejected_cancel_without_mount"
                                      : "runtime_gateway_cancel_order_not_owned"))
          << c.name;
    }
  }
  EXPECT_EQ(records(kMountA).at(0).value("status"), Value("LIVE_CANCELLED"));
  EXPECT_EQ(records(kMountB).at(0).value("status"), Value("LIVE_ACCEPTED"));
  EXPECT_EQ(tr("blueprint_runtime_live_rejected_cancel_without_mount").isEmpty(), false);
}

TEST_F(LiveGatewayCancelTest, ASingleCancelSendsOnlyTheGivenIdentifiers) {
  services->futuresOrders = rowsOf(
      R"([{"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","algoId":"77","mountId":"team-a-strategy01"}])");
  const auto result = test::awaitSync(gateway.cancelLiveOrder(
      {.algoId = " 77 ", .context = context(OrderMarketType::futures, kMountA), .intentId = "c1", .symbol = "btc-usdt"}));
  EXPECT_EQ(result.status, QStringLiteral("LIVE_CANCELLED"));
  EXPECT_EQ(result.reason, tr("runtime_gateway_cancel_request_accepted"));
  ASSERT_EQ(services->calls.size(), 1u);
  EXPECT_EQ(services->calls[0].row, jv(R"({"algoId":"77","platform":"BINANCE","accountKey":"BINANCE:id:1",
      "symbol":"BTCUSDT","rawSymbol":"BTCUSDT","mountId":"team-a-strategy01","disableGroupedCancel":true,
      "extra":{"source":"blueprint","intentId":"c1","mountId":"team-a-strategy01","runtimeMode":"live"}})"));
  EXPECT_TRUE(services->recordWrites.empty());  // no client order id, no record
  const auto missing = test::awaitSync(gateway.cancelLiveOrder(
      {.algoId = " ", .clientOrderId = "\t", .context = context(OrderMarketType::futures, kMountA), .orderId = " "}));
  EXPECT_EQ(missing.reason, tr("runtime_gateway_missing_cancel_order_identifier"));
  EXPECT_EQ(services->calls.size(), 1u);
}

}  // namespace
}  // namespace kw
