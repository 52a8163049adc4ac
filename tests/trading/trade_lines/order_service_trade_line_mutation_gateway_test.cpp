#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"

#include "services/platform/rows/trade_line_rule_support.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

// Routes that record what reached them and scribble on the row they got.
struct Recorder {
  QStringList calls;
  std::vector<Value> rows;
  std::vector<std::pair<std::optional<double>, std::optional<double>>> prices;  // stop-loss, take-profit
  OrderResult answer = OrderResult::ok(QStringLiteral("OKX"), std::nullopt, QStringLiteral("r-1"));

  QCoro::Task<OrderResult> take(QString call, Value order) {
    calls << call;
    order.insert("touched", true);
    rows.push_back(order);
    OrderResult reply = answer;
    co_return reply;
  }
  OrderServiceTradeLineMutationGateway gateway() {
    OrderServiceTradeLineMutationGateway::Routes routes;
    routes.cancelFuturesOrder = [this](QString key, Value order) { return take("futures:" + key, order); };
    routes.cancelSpotOrder = [this](QString key, Value order) { return take("spot:" + key, order); };
    routes.modifyLimitOrderPrice = [this](QString key, bool futures, Value order, double price) {
      return take(QStringLiteral("limit:%1:%2:%3").arg(key).arg(futures).arg(price), order);
    };
    routes.modifyTpSlPrice = [this](QString key, bool futures, bool isPosition, bool isTp, Value r, double price) {
      return take(QStringLiteral("tpsl:%1:%2:%3:%4:%5").arg(key).arg(futures).arg(isPosition).arg(isTp).arg(price), r);
    };
    routes.updateBinanceSpotOpenOrderTpSl = [this](QString key, Value order, QString symbol, std::optional<double> sl,
                                                   std::optional<double> tp) {
      prices.emplace_back(sl, tp);
      return take("binance:" + key + ":" + symbol, order);
    };
    routes.updateOkxSpotOpenOrderTpSl = [this](QString key, Value order, QString symbol, std::optional<double> sl,
                                               std::optional<double> tp) {
      prices.emplace_back(sl, tp);
      return take("okx:" + key + ":" + symbol, order);
    };
    return OrderServiceTradeLineMutationGateway(std::move(routes));
  }
};

TEST(TradeLineMutationGatewayTest, CancelsGoToTheirMarketWithACopyAndBybitSpotLegsAlone) {
  const struct {
    const char* name;
    Value line;
    bool futures;
    const char* call;
    bool disableGrouped;
  } cases[] = {
      {"a Bybit spot TP/SL leg", row({{"platform", " bybit "}, {"isTpSl", true}}), false, "spot:A", true},
      {"the flag as text", row({{"platform", "ByBit"}, {"isTpSl", "true"}}), false, "spot:A", true},
      {"the same leg on a futures chart", row({{"platform", "ByBit"}, {"isTpSl", true}}), true, "futures:A", false},
      {"a Bybit spot main order", row({{"platform", "ByBit"}}), false, "spot:A", false},
      {"another exchange's leg", row({{"platform", "OKX"}, {"isTpSl", true}}), false, "spot:A", false},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    auto gateway = recorder.gateway();
    const TradeLineEntity line = TradeLineEntity::fromRaw(c.line);
    const OrderResult result = test::awaitSync(gateway.cancelOpenOrder("A", c.futures, line));
    EXPECT_EQ(result, recorder.answer) << c.name;
    EXPECT_EQ(recorder.calls, QStringList{QString::fromLatin1(c.call)}) << c.name;
    EXPECT_EQ(recorder.rows.at(0).value("disableGroupedCancel").isBool(), c.disableGrouped) << c.name;
    // What the order service changed never reaches the line, nor the source row.
    EXPECT_FALSE(line.row.contains("touched")) << c.name;
    EXPECT_FALSE(line.row.contains("disableGroupedCancel")) << c.name;
    EXPECT_FALSE(c.line.contains("touched")) << c.name;
  }
}

TEST(TradeLineMutationGatewayTest, ClearingALegNamesWhatRemains) {
  const Value binanceList = row({{"platform", "Binance"}, {"takeProfitPrice", "105"}, {"stopLossPrice", 95}});
  const Value okxOrder = row({{"platform", "OKX"}, {"attachAlgoOrds", Value(ValueList{row({{"tpTriggerPx", "105"}, {"slTriggerPx", "95"}})})}});
  using Prices = std::pair<std::optional<double>, std::optional<double>>;
  const struct {
    const char* name;
    bool okx;
    bool isTakeProfit;
    Value line;
    Prices sent;  // stop-loss, take-profit
  } cases[] = {
      {"Binance: clearing the SL keeps the TP", false, false, binanceList, {0.0, 105.0}},
      {"Binance: clearing the TP keeps the SL", false, true, binanceList, {95.0, 0.0}},
      {"Binance: an attached-only TP is still found", false, false, okxOrder, {0.0, 105.0}},
      {"Binance: no other leg sends 0 for both", false, true, row({{"platform", "Binance"}}), {0.0, 0.0}},
      {"OKX: clearing the TP leaves the SL unnamed", true, true, okxOrder, {std::nullopt, 0.0}},
      {"OKX: clearing the SL leaves the TP unnamed", true, false, okxOrder, {0.0, std::nullopt}},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    auto gateway = recorder.gateway();
    const TradeLineEntity line = TradeLineEntity::fromRaw(c.line);
    const OrderResult result = c.okx ? test::awaitSync(gateway.clearOkxSpotOpenOrderTpSl("A", c.isTakeProfit, line, "BTCUSDT"))
                                     : test::awaitSync(gateway.clearBinanceSpotOpenOrderTpSl("A", c.isTakeProfit, line, "BTCUSDT"));
    EXPECT_TRUE(result.success) << c.name;
    EXPECT_EQ(recorder.calls, QStringList{(c.okx ? "okx:A:BTCUSDT" : "binance:A:BTCUSDT")}) << c.name;
    EXPECT_EQ(recorder.prices.at(0), c.sent) << c.name;
    EXPECT_FALSE(line.row.contains("touched")) << c.name;
  }
}

TEST(TradeLineMutationGatewayTest, ModifiesForwardTheTargetsAccountAndKind) {
  Recorder recorder;
  auto gateway = recorder.gateway();
  const TradeLineEntity position = TradeLineEntity::fromRaw(row({{"accountKey", " id:1 "}, {"symbol", "BTCUSDT"}}));
  test::awaitSync(gateway.modifyTpSlPrice(true, true, TradeLineResolvedTarget::position(position), 105));
  test::awaitSync(gateway.modifyTpSlPrice(false, false, TradeLineResolvedTarget::openOrder(position), 95));
  test::awaitSync(gateway.modifyLimitOrderPrice("B", true, position, 101.5));
  EXPECT_EQ(recorder.calls, (QStringList{"tpsl:id:1:1:1:1:105", "tpsl:id:1:0:0:0:95", "limit:B:1:101.5"}));
  EXPECT_FALSE(position.row.contains("touched"));
}

TEST(TradeLineMutationGatewayTest, UnwiredRoutesAnswerNotAvailable) {
  test::ScopedLocale locale{kLocaleEnUs};
  OrderServiceTradeLineMutationGateway gateway;
  const TradeLineEntity line = TradeLineEntity::fromRaw(row({{"platform", "Binance "}, {"accountKey", "A"}}));
  const std::vector<OrderResult> results{
      test::awaitSync(gateway.cancelOpenOrder("A", true, line)),
      test::awaitSync(gateway.cancelOpenOrder("A", false, line)),
      test::awaitSync(gateway.modifyLimitOrderPrice("A", true, line, 1)),
      test::awaitSync(gateway.modifyTpSlPrice(true, true, TradeLineResolvedTarget::position(line), 1)),
      test::awaitSync(gateway.clearBinanceSpotOpenOrderTpSl("A", true, line, "BTCUSDT")),
      test::awaitSync(gateway.clearOkxSpotOpenOrderTpSl("A", true, line, "BTCUSDT")),
  };
  for (const OrderResult& result : results) {
    EXPECT_EQ(result, OrderResult::fail("Changing orders from chart lines is not available yet", "Binance",
                                        "trade-line-mutation-unavailable"));
  }
}

// The start-up routes: all wired, each looking the order service up when
// called, so none answers while none is registered.
TEST(TradeLineMutationGatewayTest, TheOrderServiceRoutesFindNoServiceWhenNoneIsRegistered) {
  test::ScopedLocale locale{kLocaleEnUs};
  ServiceRegistry::instance().reset();
  const OrderServiceTradeLineMutationGateway::Routes routes = OrderServiceTradeLineMutationGateway::orderServiceRoutes();
  EXPECT_TRUE(routes.updateOkxSpotOpenOrderTpSl);
  OrderServiceTradeLineMutationGateway gateway(routes);
  const TradeLineEntity line = TradeLineEntity::fromRaw(row({{"platform", "Binance"}, {"accountKey", "A"}}));
  const std::vector<OrderResult> results{
      test::awaitSync(gateway.cancelOpenOrder("A", true, line)),
      test::awaitSync(gateway.cancelOpenOrder("A", false, line)),
      test::awaitSync(gateway.modifyLimitOrderPrice("A", true, line, 1)),
      test::awaitSync(gateway.modifyTpSlPrice(true, true, TradeLineResolvedTarget::position(line), 1)),
      test::awaitSync(gateway.clearBinanceSpotOpenOrderTpSl("A", true, line, "BTCUSDT")),
      test::awaitSync(gateway.clearOkxSpotOpenOrderTpSl("A", true, line, "BTC-USDT")),
  };
  for (const OrderResult& result : results) {
    EXPECT_EQ(result, OrderResult::fail("Changing orders from chart lines is not available yet", "",
                                        "trade-line-mutation-unavailable"));
  }
}

TEST(TradeLineRuleSupportTest, TakeProfitAndStopLossPrices) {
  const struct {
    const char* name;
    Value row;
    double tp, sl;
  } cases[] = {
      {"own keys, texts read", row({{"tpOrdPx", "0"}, {"tp", "110"}, {"slTriggerPx", 90}}), 110, 90},
      {"0 is no price", row({{"takeProfitPrice", 0}, {"stopLossPrice", -1}}), 0, 0},
      {"a Bybit _tp leg's trigger", row({{"platform", "ByBit"}, {"clientOrderId", "X_TP"}, {"triggerPrice", "120"}}), 120, 0},
      {"a Bybit _sl leg's price", row({{"platform", "BYBIT"}, {"orderLinkId", "x_sl"}, {"price", 80}}), 0, 80},
      {"the suffix only on Bybit", row({{"platform", "OKX"}, {"clientOrderId", "x_tp"}, {"triggerPrice", 120}}), 0, 0},
      {"the first attached leg with a price",
       row({{"attachAlgoOrds", Value(ValueList{row({{"tpOrdPx", "-1"}}), row({{"tpTriggerPx", "130"}, {"slPx", "70"}})})}}), 130, 70},
      {"attached legs not a list", row({{"attachAlgoOrds", "x"}}), 0, 0},
      {"not a map", Value(QStringLiteral("row")), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TradeLineRuleSupport::resolveTakeProfitPrice(c.row), c.tp) << c.name;
    EXPECT_EQ(TradeLineRuleSupport::resolveStopLossPrice(c.row), c.sl) << c.name;
  }
}

}  // namespace
}  // namespace kw
