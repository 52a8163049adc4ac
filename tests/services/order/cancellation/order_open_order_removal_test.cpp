/*
 * Checks how OrderService takes an open order off its lists and what follows from it. The fixture
 * sets up three exchange accounts and records cues, runtime events and list changes while the
 * tests call the service directly. Removal is driven through removeOrderByAccount on the futures
 * and spot lists, with marks of local cancels and preserved resubmits altering the outcome. Time
 * is a manual clock, so age limits are tested to the millisecond. The last test covers how a
 * cancelled row is mapped to a trade line and how that line is then suppressed.
 */
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "support/scoped_locale.h"

#include "services/order/cues/order_cues_fixture.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// Builds a BUY LIMIT row on BTCUSDT and inserts the given fields last, so a case can override a
// default such as type or symbol. Checks that depend on an absent field must therefore blank the
// default or avoid this helper.
Value row(const char* accountKey, const char* platform, std::initializer_list<std::pair<QString, Value>> fields) {
  Value r = Value::object({{QStringLiteral("accountKey"), QString::fromLatin1(accountKey)},
                           {QStringLiteral("platform"), QString::fromLatin1(platform)},
                           {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                           {QStringLiteral("side"), QStringLiteral("BUY")},
                           {QStringLiteral("type"), QStringLiteral("LIMIT")}});
  for (const auto& [key, value] : fields) r.insert(key, value);
  return r;
}

// The service with an active HTX account, an inactive one and a Binance one;
// hooks record cues, and HTX rows match by client id through the identity
// hook.
class OpenOrderRemovalTest : public ::testing::Test {
 protected:
  OpenOrderRemovalTest() {
    // The tests address these accounts as "id:1", "id:2" and "id:3". Account 2 has status 0 and
    // isDefault "0", so it counts as neither active nor default, while account 3 has no status and
    // relies on isDefault.
    AppConstants::apiAccount().assign(
        {Value::object({{QStringLiteral("id"), 1}, {QStringLiteral("platform"), QStringLiteral("HTX")}, {QStringLiteral("status"), 1}}),
         Value::object({{QStringLiteral("id"), 2}, {QStringLiteral("platform"), QStringLiteral("HTX")}, {QStringLiteral("status"), 0},
                        {QStringLiteral("isDefault"), QStringLiteral("0")}}),
         Value::object({{QStringLiteral("id"), 3}, {QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("isDefault"), 1}})});
    OrderService::ListHooks hooks;
    // An empty client id never matches; otherwise two rows that both lack one would count as the
    // same order.
    hooks.isSameOrderIdentity = [](const QString& platform, const Value& a, const Value& b) {
      const QString id = OrderRows::text(a.value(QStringLiteral("clientOrderId")));
      return platform == QLatin1String("HTX") && !id.isEmpty() && id == OrderRows::text(b.value(QStringLiteral("clientOrderId")));
    };
    service.setListHooks(hooks);
    // The callbacks capture this and are registered with lifetime. Being declared last, lifetime
    // is destroyed first, before the events, notifications and service members that the callbacks
    // and streams use.
    service.runtimeEventStream().listen([this](const OrderServiceRuntimeEvent& e) { events.push_back(e); }, lifetime);
    service.futuresOpenOrders.changes([this](const std::vector<Value>&) { ++notifications; }, lifetime);
    service.spotOpenOrders.changes([this](const std::vector<Value>&) { ++notifications; }, lifetime);
  }
  // The account list is reached through a static accessor and outlives the fixture, so it is
  // emptied here to keep these accounts out of later tests.
  ~OpenOrderRemovalTest() override { AppConstants::apiAccount().clear(); }

  ScopedManualTime time;
  // Pins en-US, the language of the line labels that the last test looks up, such as "Limit
  // order(Long)".
  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  OrderService service;
  // Must stay above audio, which is constructed with a reference to this vector.
  std::vector<AudioCue> cues;
  test::ScopedCueListAudio audio{cues};
  std::vector<OrderServiceRuntimeEvent> events;
  // Counts changes of the futures and spot lists together, so a test that needs one list's count
  // must leave the other alone.
  int notifications = 0;
  Lifetime lifetime;
};

TEST_F(OpenOrderRemovalTest, RemovalsCuesAndEvents) {
  const Value listed = row("id:1", "HTX", {{QStringLiteral("orderId"), QStringLiteral("9")}, {QStringLiteral("clientOrderId"), QStringLiteral("c9")}});
  // Shares both ids with the row above and differs only in account. A removal that ignored the
  // account key would take both and leave one row instead of two.
  const Value listedOfTwo = row("id:2", "HTX", {{QStringLiteral("orderId"), QStringLiteral("9")}, {QStringLiteral("clientOrderId"), QStringLiteral("c9")}});
  const Value listedBinance = row("id:3", "Binance", {{QStringLiteral("orderId"), QStringLiteral("5")}});
  // Copies the base before inserting, so the listed rows keep having no status for the later
  // cases.
  const auto with = [](const Value& base, std::initializer_list<std::pair<QString, Value>> fields) {
    Value r = base.shallowCopy();
    for (const auto& [key, value] : fields) r.insert(key, value);
    return r;
  };
  const Value canceled = with(listed, {{QStringLiteral("status"), QStringLiteral("CANCELED")}});
  // removed decides both the list size and the event count, while cue is expected only for a
  // cancel or failure on the active HTX account. In the client id case orderId is null, so the
  // match has to come from the identity hook through c9.
  const struct {
    const char* name;
    const char* accountKey;
    Value order;
    bool localCancelFirst;
    bool removed;
    bool cue;
  } cases[] = {
      {"an exchange cancel of the active account", "id:1", canceled, false, true, true},
      {"by client id alone", "id:1", with(canceled, {{QStringLiteral("orderId"), Value()}}), false, true, true},
      {"order failed", "id:1", with(listed, {{QStringLiteral("status"), QStringLiteral("order_failed")}}), false, true, true},
      {"a fill", "id:1", with(listed, {{QStringLiteral("status"), QStringLiteral("FILLED")}}), false, true, false},
      {"an account neither active nor default", "id:2", with(listedOfTwo, {{QStringLiteral("status"), QStringLiteral("CANCELED")}}),
       false, true, false},
      {"cancelled here a moment ago", "id:1", canceled, true, true, false},
      {"Binance open orders are silent", "id:3", with(listedBinance, {{QStringLiteral("status"), QStringLiteral("CANCELED")}}),
       false, true, false},
      {"not listed", "id:1", with(canceled, {{QStringLiteral("orderId"), QStringLiteral("404")},
                                             {QStringLiteral("clientOrderId"), QStringLiteral("c404")}}),
       false, false, false},
  };
  for (const auto& c : cases) {
    // Each case starts from all three rows. The recorders are reset after this assignment so that
    // a change it reports is not counted as part of the removal.
    service.futuresOpenOrders.assign({listed, listedOfTwo, listedBinance});
    cues.clear();
    events.clear();
    notifications = 0;
    const QString key = QString::fromLatin1(c.accountKey);
    // The mark has to exist before the removal: it is expected to silence the cue, yet the row
    // still goes and the event is still sent.
    if (c.localCancelFirst) service.rememberRecentLocalOpenOrderCancel(key, c.order);
    service.removeOrderByAccount(service.futuresOpenOrders, key, c.order);
    EXPECT_EQ(service.futuresOpenOrders.size(), c.removed ? 2u : 3u) << c.name;
    // One notification is expected even in the "not listed" case, where the list keeps its three
    // rows.
    EXPECT_EQ(notifications, 1) << c.name;
    EXPECT_EQ(cues.size(), c.cue ? 1u : 0u) << c.name;
    // Asserts instead of expecting, because events[0] is read next and would be out of bounds on
    // an empty vector.
    ASSERT_EQ(events.size(), c.removed ? 1u : 0u) << c.name;
    if (c.removed) {
      // The listed rows carry no status, so a matching value shows that the payload reflects the
      // incoming order.
      EXPECT_EQ(events[0].payload.value(QStringLiteral("status")), c.order.value(QStringLiteral("status"))) << c.name;
    }
  }
}

TEST_F(OpenOrderRemovalTest, ALocalCancelMarkIsUsedOnceWithinFiveSeconds) {
  const Value order = row("id:1", "HTX", {{QStringLiteral("orderId"), QStringLiteral("1")}, {QStringLiteral("clientOrderId"), QStringLiteral("c1")}});
  const Value byClientId = row("id:1", "HTX", {{QStringLiteral("clientOrderId"), QStringLiteral("c1")}});
  const struct {
    qint64 afterMs;
    // The limit is inclusive: a mark aged 5000 ms still counts, and one aged 5001 ms does not.
    bool first;
  } cases[] = {{0, true}, {5000, true}, {5001, false}};
  for (const auto& c : cases) {
    service.rememberRecentLocalOpenOrderCancel(QStringLiteral("id:1"), order);
    // Every pass sets a new mark first, so the advance is the age of that mark and not a running
    // total.
    time->advance(c.afterMs);
    // A row sharing any one identifier finds the mark, and uses it up.
    EXPECT_EQ(service.consumeRecentLocalOpenOrderCancel(QStringLiteral("id:1"), byClientId), c.first) << c.afterMs;
    EXPECT_FALSE(service.consumeRecentLocalOpenOrderCancel(QStringLiteral("id:1"), byClientId)) << c.afterMs;
  }
  service.rememberRecentLocalOpenOrderCancel(QStringLiteral("id:1"), order);
  // No time passes between setting and clearing, so the two false results below come from the
  // clear and not from expiry.
  service.clearRecentSuppressedOpenOrder(QStringLiteral("id:1"), order);
  EXPECT_FALSE(service.consumeRecentLocalOpenOrderCancel(QStringLiteral("id:1"), order));
  EXPECT_FALSE(service.shouldSuppressRecentOpenOrder(QStringLiteral("id:1"), order, service.futuresOpenOrders));
}

TEST_F(OpenOrderRemovalTest, APreservedBinanceTriggerResubmitKeepsItsRow) {
  // The manual clock stands still during this test, so a row stamped now - ageMs has exactly that
  // age when it is removed.
  const qint64 now = time->nowMs();
  const Value trigger = row("id:3", "Binance", {{QStringLiteral("orderId"), QStringLiteral("t1")}, {QStringLiteral("type"), QStringLiteral("STOP_LOSS")},
                                                {QStringLiteral("stopPrice"), 90.0}});
  // The preserve flag sits on the listed row, not on the incoming order. With ageMs 19999 the row
  // is kept, and with 20000 it is removed.
  const auto preserved = [&](qint64 ageMs) {
    return row("id:3", "Binance", {{QStringLiteral("orderId"), QStringLiteral("t1")}, {QStringLiteral("type"), QStringLiteral("STOP_LOSS")},
                                   {QStringLiteral("__preserveDuringTradeLineResubmit"), true},
                                   {QStringLiteral("updateTime"), now - ageMs}});
  };
  // The force flag travels on the incoming order. Its case uses a row only 1000 ms old, well
  // inside the preserve window, so the flag alone accounts for the removal.
  Value forced = trigger.shallowCopy();
  forced.insert(QStringLiteral("forceRemovePreservedTradeLineResubmit"), true);
  const struct {
    const char* name;
    Value listed;
    Value order;
    bool kept;
  } cases[] = {
      {"a resubmit 19.9 s old", preserved(19999), trigger, true},
      {"a resubmit 20 s old", preserved(20000), trigger, false},
      {"forced", preserved(1000), forced, false},
  };
  for (const auto& c : cases) {
    service.spotOpenOrders.assign({c.listed});
    // The first case writes the preserve message, which would otherwise still be found when the
    // later cases expect none.
    diagnostics.clear();
    service.removeOrderByAccount(service.spotOpenOrders, QStringLiteral("id:3"), c.order);
    EXPECT_EQ(service.spotOpenOrders.size(), c.kept ? 1u : 0u) << c.name;
    EXPECT_EQ(diagnostics.joined().contains(QStringLiteral("[binance-trigger-preserve-remove] accountKey=id:3 orderId=t1")),
              c.kept) << c.name;
  }
}

TEST_F(OpenOrderRemovalTest, CancelledLineModesAndTriggerLines) {
  // An explicit mode or product type outranks the symbol: the COIN-M and inverse rows keep the
  // default BTCUSDT and still give COIN. The last case uses a bare map because row() would supply
  // a symbol.
  const struct {
    const char* name;
    Value row;
    const char* mode;
  } modes[] = {
      {"COIN-M", row("a", "OKX", {{QStringLiteral("mode"), QStringLiteral("COIN-M")}}), "COIN"},
      {"a USDC pair", row("a", "OKX", {{QStringLiteral("symbol"), QStringLiteral("ETHUSDC")}}), "USDT"},
      {"inverse product type", row("a", "Bitget", {{QStringLiteral("productType"), QStringLiteral("inverse")}}), "COIN"},
      {"a coin pair", row("a", "OKX", {{QStringLiteral("symbol"), QStringLiteral("BTCUSD")}}), "COIN"},
      {"a Bybit USDC perpetual", row("a", "ByBit", {{QStringLiteral("symbol"), QStringLiteral("ETHPERP")}}), "USDT"},
      {"no symbol", Value::map(), ""},
  };
  for (const auto& c : modes) EXPECT_EQ(OrderService::resolveTradeLineModeForCancel(c.row), QString::fromLatin1(c.mode)) << c.name;

  // Sets a trigger price of 50 and blanks the default LIMIT type, so cases that name only a plan
  // type or isPlan are not taken for limit orders.
  const auto trigger = [](const char* platform, std::initializer_list<std::pair<QString, Value>> fields) {
    Value r = row("a", platform, {{QStringLiteral("triggerPrice"), 50.0}, {QStringLiteral("type"), Value()}});
    for (const auto& [key, value] : fields) r.insert(key, value);
    return r;
  };
  // A trigger price alone is not enough to draw the line there. A Binance STOP_LOSS qualifies, but
  // the same fields with reduceOnly, or on Kraken, do not, and an OKX row with its own price of 49
  // is not drawn at 50 either.
  const struct {
    const char* name;
    Value row;
    bool drawnAtTrigger;
  } lines[] = {
      {"Binance STOP_LOSS", trigger("Binance", {{QStringLiteral("type"), QStringLiteral("STOP_LOSS")}}), true},
      {"Binance LIMIT", trigger("Binance", {{QStringLiteral("type"), QStringLiteral("LIMIT")}}), false},
      {"without a trigger", row("a", "Binance", {{QStringLiteral("type"), QStringLiteral("STOP_LOSS")}}), false},
      {"reduce-only", trigger("Binance", {{QStringLiteral("type"), QStringLiteral("STOP_LOSS")}, {QStringLiteral("reduceOnly"), true}}), false},
      {"OKX conditional", trigger("OKX", {{QStringLiteral("planType"), QStringLiteral("Conditional")}}), true},
      {"OKX conditional with a price", trigger("OKX", {{QStringLiteral("planType"), QStringLiteral("trigger")}, {QStringLiteral("price"), 49.0}}), false},
      {"HTX plan", trigger("HTX", {{QStringLiteral("isPlan"), true}}), true},
      {"HTX plan of a futures mode", trigger("HTX", {{QStringLiteral("isPlan"), true}, {QStringLiteral("mode"), QStringLiteral("USDT")}}), false},
      {"Bitget plan market", trigger("Bitget", {{QStringLiteral("planType"), QStringLiteral("normal_plan")}, {QStringLiteral("type"), QStringLiteral("market")}}), true},
      {"Bybit market", trigger("ByBit", {{QStringLiteral("type"), QStringLiteral("Market")}}), true},
      {"another exchange", trigger("Kraken", {{QStringLiteral("type"), QStringLiteral("STOP_LOSS")}}), false},
  };
  for (const auto& c : lines) {
    EXPECT_EQ(OrderService::usesTriggerAsPrimarySpotOpenOrderLineForCancel(c.row), c.drawnAtTrigger) << c.name;
  }

  // A Binance spot stop without a limit price still marks its limit line;
  // a reduce-only sell on Binance closes a long.
  service.rememberRecentCanceledTradeLineOverrides(QStringLiteral("id:3"), false, lines[0].row);
  // Here reduceOnly is the string "true", whereas the table above uses a boolean; both forms have
  // to be understood.
  Value close = row("id:3", "Binance", {{QStringLiteral("price"), 10.0}, {QStringLiteral("side"), QStringLiteral("SELL")},
                                        {QStringLiteral("reduceOnly"), QStringLiteral("true")}});
  service.rememberRecentCanceledTradeLineOverrides(QStringLiteral("id:3"), true, close);
  // Looks up a mark by account, label, mode, symbol and market; no price is set on the line. The
  // first marked row names account "a", so finding it under "id:3" shows that the key passed in
  // counts, not the row's own.
  const auto marked = [&](const char* label, const char* market, const char* mode) {
    JovTradeLine line;
    line.label = QString::fromLatin1(label);
    line.type = JovTradeLineType::limitOrder;
    return service.shouldSuppressRecentCanceledTradeLineOverride(QStringLiteral("id:3"), line, QString::fromLatin1(mode),
                                                                 QStringLiteral("BTCUSDT"), QString::fromLatin1(market));
  };
  EXPECT_TRUE(marked("Limit order(Long)", "SPOT", ""));
  EXPECT_TRUE(marked("Close order(Long)", "FUTURES", "USDT"));
  // Market, mode and symbol equal those of the line above, so only the side in the label separates
  // the two: a mark for closing a long must not hide a short's close line.
  EXPECT_FALSE(marked("Close order(Short)", "FUTURES", "USDT"));
}

}  // namespace
}  // namespace kw
