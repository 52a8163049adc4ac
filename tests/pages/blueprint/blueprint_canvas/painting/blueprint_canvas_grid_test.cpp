/*
 * Pins down the positions that canvasGridLines returns for a viewport size, a zoom and a pan
 * offset. Minor and major lines come back as separate sorted lists per axis, and the tests check
 * spacing, the zoom at which minors vanish, and the shift under a pan.
 */
#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw::test {
namespace {

// The remainder is taken to the nearest multiple, so 59.9999999999 gives a tiny negative number
// rather than nearly a whole step, and negative positions work too.
bool isMultipleOf(double x, double step) { return std::abs(std::remainder(x, step)) < 1e-9; }

TEST(BlueprintCanvasGridTest, MinorLinesEveryTenPixelsBetweenMajorsEverySixtyAtZoomOne) {
  const CanvasGridLines lines = canvasGridLines(QSizeF(600, 400), 1, QPointF());
  ASSERT_FALSE(lines.minorX.empty());
  EXPECT_EQ(lines.minorX.front(), 10);
  EXPECT_EQ(lines.minorY.front(), 10);
  for (double x : lines.minorX) {
    EXPECT_TRUE(isMultipleOf(x, 10)) << x;
    EXPECT_FALSE(isMultipleOf(x, 60)) << x;
  }
  // Columns 0 to 61 less every sixth, rows 0 to 41 likewise.
  EXPECT_EQ(lines.minorX.size(), 51u);
  // Rows 0 to 41 are 42, less the 7 multiples of six from 0 to 36.
  EXPECT_EQ(lines.minorY.size(), 35u);
  EXPECT_EQ(lines.majorX, (std::vector<double>{0, 60, 120, 180, 240, 300, 360, 420, 480, 540, 600, 660}));
  EXPECT_EQ(lines.majorY, (std::vector<double>{0, 60, 120, 180, 240, 300, 360, 420, 480}));
}

TEST(BlueprintCanvasGridTest, BelowZoomPointSixOnlyMajorsRemain) {
  const CanvasGridLines half = canvasGridLines(QSizeF(600, 400), 0.5, QPointF());
  EXPECT_TRUE(half.minorX.empty() && half.minorY.empty());
  ASSERT_GE(half.majorX.size(), 2u);
  for (size_t i = 1; i < half.majorX.size(); ++i) EXPECT_DOUBLE_EQ(half.majorX[i] - half.majorX[i - 1], 30);
  // The limit itself still draws minors.
  EXPECT_FALSE(canvasGridLines(QSizeF(600, 400), 0.6, QPointF()).minorX.empty());
}

TEST(BlueprintCanvasGridTest, APanShiftsEveryLineWithoutChangingTheSpacing) {
  const CanvasGridLines still = canvasGridLines(QSizeF(600, 400), 1, QPointF());
  const CanvasGridLines panned = canvasGridLines(QSizeF(600, 400), 1, QPointF(7, 0));
  for (double x : panned.majorX) EXPECT_TRUE(isMultipleOf(x - 7, 60)) << x;
  for (double x : panned.minorX) EXPECT_TRUE(isMultipleOf(x - 7, 10)) << x;
  for (double x : still.majorX) {
    EXPECT_NE(std::find(panned.majorX.begin(), panned.majorX.end(), x + 7), panned.majorX.end()) << x;
  }
  // One major step left of the shifted origin: 7 - 60.
  EXPECT_EQ(panned.majorX.front(), -53);  // the column entering on the left
  EXPECT_EQ(panned.majorY, still.majorY);
  EXPECT_EQ(panned.minorY, still.minorY);
}

}  // namespace
}  // namespace kw::test
