#include "common/services/accounts/unavailable_trade_platform_service.h"
#include "common/services/order/order_rows.h"
#include "common/services/order/order_service.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kw {
namespace {

using test::awaitSync;

const QString kSecret = QStringLiteral("cancel-test-secret-5d1e");

// Answers each cancel from a table by the row's order id; records the ids in
// the order they came.
class CancelAdapter : public OrderPlatformAdapter {
 public:
  explicit CancelAdapter(QString platform) : platform_(std::move(platform)) {}
  QString platform() const override { return platform_; }
  QCoro::Task<OrderResult> submitOrder(OrderAccount, OrderRequest) override {
    co_return OrderResult::fail(QStringLiteral("unused"), platform_, QStringLiteral("unused"));
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService&) override {
    const QString id = OrderRows::text(order.value(QStringLiteral("orderId")));
    cancelled.push_back(id);
    sent.push_back(order);
    keys.push_back(account.accountKey);
    if (onCancel) onCancel(id);
    const auto it = answers.find(id);
    co_return it == answers.end() ? Value::object({{QStringLiteral("orderId"), id}}) : it->second;
  }

  std::map<QString, Value> answers;
  std::function<void(const QString&)> onCancel;
  QStringList cancelled;
  std::vector<Value> sent;
  QStringList keys;

 private:
  QString platform_;
};

Value account(int id, const char* platform, int status) {
  return Value::object({{QStringLiteral("id"), id},
                        {QStringLiteral("platform"), QString::fromLatin1(platform)},
                        {QStringLiteral("status"), status},
                        {QStringLiteral("isDefault"), 0},
                        {QStringLiteral("apiKey"), QStringLiteral("cancel-test-key-%1").arg(id)},
                        {QStringLiteral("apiSecret"), kSecret}});
}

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

Value error(const char* message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), QString::fromLatin1(message)}});
}

// The order service with five accounts, an exchange service for each router
// name and recording cancel adapters; hooks count refreshes and cues.
class OrderCancelTest : public ::testing::Test {
 protected:
  OrderCancelTest() {
    AppConstants::apiAccount().assign({account(1, "Binance", 1), account(2, "Binance", 0), account(3, "HTX", 1),
                                       account(4, "OKX", 1), account(5, "Kraken", 1)});
    UtilityServiceReaders readers = UtilityServiceBridge::readers();
    readers.tradePlatformService = [this](const QString& exchange) -> TradePlatformService* {
      for (auto& service : exchanges_) {
        if (service.first == exchange) return service.second.get();
      }
      return nullptr;
    };
    UtilityServiceBridge::install(readers);
    service.onInit();
    for (const char* name : {"Binance", "HTX", "OKX"}) {
      adapters[QString::fromLatin1(name)] = std::make_shared<CancelAdapter>(QString::fromLatin1(name));
      service.registerAdapter(adapters[QString::fromLatin1(name)], OrderMarketType::futures);
    }
    OrderService::ListHooks hooks;
    hooks.scheduleFuturesOpenOrdersRefresh = [this](const QString& key, bool allowEmpty) {
      refreshes.push_back(key + (allowEmpty ? QStringLiteral("+empty") : QString()));
    };
    hooks.syncPositionsTpSl = [this](const QString& key) { tpSlSyncs.push_back(key); };
    hooks.playCue = [this](AudioCue cue) { cues.push_back(cue); };
    service.setListHooks(hooks);
    service.runtimeEventStream().listen([this](const OrderServiceRuntimeEvent& e) { events.push_back(e); }, lifetime);
  }
  ~OrderCancelTest() override {
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    EXPECT_FALSE(diagnostics.joined().contains(kSecret));
    EXPECT_FALSE(diagnostics.joined().contains(QStringLiteral("cancel-test-key")));
  }
  OrderResult cancel(const QString& key, const Value& order) {
    return awaitSync(service.cancelFuturesOrderByAccountKey(key, order));
  }
  QStringList listedIds() const {
    QStringList ids;
    for (const Value& r : service.futuresOpenOrders.items()) ids.push_back(OrderRows::text(r.value(QStringLiteral("orderId"))));
    return ids;
  }

  ScopedManualTime time;
  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  std::vector<std::pair<QString, std::shared_ptr<UnavailableTradePlatformService>>> exchanges_{
      {QStringLiteral("Binance"), std::make_shared<UnavailableTradePlatformService>(QStringLiteral("Binance"), QString())},
      {QStringLiteral("HTX"), std::make_shared<UnavailableTradePlatformService>(QStringLiteral("HTX"), QString())},
      {QStringLiteral("OKX"), std::make_shared<UnavailableTradePlatformService>(QStringLiteral("OKX"), QString())}};
  OrderService service;
  std::map<QString, std::shared_ptr<CancelAdapter>> adapters;
  QStringList refreshes;
  QStringList tpSlSyncs;
  std::vector<AudioCue> cues;
  std::vector<OrderServiceRuntimeEvent> events;
  Lifetime lifetime;
  const QString k1 = QStringLiteral("id:1");
};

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
    const char* code;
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
    EXPECT_EQ(listedIds(), c.listedAfter) << c.name;
    // One open-order refresh after the whole group, whatever the outcome.
    EXPECT_EQ(refreshes, QStringList{QStringLiteral("id:1+empty")}) << c.name;
  }
}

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
  EXPECT_EQ(tpSlSyncs.size(), 4u);
}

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
  EXPECT_TRUE(service.shouldSuppressRecentOpenOrder(k3, pushed, service.futuresOpenOrders));
  EXPECT_TRUE(service.consumeRecentLocalOpenOrderCancel(k3, pushed));
  EXPECT_FALSE(service.consumeRecentLocalOpenOrderCancel(k3, pushed));

  // Its limit and take-profit lines are marked, the zero stop loss is not.
  const auto suppressed = [&](const char* label, JovTradeLineType type) {
    JovTradeLine line;
    line.label = QString::fromUtf8(label);
    line.type = type;
    return service.shouldSuppressRecentCanceledTradeLineOverride(k3, line, QStringLiteral("USDT"), QStringLiteral("BTCUSDT"),
                                                                 QStringLiteral("FUTURES"));
  };
  EXPECT_TRUE(suppressed("Limit order(Long)", JovTradeLineType::limitOrder));
  EXPECT_TRUE(suppressed("TP order(Long)", JovTradeLineType::takeProfit));
  EXPECT_FALSE(suppressed("SL order(Long)", JovTradeLineType::stopLoss));
  time->advance(12001);
  EXPECT_FALSE(suppressed("TP order(Long)", JovTradeLineType::takeProfit));
  EXPECT_FALSE(service.shouldSuppressRecentOpenOrder(k3, pushed, service.futuresOpenOrders));
}

}  // namespace
}  // namespace kw
