/*
 * Runs futures and spot cancels through the order service against adapters that answer from a
 * table, and checks the result, the rows left in the open lists and the follow-up refreshes. The
 * account key picks the account, the account's platform picks the exchange service and the
 * adapter, and the adapter's answer decides whether rows go. Answer tables and records live as
 * long as the fixture, so the loops over cases reset what they compare case by case. One test
 * calls the static group-key resolver directly and needs no fixture.
 */
#include "services/platform/unavailable_trade_platform_service.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include "services/order/cues/order_cues_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kw {
namespace {

using test::awaitSync;

// Given to every account of the fixture, whose destructor then looks for it in the captured
// diagnostics, so a log line that contains it fails the test that wrote it.
const QString kSecret = QStringLiteral("cancel-test-secret-5d1e");

// Answers each cancel from a table by the row's order id; records the ids in
// the order they came.
class CancelAdapter : public OrderPlatformAdapter {
 public:
  explicit CancelAdapter(QString platform) : platform_(std::move(platform)) {}
  QString platform() const override { return platform_; }
  // Cancelling has no use for this; a failure with its own code would show a test that came here
  // by mistake.
  QCoro::Task<OrderResult> submitOrder(OrderAccount, OrderRequest) override {
    co_return OrderResult::fail(QStringLiteral("unused"), platform_, QStringLiteral("unused"));
  }
  // The request is recorded and the callback run before the answer is looked up, so a test can
  // change the service's lists while this cancel is under way.
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService&) override {
    const QString id = OrderRows::text(order.value(QStringLiteral("orderId")));
    cancelled.push_back(id);
    sent.push_back(order);
    keys.push_back(account.accountKey);
    if (onCancel) onCancel(id);
    const auto it = answers.find(id);
    // An id without an entry is answered with its own orderId, which counts as success. An entry
    // holding a null Value is another thing: it is returned as it stands and means no answer map.
    co_return it == answers.end() ? Value::object({{QStringLiteral("orderId"), id}}) : it->second;
  }

  std::map<QString, Value> answers;
  std::function<void(const QString&)> onCancel;
  QStringList cancelled;
  // Whole rows, for a test in which two versions of a row share one order id.
  std::vector<Value> sent;
  QStringList keys;

 private:
  QString platform_;
};

// The number also makes the account key the tests use: 3 becomes id:3.
Value account(int id, const char* platform, int status) {
  return Value::object({{QStringLiteral("id"), id},
                        {QStringLiteral("platform"), QString::fromLatin1(platform)},
                        {QStringLiteral("status"), status},
                        {QStringLiteral("isDefault"), 0},
                        {QStringLiteral("apiKey"), QStringLiteral("cancel-test-key-%1").arg(id)},
                        {QStringLiteral("apiSecret"), kSecret}});
}

// Fields in extra are inserted after the defaults and replace them, as the legs do with type and
// one row with symbol.
Value row(const QString& accountKey, const char* platform, const char* orderId,
          std::initializer_list<std::pair<QString, Value>> extra = {}) {
  Value r = Value::object({{QStringLiteral("accountKey"), accountKey},
                           {QStringLiteral("platform"), QString::fromLatin1(platform)},
                           {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                           {QStringLiteral("orderId"), QString::fromLatin1(orderId)},
                           {QStringLiteral("side"), QStringLiteral("BUY")},
                           {QStringLiteral("type"), QStringLiteral("LIMIT")},
                           {QStringLiteral("status"), QStringLiteral("NEW")}});
  for (const auto& [key, value] : extra) r.insert(key, value);
  return r;
}

// Wraps a ready value as a task. The parameter is taken by value and so lives in the coroutine's
// own frame.
QCoro::Task<Value> answerNow(Value answer) { co_return answer; }

Value error(const char* message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), QString::fromLatin1(message)}});
}

// The order service with five accounts, an exchange service for each router
// name and recording cancel adapters; hooks count refreshes and cues.
class OrderCancelTest : public ::testing::Test {
 protected:
  // With false the list-cancel hook stays empty, and the service has nothing to cancel a Binance
  // order list with.
  explicit OrderCancelTest(bool withListCancel = true) {
    AppConstants::apiAccount().assign({account(1, "Binance", 1), account(2, "Binance", 0), account(3, "HTX", 1),
                                       account(4, "OKX", 1), account(5, "Kraken", 1), account(6, "ByBit", 1)});
    // Takes the readers in place and replaces one, so the others stay as installed. A name missing
    // from exchanges_, such as Kraken, gives null, and the service answers that with
    // unsupported-platform.
    UtilityServiceReaders readers = UtilityServiceBridge::readers();
    readers.tradePlatformService = [this](const QString& exchange) -> TradePlatformService* {
      for (auto& service : exchanges_) {
        if (service.first == exchange) return service.second.get();
      }
      return nullptr;
    };
    UtilityServiceBridge::install(readers);
    service.onInit();
    // Futures and spot get separate adapters under the same platform name, so the recorded ids
    // also tell which market a cancel went to.
    for (const char* name : {"Binance", "HTX", "OKX", "ByBit"}) {
      const QString platform = QString::fromLatin1(name);
      adapters[platform] = std::make_shared<CancelAdapter>(platform);
      service.registerAdapter(adapters[platform], OrderMarketType::futures);
      spotAdapters[platform] = std::make_shared<CancelAdapter>(platform);
      service.registerAdapter(spotAdapters[platform], OrderMarketType::spot);
    }
    OrderService::ListHooks hooks;
    // Writes the flag into the text: id:1+empty means id:1 with allowEmpty set, so one comparison
    // covers key, flag and number of calls.
    hooks.scheduleFuturesOpenOrdersRefresh = [this](const QString& key, bool allowEmpty) {
      refreshes.push_back(key + (allowEmpty ? QStringLiteral("+empty") : QString()));
    };
    hooks.syncPositionsTpSl = [this](const QString& key, bool) { tpSlSyncs.push_back(key); };
    hooks.refreshSpotOrdersAfterCancel = [this](const OrderAccount& a) { spotRefreshes.push_back(a.accountKey); };
    if (withListCancel) {
      // Joined with bars, so an absent part stays visible: BTCUSDT|123| has a list id and no
      // client id, BTCUSDT||stem-9 the reverse.
      hooks.cancelBinanceSpotOrderList = [this](OrderAccount, QString symbol, QString listId, QString listClientId) {
        listCancels.push_back(QStringList{symbol, listId, listClientId}.join(u'|'));
        return answerNow(listAnswer);
      };
    }
    // Set after onInit(), because onInit() brings the service's own hooks and would otherwise put
    // them over these recording ones.
    service.setListHooks(hooks);
    service.runtimeEventStream().listen([this](const OrderServiceRuntimeEvent& e) { events.push_back(e); }, lifetime);
  }
  // Runs after each test's body, while the diagnostics member is still alive. The API key is
  // searched by the stem that all the accounts' keys share.
  ~OrderCancelTest() override {
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    EXPECT_FALSE(diagnostics.joined().contains(kSecret));
    EXPECT_FALSE(diagnostics.joined().contains(QStringLiteral("cancel-test-key")));
  }
  OrderResult cancel(const QString& key, const Value& order) {
    return awaitSync(service.cancelFuturesOrderByAccountKey(key, order));
  }
  OrderResult cancelSpot(const QString& key, const Value& order) {
    return awaitSync(service.cancelSpotOrderByAccountKey(key, order));
  }
  // Keeps the list's order and its duplicates, so rows of two accounts with the same order id show
  // up as two entries.
  static QStringList idsOf(const ObservableList<Value>& list) {
    QStringList ids;
    for (const Value& r : list.items()) ids.push_back(OrderRows::text(r.value(QStringLiteral("orderId"))));
    return ids;
  }
  QStringList listedIds() const { return idsOf(service.futuresOpenOrders); }

  // Time moves when a test advances it, so marks that lapse after some seconds hold until then.
  // Declared ahead of the service, it also outlives it.
  ScopedManualTime time;
  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  // The service needs an exchange service for the platform before it turns to an adapter, so these
  // have to exist; the answers to the cancels come from the adapters.
  std::vector<std::pair<QString, std::shared_ptr<UnavailableTradePlatformService>>> exchanges_{
      {QStringLiteral("Binance"), std::make_shared<UnavailableTradePlatformService>(QStringLiteral("Binance"), QString())},
      {QStringLiteral("HTX"), std::make_shared<UnavailableTradePlatformService>(QStringLiteral("HTX"), QString())},
      {QStringLiteral("OKX"), std::make_shared<UnavailableTradePlatformService>(QStringLiteral("OKX"), QString())},
      {QStringLiteral("ByBit"), std::make_shared<UnavailableTradePlatformService>(QStringLiteral("ByBit"), QString())}};
  OrderService service;
  std::map<QString, std::shared_ptr<CancelAdapter>> adapters;
  std::map<QString, std::shared_ptr<CancelAdapter>> spotAdapters;
  QStringList spotRefreshes;
  QStringList listCancels;
  // Read at the moment of the cancel, so a case can replace it between calls.
  Value listAnswer = Value::object({{QStringLiteral("orderListId"), 123}, {QStringLiteral("listStatusType"), QStringLiteral("ALL_DONE")}});
  QStringList refreshes;
  QStringList tpSlSyncs;
  std::vector<AudioCue> cues;
  test::ScopedCueListAudio audio{cues};
  std::vector<OrderServiceRuntimeEvent> events;
  // Declared after the service and the event vector, so it is destroyed before both and the
  // subscription does not outlast what it writes to.
  Lifetime lifetime;
  const QString k1 = QStringLiteral("id:1");
};

// The group is the rows of one account with one group key: the row other has the same key and even
// the order id tp, but belongs to id:2 and stays listed throughout. Listed as m, tp, sl, the
// members are cancelled as tp, sl, m, so the main order goes last.
TEST_F(OrderCancelTest, BinanceGroupsCancelLegsFirstAndCountTheirOutcome) {
  const Value group = QStringLiteral("g1");
  const Value main = row(k1, "Binance", "m", {{QStringLiteral("groupKey"), group}});
  const Value tp = row(k1, "Binance", "tp", {{QStringLiteral("groupKey"), group}, {QStringLiteral("type"), QStringLiteral("TAKE_PROFIT_MARKET")}});
  const Value sl = row(k1, "Binance", "sl", {{QStringLiteral("groupKey"), group}, {QStringLiteral("type"), QStringLiteral("STOP_MARKET")}});
  const Value other = row(QStringLiteral("id:2"), "Binance", "tp", {{QStringLiteral("groupKey"), group}});
  const Value unknown = error("Binance error: -2011 Unknown order sent.");
  const struct {
    const char* name;
    std::map<QString, Value> answers;
    bool dropSlBeforeAnswer;  // a push takes the leg out while its cancel is under way
    bool success;
    // The expected requestId: the group key when the whole group is settled, otherwise a failure
    // code.
    const char* code;
    // A partial failure counts the members cancelled, 2 of 3, and adds the failed one's own text
    // or, where it has none, a general text naming the platform.
    const char* message;
    QStringList listedAfter;
  } cases[] = {
      {"all cancelled", {}, false, true, "g1", nullptr, {QStringLiteral("tp")}},
      {"a leg the exchange no longer knows and the list lost", {{QStringLiteral("sl"), unknown}}, true, true, "g1", nullptr,
       {QStringLiteral("tp")}},
      // A leg that left the list but whose cancel failed for another reason
      // is not taken as gone.
      {"a leg gone from the list that failed otherwise", {{QStringLiteral("sl"), error("Timestamp outside recvWindow")}},
       true, false, "cancel-group-failed", "Grouped cancel partially failed (2/3): Timestamp outside recvWindow",
       {QStringLiteral("tp")}},
      {"the main order still listed", {{QStringLiteral("m"), error("Rejected")}}, false, false, "cancel-group-failed",
       "Grouped cancel partially failed (2/3): Rejected", {QStringLiteral("m"), QStringLiteral("tp")}},
      {"an answer whose success is \"0\"", {{QStringLiteral("tp"), Value::object({{QStringLiteral("success"), QStringLiteral("0")}})}},
       false, false, "cancel-group-failed", "Grouped cancel partially failed (2/3): Binance cancel failed",
       {QStringLiteral("tp"), QStringLiteral("tp")}},
  };
  for (const auto& c : cases) {
    service.futuresOpenOrders.assign({main, other, tp, sl});
    refreshes.clear();
    auto& adapter = *adapters[QStringLiteral("Binance")];
    adapter.cancelled.clear();
    adapter.answers = c.answers;
    // Set anew for each case, since it refers to that case's entry. The leg leaves the list while
    // its own cancel waits, as when a push overtakes the answer. Then -2011 counts as cancelled,
    // while another error at the same point still fails the group.
    adapter.onCancel = [&](const QString& id) {
      if (c.dropSlBeforeAnswer && id == QLatin1String("sl")) service.removeOrderByAccount(service.futuresOpenOrders, k1, sl);
    };
    const OrderResult result = cancel(k1, main);
    EXPECT_EQ(adapter.cancelled, (QStringList{QStringLiteral("tp"), QStringLiteral("sl"), QStringLiteral("m")})) << c.name;
    EXPECT_EQ(result.success, c.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    if (c.message) {
      EXPECT_EQ(result.message.value_or(QString()), QString::fromUtf8(c.message)) << c.name;
    }
    ASSERT_TRUE(result.raw) << c.name;
    EXPECT_EQ(result.raw->value(QStringLiteral("total")), Value(3)) << c.name;
    // In the last case the text "0" is read as false and the member tp stays, so tp appears twice:
    // the row of id:2 and the group's own.
    EXPECT_EQ(listedIds(), c.listedAfter) << c.name;
    // One open-order refresh after the whole group, whatever the outcome.
    EXPECT_EQ(refreshes, QStringList{QStringLiteral("id:1+empty")}) << c.name;
  }
}

// The open list is empty here, so a group could only come from the row itself. The supplied leg
// would make it a group of two; the single recorded cancel, and an order id as requestId instead
// of the group key, show that the leg was left out.
TEST_F(OrderCancelTest, WhatIsCancelledAlone) {
  const Value group = QStringLiteral("g2");
  const Value leg = row(k1, "Binance", "leg", {{QStringLiteral("groupKey"), group}, {QStringLiteral("algoId"), QStringLiteral("77")}});
  const Value supplied = Value(ValueList{leg});
  const struct {
    const char* name;
    QString accountKey;
    Value order;
    QString adapter;
    QStringList cancelled;
    const char* requestId;
    QStringList refreshes;
  } cases[] = {
      {"a group of one takes the single path", k1, row(k1, "Binance", "solo", {{QStringLiteral("groupKey"), QStringLiteral("lone")}}),
       QStringLiteral("Binance"), {QStringLiteral("solo")}, "solo", {QStringLiteral("id:1+empty")}},
      {"disableGroupedCancel", k1,
       row(k1, "Binance", "m", {{QStringLiteral("groupKey"), group}, {QStringLiteral("disableGroupedCancel"), true},
                                {QStringLiteral("groupedOrders"), supplied}}),
       QStringLiteral("Binance"), {QStringLiteral("m")}, "m", {QStringLiteral("id:1+empty")}},
      {"OKX never groups", QStringLiteral("id:4"),
       row(QStringLiteral("id:4"), "OKX", "o", {{QStringLiteral("groupKey"), group}, {QStringLiteral("groupedOrders"), supplied}}),
       QStringLiteral("OKX"), {QStringLiteral("o")}, "o", {QStringLiteral("id:4+empty")}},
      {"HTX schedules no refresh", QStringLiteral("id:3"), row(QStringLiteral("id:3"), "HTX", "h"), QStringLiteral("HTX"),
       {QStringLiteral("h")}, "h", {}},
  };
  for (const auto& c : cases) {
    refreshes.clear();
    adapters[c.adapter]->cancelled.clear();
    const OrderResult result = cancel(c.accountKey, c.order);
    EXPECT_TRUE(result.success) << c.name;
    EXPECT_EQ(adapters[c.adapter]->cancelled, c.cancelled) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.requestId)) << c.name;
    EXPECT_EQ(refreshes, c.refreshes) << c.name;
  }
  // Not cleared between the cases: four cancels, four syncs, HTX included although it schedules no
  // refresh.
  EXPECT_EQ(tpSlSyncs.size(), 4u);
}

// The leg comes from the list and from groupedOrders with the same order id; it is sent once, in
// the listed version. The 5 among the supplied rows is not a row and is passed over, so the count
// is 2. The main order is cancelled although it is not listed itself.
TEST_F(OrderCancelTest, AGroupMemberSuppliedTwiceIsCancelledOnceAsListed) {
  const Value group = QStringLiteral("g3");
  const Value listedLeg = row(k1, "Binance", "leg", {{QStringLiteral("groupKey"), group}, {QStringLiteral("type"), QStringLiteral("STOP")},
                                                     {QStringLiteral("note"), QStringLiteral("listed")}});
  Value suppliedLeg = listedLeg.shallowCopy();
  suppliedLeg.insert(QStringLiteral("note"), QStringLiteral("supplied"));
  const Value main = row(k1, "Binance", "m", {{QStringLiteral("groupKey"), group},
                                              {QStringLiteral("groupedOrders"), Value(ValueList{suppliedLeg, 5})}});
  service.futuresOpenOrders.assign({listedLeg});
  const OrderResult result = cancel(k1, main);
  auto& adapter = *adapters[QStringLiteral("Binance")];
  ASSERT_EQ(adapter.cancelled, (QStringList{QStringLiteral("leg"), QStringLiteral("m")}));
  EXPECT_EQ(adapter.sent.front().value(QStringLiteral("note")), Value(QStringLiteral("listed")));
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.raw->value(QStringLiteral("canceled")), Value(2));
}

// A failed cancel must change nothing: the row stays listed, with no refresh and no event. The row
// says Binance, but id:5 is a Kraken account and the message names Kraken, so the account decides
// on the exchange and not the row.
TEST_F(OrderCancelTest, FailuresLeaveTheListsAlone) {
  const Value listed = row(k1, "Binance", "x");
  const struct {
    const char* name;
    QString accountKey;
    Value answer;  // null: no answer map at all
    const char* code;
    const char* message;
  } cases[] = {
      {"no account", QStringLiteral("id:404"), {}, "account-not-found", "Account not found"},
      {"an exchange the router does not know", QStringLiteral("id:5"), {}, "unsupported-platform",
       "Unsupported platform: Kraken"},
      {"an error map", k1, Value::object({{QStringLiteral("code"), -1021}, {QStringLiteral("msg"), QStringLiteral("Timestamp")}}),
       "cancel-failed", "Timestamp"},
      {"a failure without a message", k1, Value::object({{QStringLiteral("success"), false}}), "cancel-failed",
       "Binance cancel failed"},
      {"an empty answer", k1, Value::map(), "cancel-failed", "Please try again later"},
  };
  for (const auto& c : cases) {
    service.futuresOpenOrders.assign({listed});
    refreshes.clear();
    events.clear();
    // Puts the answer in under the row's id even when it is null, because a missing entry would be
    // answered as a success.
    adapters[QStringLiteral("Binance")]->answers = {{QStringLiteral("x"), c.answer}};
    const OrderResult result = cancel(c.accountKey, listed);
    EXPECT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    EXPECT_EQ(result.message.value_or(QString()), QString::fromUtf8(c.message)) << c.name;
    EXPECT_EQ(service.futuresOpenOrders.size(), 1u) << c.name;
    EXPECT_TRUE(refreshes.isEmpty()) << c.name;
    EXPECT_TRUE(events.empty()) << c.name;
  }
  // The row's own platform names the missing account's result.
  EXPECT_EQ(cancel(QStringLiteral("id:404"), listed).platform, QStringLiteral("Binance"));
}

// The list holds h1 twice, for id:3 and for id:1. What remains must be the row of id:1, so removal
// goes by account and order id together.
TEST_F(OrderCancelTest, ASuccessfulCancelMarksRemovesAndSilencesItsOwnCue) {
  const QString k3 = QStringLiteral("id:3");
  const Value order = row(k3, "HTX", "h1", {{QStringLiteral("price"), 100.0}, {QStringLiteral("takeProfitPrice"), 120.0},
                                            {QStringLiteral("stopLossPrice"), 0}});
  service.futuresOpenOrders.assign({order, row(k1, "Binance", "h1")});
  ASSERT_TRUE(cancel(k3, order).success);
  ASSERT_EQ(listedIds(), QStringList{QStringLiteral("h1")});
  EXPECT_EQ(service.futuresOpenOrders.at(0).value(QStringLiteral("accountKey")), Value(k1));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, OrderServiceRuntimeEventKind::orderRemoved);
  EXPECT_EQ(events[0].marketType, OrderMarketType::futures);

  // The exchange's own "CANCELED" push for the same order after the local
  // cancel plays no cue: the mark is used once, within 5 s.
  Value pushed = order.shallowCopy();
  pushed.insert(QStringLiteral("status"), QStringLiteral("CANCELED"));
  // Until its mark lapses, the cancelled row is held back if the exchange sends it again. The cue
  // has a mark of its own: the first consume below takes it and the second finds none.
  EXPECT_TRUE(service.shouldSuppressRecentOpenOrder(k3, pushed, service.futuresOpenOrders));
  EXPECT_TRUE(service.consumeRecentLocalOpenOrderCancel(k3, pushed));
  EXPECT_FALSE(service.consumeRecentLocalOpenOrderCancel(k3, pushed));

  // Its limit and take-profit lines are marked, the zero stop loss is not.
  const auto suppressed = [&](const char* label, JovTradeLineType type) {
    // Label and type pick out one line of the order. The price of 100 and the take profit of 120
    // left marks; a stop loss of 0 means there is no stop, so it left none.
    JovTradeLine line;
    line.label = QString::fromUtf8(label);
    line.type = type;
    return service.shouldSuppressRecentCanceledTradeLineOverride(k3, line, QStringLiteral("USDT"), QStringLiteral("BTCUSDT"),
                                                                 QStringLiteral("FUTURES"));
  };
  EXPECT_TRUE(suppressed("Limit order(Long)", JovTradeLineType::limitOrder));
  EXPECT_TRUE(suppressed("TP order(Long)", JovTradeLineType::takeProfit));
  EXPECT_FALSE(suppressed("SL order(Long)", JovTradeLineType::stopLoss));
  // One millisecond past 12 seconds neither the line's mark nor the row's holds, so what arrives
  // from then on is no longer held back.
  time->advance(12001);
  EXPECT_FALSE(suppressed("TP order(Long)", JovTradeLineType::takeProfit));
  EXPECT_FALSE(service.shouldSuppressRecentOpenOrder(k3, pushed, service.futuresOpenOrders));
}

TEST(SpotOrderGroupKeyTest, OnlyTheApplicationsTpSlIdsMakeAGroup) {
  // Client ids are trimmed, lower-cased and cut at their ending: JV_SPOT_TPSL_Ab12_main gives
  // jv_spot_tpsl_ab12. The endings main, tp and sl are taken, leg is not. A ready groupKey is
  // trimmed but keeps its case, and it needs the same prefix.
  const struct {
    const char* field;
    const char* value;
    const char* groupKey;
  } cases[] = {
      {"clientOrderId", "JV_SPOT_TPSL_Ab12_main", "jv_spot_tpsl_ab12"},
      {"clientOrderId", "jv_spot_tpsl_ab12_tp", "jv_spot_tpsl_ab12"},
      {"orderLinkId", " jv_spot_tpsl_ab12_sl ", "jv_spot_tpsl_ab12"},
      {"clientOrderId", "jv_spot_tpsl_ab12", ""},
      {"clientOrderId", "jv_spot_tpsl_ab12_leg", ""},
      {"groupKey", " JV_SPOT_TPSL_X ", "JV_SPOT_TPSL_X"},
      {"groupKey", "binance:spot:list:1", ""},
      {"clientOrderId", "kw123_main", ""},
  };
  for (const auto& c : cases) {
    const Value row = Value::object({{QString::fromLatin1(c.field), QString::fromLatin1(c.value)}});
    EXPECT_EQ(OrderService::resolveSpotOrderGroupKey(row), QString::fromLatin1(c.groupKey)) << c.value;
  }
  // An id with the prefix but no ending passes to the next id.
  EXPECT_EQ(OrderService::resolveSpotOrderGroupKey(Value::object({{QStringLiteral("clientOrderId"), QStringLiteral("jv_spot_tpsl_q")},
                                                                  {QStringLiteral("orderLinkId"), QStringLiteral("jv_spot_tpsl_q_tp")}})),
            QStringLiteral("jv_spot_tpsl_q"));
}

TEST_F(OrderCancelTest, BinanceSpotOrderListsGoInOneRequest) {
  // The list id matches as number and as text, so listA and listB belong together through 123.
  // Cancelling listA takes out a and b; e has the id under another symbol and f under another
  // account, and both stay.
  const Value listA = row(k1, "Binance", "a", {{QStringLiteral("orderListId"), 123}, {QStringLiteral("binanceSpotOrderList"), true}});
  const Value listB = row(k1, "Binance", "b", {{QStringLiteral("orderListId"), QStringLiteral("123")}});
  // Linked by client id instead: without their endings stem-9_tp and stem-9_main share the base
  // stem-9, the part after binance:spot:list: in the group key of byStem. That stem is not a
  // number and goes out as the list client id.
  const Value byBase = row(k1, "Binance", "c", {{QStringLiteral("clientOrderId"), QStringLiteral("stem-9_tp")}});
  const Value stemMain = row(k1, "Binance", "d", {{QStringLiteral("clientOrderId"), QStringLiteral("stem-9_main")}});
  const Value otherSymbol = row(k1, "Binance", "e", {{QStringLiteral("orderListId"), 123}, {QStringLiteral("symbol"), QStringLiteral("ETHUSDT")}});
  const Value otherAccount = row(QStringLiteral("id:2"), "Binance", "f", {{QStringLiteral("orderListId"), 123}});
  const Value byStem = row(k1, "Binance", "d", {{QStringLiteral("groupKey"), QStringLiteral("binance:spot:list:stem-9")},
                                                {QStringLiteral("clientOrderId"), Value()},
                                                {QStringLiteral("groupedOrders"), Value(ValueList{Value::map(), Value::map()})}});
  // The same row with the opt-out mark: the adapter cancels a alone and b stays, though both are
  // in list 123.
  Value alone = listA.shallowCopy();
  alone.insert(QStringLiteral("disableGroupedCancel"), true);
  const Value refused = Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("Binance error: -2011 Unknown order sent.")}});
  const struct {
    const char* name;
    Value order;
    Value answer;
    QStringList listCancels;
    QStringList adapterCancels;
    bool success;
    const char* requestId;
    QStringList listedAfter;
  } cases[] = {
      {"by list id", listA, listAnswer, {QStringLiteral("BTCUSDT|123|")}, {}, true, "123",
       {QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")}},
      {"by the group key's stem as list client id", byStem, listAnswer, {QStringLiteral("BTCUSDT||stem-9")}, {}, true, "stem-9",
       {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("e"), QStringLiteral("f")}},
      {"disableGroupedCancel cancels the row alone", alone, listAnswer, {}, {QStringLiteral("a")}, true, "a",
       {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")}},
      {"a refused list cancel removes nothing and falls back to nothing", listA, refused, {QStringLiteral("BTCUSDT|123|")}, {},
       false, "cancel-binance-spot-order-list-failed",
       {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")}},
  };
  for (const auto& c : cases) {
    service.spotOpenOrders.assign({listA, listB, byBase, stemMain, otherSymbol, otherAccount});
    listCancels.clear();
    spotRefreshes.clear();
    spotAdapters[QStringLiteral("Binance")]->cancelled.clear();
    // The cases copied the fixture's first answer when they were built, so overwriting it here
    // does not reach them.
    listAnswer = c.answer;
    const OrderResult result = cancelSpot(k1, c.order);
    EXPECT_EQ(result.success, c.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.requestId)) << c.name;
    EXPECT_EQ(listCancels, c.listCancels) << c.name;
    EXPECT_EQ(spotAdapters[QStringLiteral("Binance")]->cancelled, c.adapterCancels) << c.name;
    EXPECT_EQ(idsOf(service.spotOpenOrders), c.listedAfter) << c.name;
    EXPECT_EQ(spotRefreshes.size(), c.success ? 1u : 0u) << c.name;
  }
}

class OrderCancelWithoutListCancelTest : public OrderCancelTest {
 protected:
  OrderCancelWithoutListCancelTest() : OrderCancelTest(false) {}
};

// With the hook empty the cancel fails under the same code as a refused list cancel, and the row
// stays listed.
TEST_F(OrderCancelWithoutListCancelTest, TheOrderListCancelIsNotAvailableYet) {
  const Value list = row(k1, "Binance", "a", {{QStringLiteral("orderListId"), 5}, {QStringLiteral("binanceSpotOrderList"), true}});
  service.spotOpenOrders.assign({list});
  const OrderResult result = cancelSpot(k1, list);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.requestId, QStringLiteral("cancel-binance-spot-order-list-failed"));
  EXPECT_EQ(result.message.value_or(QString()), QStringLiteral("Binance spot order list cancel is not available yet; nothing was sent"));
  EXPECT_EQ(service.spotOpenOrders.size(), 1u);
}

// The members find each other by client id: each of the three is cut to jv_spot_tpsl_s1, while
// kw-other has no such stem and x stays out. The stop leg is a plain LIMIT here, so it ranks with
// the main order, and tp goes first.
TEST_F(OrderCancelTest, SpotTpSlGroupsCancelMemberByMember) {
  const QString k6 = QStringLiteral("id:6");
  const auto member = [&](const char* id, const char* clientId, const char* type) {
    return row(k6, "ByBit", id, {{QStringLiteral("clientOrderId"), QString::fromLatin1(clientId)}, {QStringLiteral("type"), QString::fromLatin1(type)}});
  };
  const Value main = member("m", "jv_spot_tpsl_s1_main", "LIMIT");
  const Value tp = member("tp", "jv_spot_tpsl_s1_tp", "TAKE_PROFIT");
  const Value sl = member("sl", "jv_spot_tpsl_s1_sl", "LIMIT");
  // The mark stands only on the row passed in, not on the listed ones, yet it keeps the whole
  // group listed.
  Value preserved = main.shallowCopy();
  preserved.insert(QStringLiteral("preserveOpenOrderDuringTradeLineResubmit"), true);
  Value quiet = main.shallowCopy();
  quiet.insert(QStringLiteral("suppressSpotSnapshotRefresh"), true);
  const Value no = error("Order does not exist");
  const struct {
    const char* name;
    Value order;
    std::map<QString, Value> answers;
    bool success;
    const char* code;
    const char* message;
    // -1 leaves the result's counts unchecked, for the case in which no member was cancelled.
    qint64 canceled;
    QStringList listedAfter;
    int refreshes;
  } cases[] = {
      {"all three", main, {}, true, "cancel-spot-group-success", nullptr, 3, {QStringLiteral("x")}, 1},
      {"only the main order", main, {{QStringLiteral("tp"), no}, {QStringLiteral("sl"), no}}, false, "cancel-spot-group-partial",
       "Grouped cancel partially failed (1/3): Order does not exist", 1, {QStringLiteral("tp"), QStringLiteral("sl"), QStringLiteral("x")}, 1},
      {"none", main, {{QStringLiteral("tp"), no}, {QStringLiteral("sl"), Value::map()}, {QStringLiteral("m"), no}}, false,
       "cancel-spot-group-failed", "Order does not exist", -1,
       {QStringLiteral("m"), QStringLiteral("tp"), QStringLiteral("sl"), QStringLiteral("x")}, 0},
      {"preserved rows stay listed", preserved, {}, true, "cancel-spot-group-success", nullptr, 3,
       {QStringLiteral("m"), QStringLiteral("tp"), QStringLiteral("sl"), QStringLiteral("x")}, 1},
      {"no refresh asked for", quiet, {}, true, "cancel-spot-group-success", nullptr, 3, {QStringLiteral("x")}, 0},
  };
  for (const auto& c : cases) {
    service.spotOpenOrders.assign({main, tp, sl, member("x", "kw-other", "LIMIT")});
    spotRefreshes.clear();
    auto& adapter = *spotAdapters[QStringLiteral("ByBit")];
    adapter.cancelled.clear();
    adapter.answers = c.answers;
    const OrderResult result = cancelSpot(k6, c.order);
    // Priority-0 legs first; the main order and the other priority-1 leg
    // keep their collected order.
    EXPECT_EQ(adapter.cancelled, (QStringList{QStringLiteral("tp"), QStringLiteral("m"), QStringLiteral("sl")})) << c.name;
    EXPECT_EQ(result.success, c.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    if (c.message) {
      EXPECT_EQ(result.message.value_or(QString()), QString::fromUtf8(c.message)) << c.name;
    }
    if (c.canceled >= 0) {
      ASSERT_TRUE(result.raw) << c.name;
      EXPECT_EQ(result.raw->value(QStringLiteral("canceled")), Value(c.canceled)) << c.name;
      EXPECT_EQ(result.raw->value(QStringLiteral("total")), Value(3)) << c.name;
    }
    EXPECT_EQ(idsOf(service.spotOpenOrders), c.listedAfter) << c.name;
    // A group asks for one refresh if at least one member was cancelled: 1 of 3 still does, 0 of 3
    // does not. In the partial case only m leaves the list, since the cancels of tp and sl failed.
    EXPECT_EQ(spotRefreshes.size(), size_t(c.refreshes)) << c.name;
  }
}

// The requestId is read from ordId, orderId or id, whichever the answer carries, and a number such
// as 7 or 9 becomes text.
TEST_F(OrderCancelTest, SingleSpotCancels) {
  const Value binance = row(k1, "Binance", "s1");
  Value preserved = binance.shallowCopy();
  // A kept row still gets its refresh; only the removal is left out.
  preserved.insert(QStringLiteral("preserveOpenOrderDuringTradeLineResubmit"), true);
  const Value htx = row(QStringLiteral("id:3"), "HTX", "h1");
  const struct {
    const char* name;
    QString accountKey;
    Value order;
    Value answer;
    bool success;
    const char* code;
    bool listedAfter;
    int refreshes;
  } cases[] = {
      {"Binance", k1, binance, Value::object({{QStringLiteral("ordId"), QStringLiteral("s1")}}), true, "s1", false, 1},
      {"kept for a trade-line resubmit", k1, preserved, Value::object({{QStringLiteral("orderId"), 7}}), true, "7", true, 1},
      {"HTX asks no refresh", QStringLiteral("id:3"), htx, Value::object({{QStringLiteral("id"), 9}}), true, "9", false, 0},
      {"an error map", k1, binance, Value::object({{QStringLiteral("code"), -2011}, {QStringLiteral("msg"), QStringLiteral("Unknown order sent.")}}),
       false, "cancel-spot-failed", true, 0},
      {"no answer", k1, binance, Value(), false, "cancel-spot-failed", true, 0},
      {"an exchange the router does not know", QStringLiteral("id:5"), binance, Value(), false, "unsupported-platform", true, 0},
  };
  for (const auto& c : cases) {
    service.spotOpenOrders.assign({c.order});
    spotRefreshes.clear();
    // Scripted into each exchange's adapter under this order's id, so a case need not say which
    // one its account leads to. With account id:5 none is reached.
    for (auto& [name, adapter] : spotAdapters) adapter->answers = {{OrderRows::text(c.order.value(QStringLiteral("orderId"))), c.answer}};
    const OrderResult result = cancelSpot(c.accountKey, c.order);
    EXPECT_EQ(result.success, c.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    EXPECT_EQ(service.spotOpenOrders.size(), c.listedAfter ? 1u : 0u) << c.name;
    EXPECT_EQ(spotRefreshes.size(), size_t(c.refreshes)) << c.name;
  }
}

}  // namespace
}  // namespace kw
