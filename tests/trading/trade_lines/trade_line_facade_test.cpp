#include "trading/trade_lines/trade_line_facade.h"

#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "support/scoped_locale.h"
#include "trade_line_test_rows.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

JovTradeLine line(double price, QString group = {}, JovTradeLineType type = JovTradeLineType::limitOrder,
                  QString label = QStringLiteral("Limit order")) {
  JovTradeLine out;
  out.price = price;
  out.type = type;
  out.label = std::move(label);
  out.groupKey = std::move(group);
  return out;
}

std::vector<double> opacities(const std::vector<JovTradeLine>& lines) {
  std::vector<double> out;
  for (const JovTradeLine& l : lines) out.push_back(l.opacity);
  return out;
}

TEST(TradeLineFacadeTest, ListsDifferingOnlyInOpacityAreEqual) {
  const std::vector<JovTradeLine> shown{line(100, "a"), line(101, "b")};
  std::vector<JovTradeLine> dimmed = shown;
  dimmed[1].opacity = 0.4;
  EXPECT_TRUE(TradeLineFacade::equalsLines(shown, dimmed));

  std::vector<JovTradeLine> recoloured = shown;
  recoloured[0].color = 0xFF000000;
  EXPECT_FALSE(TradeLineFacade::equalsLines(shown, recoloured));
  // The side decides how a stop loss may be dragged: a new side is a new list.
  std::vector<JovTradeLine> sided = shown;
  sided[0].side = JovTradeLineSide::shortSide;
  EXPECT_FALSE(TradeLineFacade::equalsLines(shown, sided));
  EXPECT_FALSE(TradeLineFacade::equalsLines(shown, {shown[0]}));
  EXPECT_TRUE(TradeLineFacade::equalsLines({}, {}));
}

TEST(TradeLineFacadeTest, TheFocusGroupKeyIsTheGroupElseTypeLabelAndPrice) {
  EXPECT_EQ(TradeLineFacade::resolveFocusGroupKey(line(100.5, "  group:7  ")), "group:7");
  EXPECT_EQ(TradeLineFacade::resolveFocusGroupKey(line(100.5, "   ", JovTradeLineType::limitOrder, " Limit order ")),
            "limitOrder|Limit order|100.50000000");
}

TEST(TradeLineFacadeTest, OnlyAFocusOnOneOfSeveralGroupsDimsTheOthers) {
  const std::vector<JovTradeLine> twoGroups{line(100, "a"), line(101, "b"), line(102, "a")};
  struct Case {
    const char* name;
    std::vector<JovTradeLine> lines;
    std::optional<QString> focus;
    std::vector<double> opacities;
  };
  const std::vector<Case> cases{
      {"focus on a", twoGroups, QStringLiteral(" a "), {1.0, 0.4, 1.0}},
      {"no focus", twoGroups, std::nullopt, {1.0, 1.0, 1.0}},
      {"a key naming no group", twoGroups, QStringLiteral("c"), {1.0, 1.0, 1.0}},
      {"one group only", {line(100, "a"), line(101, "a")}, QStringLiteral("a"), {1.0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opacities(TradeLineFacade::applyFocusOpacity(c.lines, c.focus)), c.opacities);
  }
  // A dimmed line returns to full opacity once the focus is gone.
  std::vector<JovTradeLine> dimmed = twoGroups;
  dimmed[1].opacity = 0.4;
  EXPECT_EQ(opacities(TradeLineFacade::applyFocusOpacity(dimmed, std::nullopt)), (std::vector<double>{1, 1, 1}));
}

TEST(TradeLineFacadeTest, LinesResolveOverTheOrderServicesListsOfTheLoggedInAccount) {
  const test::ScopedLocale english(kLocaleEnUs);
  auto& registry = ServiceRegistry::instance();
  registry.reset();
  AppConstants::apiAccount().assign({test::tradeRow({{"id", 1}, {"status", 1}, {"platform", "Binance"}})});
  OrderService& orders = registry.put(std::make_unique<OrderService>());
  const auto row = [](const char* account, const char* id) {
    return test::tradeRow({{"accountKey", account}, {"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"orderId", id},
                           {"side", "BUY"}, {"price", 100.0}});
  };
  orders.futuresOpenOrders.assign({row("id:2", "other"), row("id:1", "mine")});
  orders.futuresPositions.assign({test::tradeRow({{"accountKey", "id:1"}, {"platform", "BINANCE"},
                                                  {"symbol", "BTCUSDT"}, {"positionSide", "LONG"},
                                                  {"orderId", "P"}, {"takeProfitPrice", 120.0}})});
  const TradeLineQuery query{QStringLiteral("BTCUSDT"), QStringLiteral("Futures"), {}};

  const std::optional<TradeLineEntity> order = TradeLineFacade::resolveOpenOrder(line(100), query);
  ASSERT_TRUE(order);
  EXPECT_EQ(order->orderId(), "mine");
  const std::optional<TradeLineResolvedTarget> target = TradeLineFacade::resolveTpSlTarget(
      line(120, {}, JovTradeLineType::takeProfit, QStringLiteral("TP(Long)")), query);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->kind(), TradeLineResolvedTargetKind::position);
  // A line left at a price no order has any more changes nothing.
  EXPECT_FALSE(TradeLineFacade::resolveOpenOrder(line(98), query));
  EXPECT_TRUE(TradeLineFacade::resolveOpenOrder(line(98), query, TradeLineResolvePurpose::display));

  AppConstants::apiAccount().assign({});
  registry.reset();
}

}  // namespace
}  // namespace kw
