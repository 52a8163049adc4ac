/*
 * Drives the live matcher with scripted gateway answers and checks what is sent, what is refused
 * and what is left in the state. match() passes the fixture's context, snapshot and state to
 * matchOrderIntentsLive and waits for the result; the state is changed in place, so consecutive
 * calls in a test act as consecutive steps. The fake gateway records each request, and the result
 * carries the updated intents and the diagnostics. Some tests call the static helpers directly, to
 * read a position or to turn protection settings into prices.
 */
#include "blueprint_core/services/runtime/matching/runtime_live_matcher.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/json_writer.h"
#include "support/await_sync.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace kw::runtime {
namespace {

using test::js;

constexpr qint64 kT0 = 1'700'000'040'000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Result = BlueprintRuntimeLiveOrderResult;

Result answer(bool accepted, const char* status, const char* reason, const char* requestId = "", Value raw = Value()) {
  return {accepted, QString::fromUtf8(status), QString::fromUtf8(reason), QString::fromUtf8(requestId), std::move(raw)};
}

BlueprintRuntimeOrderIntent intent(const char* id, const char* type, const char* side = "BUY", double qty = 1.0,
                                   double price = 0.0, const char* extra = "{}") {
  BlueprintRuntimeOrderIntent out;
  out.intentId = QString::fromUtf8(id);
  out.sourceNodeId = QStringLiteral("order");
  out.symbol = QStringLiteral("BTCUSDT");
  out.side = QString::fromUtf8(side);
  out.qty = qty;
  out.requestedPrice = price;
  out.orderType = QString::fromUtf8(type);
  out.status = QStringLiteral("INTENT");
  out.extra = js(extra);
  return out;
}

BlueprintRuntimeOrderIntent onSymbol(const char* symbol, BlueprintRuntimeOrderIntent order) {
  order.symbol = QString::fromUtf8(symbol);
  return order;
}

// Records what the matcher asks it to draw.
class RecordingChart final : public BlueprintRuntimeChartStandIn {
 public:
  struct Drawn {
    QString intentId;
    double positionQty;
    double fillPrice;
  };
  mutable std::vector<Drawn> drawn;
  void renderOrderPlotTemplate(qint64, const BlueprintRuntimeOrderIntent& intent, Value&, const Value&,
                               double positionQty, double fillPrice) const override {
    drawn.push_back({intent.intentId, positionQty, fillPrice});
  }
};

// The machine's zone for one test (the daily counter counts local days);
// the C library rereads TZ after each change.
class ScopedMachineZone {
 public:
  // The variable is set while env_ is initialised, before this body runs, so tzset() already sees
  // the new zone.
  explicit ScopedMachineZone(const char* zone) : env_("TZ", QByteArray(zone)) { tzset(); }

 private:
  struct Reread {
    ~Reread() { tzset(); }
  } reread_;  // destroyed after env_ has put TZ back
  test::ScopedEnv env_;
};

// A confirmed futures mount on BTCUSDT quoted at 100.
class RuntimeLiveMatcherTest : public ::testing::Test {
 protected:
  RuntimeLiveMatcherTest() {
    context_.runtimeMode = QStringLiteral("live");
    context_.marketType = OrderMarketType::futures;
    context_.mountId = QStringLiteral("m1");
    snapshot_.prices.insert(QStringLiteral("BTCUSDT"), 100.0);
  }

  // Takes the mount out of both places that hold it, the context and the state, so that neither
  // can still supply it.
  void unmount() {
    context_.mountId.clear();
    state_.remove(keys::contextMountId);
  }
  // Entries replace those with the same key and leave the others alone. The parsed value is held
  // in a local so that the map being walked lives as long as the loop.
  void merge(const char* patch) {
    const Value entries = js(patch);
    for (const auto& [key, value] : entries.asMap()) state_.insert(key, value);
  }

  // Runs one step to its end. The state and the recorded calls carry over to the next call, so a
  // test that needs a clean start resets them itself. Synthetic symbols are those whose prices
  // were invented and may not back an open.
  RuntimeMatchResult match(std::vector<BlueprintRuntimeOrderIntent> intents, qint64 nowMs = kT0,
                           QStringList synthetic = {}) {
    return test::awaitSync(
        matcher_.matchOrderIntentsLive(context_, std::move(intents), snapshot_, nowMs, state_, synthetic));
  }
  // Leaves out the two operations that carry no order, so an empty list means that no order
  // request went out.
  std::vector<QString> liveCalls() const {
    std::vector<QString> out;
    for (const QString& op : gateway_.operations())
      if (op != QStringLiteral("resolveContext") && op != QStringLiteral("buildMarketSnapshot")) out.push_back(op);
    return out;
  }
  static QStringList messages(const RuntimeMatchResult& result, const char* level) {
    QStringList out;
    for (const auto& d : result.diagnostics)
      if (d.level == QString::fromLatin1(level)) out << d.message;
    return out;
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  test::FakeRuntimeGateway gateway_;
  RecordingChart chart_;
  // Built on the fixture's gateway and chart, which is why they are declared first. Tests reset
  // the fake by assigning to gateway_, which keeps the object itself, so the matcher goes on using
  // the same one with its new script.
  RuntimeLiveMatcher matcher_{gateway_, chart_};
  BlueprintRuntimeGatewayContext context_;
  BlueprintRuntimeMarketSnapshot snapshot_;
  // Confirmed, mounted and on the quoted symbol: the guards on confirmation, mount and price let
  // an order through, so a case needs to change only what it is about.
  Value state_ = js(R"({"runtime.liveConfirmed": true, "context.symbol": "BTCUSDT", "context.mountId": "m1"})");
};

// Each refusal comes back "LIVE_REJECTED" with its reason, and the gateway
// hears nothing of it.
TEST_F(RuntimeLiveMatcherTest, GuardsRefuseBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    const char* state;  // merged into the confirmed mount's state
    bool mounted;
    BlueprintRuntimeOrderIntent order;
    QStringList synthetic;
    const char* reason;
    bool warns;  // a WARN of its own beside the rejected count
  };
  // The numbers sit just past the limits. With a quote of 100, reference prices of 110.01 and
  // 89.99 are 10.01% away and refused. The row at 60 breaks two rules, as 2 x 60 = 120 is also
  // over the cap of 100, and its reason shows that the distance is checked first. With an amount
  // of 500 the cap of 200 is held against the amount sent, not against 0.001 x 100.
  const Case cases[] = {
      {"unconfirmed mount",
       R"({"runtime.liveConfirmed": false})",
       true,
       intent("i", "place_market"),
       {},
       "Live confirmation is disabled; order rejected",
       false},
      {"no mount and no confirmation is unconfirmed too",
       R"({"runtime.liveConfirmed": null})",
       false,
       intent("i", "place_market"),
       {},
       "Live confirmation is disabled; order rejected",
       false},
      {"confirmation given as unusable text",
       R"({"runtime.liveConfirmed": "yes"})",
       true,
       intent("i", "cancel_all"),
       {},
       "Live confirmation is disabled; order rejected",
       false},
      {"cancel without a mount",
       "{}",
       false,
       intent("i", "cancel_order", "BUY", 1, 0, R"({"orderId": "7"})"),
       {},
       "Cancelling needs a trade mount; order rejected",
       false},
      {"cancel-all without a mount",
       "{}",
       false,
       intent("i", "cancel_all"),
       {},
       "Cancelling needs a trade mount; order rejected",
       false},
      {"open on a symbol the snapshot does not quote",
       "{}",
       false,
       onSymbol("ETHUSDT", intent("i", "place_market")),
       {},
       "No market price for ETHUSDT; live order rejected",
       true},
      {"open on a symbol whose prices were invented",
       "{}",
       true,
       intent("i", "place_limit", "BUY", 1, 100),
       {QStringLiteral("BTCUSDT")},
       "No market price for BTCUSDT; live order rejected",
       true},
      {"an unknown type opens like a market order",
       "{}",
       false,
       onSymbol("ETHUSDT", intent("i", "buy_now")),
       {},
       "No market price for ETHUSDT; live order rejected",
       true},
      {"reference price far above the market",
       "{}",
       true,
       intent("i", "place_limit", "BUY", 1, 110.01),
       {},
       "Reference price 110.01 is more than 10% away from market price 100.00; order rejected",
       true},
      {"reference price far below the market",
       "{}",
       true,
       intent("i", "place_limit", "SELL", 1, 89.99),
       {},
       "Reference price 89.99 is more than 10% away from market price 100.00; order rejected",
       true},
      {"a far reference price is refused before the cap",
       R"({"risk.maxOrderValue": 100})",
       true,
       intent("i", "place_limit", "BUY", 2, 60),
       {},
       "Reference price 60.00 is more than 10% away from market price 100.00; order rejected",
       true},
      {"value cap over quantity times price",
       R"({"risk.maxOrderValue": 100})",
       true,
       intent("i", "place_market", "BUY", 1.2, 0),
       {},
       "Order value 120.00 exceeds max order value 100.00; order rejected",
       false},
      {"value cap checks the quote amount sent",
       R"({"risk.maxOrderValue": 200})",
       true,
       intent("i", "place_market", "BUY", 0.001, 0, R"({"qtyMode": "fixed", "openAmount": 500})"),
       {},
       "Order value 500.00 exceeds max order value 200.00; order rejected",
       false},
      {"value cap also binds a partial close",
       R"({"risk.maxOrderValue": 100})",
       true,
       intent("i", "close_position", "SELL", 3, 0, R"({"qtyMode": "percent"})"),
       {},
       "Order value 300.00 exceeds max order value 100.00; order rejected",
       false},
      {"daily limit reached",
       R"({"risk.maxDailyOrders": 3, "live.orderCount.value": 3})",
       true,
       intent("i", "place_market"),
       {},
       "Daily order limit 3 reached; order rejected",
       false},
      {"non-finite quantity", "{}", true, intent("i", "place_market", "BUY", kNaN), {}, "Quantity is zero", false},
      {"non-finite price",
       "{}",
       true,
       intent("i", "place_limit", "BUY", 1, std::numeric_limits<double>::infinity()),
       {},
       "Quantity is zero",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row may have unmounted or changed the state, so the gateway, the mount and the state are
    // all put back before the next one.
    gateway_ = {};
    context_.mountId = QStringLiteral("m1");
    state_ = js(R"({"runtime.liveConfirmed": true, "context.symbol": "BTCUSDT", "context.mountId": "m1"})");
    // Dates the counter to the day of the step: a count from another day is restarted at the first
    // order, and the daily limit row would then pass.
    state_.insert(keys::liveOrderCountDay, RuntimeLiveMatcher::liveOrderCounterDay(kT0));
    if (!c.mounted) unmount();
    merge(c.state);
    const auto result = match({c.order}, kT0, c.synthetic);
    EXPECT_TRUE(liveCalls().empty());
    ASSERT_EQ(result.intents.size(), 1u);
    const auto& out = result.intents[0];
    EXPECT_EQ(out.status, QStringLiteral("LIVE_REJECTED"));
    EXPECT_EQ(out.reason, QString::fromUtf8(c.reason));
    // Even the rows that send in NaN or infinity must come back with finite numbers, so that users
    // of the result do not have to deal with them.
    EXPECT_TRUE(std::isfinite(out.qty));
    EXPECT_TRUE(std::isfinite(out.fillPrice));
    EXPECT_EQ(out.extra.value(QStringLiteral("marketType")).toString(), QStringLiteral("futures"));
    QStringList warns{QStringLiteral("Live gateway rejected/skipped 1 orders")};
    if (c.warns) warns.prepend(QString::fromUtf8(c.reason));
    EXPECT_EQ(messages(result, "WARN"), warns);
    EXPECT_TRUE(messages(result, "INFO").isEmpty());
  }
}

// What passes every guard, and exactly how it goes out.
TEST_F(RuntimeLiveMatcherTest, SendsEachOrderWithItsSizeUnitAndKind) {
  struct Case {
    const char* name;
    const char* state;
    bool quoted;  // the snapshot quotes BTCUSDT at 30000
    BlueprintRuntimeOrderIntent order;
    const char* operation;
    const char* kind;  // submits only
    const char* unit;
    double quantity;
    bool reduceOnly;
  };
  // An amount-sized open sends openAmount, here 500, and without one the quantity times the quote,
  // 0.01 x 30000 = 300. The same 300 equals the cap in a later row and passes, as does a reference
  // price of 33000, exactly 10% above. The sizing mode and the order type in extra are trimmed and
  // matched without regard to case, as " Percent " and " LIMIT " show.
  const Case cases[] = {
      {"amount-sized open sent as its amount", "{}", true,
       intent("i", "place_market", "BUY", 0.01, 0, R"({"qtyMode": "fixed", "openAmount": 500})"), "submitLiveOrder",
       "place_market", "quote", 500, false},
      {"amount-sized open without an amount", "{}", true,
       intent("i", "place_market", "BUY", 0.01, 0, R"({"qtyMode": " Percent "})"), "submitLiveOrder", "place_market",
       "quote", 300, false},
      {"any other sizing goes as base quantity", "{}", true,
       intent("i", "place_limit", "sell", 0.01, 30000, R"({"qtyMode": "all", "openAmount": 500})"), "submitLiveOrder",
       "place_limit", "base", 0.01, false},
      {"a value equal to the cap passes", R"({"risk.maxOrderValue": 300})", true,
       intent("i", "place_market", "BUY", 0.01), "submitLiveOrder", "place_market", "base", 0.01, false},
      {"reference price 10% off still passes", "{}", true, intent("i", "place_limit", "BUY", 0.01, 33000),
       "submitLiveOrder", "place_limit", "base", 0.01, false},
      {"partial close goes reduce-only", "{}", true,
       intent("i", "close_position", "SELL", 0.5, 0, R"({"qtyMode": "percent"})"), "submitLiveOrder", "place_market",
       "base", 0.5, true},
      {"limit close goes reduce-only as a limit", "{}", true,
       intent("i", "close_position", "SELL", 0.5, 29000, R"({"orderType": " LIMIT "})"), "submitLiveOrder",
       "place_limit", "base", 0.5, true},
      {"full close without any quoted price still goes", R"({"position.BTCUSDT.qty": 1})", false,
       intent("i", "close_position", "SELL", 1), "closeLivePosition", "", "", 0, true},
      {"a daily limit not reached yet", R"({"risk.maxDailyOrders": 3, "live.orderCount.value": 2})", true,
       intent("i", "place_market", "BUY", 0.01), "submitLiveOrder", "place_market", "base", 0.01, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_ = {};
    state_ = js(R"({"runtime.liveConfirmed": true, "context.symbol": "BTCUSDT", "context.mountId": "m1"})");
    state_.insert(keys::liveOrderCountDay, RuntimeLiveMatcher::liveOrderCounterDay(kT0));
    merge(c.state);
    // Starts from no quotes at all, so the row that is not quoted cannot fall back on a price left
    // by the fixture or the row before.
    snapshot_.prices = Value::map();
    if (c.quoted) snapshot_.prices.insert(QStringLiteral("BTCUSDT"), 30000.0);
    const auto result = match({c.order});
    ASSERT_EQ(liveCalls(), std::vector<QString>{QString::fromLatin1(c.operation)});
    ASSERT_EQ(result.intents.size(), 1u);
    EXPECT_EQ(result.intents[0].status, QStringLiteral("LIVE_ACCEPTED"));
    EXPECT_EQ(messages(result, "INFO"), QStringList{QStringLiteral("Live gateway accepted 1 orders")});
    // A full close arrives as a close request instead of a submit. Its row gives no size to
    // compare, so only the side and the context are checked.
    if (gateway_.submits.empty()) {
      ASSERT_EQ(gateway_.closes.size(), 1u);
      EXPECT_EQ(gateway_.closes[0].closingSide, QStringLiteral("SELL"));
      EXPECT_EQ(gateway_.closes[0].context, context_);
      continue;
    }
    const LiveOrderSubmit& sent = gateway_.submits[0];
    EXPECT_EQ(sent.kind, QString::fromLatin1(c.kind));
    EXPECT_EQ(sent.quantityUnit, QString::fromLatin1(c.unit));
    EXPECT_DOUBLE_EQ(sent.quantity, c.quantity);
    EXPECT_EQ(sent.reduceOnly, c.reduceOnly);
    EXPECT_EQ(sent.side, c.order.side.toUpper());
    EXPECT_EQ(sent.intentId, QStringLiteral("i"));
    EXPECT_EQ(sent.price, result.intents[0].requestedPrice);
    EXPECT_DOUBLE_EQ(sent.extra.value(QStringLiteral("submitQuantity")).toDouble(), c.quantity);
    EXPECT_EQ(sent.extra.value(QStringLiteral("submitQuantityUnit")).toString(), QString::fromLatin1(c.unit));
    // An accepted submit raises the counter by one from what the row had: a missing count becomes
    // 1 and a count of 2 becomes 3.
    EXPECT_EQ(toInt(state_.value(keys::liveOrderCountValue)), toInt(js(c.state).value(keys::liveOrderCountValue)) + 1);
  }
}

// One accepted open blocks further opens of that symbol for the rest of the step; a rejected one
// does not. The close in the same step goes through either way, so the limit concerns opens alone.
TEST_F(RuntimeLiveMatcherTest, OnlyTheFirstAcceptedOpenOfASymbolGoesInAStep) {
  struct Case {
    const char* name;
    std::deque<Result> answers;
    std::vector<QString> calls;
    QStringList statuses;
  };
  const Case cases[] = {
      {"first accepted: the second waits for a later step",
       {answer(true, "LIVE_ACCEPTED", "ok")},
       {QStringLiteral("submitLiveOrder"), QStringLiteral("closeLivePosition")},
       {QStringLiteral("LIVE_ACCEPTED"), QStringLiteral("LIVE_SKIPPED"), QStringLiteral("LIVE_ACCEPTED")}},
      {"first rejected: the second is sent too",
       {answer(false, "LIVE_REJECTED", "no margin")},
       {QStringLiteral("submitLiveOrder"), QStringLiteral("submitLiveOrder"), QStringLiteral("closeLivePosition")},
       {QStringLiteral("LIVE_REJECTED"), QStringLiteral("LIVE_ACCEPTED"), QStringLiteral("LIVE_ACCEPTED")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_ = {};
    // Once the scripted answers run out the fake accepts, which is what the later orders of each
    // row rely on.
    gateway_.liveAnswers = c.answers;
    // The accepted close at the end of a row zeroes the position and sets the close mark, so the
    // position has to be put back or the next row's close would be dropped.
    state_.insert(keys::positionQty(QStringLiteral("BTCUSDT")), 1.0);
    const auto result = match({intent("a", "place_market"), intent("b", "place_limit", "BUY", 2, 101),
                               intent("c", "close_position", "SELL")});
    EXPECT_EQ(liveCalls(), c.calls);
    QStringList statuses;
    for (const auto& out : result.intents) statuses << out.status;
    EXPECT_EQ(statuses, c.statuses);
  }
  // A new step may open again although the last one did, so "x" is accepted and only "y" is
  // skipped.
  const auto pair = match({intent("x", "place_market"), intent("y", "place_limit", "BUY", 2, 101)});
  const auto& skipped = pair.intents.at(1);
  EXPECT_EQ(skipped.reason, QStringLiteral("An open order was already requested on the same bar"));
  EXPECT_EQ(skipped.extra.value(QStringLiteral("openPrice")).toDouble(), 101.0);
  // A skipped open still describes the order it would have been: 2 units at 101 give an amount of
  // 202.
  EXPECT_EQ(skipped.extra.value(QStringLiteral("openAmount")).toDouble(), 202.0);
  EXPECT_EQ(skipped.extra.value(QStringLiteral("openTimeMs")).toInt(), kT0);
}

// The close mark stops a strategy from closing a position again and again
// while the account shows none.
TEST_F(RuntimeLiveMatcherTest, TheCloseMarkHoldsAcrossStepsUntilAPositionReturns) {
  const QString symbol = QStringLiteral("BTCUSDT");
  merge(R"({"position.BTCUSDT.qty": 2, "position.BTCUSDT.avgPrice": 90, "position.BTCUSDT.openTimeMs": 5})");
  auto first = match({intent("c1", "close_position", "SELL", 2)});
  ASSERT_EQ(first.intents.size(), 1u);
  EXPECT_EQ(first.intents[0].extra.value(QStringLiteral("positionOpenTimeMs")).toInt(), 5);
  // The amount is taken at the market price, 2 x 100 = 200, not at the average entry price of 90.
  EXPECT_EQ(first.intents[0].extra.value(QStringLiteral("closeAmount")).toDouble(), 200.0);
  // An accepted full close empties the position in the state at once, without waiting for the
  // account to show it, and sets the mark.
  EXPECT_EQ(state_.value(keys::positionQty(symbol)).toDouble(), 0.0);
  EXPECT_EQ(state_.value(keys::positionAvgPrice(symbol)).toDouble(), 0.0);
  EXPECT_TRUE(state_.value(keys::positionOpenTimeMs(symbol)).isInt());
  EXPECT_EQ(state_.value(keys::liveCloseNoPosition(symbol)), Value(true));

  // Dropped without a trace while the mark stands; partial and limit closes still go.
  auto dropped = match({intent("c2", "close_position", "SELL", 2),
                        intent("c3", "close_position", "SELL", 1, 0, R"({"qtyMode": "percent"})"),
                        intent("c4", "close_position", "SELL", 1, 100, R"({"orderType": "limit"})")},
                       kT0 + 60'000);
  // Of three intents two come back: the dropped one has no entry in the result, not even a skipped
  // one, so a caller cannot expect as many intents as it sent.
  ASSERT_EQ(dropped.intents.size(), 2u);
  EXPECT_EQ(dropped.intents[0].intentId, QStringLiteral("c3"));
  EXPECT_EQ(liveCalls(), (std::vector<QString>{QStringLiteral("closeLivePosition"), QStringLiteral("submitLiveOrder"),
                                               QStringLiteral("submitLiveOrder")}));

  // The account shows a position again: the close goes and the mark is gone.
  snapshot_.account = js(R"({"position": {"symbol": "BTC-USDT-SWAP", "size": "1", "posSide": "long"}})");
  // The close is rejected for another reason, so it is the position seen in the account that
  // clears the mark, not an accepted answer.
  gateway_.liveAnswers = {answer(false, "LIVE_REJECTED", "exchange error")};
  const auto again = match({intent("c5", "close_position", "SELL", 1)}, kT0 + 120'000);
  ASSERT_EQ(again.intents.size(), 1u);
  EXPECT_FALSE(state_.contains(keys::liveCloseNoPosition(symbol)));

  // An accepted open clears a mark set by a "no position" answer.
  snapshot_.account = Value::map();
  // With the mark gone the close is sent even though neither the account nor the state shows a
  // position; the answer with code 1048 then sets the mark again.
  gateway_.liveAnswers = {answer(false, "LIVE_REJECTED", "Close failed: code=1048")};
  match({intent("c6", "close_position", "SELL", 1)}, kT0 + 180'000);
  EXPECT_EQ(state_.value(keys::liveCloseNoPosition(symbol)), Value(true));
  match({intent("o1", "place_market")}, kT0 + 240'000);
  EXPECT_FALSE(state_.contains(keys::liveCloseNoPosition(symbol)));
}

// Status and wording count together: "No open position to close." is recognised in a skipped
// answer but not in a rejected one. The code has to be 1048 as a whole number, so 10480 and 10481
// do not match, and the status is compared without regard to case. An untranslated message key is
// recognised like the message itself.
TEST_F(RuntimeLiveMatcherTest, NoPositionAnswersAreRecognised) {
  struct Case {
    const char* status;
    const char* reason;
    bool noPosition;
  };
  const Case cases[] = {
      {"LIVE_REJECTED", "  Insufficient open positions to close ", true},
      {"LIVE_REJECTED", "Close failed: code=1048", true},
      {"LIVE_REJECTED", R"({"code":1048,"msg":"x"})", true},
      {"LIVE_REJECTED", "Close failed: code=10480", false},
      {"LIVE_REJECTED", R"({"code":10481})", false},
      {"LIVE_SKIPPED", " No open position to close. ", true},
      {"live_skipped", "runtime_gateway_no_position_to_close", true},
      {"LIVE_REJECTED", "No open position to close.", false},
      {"LIVE_SKIPPED", "Nothing to do", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RuntimeLiveMatcher::isLiveNoPositionCloseResult(answer(false, c.status, c.reason)), c.noPosition)
        << c.status << " " << c.reason;
  }
  // The recognition has to follow the locale, because the answer's text is translated. This scope
  // lies over the fixture's English one until the test ends.
  test::ScopedLocale chinese(kLocaleZhCn);
  EXPECT_TRUE(RuntimeLiveMatcher::isLiveNoPositionCloseResult(
      answer(false, "LIVE_SKIPPED", tr(QStringLiteral("runtime_gateway_no_position_to_close")).toUtf8().constData())));
}

// Three accepted answers show how a quantity is corrected. "0.012" is text and replaces 0.0123. A
// normalised 0 is no quantity, so the next key gives 0.5 in place of 0.4. The third differs by a
// tiny fraction and is taken over without being marked as an adjustment.
TEST_F(RuntimeLiveMatcherTest, TheAnswerIsWrittenIntoTheIntentAndTheState) {
  gateway_.liveAnswers = {
      answer(true, "LIVE_ACCEPTED", "placed", " r-1 ", js(R"({"normalizedQuantity": "0.012", "orderId": 9})")),
      answer(true, "LIVE_ACCEPTED", "placed", "", js(R"({"normalizedQuantity": 0, "bybitAdjustedQty": 0.5})")),
      answer(true, "LIVE_ACCEPTED", "placed", "r-3", js(R"({"normalizedQuantity": 0.01230000000001})"))};
  snapshot_.prices.insert(QStringLiteral("ETHUSDT"), 10.0);
  unmount();
  const auto eth = onSymbol("eth-usdt", intent("b", "place_market", "BUY", 0.4));
  const auto result =
      match({intent("a", "place_market", "BUY", 0.0123, 0, R"({"plotTemplates": [{"kind": "order_plot_template"}]})"),
             eth, intent("c", "close_position", "SELL", 0.0123, 0, R"({"qtyMode": "percent"})")});
  ASSERT_EQ(result.intents.size(), 3u);
  const auto& a = result.intents[0];
  EXPECT_EQ(a.qty, 0.012);
  EXPECT_EQ(a.extra.value(QStringLiteral("gatewayAdjustedQty")).toDouble(), 0.012);
  // The id is trimmed before it is stored in the intent and in the state; an empty id, as for "b",
  // leaves no entry in either.
  EXPECT_EQ(a.extra.value(QStringLiteral("liveRequestId")).toString(), QStringLiteral("r-1"));
  EXPECT_EQ(json::writeText(a.extra.value(QStringLiteral("liveRaw"))),
            QStringLiteral(R"({"normalizedQuantity":"0.012","orderId":9})"));
  // The amount follows the corrected quantity: 0.012 x 100 = 1.2, where the 0.0123 asked for would
  // give 1.23.
  EXPECT_DOUBLE_EQ(a.extra.value(QStringLiteral("openAmount")).toDouble(), 1.2);
  EXPECT_EQ(a.extra.value(QStringLiteral("positionOpenTimeMs")).toInt(), kT0);
  EXPECT_EQ(state_.value(keys::liveRequest(QStringLiteral("a"))).toString(), QStringLiteral("r-1"));
  EXPECT_EQ(result.intents[1].symbol, QStringLiteral("ETHUSDT"));
  EXPECT_EQ(result.intents[1].qty, 0.5);
  EXPECT_FALSE(result.intents[1].extra.contains(QStringLiteral("liveRequestId")));
  EXPECT_FALSE(state_.contains(keys::liveRequest(QStringLiteral("b"))));
  const auto& c = result.intents[2];
  EXPECT_EQ(c.qty, 0.01230000000001);
  EXPECT_FALSE(c.extra.contains(QStringLiteral("gatewayAdjustedQty")));
  EXPECT_DOUBLE_EQ(c.extra.value(QStringLiteral("closeAmount")).toDouble(), 1.230000000001);
  // No position is known here, so the close reports an open time of 0, while the open above
  // reports the time of the step.
  EXPECT_EQ(c.extra.value(QStringLiteral("positionOpenTimeMs")).toInt(), 0);
  EXPECT_EQ(toInt(state_.value(keys::liveOrderCountValue)), 3);
  // Only an accepted order is drawn, at the position before it and the reference price.
  ASSERT_EQ(chart_.drawn.size(), 1u);
  // Three orders were accepted, but only "a" carries a plot template, so there is one drawing.
  EXPECT_EQ(chart_.drawn[0].intentId, QStringLiteral("a"));
  EXPECT_EQ(chart_.drawn[0].fillPrice, 100.0);
}

// A gateway call that throws costs that intent only: what was sent before
// keeps its bookkeeping and later intents still go.
TEST_F(RuntimeLiveMatcherTest, AThrowingGatewayCallRejectsOnlyItsIntent) {
  struct Case {
    const char* type;
    const char* reason;
  };
  const Case cases[] = {{"place_market", "Submit exception: gateway went away"},
                        {"close_position", "Close position exception: gateway went away"},
                        {"cancel_all", "Cancel exception: gateway went away"},
                        {"cancel_order", "Cancel exception: gateway went away"},
                        {"set_tpsl", "TP/SL update exception: gateway went away"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    gateway_ = {};
    // Calls count from 0, so this hits the second intent. Assigning a new gateway above also set
    // the count back, which keeps the index right in each row.
    gateway_.throwOnLiveCall = {1};
    // The throwing call does not use up an answer: "a" takes the only one, and "c" gets the fake's
    // default acceptance.
    gateway_.liveAnswers = {answer(true, "LIVE_ACCEPTED", "ok", "r-a")};
    state_ = js(R"({"runtime.liveConfirmed": true, "context.symbol": "BTCUSDT", "context.mountId": "m1",
                    "position.BTCUSDT.qty": 1, "position.BTCUSDT.avgPrice": 100})");
    // The extra of "b" suits each type in the table: the order id serves cancel_order and the
    // percentage set_tpsl. With the position set above, a protection order has something to act on
    // and reaches the gateway instead of being answered locally.
    const auto result =
        match({intent("a", "cancel_all"), intent("b", c.type, "SELL", 1, 0, R"({"orderId": "1", "tpPct": 1})"),
               intent("c", "close_position", "SELL", 1, 0, R"({"qtyMode": "percent"})")});
    EXPECT_EQ(liveCalls().size(), 3u);
    ASSERT_EQ(result.intents.size(), 3u);
    EXPECT_EQ(result.intents[1].status, QStringLiteral("LIVE_REJECTED"));
    EXPECT_EQ(result.intents[1].reason, QString::fromUtf8(c.reason));
    EXPECT_EQ(state_.value(keys::liveRequest(QStringLiteral("a"))).toString(), QStringLiteral("r-a"));
    EXPECT_EQ(result.intents[2].status, QStringLiteral("LIVE_ACCEPTED"));
    // Only "c" counts: "a" is a cancel, and a call that threw is not counted.
    EXPECT_EQ(toInt(state_.value(keys::liveOrderCountValue)), 1);
  }
}

TEST_F(RuntimeLiveMatcherTest, EachIntentWaitsForTheAnswerBeforeTheNext) {
  gateway_.hold = true;
  // The task runs at once up to the first held answer: the submit has gone out, and nothing has
  // been sent for the other two intents.
  auto task = matcher_.matchOrderIntentsLive(
      context_, {intent("a", "place_market"), intent("b", "cancel_all"), intent("c", "set_tpsl")}, snapshot_, kT0,
      state_, {});
  EXPECT_FALSE(task.isReady());
  EXPECT_EQ(liveCalls(), std::vector<QString>{QStringLiteral("submitLiveOrder")});
  EXPECT_EQ(gateway_.heldCount(), 1u);
  // The default of -1 tells a missing counter from a zero one: it is already there at 0 while the
  // answer is out, and goes up only once the order is accepted.
  EXPECT_EQ(toInt(state_.value(keys::liveOrderCountValue), -1), 0);
  gateway_.release();
  EXPECT_EQ(toInt(state_.value(keys::liveOrderCountValue), -1), 1);
  ASSERT_TRUE(task.isReady());
  const auto result = test::awaitSync(std::move(task));
  ASSERT_EQ(result.intents.size(), 3u);
  // The set_tpsl found no position: answered here, nothing sent.
  EXPECT_EQ(result.intents[2].reason, QStringLiteral("No open position to close."));
  // The accepted open does not put a position into the state, so the protection order after it in
  // the same step finds none.
  EXPECT_EQ(liveCalls().size(), 2u);
  EXPECT_EQ(messages(result, "INFO"), QStringList{QStringLiteral("Live gateway accepted 2 orders")});
  EXPECT_EQ(messages(result, "WARN"), QStringList{QStringLiteral("Live gateway rejected/skipped 1 orders")});
}

// 500 old ids and two new ones make 502, so the two oldest have to go and old2 is the first to
// survive. Both new ids come from accepted answers, one of them with the status of a cancel.
TEST_F(RuntimeLiveMatcherTest, OnlyTheNewestRequestIdsAreKept) {
  for (int i = 0; i < 500; ++i) state_.insert(keys::liveRequest(QStringLiteral("old%1").arg(i)), QStringLiteral("r"));
  gateway_.liveAnswers = {answer(true, "LIVE_ACCEPTED", "ok", "n1"), answer(true, "LIVE_CANCELLED", "ok", "n2")};
  match({intent("new1", "place_market"), intent("new2", "cancel_all")});
  qsizetype kept = 0;
  for (const auto& [key, value] : state_.asMap()) kept += key.startsWith(QStringLiteral("live.request.")) ? 1 : 0;
  EXPECT_EQ(kept, RuntimeLiveMatcher::kKeptRequestIds);
  EXPECT_FALSE(state_.contains(keys::liveRequest(QStringLiteral("old0"))));
  EXPECT_FALSE(state_.contains(keys::liveRequest(QStringLiteral("old1"))));
  EXPECT_TRUE(state_.contains(keys::liveRequest(QStringLiteral("old2"))));
  EXPECT_EQ(state_.value(keys::liveRequest(QStringLiteral("new2"))).toString(), QStringLiteral("n2"));
}

TEST_F(RuntimeLiveMatcherTest, TheDailyCounterRestartsAtLocalMidnight) {
  ScopedMachineZone shanghai("Asia/Shanghai");  // UTC+8, no daylight saving
  // 15:59:59 UTC is 23:59:59 in this zone, so one second later the local date is the 28th although
  // it is still the 27th in UTC.
  const qint64 beforeMidnight = QDateTime(QDate(2026, 12, 27), QTime(15, 59, 59), Qt::UTC).toMSecsSinceEpoch();
  EXPECT_EQ(RuntimeLiveMatcher::liveOrderCounterDay(beforeMidnight), QStringLiteral("2026-12-27"));
  EXPECT_EQ(RuntimeLiveMatcher::liveOrderCounterDay(beforeMidnight + 1000), QStringLiteral("2026-12-28"));
  // Month and day are padded to two digits; midnight UTC is 08:00 of the same day here.
  EXPECT_EQ(
      RuntimeLiveMatcher::liveOrderCounterDay(QDateTime(QDate(2026, 3, 4), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()),
      QStringLiteral("2026-03-04"));

  merge(R"({"risk.maxDailyOrders": 3, "live.orderCount.day": "2026-12-27", "live.orderCount.value": 3})");
  auto late = match({intent("a", "place_market")}, beforeMidnight);
  EXPECT_EQ(late.intents[0].reason, QStringLiteral("Daily order limit 3 reached; order rejected"));
  EXPECT_TRUE(liveCalls().empty());
  // Cancels are not counted and do not restart the day.
  match({intent("b", "cancel_all")}, beforeMidnight + 1000);
  EXPECT_EQ(state_.value(keys::liveOrderCountDay).toString(), QStringLiteral("2026-12-27"));
  // The first order of the 28th finds the count of the 27th, starts again and is counted as 1,
  // which is below the limit of 3.
  auto next = match({intent("c", "place_market")}, beforeMidnight + 1000);
  EXPECT_EQ(next.intents[0].status, QStringLiteral("LIVE_ACCEPTED"));
  EXPECT_EQ(state_.value(keys::liveOrderCountDay).toString(), QStringLiteral("2026-12-28"));
  EXPECT_EQ(toInt(state_.value(keys::liveOrderCountValue)), 1);
}

TEST_F(RuntimeLiveMatcherTest, CancelsCarryTheFirstUsableIdentifiers) {
  gateway_.liveAnswers = {answer(true, "LIVE_SKIPPED", "Nothing to cancel")};
  merge(R"({"risk.maxOrderValue": 1, "risk.maxDailyOrders": 1, "live.orderCount.value": 5})");  // cancels pass both
  // For each identifier the first key with text in it wins. orderId holds only blanks, so ordId is
  // used and trimmed to "42", and clOrdId comes before clientOid. The quantity of 1000 on the
  // cancel-all would be far over the cap if it were valued like an order.
  const auto result = match({intent("k1", "cancel_all", "BUY", 1000),
                             intent("k2", "cancel_order", "BUY", 1, 0,
                                    R"({"orderId": "  ", "ordId": " 42 ", "clOrdId": "c1", "clientOid": "c2",
                                        "targetAlgoId": "a9", "algoClOrdId": "ca"})")});
  ASSERT_EQ(gateway_.cancels.size(), 1u);
  const LiveOrderCancel& cancel = gateway_.cancels[0];
  EXPECT_EQ(cancel.orderId, QStringLiteral("42"));
  EXPECT_EQ(cancel.clientOrderId, QStringLiteral("c1"));
  EXPECT_EQ(cancel.algoId, QStringLiteral("a9"));
  EXPECT_EQ(cancel.clientAlgoId, QStringLiteral("ca"));
  EXPECT_EQ(cancel.intentId, QStringLiteral("k2"));
  ASSERT_EQ(gateway_.cancelAlls.size(), 1u);
  EXPECT_EQ(gateway_.cancelAlls[0].symbol, QStringLiteral("BTCUSDT"));
  // Nothing to cancel is still an accepted answer.
  EXPECT_EQ(messages(result, "INFO"), QStringList{QStringLiteral("Live gateway accepted 2 orders")});
  // The count stays at 5, though it is above the limit of 1: a cancel neither checks nor raises
  // it.
  EXPECT_EQ(toInt(state_.value(keys::liveOrderCountValue), -1), 5);
}

// Stops and targets on a live open stay unplaced until a "set_tpsl" intent
// sends them: the step says so once.
TEST_F(RuntimeLiveMatcherTest, AcceptedOpensWithUnplacedStopsAreReported) {
  struct Case {
    const char* name;
    std::vector<BlueprintRuntimeOrderIntent> orders;
    std::deque<Result> answers;
    const char* warning;  // "" for none
  };
  // Both opens of the first row carry such keys, yet the warning counts one: the second is skipped
  // because an open of that symbol was already accepted in the step. In the last row "limit"
  // belongs to a limit order and is not taken for a target, as it would be in a set_tpsl order.
  const Case cases[] = {
      {"an accepted open with a stop and take rule's keys",
       {intent("a", "place_market", "BUY", 1, 0, R"({"stopLossPct": 1.0, "takeProfitPct": 2.0})"),
        intent("b", "place_market", "BUY", 1, 0, R"({"trailPoints": 5})")},
       {answer(true, "LIVE_ACCEPTED", "ok"), answer(true, "LIVE_ACCEPTED", "ok")},
       "Live orders do not place take-profit/stop-loss on the exchange: 1 accepted orders carry such settings (a "
       "set_tpsl order places them)"},
      {"a rejected open is not counted",
       {intent("a", "place_market", "BUY", 1, 0, R"({"stopLossPct": 1.0})")},
       {answer(false, "LIVE_REJECTED", "no margin")},
       ""},
      {"closes and protection orders are not counted",
       {intent("a", "close_position", "SELL", 1, 0, R"({"qtyMode": "percent", "tp": 120})"),
        intent("b", "set_tpsl", "BUY", 1, 0, R"({"tp": 120})")},
       {},
       ""},
      {"an open without such keys", {intent("a", "place_limit", "BUY", 1, 100, R"({"limit": 100})")}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_ = {};
    gateway_.liveAnswers = c.answers;
    // Gives the set_tpsl order a position, without which it would be answered before it reaches
    // the gateway.
    state_.insert(keys::positionQty(QStringLiteral("BTCUSDT")), 1.0);
    const auto result = match(c.orders);
    const QStringList warns = messages(result, "WARN").filter(QStringLiteral("take-profit/stop-loss"));
    EXPECT_EQ(warns, *c.warning ? QStringList{QString::fromUtf8(c.warning)} : QStringList{});
  }
}

// The backtest worker's gateway has no order service: a live step through
// it refuses everything with the gateway's reason.
TEST_F(RuntimeLiveMatcherTest, TheBacktestGatewayRefusesEveryLiveOperation) {
  BlueprintBacktestRuntimeGateway backtest;
  RuntimeLiveMatcher matcher(backtest, chart_);
  // With a position the protection order gets as far as the gateway, so its refusal comes from
  // there and not from a check made before.
  state_.insert(keys::positionQty(QStringLiteral("BTCUSDT")), 1.0);
  const auto result = test::awaitSync(
      matcher.matchOrderIntentsLive(context_,
                                    {intent("a", "place_market"), intent("b", "close_position", "SELL"),
                                     intent("c", "set_tpsl", "BUY", 1, 0, R"({"tp": 120})"), intent("d", "cancel_all"),
                                     intent("e", "cancel_order", "BUY", 1, 0, R"({"orderId": "1"})")},
                                    snapshot_, kT0, state_, {}));
  ASSERT_EQ(result.intents.size(), 5u);
  for (const auto& out : result.intents) {
    EXPECT_EQ(out.status, QStringLiteral("LIVE_REJECTED")) << out.intentId.toStdString();
    EXPECT_FALSE(out.reason.trimmed().isEmpty());
    EXPECT_NE(out.reason, QStringLiteral("accepted"));
  }
  EXPECT_EQ(messages(result, "WARN"), QStringList{QStringLiteral("Live gateway rejected/skipped 5 orders")});
  // Refused orders leave the counter at 0 and draw nothing, so a strategy cannot use up its daily
  // limit on them.
  EXPECT_EQ(toInt(state_.value(keys::liveOrderCountValue)), 0);
  EXPECT_TRUE(chart_.drawn.empty());
}

// --- the position view and protection requests ---

TEST(RuntimeLivePositionViewTest, ReadsTheAccountsSpellingsAndFallsBackToTheState) {
  struct Case {
    const char* name;
    const char* account;
    const char* state;
    const char* position;  // expected map, JSON
    double qty;
    bool isShort;
  };
  // Amounts come out signed: size "2" with "short" gives -2, and a SELL side turns 1 into -1. A
  // negative amount decides by itself, so -1.5 stays a short although its side says long. A
  // quantity as small as 0.00000005 counts as flat and gives an empty map, and another symbol's
  // position is passed over for what the state holds.
  const Case cases[] = {
      {"an OKX swap short", R"({"position": {"symbol": "BTC-USDT-SWAP", "size": "2", "posSide": "short"}})", "{}",
       R"({"symbol":"BTC-USDT-SWAP","size":"2","posSide":"short"})", -2, true},
      {"a zero amount passes to the next spelling", R"({"position": {"positionAmt": 0, "contracts": 3}})", "{}",
       R"({"positionAmt":0,"contracts":3})", 3, false},
      {"a signed amount keeps its sign", R"({"position": {"rawSymbol": "btcusdt", "qty": -1.5, "side": "long"}})", "{}",
       R"({"rawSymbol":"btcusdt","qty":-1.5,"side":"long"})", -1.5, true},
      {"a sell side is short", R"({"position": {"qty": 1, "positionSide": "SELL"}})", "{}",
       R"({"qty":1,"positionSide":"SELL"})", -1, true},
      {"another symbol's position gives way to the state", R"({"position": {"symbol": "ETHUSDT", "size": 4}})",
       R"({"position.BTCUSDT.qty": -0.5, "position.BTCUSDT.avgPrice": 100})",
       R"({"symbol":"BTCUSDT","qty":-0.5,"entryPrice":100,"side":"short"})", -0.5, true},
      {"a flat account and a flat state", R"({"position": {"symbol": "BTCUSDT", "size": 0}})",
       R"({"position.BTCUSDT.qty": 0.00000005})", "{}", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlueprintRuntimeMarketSnapshot snapshot;
    snapshot.account = js(c.account);
    const Value position =
        RuntimeLiveMatcher::resolveLivePositionSnapshot(snapshot, js(c.state), QStringLiteral("BTCUSDT"));
    // The account's map is handed on with its own keys and values untouched; only the fallback
    // from the state is built anew.
    EXPECT_EQ(json::writeText(position), QString::fromUtf8(c.position));
    const double qty = RuntimeLiveMatcher::resolveLivePositionQty(position);
    EXPECT_EQ(qty, c.qty);
    EXPECT_EQ(RuntimeLiveMatcher::isShortLivePosition(position, qty), c.isShort);
  }
}

TEST(RuntimeLivePositionViewTest, ProtectionRequestsTurnDistancesIntoPrices) {
  test::ScopedLocale locale(kLocaleEnUs);
  const char* longAt100 = R"({"position.BTCUSDT.qty": 1, "position.BTCUSDT.avgPrice": 100})";
  const char* shortAt100 = R"({"position.BTCUSDT.qty": -1, "position.BTCUSDT.avgPrice": 100})";
  struct Case {
    const char* name;
    const char* state;
    const char* extra;
    // Base for the distances when the position has no entry price: 50 plus 10 points gives 60.
    double reference;
    const char* request;
  };
  // Distances are measured from the entry price and turn with the side. At 100 a target of 2% and
  // a stop of 3 points give 102 and 97 for a long, 98 and 103 for a short. A direct price beats a
  // distance and a distance beats a percentage, so profit 4 gives 104 and not the 150 of
  // takeProfitPct 50. A stop of 10 - 15 = -5 is no valid price and is dropped.
  const Case cases[] = {
      {"long: percent target, point stop", longAt100, R"({"tpPct": 2, "lossPoints": 3})", 0,
       R"({"takeProfitPrice":102.0,"stopLossPrice":97.0,"positionSide":""})"},
      {"short: the same the other way", shortAt100, R"({"tpPct": 2, "lossPoints": 3})", 0,
       R"({"takeProfitPrice":98.0,"stopLossPrice":103.0,"positionSide":""})"},
      {"a zero price gives way to the next key", longAt100, R"({"takeProfitPrice": 0, "tp": 110})", 0,
       R"({"takeProfitPrice":110.0,"stopLossPrice":null,"positionSide":""})"},
      {"a limit alone is a target", longAt100, R"({"limit": 105})", 0,
       R"({"takeProfitPrice":105.0,"stopLossPrice":null,"positionSide":""})"},
      {"a price beats a distance beats a percent", longAt100,
       R"({"stop": 90, "loss": 5, "slPct": 1, "profit": 4, "takeProfitPct": 50})", 0,
       R"({"takeProfitPrice":104.0,"stopLossPrice":90.0,"positionSide":""})"},
      {"a stop and take rule's keys", longAt100, R"({"stopLossPct": 1.0, "takeProfitPct": 2.0})", 0,
       R"({"takeProfitPrice":102.0,"stopLossPrice":99.0,"positionSide":""})"},
      {"an ATR block's stop distance", shortAt100, R"({"stopLossOffset": 100.5, "trailPoints": 50})", 0,
       R"({"takeProfitPrice":null,"stopLossPrice":200.5,"positionSide":""})"},
      {"no entry price: the reference is the base", R"({"position.BTCUSDT.qty": 1})", R"({"profitPoints": 10})", 50,
       R"({"takeProfitPrice":60.0,"stopLossPrice":null,"positionSide":""})"},
      {"unknown keys give no price", longAt100, R"({"target": 120, "takeprofit": 120})", 0,
       R"({"reason":"TP/SL is missing a valid price."})"},
      {"a stop below zero is dropped", R"({"position.BTCUSDT.qty": 1, "position.BTCUSDT.avgPrice": 10})",
       R"({"lossPoints": 15})", 0, R"({"reason":"TP/SL is missing a valid price."})"},
      {"non-finite prices are no prices", longAt100, R"({"tp": "Infinity", "sl": "NaN"})", 0,
       R"({"reason":"TP/SL is missing a valid price."})"},
      {"no position", "{}", R"({"tp": 120})", 100, R"({"reason":"No open position to close."})"},
  };
  for (const Case& c : cases) {
    // The snapshot is empty, so the position comes from the state. A request that cannot be made
    // is a map with only a reason, where a usable one has both prices, null for the one not given.
    const Value request = RuntimeLiveMatcher::resolveLiveTpSlRequest(
        js(c.extra), BlueprintRuntimeMarketSnapshot{}, js(c.state), QStringLiteral("BTCUSDT"), c.reference);
    EXPECT_EQ(json::writeText(request), QString::fromUtf8(c.request)) << c.name;
  }
}

// Protection keys that risk rules attached reach the gateway's request.
TEST_F(RuntimeLiveMatcherTest, ASetTpSlIntentSendsThePricesOfItsExtra) {
  // The base is the account's average price of 200, not the quote of 100: 2% above is 204 and 1%
  // below is 198. The symbol is matched although it is spelled as a swap, and the side is trimmed.
  snapshot_.account = js(R"({"position": {"instId": "BTC-USDT-SWAP", "size": 2, "posSide": "long",
                                          "positionSide": " LONG ", "avgPrice": 200}})");
  gateway_.liveAnswers = {answer(true, "LIVE_TPSL_UPDATED", "updated", "t-1")};
  const auto result = match({intent("t", "set_tpsl", "BUY", 1, 0, R"({"stopLossPct": 1.0, "takeProfitPct": 2.0})")});
  ASSERT_EQ(gateway_.tpsls.size(), 1u);
  const LivePositionTpSl& sent = gateway_.tpsls[0];
  EXPECT_EQ(sent.takeProfitPrice, std::optional<double>(204.0));
  EXPECT_EQ(sent.stopLossPrice, std::optional<double>(198.0));
  EXPECT_EQ(sent.positionSide, QStringLiteral("LONG"));
  EXPECT_EQ(sent.context, context_);
  const auto& out = result.intents.at(0);
  EXPECT_EQ(out.status, QStringLiteral("LIVE_TPSL_UPDATED"));
  EXPECT_EQ(out.extra.value(QStringLiteral("takeProfitPrice")).toDouble(), 204.0);
  EXPECT_EQ(out.extra.value(QStringLiteral("stopLossPrice")).toDouble(), 198.0);
  EXPECT_EQ(out.extra.value(QStringLiteral("positionSide")).toString(), QStringLiteral("LONG"));
  EXPECT_EQ(state_.value(keys::liveRequest(QStringLiteral("t"))).toString(), QStringLiteral("t-1"));
  // A protection order is not counted as an order of the day: the counter is not even created.
  EXPECT_FALSE(state_.contains(keys::liveOrderCountValue));
}

}  // namespace
}  // namespace kw::runtime
