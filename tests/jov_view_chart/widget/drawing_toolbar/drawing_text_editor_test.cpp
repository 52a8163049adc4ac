// Texts and notes made by clicks on the chart view and edited in place:
// keys and input-method commits through the real focus, the caret on the
// manual clock, and the ways an edit ends.
#include "jov_view_chart/widget/drawing_toolbar/drawing_text_editor.h"

#include "foundation/scheduler.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/drawing/text/note_object.h"
#include "jov_view_chart/drawing/text/price_note_object.h"
#include "jov_view_chart/drawing/text/text_object.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/widget/jov_chart_widget.h"

#include <QApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QWheelEvent>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace kw {
namespace {

// The window around the chart: counts the keys the chart passed on.
class KeyWitness : public QWidget {
 public:
  int passedKeys = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++passedKeys; }
};

class TextEditingTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 320;

  TextEditingTest() {
    window_.resize(kWidth, kHeight);
    widget_ = new JovChartWidget(&window_);
    widget_->setGeometry(0, 0, kWidth, kHeight);
    JovChartWidgetOptions o;
    o.controller = &chart_;
    o.drawingController = &drawings_;
    // Prices as an exchange sends them, two decimals, so the axis reads plainly.
    o.candles = std::make_shared<const std::vector<KLineEntity>>(test::wavingCentCandles(120));
    o.currentPrice = o.candles->back().close;
    o.style = std::make_shared<const JovChartStyle>(JovChartStyle{.timeZone = JovChartTimeZone::utc()});
    widget_->setOptions(std::move(o));
    window_.show();
    QApplication::setActiveWindow(&window_);
    time_->runPending();
  }

  QPoint middle() const { return widget_->mapper()->mainRect().center().toPoint(); }
  DrawingTextEditor& editor() const { return *widget_->textEditor(); }
  // The drawing made last.
  template <class T>
  std::shared_ptr<T> last() const {
    const std::vector<DrawingObject::Ptr> all = drawings_.objects();
    return all.empty() ? nullptr : std::dynamic_pointer_cast<T>(all.back());
  }

  void click(QPoint at) {
    QTest::mouseMove(widget_, at);
    QTest::mouseClick(widget_, Qt::LeftButton, {}, at);
  }
  // The tool armed, then its clicks at offsets from the middle.
  void place(std::shared_ptr<BaseTool> tool, const std::vector<QPoint>& offsets) {
    chart_.setTool(std::move(tool));
    for (const QPoint& offset : offsets) click(middle() + offset);
  }
  // A press elsewhere on the chart, then the deferred focus check.
  void pressOutside() {
    click(QPoint(40, 40));
    time_->runPending();
  }
  // Keys as the keyboard sends them: to whichever widget has the focus.
  static void type(const QString& keys) { QTest::keyClicks(nullptr, keys); }
  static void key(Qt::Key key) { QTest::keyClick(static_cast<QWidget*>(nullptr), key); }
  static void commit(const QString& text, int replaceFrom = 0, int replaceLength = 0) {
    QInputMethodEvent event;
    event.setCommitString(text, replaceFrom, replaceLength);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &event);
  }
  static void preedit(const QString& text) {
    QInputMethodEvent event(text, {});
    QCoreApplication::sendEvent(QApplication::focusWidget(), &event);
  }
  static QVariant query(Qt::InputMethodQuery what) { return QApplication::focusWidget()->inputMethodQuery(what); }

  ScopedManualTime time_;
  JovChartController chart_;
  DrawingController drawings_;
  KeyWitness window_;
  JovChartWidget* widget_ = nullptr;
};

struct PlaceRow {
  const char* name;
  std::function<std::shared_ptr<BaseTool>()> tool;
  std::vector<QPoint> clicks;
  std::function<bool(const DrawingObject*)> isKind;
  bool edits;
};

class TextToolTest : public TextEditingTest, public ::testing::WithParamInterface<PlaceRow> {};

// Each tool's clicks leave one selected drawing of its kind and end the
// tool; texts and notes open the editor with the focus, price notes do not.
TEST_P(TextToolTest, ClicksPlaceTheDrawingAndOpenTheEditorOrNot) {
  const PlaceRow& row = GetParam();
  place(row.tool(), row.clicks);
  ASSERT_EQ(drawings_.objects().size(), 1u);
  const DrawingObject::Ptr made = drawings_.objects().front();
  EXPECT_TRUE(row.isKind(made.get()));
  EXPECT_EQ(drawings_.selectedObject(), made);
  EXPECT_EQ(chart_.currentTool(), nullptr);
  EXPECT_EQ(editor().editing(), row.edits);
  EXPECT_EQ(editor().hasFocus(), row.edits);
  const auto* text = dynamic_cast<const EditableTextObject*>(made.get());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->isEditing, row.edits);
  EXPECT_EQ(editor().editingObject().get() == text, row.edits);
  EXPECT_EQ(editor().testAttribute(Qt::WA_InputMethodEnabled), row.edits);
  // The label follows the pointer between a note's two clicks.
  if (row.clicks.size() == 2) {
    const auto* note = dynamic_cast<const NoteObject*>(made.get());
    const QPointF label = widget_->mapper()->dataToScreen(note->end().index, note->end().price);
    EXPECT_NEAR(label.x(), (middle() + row.clicks[1]).x(), 4);
  }
}

bool isText(const DrawingObject* d) { return dynamic_cast<const TextObject*>(d); }
bool isNote(const DrawingObject* d) {
  return dynamic_cast<const NoteObject*>(d) && !dynamic_cast<const PriceNoteObject*>(d);
}
bool isPriceNote(const DrawingObject* d) { return dynamic_cast<const PriceNoteObject*>(d); }

INSTANTIATE_TEST_SUITE_P(
    Tools, TextToolTest,
    ::testing::Values(
        PlaceRow{"text", [] { return std::make_shared<TextTool>(); }, {{0, 0}}, isText, true},
        PlaceRow{"note_on_one_spot", [] { return std::make_shared<NoteTool>(); }, {{0, 0}, {0, 0}}, isNote, true},
        PlaceRow{"note", [] { return std::make_shared<NoteTool>(); }, {{-60, 40}, {40, -30}}, isNote, true},
        PlaceRow{"price_note",
                 [] { return std::make_shared<PriceNoteTool>(); },
                 {{-60, 40}, {40, -30}},
                 isPriceNote,
                 false}),
    [](const ::testing::TestParamInfo<PlaceRow>& info) { return std::string(info.param.name); });

TEST_F(TextEditingTest, TypingShowsTheRawTextAndAnOutsidePressStoresItTrimmed) {
  place(std::make_shared<TextTool>(), {{0, 0}});
  const auto text = last<TextObject>();
  type(QStringLiteral("  hi  "));
  EXPECT_EQ(text->text, QStringLiteral("  hi  "));
  EXPECT_EQ(editor().text(), QStringLiteral("  hi  "));
  pressOutside();
  EXPECT_FALSE(editor().editing());
  EXPECT_EQ(text->text, QStringLiteral("hi"));
  EXPECT_FALSE(text->isEditing);
  EXPECT_FALSE(text->caretVisible);
  EXPECT_EQ(last<TextObject>(), text);
  EXPECT_FALSE(editor().testAttribute(Qt::WA_InputMethodEnabled));
}

// A blank text or note is removed however the edit ends; a typed one stays.
TEST_F(TextEditingTest, ABlankEditRemovesTheDrawing) {
  struct Row {
    const char* name;
    std::function<std::shared_ptr<BaseTool>()> tool;
    std::vector<QPoint> clicks;
    QString typed;
    bool escape;
    bool stays;
  };
  const auto text = [] { return std::make_shared<TextTool>(); };
  const auto note = [] { return std::make_shared<NoteTool>(); };
  const std::vector<QPoint> one{{0, 0}};
  const std::vector<QPoint> two{{0, 0}, {30, -20}};
  for (const Row& row : {Row{"text, outside press", text, one, {}, false, false},
                         Row{"text of spaces, Escape", text, one, QStringLiteral("   "), true, false},
                         Row{"note, Escape", note, two, {}, true, false},
                         Row{"note of spaces, outside press", note, two, QStringLiteral(" \n "), false, false},
                         Row{"typed note, Escape", note, two, QStringLiteral(" a "), true, true}}) {
    SCOPED_TRACE(row.name);
    drawings_.clear();
    place(row.tool(), row.clicks);
    ASSERT_TRUE(editor().editing());
    for (const QChar c : row.typed) c == u'\n' ? key(Qt::Key_Return) : type(QString(c));
    if (row.escape) {
      key(Qt::Key_Escape);
      EXPECT_TRUE(widget_->hasFocus()) << "the chart takes the focus back";
    } else {
      pressOutside();
    }
    EXPECT_FALSE(editor().editing());
    EXPECT_EQ(drawings_.objects().size(), row.stays ? 1u : 0u);
    EXPECT_EQ(drawings_.selectedObject() != nullptr, row.stays);
  }
}

// Commits land at the caret, Chinese included, and may replace the
// characters before it; pre-edit text is neither shown nor kept.
TEST_F(TextEditingTest, InputMethodCommitsAreTypedAndPreeditIsNot) {
  place(std::make_shared<NoteTool>(), {{-40, 30}, {20, -20}});
  const auto note = last<NoteObject>();
  ASSERT_TRUE(editor().hasFocus());
  EXPECT_TRUE(query(Qt::ImEnabled).toBool());
  preedit(QStringLiteral("ni"));
  EXPECT_TRUE(note->text.isEmpty());
  commit(QStringLiteral("你好"));
  EXPECT_EQ(note->text, QStringLiteral("你好"));
  preedit(QStringLiteral("men"));
  EXPECT_EQ(note->text, QStringLiteral("你好"));
  commit(QStringLiteral("们"), -1, 1);
  EXPECT_EQ(note->text, QStringLiteral("你们"));
  EXPECT_EQ(query(Qt::ImSurroundingText).toString(), QStringLiteral("你们"));
  EXPECT_EQ(query(Qt::ImCursorPosition).toInt(), 2);
  // The input method's popup goes beside the caret, in the note's box.
  const QRect caret = query(Qt::ImCursorRectangle).toRect().translated(editor().pos());
  EXPECT_TRUE(note->geometry(nullptr, false)->box.contains(caret.center()));
  commit(QString(), -5, 9);
  EXPECT_TRUE(note->text.isEmpty()) << "a replacement past the start is cut to the text";
  commit(QStringLiteral("突破"));
  pressOutside();
  EXPECT_EQ(note->text, QStringLiteral("突破"));
  EXPECT_FALSE(widget_->textEditor()->inputMethodQuery(Qt::ImEnabled).toBool());
}

// The input method places its popup where it was last told the caret is:
// a zoom or pan under a running edit tells it again, once per move.
TEST_F(TextEditingTest, TheInputMethodsPopupFollowsTheChart) {
  place(std::make_shared<TextTool>(), {{0, 0}});
  ASSERT_TRUE(editor().hasFocus());
  type(QStringLiteral("ab"));
  std::vector<QRect> told;
  QInputMethod* inputMethod = QGuiApplication::inputMethod();
  const QMetaObject::Connection watch = QObject::connect(inputMethod, &QInputMethod::cursorRectangleChanged, [&] {
    told.push_back(query(Qt::ImCursorRectangle).toRect());
  });
  const QRect before = query(Qt::ImCursorRectangle).toRect();
  const QPoint pointer = middle() + QPoint(100, 0);
  QWheelEvent wheel(pointer, widget_->mapToGlobal(pointer), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget_, &wheel);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told.back(), before);
  chart_.updatePan(120, 24);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NEAR(told.back().x(), told.front().x() + 24, 1);
  // A repaint that moves nothing tells nothing.
  chart_.requestDataRefresh(true);
  EXPECT_EQ(told.size(), 2u);
  EXPECT_TRUE(editor().hasFocus());
  QObject::disconnect(watch);
}

// Enter breaks the line, Backspace takes the last character (a whole
// Chinese one); the arrows and Delete move nothing; none of them reaches
// the chart, whose Delete would remove the selected drawing.
TEST_F(TextEditingTest, EditingKeysStayWithTheText) {
  int shortcuts = 0;
  std::vector<std::unique_ptr<QShortcut>> windowShortcuts;
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_A), QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Escape)}) {
    windowShortcuts.push_back(std::make_unique<QShortcut>(keys, &window_));
    QObject::connect(windowShortcuts.back().get(), &QShortcut::activated, [&] { ++shortcuts; });
  }
  place(std::make_shared<TextTool>(), {{0, 0}});
  const auto text = last<TextObject>();
  type(QStringLiteral("ab"));
  key(Qt::Key_Return);
  commit(QStringLiteral("买入"));
  EXPECT_EQ(text->text, QStringLiteral("ab\n买入"));
  key(Qt::Key_Backspace);
  EXPECT_EQ(text->text, QStringLiteral("ab\n买"));
  for (Qt::Key k : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Home, Qt::Key_Delete}) key(k);
  EXPECT_EQ(text->text, QStringLiteral("ab\n买"));
  for (int i = 0; i < 6; ++i) key(Qt::Key_Backspace);
  EXPECT_TRUE(text->text.isEmpty());
  EXPECT_EQ(drawings_.selectedObject(), text) << "Backspace on an empty text keeps the drawing";
  EXPECT_EQ(window_.passedKeys, 0);
  EXPECT_EQ(shortcuts, 0) << "the window's shortcuts wait while typing";
  windowShortcuts.clear();
  type(QStringLiteral("x"));
  key(Qt::Key_Escape);
  // Now the chart has the keys: Delete removes the selected text.
  key(Qt::Key_Delete);
  EXPECT_TRUE(drawings_.objects().empty());
}

TEST_F(TextEditingTest, TheCaretBlinksEveryHalfSecondWhileEditing) {
  place(std::make_shared<TextTool>(), {{0, 0}});
  const auto text = last<TextObject>();
  std::vector<bool> phases;
  for (int i = 0; i < 4; ++i) {
    phases.push_back(text->caretVisible);
    time_->advance(DrawingTextEditor::kCaretBlinkMs);
  }
  EXPECT_EQ(phases, (std::vector<bool>{true, false, true, false}));
  time_->advance(DrawingTextEditor::kCaretBlinkMs - 1);
  EXPECT_TRUE(text->caretVisible);
  time_->advance(1);
  EXPECT_FALSE(text->caretVisible);
  type(QStringLiteral("a"));
  key(Qt::Key_Escape);
  int told = 0;
  Lifetime listening;
  drawings_.addListener([&] { ++told; }, listening);
  time_->advance(5 * DrawingTextEditor::kCaretBlinkMs);
  EXPECT_FALSE(text->caretVisible);
  EXPECT_EQ(told, 0) << "no blinks after the edit";
}

TEST_F(TextEditingTest, ADoubleClickEditsATextOrNoteAndZoomsElsewhere) {
  chart_.updateScale(120, 14, 100);
  place(std::make_shared<TextTool>(), {{0, 0}});
  type(QStringLiteral("Hello"));
  pressOutside();
  place(std::make_shared<PriceNoteTool>(), {{-80, 60}, {-20, 60}});
  const auto priceNote = last<PriceNoteObject>();

  const QPoint onText = middle() + QPoint(10, 8);
  QTest::mouseDClick(widget_, Qt::LeftButton, {}, onText);
  ASSERT_TRUE(editor().editing());
  EXPECT_EQ(editor().editingObject(), drawings_.objects().front());
  EXPECT_EQ(drawings_.selectedObject(), drawings_.objects().front());
  EXPECT_DOUBLE_EQ(chart_.candleWidth(), 14) << "no zoom";
  type(QStringLiteral("!"));
  pressOutside();
  EXPECT_EQ(last<TextObject>(), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<TextObject>(drawings_.objects().front())->text, QStringLiteral("Hello!"));

  const QPoint onBox = priceNote->geometry(nullptr, false)->box.center().toPoint();
  QTest::mouseDClick(widget_, Qt::LeftButton, {}, onBox);
  EXPECT_FALSE(editor().editing());
  EXPECT_DOUBLE_EQ(chart_.candleWidth(), ChartInteractionHandler::kResetCandleWidth);
}

// The window losing the focus, or the focus leaving and coming straight
// back, ends nothing; a drawing removed under the edit ends it quietly.
TEST_F(TextEditingTest, OnlyALastingFocusLossEndsTheEdit) {
  place(std::make_shared<TextTool>(), {{0, 0}});
  type(QStringLiteral("a"));
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  time_->runPending();
  EXPECT_TRUE(editor().editing());
  QApplication::setActiveWindow(&window_);
  EXPECT_TRUE(editor().hasFocus());

  widget_->setFocus();
  editor().setFocus();
  time_->runPending();
  EXPECT_TRUE(editor().editing());

  drawings_.clear();
  EXPECT_FALSE(editor().editing());
  EXPECT_TRUE(drawings_.objects().empty());
  EXPECT_FALSE(editor().isVisible());
  EXPECT_TRUE(widget_->hasFocus());

  place(std::make_shared<TextTool>(), {{20, 20}});
  drawings_.dispose();
  time_->advance(DrawingTextEditor::kCaretBlinkMs);
  EXPECT_FALSE(editor().editing()) << "a disposed controller ends the edit at the next blink";
}

// Through the real handler: a drag on a note's box moves only its label
// point and keeps the box where it was grabbed; a drag on a text moves it.
TEST_F(TextEditingTest, DragsMoveTheLabelBoxOrTheWholeText) {
  place(std::make_shared<NoteTool>(), {{-80, 40}, {-20, -20}});
  commit(QStringLiteral("Entry"));
  pressOutside();
  const auto note = last<NoteObject>();
  const ChartCoordinateMapper& mapper = *widget_->mapper();
  const QPointF noted = mapper.dataToScreen(note->start().index, note->start().price);
  const QPointF label = mapper.dataToScreen(note->end().index, note->end().price);
  const QPoint grab = (label + QPointF(14, 3)).toPoint();
  const QPoint drop = grab + QPoint(60, 50);
  QTest::mousePress(widget_, Qt::LeftButton, {}, grab);
  QTest::mouseMove(widget_, grab + QPoint(30, 25));
  QTest::mouseMove(widget_, drop);
  QTest::mouseRelease(widget_, Qt::LeftButton, {}, drop);
  const QPointF moved = widget_->mapper()->dataToScreen(note->end().index, note->end().price);
  EXPECT_NEAR(moved.x(), drop.x() - (grab.x() - label.x()), 1);
  EXPECT_NEAR(moved.y(), drop.y() - (grab.y() - label.y()), 1);
  const QPointF stayed = widget_->mapper()->dataToScreen(note->start().index, note->start().price);
  EXPECT_NEAR(stayed.x(), noted.x(), 0.5);
  EXPECT_NEAR(stayed.y(), noted.y(), 0.5);

  place(std::make_shared<TextTool>(), {{40, 60}});
  type(QStringLiteral("Exit"));
  pressOutside();
  const auto text = last<TextObject>();
  const QPointF corner = text->textRect()->topLeft();
  const QPoint on = (corner + QPointF(6, 6)).toPoint();
  QTest::mousePress(widget_, Qt::LeftButton, {}, on);
  QTest::mouseMove(widget_, on + QPoint(-20, -15));
  QTest::mouseMove(widget_, on + QPoint(-40, -30));
  QTest::mouseRelease(widget_, Qt::LeftButton, {}, on + QPoint(-40, -30));
  EXPECT_NEAR(text->textRect()->left(), corner.x() - 40, 1);
  EXPECT_NEAR(text->textRect()->top(), corner.y() - 30, 1);
  EXPECT_FALSE(editor().editing()) << "a drag edits nothing";
}

// The chart going away mid-edit: the drawing keeps its text, shows no
// caret, and no blink comes later.
TEST_F(TextEditingTest, AChartClosedMidEditLeavesTheDrawingQuiet) {
  place(std::make_shared<TextTool>(), {{0, 0}});
  type(QStringLiteral("a"));
  const auto text = last<TextObject>();
  delete widget_;
  widget_ = nullptr;
  EXPECT_FALSE(text->isEditing);
  EXPECT_FALSE(text->caretVisible);
  time_->advance(3 * DrawingTextEditor::kCaretBlinkMs);
  EXPECT_FALSE(text->caretVisible);
  EXPECT_EQ(text->text, QStringLiteral("a"));
}

// A Chinese note being edited, its caret shown, over the candles.
TEST_F(TextEditingTest, AChineseNoteBeingEditedMatchesItsGolden) {
  place(std::make_shared<NoteTool>(), {{-90, 50}, {-10, -40}});
  commit(QStringLiteral("突破前高"));
  key(Qt::Key_Return);
  commit(QStringLiteral("注意回踩"));
  ASSERT_TRUE(last<NoteObject>()->caretVisible);
  chart_.hideCrosshair();
  // The default style's ground is transparent: the host's shows through.
  test::setHostGround(*widget_);
  QImage image = test::chartImage(kWidth, kHeight);
  widget_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(test::matchesChartGolden(image, QStringLiteral("text_note_editing_zh")));
}

}  // namespace
}  // namespace kw
