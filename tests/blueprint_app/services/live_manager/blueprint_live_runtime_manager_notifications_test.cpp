/*
 * Checks how order intents and exchange order events become app notifications and audio cues, and
 * which market summary and node traces go into an execution record. Small builders make one mount,
 * one binding and default orders, and the tables change single fields of these, so a changed
 * default shifts many expected texts at once. Static functions are compared by result; publishing
 * runs through a recording service or through the process-wide service registry, which its test
 * resets before and after use. Notification texts depend on the current locale, so the tests that
 * compare them hold a ScopedLocale for their whole run.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_notifications.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_logs.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_market_data.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

using Notifications = BlueprintLiveRuntimeManagerNotifications;
using runtime::BlueprintRuntimeExecuteResult;
using runtime::BlueprintRuntimeNodeTrace;
using runtime::BlueprintRuntimeOrderIntent;

// Keeps what was published so that a test can read it back. Both overrides are const, hence the
// mutable vectors; entries stand in the order of the calls.
class RecordingNotificationServices final : public BlueprintOrderNotificationServices {
 public:
  mutable std::vector<AppNotificationPush> pushes;
  mutable std::vector<AudioCue> cues;
  void push(AppNotificationPush notification) const override { pushes.push_back(std::move(notification)); }
  void playCue(AudioCue cue) const override { cues.push_back(cue); }
};

// The symbol is BTCUSDT while intent() uses ETHUSDT, so an expected text shows which of the two it
// was taken from. The id, the name and the blueprint id reappear in the expected source line and
// JSON.
BlueprintTradeMount liveMount() {
  BlueprintTradeMount mount;
  mount.id = QStringLiteral("m1");
  mount.blueprintId = QStringLiteral("bp1");
  mount.blueprintName = QStringLiteral("Trend");
  mount.symbol = QStringLiteral("BTCUSDT");
  mount.runtimeMode = BlueprintTradeMountRuntimeMode::live;
  return mount;
}

// The interval has blanks around it, and the market summary tests expect it as "1h" both in the
// series key and in the output, so trimming is part of what they check. Fields are filled by
// position, which ties these values to the member order of the struct.
BlueprintTradeRuntimeBinding futuresBinding() {
  return {QStringLiteral("Binance:id:7"), QStringLiteral("Binance"), QStringLiteral(" 1h "),
          QStringLiteral("futures")};
}

// The fill price and the requested price differ (2001.5 against 2000), so a message proves which
// one it shows. Type, status and reason are stored as given, blanks included, because the tables
// test how these are normalised.
BlueprintRuntimeOrderIntent intent(const char* orderType, const char* status, const char* reason = "") {
  BlueprintRuntimeOrderIntent out;
  out.intentId = QStringLiteral("i1");
  out.sourceNodeId = QStringLiteral("buy");
  out.symbol = QStringLiteral("ETHUSDT");
  out.side = QStringLiteral("BUY");
  out.qty = 0.5;
  out.requestedPrice = 2000;
  out.fillPrice = 2001.5;
  out.orderType = QString::fromUtf8(orderType);
  out.status = QString::fromUtf8(status);
  out.reason = QString::fromUtf8(reason);
  return out;
}

// ---- Which intents notify, and how ---------------------------------------------

struct IntentCase {
  // Becomes the suffix of the test's name through the lambda at the instantiation, so it must be
  // unique and consist of letters, digits or underscores.
  const char* name;
  BlueprintRuntimeOrderIntent intent;
  // When false, the test stops after checking that nothing came back, and the fields below are not
  // looked at.
  bool notifies;
  AppNotificationLevel level = AppNotificationLevel::success;
  const char* title = "";
  const char* message = "";
  const char* summary = "";
  AudioCue cue = AudioCue::error;
};

// Takes the intent by value and returns the changed copy, so a call can wrap intent() inside a
// table row.
BlueprintRuntimeOrderIntent withSymbol(BlueprintRuntimeOrderIntent in, const char* symbol) {
  in.symbol = QString::fromUtf8(symbol);
  return in;
}
// The argument order is quantity, fill price, requested price, unlike the order in which intent()
// sets them. All three are doubles, so a swapped pair still compiles.
BlueprintRuntimeOrderIntent withPrices(BlueprintRuntimeOrderIntent in, double qty, double fill, double requested) {
  in.qty = qty;
  in.fillPrice = fill;
  in.requestedPrice = requested;
  return in;
}

class OrderNotificationTable : public ::testing::TestWithParam<IntentCase> {
 protected:
  // Built before the test body and destroyed after it, so the English texts are active for the
  // whole check of a row.
  test::ScopedLocale english{kLocaleEnUs};
};

TEST_P(OrderNotificationTable, IntentGivesItsNotificationAndCue) {
  const IntentCase& c = GetParam();
  const auto got = Notifications::orderNotification(liveMount(), futuresBinding(), c.intent, 42);
  // An ASSERT, because the lines below dereference the optional. Once presence agrees with the
  // row, an empty result means a silent row that is done.
  ASSERT_EQ(got.has_value(), c.notifies);
  if (!got) return;
  EXPECT_EQ(got->push.level, c.level);
  EXPECT_EQ(got->push.title, QString::fromUtf8(c.title));
  EXPECT_EQ(got->push.message, QString::fromUtf8(c.message));
  EXPECT_EQ(got->push.summary, QString::fromUtf8(c.summary));
  // Source and time are the same for the rows that notify: the source is made from the mount, and
  // the time is the 42 passed in above.
  EXPECT_EQ(got->push.source, QStringLiteral("Blueprint: Trend · Mount: m1"));
  EXPECT_EQ(got->push.timeMs, 42);
  EXPECT_EQ(got->cue, std::optional<AudioCue>(c.cue));
}

// FILLED and LIVE_ACCEPTED succeed, SKIPPED and LIVE_SKIPPED warn, REJECTED and a partial fill are
// errors. Type and status are matched trimmed and in any case, yet the message shows the raw
// status, so " filled " leaves two blanks after "Status". The reason is trimmed and, if it is a
// known key, translated. A fill price of 0 gives way to the requested one: 64250.123 shows as
// 64250.12. Silent are set_tpsl, cancel_order and a close skipped because nothing was open; a
// close skipped for another reason does notify.
INSTANTIATE_TEST_SUITE_P(
    Intents, OrderNotificationTable,
    ::testing::Values(
        IntentCase{"MarketFilled", intent("place_market", "FILLED"), true, AppNotificationLevel::success,
                   "Blueprint open order succeeded", "ETHUSDT · BUY · Qty 0.5 · Price 2001.5 · Status FILLED",
                   "ETHUSDT · BUY · OK", AudioCue::openPosition},
        IntentCase{"TypeAndStatusTrimmedInAnyCase", intent(" Place_Limit ", " filled "), true,
                   AppNotificationLevel::success, "Blueprint open order succeeded",
                   "ETHUSDT · BUY · Qty 0.5 · Price 2001.5 · Status  filled ", "ETHUSDT · BUY · OK",
                   AudioCue::openPosition},
        IntentCase{"PartialFillIsNoSuccess", intent("place_market", "PARTIALLY_FILLED"), true,
                   AppNotificationLevel::error, "Blueprint open order failed",
                   "ETHUSDT · BUY · Qty 0.5 · Price 2001.5 · Status PARTIALLY_FILLED",
                   "ETHUSDT · BUY · PARTIALLY_FILLED", AudioCue::error},
        IntentCase{"CloseAccepted", intent("close_position", "LIVE_ACCEPTED"), true, AppNotificationLevel::success,
                   "Blueprint close order succeeded",
                   "ETHUSDT · BUY · Qty 0.5 · Price 2001.5 · Status LIVE_ACCEPTED", "ETHUSDT · BUY · OK",
                   AudioCue::closePosition},
        IntentCase{"MarketRejected", intent("place_market", "REJECTED"), true, AppNotificationLevel::error,
                   "Blueprint open order failed", "ETHUSDT · BUY · Qty 0.5 · Price 2001.5 · Status REJECTED",
                   "ETHUSDT · BUY · REJECTED", AudioCue::error},
        IntentCase{"SkippedWithForeignReason", intent("place_limit", "SKIPPED", " exchange busy "), true,
                   AppNotificationLevel::warning, "Blueprint open order failed",
                   "ETHUSDT · BUY · Qty 0.5 · Price 2001.5 · Status SKIPPED\nReason: exchange busy",
                   "ETHUSDT · BUY · SKIPPED", AudioCue::error},
        IntentCase{"ReasonKeyTranslated", intent("place_market", "LIVE_SKIPPED", "runtime_gateway_auto_trading_disabled"),
                   true, AppNotificationLevel::warning, "Blueprint open order failed",
                   "ETHUSDT · BUY · Qty 0.5 · Price 2001.5 · Status LIVE_SKIPPED\n"
                   "Reason: Auto trading is disabled. Blueprint live trading is blocked.",
                   "ETHUSDT · BUY · LIVE_SKIPPED",
                   AudioCue::error},
        IntentCase{"CloseSkippedForAnotherReason", intent("close_position", "SKIPPED", "risk_blocked"), true,
                   AppNotificationLevel::warning, "Blueprint close order failed",
                   "ETHUSDT · BUY · Qty 0.5 · Price 2001.5 · Status SKIPPED\nReason: risk_blocked",
                   "ETHUSDT · BUY · SKIPPED", AudioCue::error},
        IntentCase{"BlankSymbolShowsTheMounts", withSymbol(intent("place_market", "FILLED"), "  "), true,
                   AppNotificationLevel::success, "Blueprint open order succeeded",
                   "BTCUSDT · BUY · Qty 0.5 · Price 2001.5 · Status FILLED", "BTCUSDT · BUY · OK",
                   AudioCue::openPosition},
        IntentCase{"UnfilledShowsTheRequestedPrice", withPrices(intent("place_market", "FILLED"), 0.5, 0, 64250.123),
                   true, AppNotificationLevel::success, "Blueprint open order succeeded",
                   "ETHUSDT · BUY · Qty 0.5 · Price 64250.12 · Status FILLED", "ETHUSDT · BUY · OK",
                   AudioCue::openPosition},
        IntentCase{"TpSlIsNoOrderNews", intent("set_tpsl", "FILLED"), false},
        IntentCase{"CancelIsNoOrderNews", intent("cancel_order", "LIVE_ACCEPTED"), false},
        IntentCase{"NothingToCloseByKey",
                   intent("close_position", "SKIPPED", " runtime_gateway_no_position_to_close "), false},
        IntentCase{"NothingToCloseByEnglishText", intent("close_position", "live_skipped", "No open position to close."),
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// The translated reason is whatever the table says; only its place is fixed.
TEST(OrderNotification, ReasonKeyIsLookedUpInTheCurrentTables) {
  const test::ScopedLocale chinese(kLocaleZhCn);
  const auto got = Notifications::orderNotification(
      liveMount(), futuresBinding(), intent("place_market", "SKIPPED", "runtime_gateway_auto_trading_disabled"), 1);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->push.title, QStringLiteral("蓝图开仓失败"));
  // The expected reason is fetched with tr() under the same locale instead of being spelled out,
  // so rewording that entry does not break the test. The labels, the separators and the line break
  // before the reason are still fixed.
  EXPECT_EQ(got->push.message, QStringLiteral("ETHUSDT · BUY · 数量 0.5 · 价格 2001.5 · 状态 SKIPPED\n原因: ") +
                                   tr(QStringLiteral("runtime_gateway_auto_trading_disabled")));
  EXPECT_EQ(got->push.source, QStringLiteral("蓝图: Trend · 挂载: m1"));
  // The Chinese text of the empty close is silenced in Chinese as well.
  EXPECT_FALSE(Notifications::orderNotification(liveMount(), futuresBinding(),
                                                intent("close_position", "SKIPPED", "当前无持仓可平"), 1));
}

// Trimming for display must stay out of the meta: status and reason keep their blanks, and extra
// goes along with its own keys. The whole string is compared, so key order and number form
// (2000.0, not 2000) belong to the expectation, and a key that is added, renamed or moved breaks
// it.
TEST(OrderNotification, MetaCarriesTheIntentUntouched) {
  const test::ScopedLocale english(kLocaleEnUs);
  BlueprintRuntimeOrderIntent in = withSymbol(intent("place_market", " filled ", " why "), "");
  in.extra.insert(QStringLiteral("clientOrderId"), QStringLiteral("zqb_m1_1"));
  BlueprintTradeMount paper = liveMount();
  // Paper instead of the builder's live, so the JSON shows that runtimeMode follows the mount.
  paper.runtimeMode = BlueprintTradeMountRuntimeMode::paper;
  const auto got = Notifications::orderNotification(paper, futuresBinding(), in, 7);
  ASSERT_TRUE(got);
  EXPECT_EQ(json::write(got->push.meta),
            QByteArray(R"({"type":"blueprint_order","mountId":"m1","blueprintId":"bp1","runtimeMode":"paper",)"
                       R"("accountKey":"Binance:id:7","marketType":"futures","order":{"intentId":"i1",)"
                       R"("sourceNodeId":"buy","symbol":"","side":"BUY","qty":0.5,"requestedPrice":2000.0,)"
                       R"("fillPrice":2001.5,"orderType":"place_market","status":" filled ","reason":" why ",)"
                       R"("realizedPnl":0.0,"fee":0.0,"extra":{"clientOrderId":"zqb_m1_1"}}})"));
}

struct NumberCase {
  double value;
  const char* text;
};

// The number of decimals depends on the size: 999.123456789 is rounded to eight and gives
// 999.12345679, while 64250.123 is cut down to two. Trailing zeros then go, together with a bare
// point, so 100.000000001 ends as 100. Zeros before the point must stay, as 1000 shows, and
// negative zero must lose its sign.
TEST(OrderNotification, NumbersKeepTheirDigitsWithoutTrailingZeros) {
  const NumberCase cases[] = {{0, "0"},
                              {-0.0, "0"},
                              {25, "25"},
                              {1234.5, "1234.5"},
                              {0.00012, "0.00012"},
                              {64250.123, "64250.12"},
                              {1000, "1000"},
                              {999.123456789, "999.12345679"},
                              {-2500.5, "-2500.5"},
                              {100.000000001, "100"}};
  for (const NumberCase& c : cases) {
    // The streamed value names the failing row, since all rows run in one test.
    EXPECT_EQ(Notifications::formatOrderNumber(c.value), QString::fromUtf8(c.text)) << c.value;
  }
}

// ---- Publishing a step ---------------------------------------------------------------

TEST(OrderNotification, StepNotifiesEachOpenOrCloseOnceWithItsCue) {
  const test::ScopedLocale english(kLocaleEnUs);
  // Shared with the object under test, so the pushes and cues can still be read here after
  // publishing.
  auto services = std::make_shared<RecordingNotificationServices>();
  const Notifications notifications(services);
  BlueprintRuntimeExecuteResult step;
  step.timeMs = 1'700'000'000'000;
  // Two of the four may speak: the filled open and the rejected close. The set_tpsl and the close
  // that found no position are dropped, and the remaining two must come out in step order.
  step.orderIntents = {intent("place_market", "FILLED"), intent("set_tpsl", "FILLED"),
                       intent("close_position", "SKIPPED", "runtime_gateway_no_position_to_close"),
                       intent("close_position", "REJECTED")};
  notifications.publishOrderNotifications(liveMount(), step, futuresBinding());

  ASSERT_EQ(services->pushes.size(), 2u);
  EXPECT_EQ(services->pushes[0].title, QStringLiteral("Blueprint open order succeeded"));
  EXPECT_EQ(services->pushes[1].title, QStringLiteral("Blueprint close order failed"));
  // The notification carries the time of the step, not the clock time at which it was published.
  EXPECT_EQ(services->pushes[0].timeMs, step.timeMs);
  // Pushes and cues are recorded apart, so the equal length and order show one cue for each push.
  EXPECT_EQ(services->cues, (std::vector<AudioCue>{AudioCue::openPosition, AudioCue::error}));

  notifications.publishOrderNotifications(liveMount(), BlueprintRuntimeExecuteResult{}, futuresBinding());
  EXPECT_EQ(services->pushes.size(), 2u) << "a step without orders tells nothing";
}

// The registry's services: the notification list registered on first use,
// each cue to its own sound, and no sound without the audio service.
struct CueListAudio final : AudioService {
  // Each sound method writes down the cue it belongs to, so a mix-up between cue and sound shows
  // as a wrong entry.
  std::vector<AudioCue> played;
  void playOpenPosition() override { played.push_back(AudioCue::openPosition); }
  void playClosePosition() override { played.push_back(AudioCue::closePosition); }
  void playError() override { played.push_back(AudioCue::error); }
};

// The registry outlives the test, hence the reset at both ends. Without the first, notifications
// from earlier tests could add to the count of 3; without the last, the audio object would stay
// registered for later tests.
TEST(OrderNotification, RegistryServicesShowTheNotificationsAndPlayTheirCues) {
  const test::ScopedLocale english(kLocaleEnUs);
  ServiceRegistry& registry = ServiceRegistry::instance();
  registry.reset();
  BlueprintRuntimeExecuteResult step;
  step.timeMs = 11;
  step.orderIntents = {intent("place_market", "FILLED"), intent("close_position", "LIVE_ACCEPTED"),
                       intent("place_limit", "REJECTED")};
  // Constructed before an audio service is registered, and its cues are still heard after one is
  // put in, so the service has to be looked up when a step is published and not when this object
  // is made.
  const Notifications notifications;

  notifications.publishOrderNotifications(liveMount(), step, futuresBinding());
  EXPECT_EQ(AppNotificationService::to().notifications().size(), 3u) << "no audio service: no sound, no failure";

  // The registry takes ownership, so the reference holds only until the reset at the end of the
  // test. The cast goes back from the interface to the type created in the same line, which is
  // needed to read the recorded cues.
  auto& audio = static_cast<CueListAudio&>(registry.put<AudioService>(std::make_unique<CueListAudio>()));
  notifications.publishOrderNotifications(liveMount(), step, futuresBinding());
  // Three cues and not six: the publish that ran before the service existed is not played
  // afterwards.
  EXPECT_EQ(audio.played, (std::vector<AudioCue>{AudioCue::openPosition, AudioCue::closePosition, AudioCue::error}));
  // Index 0 holds the newest entry. The rejected limit order is the last intent of the step and
  // therefore comes first here.
  const AppNotificationRecord newest = AppNotificationService::to().notifications().at(0);
  EXPECT_EQ(newest.title, QStringLiteral("Blueprint open order failed"));
  EXPECT_EQ(newest.summary, QStringLiteral("ETHUSDT · BUY · REJECTED"));
  EXPECT_EQ(newest.timeMs, 11);
  registry.reset();
}

// ---- Orders the exchange reports later ------------------------------------------------------

BlueprintLiveOrderWrite routedOrder(const char* status, const char* clientOrderId = "zqb_m1_1") {
  // Status and client id are the parameters because the status decides the outcome and the client
  // id tells orders of one mount apart. The price has three decimals, so the rounded 64250.12 of
  // the message differs visibly from the 64250.123 of the meta.
  BlueprintLiveOrderWrite order;
  order.accountKey = QStringLiteral("Binance:id:7");
  order.clientOrderId = QString::fromUtf8(clientOrderId);
  order.exchangeOrderId = QStringLiteral("881");
  order.marketType = QStringLiteral("futures");
  order.mountId = QStringLiteral("m1");
  order.orderType = QStringLiteral("MARKET");
  order.price = 64250.123;
  order.quantity = 0.002;
  order.side = QStringLiteral("BUY");
  order.status = QString::fromUtf8(status);
  order.symbol = QStringLiteral("BTCUSDT");
  return order;
}

struct EventCase {
  const char* name;
  OrderServiceRuntimeEventKind kind;
  BlueprintLiveOrderWrite order;
  const char* title;  // "" when nothing is told
  const char* summary = "";
  // Stays empty for fills as well: a fill reported by the exchange is shown without a sound,
  // whereas a rejection plays the error cue.
  std::vector<AudioCue> cues = {};
};

class OrderEventNotificationTable : public ::testing::TestWithParam<EventCase> {
 protected:
  test::ScopedLocale english{kLocaleEnUs};
};

TEST_P(OrderEventNotificationTable, EventGivesItsNotificationOrNone) {
  const EventCase& c = GetParam();
  auto services = std::make_shared<RecordingNotificationServices>();
  // A new object for each row, because it remembers which orders it has told and most rows share
  // the same mount and client id. With one shared object, the second fill would be silent.
  Notifications notifications(services);
  notifications.notifyOrderEvent(liveMount(), futuresBinding(), c.kind, c.order, 9);
  // Silence covers both channels: neither a push nor a cue may appear.
  if (QString::fromUtf8(c.title).isEmpty()) {
    EXPECT_TRUE(services->pushes.empty());
    EXPECT_TRUE(services->cues.empty());
    return;
  }
  ASSERT_EQ(services->pushes.size(), 1u);
  const AppNotificationPush& push = services->pushes.front();
  EXPECT_EQ(push.title, QString::fromUtf8(c.title));
  EXPECT_EQ(push.summary, QString::fromUtf8(c.summary));
  // The order's status is appended unchanged, blanks included; trimming serves only to decide the
  // outcome.
  EXPECT_EQ(push.message, QStringLiteral("BTCUSDT · BUY · Qty 0.002 · Price 64250.12 · Status ") + c.order.status);
  EXPECT_EQ(push.timeMs, 9);
  EXPECT_EQ(services->cues, c.cues);
}

using Kind = OrderServiceRuntimeEventKind;
// FILLED and full_fill count as filled, REJECTED and expired as rejected, matched trimmed and in
// any case. New, cancelled and partly filled orders stay silent, the partial forms being written
// with an underscore or a hyphen. UNFILLED rules out a plain search for "FILLED" inside the text.
// The event kind is checked too: update, removed and snapshot may speak, while a raw stream
// message or a position update is silent even with status FILLED.
INSTANTIATE_TEST_SUITE_P(
    Events, OrderEventNotificationTable,
    ::testing::Values(
        EventCase{"Filled", Kind::orderUpdate, routedOrder("FILLED"), "Blueprint order filled", "BTCUSDT · BUY · OK"},
        EventCase{"FullFillRemoved", Kind::orderRemoved, routedOrder("full_fill"), "Blueprint order filled",
                  "BTCUSDT · BUY · OK"},
        EventCase{"Rejected", Kind::orderUpdate, routedOrder("REJECTED"), "Blueprint order rejected",
                  "BTCUSDT · BUY · REJECTED", {AudioCue::error}},
        EventCase{"Expired", Kind::orderSnapshot, routedOrder(" expired "), "Blueprint order rejected",
                  "BTCUSDT · BUY ·  expired ", {AudioCue::error}},
        EventCase{"FilledByExchangeIdOnly", Kind::orderUpdate, routedOrder("Filled", ""), "Blueprint order filled",
                  "BTCUSDT · BUY · OK"},
        EventCase{"PartiallyFilled", Kind::orderUpdate, routedOrder("PARTIALLY_FILLED"), ""},
        EventCase{"HtxPartialFill", Kind::orderUpdate, routedOrder("partial-filled"), ""},
        EventCase{"Unfilled", Kind::orderUpdate, routedOrder("UNFILLED"), ""},
        EventCase{"New", Kind::orderUpdate, routedOrder("NEW"), ""},
        EventCase{"Canceled", Kind::orderRemoved, routedOrder("CANCELED"), ""},
        EventCase{"StatusByKind", Kind::orderUpdate, routedOrder("LIVE_ORDER_UPDATE"), ""},
        EventCase{"RawStreamRepeatsTheDecodedEvent", Kind::rawUserWs, routedOrder("FILLED"), ""},
        EventCase{"PositionIsNoOrder", Kind::positionUpdate, routedOrder("FILLED"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests the memory of told orders in three stages: repeats, similar orders and eviction. The
// stages build on each other, so the counts depend on everything that was notified before.
TEST(OrderEventNotification, EachOrdersOutcomeIsToldOnce) {
  const test::ScopedLocale english(kLocaleEnUs);
  auto services = std::make_shared<RecordingNotificationServices>();
  // One object for the whole test, since the memory under test belongs to it.
  Notifications notifications(services);
  const auto notify = [&](Kind kind, const BlueprintLiveOrderWrite& order) {
    notifications.notifyOrderEvent(liveMount(), futuresBinding(), kind, order, 1);
  };
  // One fill arrives as three event kinds and in two spellings. The repeat must be recognised by
  // the order itself, so neither the kind nor the raw status text may set the events apart.
  notify(Kind::orderUpdate, routedOrder("FILLED"));
  notify(Kind::orderRemoved, routedOrder("FILLED"));
  notify(Kind::orderSnapshot, routedOrder(" filled "));
  EXPECT_EQ(services->pushes.size(), 1u) << "one fill, however often repeated";

  // First a new client id on m1, then the first client id on m2. Both count as new orders, which
  // gives 1 + 2 = 3, so an order must be remembered by its mount as well as by its own id.
  notify(Kind::orderUpdate, routedOrder("FILLED", "zqb_m1_2"));
  BlueprintTradeMount other = liveMount();
  other.id = QStringLiteral("m2");
  notifications.notifyOrderEvent(other, futuresBinding(), Kind::orderUpdate, routedOrder("FILLED"), 1);
  EXPECT_EQ(services->pushes.size(), 3u) << "another order, or the same id of another mount";

  // The memory is bounded: the oldest told order may be told again.
  for (int i = 0; i < Notifications::kMaxToldOrderEvents; ++i) {
    // The ids are distinct, so each pass takes a place in the memory, and together they push out
    // the first fill. The temporary byte array lives until the whole call is done, long enough for
    // routedOrder() to copy the text.
    notify(Kind::orderUpdate, routedOrder("REJECTED", QStringLiteral("zqb_m1_x%1").arg(i).toUtf8().constData()));
  }
  // Counting from here keeps the last check independent of how large the limit is.
  const size_t before = services->pushes.size();
  notify(Kind::orderUpdate, routedOrder("FILLED"));
  EXPECT_EQ(services->pushes.size(), before + 1);
}

TEST(OrderEventNotification, MetaNamesTheEventAndTheOrder) {
  const test::ScopedLocale english(kLocaleEnUs);
  // Calls the builder directly with a given outcome, so neither the matching of the status nor the
  // memory of told orders takes part.
  const auto got = Notifications::orderEventNotification(liveMount(), futuresBinding(), Kind::orderUpdate,
                                                         routedOrder("FILLED"),
                                                         Notifications::OrderEventOutcome::filled, 3);
  // The price keeps its full 64250.123 although the message rounds it, and the event kind is
  // written by name. The type differs from the blueprint_order of an intent, so a reader of the
  // meta can tell the two shapes apart.
  EXPECT_EQ(json::write(got.push.meta),
            QByteArray(R"({"type":"blueprint_order_event","mountId":"m1","blueprintId":"bp1","runtimeMode":"live",)"
                       R"("accountKey":"Binance:id:7","marketType":"futures","order":{"eventKind":"orderUpdate",)"
                       R"("clientOrderId":"zqb_m1_1","exchangeOrderId":"881","symbol":"BTCUSDT","side":"BUY",)"
                       R"("qty":0.002,"price":64250.123,"orderType":"MARKET","status":"FILLED"}})"));
  EXPECT_EQ(got.push.level, AppNotificationLevel::success);
  EXPECT_EQ(got.push.source, QStringLiteral("Blueprint: Trend · Mount: m1"));
}

// ---- Execution record fields ------------------------------------------------------------

Value ohlcv(Value close, Value time) {
  // Covers several forms a column may take: a general list with 2 entries, a real series with 3,
  // and a text, which counts as length 0. There is no volume column, and the summaries expect 0
  // for that as well. Close and time are left to each case.
  return Value::object({{QStringLiteral("open"), Value(ValueList{1.0, 2.0})},
                        {QStringLiteral("high"), Value(RealSeries{1.0, 2.0, 3.0})},
                        {QStringLiteral("low"), QStringLiteral("not a list")},
                        {QStringLiteral("close"), close},
                        {QStringLiteral("time"), time}});
}

struct SummaryCase {
  const char* name;
  const char* symbol;
  Value state;
  // Summaries are compared as JSON text, which also fixes the key order and shows a NaN as null;
  // compared as a number, NaN would not even equal itself.
  const char* json;
};

// The symbol is normalised before the lookup: btc-usdt finds market.ohlcv.BTCUSDT.1h and is
// written as BTCUSDT. If that entry is absent or no map, hasOhlcv is false and the lengths and
// last values are left out. Otherwise the last values are the final items, 11.25 of {10.5, 11.25}
// and 200 of {100, 200}. An empty close list, a missing time and a NaN close all give null, while
// a text as time passes through unchanged.
TEST(ExecutionMarketSummary, DescribesTheSeriesTheStepRanOn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const SummaryCase cases[] = {
      {"NoSeries", "BTCUSDT", Value::map(), R"({"symbol":"BTCUSDT","interval":"1h","hasOhlcv":false})"},
      {"SeriesNotAMap", "BTCUSDT",
       Value::object({{QStringLiteral("market.ohlcv.BTCUSDT.1h"), Value(ValueList{1.0})}}),
       R"({"symbol":"BTCUSDT","interval":"1h","hasOhlcv":false})"},
      {"ListsAndSeries", "btc-usdt",
       Value::object({{QStringLiteral("market.ohlcv.BTCUSDT.1h"),
                       ohlcv(Value(ValueList{10.5, 11.25}), Value(IntSeries{100, 200}))}}),
       R"({"symbol":"BTCUSDT","interval":"1h","hasOhlcv":true,"openLength":2,"highLength":3,"lowLength":0,)"
       R"("closeLength":2,"volumeLength":0,"timeLength":2,"lastClose":11.25,"lastTime":200})"},
      {"EmptyCloseAndMissingTime", "BTCUSDT",
       Value::object({{QStringLiteral("market.ohlcv.BTCUSDT.1h"), ohlcv(Value(ValueList{}), Value())}}),
       R"({"symbol":"BTCUSDT","interval":"1h","hasOhlcv":true,"openLength":2,"highLength":3,"lowLength":0,)"
       R"("closeLength":0,"volumeLength":0,"timeLength":0,"lastClose":null,"lastTime":null})"},
      {"NonFiniteCloseWrittenAsNull", "BTCUSDT",
       Value::object({{QStringLiteral("market.ohlcv.BTCUSDT.1h"),
                       ohlcv(Value(RealSeries{1.0, nan}), Value(ValueList{Value(QStringLiteral("t"))}))}}),
       R"({"symbol":"BTCUSDT","interval":"1h","hasOhlcv":true,"openLength":2,"highLength":3,"lowLength":0,)"
       R"("closeLength":2,"volumeLength":0,"timeLength":1,"lastClose":null,"lastTime":"t"})"},
  };
  for (const SummaryCase& c : cases) {
    BlueprintTradeMount mount = liveMount();
    mount.symbol = QString::fromUtf8(c.symbol);
    const Value summary = BlueprintLiveRuntimeManagerMarketData::executionMarketSummary(mount, futuresBinding(), c.state);
    EXPECT_EQ(json::write(summary), QByteArray(c.json)) << c.name;
  }
}

// Schema id and phase are the two fields that decide whether a trace is kept; the node id serves
// to recognise it in the result.
BlueprintRuntimeNodeTrace trace(const char* id, const char* schemaId, const char* phase) {
  BlueprintRuntimeNodeTrace out;
  out.nodeId = QString::fromUtf8(id);
  out.schemaId = QString::fromUtf8(schemaId);
  out.phase = QString::fromUtf8(phase);
  return out;
}

// Reads the ids from the JSON form of the traces, so that selection and order can be compared as
// one short list.
QStringList traceIds(const ValueList& traces) {
  QStringList ids;
  for (const Value& t : traces) ids << t.value(QStringLiteral("nodeId")).toString();
  return ids;
}

// A trace stays if its phase is event_flow, or if its trimmed schema id starts with "strategy.",
// "order.", "risk." or "bool.". So "flow" passes by its phase alone, "strategy" passes despite the
// leading blank, and "boolish" fails because boolean.x has no dot right after bool. Indicator and
// chart nodes drop out in the other phases, and the order of the step is kept.
TEST(ExecutionDebugNodeTraces, KeepsTheTradingNodesOfAStepThatFiredWithoutOrdering) {
  BlueprintRuntimeExecuteResult step;
  step.trigger = QStringLiteral("OnBar");
  step.nodeTraces = {trace("flow", "market.get_ohlcv", "event_flow"),
                     trace("sma", "indicator.sma", "data_prepass"),
                     trace("strategy", " strategy.entry", "data_prepass"),
                     trace("order", "order.place_market", "risk_refresh"),
                     trace("risk", "risk.kill_switch", "data_prepass"),
                     trace("bool", "bool.and", "chart_refresh"),
                     trace("plot", "chart.plot", "chart_refresh"),
                     trace("boolish", "boolean.x", "data_prepass")};
  const ValueList traces = BlueprintLiveRuntimeManagerLogs::executionNodeTraces(step);
  EXPECT_EQ(traceIds(traces), (QStringList{"flow", "strategy", "order", "risk", "bool"}));
  // A kept entry is the complete JSON form of the trace, not an extract.
  EXPECT_EQ(traces.front(), step.nodeTraces.front().toJson());

  // The same traces with the trigger NoTrigger: nothing fired, so nothing is kept.
  BlueprintRuntimeExecuteResult idle = step;
  idle.trigger = QStringLiteral("NoTrigger");
  EXPECT_TRUE(BlueprintLiveRuntimeManagerLogs::executionNodeTraces(idle).empty());

  // An order in the step empties the list too, even though the trigger fired.
  BlueprintRuntimeExecuteResult ordered = step;
  ordered.orderIntents = {intent("place_market", "FILLED")};
  EXPECT_TRUE(BlueprintLiveRuntimeManagerLogs::executionNodeTraces(ordered).empty());

  BlueprintRuntimeExecuteResult busy = step;
  busy.nodeTraces.clear();
  // All 100 pass the filter by their "order." prefix, so only the cap limits the result. Ids count
  // from 0 and the last one kept is 39, which means the first 40 stay and the later ones are cut.
  for (int i = 0; i < 100; ++i) busy.nodeTraces.push_back(trace(std::to_string(i).c_str(), "order.x", "data_prepass"));
  const QStringList kept = traceIds(BlueprintLiveRuntimeManagerLogs::executionNodeTraces(busy));
  ASSERT_EQ(kept.size(), BlueprintLiveRuntimeManagerLogs::kMaxNodeTraces);
  EXPECT_EQ(kept.back(), QStringLiteral("39"));
}

// The record keeps its keys in order: traces (when any) before the market.
TEST(ExecutionDebugNodeTraces, ExecutionRecordGainsTracesThenMarket) {
  BlueprintRuntimeExecuteResult step;
  step.trigger = QStringLiteral("OnBar");
  // An empty state holds no series, which is why the market part is expected with hasOhlcv false.
  step.nextRuntimeState = Value::map();
  const auto market = [&] {
    return BlueprintLiveRuntimeManagerMarketData::executionMarketSummary(liveMount(), futuresBinding(),
                                                                         step.nextRuntimeState);
  };
  // Lists the keys in the order in which the map yields them; the check of the last three keys
  // relies on that.
  const auto keysOf = [](const Value& record) {
    QStringList keys;
    for (const auto& [key, value] : record.asMap()) keys << key;
    return keys;
  };
  Value record = BlueprintLiveRuntimeManagerLogs::executionPayload(QStringLiteral("live"), step, liveMount(),
                                                                  futuresBinding(), market());
  EXPECT_EQ(json::write(record.value(QStringLiteral("market"))),
            QByteArray(R"({"symbol":"BTCUSDT","interval":"1h","hasOhlcv":false})"));
  // With no traces the key is missing altogether, rather than present with an empty list.
  EXPECT_FALSE(keysOf(record).contains(QStringLiteral("nodeTraces")));

  // This node passes the filter by its "risk." prefix, and the step has fired without an order, so
  // the second record must have the key.
  step.nodeTraces = {trace("risk", "risk.kill_switch", "data_prepass")};
  record = BlueprintLiveRuntimeManagerLogs::executionPayload(QStringLiteral("live"), step, liveMount(),
                                                            futuresBinding(), market());
  const QStringList keys = keysOf(record);
  // Guards the slice below, whose start would be negative with fewer than three keys.
  ASSERT_GE(keys.size(), 3);
  EXPECT_EQ(keys.mid(keys.size() - 3), (QStringList{"orders", "nodeTraces", "market"}));
}

}  // namespace
}  // namespace kw
