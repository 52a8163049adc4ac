/*
 * Checks the market profile in the order it is made: candles are grouped into periods, periods
 * mark the price rows they reach, rows become positioned cells, and cells are painted. The tests
 * on buildProfile fix the letters, the value area and the limits on settings; those on layoutFor
 * and maxRowWidth fix the geometry, and two draw into an image. Most use 8 rows over prices 10 to
 * 18, so a row is one unit high and the expected indexes can be read off the prices.
 */
#include "jov_view_chart/indicators/profiles/market_profile_renderer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QColor kUp = QColor::fromRgba(0xFF34CE81);
const QColor kDown = QColor::fromRgba(0xFFE02D2D);

KLineEntity candle(double open, double high, double low, double close) {
  // The time is 0 for all candles, so periods can be formed by position in the list alone.
  return KLineEntity{open, high, low, close, 1, 0};
}

// `count` candles over 10..18 (one price unit per row at 8 rows), rising.
std::vector<KLineEntity> wideCandles(int count) {
  // Every candle spans the full range, so each period puts a cell in each row and the size of the
  // lowest bin equals the number of periods.
  return std::vector<KLineEntity>(size_t(count), candle(10, 18, 10, 18));
}

// Joins the letters in stored order, so comparing the result also checks that cells are kept in
// period order.
QString lettersOf(const MarketProfileBin& bin) {
  QString out;
  for (const MarketProfileCell& cell : bin.cells) out += cell.letter;
  return out;
}

TEST(MarketProfileRendererTest, LettersPeriodsAndMarksTheRowsTheyReach) {
  struct Case {
    const char* name;
    std::vector<KLineEntity> candles;
    int periodSize;
    std::vector<QString> rows;  // letters per row, lowest first
    int low, high;
  };
  // A range that starts on a row's edge does not reach the row below: the low of 17 marks row 7
  // but not row 6. In the second case the third candle forms a short period of its own, and row 4,
  // prices 14 to 15, stays empty because neither period trades inside it.
  const Case cases[]{
      {"each candle a period, touching its rows only",
       {candle(10, 18, 10, 18), candle(12, 13.5, 12, 13), candle(17, 17.5, 17, 17)},
       1,
       {"A", "A", "AB", "AB", "A", "A", "A", "AC"},
       0,
       5},
      {"periods of two join their candles' ranges",
       {candle(10, 11.5, 10, 11), candle(11, 13.5, 11, 13), candle(15, 18, 15, 16)},
       2,
       {"A", "A", "A", "A", "", "B", "B", "B"},
       0,
       5},
  };
  for (const Case& c : cases) {
    MarketProfileRenderer renderer(kUp, kDown);
    renderer.rows = 8;
    renderer.periodSize = c.periodSize;
    const auto snapshot = renderer.buildProfile(c.candles);
    ASSERT_TRUE(snapshot) << c.name;
    ASSERT_EQ(snapshot->bins.size(), c.rows.size()) << c.name;
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(lettersOf(snapshot->bins[i]), c.rows[i]) << c.name << i;
    // The two indexes are inclusive: rows 0 to 5 hold 8 of the 11 cells in the first case and 5 of
    // the 7 in the second, counting the empty row between the periods.
    EXPECT_EQ(snapshot->valueAreaLowIndex, c.low) << c.name;
    EXPECT_EQ(snapshot->valueAreaHighIndex, c.high) << c.name;
  }
}

TEST(MarketProfileRendererTest, GrowsTheValueAreaFromTheBusiestRow) {
  MarketProfileRenderer renderer(kUp, kDown);
  renderer.rows = 8;
  // The setting is a fraction of one, despite its name.
  renderer.valueAreaPercent = 0.3;
  // Counts 1 1 3 1 1 1 1 1: 10 cells, target 3 reached at the busiest row.
  std::vector<KLineEntity> candles{candle(10, 18, 10, 18), candle(12, 12.5, 12, 12), candle(12, 12.5, 12, 12)};
  auto snapshot = renderer.buildProfile(candles);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(std::pair(snapshot->valueAreaLowIndex, snapshot->valueAreaHighIndex), std::pair(2, 2));
  // Target 4: the tied neighbours extend it downwards first.
  renderer.valueAreaPercent = 0.4;
  snapshot = renderer.buildProfile(candles);
  EXPECT_EQ(std::pair(snapshot->valueAreaLowIndex, snapshot->valueAreaHighIndex), std::pair(1, 2));
}

TEST(MarketProfileRendererTest, NumbersPeriodsFromTheFirstVisibleCandle) {
  MarketProfileRenderer renderer(kUp, kDown);
  renderer.rows = 8;
  auto snapshot = renderer.buildProfile(wideCandles(27));
  ASSERT_TRUE(snapshot);
  const std::vector<MarketProfileCell>& cells = snapshot->bins[0].cells;
  ASSERT_EQ(cells.size(), 27u);
  // Letters wrap after 26 periods while periodIndex keeps counting, so the index and not the
  // letter identifies a period.
  EXPECT_EQ(cells[25].letter, "Z");
  EXPECT_EQ(cells[26].letter, "A");
  EXPECT_EQ(cells[26].periodIndex, 26);

  // Periods of 5, 5 and 2: the last compares the 12th close with the 11th open.
  std::vector<KLineEntity> twelve = wideCandles(12);
  twelve[10] = candle(15, 18, 10, 14);
  twelve[11] = candle(12, 18, 10, 14.5);
  renderer.periodSize = 5;
  snapshot = renderer.buildProfile(twelve);
  ASSERT_EQ(snapshot->bins[0].cells.size(), 3u);
  // The 12th candle itself rises from 12 to 14.5, but the period opened at 15, so its direction is
  // down. A close equal to that open, as set next, counts as up.
  EXPECT_EQ(snapshot->bins[0].cells[2].isUp, false);
  twelve[11].close = 15;
  EXPECT_EQ(renderer.buildProfile(twelve)->bins[0].cells[2].isUp, true);
}

TEST(MarketProfileRendererTest, ClampsRowsAndPeriods) {
  const struct {
    int rows, periodSize;
    size_t builtRows, periods;
  } cases[]{{100, 1, 80, 12}, {3, 0, 8, 12}, {8, 500, 8, 1}, {8, 5, 8, 3}};
  // Rows are held between 8 and 80. A period size of 0 acts as 1, a size above the candle count
  // gives a single period, and 5 splits 12 candles into 5, 5 and 2.
  for (const auto& c : cases) {
    MarketProfileRenderer renderer(kUp, kDown);
    renderer.rows = c.rows;
    renderer.periodSize = c.periodSize;
    const auto snapshot = renderer.buildProfile(wideCandles(12));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->bins.size(), c.builtRows) << c.rows;
    EXPECT_EQ(snapshot->bins[0].cells.size(), c.periods) << c.periodSize;
  }
}

TEST(MarketProfileRendererTest, MakesNoProfileFromUnusableCandles) {
  MarketProfileRenderer renderer(kUp, kDown);
  EXPECT_FALSE(renderer.buildProfile({}));
  // One candle with a NaN low rejects the whole profile instead of being skipped.
  EXPECT_FALSE(renderer.buildProfile({{candle(10, 18, 10, 18), candle(10, 18, kNaN, 12)}}));
  EXPECT_FALSE(renderer.buildProfile({{candle(10, kNaN, 10, 18)}}));
  // One flat candle: padded around its close, one cell.
  const auto flat = renderer.buildProfile({{candle(5, 5, 5, 5)}});
  ASSERT_TRUE(flat);
  // Counting over all rows shows that the single price lands in exactly one of them, not in two
  // that share an edge.
  int cells = 0;
  for (const MarketProfileBin& bin : flat->bins) cells += int(bin.cells.size());
  EXPECT_EQ(cells, 1);
}

TEST(MarketProfileRendererTest, SizesRowsAndCells) {
  const std::pair<double, double> roomCases[]{{100, 48}, {1000, 320}};
  MarketProfileRenderer renderer(kUp, kDown);
  for (const auto& [width, room] : roomCases) EXPECT_DOUBLE_EQ(renderer.maxRowWidth(width), room) << width;
  renderer.maxWidthRatio = 0.55;
  // The plain share would be 550 px, so the expected 360 is an upper limit at work.
  EXPECT_DOUBLE_EQ(renderer.maxRowWidth(1000), 360);

  struct Case {
    double cellSize, paneHeight, side;
  };
  // 8 rows: 100 px rows cap the side at 24 (and raise 3 to 6), 5 px rows give 4.5.
  const Case cellCases[]{{30, 800, 24}, {3, 800, 6}, {12, 800, 12}, {12, 40, 4.5}, {12, 8, 1}};
  for (const Case& c : cellCases) {
    MarketProfileRenderer r(kUp, kDown);
    r.rows = 8;
    r.cellSize = c.cellSize;
    // The price bounds equal the candle range, so the 8 rows fill the pane: 40 px gives rows of 5
    // px and, less the gap of 0.5, cells of 4.5. At 8 px the rows are 1 px high and the side stays
    // at 1 rather than 0.5.
    const auto layouts = r.layoutFor(QRectF(0, 0, 1000, c.paneHeight), wideCandles(1), JovPriceBounds{18, 10});
    ASSERT_EQ(layouts.size(), 8u);
    EXPECT_DOUBLE_EQ(layouts[0].cellSize, c.side) << c.cellSize << " " << c.paneHeight;
  }
}

TEST(MarketProfileRendererTest, KeepsTheLatestCellsThatFitFromTheAnchor) {
  MarketProfileRenderer renderer(kUp, kDown);
  renderer.rows = 8;
  // Room 48 px, cells 12 px + 0.5 gap: three fit, the latest periods.
  auto layouts = renderer.layoutFor(QRectF(0, 0, 100, 800), wideCandles(30), JovPriceBounds{18, 10});
  ASSERT_EQ(layouts.size(), 8u);
  ASSERT_EQ(layouts[0].cells.size(), 3u);
  EXPECT_EQ(layouts[0].cells[0].periodIndex, 27);
  // Three cells and two gaps take 3 * 12 + 2 * 0.5 = 37 px, ending at the anchor 4 px inside the
  // right edge. Row 0 is the lowest, from y 700 to 800.
  EXPECT_DOUBLE_EQ(layouts[0].startX, 96 - 37);
  EXPECT_DOUBLE_EQ(layouts[0].centerY, 750);
  renderer.alignRight = false;
  layouts = renderer.layoutFor(QRectF(0, 0, 100, 800), wideCandles(30), JovPriceBounds{18, 10});
  EXPECT_DOUBLE_EQ(layouts[0].startX, 4);
  // A price scale whose top is row 4's low leaves rows 4..7 out.
  renderer.heightMode = MarketProfileHeightMode::priceScale;
  EXPECT_EQ(renderer.layoutFor(QRectF(0, 0, 100, 800), wideCandles(3), JovPriceBounds{14, 10}).size(), 4u);
}

TEST(MarketProfileRendererTest, ColoursBlocksByTheirPeriodsDirection) {
  MarketProfileRenderer renderer(kUp, kDown);
  renderer.rows = 8;
  renderer.tpoStyle = MarketProfileTpoStyle::blocks;
  // Full opacity on a transparent image lets the pixels be compared with the exact colours.
  renderer.opacity = 1;
  QImage image(100, 80, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    // Rows of 10 px: cells of 9.5 px; the down period ends at the anchor.
    renderer.draw(painter, QRectF(0, 0, 100, 80), {{candle(10, 18, 10, 18), candle(18, 18, 10, 10)}},
                  JovPriceBounds{18, 10}, 0, 10, 0);
  }
  // The newer cell covers x 86.5 to 96 and the older one 76.5 to 86, so 90 and 80 fall inside them
  // and 60 lies in the empty part of row 0.
  EXPECT_EQ(image.pixel(90, 75), kDown.rgba());
  EXPECT_EQ(image.pixel(80, 75), kUp.rgba());
  EXPECT_EQ(image.pixel(60, 75), 0u);
}

TEST(MarketProfileRendererTest, NonFiniteSettingsFallToTheirLimits) {
  MarketProfileRenderer renderer(kUp, kDown);
  renderer.rows = 8;
  renderer.valueAreaPercent = kNaN;
  renderer.maxWidthRatio = kNaN;
  renderer.cellSize = kNaN;
  renderer.opacity = kNaN;
  renderer.showValueArea = true;
  const auto snapshot = renderer.buildProfile(wideCandles(2));
  ASSERT_TRUE(snapshot);
  // NaN must not slip through the clamps, where comparisons with it are false: the value area
  // becomes the whole profile, the width 48 px and the cell side its maximum of 24.
  EXPECT_EQ(std::pair(snapshot->valueAreaLowIndex, snapshot->valueAreaHighIndex), std::pair(0, 7));
  EXPECT_DOUBLE_EQ(renderer.maxRowWidth(100), 48);
  const auto layouts = renderer.layoutFor(QRectF(0, 0, 100, 800), wideCandles(2), JovPriceBounds{18, 10});
  ASSERT_EQ(layouts.size(), 8u);
  EXPECT_DOUBLE_EQ(layouts[0].cellSize, 24);
  QImage image(100, 800, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.draw(painter, QRectF(0, 0, 100, 800), wideCandles(2), JovPriceBounds{18, 10}, 0, 10, 0);
  painter.end();
  // A painted pixel shows that a NaN opacity does not make the profile invisible; x 90 lies in the
  // newest cell and y 750 is the middle of row 0.
  EXPECT_NE(image.pixel(90, 750), 0u);
}

}  // namespace
}  // namespace kw
