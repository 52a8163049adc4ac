#include "exchanges/binance/spot/binance_spot_order_lists.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/spot/binance_spot_order_test.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "services/transport/web_socket_service.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "support/binance/binance_imitation.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QRegularExpression>

#include <optional>
#include <vector>

namespace kw {
namespace {

using binance::planSpotOrderList;
using test::BinanceImitation;
using test::BinanceMarket;
using test::HttpAnswer;

OrderRequest limitOrder(OrderSide side, double quantity, double price,
                        std::initializer_list<std::pair<QString, Value>> extra = {}) {
  return OrderRequest{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                      .marketType = OrderMarketType::spot, .side = side, .type = OrderTypeKind::limit,
                      .quantity = quantity, .price = price, .extra = Value::object(extra)};
}

Value listOf(const char* kind, double tp, double sl) {
  ValueMap extra{{QStringLiteral("binanceSpotOrderListType"), QString::fromLatin1(kind)}};
  if (tp != 0) extra[QStringLiteral("tp_trigger_price")] = tp;
  if (sl != 0) extra[QStringLiteral("sl_trigger_price")] = sl;
  return Value(std::move(extra));
}

// "key=value" for each parameter, in the order the plan holds them.
QStringList pairs(const ValueMap& params) {
  QStringList out;
  for (const auto& [key, value] : params) out << key + u'=' + binance::valueText(value);
  return out;
}

TEST(BinanceSpotOrderListPlan, LegsFollowTheirPricesAndBothPricesAlwaysGoAsOtoco) {
  const QStringList buyOtoco{"pendingSide=SELL",
                             "pendingQuantity=2",
                             "pendingAboveType=TAKE_PROFIT",
                             "pendingAboveClientOrderId=g1_tp",
                             "pendingAboveStopPrice=110",
                             "pendingBelowType=STOP_LOSS",
                             "pendingBelowClientOrderId=g1_sl",
                             "pendingBelowStopPrice=95"};
  struct Case {
    const char* name;
    OrderSide side;
    const char* kind;
    double tp, sl;
    const char* sentKind;
    QStringList expected;  // besides the working order's parameters
  } cases[] = {
      {"otoco buy", OrderSide::buy, "OTOCO", 110, 95, "OTOCO", buyOtoco},
      {"otoco sell", OrderSide::sell, "otoco ", 90, 105, "OTOCO",
       {"pendingSide=BUY", "pendingQuantity=2", "pendingAboveType=STOP_LOSS", "pendingAboveClientOrderId=g1_sl",
        "pendingAboveStopPrice=105", "pendingBelowType=TAKE_PROFIT", "pendingBelowClientOrderId=g1_tp",
        "pendingBelowStopPrice=90"}},
      {"oto stop-loss only", OrderSide::buy, "OTO", 0, 95, "OTO",
       {"pendingType=STOP_LOSS", "pendingSide=SELL", "pendingClientOrderId=g1_sl", "pendingQuantity=2",
        "pendingStopPrice=95"}},
      {"oto take-profit only", OrderSide::sell, "oto", 90, 0, "OTO",
       {"pendingType=TAKE_PROFIT", "pendingSide=BUY", "pendingClientOrderId=g1_tp", "pendingQuantity=2",
        "pendingStopPrice=90"}},
      // An OTO would drop the stop-loss while the order reads as protected.
      {"oto with both prices", OrderSide::buy, "OTO", 110, 95, "OTOCO", buyOtoco},
      // A stop at the entry price is a break-even stop, not a take-profit.
      {"stop-loss at the working price", OrderSide::sell, "OTO", 0, 100, "OTO",
       {"pendingType=STOP_LOSS", "pendingSide=BUY", "pendingClientOrderId=g1_sl", "pendingQuantity=2",
        "pendingStopPrice=100"}},
  };
  for (const Case& c : cases) {
    OrderRequest request = limitOrder(c.side, 2, 100);
    request.extra = listOf(c.kind, c.tp, c.sl);
    const binance::SpotOrderListPlan plan = planSpotOrderList(request, std::nullopt, QStringLiteral("g1"), 1234);
    ASSERT_TRUE(plan.failure.isEmpty()) << c.name << ' ' << plan.failure.toStdString();
    EXPECT_EQ(plan.kind, QLatin1String(c.sentKind)) << c.name;
    QStringList expected{"symbol=BTCUSDT",
                         "listClientOrderId=g1_list",
                         "newOrderRespType=RESULT",
                         "workingType=LIMIT",
                         c.side == OrderSide::buy ? "workingSide=BUY" : "workingSide=SELL",
                         "workingClientOrderId=g1_main",
                         "workingPrice=100",
                         "workingQuantity=2",
                         "workingTimeInForce=GTC",
                         "timestamp=1234",
                         "recvWindow=60000"};
    expected << c.expected;
    EXPECT_EQ(pairs(plan.params), expected) << c.name;
  }
}

TEST(BinanceSpotOrderListPlan, ListsThatCannotBeSentAsAskedAreRefused) {
  test::ScopedLocale locale{kLocaleEnUs};
  const auto wrongSide = [](const char* key, const char* price) {
    return tr(QString::fromLatin1(key),
              {{QStringLiteral("price"), QString::fromLatin1(price)}, {QStringLiteral("workingPrice"), "100"}});
  };
  struct Case {
    const char* name;
    OrderRequest request;
    QString failure;
  } cases[] = {
      {"take-profit below a buy", limitOrder(OrderSide::buy, 1, 100, {{"binanceSpotOrderListType", "OTO"},
                                                                      {"tp_trigger_price", 95}}),
       wrongSide("binance_order_list_take_profit_wrong_side", "95")},
      {"take-profit at a buy's price", limitOrder(OrderSide::buy, 1, 100, {{"binanceSpotOrderListType", "OTO"},
                                                                           {"tp_trigger_price", 100}}),
       wrongSide("binance_order_list_take_profit_wrong_side", "100")},
      {"stop-loss below a sell", limitOrder(OrderSide::sell, 1, 100, {{"binanceSpotOrderListType", "OTOCO"},
                                                                      {"tp_trigger_price", 90},
                                                                      {"sl_trigger_price", 99.5}}),
       wrongSide("binance_order_list_stop_loss_wrong_side", "99.5")},
      {"prices swapped", limitOrder(OrderSide::buy, 1, 100, {{"binanceSpotOrderListType", "OTOCO"},
                                                             {"tp_trigger_price", 95},
                                                             {"sl_trigger_price", 110}}),
       wrongSide("binance_order_list_take_profit_wrong_side", "95")},
      {"otoco with one price", limitOrder(OrderSide::buy, 1, 100, {{"binanceSpotOrderListType", "OTOCO"},
                                                                   {"tp_trigger_price", 110}}),
       tr(QStringLiteral("binance_otoco_needs_both_prices"))},
      {"oto without prices", limitOrder(OrderSide::buy, 1, 100, {{"binanceSpotOrderListType", "OTO"},
                                                                 {"tp_trigger_price", "0"},
                                                                 {"sl_trigger_price", "abc"}}),
       tr(QStringLiteral("binance_oto_needs_one_price"))},
      {"an infinite leg", limitOrder(OrderSide::buy, 1, 100, {{"binanceSpotOrderListType", "OTO"},
                                                              {"tp_trigger_price", "Infinity"},
                                                              {"sl_trigger_price", 95}}),
       tr(QStringLiteral("binance_order_number_not_finite"))},
      {"no working price", limitOrder(OrderSide::buy, 1, 0, {{"binanceSpotOrderListType", "OTO"},
                                                             {"sl_trigger_price", 95}}),
       tr(QStringLiteral("binance_order_list_working_price_invalid"))},
      {"a quantity below the step", limitOrder(OrderSide::buy, 0.00001, 100, {{"binanceSpotOrderListType", "OTO"},
                                                                              {"sl_trigger_price", 95}}),
       tr(QStringLiteral("binance_order_list_quantity_invalid"))},
  };
  for (const Case& c : cases) {
    const binance::SpotOrderListPlan plan = planSpotOrderList(c.request, std::nullopt, QStringLiteral("g"), 1);
    EXPECT_EQ(plan.failure, c.failure) << c.name;
    EXPECT_TRUE(plan.params.empty()) << c.name;
  }
}

TEST(BinanceSpotOrderListPlan, AQuoteAmountBecomesTheFlooredBaseQuantityTheRowShows) {
  binance::BinanceSpotSymbolMeta meta;
  meta.quantityStep = meta.marketStep = 0.01;
  meta.tickSize = 0.1;
  struct Case {
    double amount, price;
    const char *quantity, *workingPrice;
    double rowQty, rowQuote;
  } cases[] = {
      {1000, 50, "20", "50", 20, 1000},
      {1000, 30.04, "33.33", "30", 33.33, 33.33 * 30},
  };
  for (const Case& c : cases) {
    OrderRequest request = limitOrder(OrderSide::buy, c.amount, c.price, {{"binanceSpotOrderListType", "OTO"},
                                                                          {"sl_trigger_price", 25}});
    request.quantityUnit = OrderQuantityUnit::quote;
    const binance::SpotOrderListPlan plan = planSpotOrderList(request, meta, QStringLiteral("q"), 1);
    ASSERT_TRUE(plan.failure.isEmpty()) << plan.failure.toStdString();
    EXPECT_EQ(plan.params.at(QStringLiteral("workingQuantity")), Value(QString::fromLatin1(c.quantity)));
    EXPECT_EQ(plan.params.at(QStringLiteral("workingPrice")), Value(QString::fromLatin1(c.workingPrice)));
    const Value row = binance::buildBinanceSpotOptimisticOpenOrder(QStringLiteral("a"), plan.request,
                                                                   Value::object({{"orderListId", 3}}));
    EXPECT_EQ(row.value(QStringLiteral("quantityUnit")), Value("base"));
    EXPECT_DOUBLE_EQ(row.value(QStringLiteral("qty")).toDouble(), c.rowQty);
    EXPECT_DOUBLE_EQ(row.value(QStringLiteral("quoteQty")).toDouble(), c.rowQuote);
  }
}

// Both spellings of the leg prices are read once, the same way, by the plan
// and by the row built from what the plan sent.
TEST(BinanceSpotOrderListPlan, TheRowShowsTheLegsTheListSent) {
  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time;
  struct Case {
    const char* name;
    Value extra;
    const char* kind;
    double rowTp, rowSl;
  } cases[] = {
      {"camel case",
       Value::object({{"binanceSpotOrderListType", "OTOCO"}, {"tpTriggerPrice", "110"}, {"slTriggerPrice", 95}}),
       "OTOCO", 110, 95},
      {"a take-profit that cannot go, its other spelling unsent",
       Value::object({{"binanceSpotOrderListType", "OTO"},
                      {"tp_trigger_price", -1},
                      {"tpTriggerPrice", 120},
                      {"sl_trigger_price", 95}}),
       "OTO", 0, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderRequest request = limitOrder(OrderSide::buy, 1, 100);
    request.extra = c.extra;
    const binance::SpotOrderListPlan plan = planSpotOrderList(request, std::nullopt, QStringLiteral("g"), 1);
    ASSERT_TRUE(plan.failure.isEmpty()) << plan.failure.toStdString();
    EXPECT_EQ(plan.kind, QString::fromLatin1(c.kind));
    const Value row = binance::buildBinanceSpotOptimisticOpenOrder(QStringLiteral("a"), plan.request,
                                                                   Value::object({{"orderListId", 3}}));
    EXPECT_EQ(row.value(QStringLiteral("takeProfitPrice")), Value(c.rowTp));
    EXPECT_EQ(row.value(QStringLiteral("stopLossPrice")), Value(c.rowSl));
    const auto sent = [&](const char* key) {
      const auto it = plan.params.find(QString::fromLatin1(key));
      return it == plan.params.end() ? QString() : binance::valueText(it->second);
    };
    if (plan.kind == QLatin1String("OTOCO")) {
      EXPECT_EQ(sent("pendingAboveStopPrice"), QStringLiteral("110"));
      EXPECT_EQ(sent("pendingBelowStopPrice"), QStringLiteral("95"));
    } else {
      EXPECT_EQ(sent("pendingType"), QStringLiteral("STOP_LOSS"));
      EXPECT_EQ(sent("pendingStopPrice"), QStringLiteral("95"));
    }
  }
}

TEST(BinanceSpotOrderListPlan, GroupIdsAreCleanedAndKeepEveryListIdWithinThirtySixCharacters) {
  ScopedManualTime time;
  struct Case {
    const char* name;
    Value extra;
    std::optional<QString> clientOrderId;
    const char* pattern;
  } cases[] = {
      {"letters only", Value::object({{"binanceSpotOrderListGroupId", "ab cd!"}}), QStringLiteral("ignored"),
       "^abcd$"},
      {"thirty-one kept", Value::object({{"binanceSpotOrderListGroupId", QString(31, u'x')}}), {}, "^x{31}$"},
      {"longer shortened", Value::object({{"binanceSpotOrderListGroupId", QString(32, u'y')}}), {},
       "^y{20}-[0-9a-z]{10}$"},
      {"the client id", Value::map(), QStringLiteral("my-list_1"), "^my-list_1$"},
      {"nothing given", Value::map(), {}, "^jv_binance_spot_orde-[0-9a-z]{10}$"},
      // The key holds a value, even blank: the client id is not used.
      {"blank group id", Value::object({{"binanceSpotOrderListGroupId", " "}}), QStringLiteral("cid"),
       "^jv_binance_spot_orde-[0-9a-z]{10}$"},
      {"nothing left", Value::object({{"binanceSpotOrderListGroupId", "#!"}}), {}, "^bsl[0-9]+$"},
  };
  for (const Case& c : cases) {
    OrderRequest request = limitOrder(OrderSide::buy, 1, 100);
    request.extra = c.extra;
    request.clientOrderId = c.clientOrderId;
    const QString group = binance::resolveSpotOrderListGroupId(request);
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(group).hasMatch())
        << c.name << ' ' << group.toStdString();
    EXPECT_LE(group.size() + 5, 36) << c.name;
  }
}

// Rows from the request and the exchange's answer, keyed as the order
// service's spot open orders.
TEST(BinanceSpotOptimisticRow, RowsIdentifyTheOrderAndItsList) {
  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time;
  const Value socketReply = Value::object(
      {{"id", "r1"},
       {"status", 200},
       {"result", Value::object({{"orderId", 5}, {"clientOrderId", "c1"}, {"orderListId", -1}, {"transactTime", 123}})}});
  ValueList reports{Value::object({{"orderId", 11}, {"clientOrderId", "g_sl"}, {"type", "STOP_LOSS"}}),
                    Value::object({{"orderId", 10}, {"clientOrderId", "g_main"}, {"type", "LIMIT"}})};
  const Value listAnswer = Value::object({{"orderListId", 4},
                                          {"listClientOrderId", "g_list"},
                                          {"transactionTime", 456},
                                          {"orders", Value::list()},
                                          {"orderReports", Value(reports)}});
  OrderRequest limit = limitOrder(OrderSide::buy, 2, 100);
  limit.clientOrderId = QStringLiteral("c1");
  OrderRequest list = limitOrder(OrderSide::buy, 2, 100, {{"binanceSpotOrderListType", "OTO"}, {"sl_trigger_price", 95}});
  OrderRequest stopMarket = limitOrder(OrderSide::sell, 1, 0);
  stopMarket.type = OrderTypeKind::marketStopLoss;
  stopMarket.price.reset();
  stopMarket.triggerPrice = 90;
  stopMarket.referencePrice = 100;
  OrderRequest kept = limit.copyWith({.extra = Value::object({{"preserveTradeLineGroupKey", " line:7 "}})});
  OrderRequest limitWithTp = limit.copyWith({.extra = Value::object({{"tpTriggerPrice", "120"}})});
  OrderRequest stopLimitWithSl = limitWithTp.copyWith({.type = OrderTypeKind::limitStopLoss, .triggerPrice = 99});
  OrderRequest anonymous = limitOrder(OrderSide::buy, 1, 100);

  struct Case {
    const char* name;
    OrderRequest request;
    Value answer;
    std::vector<std::pair<const char*, Value>> expected;
    std::vector<const char*> absent;
  } cases[] = {
      {"a single limit order", limit, socketReply,
       {{"orderId", "5"}, {"clientOrderId", "c1"}, {"groupKey", "c1"}, {"type", "LIMIT"}, {"typeLabel", "Limit"},
        {"statusLabel", "New"}, {"price", 100.0}, {"qty", 2.0}, {"quoteQty", 200.0}, {"time", 123},
        {"isPlan", false}, {"status", "NEW"}, {"timeInForce", "GTC"}, {"__localOptimisticSubmit", true}},
       {"orderListId", "listClientOrderId", "isGrouped", "groupedOrders"}},
      {"an order list", list, listAnswer,
       {{"orderId", "10"}, {"clientOrderId", "g_main"}, {"orderListId", "4"}, {"listClientOrderId", "g_list"},
        {"groupKey", "binance:spot:list:4"}, {"isGrouped", true}, {"binanceSpotOrderList", true},
        {"groupedOrderCount", 2}, {"groupedOrders", Value(reports)}, {"typeLabel", "Limit"}, {"time", 456},
        {"stopLossPrice", 95.0}, {"sl", 95.0}, {"takeProfitPrice", 0.0}},
       {}},
      {"a stop at market", stopMarket, Value::object({{"orderId", 7}}),
       {{"orderId", "7"}, {"type", "STOP_LOSS"}, {"price", 0.0}, {"stopPrice", 90.0}, {"triggerPrice", 90.0},
        {"isPlan", true}, {"isAlgo", true}, {"statusLabel", "Waiting trigger"}, {"groupKey", "7"},
        {"quoteQty", 90.0}, {"time", 1'700'000'000'000}},
       {"clientOrderId"}},
      {"a kept trade-line group", kept, socketReply, {{"groupKey", " line:7 "}}, {}},
      // A single spot order sends no take-profit: a plain limit is labelled
      // by its own type and shows none.
      {"a limit with a take-profit", limitWithTp, socketReply,
       {{"typeLabel", "Limit"}, {"takeProfitPrice", 0.0}, {"tp", 0.0}}, {}},
      {"a stop-limit with a take-profit", stopLimitWithSl, socketReply,
       {{"typeLabel", "Limit TP/SL"}, {"type", "STOP_LOSS_LIMIT"}, {"price", 100.0}, {"stopPrice", 99.0}}, {}},
      {"nothing to identify it", anonymous, Value::object({{"status", "NEW"}}), {}, {"accountKey"}},
  };
  for (const Case& c : cases) {
    const Value row = binance::buildBinanceSpotOptimisticOpenOrder(QStringLiteral(" acct "), c.request, c.answer);
    for (const auto& [key, value] : c.expected) {
      EXPECT_EQ(row.value(QString::fromLatin1(key)), value) << c.name << ' ' << key << ' '
                                                            << row.value(QString::fromLatin1(key)).debugString().toStdString();
    }
    for (const char* key : c.absent) EXPECT_FALSE(row.contains(QString::fromLatin1(key))) << c.name << ' ' << key;
    if (!c.expected.empty()) {
      EXPECT_EQ(row.value(QStringLiteral("accountKey")), Value("acct")) << c.name;
    }
  }
}

// The adapter's rows go to a recorder instead of the order service.
class BinanceSpotOrderListTest : public test::BinanceSpotOrderTest {
 protected:
  void SetUp() override {
    BinanceSpotOrderTest::SetUp();
    adapter.setOptimisticRowSink([this](const QString& key, const Value& row) { rows.push_back({key, row}); });
  }
  QStringList listPaths() const {
    QStringList out;
    for (const auto& call : binance.signedCalls())
      if (call.path.startsWith(QLatin1String("/api/v3/orderList"))) out << call.path + (call.verified ? "" : " unsigned");
    return out;
  }

  std::vector<std::pair<QString, Value>> rows;
};

TEST_F(BinanceSpotOrderListTest, ListsReachTheExchangeSignedAndShowAsOneGroupedRow) {
  struct Case {
    const char* name;
    OrderRequest request;
    const char* path;
    QStringList legs;  // type, client id and stop price of each order the exchange holds
  } cases[] = {
      {"otoco", limitOrder(OrderSide::buy, 1, 100, {{"binanceSpotOrderListType", "OTOCO"},
                                                    {"binanceSpotOrderListGroupId", "grp one"},
                                                    {"tp_trigger_price", 110},
                                                    {"sl_trigger_price", 95}}),
       "/api/v3/orderList/otoco", {"LIMIT grpone_main ", "TAKE_PROFIT grpone_tp 110", "STOP_LOSS grpone_sl 95"}},
      {"oto with both prices", limitOrder(OrderSide::sell, 1, 100, {{"binanceSpotOrderListType", "OTO"},
                                                                    {"binanceSpotOrderListGroupId", "grp2"},
                                                                    {"tp_trigger_price", 90},
                                                                    {"sl_trigger_price", 105}}),
       "/api/v3/orderList/otoco", {"LIMIT grp2_main ", "STOP_LOSS grp2_sl 105", "TAKE_PROFIT grp2_tp 90"}},
      {"oto", limitOrder(OrderSide::buy, 1, 100, {{"binanceSpotOrderListType", "oto"},
                                                  {"binanceSpotOrderListGroupId", "grp3"},
                                                  {"sl_trigger_price", 95}}),
       "/api/v3/orderList/oto", {"LIMIT grp3_main ", "STOP_LOSS grp3_sl 95"}},
  };
  for (const Case& c : cases) {
    const qsizetype before = book().size();
    rows.clear();
    const OrderResult result = submit(c.request);
    ASSERT_TRUE(result.success) << c.name << ' ' << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(listPaths().back(), QLatin1String(c.path)) << c.name;
    QStringList held;
    for (const test::BinanceOrder& order : book().mid(before)) {
      held << order.type + u' ' + order.clientOrderId + u' ' + order.stopPrice;
    }
    EXPECT_EQ(held, c.legs) << c.name;
    ASSERT_EQ(rows.size(), 1u) << c.name;
    const Value& row = rows.front().second;
    const QString group = c.legs.front().section(u' ', 1, 1).chopped(5);
    EXPECT_EQ(rows.front().first, QStringLiteral("acct-1"));
    // The exchange's list id names the group once it is known.
    const Value listId = row.value(QStringLiteral("orderListId"));
    const QString listIdText = listId.isString() ? listId.toString() : QString::number(listId.toInt());
    EXPECT_FALSE(listIdText.isEmpty() || listIdText == u"-1") << c.name;
    EXPECT_EQ(row.value(QStringLiteral("groupKey")), Value(QStringLiteral("binance:spot:list:") + listIdText));
    EXPECT_EQ(row.value(QStringLiteral("listClientOrderId")), Value(group + "_list"));
    EXPECT_EQ(row.value(QStringLiteral("clientOrderId")), Value(group + "_main"));
    EXPECT_EQ(row.value(QStringLiteral("groupedOrderCount")), Value(qint64(c.legs.size())));
  }
  // No socket and no second attempt: one signed POST per list.
  EXPECT_EQ(listPaths().size(), 3);
  EXPECT_EQ(binance.sockets().received().size(), 0);
}

TEST_F(BinanceSpotOrderListTest, RefusedOrFailedListsRegisterNoRowAndAreNeverResent) {
  const QString oto = QStringLiteral("/api/v3/orderList/oto");
  struct Case {
    const char* name;
    Value extra;
    std::optional<HttpAnswer> answer;
    QString message;
    int posts;
  } cases[] = {
      {"wrong side", Value::object({{"binanceSpotOrderListType", "OTO"}, {"tp_trigger_price", 95}}), {},
       tr(QStringLiteral("binance_order_list_take_profit_wrong_side"), {{"price", "95"}, {"workingPrice", "100"}}), 0},
      {"unknown kind", Value::object({{"binanceSpotOrderListType", "OCO"}, {"tp_trigger_price", 110}}), {},
       tr(QStringLiteral("binance_order_value_invalid"), {{"field", "binanceSpotOrderListType"},
                                                           {"value", "OCO"},
                                                           {"allowed", "OTO, OTOCO"}}),
       0},
      {"exchange refusal", Value::object({{"binanceSpotOrderListType", "OTO"}, {"sl_trigger_price", 95}}),
       BinanceImitation::error(400, -2010, QStringLiteral("Account has insufficient balance for requested action.")),
       QStringLiteral("Binance error: -2010 Account has insufficient balance for requested action."), 1},
      {"rate limit", Value::object({{"binanceSpotOrderListType", "OTO"}, {"sl_trigger_price", 95}}),
       BinanceImitation::tooManyRequests(),
       tr(QStringLiteral("binance_order_retry_after"), {{"statusCode", "429"}, {"seconds", "60"}}), 1},
      // The list may exist: its working order is looked up, not sent again.
      {"server fault", Value::object({{"binanceSpotOrderListType", "OTO"},
                                      {"binanceSpotOrderListGroupId", "lost"},
                                      {"sl_trigger_price", 95}}),
       HttpAnswer::of(503),
       tr(QStringLiteral("binance_order_unconfirmed_not_resent"), {{"clientOrderId", "lost_main"}}), 1},
  };
  for (const Case& c : cases) {
    const qsizetype posts = listPaths().size();
    if (c.answer) binance.answerSigned("POST", oto, {*c.answer});
    OrderRequest request = limitOrder(OrderSide::buy, 1, 100);
    request.extra = c.extra;
    const OrderResult result = submit(request);
    EXPECT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
    EXPECT_EQ(listPaths().size() - posts, c.posts) << c.name;
    // A rate limit holds the base: the next case starts once it is over.
    time.advance(BinanceService::kDefaultRetryAfterMs);
  }
  EXPECT_TRUE(book().isEmpty());
  EXPECT_TRUE(rows.empty());
}

// Every spot placement that succeeded shows at once; market orders and
// those that ask not to never do.
TEST_F(BinanceSpotOrderListTest, SinglePlacementsRegisterTheirRowOnEveryRoad) {
  OrderRequest onSocket = limitOrder(OrderSide::buy, 1, 100);
  onSocket.clientOrderId = QStringLiteral("sock-1");
  OrderRequest market = onSocket.copyWith({.type = OrderTypeKind::market, .clientOrderId = QStringLiteral("mkt-1")});
  OrderRequest skipped = onSocket.copyWith(
      {.clientOrderId = QStringLiteral("skip-1"), .extra = Value::object({{"skipOptimisticOpenOrderSubmit", true}})});
  OrderRequest stop = onSocket.copyWith(
      {.type = OrderTypeKind::marketStopLoss, .referencePrice = 100, .triggerPrice = 90, .clientOrderId = QStringLiteral("stop-1")});
  struct Case {
    OrderRequest request;
    bool overRest;
    const char* expectedClientId;  // "" when no row
  } cases[] = {
      // First, before any order socket is open: the frame is never sent.
      {onSocket.copyWith({.clientOrderId = QStringLiteral("rest-1")}), true, "rest-1"},
      {onSocket, false, "sock-1"},
      {market, false, ""},
      {skipped, false, ""},
      {stop, false, "stop-1"},
  };
  for (const Case& c : cases) {
    rows.clear();
    if (c.overRest) withoutSocket();
    const int restPosts = signedCallsTo("POST", QStringLiteral("/api/v3/order"));
    const OrderResult result = c.overRest ? submit(c.request) : submitOnSocket(c.request);
    ASSERT_TRUE(result.success) << c.expectedClientId << ' ' << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(signedCallsTo("POST", QStringLiteral("/api/v3/order")) - restPosts, c.overRest ? 1 : 0);
    if (c.overRest) {
      socketEnv.reset();
      socketEnv.emplace("KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS",
                        binance.orderSocketUrl(BinanceMarket::Spot).toString().toLatin1());
    }
    if (!*c.expectedClientId) {
      EXPECT_TRUE(rows.empty()) << c.request.clientOrderId->toStdString();
      continue;
    }
    ASSERT_EQ(rows.size(), 1u) << c.expectedClientId;
    const Value& row = rows.front().second;
    EXPECT_EQ(row.value(QStringLiteral("clientOrderId")), Value(QString::fromLatin1(c.expectedClientId)));
    EXPECT_EQ(row.value(QStringLiteral("groupKey")), Value(QString::fromLatin1(c.expectedClientId)));
    EXPECT_FALSE(row.contains(QStringLiteral("isGrouped")));
    EXPECT_FALSE(row.value(QStringLiteral("orderId")).toString().isEmpty());
  }
  EXPECT_EQ(book().size(), 5);
}

}  // namespace
}  // namespace kw
