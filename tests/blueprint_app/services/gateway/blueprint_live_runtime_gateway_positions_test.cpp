/*
 * Drives futures closes and take-profit/stop-loss updates through the live gateway, with recording
 * services in place of the order service. A test fills the cached positions and, where it matters,
 * the scripted answers, then runs the gateway call to its end with awaitSync. It afterwards checks
 * the result, the request kept in services->calls, the position cache and the order records. The
 * fake services are shared through the fixture, so calls have to be cleared between passes before
 * the first one is read.
 */
#include "live_gateway_fixture.h"

namespace kw {
namespace {

using runtime::OrderMarketType;
using test::jv;
using test::LiveGatewayTest;
using test::RecordingGatewayServices;
using test::rowsOf;

// close() and sent() work as a pair: the first runs one close on an emptied call list, the second
// reads the request that close produced.
class LiveGatewayCloseTest : public LiveGatewayTest {
 protected:
  // The platform goes into both the context and the only account row, so the two agree. The symbol
  // is passed as BTC-USDT-SWAP while the cached rows say BTCUSDT, so a close finds its row only if
  // the gateway brings both to one form. The reference price of 99.0 comes back as the price in
  // the order record.
  runtime::BlueprintRuntimeLiveOrderResult close(const char* side = "SELL", const char* platform = "BINANCE") {
    auto ctx = context();
    ctx.platform = QString::fromLatin1(platform);
    // The joined QByteArray is a temporary that lives until the end of this statement, so the
    // pointer from constData() is still valid while rowsOf reads it.
    services->accountRows = rowsOf(
        (QByteArray(R"([{"id":1,"platform":")") + platform + R"(","name":"main","status":1}])").constData());
    services->calls.clear();
    return test::awaitSync(gateway.closeLivePosition(
        {.closingSide = side, .context = ctx, .intentId = "close-1", .symbol = "BTC-USDT-SWAP", .referencePrice = 99.0}));
  }
  // Valid only after a close that reached the order service; a skipped close leaves the call list
  // empty.
  const OrderService::FuturesPositionClose& sent() const { return services->calls.at(0).close; }
};

// An explicit mark or unit decides before the size does: on HTX a bare 3 counts as contracts and a
// bare 0.5 does not, yet 3 with the unit coin stays in coins and 0.5 with the mark is in
// contracts. HUOBI gets the same HTX mark, and the unit " Contract " matches despite its blanks
// and capital. A bare 3 on Binance is not in contracts.
TEST_F(LiveGatewayCloseTest, ContractQuantitiesByTheirMarkOrUnitAndOnHtxBySize) {
  const struct {
    const char* name;
    const char* platform;
    const char* row;
    bool inContracts;
    bool htxMark;
  } cases[] = {
      {"HTX, 3 with no unit", "HTX", R"({"qty":3})", true, true},
      {"HTX, 0.5 with no unit", "HTX", R"({"qty":0.5})", false, false},
      {"HTX, a coin unit", "HTX", R"({"qty":3,"qtyUnit":"coin"})", false, false},
      {"HTX, 0.5 marked in contracts", "HUOBI", R"({"qty":0.5,"htxQuantityInContract":true})", true, true},
      {"OKX row marked in contracts", "OKX", R"({"qty":2,"quantityInContract":true})", true, false},
      {"a contract unit", "BINANCE", R"({"qty":2,"qtyUnit":" Contract "})", true, false},
      {"Binance, 3 with no unit", "BINANCE", R"({"qty":3})", false, false},
  };
  for (const auto& c : cases) {
    Value row = jv(c.row);
    // The table holds only the fields that decide the unit; the account and symbol added here let
    // the close find the row.
    row.insert("accountKey", kAccount);
    row.insert("symbol", "BTCUSDT");
    services->positions = {row};
    const auto result = close("SELL", c.platform);
    ASSERT_EQ(result.status, QStringLiteral("LIVE_ACCEPTED")) << c.name;
    EXPECT_EQ(sent().quantityInContract, c.inContracts) << c.name;
    // When a mark does not apply, the expected value is null and not false.
    EXPECT_EQ(sent().extra.value("quantityInContract"), c.inContracts ? Value(true) : Value()) << c.name;
    EXPECT_EQ(sent().extra.value("htxQuantityInContract"), c.htxMark ? Value(true) : Value()) << c.name;
  }
}

TEST_F(LiveGatewayCloseTest, AnAcceptedCloseIsRecordedAndClearsOnlyItsSide) {
  // Three rows that differ in one respect each: the long to close, a short of the same account,
  // and a long of another account. Only the first may go.
  services->positions = rowsOf(R"([
      {"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","qty":1.5,"side":"buy","positionSide":"LONG"},
      {"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","qty":-2,"side":"SELL","positionSide":"SHORT"},
      {"accountKey":"BINANCE:id:2","symbol":"BTCUSDT","qty":1,"side":"BUY","positionSide":"LONG"}])");
  services->script.assign({RecordingGatewayServices::accepted(R"({"orderId":"c-1"})", "req-c")});
  const auto result = close("SELL");
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.reason, tr("runtime_gateway_close_request_accepted"));
  // The closing side SELL selects the long, but the request carries the side of the position
  // itself, so BUY is expected here.
  EXPECT_EQ(sent().side, QStringLiteral("BUY"));
  EXPECT_EQ(sent().positionSide, QStringLiteral("LONG"));
  EXPECT_EQ(sent().quantity, 1.5);
  EXPECT_TRUE(sent().closeAll);
  EXPECT_EQ(sent().mode, QStringLiteral("USDT"));
  EXPECT_EQ(sent().symbol, QStringLiteral("BTCUSDT"));
  // The whole map is compared, so an additional key, such as a contract mark on this unmarked row,
  // fails the test.
  EXPECT_EQ(sent().extra, jv(R"({"source":"blueprint","intentId":"close-1","mountId":"mount-2024-abc_XYZ",
                                 "runtimeMode":"live","closeAll":true})"));
  ASSERT_TRUE(sent().clientOrderId.has_value());
  EXPECT_TRUE(sent().clientOrderId->startsWith("zqb_24abcxyz_"));
  EXPECT_EQ(services->positions.size(), 2u);
  // The short moves up to index 0 once the long before it is gone.
  EXPECT_EQ(services->positions[0].value("positionSide"), Value("SHORT"));
  EXPECT_EQ(services->positionWrites, 1);
  ASSERT_EQ(services->closeMarks.size(), 1u);
  // The mark has the side as lower-case buy, while the request above has BUY.
  EXPECT_EQ(services->closeMarks[0], (QStringList{kAccount, "LONG", "buy", "BTCUSDT"}));
  const ValueList rows = records();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("orderType"), Value("close_position"));
  EXPECT_EQ(rows[0].value("status"), Value("LIVE_ACCEPTED"));
  EXPECT_EQ(rows[0].value("side"), Value("BUY"));
  EXPECT_EQ(rows[0].value("quantity"), Value(1.5));
  EXPECT_EQ(rows[0].value("price"), Value(99.0));
  EXPECT_EQ(rows[0].value("exchangeOrderId"), Value("c-1"));
}

// An exchange that says there is nothing to close shows that the cached row is stale, so the row
// is dropped although the close is still reported as rejected. Any of three signs is enough: the
// English text, the code in the raw answer with an empty message, or the Chinese text. A margin
// refusal says nothing about the position, so both rows stay.
TEST_F(LiveGatewayCloseTest, RejectionsClearTheRowOnlyWhenTheExchangeHoldsNoPosition) {
  const struct {
    const char* name;
    std::function<OrderResult()> answer;
    bool cleared;
  } cases[] = {
      {"insufficient open positions", RecordingGatewayServices::failed("Insufficient open positions"), true},
      {"code 1048 in the raw answer", RecordingGatewayServices::failed("", "x", R"({"code":1048,"msg":"x"})"), true},
      {"Chinese text", RecordingGatewayServices::failed("当前无持仓可平"), true},
      {"another refusal", RecordingGatewayServices::failed("Margin is insufficient"), false},
  };
  for (const auto& c : cases) {
    // A one-way row without a side goes only when it is the very row closed.
    services->positions = rowsOf(R"([{"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","qty":1},
                                      {"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","qty":0.2,"mark":1}])");
    // Rows and answer are set anew in each pass, because a cleared case leaves one row fewer.
    services->script.assign({c.answer});
    const auto result = close("");
    EXPECT_EQ(result.status, QStringLiteral("LIVE_REJECTED")) << c.name;
    EXPECT_FALSE(result.accepted) << c.name;
    EXPECT_EQ(services->positions.size(), c.cleared ? 1u : 2u) << c.name;
    if (c.cleared) {
      EXPECT_EQ(services->positions[0].value("mark"), Value(1)) << c.name;
    }
  }
  // The code is also found inside the message text of the raw answer, with no separate error text
  // given.
  EXPECT_EQ(BlueprintLiveRuntimeGateway::isNoOpenPositionCloseRejection(jv(R"({"msg":"Code: 1048"})"), ""), true);
}

// A row with quantity 0 counts as no position. Both outcomes are skips, not rejections, and leave
// neither a call nor a record.
TEST_F(LiveGatewayCloseTest, NothingToCloseOrTheWrongMarket) {
  services->positions = rowsOf(R"([{"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","qty":0,"side":"BUY"}])");
  const auto none = close();
  EXPECT_EQ(none.status, QStringLiteral("LIVE_SKIPPED"));
  EXPECT_EQ(none.reason, QStringLiteral("No open position to close."));
  // The cached row is still empty here, yet the reason names the market, so the market check comes
  // before the position lookup.
  const auto spot = test::awaitSync(gateway.closeLivePosition({.context = context(OrderMarketType::spot), .symbol = "BTCUSDT"}));
  EXPECT_EQ(spot.status, QStringLiteral("LIVE_SKIPPED"));
  EXPECT_EQ(spot.reason, tr("runtime_gateway_close_position_only_supports_futures"));
  EXPECT_TRUE(services->calls.empty());
  EXPECT_TRUE(services->recordWrites.empty());
}

// A price of 0 is treated like an absent one: 0 with a stop-loss of 95 sends only the stop-loss,
// while 0 with 0 is rejected for want of a price. A symbol without a position is skipped.
TEST_F(LiveGatewayTest, TpSlPricesSidesAndRefusals) {
  services->positions = rowsOf(R"([{"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","qty":1,"posSide":"long"}])");
  const struct {
    const char* name;
    std::optional<double> takeProfit;
    std::optional<double> stopLoss;
    const char* positionSide;
    const char* symbol;
    const char* wantStatus;
    QString wantReason;
  } cases[] = {
      {"a zero take-profit is none", 0.0, 95.0, "", "BTCUSDT", "LIVE_TPSL_UPDATED",
       tr("runtime_gateway_tpsl_request_accepted")},
      {"the argument's side wins", 120.0, std::nullopt, "SHORT", "btc-usdt", "LIVE_TPSL_UPDATED",
       tr("runtime_gateway_tpsl_request_accepted")},
      {"both zero", 0.0, 0.0, "", "BTCUSDT", "LIVE_REJECTED", tr("runtime_gateway_missing_tpsl_price")},
      {"both absent", std::nullopt, std::nullopt, "", "BTCUSDT", "LIVE_REJECTED",
       tr("runtime_gateway_missing_tpsl_price")},
      {"no position", 120.0, std::nullopt, "", "ETHUSDT", "LIVE_SKIPPED", "No open position to close."},
  };
  for (const auto& c : cases) {
    services->calls.clear();
    const auto result = test::awaitSync(gateway.updateLivePositionTpSl({.context = context(),
                                                                        .positionSide = c.positionSide,
                                                                        .stopLossPrice = c.stopLoss,
                                                                        .symbol = c.symbol,
                                                                        .takeProfitPrice = c.takeProfit}));
    EXPECT_EQ(result.status, QString::fromLatin1(c.wantStatus)) << c.name;
    EXPECT_EQ(result.reason, c.wantReason) << c.name;
    // Rejected and skipped cases must stop before the order service.
    if (QByteArray(c.wantStatus) != "LIVE_TPSL_UPDATED") {
      EXPECT_TRUE(services->calls.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(services->calls.size(), 1u) << c.name;
    const auto& call = services->calls[0];
    // A take-profit of 0.0 must arrive as nullopt, and 120.0 unchanged.
    EXPECT_EQ(call.takeProfit, c.takeProfit && *c.takeProfit > 0 ? c.takeProfit : std::nullopt) << c.name;
    EXPECT_EQ(call.stopLoss, c.stopLoss) << c.name;
    // An empty argument falls back to the row's posSide in its own spelling, long; SHORT is passed
    // on as given.
    EXPECT_EQ(call.positionSide, QByteArray(c.positionSide).isEmpty() ? QStringLiteral("long")
                                                                      : QString::fromLatin1(c.positionSide))
        << c.name;
    // The long row is found even when the argument says SHORT, so the argument changes the side
    // sent but does not filter the lookup.
    EXPECT_EQ(call.row.value("posSide"), Value("long"));
  }
  // A refusal with an empty text takes the translated general reason.
  services->script.assign({RecordingGatewayServices::failed("")});
  const auto refused = test::awaitSync(
      gateway.updateLivePositionTpSl({.context = context(), .symbol = "BTCUSDT", .takeProfitPrice = 120.0}));
  EXPECT_EQ(refused.reason, tr("runtime_gateway_tpsl_request_rejected"));
  EXPECT_EQ(refused.requestId, QStringLiteral("exchange-rejected"));
  // Position and price are both present, so only the spot market can cause this skip.
  const auto spot = test::awaitSync(gateway.updateLivePositionTpSl(
      {.context = context(OrderMarketType::spot), .symbol = "BTCUSDT", .takeProfitPrice = 120.0}));
  EXPECT_EQ(spot.status, QStringLiteral("LIVE_SKIPPED"));
  EXPECT_EQ(spot.reason, tr("runtime_gateway_tpsl_only_supports_futures"));
  EXPECT_TRUE(services->recordWrites.empty());  // TP/SL updates keep no record
}

}  // namespace
}  // namespace kw
