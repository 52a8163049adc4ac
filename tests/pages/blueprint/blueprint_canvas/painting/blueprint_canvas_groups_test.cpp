/*
 * Covers the group panels of the canvas from colour text to pixels: parsing and writing colours,
 * laying out resize zones, deciding which nodes lie in a frame, choosing the nodes a group drag
 * takes along, and painting. The first tests call plain functions on hand-made values. The paint
 * tests put group visuals into a frame, render it to an image and compare pixels or a golden
 * picture.
 */
#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_group_panel.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace kw {
namespace {

using H = BlueprintCanvasGroupResizeHandle;

BlueprintCanvasGroup board(const QString& id, const QString& title, const QString& color, bool collapsed,
                           bool composite, QStringList nodeIds = {}) {
  return {.id = id,
          .title = title,
          .color = color,
          .nodeIds = std::move(nodeIds),
          .collapsed = collapsed,
          .composite = composite};
}

// The accent is 0xFFFF5714, so five digits and non-hex letters both end there. The eight-digit
// form puts alpha first, and #3366CC shows that a readable colour is not replaced by the accent.
TEST(BlueprintCanvasGroupColorTest, UnreadableTextShowsTheAccentAndEditorsWriteEightDigits) {
  struct Case {
    const char* text;
    QRgb argb;
  };
  for (const Case& c : {Case{"#ff5714", 0xFFFF5714}, Case{"FF5714", 0xFFFF5714}, Case{"0xFF5714", 0xFFFF5714},
                        Case{"#80FF5714", 0x80FF5714}, Case{"#FF571", 0xFFFF5714}, Case{"#GGGGGG", 0xFFFF5714},
                        Case{"#3366CC", 0xFF3366CC}}) {
    EXPECT_EQ(parseCanvasGroupColor(QString::fromLatin1(c.text)).rgba(), c.argb) << c.text;
  }
  // Leading zeros must survive, alpha included, or the text would no longer have eight digits.
  EXPECT_EQ(canvasGroupColorToHex(QColor::fromRgba(0x0000000A)), QStringLiteral("#0000000A"));
}

// Corners are 14 square and edges 8 thick. The frame is 20 wide, so the top and bottom edges would
// get 20 - 2 * 14 = -8 and are held at 0, while the sides keep 100 - 28 = 72.
TEST(BlueprintCanvasGroupHotzoneTest, ANarrowFrameHasEmptyEdgesAndOverlappingCornersLaterOnTop) {
  const CanvasGroupVisual visual{board("g", "G", "", false, false), QRectF(10, 20, 20, 100)};
  struct Expected {
    H handle;
    QRectF rect;
    Qt::CursorShape cursor;
  };
  // The order is part of the contract: clockwise from the top left, compared index by index below.
  const std::vector<Expected> expected{
      {H::topLeft, QRectF(10, 20, 14, 14), Qt::SizeFDiagCursor},
      {H::top, QRectF(24, 20, 0, 8), Qt::SizeVerCursor},
      {H::topRight, QRectF(16, 20, 14, 14), Qt::SizeBDiagCursor},
      {H::right, QRectF(22, 34, 8, 72), Qt::SizeHorCursor},
      {H::bottomRight, QRectF(16, 106, 14, 14), Qt::SizeFDiagCursor},
      {H::bottom, QRectF(24, 112, 0, 8), Qt::SizeVerCursor},
      {H::bottomLeft, QRectF(10, 106, 14, 14), Qt::SizeBDiagCursor},
      {H::left, QRectF(10, 34, 8, 72), Qt::SizeHorCursor},
  };
  const std::vector<CanvasGroupResizeHotzone> zones = buildCanvasGroupResizeHotzones(visual);
  ASSERT_EQ(zones.size(), expected.size());
  for (size_t i = 0; i < zones.size(); ++i) {
    EXPECT_EQ(zones[i].handle, expected[i].handle) << i;
    EXPECT_EQ(zones[i].rect, expected[i].rect) << i;
    EXPECT_EQ(zones[i].cursor, expected[i].cursor) << i;
  }
  // The left corner spans x 10 to 24 and the right one 16 to 30, so they share 8 units and the
  // list order has to settle which one wins.
  EXPECT_TRUE(zones[0].rect.intersects(zones[2].rect));

  // A collapsed group offers no resizing, however roomy its frame.
  const CanvasGroupVisual collapsed{board("g", "G", "", true, false), QRectF(10, 20, 200, 60)};
  EXPECT_TRUE(buildCanvasGroupResizeHotzones(collapsed).empty());
}

TEST(BlueprintCanvasGroupInsideTest, TheCentreInTheShrunkFrameOrMostOfTheNodeCounts) {
  const QRectF frame(0, 0, 200, 200);  // inner frame 6 ... 194
  struct Case {
    QRectF frame;
    QRectF node;
    bool inside;
  };
  // The second node's centre is at -44 + 50 = 6, just on the inner frame, and the third's at 144 +
  // 50 = 194, just off it. The last frame is 12 wide and loses 6 on each side, so even a node that
  // lies wholly within it is refused.
  for (const Case& c : {
           Case{frame, QRectF(20, 20, 100, 50), true},
           Case{frame, QRectF(-44, 20, 100, 50), true},   // centre on the inclusive left edge
           Case{frame, QRectF(144, 20, 100, 50), false},  // centre on the exclusive right edge, half over
           Case{frame, QRectF(-70, 20, 100, 50), false},  // a fifth over the frame
           Case{frame, QRectF(300, 20, 100, 50), false},
           Case{frame, QRectF(50, 50, 0, 0), true},  // an empty box by its centre
           Case{frame, QRectF(250, 50, 0, 0), false},
           Case{QRectF(0, 0, 12, 200), QRectF(0, 20, 12, 20), false},  // nothing left once shrunk
       }) {
    EXPECT_EQ(isNodeRectInsideCanvasGroup(c.frame, c.node), c.inside) << c.node.x() << "," << c.node.width();
  }
}

TEST(BlueprintCanvasGroupDragTest, AnExpandedGroupLeavesMembersMovedOutAndACollapsedOneTakesAllItKnows) {
  BlueprintCanvasBodyCache cache;
  cache.nodeRectById.insert(QStringLiteral("in"), QRectF(40, 60, 228, 80));
  // Spans x -150 to 78 with its centre at -36, so an expanded group leaves it behind although the
  // frame still covers part of it.
  cache.nodeRectById.insert(QStringLiteral("half_out"), QRectF(-150, 60, 228, 80));
  // Lies within the expanded frame but is not a member, so position alone must not make it move.
  cache.nodeRectById.insert(QStringLiteral("stranger"), QRectF(40, 200, 228, 80));
  const QRectF frame(0, 0, 400, 300);
  const QStringList members{"in", "half_out", "not_in_cache"};

  const BlueprintCanvasGroup expanded = board("g", "G", "", false, false, members);
  EXPECT_EQ(resolveDragNodeIdsForCanvasGroup(cache, expanded, frame), (QSet<QString>{"in"}));
  EXPECT_EQ(resolveMovableNodeIdsForCanvasGroup(cache, expanded, frame), (QSet<QString>{"in"}));

  // The small collapsed frame ends at y 60, where the node "in" begins, so geometry cannot pick
  // the members here. Both cached ones go along, and the id without a rectangle is dropped.
  const BlueprintCanvasGroup collapsed = board("g", "G", "", true, true, members);
  EXPECT_EQ(resolveDragNodeIdsForCanvasGroup(cache, collapsed, QRectF(0, 0, 200, 60)),
            (QSet<QString>{"in", "half_out"}));
}

class BlueprintCanvasGroupPaintTest : public ::testing::Test {
 protected:
  // Renders only the group panels on an opaque ground, so a pixel that still reads 0xFF262626 was
  // not painted over.
  static QImage paint(const BlueprintCanvasFrame& frame, QSize size, const std::optional<QString>& dragging = {},
                      QPointF dragOffset = {}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(0xFF262626));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintCanvasGroupPanels(painter, frame, dragging, dragOffset);
    return image;
  }

  // Held for the length of each test, so painted text does not depend on the machine's locale.
  test::ScopedLocale english{kLocaleEnUs};
};

TEST_F(BlueprintCanvasGroupPaintTest, ADimmedGroupTurnsFullWhileItIsDragged) {
  BlueprintCanvasFrame frame;
  frame.groupVisuals = {{board("a", "A", "#3366CC", false, false), QRectF(10, 10, 120, 120)},
                        {board("b", "B", "#FFFFFF", false, false), QRectF(150, 10, 120, 120)}};
  // Selecting a is what dims b.
  frame.displayedGroupSelection = QStringLiteral("a");
  const QPoint insideB(210, 100);
  const QRgb dimmed = paint(frame, QSize(300, 150)).pixel(insideB);
  const QRgb dragged = paint(frame, QSize(300, 150), QStringLiteral("b")).pixel(insideB);
  // White over a dark ground gets brighter as it gets more opaque, so a higher red value means
  // less dimming. The margin of 4 keeps rounding from deciding the result.
  EXPECT_GT(qRed(dragged), qRed(dimmed) + 4);

  // The dragged frame follows the offset; the other stays.
  const QImage moved = paint(frame, QSize(300, 150), QStringLiteral("b"), QPointF(0, 200));
  // An offset of 200 puts the top of b at y 210, below the 150 high image, so its old place shows
  // bare ground.
  EXPECT_EQ(moved.pixel(insideB), 0xFF262626u);
  EXPECT_NE(moved.pixel(QPoint(70, 100)), 0xFF262626u);
}

TEST_F(BlueprintCanvasGroupPaintTest, ACollapsedCompositeBoardBesideAPlainExpandedOne) {
  BlueprintCanvasFrame frame;
  // The pair covers the variants in one picture: collapsed, composite and selected with a long
  // title, against expanded, plain and unselected with a half-transparent colour.
  frame.groupVisuals = {
      {board("c", "Entry filter with a long title", "#FF5714", true, true, {"a", "b", "c"}), QRectF(20, 20, 200, 60)},
      {board("p", "Signals", "#8032A5E4", false, false, {"d"}), QRectF(250, 20, 220, 140)},
  };
  frame.displayedGroupSelection = QStringLiteral("c");
  EXPECT_TRUE(testing::matchesGoldenIn(paint(frame, QSize(490, 180)), QStringLiteral("pages/blueprint/golden"),
                                       QStringLiteral("canvas_collapsed_board")));
}

}  // namespace
}  // namespace kw
