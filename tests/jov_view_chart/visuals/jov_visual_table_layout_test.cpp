#include "jov_view_chart/visuals/jov_visual_table_layout.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/visual_scene_fixtures.h"
#include "jov_view_chart/visuals/jov_visual_text_painter.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Layout = JovVisualTableLayout;
using Placement = JovVisualTablePlacement;

JovVisualTableRow rowOf(std::initializer_list<const char*> texts) {
  JovVisualTableRow row;
  for (const char* text : texts) row.cells.push_back(JovVisualTableCell{.text = QString::fromUtf8(text)});
  return row;
}

JovVisualTableNode tableOf(std::vector<JovVisualTableRow> rows, Placement placement = Placement::topRight) {
  JovVisualTableNode table;
  table.placement = placement;
  table.rows = std::move(rows);
  return table;
}

JovVisualNodePtr tableNode(JovVisualTableNode table, JovVisualPaneTarget pane = JovVisualPaneTarget::main()) {
  return test::node("t", std::move(table), {.pane = pane});
}

struct WidthCase {
  std::vector<int> cellsPerRow;
  double contentWidth;
  double expected;
};

class TableWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(TableWidthTest, WidestRowWantsItsColumnsWithinAShareOfTheChart) {
  std::vector<JovVisualTableRow> rows;
  for (const int cells : GetParam().cellsPerRow) rows.push_back(JovVisualTableRow{std::vector<JovVisualTableCell>(size_t(cells))});
  EXPECT_DOUBLE_EQ(Layout::maxWidth(tableOf(rows), GetParam().contentWidth), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TableWidthTest,
                         ::testing::Values(WidthCase{{1, 3, 2}, 300, 246},   // wants 324, cap 0.82 × 300
                                           WidthCase{{1}, 200, 180},        // cap stays 220
                                           WidthCase{{3}, 1000, 324}, WidthCase{{12}, 2000, 1296},
                                           WidthCase{{12}, 1000, 820}, WidthCase{{}, 1000, 180},
                                           WidthCase{{0}, 1000, 180}, WidthCase{{4}, 0, 220},
                                           WidthCase{{4}, -50, 220}));

struct EdgesCase {
  const char* name;
  Placement placement;
  JovVisualPaneTarget pane;
  JovVisualTableEdges expected;
};

class TableEdgesTest : public ::testing::TestWithParam<EdgesCase> {};

// Left axis 0, right axis 60, view 400 tall over 380 of content, top bar
// 30; the one pane header at (0, 300)-(400, 304).
const JovVisualTableFrame kFrame{.contentWidth = 400,
                                 .contentHeight = 380,
                                 .paneHeaderRects = {QRectF(0, 300, 400, 4)},
                                 .leftInset = 0,
                                 .rightInset = 60,
                                 .height = 400,
                                 .topInset = 30};

TEST_P(TableEdgesTest, PlacesThePanelByItsCornerOrPaneHeader) {
  const EdgesCase& c = GetParam();
  EXPECT_EQ(Layout::edgesFor(*tableNode(tableOf({}, c.placement), c.pane), kFrame), c.expected);
}

const JovVisualTableEdges kTopLeft{.left = 10, .top = 40};

INSTANTIATE_TEST_SUITE_P(
    Table, TableEdgesTest,
    ::testing::Values(
        EdgesCase{"topLeft", Placement::topLeft, JovVisualPaneTarget::main(), kTopLeft},
        EdgesCase{"topRight", Placement::topRight, JovVisualPaneTarget::main(), {.top = 40, .right = 70}},
        // The room under the content (the time axis) is kept free.
        EdgesCase{"bottomLeft", Placement::bottomLeft, JovVisualPaneTarget::main(), {.left = 10, .bottom = 30}},
        EdgesCase{"bottomRight", Placement::bottomRight, JovVisualPaneTarget::main(), {.right = 70, .bottom = 30}},
        EdgesCase{"paneHeaderStart", Placement::paneHeaderStart, JovVisualPaneTarget::indicator(0),
                  {.left = 10, .top = 310}},
        EdgesCase{"paneHeaderEnd", Placement::paneHeaderEnd, JovVisualPaneTarget::indicator(0),
                  {.top = 310, .right = 70}},
        EdgesCase{"headerOfNoPane", Placement::paneHeaderStart, JovVisualPaneTarget::indicator(1), kTopLeft},
        EdgesCase{"headerOfNegativePane", Placement::paneHeaderEnd, JovVisualPaneTarget::indicator(-1), kTopLeft},
        EdgesCase{"headerWithoutIndex", Placement::paneHeaderStart, JovVisualPaneTarget::indicator(std::nullopt),
                  kTopLeft},
        EdgesCase{"headerOfTheMainPane", Placement::paneHeaderEnd, JovVisualPaneTarget::main(), kTopLeft}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JovVisualTableFrameTest, TakesTheAxisStripAsTheInsetOfItsSide) {
  JovChartController controller;
  const auto frameFor = [&](PriceAxisAlignment alignment) {
    ChartCoordinateMapper::Inputs inputs;
    inputs.viewSize = QSizeF(500, 300);
    inputs.instances = {IndicatorInstance::fromRenderer(test::subPaneRenderer(indicator_kind::macd, 60))};
    inputs.style = std::make_shared<const JovChartStyle>(
        JovChartStyle{.priceAxisAlignment = alignment, .priceAxisWidth = 70, .showTimeAxis = true});
    const ChartCoordinateMapper mapper(controller, std::move(inputs));
    return std::pair{JovVisualTableFrame::of(mapper, 24), mapper.paneHeaderRects()};
  };
  const auto [right, rightHeaders] = frameFor(PriceAxisAlignment::right);
  EXPECT_EQ(right.rightInset, 70);
  EXPECT_EQ(right.leftInset, 0);
  EXPECT_EQ(right.contentWidth, 430);
  EXPECT_EQ(right.contentHeight, 280);
  EXPECT_EQ(right.height, 300);
  EXPECT_EQ(right.topInset, 24);
  EXPECT_EQ(right.paneHeaderRects, rightHeaders);
  const auto [left, leftHeaders] = frameFor(PriceAxisAlignment::left);
  EXPECT_EQ(left.leftInset, 70);
  EXPECT_EQ(left.rightInset, 0);
  // A header starts past the left axis already; the panel is 10 px into it.
  const JovVisualTableEdges edges =
      Layout::edgesFor(*tableNode(tableOf({}, Placement::paneHeaderStart), JovVisualPaneTarget::indicator(0)), left);
  EXPECT_EQ(edges.left, 70 + 10);
  EXPECT_EQ(edges.top, leftHeaders[0].top() + 10);
  EXPECT_EQ(frameFor(PriceAxisAlignment::none).first.rightInset, 0);
}

class JovVisualTableLayoutTest : public ::testing::Test {
 protected:
  JovVisualTablePanel panelOf(const JovVisualTableNode& table, QSizeF overlay = QSizeF(460, 400),
                              JovVisualPaneTarget pane = JovVisualPaneTarget::main()) {
    const JovVisualNodePtr node = tableNode(table, pane);
    return Layout::buildPanel(*node, *node->as<JovVisualTableNode>(), kFrame, style, overlay, text);
  }
  double line() { return text.lineHeight(11, 400); }

  const JovVisualStyle& style = JovVisualStyle::standard();
  JovVisualTextPainter text;
};

TEST_F(JovVisualTableLayoutTest, APanelIsItsMaximumWidePaddedAroundRowsOfEqualColumns) {
  JovVisualTableNode table = tableOf({rowOf({"a"}), rowOf({"b", "c", "d"}), rowOf({"e", "f"})}, Placement::topLeft);
  const JovVisualTablePanel panel = panelOf(table);
  EXPECT_EQ(panel.rect.topLeft(), QPointF(10, 40));
  EXPECT_DOUBLE_EQ(panel.rect.width(), 324);
  ASSERT_EQ(panel.columns, 3);
  ASSERT_EQ(panel.cells.size(), 9u);  // shorter rows completed with empty cells
  const double rowHeight = line() + 12;
  EXPECT_DOUBLE_EQ(panel.rect.height(), 8 + 3 * rowHeight + 8);
  const double column = (324 - 16) / 3.0;
  for (size_t i = 0; i < 9; ++i) {
    const QRectF& cell = panel.cells[i].rect;
    EXPECT_DOUBLE_EQ(cell.left(), 10 + 8 + double(i % 3) * column) << i;
    EXPECT_DOUBLE_EQ(cell.top(), 40 + 8 + double(i / 3) * rowHeight) << i;
    EXPECT_DOUBLE_EQ(cell.width(), column) << i;
    EXPECT_EQ(panel.cells[i].text.box, cell.marginsRemoved(QMarginsF(8, 6, 8, 6))) << i;
  }
  EXPECT_EQ(panel.cells[1].text.lines, std::vector<QString>{QString()});
  EXPECT_EQ(panel.cells[4].text.lines, std::vector<QString>{QStringLiteral("c")});
  EXPECT_EQ(panel.background, QColor::fromRgba(0xE610172A));
  EXPECT_EQ(panel.border, QColor::fromRgba(0xFF334155));
  EXPECT_FALSE(panel.titleBox);
}

TEST_F(JovVisualTableLayoutTest, ATitleStripComesFirstWithItsGapOnlyWhenItHasText) {
  JovVisualTableNode table = tableOf({rowOf({"x"})}, Placement::topLeft);
  table.title = QString();
  EXPECT_FALSE(panelOf(table).titleBox);
  table.title = QStringLiteral("Stats");
  table.backgroundColor = 0xFF000000;
  table.borderColor = 0xFFFFFFFF;
  const JovVisualTablePanel panel = panelOf(table);
  ASSERT_TRUE(panel.titleBox);
  const double titleLine = text.lineHeight(11, 700);
  EXPECT_EQ(*panel.titleBox, QRectF(18, 48, 180 - 16, titleLine + 12));
  EXPECT_EQ(panel.title.lines, std::vector<QString>{QStringLiteral("Stats")});
  EXPECT_EQ(panel.title.weight, 700);
  EXPECT_DOUBLE_EQ(panel.cells[0].rect.top(), 48 + titleLine + 12 + 6);
  EXPECT_EQ(panel.background, QColor(Qt::black));
  EXPECT_EQ(panel.border, QColor(Qt::white));
}

TEST_F(JovVisualTableLayoutTest, RightAndBottomPlacementsMeasureFromTheOverlaysFarEdges) {
  JovVisualTableNode table = tableOf({rowOf({"x"}), rowOf({"y"})}, Placement::bottomRight);
  const JovVisualTablePanel panel = panelOf(table, QSizeF(460, 400));
  EXPECT_DOUBLE_EQ(panel.rect.right(), 460 - 70);
  EXPECT_DOUBLE_EQ(panel.rect.bottom(), 400 - 30);
  EXPECT_DOUBLE_EQ(panel.cells[1].rect.bottom(), 400 - 30 - 8);
}

// The chart content ends at 380: a panel that does not fit under its anchor
// moves up to end 10 px above that, and no higher than 10 px from the top.
TEST_F(JovVisualTableLayoutTest, APanelTallerThanTheRoomUnderItsAnchorStaysOnTheChart) {
  const double rowHeight = line() + 12;
  struct Case {
    const char* name;
    Placement placement;
    int rows;
    double top;
  };
  const auto height = [&](int rows) { return 8 + rows * rowHeight + 8; };
  for (const Case& c : {Case{"fits under the top bar", Placement::topRight, 3, 40},
                        Case{"moved up", Placement::topRight, 12, 370 - height(12)},
                        Case{"taller than the chart", Placement::topLeft, 20, 10},
                        Case{"under a pane header", Placement::paneHeaderEnd, 3, 370 - height(3)},
                        Case{"at the bottom already", Placement::bottomLeft, 12, 400 - 30 - height(12)}}) {
    SCOPED_TRACE(c.name);
    std::vector<JovVisualTableRow> rows(size_t(c.rows), rowOf({"x"}));
    const JovVisualTablePanel panel = panelOf(tableOf(rows, c.placement), QSizeF(460, 400),
                                              JovVisualPaneTarget::indicator(0));
    EXPECT_DOUBLE_EQ(panel.rect.top(), c.top);
    EXPECT_DOUBLE_EQ(panel.rect.height(), height(c.rows));
    EXPECT_DOUBLE_EQ(panel.cells.back().rect.bottom(), c.top + height(c.rows) - 8);
  }
}

TEST_F(JovVisualTableLayoutTest, CellsCarryTheirLook) {
  JovVisualTableRow row;
  row.cells.push_back(JovVisualTableCell{.text = QStringLiteral("P&L"), .backgroundColor = 0xFF14532D,
                                         .textColor = 0xFF22C55E, .align = JovVisualTextAlign::end, .emphasize = true});
  row.cells.push_back(JovVisualTableCell{.text = QStringLiteral("12")});
  const JovVisualTablePanel panel = panelOf(tableOf({row}));
  EXPECT_EQ(panel.cells[0].background, QColor::fromRgba(0xFF14532D));
  EXPECT_EQ(panel.cells[0].text.color, QColor::fromRgba(0xFF22C55E));
  EXPECT_EQ(panel.cells[0].text.weight, 700);
  EXPECT_EQ(panel.cells[0].text.align, JovVisualTextAlign::end);
  EXPECT_FALSE(panel.cells[1].background);
  EXPECT_EQ(panel.cells[1].text.color, QColor(Qt::white));
  EXPECT_EQ(panel.cells[1].text.weight, 400);
}

TEST_F(JovVisualTableLayoutTest, LongCellTextsWrapAndEndInAnEllipsisAfterThreeLines) {
  const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
  JovVisualTableRow row{{JovVisualTableCell{.text = words}, JovVisualTableCell{}}};
  const JovVisualTablePanel panel = panelOf(tableOf({row}));  // 216 wide: columns of 100 px, text 84 px
  const std::vector<QString>& lines = panel.cells[0].text.lines;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
  for (const QString& l : lines) EXPECT_LE(text.advance(l, 11, 400), 84.0) << l.toStdString();
  EXPECT_TRUE(words.startsWith(lines[0])) << lines[0].toStdString();
  EXPECT_DOUBLE_EQ(panel.cells[0].rect.height(), 3 * line() + 12);
  EXPECT_DOUBLE_EQ(panel.cells[1].rect.height(), 3 * line() + 12);  // the row's height
}

TEST_F(JovVisualTableLayoutTest, LineFeedsStartNewLines) {
  const JovVisualTablePanel panel = panelOf(tableOf({rowOf({"one\ntwo"})}));
  EXPECT_EQ(panel.cells[0].text.lines, (std::vector<QString>{QStringLiteral("one"), QStringLiteral("two")}));
}

TEST_F(JovVisualTableLayoutTest, BuildKeepsPaintOrderAndSkipsOtherNodes) {
  std::vector<JovVisualNodePtr> nodes{test::node("a", tableOf({})), test::node("plot", test::plotAt({{0, 1}})),
                                      test::node("b", tableOf({}))};
  const auto panels = Layout::build(nodes, kFrame, style, QSizeF(460, 400), text);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0].id, QStringLiteral("a"));
  EXPECT_EQ(panels[1].id, QStringLiteral("b"));
  // A table without rows is its padding.
  EXPECT_DOUBLE_EQ(panels[0].rect.height(), 16);
}

}  // namespace
}  // namespace kw
