// Inline edits of Binance futures open orders end to end: the real order
// service, the Binance adapters and the loopback Binance imitation, the
// panel's overlay calls, the order mask and the cues recorded.
#include "common/i18n/translation.h"
#include "services/order/modify/order_trade_line_end_to_end.h"
#include "trading/use_cases/futures_open_order_modify_panel.h"
#include "trading/use_cases/position_use_case_panels.h"
#include "support/tpsl_groups.h"

namespace kw {
namespace {

using test::BinanceMarket;

class OpenOrderModifyBinanceTest : public test::TradeLineEndToEndTest {
 protected:
  void SetUp() override {
    TradeLineEndToEndTest::SetUp();
    test::putUseCaseAudio(recorder.calls);
    config->fullMaskVisible().changes(
        [this](const bool& shown) {
          recorder.calls.push_back(shown ? QStringLiteral("mask") : QStringLiteral("unmask"));
        },
        lifetime);
  }

  // A long position of 1 BTC at 100 guarded by a take profit at 120 and a
  // stop loss at 90 of group "jv_otsl_7".
  void guardedLong() {
    binance.setPositions(test::kMoveKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                                      {"positionAmt", "1"},
                                                      {"entryPrice", "100"},
                                                      {"markPrice", "100"},
                                                      {"notional", "100"}}});
    tpId = placeLeg("TAKE_PROFIT_MARKET", "120", "jv_otsl_7_tp");
    slId = placeLeg("STOP_MARKET", "90", "jv_otsl_7_sl");
    refresh(true);
  }
  QString placeLeg(const char* type, const char* trigger, const char* clientAlgoId) {
    return place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
                 {{"symbol", "BTCUSDT"},
                  {"side", "SELL"},
                  {"type", type},
                  {"algoType", "CONDITIONAL"},
                  {"triggerPrice", trigger},
                  {"quantity", "1"},
                  {"reduceOnly", "true"},
                  {"clientAlgoId", clientAlgoId}});
  }
  // "type@trigger clientId" of each open conditional order, a group opened
  // now read as "jv_otsl_new".
  QStringList openLegs() const {
    QStringList out;
    for (const test::BinanceOrder& order : openOnExchange(BinanceMarket::UsdtFutures)) {
      if (order.algo) out << order.type + u'@' + order.stopPrice + u' ' + order.clientOrderId;
    }
    out.sort();
    return test::namingFreshGroups(out);
  }
  // "type side price qty clientId" of each open plain order, a group opened
  // now read as "jv_otsl_new".
  QStringList openPlain() const {
    QStringList out;
    for (const test::BinanceOrder& order : openOnExchange(BinanceMarket::UsdtFutures)) {
      if (!order.algo) {
        out << order.type + u' ' + order.side + u' ' + order.price + u' ' + order.quantity + u' ' + order.clientOrderId;
      }
    }
    return test::namingFreshGroups(out);
  }
  int placements() const {
    int n = 0;
    for (const test::BinanceSignedCall& call : binance.signedCalls()) {
      n += call.path == u"algoOrder.place" || call.path == u"/fapi/v1/algoOrder" || call.path == u"order.place" ||
           call.path == u"/fapi/v1/order";
    }
    return n;
  }
  // The listed row of the order with that id, with the reference price the
  // panel shows beside it.
  Value listed(const QString& id) {
    Value row = rowOf(true, id).shallowCopy();
    row.insert(QStringLiteral("accountKey"), test::kMoveAccount);
    row.insert(QStringLiteral("currentPrice"), 100);
    return row;
  }

  bool modify(FuturesOpenOrderModifyIntent intent) {
    FuturesOpenOrderModifyUseCase useCase(*service);
    return run(useCase.execute(std::move(intent), recorder.panel()));
  }

  QString placeReduceOnlyLimit();

  Lifetime lifetime;
  test::OpenOrderModifyPanelRecorder recorder;
  QString tpId;
  QString slId;
};

TEST_F(OpenOrderModifyBinanceTest, ANewPriceCancelsTheLimitOrderAndPlacesItAgain) {
  const QString id = placeFuturesLimit(QStringLiteral("edit-1"));
  refresh(true);
  ASSERT_TRUE(modify({listed(id), 99.0}));

  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, id)->status, QStringLiteral("CANCELED"));
  const QStringList plain = openPlain();
  ASSERT_EQ(plain.size(), 1) << plain.join(u'\n').toStdString();
  EXPECT_TRUE(plain.front().startsWith(QStringLiteral("LIMIT BUY 99 1"))) << plain.front().toStdString();
  EXPECT_EQ(recorder.calls,
            (QStringList{"mask", "overlay price=99 qty=1 tp=0 sl=0 changed=00 same=0", "open", "unmask"}));
}

// A plain entry order with a new take profit: placed again as the main order
// of a group, the take profit waiting for the fill.
TEST_F(OpenOrderModifyBinanceTest, ANewTakeProfitOnAnEntryOrderIsDeferredUntilItFills) {
  const QString id = placeFuturesLimit(QStringLiteral("edit-2"));
  refresh(true);
  ASSERT_TRUE(modify({listed(id), std::nullopt, 120.0}));

  const QString group = test::kFreshTpSlGroup;
  const QStringList plain = openPlain();
  ASSERT_EQ(plain.size(), 1);
  EXPECT_EQ(plain.front(), "LIMIT BUY 100 1 " + group + "_main");
  EXPECT_TRUE(openLegs().isEmpty()) << "no leg before the entry fills";
  const auto pending = service->pendingBinanceFuturesTriggeredTpSl(test::kMoveAccount);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(test::namingFreshGroups(pending.front().groupId), group);
  EXPECT_EQ(pending.front().takeProfitPrice, 120);
  EXPECT_EQ(pending.front().stopLossPrice, 0);
  EXPECT_EQ(recorder.calls.value(1), "overlay price=100 qty=1 tp=120 sl=0 changed=10 same=0");
}

// A stop-loss leg of a position: only that leg is cancelled and placed
// again under its own id; the take profit stays.
TEST_F(OpenOrderModifyBinanceTest, AProtectiveLegsNewTriggerReplacesOnlyThatLeg) {
  guardedLong();
  recorder.subTab = 1;
  ASSERT_TRUE(modify({listed(slId), std::nullopt, std::nullopt, 85.0}));

  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, slId)->status, QStringLiteral("CANCELED"));
  EXPECT_EQ(openLegs(), (QStringList{"STOP_MARKET@85 jv_otsl_7_sl", "TAKE_PROFIT_MARKET@120 jv_otsl_7_tp"}));
  EXPECT_EQ(recorder.calls.size(), 4) << recorder.calls.join(u'\n').toStdString();
  EXPECT_EQ(recorder.calls.value(2), "open");
}

// The exchange refuses the new stop loss after the old one was cancelled:
// the alert says what was removed and not replaced, the overlay goes, the
// lists refresh, and nothing is placed twice.
TEST_F(OpenOrderModifyBinanceTest, ARefusedReplacementLegSaysWhatWasRemovedAndPlacesNoSecondOrder) {
  guardedLong();
  recorder.subTab = 1;
  const int before = placements();
  binance.refuseNextAction(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"), -2021,
                           QStringLiteral("Order would immediately trigger."), 5);
  EXPECT_FALSE(modify({listed(slId), std::nullopt, std::nullopt, 85.0}));

  EXPECT_EQ(openLegs(), QStringList{"TAKE_PROFIT_MARKET@120 jv_otsl_7_tp"});
  ASSERT_EQ(recorder.calls.size(), 6) << recorder.calls.join(u'\n').toStdString();
  EXPECT_EQ(recorder.calls.mid(2, 3), (QStringList{"cleared", "error", "unmask"}));
  const QString alert = recorder.calls[5];
  EXPECT_TRUE(alert.startsWith(
      QStringLiteral("alert Modify failed: Stop loss: The order was cancelled but could not be placed again: ")))
      << alert.toStdString();
  EXPECT_FALSE(alert.contains(QStringLiteral("Exception")));
  EXPECT_LE(placements() - before, 2) << "the socket and at most one REST fallback of the one placement";
}

// A reduce-only take-profit limit order of the long at 130.
QString OpenOrderModifyBinanceTest::placeReduceOnlyLimit() {
  guardedLong();
  const QString id = place(BinanceMarket::UsdtFutures, QStringLiteral("order.place"),
                           {{"symbol", "BTCUSDT"},
                            {"side", "SELL"},
                            {"type", "LIMIT"},
                            {"timeInForce", "GTC"},
                            {"quantity", "1"},
                            {"price", "130"},
                            {"reduceOnly", "true"},
                            {"newClientOrderId", "exit-1"}});
  refresh(true);
  return id;
}

// A reduce-only order with a new stop loss: placed again as the main order
// of a new group, its stop-loss leg right after.
TEST_F(OpenOrderModifyBinanceTest, AReduceOnlyOrderWithANewStopLossIsPlacedAgainWithItsLeg) {
  const QString id = placeReduceOnlyLimit();
  ASSERT_TRUE(modify({listed(id), std::nullopt, std::nullopt, 85.0}));

  const QString group = test::kFreshTpSlGroup;
  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, id)->status, QStringLiteral("CANCELED"));
  EXPECT_EQ(openPlain(), QStringList{"LIMIT SELL 130 1 " + group + "_main"});
  EXPECT_TRUE(openLegs().contains("STOP_MARKET@85 " + group + "_sl")) << openLegs().join(u'\n').toStdString();
  EXPECT_TRUE(service->pendingBinanceFuturesTriggeredTpSl(test::kMoveAccount).empty());
  EXPECT_EQ(recorder.calls,
            (QStringList{"mask", "overlay price=130 qty=1 tp=0 sl=85 changed=01 same=0", "open", "unmask"}));
}

// A new stop loss that would fire at once is refused before the order (and
// with it its group) is cancelled.
TEST_F(OpenOrderModifyBinanceTest, AStopLossThatWouldFireAtOnceCancelsNothing) {
  const QString id = placeReduceOnlyLimit();
  const int changes = orderChangingCalls();
  EXPECT_FALSE(modify({listed(id), std::nullopt, std::nullopt, 105.0}));

  EXPECT_EQ(orderChangingCalls(), changes);
  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, id)->status, QStringLiteral("NEW"));
  ASSERT_EQ(recorder.calls.size(), 6) << recorder.calls.join(u'\n').toStdString();
  EXPECT_EQ(recorder.calls.mid(2, 3), (QStringList{"cleared", "error", "unmask"}));
  EXPECT_TRUE(recorder.calls[5].startsWith(
      QStringLiteral("alert Modify failed: The Stop loss price would trigger immediately")))
      << recorder.calls[5].toStdString();
}

// The main order is placed again but its new leg is refused: the alert names
// the leg that was removed and not replaced.
TEST_F(OpenOrderModifyBinanceTest, ARefusedLegAfterTheResubmitNamesWhatWasRemoved) {
  const QString id = placeReduceOnlyLimit();
  binance.refuseNextAction(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"), -2021,
                           QStringLiteral("Order would immediately trigger."), 5);
  EXPECT_FALSE(modify({listed(id), std::nullopt, std::nullopt, 85.0}));

  EXPECT_EQ(openPlain().size(), 1) << "the main order once";
  ASSERT_FALSE(recorder.calls.isEmpty());
  EXPECT_TRUE(recorder.calls.back().startsWith(
      QStringLiteral("alert Modify failed: Stop loss: The order was cancelled but could not be placed again: ")))
      << recorder.calls.back().toStdString();
}

// A conditional entry order that has not triggered: its stop-loss leg is
// cancelled alone and the new stop loss waits for the entry to fill.
TEST_F(OpenOrderModifyBinanceTest, ANotTriggeredEntryOrdersNewStopLossWaitsForTheFill) {
  binance.setPositions(test::kMoveKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                                    {"positionAmt", "1"},
                                                    {"entryPrice", "100"},
                                                    {"markPrice", "100"},
                                                    {"notional", "100"}}});
  const QString entry = place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
                              {{"symbol", "BTCUSDT"},
                               {"side", "BUY"},
                               {"type", "STOP_MARKET"},
                               {"algoType", "CONDITIONAL"},
                               {"triggerPrice", "110"},
                               {"quantity", "1"},
                               {"clientAlgoId", "jv_otsl_9_main"}});
  const QString leg = placeLeg("STOP_MARKET", "90", "jv_otsl_9_sl");
  refresh(true);
  recorder.subTab = 2;
  Value row = listed(entry);
  row.insert(QStringLiteral("stopLossPrice"), 90);  // as the panel shows the group
  ASSERT_TRUE(modify({row, std::nullopt, std::nullopt, 85.0}));

  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, leg)->status, QStringLiteral("CANCELED"));
  EXPECT_EQ(openLegs(), QStringList{"STOP_MARKET@110 jv_otsl_9_main"});
  const auto pending = service->pendingBinanceFuturesTriggeredTpSl(test::kMoveAccount);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending.front().groupId, QStringLiteral("jv_otsl_9"));
  EXPECT_EQ(pending.front().mainAlgoId, entry);
  EXPECT_EQ(pending.front().mainClientAlgoId, QStringLiteral("jv_otsl_9_main"));
  EXPECT_EQ(pending.front().stopLossPrice, 85);
  EXPECT_EQ(recorder.calls.value(2), QStringLiteral("open"));
}

// The old leg stays open when its cancel is refused: no second leg is
// placed beside it.
TEST_F(OpenOrderModifyBinanceTest, ALegWhoseCancelIsRefusedGetsNoSecondOneBesideIt) {
  guardedLong();
  recorder.subTab = 1;
  binance.refuseNextAction(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.cancel"), -1000,
                           QStringLiteral("An unknown error occurred."), 5);
  EXPECT_FALSE(modify({listed(slId), std::nullopt, std::nullopt, 85.0}));
  EXPECT_EQ(openLegs(), (QStringList{"STOP_MARKET@90 jv_otsl_7_sl", "TAKE_PROFIT_MARKET@120 jv_otsl_7_tp"}));
  EXPECT_TRUE(recorder.calls.contains(QStringLiteral("error")));
}

TEST_F(OpenOrderModifyBinanceTest, ARetypedValueChangesNothing) {
  guardedLong();
  const int changes = orderChangingCalls();
  EXPECT_TRUE(modify({listed(slId), std::nullopt, std::nullopt, 90.000000001}));
  EXPECT_EQ(orderChangingCalls(), changes);
  EXPECT_TRUE(recorder.calls.isEmpty());
}

// While one edit of an order runs, a second edit and a dragged line of the
// same order are refused.
TEST_F(OpenOrderModifyBinanceTest, ASecondEditOfTheSameOrderWhileOneRunsIsRefused) {
  const QString id = placeFuturesLimit(QStringLiteral("edit-3"));
  refresh(true);
  const Value row = listed(id);
  FuturesOpenOrderModifyUseCase useCase(*service);
  auto first = test::launch(useCase.execute({row, 99.0}, recorder.panel()));
  ASSERT_FALSE(first->done);

  test::OpenOrderModifyPanelRecorder second;
  EXPECT_FALSE(run(useCase.execute({row, 98.0}, second.panel())));
  EXPECT_EQ(second.calls, QStringList{"alert " + tr(QStringLiteral("trade_line_move_in_progress"))});
  EXPECT_FALSE(moveLimit(true, row, 97).success);

  test::runToEnd(first, time, *http);
  EXPECT_TRUE(test::resultOf(first));
  const QStringList plain = openPlain();
  ASSERT_EQ(plain.size(), 1);
  EXPECT_TRUE(plain.front().startsWith(QStringLiteral("LIMIT BUY 99 1")));
}

// An edit of one leg holds its whole group: a dragged line of its sibling
// waits for the edit to end.
TEST_F(OpenOrderModifyBinanceTest, AnEditHoldsTheOrdersGroupAgainstADraggedSibling) {
  guardedLong();
  recorder.subTab = 1;
  FuturesOpenOrderModifyUseCase useCase(*service);
  auto first = test::launch(useCase.execute({listed(slId), std::nullopt, std::nullopt, 85.0}, recorder.panel()));
  ASSERT_FALSE(first->done);
  const OrderResult dragged = moveTpSl(true, false, true, listed(tpId), 125);
  EXPECT_FALSE(dragged.success);
  EXPECT_EQ(dragged.requestId, QStringLiteral("modify-in-progress"));

  test::runToEnd(first, time, *http);
  EXPECT_TRUE(test::resultOf(first));
  EXPECT_EQ(openLegs(), (QStringList{"STOP_MARKET@85 jv_otsl_7_sl", "TAKE_PROFIT_MARKET@120 jv_otsl_7_tp"}));
}

}  // namespace
}  // namespace kw
