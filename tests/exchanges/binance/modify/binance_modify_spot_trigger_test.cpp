// A Binance spot trigger order while it is cancelled and placed again: the
// row shown at the new trigger meanwhile, the row put back after a failed
// cancel, and the look for the slot's newer order after "unknown order".
#include "exchanges/binance/modify/binance_modify_fixture.h"

namespace kw {
namespace {

using test::kMoveAccountKey;
using test::moveRow;

// Milliseconds, well before the time given to the newer rows, so the old order is also the older
// by its creation time.
constexpr qint64 kOldTime = 1'600'000'000'000LL;

// A sell stop of 0.5 with its trigger at 100 and its limit price at 95. The two differ so that a
// test can see which of them a change reached, and the list id of -1 marks an order outside any
// list.
Value triggerRow(std::initializer_list<std::pair<QString, Value>> extra = {}) {
  Value row = moveRow({{QStringLiteral("orderId"), QStringLiteral("41")},
                       {QStringLiteral("clientOrderId"), QStringLiteral("c-41")},
                       {QStringLiteral("type"), QStringLiteral("STOP_LOSS_LIMIT")},
                       {QStringLiteral("side"), QStringLiteral("SELL")},
                       {QStringLiteral("price"), 95.0},
                       {QStringLiteral("stopPrice"), 100.0},
                       {QStringLiteral("qty"), 0.5},
                       {QStringLiteral("orderListId"), -1},
                       {QStringLiteral("status"), QStringLiteral("NEW")},
                       {QStringLiteral("time"), kOldTime},
                       {QStringLiteral("updateTime"), kOldTime}});
  // Extras replace the defaults, and an extra of Value() blanks a key, which is how the tests make
  // rows without ids or without a trigger.
  for (const auto& [key, value] : extra) row.insert(key, value);
  return row;
}

// Adds the trigger fields to the fixture's plain move and a way to run the look for a newer order
// in the background. The look waits on the manual clock, so a test starts it, advances the clock
// itself and reads the outcome from a shared RetryRun.
class BinanceSpotTriggerMoveTest : public test::BinanceMoveFixture {
 protected:
  // The move of the row's trigger to `trigger`.
  TradeLineLimitModifyContext triggerMove(const Value& row, double trigger,
                                          OrderTypeKind kind = OrderTypeKind::limitStopLoss) const {
    // The new trigger goes in as newPrice as well, so both fields hold the target; the row's limit
    // price of 95 stays in the row only.
    TradeLineLimitModifyContext c = context(row, false, trigger);
    c.typeKind = kind;
    // The old trigger comes from stopPrice. It is what a restore goes back to, so a row with that
    // key blanked has nothing to restore.
    c.triggerPrice = OrderRows::toDouble(row.value(QStringLiteral("stopPrice")));
    c.newTriggerPrice = trigger;
    c.isBinanceSpotTriggerMain = true;
    c.dragsBinanceSpotTrigger = true;
    return c;
  }
  ValueList accountRows() const { return OrderService::currentAccountOrders(service.spotOpenOrders, kMoveAccountKey); }

  // done is kept apart from result because an empty result means both a look still running and one
  // that ended without a find.
  struct RetryRun {
    bool done = false;
    std::optional<OrderResult> result;
  };
  // Starts the look for the newer order; it ends only as the manual clock
  // crosses its waits.
  std::shared_ptr<RetryRun> startRetry(const TradeLineLimitModifyContext& c) {
    // Shared between the test and the coroutine, so the outcome has a place to go whichever of
    // them ends first.
    auto run = std::make_shared<RetryRun>();
    // The lambda captures nothing on purpose of lifetime: its closure dies at the end of this
    // statement, while parameters live in the coroutine's frame. The context and the run are taken
    // by value for that reason; the service is only referred to.
    spawn([](OrderService& s, TradeLineLimitModifyContext ctx, std::shared_ptr<RetryRun> out) -> QCoro::Task<void> {
      QCoro::Task<std::optional<OrderResult>> retry =
          test::binancePathsOf(s).retryBinanceSpotTriggerResubmitAfterUnknownOrder(std::move(ctx));
      // The result is stored before done is set, so a reader that sees done also sees the result.
      out->result = co_await std::move(retry);
      out->done = true;
    }(service, c, run));
    return run;
  }
};

// Each case patches the row and one then restores it, always with the same move. The patch has to
// change the trigger and leave the limit price alone: for the limit stop, 100 becomes 102 while 95
// stays. The restore brings the trigger back to 100 and lowers both marker flags.
TEST_F(BinanceSpotTriggerMoveTest, TheRowShowsTheNewTriggerDuringTheMoveAndTheOldOneAfterAFailedCancel) {
  const Value other = moveRow({{QStringLiteral("orderId"), QStringLiteral("7")},
                               {QStringLiteral("type"), QStringLiteral("LIMIT")},
                               {QStringLiteral("price"), 50.0},
                               {QStringLiteral("accountKey"), QStringLiteral("id:2")}});
  // A market stop has no limit price, so its 0 has to survive and not be filled with the new
  // trigger.
  const Value marketStop =
      triggerRow({{QStringLiteral("type"), QStringLiteral("STOP_LOSS")}, {QStringLiteral("price"), 0}});
  const struct {
    const char* name;
    Value row;
    OrderTypeKind kind;
    bool listed;     // the old row stands in the list
    bool restore;    // the cancel failed afterwards
    double price;    // every limit price key
    double trigger;  // every trigger key
  } cases[] = {
      {"limit stop", triggerRow(), OrderTypeKind::limitStopLoss, true, false, 95, 102},
      {"market stop at 0", marketStop, OrderTypeKind::marketStopLoss, true, false, 0, 102},
      {"not listed: added", triggerRow(), OrderTypeKind::limitStopLoss, false, false, 95, 102},
      {"restored after a failed cancel", triggerRow(), OrderTypeKind::limitStopLoss, true, true, 95, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The other account's row is listed in every case; without the old row the patch has to add
    // one instead of replacing it.
    service.spotOpenOrders.assign(c.listed ? std::vector<Value>{other, c.row} : std::vector<Value>{other});
    const TradeLineLimitModifyContext move = triggerMove(c.row, 102, c.kind);

    paths().patchBinanceSpotTriggerOpenOrderDuringResubmit(move);
    if (c.restore) paths().restoreBinanceSpotTriggerOpenOrderAfterPreserveFailed(move);

    const ValueList rows = accountRows();
    // Exactly one row means that the patched row took the old one's place; a second would show the
    // order twice.
    ASSERT_EQ(rows.size(), 1u);
    const Value& row = rows.front();
    EXPECT_EQ(row.value(QStringLiteral("orderId")), Value(QStringLiteral("41")));
    EXPECT_EQ(row.value(QStringLiteral("groupKey")), Value(QStringLiteral("c-41")));
    // The same price can stand under several names, and all of them have to agree, or two readers
    // of the row would see different prices.
    for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) {
      EXPECT_EQ(OrderRows::toDouble(row.value(QString::fromLatin1(key))), c.price) << key;
    }
    for (const char* key : {"stopPrice", "triggerPrice", "explicitTriggerPrice"}) {
      EXPECT_EQ(OrderRows::toDouble(row.value(QString::fromLatin1(key))), c.trigger) << key;
    }
    EXPECT_EQ(row.value(QStringLiteral("isPlan")), Value(true));
    // Both flags are true only while the move is under way; after the restore they are written as
    // false, not removed.
    EXPECT_EQ(row.value(QStringLiteral("__localOptimisticAmend")), Value(!c.restore));
    EXPECT_EQ(row.value(QStringLiteral("__preserveDuringTradeLineResubmit")), Value(!c.restore));
    // The row's own time was kOldTime. The patch and the restore both set it to the present, which
    // the twenty-second protection of the row is counted from.
    EXPECT_EQ(OrderRows::resolveTimeValue(row), time->nowMs());
    EXPECT_EQ(service.latestWsOpenOrderUpdateAt(kMoveAccountKey), time->nowMs());
    const auto remembered = service.recentAmendedOpenOrderPrice(OrderRows::openOrderKey(kMoveAccountKey, c.row));
    ASSERT_TRUE(remembered);
    // After a failed cancel the remembered price has to be 100 again, or the trigger that never
    // took effect would stay remembered for this order.
    EXPECT_EQ(remembered->price, c.trigger);
    EXPECT_EQ(OrderService::currentAccountOrders(service.spotOpenOrders, QStringLiteral("id:2")).size(), 1u);
  }
}

TEST_F(BinanceSpotTriggerMoveTest, NoTriggerOrNoAccountWritesNothing) {
  const Value row = triggerRow();
  service.spotOpenOrders.assign({row});
  TradeLineLimitModifyContext noAccount = triggerMove(row, 102);
  // Blanks only, so the check has to trim the key and not just test for an empty text.
  noAccount.accountKey = QStringLiteral("  ");
  // The target is 0 in both newPrice and newTriggerPrice, so neither field can supply a trigger.
  TradeLineLimitModifyContext noTrigger = triggerMove(row, 0);
  noTrigger.newPrice = 0;
  // The new trigger of 102 is valid here; what is missing is the old one, and the restore has
  // nothing else to write.
  TradeLineLimitModifyContext noOldTrigger = triggerMove(triggerRow({{QStringLiteral("stopPrice"), Value()}}), 102);

  paths().patchBinanceSpotTriggerOpenOrderDuringResubmit(noAccount);
  paths().patchBinanceSpotTriggerOpenOrderDuringResubmit(noTrigger);
  paths().restoreBinanceSpotTriggerOpenOrderAfterPreserveFailed(noOldTrigger);

  // The whole list is compared, so a changed flag or time would fail the test as surely as a
  // changed price.
  EXPECT_EQ(service.spotOpenOrders.items(), std::vector<Value>{row});
}

// An exchange row carries its creation time: the preserve row must still
// count as fresh, or the list drops it with the old order.
TEST_F(BinanceSpotTriggerMoveTest, ThePreserveRowOutlivesTheOldOrdersRemovalForTwentySeconds) {
  const Value old = triggerRow();
  // The flag goes on a copy, because the other cases ask for the removal with the unflagged row.
  Value forced = old.shallowCopy();
  forced.insert(QStringLiteral("forceRemovePreservedTradeLineResubmit"), true);
  const struct {
    const char* name;
    qint64 laterMs;
    Value removal;
    bool kept;
  } cases[] = {
      {"at once", 0, old, true},
      {"19 s later", 19'000, old, true},
      {"20 s later", 20'000, old, false},
      {"forced", 0, forced, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock keeps running from case to case, so the row is listed and patched anew and its age
    // starts at 0 each time.
    service.spotOpenOrders.assign({old});
    paths().patchBinanceSpotTriggerOpenOrderDuringResubmit(triggerMove(old, 102));
    time->advance(c.laterMs);

    // The removal names the old order, whose id 41 the preserved row shares, so only age and flag
    // decide. At 19'000 ms the row is still protected, at 20'000 ms no longer: the end of the span
    // is not part of it. The forced flag overrides the protection even at age 0.
    service.removeOrderByAccount(service.spotOpenOrders, kMoveAccountKey, c.removal);

    EXPECT_EQ(accountRows().size(), c.kept ? 1u : 0u);
  }
}

TEST(BinanceSpotUnknownOrder, ReadsTheCancelsMessageAndAnswer) {
  // Every failure carries the same request id, so only the message and the raw answer can tell the
  // cases apart.
  const auto failure = [](const char* message, std::optional<Value> raw = std::nullopt) {
    return OrderResult::fail(QString::fromUtf8(message), QStringLiteral("Binance"),
                             QStringLiteral("cancel-spot-failed"), raw);
  };
  // Either sign is enough: the text in any letter case, or the code -2011 in the answer when the
  // message says nothing useful. An empty message without an answer is not taken for an unknown
  // order.
  const struct {
    const char* name;
    OrderResult cancel;
    bool unknown;
  } cases[] = {
      {"the exchange's text", failure("Binance error: -2011 Unknown order sent."), true},
      {"in capitals", failure("UNKNOWN ORDER SENT."), true},
      {"the code in the answer only", failure("cancel failed", Value::object({{QStringLiteral("code"), -2011}})), true},
      {"another refusal", failure("Timestamp for this request is outside of the recvWindow."), false},
      {"an empty failure", failure(""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BinanceModifyPaths::isBinanceSpotUnknownOrderCancelFailure(c.cancel), c.unknown);
  }
}

TEST(BinanceSpotTriggerRetry, NearPricesAndRowIdentities) {
  EXPECT_TRUE(BinanceModifyPaths::isBinanceSpotTriggerRetryPriceNear(102.00001, 102));
  // At 102 a gap of 0.0001 still counts as the same price and one of 0.00011 does not, so a change
  // to the tolerance shows up here on either side.
  EXPECT_TRUE(BinanceModifyPaths::isBinanceSpotTriggerRetryPriceNear(102.0001, 102));
  EXPECT_FALSE(BinanceModifyPaths::isBinanceSpotTriggerRetryPriceNear(102.00011, 102));
  EXPECT_FALSE(BinanceModifyPaths::isBinanceSpotTriggerRetryPriceNear(101, 102));

  // The short names only fill gaps. " 43 " is trimmed to 43, a blank orderId counts as missing and
  // takes 44 as text, and an orderId of 45 stays the number it was although ordId says 46. With
  // neither client id present the key stays null.
  const struct {
    const char* name;
    Value row;
    Value orderId;
    Value clientOrderId;
  } cases[] = {
      {"ordId and clOrdId only",
       Value::object(
           {{QStringLiteral("ordId"), QStringLiteral(" 43 ")}, {QStringLiteral("clOrdId"), QStringLiteral("c-43")}}),
       QStringLiteral("43"), QStringLiteral("c-43")},
      {"blank ids filled",
       Value::object({{QStringLiteral("orderId"), QStringLiteral(" ")}, {QStringLiteral("ordId"), 44}}),
       QStringLiteral("44"), Value()},
      {"own ids kept",
       Value::object({{QStringLiteral("orderId"), 45},
                      {QStringLiteral("ordId"), 46},
                      {QStringLiteral("clientOrderId"), QStringLiteral("c-45")},
                      {QStringLiteral("clOrdId"), QStringLiteral("c-46")}}),
       45, QStringLiteral("c-45")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value row = BinanceModifyPaths::normalizeBinanceSpotTriggerRetryOrderIdentity(c.row);
    EXPECT_EQ(row.value(QStringLiteral("orderId")), c.orderId);
    EXPECT_EQ(row.value(QStringLiteral("clientOrderId")), c.clientOrderId);
  }
}

// The second move has to start from the newer order as it stands, trigger 101, and not from the
// 100 of the order that is gone, while the target of 102 stays.
TEST_F(BinanceSpotTriggerMoveTest, TheRetryMovesTheNewerOrderFromItsOwnTrigger) {
  const Value newer = triggerRow({{QStringLiteral("orderId"), QStringLiteral("42")},
                                  {QStringLiteral("clientOrderId"), QStringLiteral("c-42")},
                                  {QStringLiteral("stopPrice"), 101.0},
                                  {QStringLiteral("currentPrice"), 99.0}});
  const struct {
    const char* name;
    OrderTypeKind kind;
    double referencePrice;
  } cases[] = {
      {"limit stop: the newer row's market price", OrderTypeKind::limitStopLoss, 99},
      {"market stop: the same", OrderTypeKind::marketStopLoss, 99},
      {"a plain limit keeps the move's", OrderTypeKind::limit, 97},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TradeLineLimitModifyContext move = triggerMove(triggerRow(), 102, c.kind);
    // Differs from the newer row's currentPrice of 99, so the expected value shows which source
    // was used: 99 for the two stop kinds, 97 for a plain limit.
    move.referencePrice = 97;

    const TradeLineLimitModifyContext retry = paths().buildBinanceSpotTriggerRetryContext(move, newer);

    EXPECT_EQ(retry.order, newer);
    EXPECT_EQ(retry.triggerPrice, 101);
    EXPECT_EQ(retry.referencePrice, c.referencePrice);
    EXPECT_EQ(retry.newTriggerPrice, 102);
    EXPECT_EQ(retry.newPrice, 102);
    EXPECT_EQ(retry.accountKey, kMoveAccountKey);
  }
}

// The look for the newer order of the slot after "unknown order": up to
// eight looks, 200 ms before each of the first three and 350 ms before the
// rest, stopping at the first find.
TEST_F(BinanceSpotTriggerMoveTest, TheLookForTheNewerOrderCrossesItsWaitsAndTakesOnlyAnotherOrderOfTheSlot) {
  const Value old = triggerRow();
  // Matches the old order in symbol, side, type and quantity but has its own ids and a later time.
  // Its trigger of 101 is neither the old 100 nor the target 102, so by default it calls for a
  // second move.
  const auto newerRow = [](std::initializer_list<std::pair<QString, Value>> extra) {
    Value row = triggerRow({{QStringLiteral("orderId"), QStringLiteral("42")},
                            {QStringLiteral("clientOrderId"), QStringLiteral("c-42")},
                            {QStringLiteral("stopPrice"), 101.0},
                            {QStringLiteral("time"), 1'700'000'000'100LL}});
    for (const auto& [key, value] : extra) row.insert(key, value);
    return row;
  };
  // Appended after order 42 and matching the same slot, so it can only win through its local flag,
  // not by coming first.
  const Value optimistic = newerRow({{QStringLiteral("orderId"), QStringLiteral("44")},
                                     {QStringLiteral("clientOrderId"), QStringLiteral("c-44")},
                                     {QStringLiteral("__localOptimisticAmend"), true}});
  enum class Outcome { miss, retry, alreadyUpdated };
  // Times count from the start of the look. The looks fall at 200, 400, 600, 950, 1300, 1650, 2000
  // and 2350 ms, since 3 x 200 + 5 x 350 = 2350. A miss therefore ends at 2'350, and the attempt
  // number counts from 0, so the fourth look logs 3.
  const struct {
    const char* name;
    std::vector<Value> appearing;  // added to the list meanwhile
    qint64 appearAtMs;
    qint64 endsAtMs;
    Outcome outcome;
    const char* attempt;
    const char* newOrderId;
    const char* newClientOrderId;
  } cases[] = {
      {"nothing newer", {}, 0, 2'350, Outcome::miss, "", "", ""},
      {"found at the first look", {newerRow({})}, 100, 200, Outcome::retry, "0", "42", "c-42"},
      {"found at the fourth look", {newerRow({})}, 650, 950, Outcome::retry, "3", "42", "c-42"},
      {"found at the last look", {newerRow({})}, 2'100, 2'350, Outcome::retry, "7", "42", "c-42"},
      {"already at the target",
       {newerRow({{QStringLiteral("stopPrice"), 102.00001}})},
       100,
       200,
       Outcome::alreadyUpdated,
       "",
       "",
       ""},
      {"only the old order's ids",
       {newerRow({{QStringLiteral("orderId"), QStringLiteral("41")},
                  {QStringLiteral("clientOrderId"), QStringLiteral("c-41")}})},
       100,
       2'350,
       Outcome::miss,
       "",
       "",
       ""},
      {"another account's",
       {newerRow({{QStringLiteral("accountKey"), QStringLiteral("id:2")}})},
       100,
       2'350,
       Outcome::miss,
       "",
       "",
       ""},
      {"another slot", {newerRow({{QStringLiteral("qty"), 0.7}})}, 100, 2'350, Outcome::miss, "", "", ""},
      {"found by ordId and clOrdId",
       {newerRow({{QStringLiteral("orderId"), Value()},
                  {QStringLiteral("clientOrderId"), Value()},
                  {QStringLiteral("ordId"), QStringLiteral("43")},
                  {QStringLiteral("clOrdId"), QStringLiteral("c-43")}})},
       100,
       200,
       Outcome::retry,
       "0",
       "43",
       "c-43"},
      {"the local row of an earlier move wins",
       {newerRow({}), optimistic},
       100,
       200,
       Outcome::retry,
       "0",
       "44",
       "c-44"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log lines are counted per case, so those of the previous case have to go first.
    diagnostics.clear();
    spot->cancelled.clear();
    spot->submitted.clear();
    service.spotOpenOrders.assign({old});
    // The first cancel's preserve row stands for the old order meanwhile.
    paths().patchBinanceSpotTriggerOpenOrderDuringResubmit(triggerMove(old, 102));
    const std::vector<Value> appearing = c.appearing;
    // The rows turn up only when the clock crosses appearAtMs. At 650 ms they have just missed the
    // look at 600 and are found at 950; at 2'100 ms only the last look is left.
    TimerHandle appear = time->singleShot(c.appearAtMs, [this, appearing] {
      for (const Value& row : appearing) service.spotOpenOrders.append(row);
    });

    const std::shared_ptr<RetryRun> run = startRetry(triggerMove(old, 102));
    // Stopping one millisecond short and then adding one pins the exact end: a look that came too
    // early or too late would fail one of the two checks.
    time->advance(c.endsAtMs - 1);
    EXPECT_FALSE(run->done);
    time->advance(1);

    ASSERT_TRUE(run->done);
    // The start of the wait is logged once for the whole look, not once for each of its up to
    // eight tries.
    EXPECT_EQ(diagnostics.count(QStringLiteral("[TradeLine][modify][binance-spot-trigger-unknown-order][wait]")), 1);
    switch (c.outcome) {
      case Outcome::miss:
        EXPECT_FALSE(run->result);
        EXPECT_EQ(diagnostics.count(QStringLiteral("[TradeLine][modify][binance-spot-trigger-unknown-order][miss]")),
                  1);
        break;
      case Outcome::alreadyUpdated:
        ASSERT_TRUE(run->result);
        // The row's 102.00001 is near enough to the target to count as done, and the answer
        // reports the requested 102.0, not the row's own figure.
        EXPECT_EQ(*run->result, OrderResult::ok(QStringLiteral("Binance"),
                                                Value::object({{QStringLiteral("__localNewPrice"), 102.0}}),
                                                QStringLiteral("binance-spot-trigger-already-updated")));
        // With the newer order already at the target, another cancel and placement would replace
        // it for nothing.
        EXPECT_TRUE(spot->cancelled.empty());
        EXPECT_TRUE(spot->submitted.empty());
        break;
      case Outcome::retry:
        // What the second resubmit answers is the move's result.
        EXPECT_TRUE(run->result);
        // The ids in the line show which row was taken, so a retry on the wrong order fails here
        // even though it also yields a result.
        EXPECT_EQ(diagnostics.count(QStringLiteral("[retry] accountKey=id:1 symbol=BTCUSDT attempt=") +
                                    QString::fromLatin1(c.attempt) + QStringLiteral(" newOrderId=") +
                                    QString::fromLatin1(c.newOrderId) + QStringLiteral(" newClientOrderId=") +
                                    QString::fromLatin1(c.newClientOrderId)),
                  1)
            << diagnostics.joined().toStdString();
        break;
    }
  }
}

// Closing the order service during the waits ends the look without a
// result and without touching the lists.
TEST_F(BinanceSpotTriggerMoveTest, TheLookEndsQuietlyWhenTheServiceClosesDuringItsWaits) {
  // A separate service on the heap, because the fixture's own cannot be destroyed in the middle of
  // a test.
  auto closing = std::make_unique<OrderService>();
  const Value old = triggerRow();
  closing->spotOpenOrders.assign({old});
  auto run = std::make_shared<RetryRun>();
  // After the await this lambda touches only the shared run; the service it was given by reference
  // is gone by then.
  spawn([](OrderService& s, TradeLineLimitModifyContext ctx, std::shared_ptr<RetryRun> out) -> QCoro::Task<void> {
    QCoro::Task<std::optional<OrderResult>> retry =
        test::binancePathsOf(s).retryBinanceSpotTriggerResubmitAfterUnknownOrder(std::move(ctx));
    out->result = co_await std::move(retry);
    out->done = true;
  }(*closing, triggerMove(old, 102), run));
  // Past the first look at 200 ms and inside the wait that ends at 400 ms, so the service closes
  // while the look is suspended.
  time->advance(300);
  closing.reset();

  // Longer than all remaining waits together, so a timer that still fired for the closed service
  // would do so here.
  time->advance(2'350);

  // The coroutine has to finish and not stay suspended. No result and no miss line together tell
  // this end from a look that used up its tries.
  EXPECT_TRUE(run->done);
  EXPECT_FALSE(run->result);
  EXPECT_EQ(diagnostics.count(QStringLiteral("[TradeLine][modify][binance-spot-trigger-unknown-order][miss]")), 0);
}

}  // namespace
}  // namespace kw
