#include "jov_view_chart/core/jov_trade_line.h"

#include "jov_view_chart/core/jov_trade_line_label_layout.h"

#include <gtest/gtest.h>

namespace kw {
namespace {


TEST(JovTradeLineTest, PrefixAndTextFormsFollowTheType) {
  struct Case {
    JovTradeLineType type;
    bool trigger;
    QString prefix;
    QString name;
  };
  const Case cases[] = {
      {JovTradeLineType::entry, false, "Entry", "entry"},
      {JovTradeLineType::takeProfit, false, "TP", "takeProfit"},
      {JovTradeLineType::stopLoss, false, "SL", "stopLoss"},
      {JovTradeLineType::limitOrder, false, "Limit", "limitOrder"},
      {JovTradeLineType::limitOrder, true, "Trigger", "limitOrder"},
  };
  for (const Case& c : cases) {
    const JovTradeLine line{.type = c.type, .trigger = c.trigger};
    EXPECT_EQ(line.displayLabelPrefixWith(JovChartLocalizations::english()), c.prefix) << c.name.toStdString();
    EXPECT_EQ(enumName(c.type), c.name);
    EXPECT_EQ(enumText(c.type), QStringLiteral("JovTradeLineType.") + c.name);
  }
  EXPECT_EQ(enumText(JovTradeLineStrokeStyle::dashed), QStringLiteral("JovTradeLineStrokeStyle.dashed"));
}

TEST(JovTradeLineTest, CopyWithReplacesOnlyWhatItIsGiven) {
  const JovTradeLine line{.price = 100.0,
                          .type = JovTradeLineType::stopLoss,
                          .label = QStringLiteral("SL Long"),
                          .groupKey = QStringLiteral("group:1"),
                          .color = 0xFFEF4444,
                          .strokeWidth = 3.0,
                          .strokeStyle = JovTradeLineStrokeStyle::dotted,
                          .draggable = true,
                          .visible = false,
                          .opacity = 0.4};
  JovTradeLine expected = line;
  expected.price = 101.5;
  expected.strokeWidth = 1.0;
  EXPECT_EQ(line.copyWith({.price = 101.5}), expected);

  expected = line;
  expected.strokeWidth = 1.0;
  expected.visible = true;
  expected.opacity = 1.0;
  EXPECT_EQ(line.copyWith({.visible = true, .opacity = 1.0}), expected);
}

QRectF rect(double left, double top, double right, double bottom) {
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

TEST(JovTradeLineLabelLayoutTest, PlacesThePillItsIconsAndText) {
  struct Case {
    const char* what;
    QRectF pane;
    QRectF bounds;
    bool icons;  // grip and close
    QSizeF text;
    double lineY;
    JovTradeLineLabelLayout expected;
  };
  const QRectF pane = rect(0, 0, 800, 400);
  const QRectF wide = rect(0, 0, 800, 400);
  const Case cases[] = {
      {"grip and close",
       pane,
       wide,
       true,
       {60, 12},
       200,
       {rect(50, 191, 166, 209), rect(60, 194, 72, 206), rect(78, 194, 138, 206), rect(144, 194, 156, 206), true,
        true}},
      {"an entry line has no icons",
       pane,
       wide,
       false,
       {60, 12},
       200,
       {rect(50, 191, 130, 209), QRectF(), rect(60, 194, 120, 206), QRectF(), false, false}},
      {"a line above the pane",
       pane,
       wide,
       false,
       {60, 12},
       -30,
       {rect(50, 0, 130, 18), QRectF(), rect(60, 3, 120, 15), QRectF(), false, false}},
      {"a line below the pane",
       pane,
       wide,
       false,
       {60, 12},
       1000,
       {rect(50, 382, 130, 400), QRectF(), rect(60, 385, 120, 397), QRectF(), false, false}},
      {"bounds narrower than the pill",
       pane,
       rect(0, 0, 100, 400),
       true,
       {60, 12},
       200,
       {rect(4, 191, 120, 209), rect(14, 194, 26, 206), rect(32, 194, 92, 206), rect(98, 194, 110, 206), true, true}},
      {"near the right edge",
       pane,
       rect(0, 0, 150, 400),
       true,
       {60, 12},
       200,
       {rect(30, 191, 146, 209), rect(40, 194, 52, 206), rect(58, 194, 118, 206), rect(124, 194, 136, 206), true,
        true}},
      {"bounds that start further right",
       pane,
       rect(200, 0, 1000, 400),
       false,
       {60, 12},
       200,
       {rect(250, 191, 330, 209), QRectF(), rect(260, 194, 320, 206), QRectF(), false, false}},
      {"text taller than the icons",
       pane,
       wide,
       true,
       {40, 20},
       100,
       {rect(50, 87, 146, 113), rect(60, 94, 72, 106), rect(78, 90, 118, 110), rect(124, 94, 136, 106), true, true}},
      {"text shorter than the icons",
       pane,
       wide,
       false,
       {40, 8},
       100,
       {rect(50, 91, 110, 109), QRectF(), rect(60, 96, 100, 104), QRectF(), false, false}},
      {"a pane lower than the pill",
       rect(0, 50, 800, 60),
       wide,
       false,
       {60, 12},
       55,
       {rect(50, 50, 130, 68), QRectF(), rect(60, 53, 120, 65), QRectF(), false, false}},
  };
  for (const Case& c : cases) {
    const JovTradeLineLabelLayout got =
        buildJovTradeLineLabelLayout(c.pane, c.bounds, c.icons, c.icons, c.text, c.lineY);
    EXPECT_EQ(got, c.expected) << c.what << ": box " << got.boxRect.left() << "," << got.boxRect.top() << " "
                               << got.boxRect.width() << "x" << got.boxRect.height();
  }
  // Grip and close are placed independently.
  const JovTradeLineLabelLayout closeOnly = buildJovTradeLineLabelLayout(pane, wide, true, false, {60, 12}, 200);
  EXPECT_EQ(closeOnly.boxRect, rect(50, 191, 148, 209));
  EXPECT_EQ(closeOnly.gripRect, QRectF());
  EXPECT_EQ(closeOnly.textRect, rect(60, 194, 120, 206));
  EXPECT_EQ(closeOnly.closeRect, rect(126, 194, 138, 206));
}

}  // namespace
}  // namespace kw
