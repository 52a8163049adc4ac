// The positions panel's take-profit and stop-loss edit on an HTX account
// end to end: the real order service, the HTX swap adapter and service
// against the loopback HTX imitation and its swap book.
#include "exchanges/htx/modify/htx_trade_line_fixture.h"
#include "trading/use_cases/futures_position_tp_sl_modify_use_case.h"
#include "trading/use_cases/position_use_case_panels.h"

namespace kw {
namespace {

class PositionTpSlHtxTest : public test::HtxMoveTest {
 protected:
  void SetUp() override {
    HtxMoveTest::SetUp();
    test::putUseCaseAudio(panel.calls);
  }
  void TearDown() override {
    ServiceRegistry::instance().remove<AudioService>(QString(), true);
    HtxMoveTest::TearDown();
  }

  // A long position of 5 contracts with a take profit at 120 and a stop
  // loss at 90 on the exchange, listed; the row as the panel holds it.
  Value protectedPosition() {
    place("tpsl", R"({"contract_code":"BTC-USDT","direction":"sell","volume":5,"tp_trigger_price":120,"tp_order_price_type":"optimal_5"})");
    place("tpsl", R"({"contract_code":"BTC-USDT","direction":"sell","volume":5,"sl_trigger_price":90,"sl_order_price_type":"optimal_5"})");
    refresh();
    Value row = positionRow("LONG", 5, 120, 90);
    row.insert(QStringLiteral("tp"), 120);
    row.insert(QStringLiteral("sl"), 90);
    return row;
  }
  bool changeTpSl(FuturesPositionTpSlModifyIntent intent) {
    FuturesPositionTpSlModifyUseCase useCase(*service);
    return run(useCase.execute(std::move(intent), panel.tpSl()));
  }
  // "tp@trigger" or "sl@trigger" of each TP/SL order the exchange holds.
  QStringList liveLegs() const {
    QStringList out;
    for (const test::HtxImitationOrders::SwapOrder& order : swapBook()) {
      if (order.kind != u"tpsl" || (order.status != 2 && order.status != 3)) continue;
      const bool tp = order.data.contains(QStringLiteral("tp_trigger_price"));
      out << (tp ? QStringLiteral("tp@") : QStringLiteral("sl@")) +
                 QString::number(order.data.value(tp ? QStringLiteral("tp_trigger_price")
                                                     : QStringLiteral("sl_trigger_price"))
                                     .toVariant()
                                     .toDouble());
    }
    out.sort();
    return out;
  }

  test::RecordingPanel panel;
};

TEST_F(PositionTpSlHtxTest, ANewTakeProfitStandsBeforeTheOldOneGoes) {
  const Value row = protectedPosition();
  ASSERT_TRUE(changeTpSl({row, 130.0, std::nullopt})) << panel.calls.join(u'\n').toStdString();
  EXPECT_EQ(liveLegs(), (QStringList{"sl@90", "tp@130"}));
}

// HTX refuses the new take profit: the position keeps both old legs.
TEST_F(PositionTpSlHtxTest, ARefusedNewTakeProfitLeavesTheOldLegs) {
  const Value row = protectedPosition();
  book.refuseNextPlacements(2, 1047, QStringLiteral("Insufficient margin available."));

  EXPECT_FALSE(changeTpSl({row, 130.0, 85.0}));
  EXPECT_EQ(liveLegs(), (QStringList{"sl@90", "tp@120"}));
  ASSERT_EQ(panel.calls.size(), 4) << panel.calls.join(u'\n').toStdString();
  EXPECT_EQ(panel.calls[2], QStringLiteral("error"));
}

}  // namespace
}  // namespace kw
