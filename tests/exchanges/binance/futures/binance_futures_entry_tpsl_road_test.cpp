// A Binance futures entry with take profit and stop loss, end to end: the
// order service, the Binance futures adapter, the user stream's events and
// the loopback Binance imitation.
#include "services/order/binance_futures_road_fixture.h"
#include "exchanges/binance/futures/binance_futures_entry_tpsl_hold.h"

#include "common/models/order_rows.h"
#include "services/settings/config_service.h"
#include "services/system/app_notification_service.h"

#include <functional>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BinanceMarket;
using test::BinanceOrder;

// The API key doubles as the account's name at the imitated exchange: orders, fills, positions and
// user events are looked up by it, while the service knows the same account as "id:1".
const QByteArray kKey = "pending-tpsl-key";
const QByteArray kSecret = "pending-tpsl-secret";
const QString kAccount = QStringLiteral("id:1");

// Joins the real order service and futures adapter to an imitated exchange. Tests decide whether
// the stream's events are delivered or thrown away, which separates what the stream achieves from
// what a refresh achieves.
class BinancePendingTpSlTest : public test::BinanceFuturesRoadTest {
 protected:
  BinancePendingTpSlTest() : BinanceFuturesRoadTest(kKey, kSecret) {}
  void SetUp() override {
    BinanceFuturesRoadTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    // No leverage brackets or margin modes: the futures refresh reads none.
    binance.answerSigned("GET", QStringLiteral("/fapi/v1/symbolConfig"), {test::HttpAnswer::json("[]")});
  }
  void refresh() {
    RefreshOptions options;
    // Tests refresh several times in quick succession, and the shared limiter must not hold those
    // calls back.
    options.bypassGlobalLimiter = true;
    options.allowEmptyOpenOrders = true;  // an empty book is the answer, not a gap
    runBySeconds(service.refreshOrdersForAccount(account, true, options));
  }

  // A buy of 1 BTCUSDT with TP 120 / SL 90, as strategies and one-tap trades send it.
  OrderResult enter(OrderTypeKind type, const QString& accountKey = kAccount) {
    // The price is set for a limit entry and left out for a market one. The reference of 100 lies
    // between the stop loss at 90 and the take profit at 120, so neither trigger has been passed
    // at entry.
    OrderRequest request{.platform = QStringLiteral("Binance"),
                         .symbol = QStringLiteral("BTCUSDT"),
                         .marketType = OrderMarketType::futures,
                         .side = OrderSide::buy,
                         .type = type,
                         .quantity = 1,
                         .referencePrice = 100,
                         .price = type == OrderTypeKind::limit ? std::optional<double>(100) : std::nullopt,
                         .extra = Value::object({{QStringLiteral("tp_trigger_price"), 120.0},
                                                 {QStringLiteral("sl_trigger_price"), 90.0}})};
    return runBySeconds(service.submitOrderByAccountKey(accountKey, std::move(request)));
  }
  // The events the imitation queued for the key, read as the user stream reads them.
  void deliverUserEvents() {
    // Taking the events also empties the queue, so a frame is handed over once, and events queued
    // later need another call.
    for (const QByteArray& frame : binance.takeUserEvents(BinanceMarket::UsdtFutures, kKey)) {
      binanceEvents.handleUserWsEvent(service, kAccount, WebSocketFrame(QString::fromUtf8(frame)), true);
    }
  }
  // Runs what the events started (the legs' placements) over loopback I/O and manual time.
  void settle(const std::function<bool()>& done) {
    // Runs until done holds and nothing is at work, or until the limits run out. Running out is
    // not a failure in itself, so callers check the outcome afterwards.
    test::settleOnManualTime(time, done, 1000, 30, [&] { return atWork(); });
  }
  QList<BinanceOrder> openOrders() const { return binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true); }
  // The legs are placed as algo orders and the entry as a plain one, so the algo flag is enough to
  // tell them apart.
  QList<BinanceOrder> openLegs() const {
    QList<BinanceOrder> out;
    for (const BinanceOrder& order : openOrders()) {
      if (order.algo) out.append(order);
    }
    return out;
  }
  // The latest entry order.
  qint64 entryId() const {
    qint64 id = 0;
    // Closed orders are included, so the id is still found after the entry has filled or been
    // cancelled. The last plain order in the list wins, and 0 means there is none.
    for (const BinanceOrder& order : binance.ordersOf(BinanceMarket::UsdtFutures, kKey)) {
      if (!order.algo) id = order.orderId;
    }
    return id;
  }
  OrderResult cancel(const BinanceOrder& order) {
    const QString id = QString::number(order.orderId);
    // A leg is cancelled by its algo id and an entry by its order id. The id goes into one of the
    // two places and the other stays empty.
    return runBySeconds(adapter->cancelFuturesOrder(account, order.algo ? std::optional(id) : std::nullopt, std::nullopt,
                                                    std::nullopt, order.algo ? std::nullopt : std::optional(id),
                                                    order.symbol));
  }
  // The user stream is off: what it would have told is lost.
  void dropUserEvents() { binance.takeUserEvents(BinanceMarket::UsdtFutures, kKey); }
  // The two legs closing the long position, TP 120 and SL 90.
  void expectClosingLegs() {
    const QList<BinanceOrder> legs = openLegs();
    // The exact count also catches legs placed twice. A failed assertion leaves this helper, not
    // the test that called it.
    ASSERT_EQ(legs.size(), 2);
    QStringList seen;
    for (const BinanceOrder& leg : legs) {
      EXPECT_TRUE(leg.closePosition) << leg.type.toStdString();
      EXPECT_EQ(leg.side, QStringLiteral("SELL"));
      // Going through a number drops trailing zeros, so a price sent as "120.00" would still read
      // as 120.
      seen << leg.type + u'@' + QString::number(leg.stopPrice.toDouble());
    }
    // Sorting makes the comparison independent of the order in which the exchange lists the legs.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("STOP_MARKET@90"), QStringLiteral("TAKE_PROFIT_MARKET@120")}));
  }
  // A limit entry listed with its record; the stream's events read or lost.
  void enterListedLimit(bool withStream) {
    // A failure here ends this helper alone, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(enter(OrderTypeKind::limit).success);
    if (withStream) {
      deliverUserEvents();
    } else {
      dropUserEvents();
    }
    // With the stream's events lost, the row has to come from work that the submission itself
    // started.
    settle([&] { return entryRow().has_value(); });
    ASSERT_EQ(service.pendingBinanceFuturesTriggeredTpSl(kAccount).size(), 1u);
  }
  // Both parts are needed: two open legs show the placement worked, and the missing record shows
  // that nothing is left to trigger another one.
  bool legsPlaced() { return openLegs().size() == 2 && service.pendingBinanceFuturesTriggeredTpSl(kAccount).empty(); }
  // Fills the latest entry at 100 and hands over the resulting events, which is what sets off the
  // legs.
  void fillEntry() {
    ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, entryId(), QStringLiteral("100")));
    deliverUserEvents();
  }
  std::optional<Value> entryRow() const {
    for (const Value& row : service.futuresOpenOrders.items()) {
      // Comparing as text works whether the row holds the id as a number or a string. Rows of
      // earlier entries are passed over, because the id is that of the latest one.
      if (OrderRows::text(row.value(QStringLiteral("orderId"))) == QString::number(entryId())) return row;
    }
    return std::nullopt;
  }

  BinanceService binanceEvents;
};

TEST_F(BinancePendingTpSlTest, AMarketOrLimitEntryEndsWithOneTakeProfitAndOneStopLossClosingThePosition) {
  // The market entry also waits in the book here, since the imitation has not been told to fill
  // market orders at once, so both kinds go through the same pending stage.
  for (const OrderTypeKind type : {OrderTypeKind::limit, OrderTypeKind::market}) {
    SCOPED_TRACE(name(type).toStdString());
    const OrderResult placed = enter(type);
    ASSERT_TRUE(placed.success) << placed.message.value_or(QString()).toStdString();
    // The entry went alone: the USD-M order takes no take profit or stop loss.
    ASSERT_EQ(openOrders().size(), 1);
    deliverUserEvents();
    // Until the fill the entry's row shows the chosen prices as pending.
    settle([&] { return entryRow().has_value(); });
    const std::optional<Value> row = entryRow();
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->value(QStringLiteral("takeProfitPrice")).toDouble(), 120);
    EXPECT_EQ(row->value(QStringLiteral("stopLossPrice")).toDouble(), 90);
    EXPECT_EQ(row->value(QStringLiteral("pendingAttachTpSl")), Value(true));
    EXPECT_TRUE(openLegs().isEmpty()) << "nothing before the fill";

    fillEntry();
    settle([&] { return legsPlaced(); });
    expectClosingLegs();
    const QList<BinanceOrder> legs = openLegs();
    EXPECT_TRUE(service.pendingBinanceFuturesTriggeredTpSl(kAccount).empty());
    // A placement that succeeds must not raise a notification.
    EXPECT_TRUE(AppNotificationService::to().notifications().empty());

    // The next entry starts with no open order.
    for (const BinanceOrder& leg : legs) ASSERT_TRUE(cancel(leg).success);
    deliverUserEvents();
  }
}

TEST_F(BinancePendingTpSlTest, ARefusedLegIsSaidNamingTheUnprotectedPositionAndTheOtherLegStillGoes) {
  ASSERT_TRUE(enter(OrderTypeKind::market).success);
  deliverUserEvents();
  // The refusal is armed after the entry is in and before its fill, so it strikes the next algo
  // placement, the take profit. The stop loss that follows is accepted.
  binance.refuseNextAction(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"), -2021,
                           QStringLiteral("Order would immediately trigger."));
  fillEntry();
  // The remaining leg and the notification come from separate outcomes, so the wait covers both.
  settle([&] { return openLegs().size() == 1 && !AppNotificationService::to().notifications().empty(); });
  ASSERT_EQ(openLegs().size(), 1);
  EXPECT_EQ(openLegs().front().type, QStringLiteral("STOP_MARKET"));
  const auto notes = AppNotificationService::to().notifications().items();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes.front().level, AppNotificationLevel::error);
  EXPECT_EQ(notes.front().title, QStringLiteral("Position not protected"));
  EXPECT_EQ(notes.front().message.toStdString(),
            "The Take profit for the BTCUSDT Long position could not be placed, so the position is not protected: "
            "Binance error: -2021 Order would immediately trigger.");
  // What the refused leg left on the wire runs out before the test ends.
  settle([] { return false; });
}

TEST_F(BinancePendingTpSlTest, AnEntryThatEndsUnfilledTakesItsRecordWithIt) {
  struct Case {
    const char* name;
    bool byStream;  // the cancel's event, else a refresh that no longer lists it
  };
  for (const Case c : {Case{"the exchange's cancel event", true}, Case{"a refresh without it", false}}) {
    SCOPED_TRACE(c.name);
    // The stream's events are read during setup in both cases, so the way the cancel becomes known
    // is the sole difference.
    ASSERT_NO_FATAL_FAILURE(enterListedLimit(true));

    ASSERT_EQ(openOrders().size(), 1);
    ASSERT_TRUE(cancel(openOrders().front()).success);
    if (c.byStream) {
      deliverUserEvents();
    } else {
      // Throwing the cancel event away first leaves the refresh as the one source that can tell
      // the entry is gone.
      dropUserEvents();
      refresh();
      settle([&] { return service.pendingBinanceFuturesTriggeredTpSl(kAccount).empty(); });
    }
    EXPECT_TRUE(service.pendingBinanceFuturesTriggeredTpSl(kAccount).empty());
    // The row has to go together with the record, or a dead entry would stay in the list.
    EXPECT_FALSE(entryRow().has_value());
  }
}

TEST_F(BinancePendingTpSlTest, WithoutAUserStreamTheNextRefreshSettlesTheEntryByWhatTheExchangeSays) {
  struct Case {
    const char* name;
    bool filled;  // else cancelled on the exchange
  };
  // A long already held on the symbol: a position alone does not tell the
  // entry's fate.
  binance.setPositions(kKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                          {"positionAmt", "1"},
                                          {"entryPrice", "100"},
                                          {"markPrice", "100"},
                                          {"isolatedMargin", "0"}}});
  for (const Case c : {Case{"filled", true}, Case{"cancelled", false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(enterListedLimit(false));
    if (c.filled) {
      ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, entryId(), QStringLiteral("100")));
    } else {
      ASSERT_TRUE(cancel(openOrders().front()).success);
    }
    // The fill or cancel events are lost in both cases, so the refresh has to find out from the
    // exchange which of the two happened.
    dropUserEvents();
    refresh();
    // After a fill the wait also covers both legs; after a cancel the missing record is the whole
    // result.
    settle([&] { return service.pendingBinanceFuturesTriggeredTpSl(kAccount).empty() && (!c.filled || legsPlaced()); });
    EXPECT_TRUE(service.pendingBinanceFuturesTriggeredTpSl(kAccount).empty());
    if (c.filled) {
      expectClosingLegs();
      // The legs are removed so that the cancelled case, which expects no open leg, does not see
      // those of the filled one.
      for (const BinanceOrder& leg : openLegs()) ASSERT_TRUE(cancel(leg).success);
      dropUserEvents();
    } else {
      EXPECT_TRUE(openLegs().isEmpty());
    }
    for (const Value& row : service.futuresOpenOrders.items()) {
      EXPECT_TRUE(row.value(QStringLiteral("pendingAttachTpSl")).isNull()) << "no row shows pending legs";
    }
    // A cancelled entry is an ordinary ending, so it must be as silent as a fill whose legs were
    // placed.
    EXPECT_TRUE(AppNotificationService::to().notifications().empty());
  }
}

TEST_F(BinancePendingTpSlTest, AMarketEntryAnsweredFilledGetsItsLegsWithoutAUserStream) {
  // The imitation now fills market orders at once, so the answer to the submission already says
  // the entry is filled, and that has to be enough to send the legs.
  binance.fillFuturesMarketOrdersAt(QStringLiteral("100"));
  ASSERT_TRUE(enter(OrderTypeKind::market).success);
  dropUserEvents();
  settle([&] { return legsPlaced(); });
  expectClosingLegs();
  EXPECT_TRUE(service.pendingBinanceFuturesTriggeredTpSl(kAccount).empty());
}

TEST_F(BinancePendingTpSlTest, TheStreamAndARefreshThatBothSeeTheFillPlaceTheLegsOnce) {
  // Both orders of arrival are tried, because whichever source sees the fill first has to use up
  // the record before the other one can act on it.
  for (const bool refreshFirst : {true, false}) {
    SCOPED_TRACE(refreshFirst ? "refresh, then the stream" : "the stream, then a refresh");
    ASSERT_NO_FATAL_FAILURE(enterListedLimit(true));
    ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, entryId(), QStringLiteral("100")));
    // The stream's fill events are held back while the refresh looks the entry up.
    QList<QByteArray> fillEvents = binance.takeUserEvents(BinanceMarket::UsdtFutures, kKey);
    // Clearing the frames after delivery means they are read once, in whichever branch calls this.
    const auto deliver = [&] {
      for (const QByteArray& frame : fillEvents) {
        binanceEvents.handleUserWsEvent(service, kAccount, WebSocketFrame(QString::fromUtf8(frame)), true);
      }
      fillEvents.clear();
    };
    if (refreshFirst) {
      refresh();
      settle([&] { return legsPlaced(); });
      expectClosingLegs();
      deliver();
    } else {
      // There is no settling between these two calls, so the refresh can begin while the
      // placements started by the stream are still under way.
      deliver();
      refresh();
    }
    settle([&] { return legsPlaced(); });
    // Later events and refreshes place nothing more.
    deliverUserEvents();
    // The position and the filled entry are still there to be seen, so a second placement would
    // show up as more than two open legs.
    refresh();
    expectClosingLegs();
    EXPECT_TRUE(service.pendingBinanceFuturesTriggeredTpSl(kAccount).empty());

    for (const BinanceOrder& leg : openLegs()) ASSERT_TRUE(cancel(leg).success);
    deliverUserEvents();
    // The filled entry left a long position at the exchange. Clearing it lets the second round
    // start flat like the first.
    binance.setPositions(kKey, {});
  }
}

TEST_F(BinancePendingTpSlTest, AWindowsFormOfTheAccountKeyKeepsRecordAndRowsUnderTheListsKey) {
  // This prefixed key must lead to the same account as "id:1"; without that, rows and records
  // would be split between two keys.
  const QString windowKey = QStringLiteral("Binance:id:1");
  ASSERT_TRUE(enter(OrderTypeKind::limit, windowKey).success);
  dropUserEvents();
  settle([&] { return entryRow().has_value(); });
  ASSERT_TRUE(entryRow().has_value());
  // Counts rows stored under a key other than the plain one, so 0 means the prefixed form did not
  // reach the list.
  const auto underWindowKey = [&] {
    int rows = 0;
    for (const Value& row : service.futuresOpenOrders.items()) {
      if (OrderRows::text(row.value(QStringLiteral("accountKey"))) != kAccount) ++rows;
    }
    return rows;
  };
  EXPECT_EQ(underWindowKey(), 0);
  EXPECT_EQ(entryRow()->value(QStringLiteral("pendingAttachTpSl")), Value(true));
  // Reading with the prefixed key has to find the record, while the record itself carries the
  // plain key.
  const std::vector<PendingBinanceFuturesTriggeredTpSl> held = service.pendingBinanceFuturesTriggeredTpSl(windowKey);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held.front().accountKey, kAccount);

  ASSERT_TRUE(cancel(openOrders().front()).success);
  dropUserEvents();
  refresh();
  settle([&] { return service.pendingBinanceFuturesTriggeredTpSl(kAccount).empty(); });
  // The record was settled by a refresh that used the account and not the prefixed key, so looking
  // it up in this form must also find nothing.
  EXPECT_TRUE(service.pendingBinanceFuturesTriggeredTpSl(windowKey).empty());
  EXPECT_FALSE(entryRow().has_value());
  EXPECT_EQ(underWindowKey(), 0);
}

}  // namespace
}  // namespace kw
