/*
 * Checks what the list shows between an edit of an open order and its confirmation by the
 * exchange. The pending store keeps a copy of the order with the new values, and the pipeline puts
 * that copy in the order's place among the live rows. A later reconcile drops the copy once a live
 * row shows the change; an unconfirmed copy expires after 20 seconds. The tests feed rows to both
 * and move a manual clock, so timers fire only when a test says so.
 */
#include "pages/main/home/data_list/controller/futures_open_order_pending_modifications.h"

#include "foundation/scheduler.h"
#include "futures_open_order_test_rows.h"
#include "pages/main/home/data_list/controller/futures_open_order_pipeline.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::joined;
using test::orderRow;

// A limit buy of account id:1 on BTCUSDT.
Value limitOrder(const char* orderId, double price, qint64 time,
                 std::initializer_list<std::pair<QString, Value>> more = {}) {
  Value row = orderRow({{"platform", "BINANCE"},
                        {"accountKey", "id:1"},
                        {"symbol", "BTCUSDT"},
                        {"side", "BUY"},
                        {"type", "LIMIT"},
                        {"orderId", orderId},
                        {"price", price},
                        {"qty", 1},
                        {"time", time}});
  for (const auto& [k, v] : more) row.insert(k, v);
  return row;
}

// Turns shown rows into one comparable text. A copy is named by the order it came from, because
// its own order id is made from the clock.
std::string shownIds(const ValueList& rows) {
  QStringList out;
  for (const Value& row : rows) {
    const bool pending = row.value("isPendingModify").toBool();
    out.push_back(pending ? QStringLiteral("pending:") + row.value("pendingSourceOrderId").toString()
                          : row.value("orderId").toString());
  }
  return joined(out);
}

class FuturesOpenOrderPendingTest : public ::testing::Test {
 protected:
  FuturesOpenOrderPendingModifications& pending() { return pipeline.pending(); }
  // Sets a new price and leaves the quantity at 1 with no take-profit. The flag lets a live row
  // under the order's own id count as confirmation, as after an amend.
  void edit(const Value& row, double price, bool allowSameIdentity = false) {
    FuturesOpenOrderModifyOverlay overlay{row, price, 1, 0, 0};
    overlay.allowSameIdentityApply = allowSameIdentity;
    pending().setPendingFuturesOpenOrderModify(overlay);
  }
  ValueList show(const ValueList& live) { return pipeline.applyFuturesOpenOrderFilters(live); }

  test::ScopedLocale locale{kLocaleEnUs};
  // Declared before the pipeline, so the manual clock is in force when the pipeline is built and
  // is still there while it is destroyed.
  ScopedManualTime time;
  FuturesOpenOrderPipeline pipeline{[](const ValueList& rows) { return rows; }};
};

TEST_F(FuturesOpenOrderPendingTest, ARowWithoutAccountOrSymbolCannotBeEdited) {
  const Value noAccount = limitOrder("1", 10, 1000, {{"accountKey", " "}});
  edit(noAccount, 11);
  pending().updatePendingFuturesOpenOrderModifyIdentity(noAccount, orderRow({{"orderId", "2"}}));
  pending().clearPendingFuturesOpenOrderModify(noAccount);
  EXPECT_TRUE(pending().empty());
  // A key of one blank counts as no account. The revision still at 0 shows that none of the three
  // calls recorded a change.
  EXPECT_EQ(pending().revision(), 0u);
}

TEST_F(FuturesOpenOrderPendingTest, APendingEditExpiresOnTimeWhetherOrNotTheListIsDrawn) {
  struct Case {
    const char* name;
    // Milliseconds after the first edit at which the order is edited again
    // (0: never) or its copy is moved onto a replacement (re-key).
    qint64 editAgainAt;
    qint64 rekeyAt;
    qint64 goneAt;
  };
  // A copy lasts through its 20,000th millisecond and is gone at the next. The span starts over at
  // each change: an edit at 15,000 gives 35,001, a re-key at 12,000 gives 32,001.
  const std::vector<Case> cases = {
      {"one edit", 0, 0, 20'001},
      {"edited again restarts the 20 s", 15'000, 0, 35'001},
      {"re-keyed restarts the 20 s", 0, 12'000, 32'001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FuturesOpenOrderPipeline local([](const ValueList& rows) { return rows; });
    auto& store = local.pending();
    Lifetime lifetime;
    int notified = 0;
    store.changes([&] { ++notified; }, lifetime);
    const qint64 start = time->nowMs();
    const Value row = limitOrder("1", 10, 1000);
    store.setPendingFuturesOpenOrderModify({row, 11, 1, 0, 0});
    qint64 now = 0;
    // Takes a time counted from the first edit and moves the clock by the difference, so times
    // must be passed in rising order.
    const auto advanceTo = [&](qint64 at) {
      time->advance(at - now);
      now = at;
    };
    if (c.editAgainAt > 0) {
      advanceTo(c.editAgainAt);
      store.setPendingFuturesOpenOrderModify({row, 12, 1, 0, 0});
    }
    if (c.rekeyAt > 0) {
      advanceTo(c.rekeyAt);
      store.updatePendingFuturesOpenOrderModifyIdentity(row, orderRow({{"orderId", "2"}, {"status", " "}}));
      const Value moved = store.pendingRow(store.keys().value(0));
      EXPECT_EQ(moved.value("orderId"), Value("2"));
      // The replacement's blank status is not taken over; the copy falls back to NEW.
      EXPECT_EQ(moved.value("status"), Value("NEW"));
      EXPECT_EQ(moved.value("updateTime"), Value(start + c.rekeyAt));
    }
    EXPECT_EQ(store.size(), 1u);
    advanceTo(c.goneAt - 1);
    EXPECT_EQ(store.size(), 1u) << "still within its 20 s";
    // Read just before the last millisecond, so the expiry itself must send exactly one
    // notification, with no list drawn in between.
    const int before = notified;
    advanceTo(c.goneAt);
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(notified, before + 1);
  }
}

TEST_F(FuturesOpenOrderPendingTest, TheCopyReplacesItsOrderButNeverHidesAnotherOne) {
  // A and C are two limit buys at the same place of the book: the same
  // "slot". Only A is edited.
  const Value a = limitOrder("A", 10, 1000);
  const Value c = limitOrder("C", 10, 2000);
  EXPECT_EQ(shownIds(show({a, c})), joined({"C", "A"}));
  edit(a, 11);

  struct Step {
    const char* name;
    ValueList live;
    QStringList shown;
  };
  // The clock stands still through these steps, so no scheduled reconcile removes the copy. B at
  // 11.5 misses the edited price of 11 but is still taken for A's replacement and stays behind the
  // copy. With two rows under A's key, the copy replaces one and the other remains.
  const std::vector<Step> steps = {
      {"the original is replaced by its copy", {a, c}, {"C", "pending:A"}},
      {"the order cancelled for its replacement: C stays", {c}, {"C", "pending:A"}},
      {"the replacement under a new id is the copy", {c, limitOrder("B", 11.5, 3000)}, {"C", "pending:A"}},
      {"a second row under the edited order's key stays visible", {a, a, c}, {"C", "pending:A", "A"}},
  };
  for (const Step& s : steps) EXPECT_EQ(shownIds(show(s.live)), joined(s.shown)) << s.name;
}

TEST_F(FuturesOpenOrderPendingTest, ReconcileDropsTheCopyOnceALiveOrderShowsTheChange) {
  struct Case {
    const char* name;
    ValueList live;
    bool allowSameIdentity;
    bool settled;
  };
  const Value x = limitOrder("X", 50, 9000, {{"side", "SELL"}});
  // A row under the edited order's own id settles the edit only when the flag allows it. A row
  // under a new id must match in price and side. C has the right price of 11 but was listed before
  // the edit, so it cannot be the replacement.
  const std::vector<Case> cases = {
      {"the original with the new price, ids unchanged", {limitOrder("A", 11, 1000)}, false, false},
      {"the same after an amend", {limitOrder("A", 11, 1000)}, true, true},
      {"a replacement with the new price", {limitOrder("B", 11, 3000)}, false, true},
      {"a replacement with the old price", {limitOrder("B", 10, 3000)}, false, false},
      {"an order listed before the edit with the new price", {x, limitOrder("C", 11, 2000)}, false, false},
      {"a replacement of another side", {limitOrder("B", 11, 3000, {{"side", "SELL"}})}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FuturesOpenOrderPipeline local([](const ValueList& rows) { return rows; });
    // This run makes A, C and X known before the edit; the reconcile needs that to tell a new
    // order from an old one.
    local.applyFuturesOpenOrderFilters({limitOrder("A", 10, 1000), limitOrder("C", 10, 2000), x});
    FuturesOpenOrderModifyOverlay overlay{limitOrder("A", 10, 1000), 11, 1, 0, 0};
    overlay.allowSameIdentityApply = c.allowSameIdentity;
    local.pending().setPendingFuturesOpenOrderModify(overlay);
    local.pending().reconcilePendingFuturesOpenOrders(c.live);
    EXPECT_EQ(local.pending().empty(), c.settled);
  }
}

TEST_F(FuturesOpenOrderPendingTest, TakeProfitAndStopLossMustMatchTooWhereTheyChanged) {
  struct Case {
    const char* name;
    bool algo;
    double pendingTp;
    bool tpChanged;
    Value liveTp;
    bool settled;
  };
  // On a plain order the take-profit must match even when it was not changed: 120 pending against
  // none live does not settle. An algo order may leave an unchanged one unreported, but not a
  // changed one. The text "120.000000001" passes for 120, so the comparison allows a tiny
  // difference.
  const std::vector<Case> cases = {
      {"plain order, tp set and matching", false, 120, true, 120.0, true},
      {"plain order, tp set but absent live", false, 120, false, Value(), false},
      {"plain order, tp removed but still live", false, 0, true, 120.0, false},
      {"algo order, unchanged tp not reported", true, 120, false, Value(), true},
      {"algo order, changed tp not reported", true, 120, true, Value(), false},
      {"algo order, changed tp reported", true, 120, true, "120.000000001", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FuturesOpenOrderPipeline local([](const ValueList& rows) { return rows; });
    const Value original = limitOrder("A", 10, 1000, {{"isAlgo", c.algo}, {"stopPrice", 9}});
    local.applyFuturesOpenOrderFilters({original});
    FuturesOpenOrderModifyOverlay overlay{original, 11, 1, c.pendingTp, 0};
    overlay.tpChanged = c.tpChanged;
    local.pending().setPendingFuturesOpenOrderModify(overlay);
    Value replacement = limitOrder("B", 11, 3000, {{"isAlgo", c.algo}, {"stopPrice", 9}});
    // A null leaves the key out of the row altogether, as when the exchange does not report a
    // take-profit.
    if (!c.liveTp.isNull()) replacement.insert(QStringLiteral("takeProfitPrice"), c.liveTp);
    local.pending().reconcilePendingFuturesOpenOrders({replacement});
    EXPECT_EQ(local.pending().empty(), c.settled);
  }
}

TEST_F(FuturesOpenOrderPendingTest, TheReplacementTakesThePlaceOfTheEditedOrder) {
  const Value a = limitOrder("A", 10, 1000);
  const Value c = limitOrder("C", 20, 2000, {{"side", "SELL"}});
  EXPECT_EQ(shownIds(show({a, c})), joined({"C", "A"}));
  edit(a, 11);
  // The exchange re-placed A as B, newest of all.
  const ValueList live = {c, limitOrder("B", 11, 5000)};
  EXPECT_EQ(shownIds(show(live)), joined({"C", "pending:A"}));
  // Asking twice before the frame is harmless, and neither call touches the copy at once.
  pending().scheduleReconcilePendingFuturesOpenOrders(live);
  pending().scheduleReconcilePendingFuturesOpenOrders(live);
  EXPECT_EQ(pending().size(), 1u) << "reconciles after the frame";
  time->runPending();
  EXPECT_TRUE(pending().empty());
  // By time B would come first, 5000 against C's 2000, yet it keeps A's place below C after the
  // copy is gone.
  EXPECT_EQ(shownIds(show(live)), joined({"C", "B"}));
}

TEST_F(FuturesOpenOrderPendingTest, ACountingRunSettlesTheEditWithoutTheListBeingShown) {
  const Value a = limitOrder("A", 10, 1000);
  // The false marks a run that only counts. It still has to make A known, or B could not be told
  // from an older order below.
  pipeline.applyFuturesOpenOrderFilters({a}, false);
  edit(a, 11);
  const ValueList live = {limitOrder("B", 11, 3000)};
  EXPECT_EQ(shownIds(pipeline.applyFuturesOpenOrderFilters(live, false)), joined({"pending:A"}));
  // The test never asks for a reconcile, so the counting run must have scheduled it.
  time->runPending();
  EXPECT_TRUE(pending().empty());
}

TEST_F(FuturesOpenOrderPendingTest, AnOrderGoneFromTheListStillShowsItsCopyUntilItExpires) {
  const Value a = limitOrder("A", 10, 1000);
  show({a});
  edit(a, 11);
  // An empty live list confirms nothing, so the copy survives this.
  pending().reconcilePendingFuturesOpenOrders({});
  EXPECT_EQ(shownIds(show({})), joined({"pending:A"}));
  time->advance(20'001);
  EXPECT_TRUE(show({}).empty());
}

TEST_F(FuturesOpenOrderPendingTest, NothingRunsAfterClose) {
  const Value a = limitOrder("A", 10, 1000);
  edit(a, 11);
  pending().scheduleReconcilePendingFuturesOpenOrders({limitOrder("B", 11, 3000)});
  pending().close();
  // 30 seconds cover both the scheduled reconcile and the 20-second expiry. The copy that remains
  // shows that close() stops both and does not empty the store.
  time->advance(30'000);
  EXPECT_EQ(pending().size(), 1u);
}

TEST_F(FuturesOpenOrderPendingTest, ThePendingCopyCarriesTheNewValuesAndItsSources) {
  const Value a = limitOrder("A", 10, 1000, {{"clientOrderId", " ca "}, {"status", ""}});
  FuturesOpenOrderModifyOverlay overlay{a, 12, 2, 15, 0};
  overlay.tpChanged = true;
  pending().setPendingFuturesOpenOrderModify(overlay);
  // The key joins the account key, the symbol and the id field with its value.
  const Value row = pending().pendingRow(QStringLiteral("id:1|BTCUSDT|orderId:A"));
  ASSERT_TRUE(row.isMap());
  // The amounts are worked out again from the edit: 12 times 2 gives 24.
  EXPECT_EQ(row.value("quoteQty"), Value(24.0));
  EXPECT_EQ(row.value("baseQty"), Value(2.0));
  EXPECT_EQ(row.value("status"), Value("NEW"));
  EXPECT_EQ(row.value("statusLabel"), Value("Waiting to execute"));
  EXPECT_EQ(row.value("orderId").toString(), QStringLiteral("pending_modify_%1").arg(time->nowMs()));
  // The blanks around " ca " are trimmed before the id is kept as a source.
  EXPECT_EQ(row.value("pendingSourceClientOrderId"), Value("ca"));
  EXPECT_EQ(row.value("pendingOpenOrderTypeTab"), Value(0));
  EXPECT_EQ(row.value("pendingTpChanged"), Value(true));
  // The order's time of 1000 is taken as seconds and comes back in milliseconds.
  EXPECT_EQ(row.value("time"), Value(qint64(1000'000)));
  // Editing the copy again keeps the original order's ids as its sources.
  pending().setPendingFuturesOpenOrderModify({row, 13, 2, 15, 0});
  EXPECT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending().pendingRow(pending().keys()[0]).value("pendingSourceOrderId"), Value("A"));
}

}  // namespace
}  // namespace kw
