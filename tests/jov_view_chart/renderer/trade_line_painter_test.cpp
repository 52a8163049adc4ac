#include "jov_view_chart/renderer/trade_line_painter.h"

#include "jov_view_chart/paint_fixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::kInf;
using test::kNaN;

using test::lineAt;

TEST(TradeLinePainterTest, ADraggedLineAppearsAtItsOriginAndAtThePreviewPrice) {
  const std::vector<JovTradeLine> lines = {lineAt(100), lineAt(105), lineAt(110)};
  const auto states = TradeLinePainter::activeTradeLines(lines, 1, lines[1], 107.5);
  ASSERT_EQ(states.size(), 4u);
  EXPECT_EQ(states[0], (TradeLinePaintState{lines[0], false, false}));
  EXPECT_EQ(states[1], (TradeLinePaintState{lines[1], true, false}));
  EXPECT_EQ(states[2], (TradeLinePaintState{lineAt(107.5), false, true}));
  EXPECT_EQ(states[3], (TradeLinePaintState{lines[2], false, false}));
  // Without all three drag inputs there is no drag.
  EXPECT_EQ(TradeLinePainter::activeTradeLines(lines, 1, std::nullopt, 107.5).size(), 3u);
  EXPECT_EQ(TradeLinePainter::activeTradeLines(lines, 1, lines[1], std::nullopt).size(), 3u);
  EXPECT_EQ(TradeLinePainter::activeTradeLines(lines, 7, lines[1], 107.5).size(), 3u);
}

TEST(TradeLinePainterTest, HiddenLinesAndLinesWithoutAFinitePriceAreLeftOut) {
  JovTradeLine hidden = lineAt(100);
  hidden.visible = false;
  const std::vector<JovTradeLine> lines = {hidden, lineAt(kInf), lineAt(kNaN), lineAt(-kInf), lineAt(101)};
  const auto states = TradeLinePainter::activeTradeLines(lines, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].line.price, 101);
  // A preview at an infinite price drops the preview, not the origin.
  EXPECT_EQ(TradeLinePainter::activeTradeLines({lineAt(100)}, 0, lineAt(100), kInf).size(), 1u);
}

TEST(TradeLinePainterTest, OpacityScalesTheColoursAlpha) {
  const std::tuple<quint32, double, int> cases[] = {
      {0xFF38BDF8, 0.5, 128}, {0xFF38BDF8, 1, 255}, {0x8038BDF8, 0.5, 64},
      {0xFF38BDF8, 2, 255},   {0xFF38BDF8, -1, 0},  {0xFF38BDF8, kNaN, 255},
  };
  for (const auto& [color, opacity, alpha] : cases) {
    EXPECT_EQ(TradeLinePainter::lineColor(lineAt(100, JovTradeLineStrokeStyle::solid, color, opacity)).alpha(), alpha)
        << opacity;
  }
}

TEST(TradeLinePainterTest, LinesOutsideTheVisibleRangeAreNotDrawn) {
  const QRectF main(0, 0, 200, 100);
  const std::tuple<double, JovPriceBounds, std::optional<double>> cases[] = {
      {105, {110, 100}, 50},          {110, {110, 100}, 0}, {100, {110, 100}, 100}, {111, {110, 100}, std::nullopt},
      {99, {110, 100}, std::nullopt}, {100, {100, 100}, 0},  // a flat range counts as 1e-9 wide
  };
  for (const auto& [price, bounds, y] : cases) EXPECT_EQ(TradeLinePainter::lineY(main, bounds, price), y) << price;
}

TEST(TradeLinePainterTest, SolidDashedAndDottedLinesAtAnOpacityMatchTheirPicture) {
  QImage image = test::chartImage(160, 60);
  QPainter painter(&image);
  test::prepare(painter);
  const std::vector<JovTradeLine> lines = {
      lineAt(108, JovTradeLineStrokeStyle::solid, 0xFF38BDF8, 0.5),
      lineAt(105, JovTradeLineStrokeStyle::dashed, 0xFF22C55E, 0.8),
      lineAt(102, JovTradeLineStrokeStyle::dotted, 0xFFEF4444, 1),
  };
  TradeLinePainter::paint(painter, QRectF(0, 0, 160, 60), {110, 100},
                          TradeLinePainter::activeTradeLines(lines, std::nullopt, std::nullopt, std::nullopt));
  painter.end();
  EXPECT_TRUE(test::matchesChartGolden(image, QStringLiteral("trade_lines")));
}

TEST(TradeLinePainterTest, AMainPaneWithoutHeightDrawsNoLines) {
  QImage image = test::chartImage(40, 40);
  QPainter painter(&image);
  TradeLinePainter::paint(painter, QRectF(0, 20, 40, 0), {110, 100},
                          TradeLinePainter::activeTradeLines({lineAt(105)}, std::nullopt, std::nullopt, std::nullopt));
  painter.end();
  EXPECT_EQ(test::paintedPixels(image), 0);
}

}  // namespace
}  // namespace kw
