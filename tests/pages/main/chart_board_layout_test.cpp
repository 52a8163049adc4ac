#include "pages/main/home/chart_board_layout.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using namespace ChartBoardLayout;

TEST(ChartBoardLayoutTest, GridDealsPanelsIntoColumnsWithTheRemainderAtTheEnd) {
  const struct {
    int n;
    int columns;
    std::vector<int> counts;
  } cases[] = {{1, 1, {1}}, {2, 2, {1, 1}}, {3, 2, {1, 2}}, {5, 3, {1, 2, 2}}, {7, 3, {2, 2, 3}}, {10, 4, {2, 2, 3, 3}},
               {17, 5, {3, 3, 3, 4, 4}}};
  for (const auto& c : cases) {
    EXPECT_EQ(resolveColumns(c.n), c.columns) << c.n;
    EXPECT_EQ(buildColumnCounts(c.n, c.columns), c.counts) << c.n;
  }
  const std::vector<QRectF> three = arrangeGrid(3, QSizeF(1000, 600));
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0], QRectF(8, 8, 488, 584));
  EXPECT_EQ(three[1], QRectF(504, 8, 488, 288));
  EXPECT_EQ(three[2], QRectF(504, 304, 488, 288));
  EXPECT_EQ(arrangeGrid(1, QSizeF(1000, 600))[0], QRectF(8, 8, 984, 584));
  EXPECT_EQ(arrangeColumnQueue(1, QSizeF(1000, 600))[0], QRectF(8, 8, 984, 584));
  const std::vector<QRectF> queue = arrangeColumnQueue(4, QSizeF(1000, 600));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(queue[size_t(i)], QRectF(8 + i * 248, 8, 240, 584)) << i;
  EXPECT_TRUE(arrangeGrid(0, QSizeF(1000, 600)).empty());
}

// A board too small for every panel at its minimum keeps the grid of the
// most panels that fit so; the rest queue in those cells, in turn.
TEST(ChartBoardLayoutTest, GridCellsNeverShrinkBelowTheMinimumPanel) {
  const struct {
    const char* name;
    int n;
    QSizeF board;
    std::vector<QRectF> cells;  // panel i takes cells[i % size]
  } cases[] = {
      {"four fit at 1000x600", 4, {1000, 600},
       {{8, 8, 488, 288}, {8, 304, 488, 288}, {504, 8, 488, 288}, {504, 304, 488, 288}}},
      {"four on 600x400 stand two by two columns", 4, {600, 400}, {{8, 8, 288, 384}, {304, 8, 288, 384}}},
      {"three on 500x300 share one cell", 3, {500, 300}, {{8, 8, 484, 284}}},
      {"a board below the minimum still shows one", 2, {200, 150}, {{8, 8, 184, 134}}},
  };
  for (const auto& c : cases) {
    const std::vector<QRectF> rects = arrangeGrid(c.n, c.board);
    ASSERT_EQ(rects.size(), size_t(c.n)) << c.name;
    for (int i = 0; i < c.n; ++i) EXPECT_EQ(rects[size_t(i)], c.cells[size_t(i) % c.cells.size()]) << c.name << " " << i;
  }
  // The column queue keeps its own widths.
  EXPECT_EQ(arrangeColumnQueue(4, QSizeF(600, 400))[3].width(), (600 - 16 - 24) / 4.0);
}

TEST(ChartBoardLayoutTest, TransientSizesAndTheTenPerCentRule) {
  const QSizeF stable(1000, 600);
  EXPECT_TRUE(isTransientBoardSize(QSizeF(200, 150), stable));
  EXPECT_TRUE(isTransientBoardSize(QSizeF(300, 150), stable));
  EXPECT_FALSE(isTransientBoardSize(QSizeF(300, 250), stable));
  EXPECT_TRUE(isTransientBoardSize(QSizeF(0, 600), std::nullopt));
  EXPECT_FALSE(isTransientBoardSize(QSizeF(100, 100), std::nullopt));
  EXPECT_FALSE(arrangementDue(QSizeF(1090, 600), stable));
  EXPECT_TRUE(arrangementDue(QSizeF(1110, 600), stable));
  EXPECT_TRUE(arrangementDue(QSizeF(1000, 530), stable));
  EXPECT_TRUE(arrangementDue(stable, std::nullopt));
}

TEST(ChartBoardLayoutTest, ScalingHalvesThenClampsIntoTheBoard) {
  const QRectF scaled = scalePanel(QRectF(400, 100, 560, 360), QSizeF(1000, 600), QSizeF(500, 300));
  EXPECT_EQ(scaled, QRectF(200, 50, 280, 220));
  const QRectF wide = scalePanel(QRectF(0, 0, 1200, 700), QSizeF(1000, 600), QSizeF(500, 300));
  EXPECT_EQ(wide.size(), QSizeF(484, 284));
  const QRectF off = scalePanel(QRectF(900, 500, 400, 300), QSizeF(1000, 600), QSizeF(500, 300));
  EXPECT_EQ(off.topLeft(), QPointF(500 - 280, 300 - 220));
  EXPECT_EQ(fitPanelSizeToBoard(QSizeF(500, 500), QSizeF(200, 200)), QSizeF(184, 184)) << "no minimum above the space";
  EXPECT_EQ(maximizedRect(QSizeF(1000, 600)), QRectF(1, 0, 998, 600));
  EXPECT_EQ(fallbackDockRect(2, QSizeF(1000, 600)), QRectF(160, 572, 70, 22));
  EXPECT_EQ(fallbackDockRect(20, QSizeF(1000, 600)).left(), 922);
}

TEST(ChartBoardLayoutTest, ResizeHandlesAndTheirMinimums) {
  const QSizeF panel(400, 300);
  EXPECT_EQ(hitResizeHandle(QPointF(20, 5), panel), ResizeHandle::none) << "the top band belongs to the header";
  EXPECT_EQ(hitResizeHandle(QPointF(5, 100), panel), ResizeHandle::left);
  EXPECT_EQ(hitResizeHandle(QPointF(395, 100), panel), ResizeHandle::right);
  EXPECT_EQ(hitResizeHandle(QPointF(200, 295), panel), ResizeHandle::bottom);
  EXPECT_EQ(hitResizeHandle(QPointF(3, 297), panel), ResizeHandle::bottomLeft);
  EXPECT_EQ(hitResizeHandle(QPointF(399, 299), panel), ResizeHandle::bottomRight);
  EXPECT_EQ(resizedPanel(QRectF(100, 50, 400, 300), ResizeHandle::left, QPointF(200, 0)), QRectF(220, 50, 280, 300));
  EXPECT_EQ(resizedPanel(QRectF(40, 40, 560, 360), ResizeHandle::bottomRight, QPointF(-500, -500)),
            QRectF(40, 40, 280, 220));
  EXPECT_EQ(resizedPanel(QRectF(40, 40, 560, 360), ResizeHandle::bottom, QPointF(90, 40)), QRectF(40, 40, 560, 400));
}

TEST(ChartBoardLayoutTest, HeaderIntervalLabels) {
  const struct {
    const char* interval;
    const char* label;
  } cases[] = {{"15m", "M15"}, {"4h", "H4"}, {"1d", "D1"}, {"1w", "W1"}, {"1M", "MN1"}, {" 3d ", "D3"}, {"", ""},
               {"2x", "2X"}};
  for (const auto& c : cases) EXPECT_EQ(headerIntervalLabel(QString::fromLatin1(c.interval)), QString::fromLatin1(c.label));
}

}  // namespace
}  // namespace kw
