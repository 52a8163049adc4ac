// A home board panel's order and position lines end to end: the rows of the
// Binance imitation reach the lists by refresh and user stream, the panel
// shows their lines, and real pointer gestures on the chart change and
// cancel the orders on the imitation.
#include "pages/window/chart/trade_line_board_panel_fixture.h"

namespace kw {
namespace {

using test::BinanceMarket;

class BoardPanelLinesTest : public test::TradeLineBoardPanelTest {
 protected:
  // A long position of 1 at 100 guarded by close-position algo orders.
  void holdLongPosition() {
    binance.setPositions(test::kMoveKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                                      {"positionAmt", "1"},
                                                      {"entryPrice", "100"},
                                                      {"markPrice", "100"},
                                                      {"notional", "100"}}});
    for (const auto& [type, trigger, id] : {std::tuple{"TAKE_PROFIT_MARKET", "108", "pos_tp"},
                                            std::tuple{"STOP_MARKET", "92", "pos_sl"}}) {
      place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
            {{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", type}, {"algoType", "CONDITIONAL"},
             {"triggerPrice", trigger}, {"closePosition", "true"}, {"clientAlgoId", id}});
    }
  }
};

// "type price label group draggable" of each line, in the panel's order.
QStringList describe(const std::vector<JovTradeLine>& lines) {
  QStringList out;
  for (const JovTradeLine& line : lines) {
    out << QStringLiteral("%1 %2 %3 %4 %5")
               .arg(enumName(line.type), QString::number(line.price), line.label, line.groupKey,
                    line.draggable ? QStringLiteral("drag") : QStringLiteral("fixed"));
  }
  return out;
}

const QString kPositionGroup = QStringLiteral("position:BTCUSDT:LONG");

TEST_F(BoardPanelLinesTest, APositionAndALimitOrderShowTheirLinesLabelsAndGroupsInBothLanguages) {
  holdLongPosition();
  refresh(true);
  openUserStream(true);
  // The protective orders' events go out with the next request, the limit
  // order comes with the next refresh.
  placeFuturesLimit(QStringLiteral("limit_1"), QStringLiteral("96"));
  refresh(true);
  ASSERT_EQ(service->futuresOpenOrders.size(), 3u);

  struct Case {
    const char* name;
    Locale locale;
    const char* entry;
    const char* limit;
    const char* tag;
  };
  for (const Case& c : {Case{"English", kLocaleEnUs, "Entry", "Limit order", "Long"},
                        Case{"Chinese", kLocaleZhCn, "开仓价", "限价委托", "多"}}) {
    SCOPED_TRACE(c.name);
    test::ScopedLocale language(c.locale);
    const test::BoardPanel& panel = openPanel(true);
    const auto label = [&](const char* text) { return QString::fromUtf8(text) + u'(' + QString::fromUtf8(c.tag) + u')'; };
    const QStringList shown = describe(panel.lines());
    // The position's lines first, the entry fixed, then the orders' in their
    // rows' order; the position's closing orders are its TP and SL lines.
    ASSERT_EQ(shown.size(), 4) << shown.join(u'\n').toStdString();
    EXPECT_EQ(shown.mid(0, 3).join(u'\n').toStdString(), QStringList({
                                   "entry 100 " + label(c.entry) + " " + kPositionGroup + " fixed",
                                   "takeProfit 108 TP(" + QString::fromUtf8(c.tag) + ") " + kPositionGroup + " drag",
                                   "stopLoss 92 SL(" + QString::fromUtf8(c.tag) + ") " + kPositionGroup + " drag",
                               }).join(u'\n').toStdString());
    QStringList orders = shown.mid(3);
    orders.sort();
    EXPECT_EQ(orders, QStringList{"limitOrder 96 " + label(c.limit) + " group:limit_1 drag"});
    // Every line has its pill on the chart; only the entry has no grip, and
    // only the order can be closed from its line.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(pillOf(panel, i).hasGrip, i != 0) << i;
      EXPECT_EQ(pillOf(panel, i).hasClose, i == 3) << i;
    }
  }
}

TEST_F(BoardPanelLinesTest, APushedChangeRebuildsTheLinesOnceAndAnEqualPushLeavesThemAndTheChartAlone) {
  const QString first = placeFuturesLimit(QStringLiteral("limit_1"), QStringLiteral("96"));
  refresh(true);
  openUserStream(true);
  const test::BoardPanel& panel = openPanel(true);
  ASSERT_EQ(panel.lines().size(), 1u);
  int assigned = 0;
  int paints = 0;
  Lifetime watch;
  panel.model->tradeLines().changes([&](const auto&) { ++assigned; }, watch);
  test::EventCounter painted(&panel.chart(), QEvent::Paint, paints);
  ObservableValue<int>& futuresVersion = snapshots->versionSignalForMarketType(QStringLiteral("Futures"));
  const int spotVersion = snapshots->versionSignalForMarketType(QStringLiteral("Spot")).current();

  struct Step {
    const char* name;
    std::function<void()> push;
    size_t lines;
    int assigned;
  };
  const Step steps[] = {
      {"a second order placed",
       [&] {
         placeFuturesLimit(QStringLiteral("limit_2"), QStringLiteral("94"));
         refresh(true);
       },
       2, 1},
      {"the same rows refreshed", [&] { refresh(true); }, 2, 0},
      // Two pushes: its line goes, then the position's entry line comes.
      {"the first order filled on the exchange",
       [&] { ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, test::kMoveKey, first.toLongLong(), "96")); }, 2,
       2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int before = futuresVersion.current();
    assigned = 0;
    (void)panel.chart().grab();
    QCoreApplication::processEvents();
    paints = 0;
    step.push();
    settle([&] { return panel.lines().size() == step.lines && futuresVersion.current() > before; });
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.lines().size(), step.lines);
    EXPECT_GT(futuresVersion.current(), before) << "the lists changed";
    EXPECT_EQ(assigned, step.assigned);
    EXPECT_EQ(paints > 0, step.assigned > 0) << "the chart repaints only for new lines";
  }
  EXPECT_EQ(snapshots->versionSignalForMarketType(QStringLiteral("Spot")).current(), spotVersion);
  EXPECT_EQ(snapshots->comparisonText().current(),
      QStringLiteral("[TradingSnapshot][compare] scope=id:1 spotRaw=0 spotUnified=0 invalidSpot=0 futuresOrderRaw=1 "
                     "futuresOrderUnified=1 invalidFuturesOrder=0 futuresPositionRaw=1 futuresPositionUnified=1 "
                     "invalidFuturesPosition=0 clean=true issues=none"))
;
}

// A limit buy of 1 at 96 on the market, in the lists by a refresh, and the
// panel showing its line.
class BoardPanelDragTest : public BoardPanelLinesTest {
 protected:
  const test::BoardPanel& panelWithLimitOrder(bool futures) {
    futures ? placeFuturesLimit(QStringLiteral("drag_1"), QStringLiteral("96"))
            : placeSpotLimit(QStringLiteral("drag_1"), QStringLiteral("96"));
    refresh(futures);
    const test::BoardPanel& panel = openPanel(futures);
    EXPECT_EQ(limitLine(panel), 0);
    return panel;
  }
  static int limitLine(const test::BoardPanel& panel) { return indexOf(panel, JovTradeLineType::limitOrder); }
  static double priceAt(const test::BoardPanel& panel, int index) {
    return index < 0 ? 0 : panel.lines().at(size_t(index)).price;
  }
  static double exchangePrice(const std::optional<test::BinanceOrder>& order) {
    return order ? order->price.toDouble() : 0;
  }
};

const char* marketName(bool futures) { return futures ? "futures" : "spot"; }

TEST_F(BoardPanelDragTest, DroppingALimitLineMovesTheOrderOnTheExchangeAndTheLineStaysAtTheAcceptedPrice) {
  for (const bool futures : {true, false}) {
    SCOPED_TRACE(marketName(futures));
    const test::BoardPanel& panel = panelWithLimitOrder(futures);
    const auto ended = gestureEnded();
    dragLine(panel, 0, 94);
    // At once, before any answer: the line where it was dropped, under the mask.
    EXPECT_NEAR(priceAt(panel, 0), 94, 0.1);
    EXPECT_TRUE(maskShown());
    ASSERT_TRUE(settleWithin(ended));

    const std::optional<test::BinanceOrder> moved = onlyOpenOrder(futures);
    ASSERT_TRUE(moved) << "one order on the exchange";
    EXPECT_NEAR(exchangePrice(moved), 94, 0.1);
    // The exchange's tick decides: the line shows the price it accepted.
    EXPECT_DOUBLE_EQ(priceAt(panel, limitLine(panel)), exchangePrice(moved));
    EXPECT_EQ(cues->played, QStringList{"open"});
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_EQ(loadingTexts.last(), "Modifying order...");

    // The rows confirm it: past the override's 12 s the line is the list's.
    time.advance(13'000);
    refresh(futures);
    EXPECT_DOUBLE_EQ(priceAt(panel, limitLine(panel)), exchangePrice(moved));
    EXPECT_EQ(panel.lines().size(), 1u);
    cues->played.clear();
  }
}

TEST_F(BoardPanelDragTest, ARefusedMovePlaysTheErrorCueShowsTheReasonAndPutsTheLineBack) {
  for (const bool futures : {true, false}) {
    SCOPED_TRACE(marketName(futures));
    const test::BoardPanel& panel = panelWithLimitOrder(futures);
    const std::optional<test::BinanceOrder> before = onlyOpenOrder(futures);
    binance.refuseNextAction(marketOf(futures), futures ? QStringLiteral("order.modify") : QStringLiteral("order.cancelReplace"),
                             -2010, QStringLiteral("Order would immediately match and take."));
    const auto ended = gestureEnded();
    dragLine(panel, 0, 94);
    ASSERT_TRUE(settleWithin(ended));

    EXPECT_EQ(cues->played, QStringList{"error"});
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_TRUE(alerts->shown[0].alert.message.contains(QStringLiteral("Order would immediately match and take")))
        << alerts->shown[0].alert.message.toStdString();
    EXPECT_FALSE(alerts->shown[0].alert.message.startsWith(QStringLiteral("Exception")));
    EXPECT_EQ(alerts->shown[0].context, panel.window.get());
    EXPECT_DOUBLE_EQ(priceAt(panel, 0), 96) << "back where the order is";
    const std::optional<test::BinanceOrder> after = onlyOpenOrder(futures);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->orderId, before->orderId);
    EXPECT_EQ(after->price, before->price);
    cues->played.clear();
    alerts->shown.clear();
  }
}

// Whatever becomes of the exchange's answer, and a second drop of the
// same line while the first is under way: one order on the exchange.
TEST_F(BoardPanelDragTest, WithTheAnswerHeldDroppedOrSilentAndTheLineDroppedAgainTheExchangeHoldsOneOrder) {
  using Fault = test::BinanceOrderFault;
  struct Case {
    const char* name;
    Fault fault;
  };
  for (const bool futures : {true, false}) {
    for (const Case& c : {Case{"held", Fault::placeThenHold}, Case{"dropped", Fault::placeThenDrop},
                          Case{"silent", Fault::placeThenSilent}}) {
      SCOPED_TRACE(std::string(marketName(futures)) + ", answer " + c.name);
      const test::BoardPanel& panel = panelWithLimitOrder(futures);
      binance.faultNextOrder(c.fault);
      const auto ended = gestureEnded();
      dragLine(panel, 0, 94);
      if (c.fault == Fault::placeThenHold) {
        // The exchange has moved the order; its answer waits.
        ASSERT_TRUE(settleWithin([&] { return std::abs(exchangePrice(onlyOpenOrder(futures)) - 94) < 0.1; }, 500));
        ASSERT_TRUE(maskShown()) << "still waiting for the answer";
        // A push meanwhile rebuilds the lines: the dropped one holds.
        refresh(futures);
        EXPECT_NEAR(priceAt(panel, 0), 94, 0.1);
        // The same line dropped again while the first move waits.
        const qsizetype alertsBefore = qsizetype(alerts->shown.size());
        dragLine(panel, 0, 93);
        settleWithin([&] { return qsizetype(alerts->shown.size()) > alertsBefore; }, 500);
        EXPECT_EQ(alertTexts().join(u' ').count(QStringLiteral("already being changed")), 1) << alertTexts().join(u'|').toStdString();
        EXPECT_EQ(binance.releaseHeldReplies(false), 1);
      }
      ASSERT_TRUE(settleWithin(ended, 11'000));
      const std::optional<test::BinanceOrder> moved = onlyOpenOrder(futures);
      ASSERT_TRUE(moved) << openOnExchange(marketOf(futures)).size() << " open orders";
      EXPECT_NEAR(exchangePrice(moved), 94, 0.1);
      // Past the hold, the lists show what the exchange holds.
      time.advance(13'000);
      refresh(futures);
      ASSERT_EQ(panel.lines().size(), 1u);
      EXPECT_DOUBLE_EQ(priceAt(panel, 0), exchangePrice(moved));
      ASSERT_EQ(openOnExchange(marketOf(futures)).size(), 1);
      // Clean slate for the next case: the order goes.
      binance.orders().run(marketOf(futures), test::kMoveKey, QStringLiteral("order.cancel"),
                           {{"symbol", "BTCUSDT"}, {"orderId", QString::number(moved->orderId)}}, kw::clock().nowMs());
      refresh(futures);
      panels.clear();
      cues->played.clear();
      alerts->shown.clear();
    }
  }
}

class BoardPanelTpSlTest : public BoardPanelDragTest {
 protected:
  // A spot limit buy at 100 with a take profit at 110 and a stop loss at 90, as one OTOCO list.
  void placeSpotList() {
    place(BinanceMarket::Spot, QStringLiteral("orderList.place.otoco"),
          {{"symbol", "BTCUSDT"},
           {"listClientOrderId", "otoco_list"},
           {"workingType", "LIMIT"},
           {"workingSide", "BUY"},
           {"workingPrice", "100"},
           {"workingQuantity", "1"},
           {"workingTimeInForce", "GTC"},
           {"workingClientOrderId", "otoco_main"},
           {"pendingSide", "SELL"},
           {"pendingQuantity", "1"},
           {"pendingAboveType", "TAKE_PROFIT"},
           {"pendingAboveStopPrice", "110"},
           {"pendingAboveClientOrderId", "otoco_tp"},
           {"pendingBelowType", "STOP_LOSS"},
           {"pendingBelowStopPrice", "90"},
           {"pendingBelowClientOrderId", "otoco_sl"}});
  }
  void placeFuturesOrderWithStop() {
    placeFuturesLimit(QStringLiteral("jv_otsl_k1_main"), QStringLiteral("96"));
    place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
          {{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", "STOP_MARKET"}, {"algoType", "CONDITIONAL"},
           {"triggerPrice", "90"}, {"quantity", "1"}, {"reduceOnly", "true"}, {"clientAlgoId", "jv_otsl_k1_sl"}});
  }
  void probe(const test::BoardPanel& panel) {
    const std::vector<JovTradeLine> lines = panel.lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto hit = panel.layer().findHitAt(pillOf(panel, int(i)).gripRect.center(), true);
      qDebug() << i << enumName(lines[i].type) << lines[i].price << lines[i].label << lines[i].groupKey << "hit" << (hit ? hit->index : -1);
    }
  }
};

// "type price" of the open orders on the market (trigger price for
// conditional ones), sorted.
QStringList bookOf(const QList<test::BinanceOrder>& open) {
  QStringList out;
  for (const test::BinanceOrder& order : open) {
    out << order.type + u' ' + (order.stopPrice.isEmpty() || order.stopPrice.toDouble() == 0 ? order.price : order.stopPrice);
  }
  out.sort();
  return out;
}

TEST_F(BoardPanelTpSlTest, DroppingATakeProfitOrStopLossLineChangesItOnTheExchange) {
  struct Case {
    const char* name;
    bool futures;
    std::function<void()> setUp;
    JovTradeLineType type;
    const char* label;
    double to;
    QStringList book;  // the open orders afterwards
  };
  const Case cases[] = {
      {"a position's stop loss", true, [this] { holdLongPosition(); }, JovTradeLineType::stopLoss,
       "SL(Long)", 89, {"STOP_MARKET 89", "TAKE_PROFIT_MARKET 108"}},
      {"a position's take profit", true, [this] { holdLongPosition(); },
       JovTradeLineType::takeProfit, "TP(Long)", 111, {"STOP_MARKET 92", "TAKE_PROFIT_MARKET 111"}},
      {"a futures order's stop loss", true, [this] { placeFuturesOrderWithStop(); },
       JovTradeLineType::stopLoss, "SL order(Long)", 89, {"LIMIT 96", "STOP_MARKET 89"}},
      {"a spot order list's stop loss", false, [this] { placeSpotList(); },
       JovTradeLineType::stopLoss, "SL order(Long)", 89, {"LIMIT 100", "STOP_LOSS 89", "TAKE_PROFIT 110"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    refresh(c.futures);
    const test::BoardPanel& panel = openPanel(c.futures);
    const int index = indexOf(panel, c.type, QString::fromLatin1(c.label));
    ASSERT_GE(index, 0) << describe(panel.lines()).join(u'\n').toStdString();
    const std::vector<JovTradeLine> before = panel.lines();
    const auto ended = gestureEnded();
    dragLine(panel, index, c.to);
    // The other lines hold while the exchange answers.
    for (size_t i = 0; i < before.size(); ++i) {
      if (int(i) != index) {
        EXPECT_DOUBLE_EQ(panel.lines().at(i).price, before[i].price) << i;
      }
    }
    ASSERT_TRUE(settleWithin(ended));
    EXPECT_TRUE(alerts->shown.empty()) << alertTexts().join(u'|').toStdString();
    EXPECT_EQ(cues->played, QStringList{"open"});
    EXPECT_EQ(loadingTexts.last(), "Modifying take profit / stop loss...");
    EXPECT_EQ(bookOf(openOnExchange(marketOf(c.futures))).join(u", ").toStdString(), c.book.join(u", ").toStdString());
    const int moved = indexOf(panel, c.type, QString::fromLatin1(c.label));
    ASSERT_GE(moved, 0);
    EXPECT_NEAR(priceAt(panel, moved), c.to, 0.1);
    for (size_t i = 0; i < before.size() && i < panel.lines().size(); ++i) {
      if (int(i) != index && before[i].price != before[size_t(index)].price) {
        EXPECT_DOUBLE_EQ(panel.lines().at(i).price, before[i].price) << "sibling " << i;
      }
    }

    // Clean slate: the exchange's book and the lists emptied.
    panels.clear();
    for (const bool market : {true, false}) {
      for (const test::BinanceOrder& order : openOnExchange(marketOf(market))) {
        binance.orders().run(marketOf(market), test::kMoveKey,
                             order.algo ? QStringLiteral("algoOrder.cancel") : QStringLiteral("order.cancel"),
                             {{"symbol", "BTCUSDT"}, {order.algo ? "algoId" : "orderId", QString::number(order.orderId)}},
                             kw::clock().nowMs());
      }
    }
    binance.setPositions(test::kMoveKey, {});
    time.advance(13'000);
    refresh(true);
    refresh(false);
    cues->played.clear();
  }
}

TEST_F(BoardPanelTpSlTest, ACloseMarkCancelsTheOrderOrClearsOneSpotLeg) {
  struct Case {
    const char* name;
    bool futures;
    std::function<void()> setUp;
    JovTradeLineType type;
    const char* label;
    QStringList book;  // the open orders afterwards
    const char* cue;
    const char* loading;
  };
  const Case cases[] = {
      {"a futures limit order", true,
       [this] { placeFuturesLimit(QStringLiteral("close_1"), QStringLiteral("96")); },
       JovTradeLineType::limitOrder, "Limit order(Long)", {}, "close", "Cancelling order..."},
      {"a spot limit order", false,
       [this] { placeSpotLimit(QStringLiteral("close_2"), QStringLiteral("96")); },
       JovTradeLineType::limitOrder, "Limit order(Long)", {}, "close", "Cancelling order..."},
      {"a spot order list's stop loss", false, [this] { placeSpotList(); },
       JovTradeLineType::stopLoss, "SL order(Long)", {"LIMIT 100", "TAKE_PROFIT 110"}, "open",
       "Modifying take profit / stop loss..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    refresh(c.futures);
    const test::BoardPanel& panel = openPanel(c.futures);
    const int index = indexOf(panel, c.type, QString::fromLatin1(c.label));
    ASSERT_GE(index, 0) << describe(panel.lines()).join(u'\n').toStdString();
    const auto ended = gestureEnded();
    closeLine(panel, index);
    ASSERT_TRUE(settleWithin(ended));
    EXPECT_TRUE(alerts->shown.empty()) << alertTexts().join(u'|').toStdString();
    EXPECT_EQ(cues->played, QStringList{QString::fromLatin1(c.cue)});
    EXPECT_EQ(loadingTexts.last(), QString::fromLatin1(c.loading));
    EXPECT_EQ(bookOf(openOnExchange(marketOf(c.futures))).join(u", ").toStdString(), c.book.join(u", ").toStdString());
    const int left = indexOf(panel, c.type, QString::fromLatin1(c.label));
    EXPECT_TRUE(left == -1 || !panel.lines().at(size_t(left)).visible) << "the line is gone or hidden";
    EXPECT_FALSE(left >= 0 && panel.layer().labelLayout(panel.lines().at(size_t(left)))) << "no pill on screen";

    panels.clear();
    for (const test::BinanceOrder& order : openOnExchange(marketOf(c.futures))) {
      binance.orders().run(marketOf(c.futures), test::kMoveKey, QStringLiteral("order.cancel"),
                           {{"symbol", "BTCUSDT"}, {"orderId", QString::number(order.orderId)}}, kw::clock().nowMs());
    }
    time.advance(13'000);
    refresh(c.futures);
    cues->played.clear();
  }
}

// The order filled on the exchange before the lists heard of it: the
// drop changes nothing there and places nothing new.
TEST_F(BoardPanelDragTest, AnOrderFilledMeanwhileIsNotPlacedAgainByTheDrop) {
  for (const bool futures : {true, false}) {
    SCOPED_TRACE(marketName(futures));
    const test::BoardPanel& panel = panelWithLimitOrder(futures);
    const std::optional<test::BinanceOrder> order = onlyOpenOrder(futures);
    ASSERT_TRUE(order);
    ASSERT_TRUE(binance.fillOrder(marketOf(futures), test::kMoveKey, order->orderId, QStringLiteral("96")));
    const qsizetype ordersBefore = binance.ordersOf(marketOf(futures), test::kMoveKey).size();
    const auto ended = gestureEnded();
    dragLine(panel, 0, 94);
    ASSERT_TRUE(settleWithin(ended, 11'000));

    EXPECT_TRUE(openOnExchange(marketOf(futures)).isEmpty());
    EXPECT_EQ(binance.ordersOf(marketOf(futures), test::kMoveKey).size(), ordersBefore) << "nothing placed";
    EXPECT_EQ(cues->played.value(0), QStringLiteral("error"));
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_NE(priceAt(panel, limitLine(panel)), 94) << "the line is not left where it was dropped";
    cues->played.clear();
    alerts->shown.clear();
    panels.clear();
    time.advance(13'000);
    refresh(futures);
  }
}

// The logged-in account is another one than the account whose rows the
// chart shows: its lines are shown but neither move nor cancel anything.
TEST_F(BoardPanelDragTest, AnotherAccountsLinesAreShownButChangeNothingOnTheExchange) {
  Value other = AppConstants::apiAccount().items().front();
  other.insert(QStringLiteral("id"), 2);
  other.insert(QStringLiteral("apiKey"), QStringLiteral("other-key"));
  Value mine = AppConstants::apiAccount().items().front();
  mine.insert(QStringLiteral("status"), 0);
  AppConstants::apiAccount().assign({mine, other});
  for (const bool futures : {true, false}) {
    SCOPED_TRACE(marketName(futures));
    const test::BoardPanel& panel = panelWithLimitOrder(futures);
    const std::optional<test::BinanceOrder> before = onlyOpenOrder(futures);
    ASSERT_TRUE(before);
    ASSERT_EQ(panel.lines().size(), 1u);
    EXPECT_FALSE(panel.lines().front().draggable);

    dragLine(panel, 0, 94);
    settleWithin([] { return false; }, 300);
    EXPECT_DOUBLE_EQ(priceAt(panel, 0), 96) << "the line does not move";
    // Nothing to close from here: the pill has no close mark.
    EXPECT_FALSE(pillOf(panel, 0).hasClose);
    const std::optional<test::BinanceOrder> after = onlyOpenOrder(futures);
    ASSERT_TRUE(after) << "the order stays";
    EXPECT_EQ(after->orderId, before->orderId);
    EXPECT_EQ(after->price, before->price);
    EXPECT_EQ(orderChangingCalls(), 0);
    alerts->shown.clear();
  }
}

}  // namespace
}  // namespace kw
