// The positions panel's row actions end to end on a logged-in Binance
// account: the page, its controller, the real order service and use cases,
// both Binance adapters and the loopback Binance imitation.
#include "pages/main/data_list/data_list_actions_support.h"
#include "pages/main/data_list/data_list_page_fixture.h"
#include "services/order/modify/order_trade_line_end_to_end.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "pages/main/home/data_list/view/futures_position_dialogs.h"
#include "pages/main/home/data_list/view/futures_position_row_actions.h"
#include "pages/window/shortcuts/futures_position_shortcut_bridge.h"

namespace kw::test {
namespace {

namespace actions = futures_position_actions;

// The tests share one pattern: set orders or positions on the imitation, refresh so the page lists
// them, run a row action, then compare what the exchange received with the alerts that were
// captured. Rows taken before a later refresh go stale on purpose in some tests.
class DataListActionsBinanceTest : public TradeLineEndToEndTest {
 protected:
  void SetUp() override {
    TradeLineEndToEndTest::SetUp();
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<ApiAccountService>());
    r.put(std::make_unique<LogService>());
    r.put(std::make_unique<HomePresentationBridgeService>());
    // The registry owns the service; this pointer is kept so refreshLists can raise the version
    // signal on it.
    snapshots = &r.put(std::make_unique<TradingSnapshotBridgeService>());
    config->marketMode().set(QStringLiteral("Futures"));
    // The account uses the same key under which the tests set positions and read orders back, so
    // page and imitation talk about one account.
    storeBinanceAccount(kMoveKey, kMoveSecret,
                        {{ApiAccountService::kName, Value("Main")},
                         {ApiAccountService::kStatus, Value(1)},
                         {ApiAccountService::kIsDefault, Value(1)}});
    // install hands back the shell that was there before, and TearDown puts it back so later tests
    // are not left with this one.
    previousShell = KitWindowShell::install(std::make_shared<OneWindowShell>());
    alerts.emplace();

    window = std::make_unique<QWidget>();
    window->resize(900, 320);
    // The window is the Qt parent and deletes the page, which is why page is a plain pointer and
    // is not valid after window.reset().
    page = new HomeDataListPage(window.get());
    page->setGeometry(0, 0, 900, 320);
    // The test refreshes the lists itself, so each step sees a known book.
    page->controller().setFuturesRefresher([](OrderAccount) -> QCoro::Task<void> { co_return; });
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ServiceRegistry::instance().setNavigatorContext(window.get());
    settle();
  }
  void TearDown() override {
    // The bridge is reached through static calls, so its handlers are emptied before the page they
    // may act on is destroyed.
    FuturesPositionShortcutBridge::setHandlers({});
    window.reset();
    // Lets events queued by the window's destruction run while the shell and the alert capture are
    // still in place.
    testing::pumpEvents(5);
    KitWindowShell::install(previousShell);
    alerts.reset();
    TradeLineEndToEndTest::TearDown();
  }

  void settle() { runRowActionTransitions(time, 3); }
  // The lists after a refresh, as the order service announces it.
  void refreshLists() {
    refresh(true);
    // The new book has to be in place first, because whoever reacts to the raised version reads
    // the lists at that moment.
    snapshots->versionSignalForMarketType(QStringLiteral("Futures")).update([](int& v) { ++v; });
    settle();
  }
  HomeDataListController& controller() { return page->controller(); }

  // A long position of `amount` BTC as the panel lists it.
  Value position(const char* amount = "0.3") {
    // setPositions replaces the account's list, so a test can call this again for another size. A
    // negative amount gives a short, as "-3" does in the partial-close cases.
    binance.setPositions(kMoveKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                                {"positionAmt", amount},
                                                {"entryPrice", "100"},
                                                {"markPrice", "100"},
                                                {"notional", "30"}}});
    // Past the window in which a refresh keeps a position just closed.
    time.advance(13'000);
    refreshLists();
    const ValueList rows = controller().buildCurrentFuturesPositionRows();
    EXPECT_EQ(rows.size(), 1u);
    // A non-void function cannot use ASSERT, so a missing row is recorded as a failure above and
    // an empty map is returned instead of calling front() on an empty list.
    return rows.empty() ? Value::map() : rows.front();
  }
  // Finds the listed row by order id. Both sides are compared as numbers, so it does not matter
  // whether the raw row holds the id as text or as a number.
  Value openOrder(const QString& id) {
    const TradingSnapshot snapshot = controller().buildCurrentTradingSnapshot();
    for (const UnifiedOrder& order : snapshot.futuresOpenOrders()) {
      const Value& raw = order.raw();
      if (HomeDataListController::asNum(raw.get(QStringLiteral("orderId"))) == id.toDouble()) return raw.shallowCopy();
    }
    // Records the failure without leaving the test; the caller then goes on with an empty row.
    ADD_FAILURE() << "no open order " << id.toStdString();
    return Value::map();
  }
  // The market orders the imitation took: "side quantity reduceOnly".
  QStringList closes() const {
    // The list covers the whole test so far, so a test that closes more than once has to look at
    // its tail.
    QStringList out;
    for (const BinanceOrder& order : binance.ordersOf(BinanceMarket::UsdtFutures, kMoveKey)) {
      // The exact match leaves out limit orders and also TAKE_PROFIT_MARKET legs. A whole close of
      // a 0.5 long reads "SELL 0.5 reduce".
      if (order.type == u"MARKET") out << order.side + u' ' + order.quantity + (order.reduceOnly ? " reduce" : "");
    }
    return out;
  }
  template <class T>
  T drive(QCoro::Task<T> task) {
    auto pending = launch(std::move(task));
    runToEnd(pending, time, *http);
    settle();
    return resultOf(pending);
  }

  TradingSnapshotBridgeService* snapshots = nullptr;
  std::shared_ptr<KitWindowShell> previousShell;
  std::unique_ptr<QWidget> window;
  HomeDataListPage* page = nullptr;
  // Optional so that the capture starts after the base SetUp and ends before the base TearDown.
  // Its answers list replies to confirmations, and shown collects the alerts in order.
  std::optional<ScopedRowActionAlerts> alerts;
};

TEST_F(DataListActionsBinanceTest, ACancelReachesTheExchangeOnceWhileTheRowIsMarked) {
  const QString id = placeFuturesLimit(QStringLiteral("panel-c1"), QStringLiteral("95"));
  refreshLists();
  const Value row = openOrder(id);
  ASSERT_FALSE(row.get(QStringLiteral("accountKey")).toString().isEmpty());
  // The checks below compare with this baseline, so calls made while preparing the order do not
  // count.
  const int before = orderChangingCalls();
  binance.faultNextOrder(BinanceOrderFault::placeThenHold);  // the answer kept while we look
  // Launched rather than driven, since the answer is held back and the task cannot finish until it
  // is released.
  auto cancelling = launch(page->cancelFuturesOrder(page, row));
  // The cancel must have reached the exchange before the mark is checked, otherwise the test would
  // not show that the row is marked during the wait.
  ASSERT_TRUE(pumpUntil([&] { return orderChangingCalls() > before; }));
  testing::pumpEvents(5);
  EXPECT_TRUE(controller().isFuturesOrderCanceling(row));
  // A second cancel of the same row while the first runs sends nothing.
  drive(page->cancelFuturesOrder(page, row));
  binance.releaseHeldReplies(false);
  runToEnd(cancelling, time, *http);
  settle();
  // One call in total for both cancels: the second attempt returned while the first was still
  // waiting and added none.
  EXPECT_EQ(orderChangingCalls() - before, 1);
  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, id)->status, QStringLiteral("CANCELED"));
  EXPECT_FALSE(controller().isFuturesOrderCanceling(row));
  EXPECT_TRUE((*alerts)->shown.empty()) << (*alerts)->lines().join(u'\n').toStdString();
}

TEST_F(DataListActionsBinanceTest, ARefusedCancelShowsTheExchangesTextAsItIsAndKeepsTheRow) {
  const QString id = placeFuturesLimit(QStringLiteral("panel-c2"), QStringLiteral("95"));
  refreshLists();
  const Value row = openOrder(id);
  // The refusal text carries markup so that the check below would notice if it were stripped or
  // escaped on its way to the alert.
  binance.refuseNextAction(BinanceMarket::UsdtFutures, QStringLiteral("order.cancel"), -2011,
                           QStringLiteral("<b>Unknown</b> order sent."), 5);
  drive(page->cancelFuturesOrder(page, row));
  ASSERT_EQ((*alerts)->shown.size(), 1u) << (*alerts)->lines().join(u'\n').toStdString();
  const AppAlert& alert = (*alerts)->shown[0].alert;
  EXPECT_EQ(alert.type, AppAlertType::error);
  EXPECT_EQ(alert.options.title, std::optional<QString>(QStringLiteral("cancel_failed")));
  EXPECT_TRUE(alert.message.contains(QStringLiteral("<b>Unknown</b> order sent."))) << alert.message.toStdString();
  EXPECT_EQ((*alerts)->shown[0].context, page);
  EXPECT_FALSE(controller().isFuturesOrderCanceling(row));
  // A fresh read of the book shows that the row is still backed by an open order and is not just
  // left over in the old list.
  refreshLists();
  EXPECT_EQ(HomeDataListController::asNum(openOrder(id).get(QStringLiteral("orderId"))), id.toDouble())
      << "the order stays listed";
}

TEST_F(DataListActionsBinanceTest, ADroppedCancelAnswerSettlesOnceAndClearsTheMark) {
  const QString id = placeFuturesLimit(QStringLiteral("panel-c3"), QStringLiteral("95"));
  refreshLists();
  const Value row = openOrder(id);
  // The exchange carries out the cancel but its answer is lost, so the page has to settle without
  // a reply while the order really is CANCELED.
  binance.faultNextOrder(BinanceOrderFault::placeThenDrop);
  auto cancelling = launch(page->cancelFuturesOrder(page, row));
  runToEnd(cancelling, time, *http);
  settle();
  ASSERT_TRUE(cancelling->done);
  EXPECT_FALSE(controller().isFuturesOrderCanceling(row));
  // Either no alert or a single one is accepted; two would mean that the same cancel was settled
  // twice.
  EXPECT_LE((*alerts)->shown.size(), 1u) << (*alerts)->lines().join(u'\n').toStdString();
  EXPECT_EQ(exchangeOrder(BinanceMarket::UsdtFutures, id)->status, QStringLiteral("CANCELED"));
}

TEST_F(DataListActionsBinanceTest, CloseAllFromTheMenuClosesOnlyAfterConfirmAndAStaleRowIsRefused) {
  const Value row = position("0.3");
  // Opening the menu on a row makes it the target of the shortcut command, so the menu has to come
  // before execute.
  const auto closeAllFromMenu = [&](const Value& target) {
    page->showFuturesPositionContextMenu(page, {.localPosition = {}, .globalPosition = page->mapToGlobal(QPointF(30, 80))},
                                         target);
    auto running = FuturesPositionShortcutBridge::execute(actions::kCloseAll);
    (void)running;
    settle();
    // When nothing was sent the loop ends at once. If a close did slip out, up to 50 rounds let
    // its request finish, so that the closes() checks would see it.
    for (int i = 0; i < 50 && orderChangingCalls() > 0 && http->requestsInFlight() > 0; ++i) settle();
  };
  // Cancelled: nothing is sent.
  (*alerts)->answers = {false};
  closeAllFromMenu(row);
  EXPECT_EQ((*alerts)->shown.size(), 1u);
  EXPECT_EQ((*alerts)->shown[0].alert.type, AppAlertType::caution);
  EXPECT_TRUE(closes().isEmpty());

  // The position grew after the right-click: refused, nothing sent.
  binance.setPositions(kMoveKey, {QJsonObject{{"symbol", "BTCUSDT"}, {"positionAmt", "0.5"},
                                              {"entryPrice", "100"}, {"markPrice", "100"}}});
  // The list now shows 0.5, while row still describes the 0.3 position that was right-clicked.
  refreshLists();
  (*alerts)->answers = {true};
  closeAllFromMenu(row);
  // Three in all: the declined question from the first round, the accepted question from this one,
  // and then the refusal at index 2.
  ASSERT_EQ((*alerts)->shown.size(), 3u);
  EXPECT_EQ((*alerts)->lines()[2],
            "error|close_position_failed|" + tr(QStringLiteral("position_changed_cannot_close")));
  EXPECT_TRUE(closes().isEmpty());

  // The row as it stands now, confirmed: one reduce-only market order of the whole size.
  const Value current = controller().buildCurrentFuturesPositionRows().front();
  (*alerts)->answers = {true};
  page->showFuturesPositionContextMenu(page, {.localPosition = {}, .globalPosition = page->mapToGlobal(QPointF(30, 80))},
                                       current);
  // This round expects an order, so the command is launched as a task that runToEnd can follow
  // until the exchange has answered.
  auto running = launch(FuturesPositionShortcutBridge::execute(actions::kCloseAll));
  runToEnd(running, time, *http);
  settle();
  EXPECT_EQ(closes(), QStringList{"SELL 0.5 reduce"});
  // The three earlier alerts plus this confirmation; a fifth would be a failure alert.
  EXPECT_EQ((*alerts)->shown.size(), 4u) << (*alerts)->lines().join(u'\n').toStdString();
  EXPECT_FALSE(controller().isFuturesPositionClosing(current));
}

TEST_F(DataListActionsBinanceTest, AGonePositionIsNotClosed) {
  const Value row = position("0.3");
  // An empty list removes the position on the exchange, while row still describes it.
  binance.setPositions(kMoveKey, {});
  refreshLists();
  (*alerts)->answers = {true};
  drive(page->confirmFuturesPositionCloseAll(page, row));
  // A vanished position is refused with the same text as one whose size changed. Looking at the
  // last line leaves the confirmation question before it out of the check.
  EXPECT_EQ((*alerts)->lines().last(), "error|close_position_failed|" + tr(QStringLiteral("position_changed_cannot_close")));
  EXPECT_TRUE(closes().isEmpty());
}

TEST_F(DataListActionsBinanceTest, ARateLimitedCloseAlertsAndKeepsThePosition) {
  const Value row = position("0.3");
  binance.faultNextOrder(BinanceOrderFault::rateLimited, 5);
  drive(page->closeFuturesPosition(page, row, false, 0.1, true));
  ASSERT_EQ((*alerts)->shown.size(), 1u);
  // A partial close has its own title key, different from close_position_failed in the
  // whole-position tests.
  EXPECT_EQ((*alerts)->shown[0].alert.options.title, std::optional<QString>(QStringLiteral("partial_close_position_failed")));
  EXPECT_FALSE((*alerts)->shown[0].alert.message.isEmpty());
  EXPECT_TRUE(closes().isEmpty());
  EXPECT_FALSE(controller().isFuturesPositionClosing(row));
  // The failed close must not take the row out of the list, since the position is still open on
  // the exchange.
  EXPECT_EQ(controller().buildCurrentFuturesPositionRows().size(), 1u);
}

// The partial-close dialog from the command: what was typed decides between
// a part, the whole and a refusal.
TEST_F(DataListActionsBinanceTest, ThePartialCloseDialogClosesWhatWasTyped) {
  struct Case {
    const char* name;
    const char* amount;  // the position
    const char* typed;   // none: the prefilled half
    QStringList closes;  // the market orders sent
    bool partialMark;    // the row showed as partially closing
  };
  // Half of a short of 3 is 1.5, bought back. Typing 0.300000001 against 0.3 is sent as 0.3, so a
  // tiny excess never goes out as a larger order. The partial mark is expected even when the whole
  // size is typed, because the action came from the partial dialog.
  const Case cases[] = {
      {"the prefilled half of a short", "-3", nullptr, {"BUY 1.5 reduce"}, true},
      {"exactly the position", "0.3", "0.3", {"SELL 0.3 reduce"}, true},
      {"a hair above counts as the whole", "0.3", "0.300000001", {"SELL 0.3 reduce"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value row = position(c.amount);
    // Sets the command's target directly, without opening the context menu.
    page->setFuturesPositionShortcutTarget(page, row);
    // The command waits for the dialog, so it is launched and left pending until the confirm
    // button is clicked further down.
    auto running = launch(FuturesPositionShortcutBridge::execute(actions::kPartialClose));
    settle();
    FuturesPartialCloseDialog* dialog = topRowActionDialog<FuturesPartialCloseDialog>(window.get());
    ASSERT_NE(dialog, nullptr);
    // Without typed text the field keeps what the dialog filled in, which is what the first case
    // checks.
    if (c.typed) {
      QLineEdit* editor = dialog->quantityField()->lineEditor();
      QTest::mouseClick(editor, Qt::LeftButton);
      // Selecting everything makes the typed amount replace the prefilled half instead of being
      // added to it.
      editor->selectAll();
      QTest::keyClicks(editor, QLatin1String(c.typed));
    }
    // The mark is gone again by the time runToEnd returns, so a subscription remembers whether it
    // was ever set.
    bool sawPartial = false;
    // Ends the subscription with this pass of the loop. It is declared after sawPartial and so
    // destroyed before it, which keeps the captured reference valid.
    Lifetime watch;
    controller().futuresPositions().closingPartialFuturesPositionKeys().changes(
        [&](const QSet<QString>& keys) { sawPartial = sawPartial || !keys.isEmpty(); }, watch);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton, {}, dialog->confirmButton()->rect().center());
    runToEnd(running, time, *http);
    settle();
    const QStringList sent = closes();
    // Orders from earlier cases are still in the list. With two sent and one expected, mid(1)
    // leaves just the newest.
    EXPECT_EQ(sent.mid(sent.size() - c.closes.size()), c.closes);
    EXPECT_EQ(sawPartial, c.partialMark);
    EXPECT_FALSE(controller().isFuturesPositionClosing(row));
    EXPECT_TRUE((*alerts)->shown.empty()) << (*alerts)->lines().join(u'\n').toStdString();
  }
}

TEST_F(DataListActionsBinanceTest, TheTpSlDialogSendsOnlyAChange) {
  const Value row = position("0.3");
  // Returns the pending task with the dialog open, so the caller can fill in fields and confirm
  // before running it to the end.
  const auto openDialog = [&](const Value& target) {
    auto shown = launch(page->showPositionTpSlDialog(page, target));
    settle();
    return shown;
  };
  // Unchanged or empty: nothing is sent and the dialog closes.
  for (const char* tp : {"", "120"}) {
    SCOPED_TRACE(tp);
    // Works on a copy so that the take profit of 120 does not end up in row, which is used again
    // below without one.
    Value target = row.shallowCopy();
    // Tests the first character, so the empty string leaves the key out and the field is expected
    // to start empty.
    if (*tp) target.insert(QStringLiteral("tp"), 120);
    const int before = orderChangingCalls();
    auto shown = openDialog(target);
    FuturesPositionTpSlDialog* dialog = topRowActionDialog<FuturesPositionTpSlDialog>(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->takeProfitField()->text(), QLatin1String(tp));
    EXPECT_EQ(dialog->stopLossField()->text(), QString());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton, {}, dialog->confirmButton()->rect().center());
    runToEnd(shown, time, *http);
    settle();
    EXPECT_TRUE(shown->done);
    EXPECT_EQ(orderChangingCalls(), before);
    EXPECT_TRUE(DialogRoute::stackOf(window.get()).empty());
  }

  // A new take profit: one placement, shown as pending at once.
  auto shown = openDialog(row);
  FuturesPositionTpSlDialog* dialog = topRowActionDialog<FuturesPositionTpSlDialog>(window.get());
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->takeProfitField()->lineEditor(), Qt::LeftButton);
  // This row has no take profit, so the field starts empty and the text can be typed without
  // selecting first.
  QTest::keyClicks(dialog->takeProfitField()->lineEditor(), QStringLiteral("125"));
  const int before = orderChangingCalls();
  // Collects the values while they are pending. Clearing the mark reports an empty hash, which
  // adds nothing, so one placement leaves exactly one 125.
  std::vector<double> pendingTp;
  Lifetime watch;
  controller().futuresPositions().pendingFuturesTpByKey().changes(
      [&](const QHash<QString, double>& byKey) {
        for (double v : byKey) pendingTp.push_back(v);
      },
      watch);
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton, {}, dialog->confirmButton()->rect().center());
  runToEnd(shown, time, *http);
  settle();
  EXPECT_EQ(orderChangingCalls() - before, 1);
  QStringList legs;
  for (const BinanceOrder& order : openOnExchange(BinanceMarket::UsdtFutures)) {
    // The take profit rests on the exchange as an algo order, so ordinary orders are skipped here.
    // The stop loss field was left empty, hence a single leg.
    if (order.algo) legs << order.type + u'@' + order.stopPrice;
  }
  EXPECT_EQ(legs, QStringList{"TAKE_PROFIT_MARKET@125"});
  EXPECT_EQ(pendingTp, std::vector<double>{125}) << "shown as pending while the exchange works";
  EXPECT_TRUE((*alerts)->shown.empty()) << (*alerts)->lines().join(u'\n').toStdString();
}

TEST_F(DataListActionsBinanceTest, AnInlinePriceMoveOfALimitOrderReachesTheExchangeOnce) {
  const QString id = placeFuturesLimit(QStringLiteral("panel-m1"), QStringLiteral("95"));
  refreshLists();
  const Value row = openOrder(id);
  // Remembers a position in the call log instead of a count, because the order of the calls
  // matters here.
  const qsizetype before = binance.signedCalls().size();
  EXPECT_TRUE(drive(page->submitFuturesOpenOrderInlineModify(row, {.price = 96.5})));
  QStringList changes;
  for (qsizetype i = before; i < binance.signedCalls().size(); ++i) {
    const BinanceSignedCall& call = binance.signedCalls()[i];
    // Reads are skipped, so extra queries do not disturb the comparison.
    if (call.method != "GET") changes << QString::fromLatin1(call.method) + u' ' + call.path;
  }
  EXPECT_EQ(changes, (QStringList{"WS order.cancel", "WS order.place"})) << "one move: cancelled and placed once";
  const QList<BinanceOrder> open = openOnExchange(BinanceMarket::UsdtFutures);
  // Exactly one order may remain: the old one at 95 must be gone and the new one must stand at
  // 96.5.
  ASSERT_EQ(open.size(), 1);
  EXPECT_EQ(open.front().price, QStringLiteral("96.5"));
  EXPECT_TRUE((*alerts)->shown.empty()) << (*alerts)->lines().join(u'\n').toStdString();
}

}  // namespace
}  // namespace kw::test
