#include "jov_view_chart/visuals/jov_visual_renderer.h"

#include "jov_view_chart/visuals/visual_render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

using test::alphaAt;
using test::isBlank;
using test::kBlue;
using test::kGreen;
using test::kRed;
using test::node;
using test::rgbAt;
using Shape = JovVisualTextShape;

JovVisualTextShapeItem marker(qint64 index, double value, Shape shape, quint32 color = kRed) {
  return test::markerAt(index, value, shape, color);
}

JovVisualTextShapeNode shapes(std::vector<JovVisualTextShapeItem> items, bool affectsBounds = true) {
  return JovVisualTextShapeNode{.items = std::move(items), .affectsBounds = affectsBounds};
}

// The box around every pixel with some ink of the colour (any colour when none).
QRect inkBox(const QImage& image, std::optional<QRgb> colour = std::nullopt) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) < 128) continue;
      const QColor c = QColor::fromRgba(p);
      if (colour && qRgb(c.red(), c.green(), c.blue()) != *colour) continue;
      box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

class JovVisualTextShapeRenderTest : public test::VisualRenderTest {};

TEST_F(JovVisualTextShapeRenderTest, AMarkerBelowTheLowSitsItsOffsetBelowIt) {
  JovVisualTextShapeItem item = marker(6, 102, Shape::triangleUp);
  item.barExtremaPlacement = QStringLiteral("below");
  item.yOffsetPx = 12;  // low at y 70: centre 82, g 10: from 72 to 89
  show({node("t", shapes({item}))});
  const QRect box = inkBox(render());
  EXPECT_NEAR(box.top(), 72, 1);
  EXPECT_NEAR(box.bottom(), 88, 1);
  EXPECT_NEAR(box.center().x(), centerOf(6), 1);
}

TEST_F(JovVisualTextShapeRenderTest, MarkersScaleWithWideCandles) {
  JovVisualTextShapeItem item = marker(2, 100, Shape::circle);
  item.scaleWithBar = true;
  show({node("t", shapes({item}))});
  JovVisualRenderFrame f = frame();
  f.candleWidth = 32;  // s = 20: radius 12
  const QRect box = inkBox(render(f));
  EXPECT_NEAR(box.width(), 24, 1.5);
  EXPECT_NEAR(box.center().x(), 2.5 * 32, 1);
}

TEST_F(JovVisualTextShapeRenderTest, LaterItemsOnOneCandlePaintOverEarlierOnes) {
  show({node("t", shapes({marker(4, 100, Shape::square, kRed), marker(4, 100, Shape::square, kBlue)}))});
  EXPECT_EQ(rgbAt(render(), centerOf(4), yOf(100)), qRgb(0, 0, 255));
}

TEST_F(JovVisualTextShapeRenderTest, OnlyItemsOnVisibleCandlesArePainted) {
  show({node("t", shapes({marker(1, 100, Shape::square), marker(15, 100, Shape::square)}))});
  JovVisualRenderFrame f = frame();
  f.startIndex = 5;
  f.endIndex = 12;
  EXPECT_TRUE(isBlank(render(f)));
}

TEST_F(JovVisualTextShapeRenderTest, MarkersThatDoNotWidenThePaneFollowTheFarAuxiliaryScale) {
  JovVisualLevelLine level;
  level.value = 1000;
  level.fullWidth = true;
  level.affectsBounds = false;
  level.color = 0x00000000;
  show({node("level", JovVisualLevelNode{{level}}),
        node("t", shapes({marker(4, 1000, Shape::square)}, /*affectsBounds=*/false))});
  const QRect box = inkBox(render());
  EXPECT_NEAR(box.center().y(), 50, 1);  // mid-pane on 1080 to 920
}

TEST_F(JovVisualTextShapeRenderTest, OnlyIconGlyphsTurn) {
  const auto renderTurned = [&](Shape shape, double turn) {
    JovVisualTextShapeItem item = marker(10, 100, shape);
    item.icon = QStringLiteral("arrow_right_sharp");
    item.rotationRadians = turn;
    item.size = 20;
    show({node("t", shapes({item}))});
    return render();
  };
  const QImage diamond = renderTurned(Shape::diamond, 0);
  EXPECT_EQ(renderTurned(Shape::diamond, 1.57), diamond);

  // The right-pointing triangle turned a quarter about its centre points
  // down: its ink box is the upright one transposed about the centre.
  const QRect upright = inkBox(renderTurned(Shape::icon, 0));
  const QRect turned = inkBox(renderTurned(Shape::icon, M_PI / 2));
  ASSERT_FALSE(upright.isEmpty());
  EXPECT_GT(upright.height(), upright.width());
  EXPECT_NEAR(turned.width(), upright.height(), 1.5);
  EXPECT_NEAR(turned.height(), upright.width(), 1.5);
  EXPECT_NEAR(turned.center().x(), centerOf(10), 2);
  EXPECT_NEAR(turned.center().y(), yOf(100), 2);
}

TEST_F(JovVisualTextShapeRenderTest, ABorderNeedsAWidth) {
  JovVisualTextShapeItem item = marker(10, 100, Shape::circle);
  show({node("t", shapes({item}))});
  const QImage plain = render();
  item.borderColor = kGreen;
  show({node("t", shapes({item}))});
  EXPECT_EQ(render(), plain);
  item.borderWidth = 3;
  show({node("t", shapes({item}))});
  const QImage bordered = render();
  // The border is drawn first and the fill over it: only its outer half shows.
  EXPECT_EQ(rgbAt(bordered, centerOf(10), yOf(100)), qRgb(255, 0, 0));
  EXPECT_EQ(rgbAt(bordered, centerOf(10) + 6.5, yOf(100)), qRgb(0, 255, 0));
}

TEST_F(JovVisualTextShapeRenderTest, AnUnknownIconDrawsItsCaptionOnly) {
  JovVisualTextShapeItem item = marker(10, 100, Shape::icon);
  item.icon = QStringLiteral("rocket_sharp");
  item.text = QStringLiteral("Buy");
  item.textColor = kGreen;
  item.yOffsetPx = 1;  // caption below
  show({node("t", shapes({item}))});
  const QImage image = render();
  EXPECT_TRUE(inkBox(image, qRgb(255, 0, 0)).isEmpty());
  const QRect caption = inkBox(image);
  ASSERT_FALSE(caption.isEmpty());
  // Font 18 for size 10: the glyph reaches 9 px down, then 5 px of space.
  EXPECT_GE(caption.top(), int(yOf(100) + 1 + 9 + 5));
}

TEST_F(JovVisualTextShapeRenderTest, LabelsPutTheirCaptionAboveWhereArrowsCentreIt) {
  const auto captionOf = [&](Shape shape) {
    JovVisualTextShapeItem item = marker(10, 100, shape);
    item.text = QStringLiteral("Long");
    item.textColor = kGreen;
    show({node("t", shapes({item}))});
    return inkBox(render(), qRgb(0, 255, 0));
  };
  const QRect above = captionOf(Shape::labelUp);
  ASSERT_FALSE(above.isEmpty());
  EXPECT_LT(above.bottom(), yOf(100) - 10 - 4);  // 5 px above the marker's top (g = 10)
  const QRect centred = captionOf(Shape::arrowUp);
  EXPECT_NEAR(centred.center().y(), yOf(100), 3);
  EXPECT_NEAR(centred.center().x(), centerOf(10), 3);
}

TEST_F(JovVisualTextShapeRenderTest, ABareTextHasNoMarker) {
  JovVisualTextShapeItem item = marker(10, 100, Shape::text);
  show({node("t", shapes({item}))});
  EXPECT_TRUE(isBlank(render()));
  item.text = QStringLiteral("note");
  show({node("t", shapes({item}))});
  const QRect caption = inkBox(render());
  EXPECT_NEAR(caption.center().y(), yOf(100), 3);
  EXPECT_TRUE(inkBox(render(), qRgb(255, 0, 0)).isEmpty());  // white text only
}

// The nodes of one pass read their captions' pixels once for each pane:
// nodes on panes in turn each cut their captions at their own pane, as each
// painted by itself does. The captions sit on the panes' facing edges, half
// past them.
TEST_F(JovVisualTextShapeRenderTest, CaptionsOfEachNodeAreCutAtItsOwnPane) {
  const auto caption = [&](qint64 index, double value, const char* text, quint32 colour) {
    JovVisualTextShapeItem item = marker(index, value, Shape::text);
    item.text = QString::fromLatin1(text);
    item.textColor = colour;
    return shapes({item});
  };
  const JovVisualNodeCommon indicator{.pane = JovVisualPaneTarget::indicator(0)};
  const std::vector<JovVisualNodePtr> nodes{
      node("main 1", caption(4, 90, "Exit Long", kGreen)), node("pane 1", caption(6, 1, "Enter", kBlue), indicator),
      node("pane 2", caption(12, 1, "Short", kRed), indicator), node("main 2", caption(15, 90, "Long", kGreen))};
  show(nodes);
  const QImage together = render();
  QImage apart = test::blankCanvas(kWidth, kHeight);
  for (const JovVisualNodePtr& one : nodes) {
    show({one});
    QPainter canvas(&apart);
    JovVisualRenderer renderer(controller, JovVisualStyle::standard(), frame());
    renderer.paintLayer(canvas, JovVisualRenderLayer::overlay);
  }
  EXPECT_EQ(together, apart);
  EXPECT_FALSE(inkBox(together.copy(0, 0, kWidth, 100)).isEmpty());
  EXPECT_FALSE(inkBox(together.copy(0, 110, kWidth, 40)).isEmpty());
  EXPECT_TRUE(inkBox(together.copy(0, 100, kWidth, 10)).isEmpty());
}

}  // namespace
}  // namespace kw
