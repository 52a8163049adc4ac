// The positions panel's use cases on a Binance account end to end: the real
// order service, the Binance adapters and the loopback Binance imitation,
// the panel's callbacks, the order mask and the cues recorded.
#include "common/i18n/translation.h"
#include "services/order/modify/order_trade_line_end_to_end.h"
#include "trading/use_cases/position_use_case_panels.h"
#include "support/tpsl_groups.h"

namespace kw {
namespace {

using test::BinanceMarket;

class PositionUseCasesBinanceTest : public test::TradeLineEndToEndTest {
 protected:
  void SetUp() override {
    TradeLineEndToEndTest::SetUp();
    test::putUseCaseAudio(panel.calls);
    config->fullMaskVisible().changes(
        [this](const bool& shown) { panel.calls.push_back(shown ? QStringLiteral("mask") : QStringLiteral("unmask")); },
        lifetime);
  }

  // A long position of 1 BTC at 100 with its legs in group "jv_otsl_7";
  // the row as the panel holds it after a refresh.
  Value longPosition(bool withLegs) {
    binance.setPositions(test::kMoveKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                                      {"positionAmt", "1"},
                                                      {"entryPrice", "100"},
                                                      {"markPrice", "100"},
                                                      {"notional", "100"}}});
    if (withLegs) {
      tpId = placeLeg("TAKE_PROFIT_MARKET", "120", "jv_otsl_7_tp");
      slId = placeLeg("STOP_MARKET", "90", "jv_otsl_7_sl");
    }
    refresh(true);
    EXPECT_EQ(service->futuresPositions.size(), 1u);
    Value row = service->futuresPositions.size() ? service->futuresPositions.at(0).shallowCopy() : Value::map();
    row.insert(QStringLiteral("accountKey"), test::kMoveAccount);
    if (withLegs) {
      row.insert(QStringLiteral("tp"), 120);
      row.insert(QStringLiteral("sl"), 90);
      row.insert(QStringLiteral("tpAlgoId"), tpId);
      row.insert(QStringLiteral("tpClientAlgoId"), QStringLiteral("jv_otsl_7_tp"));
      row.insert(QStringLiteral("slAlgoId"), slId);
      row.insert(QStringLiteral("slClientAlgoId"), QStringLiteral("jv_otsl_7_sl"));
    }
    return row;
  }
  QString placeLeg(const char* type, const char* trigger, const char* clientAlgoId) {
    return place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
                 {{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", type}, {"algoType", "CONDITIONAL"},
                  {"triggerPrice", trigger}, {"quantity", "1"}, {"reduceOnly", "true"}, {"clientAlgoId", clientAlgoId}});
  }
  // "type@trigger clientId" of each open conditional order.
  QStringList openLegs() const {
    QStringList out;
    for (const test::BinanceOrder& order : openOnExchange(BinanceMarket::UsdtFutures)) {
      if (order.algo) out << order.type + u'@' + order.stopPrice + u' ' + order.clientOrderId;
    }
    out.sort();
    return test::namingFreshGroups(out);
  }
  QList<test::BinanceOrder> openPlain() const {
    QList<test::BinanceOrder> out;
    for (const test::BinanceOrder& order : openOnExchange(BinanceMarket::UsdtFutures)) {
      if (!order.algo) out << order;
    }
    return out;
  }

  // The group a run opens now, as openLegs() names it.
  static QString newGroup() { return test::kFreshTpSlGroup; }

  bool changeTpSl(FuturesPositionTpSlModifyIntent intent) {
    FuturesPositionTpSlModifyUseCase useCase(*service);
    return run(useCase.execute(std::move(intent), panel.tpSl()));
  }
  bool close(const Value& row, bool closeAll, std::optional<double> quantity = std::nullopt) {
    FuturesPositionCloseUseCase useCase(*service);
    return run(useCase.execute({row, closeAll, quantity, !closeAll}, panel.close()));
  }

  Lifetime lifetime;
  test::RecordingPanel panel;
  QString tpId;
  QString slId;
};

// The new take profit stands before the old one is cancelled; beside the
// old one it cannot reuse its client id, so it opens a group of its own.
TEST_F(PositionUseCasesBinanceTest, AChangedTakeProfitIsPlacedBeforeTheOldOneGoesAndTheStopLossStays) {
  const Value row = longPosition(true);
  ASSERT_TRUE(changeTpSl({row, 130.0, 90.0, false, false}));  // the stop loss as it is

  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, tpId)->status, QStringLiteral("CANCELED"));
  EXPECT_EQ(openLegs(), (QStringList{"STOP_MARKET@90 jv_otsl_7_sl", "TAKE_PROFIT_MARKET@130 " + newGroup() + "_tp"}));
  EXPECT_EQ(panel.calls, (QStringList{"pending tp=130 sl=-", "mask", "open", "unmask"}));
}

TEST_F(PositionUseCasesBinanceTest, AClearedStopLossIsCancelledAndNothingIsPlaced) {
  const Value row = longPosition(true);
  ASSERT_TRUE(changeTpSl({row, std::nullopt, std::nullopt, false, true}));

  EXPECT_EQ(openLegs(), QStringList{"TAKE_PROFIT_MARKET@120 jv_otsl_7_tp"});
  EXPECT_EQ(panel.calls, (QStringList{"pending tp=- sl=0", "mask", "open", "unmask"}));
}

TEST_F(PositionUseCasesBinanceTest, ABarePositionGetsBothLegsInOneNewGroup) {
  const Value row = longPosition(false);
  ASSERT_TRUE(changeTpSl({row, 125.0, 85.0, false, false}));

  const QStringList legs = openLegs();
  ASSERT_EQ(legs.size(), 2);
  EXPECT_EQ(legs, (QStringList{"STOP_MARKET@85 " + newGroup() + "_sl", "TAKE_PROFIT_MARKET@125 " + newGroup() + "_tp"}));
  EXPECT_EQ(panel.calls, (QStringList{"pending tp=125 sl=85", "mask", "open", "unmask"}));
}

TEST_F(PositionUseCasesBinanceTest, AnUnchangedRequestSendsNothing) {
  const Value row = longPosition(true);
  const int changes = orderChangingCalls();
  ASSERT_TRUE(changeTpSl({row, 120.000000001, std::nullopt, false, false}));
  EXPECT_EQ(orderChangingCalls(), changes);
  EXPECT_TRUE(panel.calls.isEmpty());
}

// The exchange refuses the new take profit: both old legs still protect
// the position, the alert gives the exchange's reason, and nothing is
// placed twice.
TEST_F(PositionUseCasesBinanceTest, ARefusedNewTakeProfitLeavesBothOldLegsInPlace) {
  const Value row = longPosition(true);
  binance.refuseNextAction(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"), -2021,
                           QStringLiteral("Order would immediately trigger."), 5);
  EXPECT_FALSE(changeTpSl({row, 130.0, 85.0, false, false}));

  EXPECT_EQ(openLegs(), (QStringList{"STOP_MARKET@90 jv_otsl_7_sl", "TAKE_PROFIT_MARKET@120 jv_otsl_7_tp"}));
  ASSERT_EQ(panel.calls.size(), 6) << panel.calls.join(u'\n').toStdString();
  EXPECT_EQ(panel.calls.mid(0, 5),
            (QStringList{"pending tp=130 sl=85", "mask", "cleared tp=1 sl=1", "error", "unmask"}));
  EXPECT_TRUE(panel.calls[5].startsWith(QStringLiteral("message "))) << panel.calls[5].toStdString();
  EXPECT_TRUE(panel.calls[5].contains(QStringLiteral("Order would immediately trigger."))) << panel.calls[5].toStdString();
  EXPECT_FALSE(panel.calls[5].contains(QStringLiteral("Exception")));
  int placements = 0;
  for (const test::BinanceSignedCall& call : binance.signedCalls()) {
    placements += call.path == u"algoOrder.place" || call.path == u"/fapi/v1/algoOrder";
  }
  EXPECT_LE(placements, 2) << "the socket and at most one REST fallback of the one placement";
}

// The old take profit cannot be cancelled while the exchange still holds
// it: the new one stands beside it, and the alert says so.
TEST_F(PositionUseCasesBinanceTest, AnOldLegThatCannotBeCancelledStaysBesideTheNewOne) {
  const Value row = longPosition(true);
  binance.refuseNextAction(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.cancel"), -1000,
                           QStringLiteral("An unknown error occurred."), 5);
  EXPECT_FALSE(changeTpSl({row, 130.0, std::nullopt, false, false}));

  EXPECT_EQ(openLegs(), (QStringList{"STOP_MARKET@90 jv_otsl_7_sl", "TAKE_PROFIT_MARKET@120 jv_otsl_7_tp",
                                     "TAKE_PROFIT_MARKET@130 " + newGroup() + "_tp"}));
  ASSERT_EQ(panel.calls.size(), 6) << panel.calls.join(u'\n').toStdString();
  EXPECT_EQ(panel.calls.mid(0, 5),
            (QStringList{"pending tp=130 sl=-", "mask", "cleared tp=1 sl=0", "error", "unmask"}));
  EXPECT_TRUE(panel.calls[5].startsWith(
      QStringLiteral("message Take profit: the new order is placed, but the old one could not be cancelled")))
      << panel.calls[5].toStdString();
}

// While one change of the position's legs runs, a second one and a dragged
// line of the same leg are refused.
TEST_F(PositionUseCasesBinanceTest, ASecondChangeOfTheSameLegWhileOneRunsIsRefused) {
  const Value row = longPosition(true);
  FuturesPositionTpSlModifyUseCase useCase(*service);
  auto first = test::launch(useCase.execute({row, 130.0, std::nullopt, false, false}, panel.tpSl()));
  ASSERT_FALSE(first->done);

  test::RecordingPanel second;
  EXPECT_FALSE(run(useCase.execute({row, 140.0, std::nullopt, false, false}, second.tpSl())));
  EXPECT_EQ(second.calls, QStringList{"message " + tr(QStringLiteral("trade_line_move_in_progress"))});
  const OrderResult dragged = moveTpSl(true, true, true, row, 150);
  EXPECT_FALSE(dragged.success);
  EXPECT_EQ(dragged.requestId, QStringLiteral("modify-in-progress"));

  test::runToEnd(first, time, *http);
  EXPECT_TRUE(test::resultOf(first));
  EXPECT_EQ(openLegs(), (QStringList{"STOP_MARKET@90 jv_otsl_7_sl", "TAKE_PROFIT_MARKET@130 " + newGroup() + "_tp"}));
}

TEST_F(PositionUseCasesBinanceTest, AFullCloseTakesTheWholePositionAndThenItsLegs) {
  const Value row = longPosition(true);
  // A full close with a quantity still closes everything.
  ASSERT_TRUE(close(row, true, 0.4));

  const QList<test::BinanceOrder> orders = openPlain();
  ASSERT_EQ(orders.size(), 1);
  EXPECT_EQ(orders.front().type, QStringLiteral("MARKET"));
  EXPECT_EQ(orders.front().side, QStringLiteral("SELL"));
  EXPECT_EQ(orders.front().quantity, QStringLiteral("1"));
  EXPECT_TRUE(orders.front().reduceOnly);
  EXPECT_TRUE(openLegs().isEmpty());
  EXPECT_EQ(panel.calls, (QStringList{"closing 10", "close", "closing 00"}));
}

TEST_F(PositionUseCasesBinanceTest, APartialCloseLeavesTheLegs) {
  const Value row = longPosition(true);
  ASSERT_TRUE(close(row, false, -0.4));

  const QList<test::BinanceOrder> orders = openPlain();
  ASSERT_EQ(orders.size(), 1);
  EXPECT_EQ(orders.front().quantity, QStringLiteral("0.4"));
  EXPECT_EQ(openLegs().size(), 2);
  EXPECT_EQ(panel.calls, (QStringList{"closing 11", "close", "closing 00"}));
}

TEST_F(PositionUseCasesBinanceTest, ALegTheCleanUpCouldNotCancelIsNamedInAWarning) {
  const Value row = longPosition(true);
  binance.refuseNextAction(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.cancel"), -1000,
                           QStringLiteral("An unknown error occurred."), 1);
  ASSERT_TRUE(close(row, true));

  EXPECT_EQ(openLegs(), QStringList{"TAKE_PROFIT_MARKET@120 jv_otsl_7_tp"});
  ASSERT_EQ(panel.calls.size(), 4) << panel.calls.join(u'\n').toStdString();
  EXPECT_EQ(panel.calls[1], "warning warning_title: " + tr(QStringLiteral("close_position_tpsl_left_open"),
                                                              {{QStringLiteral("legs"), "Take profit (" + tpId + ")"}}));
  EXPECT_EQ(panel.calls.mid(2), (QStringList{"close", "closing 00"}));
}

TEST_F(PositionUseCasesBinanceTest, ASecondCloseWhileOneRunsIsRefusedWithoutARequest) {
  const Value row = longPosition(false);
  FuturesPositionCloseUseCase useCase(*service);
  auto first = test::launch(useCase.execute({row, true, std::nullopt, false}, panel.close()));
  ASSERT_FALSE(first->done);
  const int changes = orderChangingCalls();
  EXPECT_FALSE(run(useCase.execute({row, true, std::nullopt, false}, panel.close())));
  EXPECT_EQ(orderChangingCalls(), changes);

  test::runToEnd(first, time, *http);
  EXPECT_TRUE(test::resultOf(first));
  EXPECT_EQ(openPlain().size(), 1);
  EXPECT_EQ(panel.calls, (QStringList{"closing 10", "close", "closing 00"}));
}

TEST_F(PositionUseCasesBinanceTest, AFuturesAndASpotOrderAreCancelledThroughTheirOwnRoads) {
  const QString futuresId = placeFuturesLimit(QStringLiteral("cancel-f1"));
  const QString spotId = placeSpotLimit(QStringLiteral("cancel-s1"));
  refresh(true);
  refresh(false);
  const struct {
    OpenOrderCancelKind kind;
    BinanceMarket market;
    QString id;
  } cases[] = {{OpenOrderCancelKind::futures, BinanceMarket::UsdtFutures, futuresId},
               {OpenOrderCancelKind::spot, BinanceMarket::Spot, spotId}};
  for (const auto& c : cases) {
    panel.calls.clear();
    const bool futures = c.kind == OpenOrderCancelKind::futures;
    OpenOrderCancelUseCase useCase(*service);
    EXPECT_TRUE(run(useCase.execute({rowOf(futures, c.id), c.kind}, panel.cancel())));
    EXPECT_EQ(exchangeOrder(c.market, c.id)->status, QStringLiteral("CANCELED"));
    EXPECT_EQ(panel.calls, (QStringList{"canceling 1", "close", "canceling 0"}));
  }
}

TEST_F(PositionUseCasesBinanceTest, ARefusedCancelShowsTheExchangesReasonUnderItsTitle) {
  const QString id = placeFuturesLimit(QStringLiteral("cancel-f2"));
  refresh(true);
  binance.refuseNextAction(BinanceMarket::UsdtFutures, QStringLiteral("order.cancel"), -1000,
                           QStringLiteral("An unknown error occurred."), 5);
  OpenOrderCancelUseCase useCase(*service);
  EXPECT_FALSE(run(useCase.execute({rowOf(true, id), OpenOrderCancelKind::futures}, panel.cancel())));
  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, id)->status, QStringLiteral("NEW"));
  ASSERT_EQ(panel.calls.size(), 4) << panel.calls.join(u'\n').toStdString();
  EXPECT_EQ(panel.calls[1], QStringLiteral("error"));
  EXPECT_TRUE(panel.calls[2].startsWith(QStringLiteral("failure cancel_failed: "))) << panel.calls[2].toStdString();
  EXPECT_EQ(panel.calls[3], QStringLiteral("canceling 0"));
}

}  // namespace
}  // namespace kw
