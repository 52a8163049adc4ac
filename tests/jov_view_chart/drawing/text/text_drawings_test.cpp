// The text, note and price-note drawings: their boxes and hit areas in
// pixels, the price a price note writes, their copies and their caret.
#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/drawing/drawing_fixture.h"
#include "jov_view_chart/drawing/text/note_object.h"
#include "jov_view_chart/drawing/text/price_note_object.h"
#include "jov_view_chart/drawing/text/text_object.h"
#include "jov_view_chart/drawing/tool_manager.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

using test::DrawingFixture;

// Takes the font from the layout itself, so an expected width follows whatever font the machine
// resolves and no test needs a fixed pixel width for a word.
double advance(const QString& text, double fontSize) {
  return QFontMetricsF(EditableTextObject::layOut(text, fontSize, 1).font).horizontalAdvance(text);
}

// Tests state positions as canvas pixels while drawings take an index and a price. The helpers
// convert with data() under the current price scale, so a pixel expectation reads the same at any
// price level.
class TextDrawingTest : public DrawingFixture {
 protected:
  bool hitAt(const DrawingObject& drawing, QPointF at) const {
    const ChartDataPoint d = data(at);
    return drawing.hitTest(d.index, d.price);
  }
  // The three tolerances are the same for every probe, yet the tests below expect limits in pixels
  // such as 8 and 6, whatever the price level.
  std::optional<int> handleAt(const DrawingObject& drawing, QPointF at) const {
    const ChartDataPoint d = data(at);
    return drawing.hitTestHandles(d.index, d.price, 3, span() * 0.05, 0.05);
  }
  // The constructor places the noted point; update() then moves the label point, which end()
  // returns. Both go through data(), so call market() first when a test needs another price scale.
  std::shared_ptr<NoteObject> note(QPointF noted, QPointF label, QString text = {}) const {
    auto made = std::make_shared<NoteObject>(mapper, data(noted), NoteObject::kDefaultFontSize, std::move(text));
    made->update(data(label).index, data(label).price);
    return made;
  }
};

TEST_F(TextDrawingTest, TheToolsMakeTheirKindsWithTheirDefaults) {
  struct Row {
    std::shared_ptr<BaseTool> tool;
    double fontSize;
    bool caretVisible;
    bool editsInPlace;
  };
  // Each row gives the font size, the caret flag and whether the text can be edited in place. A
  // text starts with its caret flag on, the two notes with it off, and a price note is not edited
  // in place because it writes its own price.
  for (const Row& row :
       {Row{std::make_shared<TextTool>(), 14, true, true}, Row{std::make_shared<NoteTool>(), 12, false, true},
        Row{std::make_shared<PriceNoteTool>(), 12, false, false}}) {
    const DrawingObject::Ptr made = ToolManager::createObject(mapper, *row.tool, 10, 100);
    auto* text = dynamic_cast<EditableTextObject*>(made.get());
    ASSERT_NE(text, nullptr);
    SCOPED_TRACE(typeid(*text).name());
    EXPECT_TRUE(text->text.isEmpty());
    EXPECT_DOUBLE_EQ(text->fontSize, row.fontSize);
    EXPECT_EQ(text->caretVisible, row.caretVisible);
    EXPECT_FALSE(text->isEditing);
    EXPECT_EQ(text->editsInPlace(), row.editsInPlace);
    EXPECT_TRUE(text->isHitSearchable());
    using Id = DrawingToolbarActionId;
    EXPECT_EQ(text->toolbarActions(), (std::vector<Id>{Id::color, Id::fontSize, Id::lock, Id::remove}));
  }
  EXPECT_TRUE(dynamic_cast<TextObject*>(ToolManager::createObject(mapper, TextTool(), 1, 1).get()));
  EXPECT_TRUE(dynamic_cast<PriceNoteObject*>(ToolManager::createObject(mapper, PriceNoteTool(), 1, 1).get()));
  const DrawingObject::Ptr plainNote = ToolManager::createObject(mapper, NoteTool(), 1, 1);
  // A cast to NoteObject would also succeed for a class derived from it, so the second cast is
  // what rules out a price note. The object is held in a variable because it is examined twice.
  EXPECT_TRUE(dynamic_cast<NoteObject*>(plainNote.get()) && !dynamic_cast<PriceNoteObject*>(plainNote.get()));
}

// The box hangs 6 px beside the label point, toward the side away from the
// noted point, and is centred on it; the text sits 8 px in and 6 px down.
TEST_F(TextDrawingTest, TheNoteBoxHangsBesideTheLabelPoint) {
  struct Row {
    const char* name;
    QPointF labelOffset;
    bool right;
  };
  const QPointF noted(200, 160);
  // The last two rows have the label at the same x as the noted point: that tie goes to the right.
  // For the first row the label is at (260, 130), so the box starts at x 266.
  for (const Row& row : {Row{"right", {60, -30}, true}, Row{"left", {-60, 20}, false}, Row{"same point", {0, 0}, true},
                         Row{"straight above", {0, -50}, true}}) {
    SCOPED_TRACE(row.name);
    const auto made = note(noted, noted + row.labelOffset, QStringLiteral("Hi"));
    const std::optional<NoteObject::Geometry> g = made->geometry(nullptr, false);
    ASSERT_TRUE(g);
    // Read back from the drawing rather than from the row, so the box is measured against the
    // point the note really stores.
    const QPointF label = pixel(made->end());
    EXPECT_EQ(g->right, row.right);
    // The 16 is the 8 px of padding on both sides of the text.
    const double width = advance(QStringLiteral("Hi"), 12) + 16;
    EXPECT_NEAR(g->box.width(), width, 1e-9);
    // One line is 1.2 times the font size, with 6 px above and below: 14.4 + 12 = 26.4 px.
    EXPECT_NEAR(g->box.height(), 12 * 1.2 + 12, 1e-9);
    EXPECT_NEAR(g->box.center().y(), label.y(), 1e-9);
    if (row.right) {
      EXPECT_NEAR(g->box.left(), label.x() + 6, 1e-9);
    } else {
      EXPECT_NEAR(g->box.right(), label.x() - 6, 1e-9);
    }
    EXPECT_EQ(g->textTopLeft, g->box.topLeft() + QPointF(8, 6));
  }
}

TEST_F(TextDrawingTest, AnEmptyNoteShowsASpaceButIsHitAsWideAsTheWordNote) {
  // Spaces and a line break count as empty, so the box neither widens for them nor keeps the
  // text's own width.
  const auto blank = note({200, 160}, {240, 120}, QStringLiteral("  \n "));
  // The second argument picks the box: false gives the painted one, true the one used for hits.
  const std::optional<NoteObject::Geometry> shown = blank->geometry(nullptr, false);
  const std::optional<NoteObject::Geometry> hit = blank->geometry(nullptr, true);
  ASSERT_TRUE(shown && hit);
  EXPECT_NEAR(shown->box.width(), advance(QStringLiteral(" "), 12) + 16, 1e-9);
  EXPECT_NEAR(hit->box.width(), advance(QStringLiteral("Note"), 12) + 16, 1e-9);
  // Beyond the painted box's margin, inside the hit box's.
  const QPointF probe(shown->box.right() + 6 + 2, shown->box.center().y());
  // Guards the probe: it lies 8 px past the painted box, so "Note" must be more than 2 px wider
  // than a space for the probe to fall inside the hit margin.
  ASSERT_LT(probe.x(), hit->box.right() + 6);
  EXPECT_TRUE(hitAt(*blank, probe));
}

// Handles by canvas distance: the noted point, then the label point within
// 8 px (inclusive), then the box grown by 6 px; the segment is body.
TEST_F(TextDrawingTest, HandlesAndBodyAreFoundInPixelsOnEveryPriceScale) {
  for (double level : {100.0, 60000.0, 2e-5}) {
    SCOPED_TRACE(level);
    // Has to come before the note is made, since data() turns the pixels into prices on the scale
    // set here.
    market(level);
    const auto made = note({100, 200}, {220, 100}, QStringLiteral("Entry"));
    const QPointF s = pixel(made->start());
    const QPointF e = pixel(made->end());
    const QRectF box = made->geometry(nullptr, true)->box;
    EXPECT_EQ(handleAt(*made, s + QPointF(7.9, 0)), 0);
    EXPECT_EQ(handleAt(*made, s + QPointF(0, 8.5)), std::nullopt);
    // Probed to the left on purpose: the box starts 6 px right of the label and its 6 px margin
    // reaches back to the label, so a point on the right could be taken for the box.
    EXPECT_EQ(handleAt(*made, e + QPointF(-7.9, 0)), 1);
    EXPECT_EQ(handleAt(*made, box.center()), 2);
    EXPECT_EQ(handleAt(*made, QPointF(box.right() + 5.9, box.center().y())), 2);
    EXPECT_EQ(handleAt(*made, QPointF(box.right() + 6, box.center().y())), std::nullopt) << "right edge outside";
    const QPointF mid = (s + e) / 2;
    // A unit vector at right angles to the segment, so multiplying it by 5.9 moves the probe
    // exactly 5.9 px off the line.
    const QPointF normal = QPointF(e.y() - s.y(), s.x() - e.x()) / QLineF(s, e).length();
    // The middle is about 78 px from either end, so no handle claims it and the next checks
    // concern the body alone.
    EXPECT_EQ(handleAt(*made, mid), std::nullopt);
    EXPECT_TRUE(hitAt(*made, mid + normal * 5.9));
    EXPECT_FALSE(hitAt(*made, mid + normal * 6.5));
  }
}

TEST_F(TextDrawingTest, TheGrabbedBoxStaysUnderThePointer) {
  const auto made = note({100, 200}, {220, 100}, QStringLiteral("Entry"));
  // 10 px right of the label point is past its 8 px reach but inside the box, which starts at 6
  // px, so the grab yields handle 2 and not 1.
  const QPointF grab = pixel(made->end()) + QPointF(10, 0);
  // More than a check: this hit test is also what records the grab offset, pointer minus label
  // point, that updateHandle() uses below.
  ASSERT_EQ(handleAt(*made, grab), 2);
  EXPECT_EQ(made->grabOffset(), QPointF(10, 0));
  const QPointF to = grab + QPointF(60, 40);
  // The pointer goes to (290, 140) and the offset of (10, 0) is taken off, so the label lands at
  // (280, 140) instead of jumping under the pointer.
  made->updateHandle(2, data(to).index, data(to).price);
  const QPointF label = pixel(made->end());
  EXPECT_NEAR(label.x(), to.x() - 10, 1e-6);
  EXPECT_NEAR(label.y(), to.y(), 1e-6);
  EXPECT_NEAR(pixel(made->start()).x(), 100, 1e-6) << "the noted point stays";
  // Ends the drag and clears the offset; otherwise the next box move would still be shifted by it.
  made->finishMoving();
  EXPECT_EQ(made->grabOffset(), std::nullopt);
  // Without a grab the box handle sets the label point where the pointer is.
  made->updateHandle(2, data({300, 50}).index, data({300, 50}).price);
  EXPECT_NEAR(pixel(made->end()).x(), 300, 1e-6);
  made->updateHandle(0, data({40, 40}).index, data({40, 40}).price);
  EXPECT_NEAR(pixel(made->start()).y(), 40, 1e-6);
}

TEST_F(TextDrawingTest, ATextIsHitInItsRectangleGrownBySixPixels) {
  for (double level : {60000.0, 2e-5}) {
    SCOPED_TRACE(level);
    market(level);
    // Two lines of different length: the height counts both, 33.6 px, and the width is that of the
    // longer one.
    TextObject typed(mapper, data({100, 100}), 14, QStringLiteral("Break\nout"));
    const QRectF rect = *typed.textRect();
    EXPECT_EQ(rect.topLeft(), pixel(typed.start()));
    EXPECT_NEAR(rect.height(), 2 * 14 * 1.2, 1e-9);
    EXPECT_NEAR(rect.width(), advance(QStringLiteral("Break"), 14), 1e-9);
    EXPECT_TRUE(hitAt(typed, rect.topLeft() - QPointF(5.99, 5.99)));
    EXPECT_FALSE(hitAt(typed, rect.topLeft() - QPointF(6.01, 0)));
    EXPECT_TRUE(hitAt(typed, rect.bottomRight() + QPointF(5.9, 5.9)));
    // The right and bottom limits are exclusive: exactly 6 px out is already a miss.
    EXPECT_FALSE(hitAt(typed, rect.bottomRight() + QPointF(6, 0)));
    EXPECT_EQ(handleAt(typed, rect.topLeft()), std::nullopt) << "a text has no handles";
  }
  // Empty: 12 px wide, one line and 12 px tall.
  TextObject blank(mapper, data({100, 100}));
  const QPointF corner = pixel(blank.start());
  // With no text the rectangle has no width, so the 12 px are just the margin on both sides. Down
  // the page it runs from -6 to 16.8 + 6 = 22.8 px, where 16.8 is one line at size 14.
  EXPECT_TRUE(hitAt(blank, corner + QPointF(5.9, 16.8 + 5.9)));
  EXPECT_TRUE(hitAt(blank, corner - QPointF(5.99, 5.99)));
  EXPECT_FALSE(hitAt(blank, corner + QPointF(6.1, 10)));
  EXPECT_FALSE(hitAt(blank, corner + QPointF(0, 16.8 + 6.1)));
  // Five lines at most.
  TextObject tall(mapper, data({100, 100}), 10, QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
  // Seven lines are given but five count, at 10 * 1.2 = 12 px each.
  EXPECT_NEAR(tall.textRect()->height(), 5 * 12, 1e-9);
}

TEST_F(TextDrawingTest, APriceNoteWritesTheNotedPriceAsTheChartWritesPrices) {
  const double btc = 65432.1;
  // Without a mapper there is no chart scale to take digits from, and the price is still written
  // with two decimals and grouped thousands. The text passed in is ignored.
  PriceNoteObject alone(nullptr, {5, btc}, 12, QStringLiteral("never shown"));
  EXPECT_EQ(alone.displayText(), QStringLiteral("65,432.10"));

  market(60000);
  PriceNoteObject onBtc(mapper, {5, btc}, 12, QStringLiteral("never shown"));
  EXPECT_EQ(onBtc.displayText(), QStringLiteral("65,432.10"));
  EXPECT_EQ(onBtc.geometry(nullptr, false)->layout.lines, QStringList{QStringLiteral("65,432.10")});

  // A micro price keeps digits to a thousandth of the span, never "0.00".
  market(2e-5);
  const double micro = data({200, 150}).price;
  PriceNoteObject onMicro(mapper, {5, micro});
  EXPECT_NE(onMicro.displayText(), QStringLiteral("0.00"));
  // The tolerance follows the visible span, so it stays meaningful for prices near 2e-5, where a
  // fixed one would let a rounded zero pass.
  EXPECT_NEAR(onMicro.displayText().toDouble(), micro, span() / 1000);
}

TEST_F(TextDrawingTest, CopiesKeepTheTextAndStyleAndOnlyDashesStayDashed) {
  using Make = std::function<std::shared_ptr<EditableTextObject>()>;
  // Factories rather than ready objects: every style below starts from a fresh original, so flags
  // set in one round can't carry over to the next.
  const Make makers[] = {
      [&] {
        return std::make_shared<TextObject>(mapper, ChartDataPoint{10, 100}, 20, QStringLiteral("t"));
      },
      [&] {
        return std::make_shared<NoteObject>(mapper, ChartDataPoint{10, 100}, 20, QStringLiteral("t"));
      },
      [&] {
        return std::make_shared<PriceNoteObject>(mapper, ChartDataPoint{10, 100}, 20, QStringLiteral("t"));
      },
  };
  for (const Make& make : makers) {
    for (const auto& [from, to] :
         {std::pair{LineStyle::dotted, LineStyle::solid}, std::pair{LineStyle::dashed, LineStyle::dashed},
          std::pair{LineStyle::solid, LineStyle::solid}}) {
      const std::shared_ptr<EditableTextObject> original = make();
      // typeid on this reference gives the dynamic type, so the comparison below fails if a price
      // note is copied as a plain note.
      const EditableTextObject& made = *original;
      SCOPED_TRACE(typeid(made).name());
      original->lineStyle = from;
      original->color = Qt::red;
      original->setStrokeWidth(3);
      original->isEditing = true;
      original->caretVisible = true;
      original->isSelected = true;
      original->locked = true;
      // The end comes first and the start second, so the copy starts at index 12, not 30.
      const DrawingObject::Ptr copy = original->copyWith({30, 90}, {12, 101});
      const auto* text = dynamic_cast<const EditableTextObject*>(copy.get());
      ASSERT_TRUE(text);
      EXPECT_EQ(typeid(*text), typeid(made));
      EXPECT_EQ(text->lineStyle, to);
      EXPECT_EQ(text->text, QStringLiteral("t"));
      EXPECT_DOUBLE_EQ(text->fontSize, 20);
      EXPECT_EQ(text->color, QColor(Qt::red));
      EXPECT_DOUBLE_EQ(text->strokeWidth(), 3);
      // The editing state travels with the copy, while selection and lock, both set on the
      // original, do not.
      EXPECT_TRUE(text->isEditing && text->caretVisible);
      EXPECT_FALSE(text->isSelected || text->locked);
      EXPECT_EQ(text->mapper(), mapper);
      EXPECT_DOUBLE_EQ(text->startIndex(), 12);
    }
  }
  const auto noteCopy = std::dynamic_pointer_cast<NoteObject>(makers[1]()->copyWith({30, 90}, {12, 101}));
  EXPECT_EQ(noteCopy->end(), (ChartDataPoint{30, 90}));
  const auto textCopy = std::dynamic_pointer_cast<TextObject>(makers[0]()->copyWith({30, 90}, {12, 101}));
  EXPECT_EQ(textCopy->end(), (ChartDataPoint{12, 101})) << "a text ignores the end";
}

// An empty text being edited shows only its caret, 1.4 px wide and one
// line tall at the anchor; in the off phase nothing at all.
TEST_F(TextDrawingTest, AnEmptyTextBeingEditedShowsOnlyTheCaret) {
  TextObject blank(mapper, data({100, 100}));
  blank.isEditing = true;
  EXPECT_GT(test::paintedPixels(painted(blank)), 0);
  // This and the next three checks fence the ink into x 99 to 101 and y 99 to 117. A caret from
  // (100, 100) to (101.4, 116.8) fits, with a pixel of slack for smoothed edges.
  EXPECT_EQ(test::paintedPixels(painted(blank), QRect(0, 0, 99, 320)), 0);
  EXPECT_EQ(test::paintedPixels(painted(blank), QRect(102, 0, 300, 320)), 0);
  EXPECT_EQ(test::paintedPixels(painted(blank), QRect(0, 118, 480, 200)), 0);
  EXPECT_EQ(test::paintedPixels(painted(blank), QRect(0, 0, 480, 99)), 0);
  blank.caretVisible = false;
  EXPECT_EQ(test::paintedPixels(painted(blank)), 0);
  blank.isEditing = false;
  // The caret flag alone is not enough: outside an edit an empty text paints nothing even with the
  // flag on.
  blank.caretVisible = true;
  EXPECT_EQ(test::paintedPixels(painted(blank)), 0);
}

// With text, an edit and a selection: anchors that cannot be drawn paint
// nothing (not even a caret or handles) and are never hit.
TEST_F(TextDrawingTest, TextsAnchoredWhereNothingCanBeDrawnAreNeitherDrawnNorHit) {
  // Covers both kinds of failure on each axis: not a number, and finite but too far away to draw.
  const ChartDataPoint bad[] = {{test::kNaN, 100}, {5, test::kNaN}, {1e9, 100}, {-1e9, 100}, {5, 1e9}, {5, -1e9}};
  for (const ChartDataPoint& at : bad) {
    SCOPED_TRACE(::testing::Message() << at.index << " " << at.price);
    std::vector<std::shared_ptr<EditableTextObject>> drawings{
        std::make_shared<TextObject>(mapper, at, 14, QStringLiteral("Hi")),
        std::make_shared<NoteObject>(mapper, at, 12, QStringLiteral("Hi")),
        std::make_shared<PriceNoteObject>(mapper, at)};
    // A note whose label point alone is good.
    drawings.push_back(std::make_shared<NoteObject>(mapper, at, 12, QStringLiteral("Hi")));
    // Moves the label point alone, so the noted point stays bad. One drawable end must not bring
    // back part of the note.
    drawings.back()->update(data({240, 160}).index, data({240, 160}).price);
    for (const auto& drawing : drawings) {
      drawing->isEditing = true;
      drawing->caretVisible = true;
      drawing->isSelected = true;
      EXPECT_EQ(test::paintedPixels(painted(*drawing)), 0);
      EXPECT_EQ(drawing->caretRect(), std::nullopt);
      // The middle probe is where the box of that last note would begin: its label is at (240,
      // 160) and the box hangs 6 px to the right.
      for (const QPointF& probe : {QPointF(40, 40), QPointF(246, 160), QPointF(450, 280)}) {
        EXPECT_FALSE(hitAt(*drawing, probe));
        EXPECT_EQ(handleAt(*drawing, probe), std::nullopt);
      }
    }
  }
}

}  // namespace
}  // namespace kw
