#include "trading/trade_lines/trade_line_builder.h"

#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "support/scoped_locale.h"
#include "trading/trade_lines/trade_line_facade.h"
#include "trade_line_test_rows.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::tradeRow;

struct Expected {
  JovTradeLineType type;
  double price;
  const char* label;
  const char* group;
};

void expectLines(const std::vector<JovTradeLine>& lines, std::initializer_list<Expected> expected,
                 const char* name) {
  ASSERT_EQ(lines.size(), expected.size()) << name;
  size_t i = 0;
  for (const Expected& e : expected) {
    EXPECT_EQ(lines[i].type, e.type) << name << " #" << i;
    EXPECT_EQ(lines[i].price, e.price) << name << " #" << i;
    EXPECT_EQ(lines[i].label, QString::fromUtf8(e.label)) << name << " #" << i;
    EXPECT_EQ(lines[i].groupKey, QString::fromUtf8(e.group)) << name << " #" << i;
    ++i;
  }
}

const TradeLineQuery kFutures{QStringLiteral("BTCUSDT"), QStringLiteral("Futures"), QStringLiteral("USDT")};
const TradeLineQuery kSpot{QStringLiteral("BTCUSDT"), QStringLiteral("Spot"), std::nullopt};

Value longPosition(const char* platform) {
  return tradeRow({{"accountKey", "A"}, {"platform", platform}, {"symbol", "BTCUSDT"}, {"positionSide", "LONG"},
                   {"entryPrice", "100"}, {"takeProfitPrice", 120.0}, {"stopLossPrice", 90.0}});
}

class TradeLineBuilderTest : public ::testing::Test {
 protected:
  std::vector<JovTradeLine> build(const TradeLineQuery& query) const {
    return BuildTradeLinesUseCase(gateway).execute(query);
  }
  test::RowsSnapshotGateway gateway;
};

TEST_F(TradeLineBuilderTest, APositionsLinesCarryTheirLabelsAndSideTagInBothLanguages) {
  gateway.current = QStringLiteral("A");
  gateway.positions = {longPosition("BINANCE"), longPosition("BINANCE")};
  {
    const test::ScopedLocale english(kLocaleEnUs);
    const std::vector<JovTradeLine> lines = build(kFutures);
    expectLines(lines,
                {{JovTradeLineType::entry, 100, "Entry(Long)", "position:BTCUSDT:LONG"},
                 {JovTradeLineType::takeProfit, 120, "TP(Long)", "position:BTCUSDT:LONG"},
                 {JovTradeLineType::stopLoss, 90, "SL(Long)", "position:BTCUSDT:LONG"}},
                "english");
    EXPECT_FALSE(lines[0].draggable);
    EXPECT_TRUE(lines[1].draggable && lines[2].draggable);
    EXPECT_EQ(lines[2].side, JovTradeLineSide::longSide);
  }
  const test::ScopedLocale chinese(kLocaleZhCn);
  expectLines(build(kFutures),
              {{JovTradeLineType::entry, 100, "开仓价(多)", "position:BTCUSDT:LONG"},
               {JovTradeLineType::takeProfit, 120, "TP(多)", "position:BTCUSDT:LONG"},
               {JovTradeLineType::stopLoss, 90, "SL(多)", "position:BTCUSDT:LONG"}},
              "chinese");
}

TEST_F(TradeLineBuilderTest, FuturesOrdersOfTheFiveExchanges) {
  const test::ScopedLocale english(kLocaleEnUs);
  gateway.current = QStringLiteral("A");
  const auto closingTp = [](const char* platform) {
    return tradeRow({{"accountKey", "A"}, {"platform", platform}, {"symbol", "BTCUSDT"}, {"side", "SELL"},
                     {"reduceOnly", true}, {"orderId", "7"}, {"takeProfitPrice", 130.0}});
  };
  const struct {
    const char* name;
    ValueList positions;
    ValueList orders;
    std::vector<Expected> lines;
  } cases[] = {
      {"a Bybit closing TP beside the position's TP is left out",
       {longPosition("BYBIT")},
       {closingTp("BYBIT")},
       {{JovTradeLineType::entry, 100, "Entry(Long)", "position:BTCUSDT:LONG"},
        {JovTradeLineType::takeProfit, 120, "TP(Long)", "position:BTCUSDT:LONG"},
        {JovTradeLineType::stopLoss, 90, "SL(Long)", "position:BTCUSDT:LONG"}}},
      {"an OKX closing TP keeps its line, tagged by its own side",
       {longPosition("OKX")},
       {closingTp("OKX")},
       {{JovTradeLineType::entry, 100, "Entry(Long)", "position:BTCUSDT:LONG"},
        {JovTradeLineType::takeProfit, 120, "TP(Long)", "position:BTCUSDT:LONG"},
        {JovTradeLineType::stopLoss, 90, "SL(Long)", "position:BTCUSDT:LONG"},
        {JovTradeLineType::takeProfit, 130, "TP order(Short)", "group:7"}}},
      {"a Binance reduce-only limit is a close order",
       {},
       {tradeRow({{"accountKey", "A"}, {"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"side", "SELL"},
                  {"reduceOnly", true}, {"type", "LIMIT"}, {"price", "105"}, {"orderId", 8}})},
       {{JovTradeLineType::limitOrder, 105, "Close order(Long)", "group:8"}}},
      {"a Bitget position TP plan shows its TP only",
       {},
       {tradeRow({{"accountKey", "A"}, {"platform", "BITGET"}, {"symbol", "BTCUSDT"}, {"side", "buy"},
                  {"isTpSl", true}, {"planType", "pos_profit"}, {"takeProfitPrice", 140}, {"triggerPrice", 140},
                  {"price", 140}, {"clientOrderId", "b1"}})},
       {{JovTradeLineType::takeProfit, 140, "TP order(Long)", "group:b1"}}},
      {"an HTX limit with its attached TP and SL",
       {},
       {tradeRow({{"accountKey", "A"}, {"platform", "HTX"}, {"symbol", "BTC-USDT"}, {"side", "buy"},
                  {"price", 95}, {"tp", 110}, {"sl", 85}, {"orderId", 9}})},
       {{JovTradeLineType::takeProfit, 110, "TP order(Long)", "group:9"},
        {JovTradeLineType::stopLoss, 85, "SL order(Long)", "group:9"},
        {JovTradeLineType::limitOrder, 95, "Limit order(Long)", "group:9"}}},
      {"rows of another symbol or mode are skipped",
       {},
       {tradeRow({{"accountKey", "A"}, {"platform", "BINANCE"}, {"symbol", "ETHUSDT"}, {"price", 5}}),
        tradeRow({{"accountKey", "A"}, {"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"mode", "COIN"},
                  {"price", 5}})},
       {}},
  };
  for (const auto& c : cases) {
    gateway.positions = c.positions;
    gateway.futures = c.orders;
    const std::vector<JovTradeLine> lines = build(kFutures);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].type, c.lines[i].type) << c.name << " #" << i;
      EXPECT_EQ(lines[i].price, c.lines[i].price) << c.name << " #" << i;
      EXPECT_EQ(lines[i].label, QString::fromUtf8(c.lines[i].label)) << c.name << " #" << i;
      EXPECT_EQ(lines[i].groupKey, QString::fromUtf8(c.lines[i].group)) << c.name << " #" << i;
    }
  }
}

TEST_F(TradeLineBuilderTest, SpotLinesKeepTheNewestOkxAlgoRowAndSkipImmediateMarketOrders) {
  const test::ScopedLocale english(kLocaleEnUs);
  gateway.current = QStringLiteral("A");
  gateway.spot = {
      tradeRow({{"accountKey", "A"}, {"platform", "OKX"}, {"instId", "BTC-USDT"}, {"side", "sell"}, {"isAlgo", true},
                {"algoId", "g1"}, {"planType", "conditional"}, {"slTriggerPx", "80"}, {"uTime", "300"}}),
      tradeRow({{"accountKey", "A"}, {"platform", "OKX"}, {"instId", "BTC-USDT"}, {"side", "sell"}, {"isAlgo", true},
                {"algoId", "g1"}, {"planType", "conditional"}, {"slTriggerPx", "70"}, {"uTime", "100"}}),
      tradeRow({{"accountKey", "A"}, {"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"side", "BUY"},
                {"type", "MARKET"}, {"price", 50}, {"takeProfitPrice", 60}, {"orderId", 3}, {"time", 200}}),
      tradeRow({{"accountKey", "A"}, {"platform", "BYBIT"}, {"symbol", "BTCUSDT"}, {"side", "Buy"},
                {"type", "Limit"}, {"price", "45"}, {"clientOrderId", "k_main"}, {"time", 50}}),
  };
  expectLines(build(kSpot),
              {{JovTradeLineType::limitOrder, 45, "Limit order(Long)", "group:k"},
               {JovTradeLineType::takeProfit, 60, "TP order(Long)", "group:3"},
               {JovTradeLineType::stopLoss, 80, "SL order(Short)", "group:g1"}},
              "spot");
  EXPECT_EQ(build(kSpot)[0].strokeStyle, JovTradeLineStrokeStyle::dashed);
}

TEST_F(TradeLineBuilderTest, AResubmittedBinanceSpotTriggerShowsOnlyTheNewerOrder) {
  const test::ScopedLocale english(kLocaleEnUs);
  gateway.current = QStringLiteral("A");
  const auto trigger = [](int id, double stop, qint64 time) {
    return tradeRow({{"accountKey", "A"}, {"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"side", "SELL"},
                     {"type", "STOP_LOSS_LIMIT"}, {"price", 95.0}, {"stopPrice", stop}, {"origQty", "0.5"},
                     {"orderId", id}, {"time", time}});
  };
  gateway.spot = {trigger(42, 101, 2000), trigger(41, 100, 1000)};
  const std::vector<JovTradeLine> lines = build(kSpot);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].price, 101);
  EXPECT_EQ(lines[0].label, QStringLiteral("Limit order(Short)"));
  EXPECT_TRUE(lines[0].groupKey.startsWith(QStringLiteral("group:binance-spot-trigger-slot:BTCUSDT:SELL:")));
}

TEST_F(TradeLineBuilderTest, TheQueryDecidesMarketAndWhetherThereAreLinesAtAll) {
  gateway.current = QStringLiteral("A");
  gateway.positions = {longPosition("BINANCE")};
  gateway.spot = {tradeRow({{"accountKey", "A"}, {"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"side", "BUY"},
                            {"type", "LIMIT"}, {"price", 7}, {"orderId", 1}})};
  const struct {
    const char* name;
    TradeLineQuery query;
    std::optional<QString> current;
    size_t lines;
  } cases[] = {
      {"futures in lower case with spaces", {QStringLiteral("btc-usdt"), QStringLiteral(" futures "), {}},
       QStringLiteral("A"), 3},
      {"a swap market is spot", {QStringLiteral("BTCUSDT"), QStringLiteral("SWAP"), {}}, QStringLiteral("A"), 1},
      {"a symbol that normalises to nothing", {QStringLiteral(" - "), QStringLiteral("Futures"), {}},
       QStringLiteral("A"), 0},
      {"the only account holding rows without a current one", kSpot, std::nullopt, 1},
      {"a blank current account", kSpot, QStringLiteral(" "), 1},
  };
  for (const auto& c : cases) {
    gateway.current = c.current;
    EXPECT_EQ(build(c.query).size(), c.lines) << c.name;
  }
  gateway.spot.push_back(tradeRow({{"accountKey", "B"}, {"symbol", "BTCUSDT"}, {"price", 8}, {"orderId", 2}}));
  gateway.current.reset();
  EXPECT_TRUE(build(kSpot).empty()) << "two accounts and no current one";
}

TEST_F(TradeLineBuilderTest, EqualityIgnoresOpacityOnly) {
  gateway.current = QStringLiteral("A");
  gateway.positions = {longPosition("BINANCE")};
  const std::vector<JovTradeLine> lines = build(kFutures);
  std::vector<JovTradeLine> dimmed = lines;
  dimmed[1].opacity = 0.4;
  EXPECT_TRUE(BuildTradeLinesUseCase::equals(lines, dimmed));
  std::vector<JovTradeLine> recoloured = lines;
  recoloured[1].color = 0xFF000000;
  EXPECT_FALSE(BuildTradeLinesUseCase::equals(lines, recoloured));
  EXPECT_FALSE(BuildTradeLinesUseCase::equals(lines, {}));
}

TEST(TradeLineFacadeLinesTest, TheFacadeBuildsTheActiveAccountsLinesFromTheOrderLists) {
  const test::ScopedLocale english(kLocaleEnUs);
  ServiceRegistry::instance().reset();
  OrderService& orders = ServiceRegistry::instance().put(std::make_unique<OrderService>());
  AppConstants::apiAccount().assign({tradeRow({{"id", 1}, {"platform", "Binance"}, {"status", 1}})});
  orders.futuresOpenOrders.assign(
      {tradeRow({{"accountKey", "id:1"}, {"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"side", "BUY"},
                 {"type", "LIMIT"}, {"price", "99.5"}, {"orderId", 11}}),
       tradeRow({{"accountKey", "id:2"}, {"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"side", "SELL"},
                 {"type", "LIMIT"}, {"price", "101"}, {"orderId", 12}})});
  const std::vector<JovTradeLine> lines = TradeLineFacade::buildLines(kFutures);
  AppConstants::apiAccount().assign({});
  ServiceRegistry::instance().reset();
  expectLines(lines, {{JovTradeLineType::limitOrder, 99.5, "Limit order(Long)", "group:11"}}, "facade");
}

// A line the facade drew resolves back to the order it was drawn from; once
// the order left the lists the same line names nothing.
TEST(TradeLineFacadeLinesTest, ADrawnLineResolvesBackToItsOrder) {
  const test::ScopedLocale english(kLocaleEnUs);
  ServiceRegistry::instance().reset();
  OrderService& orders = ServiceRegistry::instance().put(std::make_unique<OrderService>());
  AppConstants::apiAccount().assign({tradeRow({{"id", 1}, {"platform", "Binance"}, {"status", 1}})});
  const Value order = tradeRow({{"accountKey", "id:1"}, {"platform", "BINANCE"}, {"symbol", "BTCUSDT"},
                                {"side", "BUY"}, {"type", "LIMIT"}, {"price", "99.5"}, {"orderId", 11}});
  orders.futuresOpenOrders.assign({order});
  const std::vector<JovTradeLine> lines = TradeLineFacade::buildLines(kFutures);
  ASSERT_EQ(lines.size(), 1U);
  const std::optional<TradeLineEntity> found = TradeLineFacade::resolveOpenOrder(lines.front(), kFutures);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->orderId(), QStringLiteral("11"));
  orders.futuresOpenOrders.assign({});
  EXPECT_FALSE(TradeLineFacade::resolveOpenOrder(lines.front(), kFutures).has_value());
  AppConstants::apiAccount().assign({});
  ServiceRegistry::instance().reset();
}

}  // namespace
}  // namespace kw
