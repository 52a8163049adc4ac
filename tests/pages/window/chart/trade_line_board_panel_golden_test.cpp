// Pictures of a board panel's order and position lines, built from the
// Binance imitation's rows: a long position with its take profit and stop
// loss and a limit order, in English and Chinese; and a running strategy's table.
#include "jov_view_chart/visuals/jov_visual_table_overlay.h"
#include "pages/window/chart/strategy_table_scene.h"
#include "pages/window/chart/trade_line_board_panel_fixture.h"
#include "support/golden_image.h"
#include "support/scoped_machine_zone.h"

namespace kw {
namespace {

using test::BinanceMarket;

class BoardPanelGoldenTest : public test::TradeLineBoardPanelTest {
 protected:
  void holdLongPositionAndLimitOrder() {
    binance.setPositions(test::kMoveKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                                      {"positionAmt", "1"},
                                                      {"entryPrice", "100"},
                                                      {"markPrice", "100"},
                                                      {"notional", "100"}}});
    for (const auto& [type, trigger, id] : {std::tuple{"TAKE_PROFIT_MARKET", "108", "pos_tp"},
                                            std::tuple{"STOP_MARKET", "92", "pos_sl"}}) {
      place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
            {{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", type}, {"algoType", "CONDITIONAL"},
             {"triggerPrice", trigger}, {"closePosition", "true"}, {"clientAlgoId", id}});
    }
    placeFuturesLimit(QStringLiteral("limit_1"), QStringLiteral("96"));
    refresh(true);
  }
  test::ScopedMachineZone zone{"UTC"};
};

TEST_F(BoardPanelGoldenTest, ALongPositionAndALimitOrderInBothLanguages) {
  holdLongPositionAndLimitOrder();
  for (const auto& [locale, name] : {std::pair{kLocaleEnUs, "board_panel_lines_en"},
                                     std::pair{kLocaleZhCn, "board_panel_lines_zh"}}) {
    SCOPED_TRACE(name);
    test::ScopedLocale language(locale);
    const test::BoardPanel& panel = openPanel(true);
    ASSERT_EQ(panel.lines().size(), 4u);
    EXPECT_TRUE(testing::matchesGoldenIn(picture(panel), QStringLiteral("pages/window/chart/golden"),
                                         QString::fromLatin1(name)));
  }
}

// The limit line dropped from 96 to 94 while the exchange's answer is
// withheld: it shows where it was dropped, not where the lists have it.
TEST_F(BoardPanelGoldenTest, ALineHeldAtItsDroppedPriceWhileTheAnswerIsWithheld) {
  placeFuturesLimit(QStringLiteral("held_1"), QStringLiteral("96"));
  refresh(true);
  const test::BoardPanel& panel = openPanel(true);
  binance.faultNextOrder(test::BinanceOrderFault::placeThenHold);
  dragLine(panel, 0, 94);
  ASSERT_TRUE(settleWithin([&] { return binance.ordersOf(BinanceMarket::UsdtFutures, test::kMoveKey, true).value(0).price.toDouble() != 96; }, 500));
  ASSERT_TRUE(maskShown());
  // Pointer away from the chart: no hover mark in the picture.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&panel.chart(), &leave);
  EXPECT_TRUE(testing::matchesGoldenIn(picture(panel), QStringLiteral("pages/window/chart/golden"),
                                       QStringLiteral("board_panel_line_held")));
  EXPECT_EQ(binance.releaseHeldReplies(false), 1);
  ASSERT_TRUE(settleWithin([&] { return !maskShown(); }));
}

// A strategy running on the panel's symbol shows its table in the top
// right corner of the plot, under the top bar and clear of the price axis.
TEST_F(BoardPanelGoldenTest, TheTableOfAStrategyRunningOnThePanelsSymbol) {
  test::runTrendStrategyOn(QStringLiteral("BTCUSDT"));
  const test::BoardPanel& panel = openPanel(true);
  const JovVisualTableOverlay* tables = panel.chart().tableOverlay();
  ASSERT_NE(tables, nullptr);
  ASSERT_EQ(tables->panels().size(), 1u);
  EXPECT_TRUE(testing::matchesGoldenIn(picture(panel), QStringLiteral("pages/window/chart/golden"),
                                       QStringLiteral("board_panel_strategy_table")));
}

}  // namespace
}  // namespace kw
