// The futures order of the order window over the real order service, with
// a recording adapter for every exchange and market.
#include "pages/window/create_order/create_order_submit_fixture.h"
#include "pages/window/leverage_platform_service.h"

#include "foundation/diagnostics.h"
#include "services/platform/trade_platform_router.h"
#include "services/system/app_notification_service.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"

#include <functional>

namespace kw::test {
namespace {

using Kind = OrderTypeKind;

// Submits futures forms through the controller and checks what reaches the adapters, what the user
// is told and whether the window closes. submit() does the usual round in one go: log in, create
// the form, fill it and run the task to its end. Tests that must look in mid-flight use launch()
// with a HeldOrderAdapter instead, and move on with release() and the manual clock.
class FuturesSubmitTest : public CreateOrderSubmitFixture {
 protected:
  // Runs after each test of this class, so every path tested here also proves that the account's
  // key and secret stay out of the diagnostic output.
  void TearDown() override {
    const QString output = diagnostics.joined();
    EXPECT_FALSE(output.contains(QLatin1String("secret-1")));
    EXPECT_FALSE(output.contains(QLatin1String("key-1")));
    // The router is reached through static calls, so its Binance entry is taken out here rather
    // than left to the fixture's destruction.
    TradePlatformRouter::uninstall(QStringLiteral("Binance"));
    CreateOrderSubmitFixture::TearDown();
  }
  // A futures form on BTCUSDT at 10000, filled and submitted long or short.
  CreateOrderController& submit(const QString& platform, const OrderForm& form, int direction = 0) {
    // Logging in also lists BTCUSDT in the catalogs, and the form is created after that. Direction
    // 0 buys (long) and 1 sells (short).
    loginOn(platform);
    CreateOrderController& c = futuresAt(10000);
    fill(c, form);
    // The direction is remembered as well as passed, so the two agree; the keyboard path has no
    // argument and relies on the remembered one.
    c.rememberFuturesSubmitDirection(direction);
    run(c.submitFuturesOrder(direction));
    return c;
  }
  // A member, so it captures from before SetUp until TearDown has read it.
  CapturedDiagnostics diagnostics;
};

TEST_F(FuturesSubmitTest, TheFirstFailingCheckShowsItsWarningAndNothingIsSent) {
  // One broken input and the message expected for it. An absent price means the form opens without
  // a current price.
  struct Case {
    const char* name;
    // Applied after the form is filled, for states that filling alone cannot produce.
    std::function<void(CreateOrderSubmitFixture&, CreateOrderController&)> change;
    OrderForm form;
    const char* key;
    std::optional<double> price = 10000;
  };
  // For the cases in which the form's own values are what fails.
  const auto none = [](CreateOrderSubmitFixture&, CreateOrderController&) {};
  // Each case gets past the checks before its own, so the message shows which check stopped it. On
  // the trigger distance, 10001 and 9999 are each 1 away from 10000, exactly 0.01 %, and that
  // still counts as too close.
  const std::vector<Case> cases{
      {"no account", [](CreateOrderSubmitFixture&, CreateOrderController&) { AppConstants::apiAccount().assign({}); },
       {}, "please_login_account"},
      {"no symbol", [](CreateOrderSubmitFixture&, CreateOrderController& c) { c.symbol().set(QStringLiteral("  ")); },
       {}, "symbol_empty_cannot_place_order"},
      {"no type", [](CreateOrderSubmitFixture&, CreateOrderController& c) { c.orderType().set(std::nullopt); }, {},
       "please_select_trade_type"},
      {"no quantity", none, {.quantity = QStringLiteral(" ")}, "please_enter_quantity"},
      {"quantity not a number", none, {.quantity = QStringLiteral("abc")}, "please_enter_valid_quantity"},
      {"limit without price", none, {.orderType = QStringLiteral("LIMIT")}, "please_enter_entrust_price"},
      {"limit at 0", none, {.orderType = QStringLiteral("LIMIT"), .price = QStringLiteral("0")},
       "limit_order_requires_valid_entrust_price"},
      {"stop without trigger", none, {.orderType = QStringLiteral("MARKET_STOP_LOSS")}, "please_enter_trigger_price"},
      {"stop at -5", none, {.orderType = QStringLiteral("MARKET_STOP_LOSS"), .trigger = QStringLiteral("-5")},
       "tp_sl_order_requires_valid_trigger_price"},
      {"stop a point above", none, {.orderType = QStringLiteral("MARKET_STOP_LOSS"), .trigger = QStringLiteral("10001")},
       "trigger_price_too_close_current"},
      {"stop a point below", none, {.orderType = QStringLiteral("LIMIT_STOP_LOSS"), .price = QStringLiteral("9990"),
                                    .trigger = QStringLiteral("9999")},
       "trigger_price_too_close_current"},
      {"stop without a price",
       [](CreateOrderSubmitFixture&, CreateOrderController& c) { c.setQuantityUnitMode(QStringLiteral("BTC")); }, {.orderType = QStringLiteral("MARKET_STOP_LOSS"), .trigger = QStringLiteral("10500")},
       "current_price_unavailable_validate_trigger", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The alerts pile up over the loop; without this a case would also see the warnings of those
    // before it.
    alerts->shown.clear();
    loginOn(QStringLiteral("Binance"));
    // Not futuresAt(), which takes a plain double: one case has no price at all.
    CreateOrderController& c = bind(futures(test.price));
    fill(c, test.form);
    // Has to follow fill(), which sets the order type and would undo the case that clears it.
    test.change(*this, c);
    run(c.submitFuturesOrder(0));
    // Compares the whole list, so a second warning from a later check would fail the case too.
    EXPECT_EQ(messages(AppAlertType::warning), texts(QStringList{QString::fromLatin1(test.key)}));
    EXPECT_EQ(sentCount(), 0u);
    // A refused submission must lower the flag again, or the form could not be submitted after the
    // user corrects it.
    EXPECT_FALSE(c.submitting().current());
    EXPECT_EQ(closes, 0);
  }
}

TEST_F(FuturesSubmitTest, ALimitEntryCarriesTheFormAndItsExtraKeysInOrder) {
  // Set before the form is created, so that the 20 can be found again in the request's extra
  // values.
  orderConfig->lever().set(20);
  // The price is typed with a thousands separator, "9,500.5", and has to arrive as 9500.5. The
  // closing 1 makes it a sell.
  CreateOrderController& c = submit(QStringLiteral("Binance"),
                                    {.orderType = QStringLiteral("LIMIT"), .quantity = QStringLiteral("0.5"),
                                     .price = QStringLiteral("9,500.5")},
                                    1);
  ASSERT_TRUE(alerts->shown.empty()) << testing::PrintToString(allMessages());
  const OrderRequest& r = sent(QStringLiteral("Binance"), OrderMarketType::futures);
  EXPECT_EQ(r.platform, "Binance");
  EXPECT_EQ(r.symbol, "BTCUSDT");
  EXPECT_EQ(r.side, OrderSide::sell);
  EXPECT_EQ(r.type, Kind::limit);
  EXPECT_EQ(r.price, 9500.5);
  EXPECT_EQ(r.triggerPrice, std::nullopt);
  EXPECT_EQ(r.referencePrice, 9500.5) << "a limit entry is valued at its own price";
  EXPECT_EQ(r.clientOrderId, std::nullopt) << "no TP/SL, no group";
  EXPECT_EQ(r.mode, "USDT");
  EXPECT_EQ(r.extra.value(QStringLiteral("lever")), Value(qint64(20)));
  EXPECT_EQ(r.extra.value(QStringLiteral("orderTypeKey")), Value("LIMIT"));
  EXPECT_EQ(r.extra.value(QStringLiteral("inputQuantityUnit")), Value(c.quantityUnitLabel()));
  const QStringList keys = extraKeys(r);
  ASSERT_GE(keys.size(), 6);
  // This order is not alphabetical, so it holds because the map keeps the order of insertion.
  // Further keys may follow the first six.
  EXPECT_EQ(keys.mid(0, 6), (QStringList{"dataSource", "orderTypeKey", "triggerPriceType", "lever", "inputQuantity",
                                         "inputQuantityUnit"}));
  // The algo type belongs to stop orders; a plain limit entry must not carry the key at all.
  EXPECT_FALSE(keys.contains(QStringLiteral("algoOrderType")));
  // A success plays the opening cue once and closes the window once.
  EXPECT_EQ(audio->opened, 1);
  EXPECT_EQ(closes, 1);
}

TEST_F(FuturesSubmitTest, AStopTakesItsAlgoTypeFromSideAndTriggerAgainstTheLatestTradeOfThatSide) {
  // The trigger is kept as text because it is both typed into the form and converted for the
  // comparison with the request.
  struct Case {
    int direction;
    const char* type;
    const char* trigger;
    const char* algo;  // null: refused as too close
  };
  // The opening price is 9000; the last trades: bought at 10000, sold at 9990.
  const std::vector<Case> cases{
      {1, "MARKET_STOP_LOSS", "10001.5", "TAKE_PROFIT_MARKET"},
      {1, "MARKET_STOP_LOSS", "9500", "STOP_MARKET"},
      {0, "MARKET_STOP_LOSS", "10001.5", "STOP_MARKET"},
      {0, "MARKET_STOP_LOSS", "9500", "TAKE_PROFIT_MARKET"},
      {1, "LIMIT_STOP_LOSS", "10500", "TAKE_PROFIT"},
      {0, "LIMIT_STOP_LOSS", "10500", "STOP"},
      {0, "MARKET_STOP_LOSS", "10000.9", nullptr},  // within 0.01 % of the buy side's 10000
      {1, "MARKET_STOP_LOSS", "9990.5", nullptr},   // and of the sell side's 9990
      {0, "MARKET_STOP_LOSS", "9990", "TAKE_PROFIT_MARKET"},  // far enough from 10000
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.type) + " " + test.trigger + " dir " + std::to_string(test.direction));
    // The adapters keep their requests from case to case, while sent() throws unless there is
    // exactly one.
    for (const auto& a : adapters) a->requests.clear();
    alerts->shown.clear();
    loginOn(QStringLiteral("Binance"));
    // Opened at 9000 so that the opening price would give other results than the trades. A buy
    // with trigger 9500 is a take profit below the last 10000, but measured against 9000 it would
    // be a stop.
    CreateOrderController& c = futuresAt(9000);
    // The flag tells the sides apart: false feeds the price used for buys, true the one used for
    // sells.
    feedTrade(QStringLiteral("BTCUSDT"), 10000, false, QStringLiteral("USDT"));
    feedTrade(QStringLiteral("BTCUSDT"), 9990, true, QStringLiteral("USDT"));
    // Gives the two trades time to reach the form before it is filled and submitted.
    time->advance(200);
    fill(c, {.orderType = QString::fromLatin1(test.type), .price = QStringLiteral("10400"),
             .trigger = QString::fromLatin1(test.trigger)});
    c.rememberFuturesSubmitDirection(test.direction);
    run(c.submitFuturesOrder(test.direction));
    if (!test.algo) {
      EXPECT_EQ(messages(AppAlertType::warning), texts(QStringList{"trigger_price_too_close_current"}));
      EXPECT_EQ(sentCount(), 0u);
      // Nothing was sent, so the request checks below do not apply, and sent() would throw.
      continue;
    }
    ASSERT_TRUE(alerts->shown.empty()) << testing::PrintToString(allMessages());
    const OrderRequest& r = sent(QStringLiteral("Binance"), OrderMarketType::futures);
    // Side and trigger together decide. A sell above the market or a buy below it takes profit;
    // the two opposite pairs are stops. A limit type drops the _MARKET ending: a sell at 10500 is
    // TAKE_PROFIT, a buy there STOP.
    EXPECT_EQ(r.extra.value(QStringLiteral("algoOrderType")), Value(test.algo));
    EXPECT_EQ(r.triggerPrice, QString::fromLatin1(test.trigger).toDouble());
    // The reference is the last trade of the order's own side, neither the trigger nor the entrust
    // price of 10400.
    EXPECT_EQ(r.referencePrice, test.direction == 0 ? 10000.0 : 9990.0) << "a stop is valued at the market";
  }
}

TEST_F(FuturesSubmitTest, TpSlLeavesOnlyWhileTheSwitchIsOnEachExchangeItsOwnWay) {
  // Two independent ways of carrying the legs: as keys in the entry itself, or as a record in the
  // order service that is found by the entry's client id. Binance futures uses the second, the
  // other exchanges listed here the first.
  struct Case {
    const char* platform;
    const char* type;
    bool tpSl;
    bool attached;   // tp/sl keys in the entry
    bool clientId;   // group + "_main"
    size_t pending;  // Binance records held by the order service
  };
  const std::vector<Case> cases{
      {"OKX", "MARKET", true, true, true, 0},
      {"OKX", "MARKET", false, false, false, 0},
      {"ByBit", "LIMIT", true, true, true, 0},
      {"Bitget", "MARKET", true, true, true, 0},
      {"HTX", "LIMIT", true, true, false, 0},
      {"HTX", "LIMIT", false, false, false, 0},
      {"Binance", "MARKET", true, false, true, 1},
      {"Binance", "MARKET", false, false, false, 0},
      {"Binance", "LIMIT", false, false, false, 0},
  };
  for (const Case& test : cases) {
    const QString platform = QString::fromLatin1(test.platform);
    SCOPED_TRACE(std::string(test.platform) + " " + test.type + (test.tpSl ? " on" : " off"));
    for (const auto& a : adapters) a->requests.clear();
    alerts->shown.clear();
    // Both prices are typed in every case, also with the switch off, so the off cases prove that
    // the switch decides and not the empty fields.
    submit(platform, {.orderType = QString::fromLatin1(test.type), .price = QStringLiteral("9900"),
                      .takeProfit = QStringLiteral("11000"), .stopLoss = QStringLiteral("9000"), .tpSl = test.tpSl,
                      .unit = QStringLiteral("BTC")});
    ASSERT_TRUE(alerts->shown.empty()) << testing::PrintToString(allMessages());
    const OrderRequest& r = sent(platform, OrderMarketType::futures);
    EXPECT_EQ(r.extra.contains(QStringLiteral("tp_trigger_price")), test.attached);
    EXPECT_EQ(r.extra.contains(QStringLiteral("sl_trigger_price")), test.attached);
    if (test.attached) {
      EXPECT_EQ(r.extra.value(QStringLiteral("tp_trigger_price")), Value(11000.0));
    }
    // HTX gets the keys but no client id, which is why the two expectations are kept apart.
    EXPECT_EQ(r.clientOrderId.has_value(), test.clientId);
    if (test.clientId) {
      // The id is the group's id with "_main" added, so the entry can be traced back to its group.
      EXPECT_TRUE(r.clientOrderId->startsWith(QLatin1String("jv_otsl_")));
      EXPECT_TRUE(r.clientOrderId->endsWith(QLatin1String("_main")));
    }
    EXPECT_EQ(orders->pendingBinanceFuturesTriggeredTpSl(accountKey()).size(), test.pending);
    // The Binance record stays after a successful entry. It is dropped here so that the next case
    // counts from 0.
    for (const auto& record : orders->pendingBinanceFuturesTriggeredTpSl(accountKey())) {
      orders->dropPendingBinanceFuturesTriggeredTpSl(accountKey(), record.groupId, record.mainClientAlgoId);
    }
  }
}

TEST_F(FuturesSubmitTest, ABinanceMarketEntryRegistersItsLegsFirstAndDropsThemWhenRefused) {
  loginOn(QStringLiteral("Binance"));
  // Set on the recording adapter first and copied into the held one below, which then takes its
  // place.
  adapter(QStringLiteral("Binance"), OrderMarketType::futures).answer =
      OrderResult::fail(QStringLiteral("Margin is insufficient."), QStringLiteral("Binance"), QStringLiteral("-2019"));
  CreateOrderController& c = futuresAt(10000);
  fill(c, {.takeProfit = QStringLiteral("11000"), .stopLoss = QStringLiteral("9500"), .tpSl = true});
  // The order service holds the legs while the entry is on its way.
  std::vector<PendingEntryTpSl> whileSent;
  // Holds the answer back, which opens a gap between sending and answering in which the order
  // service can be examined.
  auto held = std::make_shared<HeldOrderAdapter>(QStringLiteral("Binance"));
  held->hold = true;
  held->answer = adapter(QStringLiteral("Binance"), OrderMarketType::futures).answer;
  orders->registerAdapter(held, OrderMarketType::futures);
  // Runs until the adapter waits for its release, so on return the request is out and the answer
  // is not.
  auto pending = launch(c.submitFuturesOrder(0));
  // Has to be read before release(): the refusal removes the record, and afterwards there would be
  // nothing to see.
  whileSent = orders->pendingBinanceFuturesTriggeredTpSl(accountKey());
  held->release();
  // Gives the submission at most five turns to finish, so a hang ends in the assertion below and
  // not in an endless loop.
  for (int i = 0; i < 5 && !pending->done; ++i) time->advance(0);
  ASSERT_TRUE(pending->done);

  ASSERT_EQ(whileSent.size(), 1u) << testing::PrintToString(allMessages());
  const PendingEntryTpSl& record = whileSent.front();
  ASSERT_EQ(held->requests.size(), 1u);
  // value_or() turns a missing id into an empty string, so its absence shows as a mismatch instead
  // of reading an empty optional.
  EXPECT_EQ(record.mainClientOrderId, held->requests.front().clientOrderId.value_or(QString()));
  EXPECT_EQ(record.groupId + QStringLiteral("_main"), record.mainClientOrderId);
  EXPECT_EQ(record.takeProfitPrice, 11000);
  EXPECT_EQ(record.stopLossPrice, 9500);
  EXPECT_EQ(record.entrySide, OrderSide::buy);
  EXPECT_FALSE(held->requests.front().extra.contains(QStringLiteral("tp_trigger_price"))) << "the legs stay out";
  // Legs left behind by a refused entry would belong to a position that was never opened.
  EXPECT_TRUE(orders->pendingBinanceFuturesTriggeredTpSl(accountKey()).empty()) << "dropped with the entry";
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::error);
  EXPECT_EQ(alerts->shown[0].alert.resolvedTitle(), "order_failed");
  EXPECT_EQ(alerts->shown[0].alert.message, "Margin is insufficient.");
  EXPECT_EQ(audio->errors, 1);
  // The window stays open after a refusal, so the user can correct the form and send it again.
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(c.takeProfitInput().text(), "11000") << "the form keeps its inputs";
}

TEST_F(FuturesSubmitTest, ABinanceLimitEntryRegistersItsLegsAfterSuccessWithTheExchangesIds) {
  loginOn(QStringLiteral("Binance"));
  // The ids sit in the first row of a data list, one of each kind: a usable number, a blank text
  // and a null.
  adapter(QStringLiteral("Binance"), OrderMarketType::futures).answer = OrderResult::ok(
      QStringLiteral("Binance"),
      Value::object({{QStringLiteral("data"), Value(ValueList{Value::object({{QStringLiteral("orderId"), 7788},
                                                                             {QStringLiteral("clientOrderId"), " "},
                                                                             {QStringLiteral("algoId"), Value()}})})}}),
      QStringLiteral("7788"));
  CreateOrderController& c = futuresAt(10000);
  // Just the take profit is typed; the missing stop loss is what the record's 0 stands for below.
  fill(c, {.orderType = QStringLiteral("LIMIT"), .price = QStringLiteral("9800"), .takeProfit = QStringLiteral("11000"),
           .tpSl = true});
  run(c.submitFuturesOrder(0));
  ASSERT_TRUE(alerts->shown.empty()) << testing::PrintToString(allMessages());
  const OrderRequest& r = sent(QStringLiteral("Binance"), OrderMarketType::futures);
  const auto records = orders->pendingBinanceFuturesTriggeredTpSl(accountKey());
  ASSERT_EQ(records.size(), 1u) << testing::PrintToString(allMessages());
  // The number 7788 from the answer is kept as text.
  EXPECT_EQ(records[0].mainOrderId, "7788");
  EXPECT_EQ(records[0].mainClientOrderId, r.clientOrderId.value_or(QString())) << "a blank id falls back to ours";
  // A null id has no replacement of ours, so the record holds an empty string.
  EXPECT_EQ(records[0].mainAlgoId, "");
  EXPECT_EQ(records[0].takeProfitPrice, 11000);
  EXPECT_EQ(records[0].stopLossPrice, 0);
  EXPECT_EQ(closes, 1);
}

// The stream's view of the entry and of the position it opened.
Value binanceEntryRow(const QString& accountKey, const QString& clientOrderId) {
  // The row carries no take profit or stop loss of its own. If the order list shows them, they
  // came from the record held for this client id.
  return Value::object({{QStringLiteral("accountKey"), accountKey}, {QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}, {QStringLiteral("orderId"), 7788},
                        {QStringLiteral("clientOrderId"), clientOrderId}, {QStringLiteral("type"), QStringLiteral("LIMIT")},
                        {QStringLiteral("side"), QStringLiteral("BUY")}, {QStringLiteral("price"), 9800}});
}
// Plays the two stream events of a filled entry: first the order update reporting it FILLED, then
// the position of 0.01 BTC it opened at a mark price of 9800. Both carry values that match the
// entry row, such as order id 7788.
void fillBinanceEntry(OrderService& orders, const QString& accountKey, const QString& clientOrderId) {
  orders.wsHandleBinanceFuturesTriggeredTpSlOrderUpdate(
      accountKey, Value::object({{QStringLiteral("i"), 7788}, {QStringLiteral("c"), clientOrderId},
                                 {QStringLiteral("X"), QStringLiteral("FILLED")}, {QStringLiteral("z"), QStringLiteral("0.01")}}));
  orders.wsHandleBinanceFuturesTriggeredTpSlPositionDelta(
      accountKey, Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}, {QStringLiteral("positionSide"), QStringLiteral("BOTH")},
                                 {QStringLiteral("side"), QStringLiteral("BUY")}, {QStringLiteral("qty"), 0.01},
                                 {QStringLiteral("markPrice"), 9800}}),
      std::nullopt);
}

// The order service holds a Binance entry's legs from the moment it
// leaves: its row shows them as pending, and a fill reported before the
// answer still places them.
TEST_F(FuturesSubmitTest, ABinanceLimitEntrysLegsShowWhileItIsSentAndArePlacedWhenItFills) {
  loginOn(QStringLiteral("Binance"));
  auto held = std::make_shared<HeldOrderAdapter>(QStringLiteral("Binance"));
  // Keeps the entry unanswered while its row and its fill arrive, the order of events this test is
  // about.
  held->hold = true;
  held->answer = OrderResult::ok(QStringLiteral("Binance"), Value::object({{QStringLiteral("orderId"), 7788}}),
                                 QStringLiteral("7788"));
  orders->registerAdapter(held, OrderMarketType::futures);
  CreateOrderController& c = futuresAt(10000);
  fill(c, {.orderType = QStringLiteral("LIMIT"), .price = QStringLiteral("9800"), .takeProfit = QStringLiteral("11000"),
           .stopLoss = QStringLiteral("9000"), .tpSl = true});
  auto pending = launch(c.submitFuturesOrder(0));
  // The request is out without a turn of the clock, as the submission runs up to the adapter's
  // wait at once.
  ASSERT_EQ(held->requests.size(), 1u);
  // Copied, because the legs are added to the same vector later and a reference into it could then
  // dangle.
  const QString clientId = held->requests.front().clientOrderId.value_or(QString());
  EXPECT_FALSE(held->requests.front().extra.contains(QStringLiteral("tp_trigger_price"))) << "the legs stay out";

  // The lists carry the account under their own form of its key.
  orders->replaceByAccount(orders->futuresOpenOrders, listsAccountKey(), {binanceEntryRow(listsAccountKey(), clientId)});
  ASSERT_EQ(orders->futuresOpenOrders.size(), 1u);
  const Value row = orders->futuresOpenOrders.items().front();
  EXPECT_EQ(row.value(QStringLiteral("takeProfitPrice")).toDouble(), 11000);
  EXPECT_EQ(row.value(QStringLiteral("stopLossPrice")).toDouble(), 9000);
  // Marks prices that are planned but not yet placed as orders at the exchange.
  EXPECT_EQ(row.value(QStringLiteral("pendingAttachTpSl")), Value(true));

  // The legs go through this same adapter. With hold cleared they are answered at once, while the
  // entry goes on waiting for release().
  held->hold = false;
  // The fill comes before the entry's answer, so the legs must be placed from the record made at
  // sending time.
  fillBinanceEntry(*orders, accountKey(), clientId);
  held->release();
  // Waits for both conditions, since the submission's end and the sending of the legs are
  // separate. Three requests are the entry and its two legs.
  for (int i = 0; i < 20 && !(pending->done && held->requests.size() == 3); ++i) time->advance(0);
  ASSERT_TRUE(pending->done);
  ASSERT_EQ(held->requests.size(), 3u) << testing::PrintToString(allMessages());
  // Starts at 1 to skip the entry. Both legs sell, because the position they protect was bought.
  for (size_t i = 1; i < 3; ++i) {
    const OrderRequest& leg = held->requests[i];
    EXPECT_EQ(leg.type, OrderTypeKind::marketStopLoss);
    EXPECT_EQ(leg.side, OrderSide::sell);
    EXPECT_EQ(leg.extra.value(QStringLiteral("closePosition")), Value(true));
  }
  // The higher price is the take profit of the long position and is sent first; 9000 follows as
  // its stop.
  EXPECT_EQ(held->requests[1].triggerPrice, 11000);
  EXPECT_EQ(held->requests[1].extra.value(QStringLiteral("algoOrderType")), Value(QStringLiteral("TAKE_PROFIT_MARKET")));
  EXPECT_EQ(held->requests[2].triggerPrice, 9000);
  EXPECT_EQ(held->requests[2].extra.value(QStringLiteral("algoOrderType")), Value(QStringLiteral("STOP_MARKET")));
  // The record is used up once both legs are placed, so a later event cannot place them again.
  EXPECT_TRUE(orders->pendingBinanceFuturesTriggeredTpSl(accountKey()).empty());
  EXPECT_TRUE(alerts->shown.empty()) << testing::PrintToString(allMessages());
}

TEST_F(FuturesSubmitTest, ABinanceLegThatCannotBePlacedIsSaidNamingTheUnprotectedPosition) {
  loginOn(QStringLiteral("Binance"));
  // Kept by reference, because the answer changes midway: the entry is accepted and the leg after
  // it refused.
  RecordingOrderAdapter& binance = adapter(QStringLiteral("Binance"), OrderMarketType::futures);
  binance.answer = OrderResult::ok(QStringLiteral("Binance"), Value::object({{QStringLiteral("orderId"), 7788}}),
                                   QStringLiteral("7788"));
  CreateOrderController& c = futuresAt(10000);
  // With a stop loss alone there is one leg, so exactly one failure is to be reported.
  fill(c, {.orderType = QStringLiteral("LIMIT"), .price = QStringLiteral("9800"), .stopLoss = QStringLiteral("9000"),
           .tpSl = true});
  run(c.submitFuturesOrder(0));
  ASSERT_EQ(binance.requests.size(), 1u);
  // Set after the entry has succeeded and before its fill, so it meets the leg.
  binance.answer = OrderResult::fail(QStringLiteral("Order would immediately trigger."), QStringLiteral("Binance"),
                                     QStringLiteral("-2021"));
  fillBinanceEntry(*orders, accountKey(), binance.requests.front().clientOrderId.value_or(QString()));
  for (int i = 0; i < 20 && binance.requests.size() < 2; ++i) time->advance(0);
  ASSERT_EQ(binance.requests.size(), 2u);
  // One more turn for the refusal to come back and be shown; the loop above ends as soon as the
  // request is sent.
  time->advance(0);
  EXPECT_EQ(messages(AppAlertType::error),
            Texts{"The Stop loss for the BTCUSDT Long position could not be placed, so the position is not protected: "
                  "Order would immediately trigger."});
  // The window has already closed by then, so the message is also kept in the notifications, with
  // the same text as the alert.
  const auto notes = AppNotificationService::to().notifications().items();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes.front().message.toStdString(), messages(AppAlertType::error).front());
}

TEST_F(FuturesSubmitTest, ARefusalShowsTheExchangesTextOrTheWindowsOwnQuantityMessage) {
  struct Case {
    const char* answer;
    QString shown;
  };
  // Four treatments: a plain text is shown as it came, an empty one is replaced by a general
  // message, one about the quantity by the window's own wording, and markup stays literal text.
  const std::vector<Case> cases{
      {"Order would immediately trigger.", QStringLiteral("Order would immediately trigger.")},
      {"", tr(QStringLiteral("please_retry_later"))},
      {"Qty invalid for symbol", tr(QStringLiteral("quantity_precision_invalid_adjust_quantity"))},
      {"<b>bold</b>", QStringLiteral("<b>bold</b>")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.answer);
    alerts->shown.clear();
    loginOn(QStringLiteral("OKX"));
    adapter(QStringLiteral("OKX"), OrderMarketType::futures).answer =
        OrderResult::fail(QString::fromUtf8(test.answer), QStringLiteral("OKX"), QStringLiteral("x"));
    CreateOrderController& c = futuresAt(10000);
    // The form's defaults, a market order for 0.01, are enough, since the adapter's answer decides
    // the outcome.
    fill(c, {});
    run(c.submitFuturesOrder(0));
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::error);
    EXPECT_EQ(alerts->shown[0].alert.message, test.shown);
    EXPECT_EQ(closes, 0);
    // The flag is lowered on this path too, so another attempt is possible after a refusal.
    EXPECT_FALSE(c.submitting().current());
  }
}

TEST_F(FuturesSubmitTest, OneSubmissionRunsAtATimeWhateverAsksForIt) {
  loginOn(QStringLiteral("OKX"));
  auto held = std::make_shared<HeldOrderAdapter>(QStringLiteral("OKX"));
  // The first submission has to stay unfinished while the others are attempted.
  held->hold = true;
  orders->registerAdapter(held, OrderMarketType::futures);
  CreateOrderController& c = futuresAt(10000);
  fill(c, {});
  auto first = launch(c.submitFuturesOrder(0));
  // The flag is what turns the others away, so it must be up before the first submission gives up
  // control.
  EXPECT_TRUE(c.submitting().current()) << "raised before the first wait";
  // The opposite direction on purpose: the lock covers the form as a whole, not one side of it.
  auto second = launch(c.submitFuturesOrder(1));
  c.submitCurrentOrderByKeyboard();
  EXPECT_TRUE(second->done) << "a second submission ends at once";
  // Half a second for anything that might have been queued; the count stays at one, so the extra
  // attempts were dropped, not postponed.
  time->advance(500);
  EXPECT_EQ(held->requests.size(), 1u);
  held->release();
  for (int i = 0; i < 5 && !first->done; ++i) time->advance(0);
  ASSERT_TRUE(first->done);
  EXPECT_FALSE(c.submitting().current());
  // Checked again after the first has ended, as a waiting submission would start just then.
  EXPECT_EQ(held->requests.size(), 1u);
  EXPECT_EQ(closes, 1);
}

TEST_F(FuturesSubmitTest, EnterSubmitsTheLastDirectionOrTheSpotSide) {
  loginOn(QStringLiteral("OKX"));
  CreateOrderController& c = futuresAt(10000);
  fill(c, {});
  c.rememberFuturesSubmitDirection(1);
  // Directions are 0 and 1. Another value leaves the remembered one alone, so the order below is
  // still a sell.
  c.rememberFuturesSubmitDirection(7);  // ignored
  c.submitCurrentOrderByKeyboard();
  // The keyboard call returns no task to wait for, so a turn of the clock lets the submission
  // finish.
  time->advance(0);
  ASSERT_EQ(adapter(QStringLiteral("OKX"), OrderMarketType::futures).requests.size(), 1u);
  EXPECT_EQ(adapter(QStringLiteral("OKX"), OrderMarketType::futures).requests[0].side, OrderSide::sell);

  CreateOrderController& s = spotAt(100);
  fill(s, {.quantity = QStringLiteral("1")});
  // A spot form takes its side from this field and not from the remembered futures direction; 1 is
  // a sell here as well.
  s.side().set(1);
  s.submitCurrentOrderByKeyboard();
  time->advance(0);
  ASSERT_EQ(adapter(QStringLiteral("OKX"), OrderMarketType::spot).requests.size(), 1u);
  EXPECT_EQ(adapter(QStringLiteral("OKX"), OrderMarketType::spot).requests[0].side, OrderSide::sell);
}

TEST_F(FuturesSubmitTest, ALeverageChangeIsSetOnBinanceFirstAndNowhereElse) {
  test::InstalledLeverageService installed;
  test::LeverageService& service = installed.service;

  // For these exchanges the preparation succeeds without a request, so the order can go ahead.
  for (const char* platform : {"OKX", "ByBit", "Bitget", "HTX"}) {
    loginOn(QString::fromLatin1(platform));
    CreateOrderController& c = futuresAt(10000);
    EXPECT_TRUE(awaitSync(c.prepareExchangeLeverageForManualOrder(&window, 30))) << platform;
  }
  EXPECT_TRUE(service.calls.empty());

  loginOn(QStringLiteral("Binance"));
  // Spot is tried while logged in on Binance, which shows that the market type rules the request
  // out and not the exchange.
  CreateOrderController& spotForm = spotAt(100);
  EXPECT_TRUE(awaitSync(spotForm.prepareExchangeLeverageForManualOrder(&window, 30))) << "spot has no leverage";
  CreateOrderController& c = futuresAt(10000);
  // The 300 asked for is limited to 125 before it is sent, as the recorded call shows.
  EXPECT_TRUE(awaitSync(c.prepareExchangeLeverageForManualOrder(&window, 300)));
  // Exactly one call also confirms that the spot form above made none.
  ASSERT_EQ(service.calls.size(), 1u);
  EXPECT_EQ(service.calls[0].key, "key-1");
  EXPECT_EQ(service.calls[0].secret, "secret-1");
  EXPECT_EQ(service.calls[0].symbol, "BTCUSDT");
  EXPECT_EQ(service.calls[0].leverage, 125);
  EXPECT_TRUE(alerts->shown.empty());

  // A refusal makes the preparation return false, and its message is shown without the surrounding
  // blanks.
  service.answer = Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), " Leverage 30 is not valid "}});
  EXPECT_FALSE(awaitSync(c.prepareExchangeLeverageForManualOrder(&window, 30)));
  // A refusal without a message falls back to the general retry text.
  service.answer = Value::object({{QStringLiteral("success"), false}});
  EXPECT_FALSE(awaitSync(c.prepareExchangeLeverageForManualOrder(&window, 30)));
  // A missing service counts as a failure, not as nothing to do, so the caller is told that the
  // leverage was not set.
  installed.removeService();
  EXPECT_FALSE(awaitSync(c.prepareExchangeLeverageForManualOrder(&window, 30))) << "no Binance service";
  ASSERT_EQ(alerts->shown.size(), 3u);
  for (const auto& shown : alerts->shown) {
    EXPECT_EQ(shown.alert.type, AppAlertType::warning);
    EXPECT_EQ(shown.alert.resolvedTitle(), "invalid_leverage");
    // The alert is tied to the window passed to the call, so that it appears over the order
    // window.
    EXPECT_EQ(shown.context, &window);
  }
  EXPECT_EQ(alerts->shown[0].alert.message, "Leverage 30 is not valid");
  EXPECT_EQ(alerts->shown[1].alert.message, tr(QStringLiteral("please_retry_later")));
  EXPECT_EQ(alerts->shown[2].alert.message, "please_retry_later");
}

TEST_F(FuturesSubmitTest, TheLeverToConfirmIsTheTypedOneOrTheSlidersWithinOneTo125) {
  // Typed text, slider, result. A typed "0" is a number and is raised to 1, not replaced by the
  // slider's 10. "abc" and an empty text are no numbers, so the slider counts, and its value is
  // limited too: 200 gives 125 and 0 gives 1.
  const std::vector<std::tuple<const char*, qint64, qint64>> cases{
      {"0", 10, 1}, {"300", 10, 125}, {" 42 ", 10, 42}, {"abc", 10, 10}, {"", 200, 125}, {"abc", 0, 1}};
  // One form serves all the cases, because both sources are set anew in each round.
  CreateOrderController& c = futuresAt(10000);
  for (const auto& [typed, slider, expected] : cases) {
    c.leverInput().setText(QString::fromLatin1(typed));
    c.tempLever().set(slider);
    EXPECT_EQ(c.resolveTempLeverForSubmit(), expected) << typed << " / " << slider;
  }
}

TEST_F(FuturesSubmitTest, FieldsAreReadFromTheAnswerItselfThenResultThenData) {
  // Tried in this order at each level; the second name is used when the first is missing or blank.
  const QStringList keys{QStringLiteral("orderId"), QStringLiteral("ordId")};
  // Numbers come back as text, so 12 gives "12". A null, a blank, an empty list or an answer that
  // is not a map counts as not found and leads to the fallback.
  const std::vector<std::tuple<const char*, Value, QString>> cases{
      {"top level", Value::object({{QStringLiteral("orderId"), 12}}), "12"},
      {"second key", Value::object({{QStringLiteral("orderId"), " "}, {QStringLiteral("ordId"), "9"}}), "9"},
      {"in result", Value::object({{QStringLiteral("result"), Value::object({{QStringLiteral("ordId"), "r"}})}}), "r"},
      {"in data list",
       Value::object({{QStringLiteral("data"), Value(ValueList{Value::object({{QStringLiteral("ordId"), "12"}})})}}),
       "12"},
      {"in data map", Value::object({{QStringLiteral("data"), Value::object({{QStringLiteral("orderId"), 5}})}}), "5"},
      {"null only", Value::object({{QStringLiteral("orderId"), Value()}}), "fb"},
      {"not a map", Value("orderId"), "fb"},
      {"empty data list", Value::object({{QStringLiteral("data"), Value::list()}}), "fb"},
  };
  for (const auto& [name, raw, expected] : cases) {
    // The fallback is passed with blanks around it and expected as "fb", so it is trimmed like a
    // found value.
    EXPECT_EQ(CreateOrderController::extractFieldFromResultRaw(raw, keys, QStringLiteral("  fb ")), expected) << name;
  }
}

}  // namespace
}  // namespace kw::test
