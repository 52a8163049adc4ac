// The positions panel's take-profit and stop-loss edit on a Bitget account
// end to end: the real order service, the Bitget futures adapter and
// BitGetService against the loopback Bitget imitation and its order book.
#include "exchanges/bitget/modify/bitget_modify_fixture.h"
#include "trading/use_cases/futures_position_tp_sl_modify_use_case.h"
#include "trading/use_cases/position_use_case_panels.h"

namespace kw {
namespace {

using test::BitgetOrderKind;

class PositionTpSlBitgetTest : public test::TradeLineBitgetTest {
 protected:
  void SetUp() override {
    TradeLineBitgetTest::SetUp();
    test::putUseCaseAudio(panel.calls);
  }
  void TearDown() override {
    // A replaced leg's cancel checks in the background, half a second apart,
    // that the exchange no longer holds it: those checks end with the test.
    test::settleOnManualTime(time, [&] { return time.pendingCount() == 0; }, 500, 20,
                             [&] { return http->requestsInFlight() > 0; });
    ServiceRegistry::instance().remove<AudioService>(QString(), true);
    TradeLineBitgetTest::TearDown();
  }

  // A long position of 1 BTC at 100, as the panel holds it, with the legs
  // it shows.
  static Value longPosition(double tp = 0, double sl = 0) {
    return Value::object({{QStringLiteral("accountKey"), test::kBitgetMoveAccount},
                          {QStringLiteral("platform"), QStringLiteral("Bitget")},
                          {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                          {QStringLiteral("side"), QStringLiteral("BUY")},
                          {QStringLiteral("positionSide"), QStringLiteral("LONG")},
                          {QStringLiteral("productType"), kFuturesProduct},
                          {QStringLiteral("marginCoin"), QStringLiteral("USDT")},
                          {QStringLiteral("qty"), 1},
                          {QStringLiteral("openAvgPrice"), 100},
                          {QStringLiteral("currentPrice"), 100},
                          {QStringLiteral("tp"), tp},
                          {QStringLiteral("sl"), sl}});
  }
  bool changeTpSl(FuturesPositionTpSlModifyIntent intent) {
    FuturesPositionTpSlModifyUseCase useCase(*service);
    return run(useCase.execute(std::move(intent), panel.tpSl()));
  }
  // "planType@trigger" of each live TP/SL order the exchange holds.
  QStringList liveLegs() {
    QStringList out;
    for (const test::BitgetOrder& order : book().orders(test::kBitgetMoveKey, BitgetOrderKind::FuturesPlan)) {
      if (order.state != u"live") continue;
      out << order.fields.value(QStringLiteral("planType")).toString() + u'@' +
                 order.fields.value(QStringLiteral("triggerPrice")).toString();
    }
    out.sort();
    return out;
  }
  // The position with a take profit at 120 and a stop loss at 90 on the
  // exchange, placed through the edit.
  Value protectedPosition() {
    EXPECT_TRUE(changeTpSl({longPosition(), 120.0, 90.0}));
    EXPECT_EQ(liveLegs(), (QStringList{"loss_plan@90", "profit_plan@120"}));
    panel.calls.clear();
    return longPosition(120, 90);
  }

  test::RecordingPanel panel;
};

// The order service's list does not show the legs yet: the change reads
// them from Bitget and replaces the take profit, never doubling it.
TEST_F(PositionTpSlBitgetTest, AStaleListNeverGivesThePositionASecondTakeProfit) {
  const Value row = protectedPosition();
  service->futuresOpenOrders.assign({});

  ASSERT_TRUE(changeTpSl({row, 130.0, std::nullopt}));
  EXPECT_EQ(liveLegs(), (QStringList{"loss_plan@90", "profit_plan@130"}));
}

// Bitget refuses the new take profit: the position keeps both old legs.
TEST_F(PositionTpSlBitgetTest, ARefusedNewTakeProfitLeavesTheOldLegs) {
  const Value row = protectedPosition();
  imitation.failNext(QStringLiteral("/api/v2/mix/order/place-tpsl-order"),
                     test::BitgetImitation::error(400, QStringLiteral("43011"),
                                                  QStringLiteral("The trigger price is invalid")));

  EXPECT_FALSE(changeTpSl({row, 130.0, 85.0}));
  EXPECT_EQ(liveLegs(), (QStringList{"loss_plan@90", "profit_plan@120"}));
  ASSERT_EQ(panel.calls.size(), 4) << panel.calls.join(u'\n').toStdString();
  EXPECT_EQ(panel.calls[2], QStringLiteral("error"));
  EXPECT_TRUE(panel.calls[3].contains(QStringLiteral("The trigger price is invalid"))) << panel.calls[3].toStdString();
}

}  // namespace
}  // namespace kw
