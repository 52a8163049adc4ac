// The spot order of the order window over the real order service, with a
// recording adapter for every exchange and market.
#include "pages/window/create_order/create_order_submit_fixture.h"

#include <functional>

namespace kw::test {
namespace {

using Kind = OrderTypeKind;
using Bounds = CreateOrderController::SpotQuantityBounds;

// A catalog row with Binance's filters in "extra".
Value spotRow(const QString& platform, Value extra, std::initializer_list<std::pair<QString, Value>> fields = {}) {
  // "extra" may be an object or plain text, which lets a case hand over filters as JSON text or as
  // something unreadable.
  Value row = Value::object({{QStringLiteral("platform"), platform},
                             {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                             {QStringLiteral("mode"), QString()},
                             {QStringLiteral("extra"), std::move(extra)}});
  for (const auto& [key, value] : fields) row.insert(key, value);
  return row;
}

Value filter(std::initializer_list<std::pair<QString, Value>> fields) { return Value::object(fields); }

// Builds a filled spot form in one call and submits it for the side the form holds, so a case only
// names the values that matter to it.
class SpotSubmitTest : public CreateOrderSubmitFixture {
 protected:
  // A spot form on BTCUSDT at 100 with the unit chosen ("BTC" base, "USDT" quote).
  CreateOrderController& form(const QString& platform, const OrderForm& values, int side = 0,
                              const QString& unit = QStringLiteral("BTC"), std::optional<Value> row = {}) {
    loginOn(platform);
    // Without a row the catalog is left alone, and the case then runs with whatever it already
    // holds.
    if (row) config->spotSymbolCatalog().assign({*row});
    CreateOrderController& c = spotAt(100);
    c.side().set(side);
    // The unit argument replaces the one inside values, so a unit set there has no effect through
    // this helper.
    OrderForm withUnit = values;
    withUnit.unit = unit;
    fill(c, withUnit);
    return c;
  }
  // The side is read back from the controller, so the order goes out for the side that form() has
  // set.
  void submit(CreateOrderController& c) { run(c.submitSpotOrder(c.side().current())); }
};

TEST_F(SpotSubmitTest, TheFirstFailingCheckShowsItsWarningAndNothingIsSent) {
  // A market buy is typed as an amount to spend.
  const QString quantityLabel = tr(QStringLiteral("turnover"));
  struct Case {
    const char* name;
    OrderForm values;
    // Runs after the form is filled, for a state that the typed values cannot express, such as a
    // cleared symbol.
    std::function<void(CreateOrderController&)> change;
    QString shown;
  };
  const auto none = [](CreateOrderController&) {};
  // Each row gives the form one reason to be refused. In the last one the trigger of 100.005 is a
  // valid number, but only 0.005 away from the current price of 100.
  const std::vector<Case> cases{
      {"no symbol", {}, [](CreateOrderController& c) { c.symbol().set(QString()); }, "symbol_empty_cannot_place_order"},
      {"no quantity", {.quantity = QString()}, none,
       tr(QStringLiteral("field_cannot_be_empty"), {{QStringLiteral("field"), quantityLabel}})},
      {"zero quantity", {.quantity = QStringLiteral("0")}, none,
       tr(QStringLiteral("please_enter_valid_field"), {{QStringLiteral("field"), quantityLabel}})},
      {"limit without price", {.orderType = QStringLiteral("LIMIT")}, none, "Order price cannot be empty"},
      {"limit at 0", {.orderType = QStringLiteral("LIMIT"), .price = QStringLiteral("0")}, none,
       "limit_order_requires_valid_entrust_price"},
      {"stop without trigger", {.orderType = QStringLiteral("MARKET_STOP_LOSS")}, none, "trigger_price_cannot_be_empty"},
      {"tp/sl on, both blank", {.orderType = QStringLiteral("LIMIT"), .price = QStringLiteral("99"), .tpSl = true},
       none, "please_enter_tp_or_sl_price"},
      {"tp below the buy", {.orderType = QStringLiteral("LIMIT"), .price = QStringLiteral("99"),
                            .takeProfit = QStringLiteral("abc"), .tpSl = true},
       none, "invalid_take_profit_price"},
      {"stop too close", {.orderType = QStringLiteral("MARKET_STOP_LOSS"), .trigger = QStringLiteral("100.005")}, none,
       "trigger_price_too_close_current"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The recorded alerts live as long as the fixture, so a warning from the case before would
    // otherwise be counted again.
    alerts->shown.clear();
    CreateOrderController& c = form(QStringLiteral("Binance"), test.values);
    test.change(c);
    submit(c);
    // The whole list is compared, so a second warning after the first one fails the case as well.
    EXPECT_EQ(messages(AppAlertType::warning), texts(QStringList{test.shown}));
    EXPECT_EQ(sentCount(), 0u);
    // The flag has to drop again after a refusal, or the form would still count as being
    // submitted.
    EXPECT_FALSE(c.submitting().current());
  }
}

TEST_F(SpotSubmitTest, BoundsFollowTheFilterChainAndABoundOfZeroIsNoBound) {
  // One bound is text and the other a number, and both have to be read as numbers.
  const Value lot = filter({{QStringLiteral("minQty"), "0.001"}, {QStringLiteral("maxQty"), 900}});
  // A market order takes its maximum of 50 from here. The minimum of "0" is no bound, so it falls
  // back to the 0.001 of LOT_SIZE.
  const Value marketLot = filter({{QStringLiteral("minQty"), "0"}, {QStringLiteral("maxQty"), "50"}});
  // NOTIONAL has a minimum of "0" and is passed over in the same way, so the minimum notional of 5
  // comes from MIN_NOTIONAL.
  const Value filters = Value::object({{QStringLiteral("LOT_SIZE"), lot},
                                       {QStringLiteral("MARKET_LOT_SIZE"), marketLot},
                                       {QStringLiteral("NOTIONAL"), filter({{QStringLiteral("minNotional"), "0"}})},
                                       {QStringLiteral("MIN_NOTIONAL"), filter({{QStringLiteral("notional"), "5"}})}});
  // Bounds lists minimum quantity, maximum quantity, minimum notional and maximum notional. In the
  // OKX row "x" is not a number and 0 is no bound, so minTrade gives the minimum of 2, and " 1000
  // " is read in spite of its spaces. Text that is not JSON gives no bounds and no failure.
  const std::vector<std::tuple<const char*, Kind, std::optional<Value>, Bounds>> cases{
      {"no row", Kind::limit, std::nullopt, Bounds{}},
      {"limit", Kind::limit, spotRow("Binance", filters), Bounds{0.001, 900.0, 5.0, std::nullopt}},
      {"market reads its own filter first", Kind::market, spotRow("Binance", filters),
       Bounds{0.001, 50.0, 5.0, std::nullopt}},
      {"row fields, extra as text", Kind::marketStopLoss,
       spotRow("OKX", Value("{\"LOT_SIZE\":{\"minQty\":\"0.1\"}}"),
               {{QStringLiteral("min_notional"), "x"}, {QStringLiteral("min_trade"), 0},
                {QStringLiteral("minTrade"), "2"}, {QStringLiteral("max_trade"), " 1000 "}}),
       Bounds{0.1, std::nullopt, 2.0, 1000.0}},
      {"no filters at all", Kind::limit, spotRow("Bitget", Value("not json")), Bounds{}},
  };
  // The resolver is called on the class with the row itself, so no login, form or catalog takes
  // part.
  for (const auto& [name, kind, row, expected] : cases) {
    EXPECT_EQ(CreateOrderController::resolveSpotQuantityBoundsForValidation(kind, row), expected) << name;
  }
}

TEST_F(SpotSubmitTest, QuantityAndNotionalAreCheckedInBaseUnitsExceptForAMarketBuyOfAnAmount) {
  // At the price of 100 used below, the quantity range of 0.5 to 10 BTC equals 50 to 1000 USDT.
  // The notional range of 60 to 900 is narrower, so each limit can be hit on its own.
  const Value filters = Value::object(
      {{QStringLiteral("LOT_SIZE"), filter({{QStringLiteral("minQty"), "0.5"}, {QStringLiteral("maxQty"), "10"}})},
       {QStringLiteral("NOTIONAL"), filter({{QStringLiteral("minNotional"), "60"}, {QStringLiteral("maxNotional"), "900"}})}});
  struct Case {
    const char* name;
    int side;
    const char* unit;
    const char* type;
    const char* quantity;
    QString shown;  // empty: sent
  };
  // 0.55 BTC at 100 is worth 55, below 60, though the quantity passes. 11 BTC breaks both maximums
  // and shows the quantity message, so quantity is checked first. Selling 20 USDT means 0.2 BTC,
  // below 0.5. Selling 1000 USDT means exactly 10 BTC, which still passes, and then 1000 exceeds
  // 900. Buying for 20 USDT would miss both minimums, yet it is sent.
  const std::vector<Case> cases{
      {"below the minimum quantity", 0, "BTC", "LIMIT", "0.2", "Quantity is less than the minimum order amount 0.5 BTC"},
      {"above the maximum quantity", 1, "BTC", "LIMIT", "11", "Quantity is greater than the maximum order amount 10 BTC"},
      {"below the minimum notional", 0, "BTC", "LIMIT", "0.55", "Notional is less than the minimum order amount 60 USDT"},
      {"a sell of an amount in base units", 1, "USDT", "MARKET", "20",
       "Quantity is less than the minimum order amount 0.5 BTC"},
      {"a sell of an amount, notional as typed", 1, "USDT", "MARKET", "1000",
       "Notional is greater than the maximum order amount 900 USDT"},
      {"a buy of an amount is not bounded", 0, "USDT", "MARKET", "20", QString()},
      {"within every bound", 0, "BTC", "LIMIT", "2", QString()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    alerts->shown.clear();
    // The adapters keep their requests from case to case, and sentCount() below expects only those
    // of the current one.
    for (const auto& a : adapters) a->requests.clear();
    CreateOrderController& c = form(QStringLiteral("Binance"),
                                    {.orderType = QString::fromLatin1(test.type), .quantity = QString::fromLatin1(test.quantity),
                                     .price = QStringLiteral("100")},
                                    test.side, QString::fromLatin1(test.unit), spotRow("Binance", filters));
    submit(c);
    // An empty text stands for an order that must reach the exchange without any alert, and
    // exactly once.
    if (test.shown.isEmpty()) {
      EXPECT_TRUE(alerts->shown.empty()) << testing::PrintToString(allMessages());
      EXPECT_EQ(sentCount(), 1u);
    } else {
      EXPECT_EQ(messages(AppAlertType::warning), texts(QStringList{test.shown}));
      EXPECT_EQ(sentCount(), 0u);
    }
  }
}

TEST_F(SpotSubmitTest, PercentTpSlIsFromTheCurrentPriceAndAPriceIsUsedAsTyped) {
  // The columns are take profit or stop loss, side, text, unit, current price and result. A buy
  // gains upwards, so 5 percent on 100 gives 105, while a sell gains downwards and gives 95. A
  // sell with 100 percent would end at 0, which is no price. A typed price needs no current price,
  // so 120.5 holds even at 0, but -2 is refused.
  const std::vector<std::tuple<bool, int, const char*, const char*, double, std::optional<double>>> cases{
      {true, 0, "5", "PERCENT", 100, 105.0},  {false, 0, "3", "PERCENT", 100, 97.0},
      {true, 1, "5", "PERCENT", 100, 95.0},   {false, 1, "3", "PERCENT", 100, 103.0},
      {true, 1, "100", "PERCENT", 100, std::nullopt},  // a sell cannot gain all of it
      {true, 0, "5", "percent", 0, std::nullopt},      // no price to take it from
      {true, 0, "120.5", "PRICE", 0, 120.5},            {false, 0, "-2", "PRICE", 100, std::nullopt},
  };
  for (const auto& [tp, side, text, unit, price, expected] : cases) {
    const std::optional<double> got = CreateOrderController::resolveSpotTpSlTriggerPrice(
        tp, side, QString::fromLatin1(text), QString::fromLatin1(unit), price);
    // Stops the test before the value is read, since an empty optional must not be dereferenced.
    ASSERT_EQ(got.has_value(), expected.has_value()) << text << " " << unit;
    if (expected) {
      // The percentage is worked out in floating point, so the result is compared with a
      // tolerance.
      EXPECT_NEAR(*got, *expected, 1e-9) << text << " " << unit;
    }
  }
}

TEST_F(SpotSubmitTest, ABinanceLimitWithTpSlIsOneOrderListOtoOrOtoco) {
  // The take profit is set in both passes and only the stop loss changes, which alone decides
  // between the two list types.
  for (const bool both : {false, true}) {
    SCOPED_TRACE(both ? "OTOCO" : "OTO");
    for (const auto& a : adapters) a->requests.clear();
    CreateOrderController& c =
        form(QStringLiteral("Binance"), {.orderType = QStringLiteral("LIMIT"), .quantity = QStringLiteral("1"),
                                         .price = QStringLiteral("99"), .takeProfit = QStringLiteral("110"),
                                         .stopLoss = both ? QStringLiteral("90") : QString(), .tpSl = true});
    submit(c);
    ASSERT_TRUE(alerts->shown.empty()) << testing::PrintToString(allMessages());
    const OrderRequest& r = sent(QStringLiteral("Binance"), OrderMarketType::spot);
    // The group id differs from order to order, so only its prefix is checked, and then that the
    // main order's client id is built from the same group.
    const QString group = r.extra.value(QStringLiteral("binanceSpotOrderListGroupId")).toString();
    EXPECT_TRUE(group.startsWith(QLatin1String("jv_spot_tpsl_")));
    EXPECT_EQ(r.clientOrderId, group + QStringLiteral("_main"));
    EXPECT_EQ(r.extra.value(QStringLiteral("binanceSpotOrderListType")), Value(both ? "OTOCO" : "OTO"));
    EXPECT_EQ(r.extra.value(QStringLiteral("tp_trigger_price")), Value(110.0));
    // A stop loss left blank must leave its key out altogether, not send it with an empty value.
    EXPECT_EQ(r.extra.contains(QStringLiteral("sl_trigger_price")), both);
    EXPECT_EQ(r.price, 99.0);
    // The current price is 100, so this shows that a limit order takes its own price of 99 as the
    // reference.
    EXPECT_EQ(r.referencePrice, 99.0);
    EXPECT_EQ(r.mode, std::nullopt);
    // Only the first five keys and their order are fixed here; what follows them may differ with
    // the kind of order.
    EXPECT_EQ(extraKeys(r).mid(0, 5),
              (QStringList{"dataSource", "orderTypeKey", "triggerPriceType", "inputQuantity", "inputQuantityUnit"}));
  }
}

TEST_F(SpotSubmitTest, TpSlTravelsOnlyWhileTheSwitchIsOnEachExchangeItsOwnWay) {
  struct Case {
    const char* platform;
    const char* type;
    bool tpSl;
    // False means that both keys are absent, whether because the switch is off or because the
    // exchange, like HTX here, gets none even with it on.
    bool sent;        // tp/sl keys in the entry
    bool bybitTypes;  // "tp_order_type"/"sl_order_type"
  };
  // Binance appears only with the switch off, because with it on the order becomes an order list,
  // which has its own test.
  const std::vector<Case> cases{
      {"OKX", "LIMIT", true, true, false},
      {"OKX", "MARKET_STOP_LOSS", true, true, false},
      {"OKX", "MARKET_STOP_LOSS", false, false, false},  // typed values stay in the hidden inputs
      {"ByBit", "LIMIT", true, true, true},
      {"Bitget", "LIMIT", false, false, false},
      {"Binance", "LIMIT", false, false, false},
      {"HTX", "LIMIT", true, false, false},
  };
  for (const Case& test : cases) {
    const QString platform = QString::fromLatin1(test.platform);
    SCOPED_TRACE(std::string(test.platform) + " " + test.type + (test.tpSl ? " on" : " off"));
    alerts->shown.clear();
    for (const auto& a : adapters) a->requests.clear();
    CreateOrderController& c =
        form(platform, {.orderType = QString::fromLatin1(test.type), .quantity = QStringLiteral("1"),
                        .price = QStringLiteral("99"), .trigger = QStringLiteral("95"),
                        .takeProfit = QStringLiteral("120"), .stopLoss = QStringLiteral("80")});
    // The switch is set last, after the prices 120 and 80 are typed, so an "off" case proves that
    // filled inputs alone send nothing.
    c.tpSlEnabled().set(test.tpSl);
    submit(c);
    ASSERT_TRUE(alerts->shown.empty()) << testing::PrintToString(allMessages());
    const OrderRequest& r = sent(platform, OrderMarketType::spot);
    EXPECT_EQ(r.extra.contains(QStringLiteral("tp_trigger_price")), test.sent);
    EXPECT_EQ(r.extra.contains(QStringLiteral("sl_trigger_price")), test.sent);
    EXPECT_EQ(r.extra.contains(QStringLiteral("tp_order_type")), test.bybitTypes);
    // Neither an order list nor a client order id of its own belongs to these orders; both come
    // with the Binance list.
    EXPECT_FALSE(r.extra.contains(QStringLiteral("binanceSpotOrderListType")));
    EXPECT_EQ(r.clientOrderId, std::nullopt);
    // The trigger of 95 lies below the current price of 100 on a buy, and the order is then sent
    // with the take profit algo type although the form type is a stop loss.
    if (QString::fromLatin1(test.type) == QLatin1String("MARKET_STOP_LOSS")) {
      EXPECT_EQ(r.extra.value(QStringLiteral("okxOrderKind")), Value("TRIGGER"));
      EXPECT_EQ(r.extra.value(QStringLiteral("algoOrderType")), Value("TAKE_PROFIT_MARKET"));
    }
  }
}

TEST_F(SpotSubmitTest, ABinanceLegBelowTheStopMinimumNotionalIsRefusedBeforeSending) {
  // The order itself is worth 0.11 x 100 = 11 and passes the minimum of 10. At the take profit it
  // is worth 0.11 x 120 = 13.2, but at the stop loss only 0.11 x 80 = 8.8, so that leg stops the
  // whole order.
  const Value filters = Value::object({{QStringLiteral("NOTIONAL"), filter({{QStringLiteral("minNotional"), "10"}})}});
  CreateOrderController& c = form(QStringLiteral("Binance"),
                                  {.orderType = QStringLiteral("LIMIT"), .quantity = QStringLiteral("0.11"),
                                   .price = QStringLiteral("100"), .takeProfit = QStringLiteral("120"),
                                   .stopLoss = QStringLiteral("80"), .tpSl = true},
                                  0, QStringLiteral("BTC"), spotRow("Binance", filters));
  submit(c);
  const QString expected = QStringLiteral(
      "After stop loss is triggered, order value (8.8) is lower than minimum notional (10 USDT). Please increase "
      "quantity or adjust stop loss price");
  EXPECT_EQ(messages(AppAlertType::warning), texts(QStringList{expected})) << "the take profit's 13.2 passes";
  EXPECT_EQ(sentCount(), 0u);
}

TEST_F(SpotSubmitTest, AnAmountNeedsAPriceAndARefusalKeepsTheWindow) {
  loginOn(QStringLiteral("Bitget"));
  // The form has no current price here, so 50 USDT cannot be turned into a quantity of the base
  // coin and the order must stop at a warning.
  CreateOrderController& c = bind(spot(std::nullopt));
  fill(c, {.quantity = QStringLiteral("50"), .unit = QStringLiteral("USDT")});
  submit(c);
  EXPECT_EQ(messages(AppAlertType::warning), texts(QStringList{"current_price_unavailable_quote_amount_order"}));

  // The second half begins here, with a price present and the exchange refusing. The warning from
  // the first half must not count among its alerts.
  alerts->shown.clear();
  // The refusal carries an empty message, so the alert has to fall back to the general text that
  // asks to retry later.
  adapter(QStringLiteral("Bitget"), OrderMarketType::spot).answer =
      OrderResult::fail(QString(), QStringLiteral("Bitget"), QStringLiteral("x"));
  CreateOrderController& d = form(QStringLiteral("Bitget"), {.quantity = QStringLiteral("50")}, 0, QStringLiteral("USDT"));
  submit(d);
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::error);
  EXPECT_EQ(alerts->shown[0].alert.resolvedTitle(), "order_failed");
  EXPECT_EQ(alerts->shown[0].alert.message, tr(QStringLiteral("please_retry_later")));
  EXPECT_EQ(audio->errors, 1);
  // The window stays open and the typed 50 is kept, so the order can be sent again without filling
  // in the form anew.
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(d.quantityInput().text(), "50");
}

}  // namespace
}  // namespace kw::test
