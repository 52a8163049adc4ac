#include "pages/main/home/data_list/controller/futures_open_order_classifier.h"

#include "support/scoped_locale.h"
#include "futures_open_order_test_rows.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using C = FuturesOpenOrderClassifier;
using test::orderRow;
using test::rowList;

struct TypeCase {
  const char* name;
  Value row;
  int tab;
};

TEST(FuturesOpenOrderClassifierTest, EachExchangePutsItsOrdersIntoTheirSubTab) {
  test::ScopedLocale locale{kLocaleEnUs};
  const std::vector<TypeCase> cases = {
      {"binance limit", orderRow({{"platform", "BINANCE"}, {"type", "LIMIT"}}), 0},
      {"binance closing stop", orderRow({{"platform", " binance "}, {"type", "STOP_MARKET"}, {"closePosition", true}}), 1},
      {"binance opening stop", orderRow({{"platform", "BINANCE"}, {"type", "STOP_MARKET"}}), 2},
      {"binance text flag is no flag",
       orderRow({{"platform", "BINANCE"}, {"type", "STOP_MARKET"}, {"closePosition", "true"}}), 2},
      {"binance algo take profit stays conditional",
       orderRow({{"platform", "BINANCE"}, {"type", "TAKE_PROFIT_MARKET"}, {"isAlgo", true}, {"reduceOnly", true}}), 2},
      {"binance group with a limit member",
       orderRow({{"platform", "BINANCE"},
                 {"type", "STOP_MARKET"},
                 {"closePosition", true},
                 {"groupedOrders", rowList({orderRow({{"type", "TAKE_PROFIT_MARKET"}}), orderRow({{"type", "LIMIT"}})})}}),
       0},
      {"binance group of protective legs only",
       orderRow({{"platform", "BINANCE"},
                 {"type", "STOP_MARKET"},
                 {"closePosition", true},
                 {"groupedOrders",
                  rowList({orderRow({{"type", "TAKE_PROFIT_MARKET"}}), orderRow({{"type", "STOP_MARKET"}})})}}),
       1},
      {"okx limit with attached tp/sl",
       orderRow({{"platform", "OKX"},
                 {"type", "limit"},
                 {"ordType", "limit"},
                 {"attachAlgoOrds", rowList({orderRow({{"tpTriggerPx", "110"}, {"slTriggerPx", "90"}})})}}),
       0},
      {"okx conditional algo", orderRow({{"platform", "OKX"}, {"algoId", "a1"}, {"ordType", "conditional"}}), 1},
      {"okx trigger algo", orderRow({{"platform", "OKX"}, {"algoId", "a1"}, {"ordType", "trigger"}}), 2},
      {"okx explicit history tab wins",
       orderRow({{"platform", "OKX"}, {"algoId", "a1"}, {"ordType", "conditional"}, {"okxHistoryTypeTab", 2}}), 2},
      {"okx explicit tab out of range is ignored",
       orderRow({{"platform", "OKX"}, {"algoId", "a1"}, {"ordType", "conditional"}, {"okxOpenOrderTypeTab", "7"}}), 1},
      {"okx label names a take profit",
       orderRow({{"platform", "OKX"}, {"ordType", "limit"}, {"typeLabel", "Take profit"}}), 1},
      {"bitget position stop loss", orderRow({{"platform", "BITGET"}, {"isPlan", true}, {"planType", "pos_loss"}}), 1},
      {"bitget trailing plan", orderRow({{"platform", "BITGET"}, {"isPlan", true}, {"planType", "track"}}), 2},
      {"bitget plain order", orderRow({{"platform", "BITGET"}, {"planType", "pos_loss"}}), 0},
      {"bybit take profit, reduce only",
       orderRow({{"platform", "BYBIT"}, {"isPlan", true}, {"planType", "TakeProfit"}, {"reduceOnly", true}}), 1},
      {"bybit take profit, opening", orderRow({{"platform", "BYBIT"}, {"isPlan", true}, {"planType", "TakeProfit"}}), 2},
      {"htx tp/sl algo", orderRow({{"platform", "HTX"}, {"isAlgo", true}, {"algoSubType", "tpsl"}}), 1},
      {"htx trigger algo", orderRow({{"platform", "HTX"}, {"isAlgo", true}, {"stopPrice", "100"}}), 2},
      {"htx plain order with a trigger price", orderRow({{"platform", "HTX"}, {"stopPrice", "100"}}), 0},
      {"other platform stop", orderRow({{"platform", "KRAKEN"}, {"type", "STOP"}}), 1},
      {"other platform trigger", orderRow({{"platform", "KRAKEN"}, {"type", "TRIGGER_LIMIT"}}), 2},
      {"pending edit keeps its tab",
       orderRow({{"platform", "BINANCE"}, {"type", "LIMIT"}, {"isPendingModify", true}, {"pendingOpenOrderTypeTab", 1}}),
       1},
      {"pending edit with a bad tab is classified",
       orderRow({{"platform", "BINANCE"}, {"type", "LIMIT"}, {"isPendingModify", true}, {"pendingOpenOrderTypeTab", 5}}),
       0},
  };
  for (const TypeCase& c : cases) {
    EXPECT_EQ(C::resolveFuturesOpenOrderType(c.row), c.tab) << c.name;
  }
}

TEST(FuturesOpenOrderClassifierTest, LabelsAreReadInTheCurrentLanguage) {
  const Value takeProfit = orderRow({{"platform", "OKX"}, {"ordType", "limit"}, {"typeLabel", "止盈"}});
  const Value conditional = orderRow({{"platform", "OKX"}, {"ordType", "limit"}, {"typeLabel", "条件单"}});
  {
    test::ScopedLocale locale{kLocaleZhCn};
    EXPECT_EQ(C::resolveFuturesOpenOrderType(takeProfit), 1);
    EXPECT_EQ(C::resolveFuturesOpenOrderType(conditional), 2);
  }
  test::ScopedLocale locale{kLocaleEnUs};
  EXPECT_EQ(C::resolveFuturesOpenOrderType(takeProfit), 0);
  EXPECT_EQ(C::resolveFuturesOpenOrderType(conditional), 0);
}

TEST(FuturesOpenOrderClassifierTest, AnOkxOrderWithBothLegsShowsOneRowPerLegInTheTpSlTab) {
  test::ScopedLocale locale{kLocaleEnUs};
  const ValueList rows = {
      orderRow({{"platform", "OKX"},
                {"algoId", "77"},
                {"ordType", "conditional"},
                {"tpTriggerPx", "110"},
                {"slTriggerPx", "90"}}),
      orderRow({{"platform", "BINANCE"}, {"type", "STOP_MARKET"}, {"closePosition", true}, {"orderId", "5"}}),
      orderRow({{"platform", "OKX"}, {"orderId", "9"}, {"ordType", "limit"}}),
  };
  const ValueList tpSl = C::filterFuturesOpenOrdersByType(rows, 1);
  ASSERT_EQ(tpSl.size(), 3u);
  EXPECT_EQ(tpSl[0].value("okxTpSlSplitKey"), Value("77_tp"));
  EXPECT_EQ(tpSl[0].value("stopLossPrice"), Value(0.0));
  EXPECT_EQ(tpSl[0].value("stopPrice"), Value(110.0));
  EXPECT_EQ(tpSl[0].value("typeLabel"), Value("MarketTake profit"));
  EXPECT_EQ(tpSl[1].value("okxTpSlSplitKey"), Value("77_sl"));
  EXPECT_EQ(tpSl[1].value("takeProfitPrice"), Value(0.0));
  EXPECT_EQ(tpSl[1].value("stopLossPrice"), Value(90.0));
  EXPECT_EQ(tpSl[2].value("orderId"), Value("5"));
  // The service's row is left as it was.
  EXPECT_FALSE(rows[0].contains(QStringLiteral("okxTpSlSplitKey")));
  EXPECT_EQ(C::filterFuturesOpenOrdersByType(rows, 0).size(), 1u);
}

TEST(FuturesOpenOrderClassifierTest, TakeProfitAndStopLossPricesComeFromTheFirstKeyThatGivesOne) {
  struct Case {
    const char* name;
    Value row;
    double tp;
    double sl;
  };
  const std::vector<Case> cases = {
      {"row prices", orderRow({{"takeProfitPrice", "120"}, {"slTriggerPx", 80}}), 120, 80},
      {"zero row price falls through to the attached orders",
       orderRow({{"takeProfitPrice", 0},
                 {"attachAlgoOrds", rowList({Value("junk"), orderRow({{"tpOrdPx", "-1"}, {"tpTriggerPx", "65000"}}),
                                             orderRow({{"tpPx", "66000"}, {"slPx", "60000"}})})}}),
       66000, 60000},
      {"closing stop uses its trigger",
       orderRow({{"type", "STOP_MARKET"}, {"reduceOnly", "yes"}, {"stopPrice", "95"}}), 0, 95},
      {"opening stop has none", orderRow({{"type", "STOP_MARKET"}, {"stopPrice", "95"}}), 0, 0},
      {"client id suffix marks a take profit",
       orderRow({{"type", "TAKE_PROFIT"}, {"clientAlgoId", "x_TP "}, {"stopPrice", 130}}), 130, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(C::extractOrderTakeProfitPrice(c.row), c.tp) << c.name;
    EXPECT_EQ(C::extractOrderStopLossPrice(c.row), c.sl) << c.name;
  }
}

TEST(FuturesOpenOrderClassifierTest, TheCancelKeyNamesTheGroupElseTheFirstIdentity) {
  const std::vector<std::pair<Value, QString>> cases = {
      {orderRow({{"accountKey", " id:1 "}, {"symbol", "btcusdt"}, {"groupKey", "g1"}, {"orderId", "5"}}),
       "id:1|BTCUSDT|group:g1"},
      {orderRow({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}, {"orderId", " "}, {"clientOrderId", "c7"}}),
       "id:1|BTCUSDT|clientOrderId:c7"},
      {orderRow({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}, {"clientAlgoId", "ca"}}), "id:1|BTCUSDT|clientAlgoId:ca"},
      {orderRow({{"accountKey", "id:1"}, {"symbol", "BTCUSDT"}}), "id:1|BTCUSDT"},
  };
  for (const auto& [row, key] : cases) EXPECT_EQ(C::buildFuturesCancelKey(row), key);
}

}  // namespace
}  // namespace kw
