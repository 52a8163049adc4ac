#include "jov_view_chart/renderer/chart_label_pill.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Align = PriceAxisAlignment;

TEST(ChartLabelPillTest, BoxesBesideTheMainPaneStandInTheAxisColumn) {
  const QRectF main(60, 0, 300, 200);
  const QSizeF text(40, 14);
  struct Case {
    const char* name;
    Align side;
    double column;
    double y;
    double pad;
    bool clamp;
    QRectF box;
    QPointF textAt;
  };
  const Case cases[] = {
      {"right, column wider", Align::right, 64, 100, 4, false, {360, 91, 64, 18}, {370, 93}},
      {"right, text wider", Align::right, 50, 100, 4, false, {360, 91, 60, 18}, {370, 93}},
      {"left", Align::left, 64, 100, 6, true, {-4, 90, 64, 20}, {6, 93}},
      {"clamped to the top", Align::right, 64, 3, 6, true, {360, 0, 64, 20}, {370, 3}},
      {"clamped to the bottom", Align::right, 64, 199, 6, true, {360, 180, 64, 20}, {370, 183}},
      {"unclamped at the top", Align::right, 64, 3, 4, false, {360, -6, 64, 18}, {370, -4}},
  };
  for (const Case& c : cases) {
    const ChartLabelPill pill = ChartLabelPill::besidePane(main, c.side, c.column, text, c.y, c.pad, c.clamp);
    EXPECT_EQ(pill.box, c.box) << c.name;
    EXPECT_EQ(pill.textTopLeft, c.textAt) << c.name;
  }
}

TEST(ChartLabelPillTest, SubPaneBoxesStayInsideTheirPaneAndTheView) {
  const QSizeF text(40, 14);
  struct Case {
    const char* name;
    QRectF pane;
    Align side;
    double y;
    double inset;
    QRectF box;
    QPointF textAt;
  };
  const Case cases[] = {
      {"right", {0, 300, 340, 60}, Align::right, 330, 10, {340, 319, 60, 22}, {350, 323}},
      {"indicator text inset", {0, 300, 340, 60}, Align::right, 330, 6, {340, 319, 60, 22}, {346, 323}},
      {"left, kept in the view", {30, 300, 340, 60}, Align::left, 330, 10, {0, 319, 60, 22}, {10, 323}},
      {"top of the pane", {0, 300, 340, 60}, Align::right, 301, 10, {340, 300, 60, 22}, {350, 304}},
      {"pane lower than the box", {0, 300, 340, 10}, Align::right, 305, 10, {340, 300, 60, 22}, {350, 304}},
      {"right edge beyond the view", {0, 300, 480, 60}, Align::right, 330, 10, {400, 319, 60, 22}, {410, 323}},
  };
  for (const Case& c : cases) {
    const ChartLabelPill pill = ChartLabelPill::besideSubPane(c.pane, c.side, 60, text, c.y, c.inset, 400);
    EXPECT_EQ(pill.box, c.box) << c.name;
    EXPECT_EQ(pill.textTopLeft, c.textAt) << c.name;
  }
}

TEST(ChartLabelPillTest, TheTimeBoxIsCentredOnTheCrosshairInsideThePlot) {
  const QSizeF text(73, 13);  // the box is 80 x 20
  const std::tuple<double, double, double, QRectF> cases[] = {
      {200, 0, 400, {160, 280, 80, 20}}, {10, 0, 400, {0, 280, 80, 20}},  // near the left edge
      {395, 0, 400, {320, 280, 80, 20}},                                  // near the right edge
      {70, 60, 400, {60, 280, 80, 20}},                                   // a left axis column before the plot
      {50, 0, 50, {0, 280, 80, 20}},                                      // a plot narrower than the box
  };
  for (const auto& [x, left, right, box] : cases) {
    const ChartLabelPill pill = ChartLabelPill::timeBand(x, left, right, 280, text);
    EXPECT_EQ(pill.box, box) << x;
    EXPECT_EQ(pill.textTopLeft, box.topLeft() + QPointF(3.5, 3.5)) << x;
  }
}

}  // namespace
}  // namespace kw
