/*
 * Drives a text input field inside a real window and checks what a user or a caller can observe:
 * pixels, geometry, pointer, focus, clipboard, edit menu and callbacks. Tests build fields from an
 * options struct, then act through simulated keys and clicks or through new options. Time comes
 * from a manual clock, so caret blinks, hover fades and the menu's opening pause happen when a
 * test advances it. A caller may lend a text controller and a focus node, and many tests follow
 * how the field attaches to them, swaps them and falls back to its own. Tables of cases cover the
 * looks, the moments of deletion and unusable sizes.
 */
#include "kit/widgets/fields/input_widget.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "jov_view_chart/widget/top_overlay_host.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/default_dialog_action_scope.h"
#include "kit/widgets/kit_color_mix.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/menus/context_menu_panel.h"
#include "kit/widgets/menus/context_menu_row.h"
#include "support/scoped_locale.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace kw {
namespace {

// Sizes that spread through arithmetic: a NaN or infinite font size, padding or radius would reach
// the height and the text area unless the field bounds it first. The table of bad options feeds
// both in.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One window holding the fields of a test, shown and active so focus moves.
class InputWidgetTest : public ::testing::Test {
 protected:
  // Runs before each test body. The window gets its size here but stays hidden until the test
  // calls show(). The clipboard is shared by the whole process, so it is emptied to keep text
  // copied by one test out of the next one's paste and menu checks.
  void SetUp() override {
    Translation::ensureRegistered();
    window_->resize(420, 400);
    QGuiApplication::clipboard()->clear();
    // No window shell: one an earlier test left would hold the menus back.
    previousShell_ = KitWindowShell::install(nullptr);
  }
  // Also drops a shell the test body installed itself, such as FocusingShell. The window is still
  // alive here, because the fixture's members are destroyed after TearDown.
  void TearDown() override { KitWindowShell::install(previousShell_); }
  // The window is the parent and so owns the field; a test may still delete it early. The width is
  // set before the height is read, since the height can depend on it. Fields stack downwards with
  // 10 pixels between: one at y = 10 that is 34 high puts the next at 54.
  InputWidget* put(InputWidgetOptions options, int width = 240) {
    auto* field = new InputWidget(std::move(options), window_.get());
    field->move(10, nextTop_);
    field->resizeToWidth(width);
    nextTop_ += field->height() + 10;
    field->show();
    return field;
  }
  // Activation matters as much as showing: a widget reports hasFocus() only in the active window,
  // so without it the focus checks would fail however the field behaves.
  void show() {
    window_->show();
    QApplication::setActiveWindow(window_.get());
  }
  // Sends the keys straight to the editor widget, whether or not it has the focus, so a test that
  // checks focus must move it first. Each character is a separate key click, and so a separate
  // edit.
  static void type(InputWidget* field, const char* keys) { QTest::keyClicks(field->editor(), QString::fromUtf8(keys)); }
  static void press(InputWidget* field, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(field->editor(), key, modifiers);
  }
  // A right click on the field, once the menu host's pause has passed: the
  // open edit menu, or null.
  detail::ContextMenuPanel* rightClick(InputWidget* field) {
    // A multi-line editor is a scroll area whose mouse and context menu events arrive at its
    // viewport, while a one-line editor takes them itself.
    QWidget* target = field->multiLineEditor() ? field->multiLineEditor()->viewport() : field->editor();
    const QPoint at(10, target->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &event);
    // The menu opens after a pause on the manual clock, so without this step the host would have
    // no menu to return yet.
    time_->advance(ContextMenuHost::kActivationSettleMs);
    return field->editMenuHost() ? field->editMenuHost()->menu() : nullptr;
  }
  // A click on a row of the menu (rows are 36 px under a 5-px margin).
  static void tapRow(QWidget* menu, int row) {
    // Aims at the middle of the row: row 1 gives 5 + 36 + 18 = 59. The rows count from 0, in the
    // order cut, copy, paste, delete.
    const QPoint at(20, 5 + row * 36 + 18);
    QTest::mousePress(menu, Qt::LeftButton, {}, at);
    QTest::mouseRelease(menu, Qt::LeftButton, {}, at);
  }
  // The colour a hover should end on: the base role mixed with a share of the strong text colour.
  // Both roles resolve at the time of the call, so the result follows the palette then in force.
  static QColor mixed(KitColorRole base, double share) {
    return kitColorMix(KitColor(base).resolve(), KitColor(KitColorRole::strongText).resolve(), share);
  }

  // Members are destroyed in reverse order, so the window and the fields it owns go while the
  // manual clock and the locale are still in place. Moving the window above them would let field
  // destructors run after both had been put back.
  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  std::unique_ptr<QWidget> window_ = std::make_unique<QWidget>();
  int nextTop_ = 10;
  std::shared_ptr<KitWindowShell> previousShell_;
};

::testing::AssertionResult sameColor(const QColor& a, const QColor& b, int tolerance = 2) {
  // Each channel, alpha included, may differ by the tolerance, which absorbs rounding in blending
  // and rendering. With the default of 2, a red of 100 matches 102 but not 103.
  const bool close = std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
                     std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
  if (close) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.name(QColor::HexArgb).toStdString() << " vs "
                                       << b.name(QColor::HexArgb).toStdString();
}

// --- kinds and looks ----------------------------------------------------------------

struct KindCase {
  // Becomes the last part of the generated test name, where GoogleTest takes letters, digits and
  // underscores, hence the underscores instead of spaces.
  const char* name;
  InputWidgetOptions options;
  bool outline;
  std::optional<KitColorRole> outlineColor;  // when outlined
  bool prefix;
  bool hoverHighlight;
};

class InputKindTest : public InputWidgetTest, public ::testing::WithParamInterface<KindCase> {};

// The picture is rendered before the hover, so the sampled ground colour is the resting one.
// Hovering comes last and checks the state flag, not the lightened colour.
TEST_P(InputKindTest, DrawsItsOutlinePrefixAndGround) {
  const KindCase& c = GetParam();
  show();
  InputWidget* field = put(c.options);
  const QImage picture = testing::renderAt(*field);
  const QRect box = field->fieldBox()->geometry();
  // The leftmost column, halfway down, lies on the outline if there is one and stays clear of the
  // rounded corners.
  const QColor edge = picture.pixelColor(0, box.center().y());
  EXPECT_EQ(field->hasOutline(), c.outline);
  if (c.outline) {
    EXPECT_TRUE(sameColor(edge, KitColor(*c.outlineColor).resolve()));
  } else {
    EXPECT_TRUE(sameColor(edge, field->backgroundColor())) << "no outline: the ground reaches the edge";
  }
  EXPECT_EQ(field->prefixIconWidget() != nullptr, c.prefix);
  // Three pixels in from the top right corner is past the outline but outside the text and the
  // suffix, so the bare ground shows there.
  EXPECT_TRUE(sameColor(picture.pixelColor(box.right() - 3, box.top() + 3), field->backgroundColor()));
  testing::hover(field->fieldBox());
  EXPECT_EQ(field->isHovering(), c.hoverHighlight);
}

// The second row gives a border colour to a kind that has no outline and expects it to stay
// without one. The search row passes two different colours and expects the first, raised, on the
// outline, so swapping the two arguments would show.
INSTANTIATE_TEST_SUITE_P(
    Kinds, InputKindTest,
    ::testing::Values(
        KindCase{"text", {.type = InputWidgetType::text}, false, {}, false, true},
        KindCase{"text_given_a_border_colour", {.type = InputWidgetType::text, .borderColor = KitColorRole::accent},
                 false, {}, false, true},
        KindCase{"text_border_default_outline", {.type = InputWidgetType::textBorder}, true,
                 KitColorRole::panelBackground, false, true},
        KindCase{"text_border_given_colour", {.type = InputWidgetType::textBorder, .borderColor = KitColorRole::accent},
                 true, KitColorRole::accent, false, true},
        KindCase{"search", InputWidget::search(KitColorRole::raised, QMarginsF(5, 9, 5, 9), KitColorRole::panelBackground,
                                               QStringLiteral("search_asset"), 3, 20),
                 true, KitColorRole::raised, true, true},
        KindCase{"suffix_text_filled",
                 InputWidget::suffixTextFilled({.suffixText = QStringLiteral("USDT"), .title = QStringLiteral("price")}),
                 false, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputWidgetTest, SearchAndSuffixTextFilledFixWhatTheirKindsSay) {
  int submitted = 0;
  const InputWidgetOptions search =
      InputWidget::search(KitColorRole::raised, QMarginsF(6, 4, 6, 4), KitColorRole::panelBackground,
                          QStringLiteral("search_asset"), 2, 16,
                          {.enableHoverHighlight = false, .onSubmitted = [&](const QString&) { ++submitted; }});
  // The first group checks what the search constructor sets by itself; the last two lines check
  // its own arguments, where 2 comes back as the corner radius and 16 as the width of the icon's
  // box. The icon inside keeps its size of 12 whatever that width is.
  EXPECT_EQ(search.type, InputWidgetType::search);
  ASSERT_TRUE(search.prefixIcon);
  EXPECT_EQ(search.prefixIcon->assetPath, QStringLiteral("assets/svg/search.svg"));
  EXPECT_EQ(search.prefixIcon->size, 12);
  EXPECT_EQ(search.prefixIcon->color, KitColor(KitColorRole::secondaryText));
  EXPECT_EQ(search.maxLines, 1);
  EXPECT_FALSE(search.obscureText || search.readOnly || search.enableHoverHighlight);
  EXPECT_EQ(search.prefixIconWidth, 16);
  EXPECT_EQ(search.borderRadius, 2);

  const InputWidgetOptions filled = InputWidget::suffixTextFilled({.suffixText = QStringLiteral("USDT")});
  // Just the suffix text was given, so the values checked from here on come from the named
  // constructor or the option defaults.
  EXPECT_EQ(filled.type, InputWidgetType::suffixTextFilled);
  EXPECT_FALSE(filled.enableHoverHighlight);
  EXPECT_EQ(filled.textInputAction, TextInputAction::done);
  EXPECT_EQ(filled.fillColor, KitColor(KitColorRole::inputFill));
  EXPECT_EQ(filled.maxLines, 1);
}

// An empty title counts as none: no title widget is made and the box starts at y = 0. With a
// title, everything below the title and its 6-pixel gap must be as high as the untitled field, so
// a title adds height and squeezes nothing.
TEST_F(InputWidgetTest, TitleRowOnlyForAGivenTitleWithItsGapAbove) {
  show();
  InputWidget* plain = put({.type = InputWidgetType::textBorder, .title = QString()});
  InputWidget* titled = put({.type = InputWidgetType::textBorder, .title = QStringLiteral("price")});
  EXPECT_EQ(plain->titleWidget(), nullptr);
  EXPECT_EQ(plain->fieldBox()->y(), 0);
  ASSERT_NE(titled->titleWidget(), nullptr);
  // The title option is a translation key. The fixture's English locale turns "price" into
  // "Price"; showing the key itself would fail here.
  EXPECT_EQ(titled->titleWidget()->text(), QStringLiteral("Price"));
  EXPECT_EQ(titled->titleWidget()->textFont().pixelSize(), 12);
  EXPECT_EQ(titled->fieldBox()->y(), titled->titleWidget()->height() + 6);
  EXPECT_EQ(titled->titleWidget()->width(), titled->width() - 10);
  EXPECT_EQ(titled->height() - titled->fieldBox()->y(), plain->height());
  // One line of 13-pixel text in 9 pixels above and below.
  EXPECT_EQ(plain->height(), qCeil(18 + std::ceil(QFontMetricsF(kitFont(13, 400)).height())));
}

TEST_F(InputWidgetTest, PrefixBoxAndSuffixKeepTheirSizesAndTheTextBetween) {
  show();
  InputWidget* search = put(InputWidget::search(KitColorRole::raised, QMarginsF(5, 9, 5, 9), KitColorRole::raised,
                                                QStringLiteral("search_asset"), 5, 24));
  // 8 + 24 + 3 before the text; the 12-pixel icon centred in its 24.
  EXPECT_EQ(search->textRect().left(), 35);
  // The box is 24 wide and the icon 12, which leaves (24 - 12) / 2 = 6 on each side. After the 8
  // in front of the box, the icon starts at 14.
  EXPECT_EQ(search->prefixIconWidget()->x(), 8 + 6);
  EXPECT_EQ(search->prefixIconWidget()->size(), QSize(12, 12));

  InputWidget* unit = put({.type = InputWidgetType::textBorder, .suffixText = QStringLiteral("USDT")});
  // Measured with the suffix's font, 12 pixels at weight 400, not the 13-pixel font of the text.
  // The expected suffix width is then 3 before the word, the word itself and 10 after it, compared
  // with a small margin because these are fractional widths.
  const double usdt = QFontMetricsF(kitFont(12, 400)).horizontalAdvance(QStringLiteral("USDT"));
  EXPECT_NEAR(unit->suffixRect().width(), 3 + usdt + 10, 0.01);
  EXPECT_EQ(unit->suffixRect().height(), 16);
  EXPECT_EQ(unit->suffixRect().right(), unit->width());
  EXPECT_EQ(unit->textRect().right(), unit->suffixRect().left());

  InputWidget* longUnit = put({.type = InputWidgetType::textBorder, .suffixText = QStringLiteral("network_unavailable_retry_later")});
  EXPECT_EQ(longUnit->suffixRect().width(), 120) << "a suffix text is at most 120 wide";

  auto* eye = new QWidget;
  eye->setFixedSize(4, 4);
  InputWidget* action = put({.type = InputWidgetType::textBorder, .suffixAction = eye});
  EXPECT_EQ(action->suffixRect().size(), QSizeF(20, 20)) << "an action alone gets at least 20 x 20";
  // The action was made without a parent, and the field moved it into its box. From then on the
  // field owns it, so a caller must not delete it as well or hand it to a second field.
  EXPECT_EQ(eye->parentWidget(), action->fieldBox());
  EXPECT_EQ(eye->x(), qRound(action->suffixRect().left() + 3));

  auto* toggle = new QWidget;
  toggle->setFixedSize(16, 16);
  InputWidget* both = put({.type = InputWidgetType::textBorder, .suffixAction = toggle, .suffixText = QStringLiteral("USDT")});
  // With both parts the order is 3 of space, the 16-wide action, a gap of 8, the word and 10 at
  // the end. The maximum of 120 checked above was for a suffix text without an action.
  EXPECT_NEAR(both->suffixRect().width(), 3 + 16 + 8 + usdt + 10, 0.01);

  // A new suffix action replaces (and deletes) the one taken over before.
  QPointer<QWidget> old = toggle;
  // setOptions() takes a whole set, so a change starts from a copy of the current options.
  // Starting from a default set would also reset the kind, the controller, the callbacks and the
  // rest.
  InputWidgetOptions next = both->options();
  next.suffixAction = new QWidget;
  both->setOptions(next);
  // QPointer turns null when its widget is destroyed. No events run between the call and this
  // check, so the old action must be deleted inside setOptions() and not later through the event
  // loop.
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(both->suffixActionWidget(), next.suffixAction);
}

TEST_F(InputWidgetTest, HoverLightensTheGroundOverItsDurationsOnlyWithTheHighlight) {
  show();
  InputWidget* field = put({.type = InputWidgetType::textBorder});
  EXPECT_TRUE(sameColor(field->backgroundColor(), KitColor(KitColorRole::inputFill).resolve()));
  testing::hover(field->fieldBox());
  EXPECT_TRUE(field->isHovering());
  // At the end of the fade in, the ground holds 6 percent of the strong text colour. The tolerance
  // is cut to 1 below, because so small a mix lies close to the resting colour.
  time_->advance(InputWidget::kHoverInMs);
  EXPECT_TRUE(sameColor(field->backgroundColor(), mixed(KitColorRole::inputFill, 0.06), 1));
  testing::unhover(field->fieldBox());
  // Half of the 220 ms: the share must still be above zero here and exactly zero after the second
  // half. One jump of 220 would not notice a ground that snaps back at once.
  time_->advance(110);
  EXPECT_GT(field->hoverShare(), 0) << "the way back takes 220 ms";
  time_->advance(110);
  EXPECT_EQ(field->hoverShare(), 0);

  InputWidget* flat = put({.type = InputWidgetType::textBorder, .enableHoverHighlight = false});
  int repaints = 0;
  struct Counter : QObject {
    int* n;
    explicit Counter(int* count) : n(count) {}
    // Returning false lets each event go on to the box. The filter counts and swallows nothing, so
    // the field behaves as it does without it.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint) ++*n;
      return false;
    }
  } counter(&repaints);
  // Showing the field queues its first paints. They are worked off before the filter goes on, or
  // they would be counted as repaints caused by hovering.
  testing::pumpEvents(3);
  flat->fieldBox()->installEventFilter(&counter);
  testing::hover(flat->fieldBox());
  time_->advance(InputWidget::kHoverInMs);
  testing::pumpEvents(3);
  EXPECT_FALSE(flat->isHovering());
  EXPECT_EQ(repaints, 0) << "no highlight: hovering rebuilds nothing";
  EXPECT_TRUE(sameColor(flat->backgroundColor(), KitColor(KitColorRole::inputFill).resolve()));
}

// A fill colour takes effect while the field can be edited. Read-only with the raised fill and
// editable with no fill both fall back to the standard input fill.
TEST_F(InputWidgetTest, ReadOnlyFieldsKeepTheInputFillAndShowTheNoDropPointer) {
  show();
  InputWidget* editable = put({.type = InputWidgetType::textBorder, .fillColor = KitColorRole::raised});
  InputWidget* readOnly = put({.type = InputWidgetType::textBorder, .readOnly = true, .fillColor = KitColorRole::raised});
  InputWidget* unfilled = put({.type = InputWidgetType::textBorder, .fillColor = std::nullopt});
  EXPECT_TRUE(sameColor(editable->backgroundColor(), KitColor(KitColorRole::raised).resolve()));
  EXPECT_TRUE(sameColor(readOnly->backgroundColor(), KitColor(KitColorRole::inputFill).resolve()));
  EXPECT_TRUE(sameColor(unfilled->backgroundColor(), KitColor(KitColorRole::inputFill).resolve()));
  // The pointer is checked on both the box and the editor. The editor covers part of the box and
  // has a cursor of its own, so setting one alone would make the pointer change as it crosses the
  // text.
  EXPECT_EQ(editable->fieldBox()->cursor().shape(), Qt::IBeamCursor);
  EXPECT_EQ(editable->editor()->cursor().shape(), Qt::IBeamCursor);
  EXPECT_EQ(readOnly->fieldBox()->cursor().shape(), Qt::ForbiddenCursor);
  EXPECT_EQ(readOnly->editor()->cursor().shape(), Qt::ForbiddenCursor);
  EXPECT_TRUE(readOnly->lineEditor()->isReadOnly());
  type(readOnly, "abc");
  EXPECT_EQ(readOnly->text(), QString());
}

TEST_F(InputWidgetTest, FocusShowsTheBlinkingAccentCaretAndLeavesNoTimerAfter) {
  show();
  InputWidget* field = put({.type = InputWidgetType::textBorder});
  InputWidget* other = put({.type = InputWidgetType::textBorder});
  // Rendered before any focus, as the reference for the outline. Taken later, it would compare the
  // focused look with itself.
  const QImage resting = testing::renderAt(*field);
  field->setFocus();
  ASSERT_TRUE(field->editor()->hasFocus());
  EXPECT_TRUE(field->isCaretShown());
  const QImage focused = testing::renderAt(*field);
  EXPECT_EQ(focused.pixelColor(0, field->height() / 2), resting.pixelColor(0, field->height() / 2))
      << "one outline for every state";
  // The caret: 12 pixels of accent at the text's start.
  const QPoint caret = field->fieldBox()->geometry().topLeft() +
                       QPoint(qRound(field->textRect().left()), field->fieldBox()->height() / 2);
  // The caret reaches 6 pixels either way from the middle: the middle and 5 below must be accent,
  // 8 below must not. The tolerance of 40 allows for a caret edge that falls between two pixels
  // and blends with the ground.
  EXPECT_TRUE(sameColor(focused.pixelColor(caret), KitColor(KitColorRole::accent).resolve(), 40));
  EXPECT_TRUE(sameColor(focused.pixelColor(caret + QPoint(0, 5)), KitColor(KitColorRole::accent).resolve(), 40));
  EXPECT_FALSE(sameColor(focused.pixelColor(caret + QPoint(0, 8)), KitColor(KitColorRole::accent).resolve(), 40));
  // The caret is on for 500 ms and off for 500 ms, so the first step lands in the off half and the
  // second back in the on half.
  time_->advance(500);
  EXPECT_FALSE(field->isCaretShown());
  time_->advance(500);
  EXPECT_TRUE(field->isCaretShown());
  type(field, "a");
  time_->advance(400);
  EXPECT_TRUE(field->isCaretShown()) << "typing shows the caret again from then";

  other->setFocus();
  EXPECT_FALSE(field->isCaretShown());
  other->clearFocus();
  // The count takes in every timer waiting on the manual clock, so a blink timer left by either
  // field would show up here.
  EXPECT_EQ(time_->pendingCount(), 0u) << "no focused field: no blink timer";
  field->setFocus();
  // The field still holds the window's focus when the window hides, so losing the focus cannot be
  // what stops the timer; hiding has to stop it too.
  window_->hide();
  EXPECT_EQ(time_->pendingCount(), 0u) << "no shown field: no blink timer";
}

// --- controller and focus node ------------------------------------------------------

TEST_F(InputWidgetTest, TypingReachesTheControllerAndOnChangedButCodeChangesOnlyTheController) {
  show();
  InputTextController controller(QStringLiteral("1"));
  std::vector<QString> changes;
  InputWidget* field = put({.type = InputWidgetType::textBorder,
                            .controller = &controller,
                            .onChanged = [&](const QString& text) { changes.push_back(text); }});
  EXPECT_EQ(field->lineEditor()->text(), QStringLiteral("1"));
  // One listener means the field attached itself once. A second attachment would report each
  // change twice and leave one behind when the controller is swapped.
  EXPECT_EQ(controller.listenerCount(), 1);
  EXPECT_FALSE(field->usesOwnController());
  type(field, "23");
  EXPECT_EQ(controller.text(), QStringLiteral("123"));
  // Two keys make two reports, each with the whole text so far and not the letter typed. The text
  // "1" the controller started with is not reported.
  EXPECT_EQ(changes, (std::vector<QString>{QStringLiteral("12"), QStringLiteral("123")}));
  press(field, Qt::Key_Left);
  EXPECT_EQ(controller.value().selectionExtent, 2) << "the caret is part of the value";
  EXPECT_EQ(changes.size(), 2u) << "a caret move is no change of the text";

  // The numbers are the two ends of the selection, the second one exclusive: 1 to 3 in "4567"
  // selects "56". Text and selection travel as one value, so the editor must take over both.
  controller.setValue({QStringLiteral("4567"), 1, 3});
  EXPECT_EQ(field->lineEditor()->text(), QStringLiteral("4567"));
  EXPECT_EQ(field->lineEditor()->selectedText(), QStringLiteral("56"));
  EXPECT_TRUE(field->hasSelection());
  EXPECT_EQ(changes.size(), 2u) << "onChanged is the user's edits only";
}

TEST_F(InputWidgetTest, ANewControllerTakesTheListenerAndShowsItsText) {
  show();
  InputTextController first(QStringLiteral("first"));
  InputTextController second(QStringLiteral("second"));
  InputWidget* field = put({.type = InputWidgetType::textBorder, .controller = &first});
  InputWidgetOptions next = field->options();
  next.controller = &second;
  field->setOptions(next);
  // Letting go of the old controller matters as much as taking the new one: a listener left on the
  // first would let later changes to it overwrite the text of the second.
  EXPECT_EQ(first.listenerCount(), 0);
  EXPECT_EQ(second.listenerCount(), 1);
  EXPECT_EQ(field->lineEditor()->text(), QStringLiteral("second"));
  // The mark lands after the word, so taking over a controller's text also puts the caret at its
  // end.
  type(field, "!");
  EXPECT_EQ(second.text(), QStringLiteral("second!"));
  EXPECT_EQ(first.text(), QStringLiteral("first"));

  // Back to no controller: the field's own one, holding the last text seen.
  next.controller = nullptr;
  field->setOptions(next);
  EXPECT_TRUE(field->usesOwnController());
  EXPECT_EQ(second.listenerCount(), 0);
  EXPECT_EQ(field->text(), QStringLiteral("second!"));
}

// A caller's controller deleted at different moments: the field keeps the
// last text in its own, caret at the end, and typing goes on.
struct DeletionCase {
  const char* name;
  // Apart from idle, each moment deletes the controller inside a callback, while the field or the
  // controller itself is still on the call stack. Whatever runs after the callback returns has to
  // check that the controller still exists before using it.
  enum class When { idle, inOnChanged, inControllerListener, inOnSubmitted } when;
};

class InputControllerDeletionTest : public InputWidgetTest, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(InputControllerDeletionTest, KeepsTheLastTextInItsOwnControllerAndTypingWorks) {
  using When = DeletionCase::When;
  show();
  auto* controller = new InputTextController(QStringLiteral("12"));
  // Cleared by the deletion, which makes the deletes in the callbacks repeatable: when "4" is
  // typed at the end, onChanged runs again and deletes a null pointer, which does nothing.
  QPointer<InputTextController> watch = controller;
  const When when = GetParam().when;
  std::vector<QString> changes;
  InputWidgetOptions options{.type = InputWidgetType::textBorder,
                             .controller = controller,
                             .onChanged =
                                 [&](const QString& text) {
                                   changes.push_back(text);
                                   if (when == When::inOnChanged) delete watch.data();
                                 },
                             .onSubmitted = [&](const QString&) {
                               if (when == When::inOnSubmitted) delete watch.data();
                             }};
  InputWidget* field = put(options);
  // The controller is both sender and context, so the connection ends with it. In the listener
  // case the sender is deleted from within its own signal, and the code that raised the signal
  // must not touch the controller afterwards.
  QObject::connect(controller, &InputTextController::changed, controller, [&] {
    if (when == When::inControllerListener) delete watch.data();
  });
  field->setFocus();
  switch (when) {
    case When::idle: delete controller; break;
    case When::inOnChanged:
    case When::inControllerListener: type(field, "3"); break;
    case When::inOnSubmitted: press(field, Qt::Key_Return); break;
  }
  ASSERT_TRUE(watch.isNull());
  EXPECT_TRUE(field->usesOwnController());
  // Idle and submit type nothing before the deletion, so "12" stays. The other two type "3" first,
  // and that edit must survive even though the controller dies while reporting it.
  const QString seen = when == When::idle || when == When::inOnSubmitted ? QStringLiteral("12") : QStringLiteral("123");
  EXPECT_EQ(field->text(), seen);
  EXPECT_EQ(field->lineEditor()->text(), seen);
  EXPECT_EQ(field->lineEditor()->cursorPosition(), seen.size());
  // The options still name the deleted controller (now null): a rebuild with
  // them keeps the field's own.
  field->setOptions(options);
  EXPECT_TRUE(field->usesOwnController());
  type(field, "4");
  EXPECT_EQ(field->text(), seen + u'4');
  // The callbacks belong to the field's options and not to the controller, so edits made after the
  // deletion are still reported.
  EXPECT_EQ(changes.back(), seen + u'4');
}

INSTANTIATE_TEST_SUITE_P(Moments, InputControllerDeletionTest,
                         ::testing::Values(DeletionCase{"idle", DeletionCase::When::idle},
                                           DeletionCase{"in_on_changed", DeletionCase::When::inOnChanged},
                                           DeletionCase{"in_controller_listener",
                                                        DeletionCase::When::inControllerListener},
                                           DeletionCase{"in_on_submitted", DeletionCase::When::inOnSubmitted}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputWidgetTest, FocusNodeFollowsTheFocusMovesItAndIsReplacedWhenDeletedOrSwapped) {
  show();
  auto* node = new InputFocusNode;
  std::vector<bool> seen;
  QObject::connect(node, &InputFocusNode::focusChanged, node, [&](bool focus) { seen.push_back(focus); });
  InputWidget* field = put({.type = InputWidgetType::textBorder, .focusNode = node});
  InputWidget* other = put({.type = InputWidgetType::textBorder});
  // One listener is the test's own lambda from just above, the other is the field.
  EXPECT_EQ(node->listenerCount(), 2);
  node->requestFocus();
  EXPECT_TRUE(field->editor()->hasFocus());
  EXPECT_TRUE(node->hasFocus());
  other->setFocus();
  EXPECT_FALSE(node->hasFocus());
  // Exactly one report for each move: gaining and losing the focus must not be announced twice,
  // nor pass through a state in between.
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));

  // Selecting, then moving the focus away, clears the selection flag.
  type(field, "abc");
  field->setFocus();
  field->lineEditor()->selectAll();
  EXPECT_TRUE(field->hasSelection());
  other->setFocus();
  EXPECT_FALSE(field->hasSelection());

  field->setFocus();
  delete node;
  EXPECT_TRUE(field->usesOwnFocusNode());
  // The deletion happens while the editor is focused. The replacement node has to start from the
  // real focus state; starting as unfocused would leave it wrong until the next focus change.
  EXPECT_TRUE(field->focusNode()->hasFocus()) << "the own node takes over the field's focus";
  field->focusNode()->unfocus();
  EXPECT_FALSE(field->editor()->hasFocus());

  // This node lives on the stack and is destroyed at the end of the test body, before the
  // fixture's window. The field therefore also has to cope with losing a lent node while it is
  // still alive.
  InputFocusNode swapped;
  InputWidgetOptions next = field->options();
  next.focusNode = &swapped;
  field->setOptions(next);
  EXPECT_FALSE(field->usesOwnFocusNode());
  swapped.requestFocus();
  EXPECT_TRUE(field->editor()->hasFocus());
  EXPECT_TRUE(swapped.hasFocus());
}

// --- formatters, keyboard types, submit ------------------------------------------------

TEST_F(InputWidgetTest, DigitsOnlyFormatterFiltersTypingAndPastingBeforeAnyoneSeesIt) {
  show();
  InputTextController controller;
  std::vector<QString> changes;
  InputWidget* field = put({.type = InputWidgetType::text,
                            .controller = &controller,
                            .onChanged = [&](const QString& text) { changes.push_back(text); },
                            .keyboardType = InputKeyboardType::number(),
                            .textAlign = TextAlign::right,
                            .inputFormatters = {digitsOnlyTextInputFormatter()}});
  // The "a" is refused before the editor or the controller holds it, so there is no passing "1a"
  // and no report for that key.
  type(field, "1a2");
  EXPECT_EQ(field->lineEditor()->text(), QStringLiteral("12"));
  EXPECT_EQ(controller.text(), QStringLiteral("12"));
  EXPECT_EQ(changes, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("12")})) << "the letter changed nothing";

  // The filter reduces the pasted text to "34", which goes in at the caret after "12" and leaves
  // the caret at 4, behind the last digit kept.
  QGuiApplication::clipboard()->setText(QStringLiteral("3x4 "));
  press(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(controller.text(), QStringLiteral("1234"));
  EXPECT_EQ(field->lineEditor()->cursorPosition(), 4);
  // Nothing of "abc" passes the filter, so this paste is no change. The three reports counted
  // below are "1", "12" and "1234".
  QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
  field->paste();
  EXPECT_EQ(controller.text(), QStringLiteral("1234"));
  EXPECT_EQ(changes.size(), 3u);
  // Code setting the controller is not filtered: formatters are for the user's edits.
  controller.setText(QStringLiteral("x9"));
  EXPECT_EQ(field->lineEditor()->text(), QStringLiteral("x9"));
}

TEST_F(InputWidgetTest, KeyboardTypesFilterNothingAndMoreLinesMeanTheMultiLineKeyboard) {
  show();
  InputWidget* number = put({.type = InputWidgetType::textBorder, .keyboardType = InputKeyboardType::number(true, true)});
  type(number, "-1.5abc");
  EXPECT_EQ(number->text(), QStringLiteral("-1.5abc"));
  // These hints advise an on-screen keyboard or input method and do not reject characters, which
  // is why the letters above stay in the text. Filtering is the formatters' work.
  EXPECT_TRUE(number->lineEditor()->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
  EXPECT_TRUE(number->lineEditor()->inputMethodHints() & Qt::ImhNoPredictiveText) << "no autocorrection";

  InputWidget* notes = put({.type = InputWidgetType::textBorder, .maxLines = 4});
  ASSERT_TRUE(notes->isMultiLine());
  EXPECT_TRUE(notes->multiLineEditor()->inputMethodHints() & Qt::ImhMultiLine);
  type(notes, "a");
  press(notes, Qt::Key_Return);
  type(notes, "b");
  EXPECT_EQ(notes->text(), QStringLiteral("a\nb")) << "Enter breaks the line";
}

TEST_F(InputWidgetTest, EnterSubmitsTheTextAndNextMovesTheFocusOn) {
  show();
  std::vector<QString> submitted;
  const auto record = [&](const QString& text) { submitted.push_back(text); };
  InputWidget* first = put({.type = InputWidgetType::textBorder, .onSubmitted = record,
                            .textInputAction = TextInputAction::next});
  InputWidget* second = put({.type = InputWidgetType::textBorder, .onSubmitted = record});
  InputWidget* notes = put({.type = InputWidgetType::textBorder, .onSubmitted = record,
                            .textInputAction = TextInputAction::done, .maxLines = 3});
  first->setFocus();
  type(first, "a");
  press(first, Qt::Key_Return);
  // The next field in focus order is the one created after this one, so the order of the put()
  // calls matters here.
  EXPECT_TRUE(second->editor()->hasFocus());
  type(second, "b");
  press(second, Qt::Key_Enter);
  EXPECT_TRUE(second->editor()->hasFocus()) << "done keeps the focus";
  notes->setFocus();
  type(notes, "c");
  press(notes, Qt::Key_Return);
  EXPECT_EQ(notes->text(), QStringLiteral("c")) << "a multi-line field with done submits instead of breaking";
  // Shift with Enter breaks the line where plain Enter submits, and it submits nothing: the list
  // below ends with the single "c".
  press(notes, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(notes->text(), QStringLiteral("c\n"));
  EXPECT_EQ(submitted, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

// In a dialog a plain Enter in a one-line field presses the default
// button; a field that needs Enter (more lines, or moving on) keeps it.
TEST_F(InputWidgetTest, InADialogEnterGoesToTheDefaultButtonUnlessTheFieldNeedsIt) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* scope = new DefaultDialogActionScope(content, window_.get());
  scope->resize(300, 300);
  int confirmed = 0;
  std::vector<QString> submitted;
  const auto record = [&](const QString& text) { submitted.push_back(text); };
  // Made directly instead of with put(), because the layout places these fields and the dialog
  // scope has to be around them.
  auto* price = new InputWidget({.type = InputWidgetType::textBorder, .onSubmitted = record});
  auto* notes = new InputWidget({.type = InputWidgetType::textBorder, .onSubmitted = record, .maxLines = 3});
  auto* next = new InputWidget({.type = InputWidgetType::textBorder, .onSubmitted = record,
                                .textInputAction = TextInputAction::next});
  for (QWidget* w : std::initializer_list<QWidget*>{price, notes, next}) column->addWidget(w);
  column->addWidget(new ButtonWidget(ButtonWidget::primary(QStringLiteral("confirm"), {.onTap = [&] { ++confirmed; }})));
  show();
  price->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  time_->runPending();  // the focus leaves the field first, then the button's tap runs
  EXPECT_EQ(confirmed, 1);
  EXPECT_TRUE(submitted.empty());
  // After an Enter the scope ignores further ones for a while. Without waiting that out, the later
  // presses might be dropped by the lock, and a count still at 1 would say nothing about the
  // fields keeping their Enter.
  time_->advance(DefaultDialogActionScope::kEnterLockMs);
  notes->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(notes->text(), QStringLiteral("\n"));
  next->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  time_->runPending();
  EXPECT_EQ(confirmed, 1);
  // One empty entry: the field that moves on submitted its empty text, while the price field's
  // Enter went to the button and the notes field's became a line break.
  EXPECT_EQ(submitted, std::vector<QString>{QString()});
}

TEST_F(InputWidgetTest, HidingAMultiLineFieldMakesItOneLineWithTheSameText) {
  show();
  InputFocusNode node;
  InputWidget* field = put({.type = InputWidgetType::textBorder, .focusNode = &node, .maxLines = 3});
  field->setFocus();
  type(field, "key");
  // Hidden text has to be one line, so turning it on swaps the multi-line editor for a one-line
  // one. The text, the focus and the caret at the end must all move to the new editor, which is
  // why the typing afterwards continues without another setFocus().
  InputWidgetOptions hidden = field->options();
  hidden.obscureText = true;
  field->setOptions(hidden);
  ASSERT_NE(field->lineEditor(), nullptr);
  EXPECT_EQ(field->lineEditor()->text(), QStringLiteral("key"));
  EXPECT_TRUE(field->editor()->hasFocus()) << "the field keeps the focus across its kinds";
  EXPECT_TRUE(node.hasFocus());
  type(field, "2");
  EXPECT_EQ(field->text(), QStringLiteral("key2"));
}

TEST_F(InputWidgetTest, MultiLineFieldsGrowWithTheirLinesBetweenMinAndMax) {
  show();
  InputTextController controller;
  InputWidget* notes = put({.type = InputWidgetType::textBorder, .controller = &controller, .maxLines = 3, .minLines = 2});
  const double line = std::ceil(QFontMetricsF(kitFont(13, 400)).height());
  // The 18 is 9 pixels of padding above and below. Empty text still takes the minimum of two
  // lines, and the five lines set next are held at the maximum of three.
  EXPECT_EQ(notes->resizeGetHeight(240), qCeil(18 + 2 * line));
  controller.setText(QStringLiteral("1\n2\n3\n4\n5"));
  EXPECT_EQ(notes->resizeGetHeight(240), qCeil(18 + 3 * line));
  EXPECT_TRUE(notes->hasHeightForWidth());
}

// The lines wrap at the field's width, so nothing scrolls sideways: a long
// text shown while the field had no width yet keeps its first letters once
// the field is laid out, with the caret at its end.
TEST_F(InputWidgetTest, WrappedLinesNeverScrollSideways) {
  show();
  InputTextController controller;
  InputWidget* notes = put({.type = InputWidgetType::textBorder, .controller = &controller, .readOnly = true,
                            .maxLines = 5, .minLines = 3},
                           0);
  controller.setText(QStringLiteral("A simple trend-following blueprint using EMA21/EMA55 direction, two-way trend "
                                    "entries, configurable order parameters, 8-hour minimum holding reversal exits, "
                                    "4-hour post-exit re-entry cooldown, chart plots, trend-band fill, signal markers, "
                                    "and order markers."));
  // The widths go down and up again, so the text wraps anew both ways. Events are processed after
  // each change, because a late layout or scroll to the caret could still move the view after the
  // resize returns.
  for (const int width : {332, 240, 420}) {
    notes->resizeToWidth(width);
    QApplication::processEvents();
    EXPECT_EQ(notes->multiLineEditor()->horizontalScrollBar()->value(), 0) << "at " << width;
  }
}

// --- hidden text --------------------------------------------------------------------------

TEST_F(InputWidgetTest, HiddenTextCanBeSelectedButNeverLeavesTheField) {
  show();
  const QString secret = QStringLiteral("s3cr3t-passphrase");
  InputTextController controller(secret);
  InputWidget* field = put({.type = InputWidgetType::textBorder, .controller = &controller, .obscureText = true,
                            .maxLines = 3});
  ASSERT_NE(field->lineEditor(), nullptr) << "hidden text is one line";
  // One bullet for each character, so the length shows but the letters do not.
  EXPECT_TRUE(field->lineEditor()->displayText() == QString(secret.size(), QChar(0x2022)));
  field->setFocus();
  field->lineEditor()->selectAll();
  EXPECT_TRUE(field->hasSelection()) << "it may be selected";

  // A known text on the clipboard tells a refused copy from one that wrote something else or
  // emptied it.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  // Copy and cut each have two shortcuts: Ctrl+C and Ctrl+Insert, Ctrl+X and Shift+Delete. Each
  // pair has to be refused, as blocking the letter keys alone would leave the older ones working.
  for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
           {Qt::Key_C, Qt::ControlModifier}, {Qt::Key_X, Qt::ControlModifier},
           {Qt::Key_Insert, Qt::ControlModifier}, {Qt::Key_Delete, Qt::ShiftModifier}}) {
    press(field, key, modifiers);
    // Compared without printing: a failure must not show the hidden text.
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == QStringLiteral("before")) << key;
    EXPECT_TRUE(controller.text() == secret) << "cut deletes nothing either: " << key;
  }
  QStringList enabled;
  for (const ContextMenuItem& item : field->editMenuItems()) {
    if (item.isEnabled) enabled << item.id;
    item.onTap();  // a disabled row's action must refuse as well
  }
  EXPECT_EQ(enabled, (QStringList{QStringLiteral("paste"), QStringLiteral("delete")}));
  field->lineEditor()->selectAll();
  detail::ContextMenuPanel* menu = rightClick(field);
  ASSERT_NE(menu, nullptr);
  // A click on a disabled row neither acts nor closes the menu, unlike a choice that can act.
  for (int row : {0, 1}) {  // cut and copy: shown, dimmed, not chosen
    EXPECT_FALSE(menu->items()[size_t(row)].isEnabled);
    tapRow(menu, row);
    EXPECT_TRUE(field->editMenuHost()->isOpen());
  }
  field->editMenuHost()->close();
  EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(QStringLiteral("s3cr3t")));
  field->copy();
  field->cut();
  EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(QStringLiteral("s3cr3t")));
  EXPECT_FALSE(field->lineEditor()->dragEnabled());

  // The loop above ran the action of each row, paste and delete among them, which can change the
  // text. It is put back so that the queries below have the hidden text to give away.
  controller.setText(secret);
  // Assistive tools read a field through this interface and not through the clipboard or the
  // screen, so it is a way out of its own: the value, the name, the full text and the text by line
  // are each asked.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field->lineEditor());
  ASSERT_NE(accessible, nullptr);
  EXPECT_FALSE(accessible->text(QAccessible::Value).contains(QStringLiteral("s3cr3t")));
  EXPECT_FALSE(accessible->text(QAccessible::Name).contains(QStringLiteral("s3cr3t")));
  if (QAccessibleTextInterface* text = accessible->textInterface()) {
    EXPECT_FALSE(text->text(0, text->characterCount()).contains(QStringLiteral("s3cr3t")));
    int start = 0;
    int end = 0;
    EXPECT_FALSE(text->textAtOffset(2, QAccessible::LineBoundary, &start, &end).contains(QStringLiteral("s3cr3t")));
  }
  for (Qt::InputMethodQuery query : {Qt::ImSurroundingText, Qt::ImCurrentSelection, Qt::ImTextBeforeCursor,
                                     Qt::ImTextAfterCursor}) {
    // Asks as an input method does, by sending the editor a query and reading the answer from the
    // event. The text around the caret and the selection would otherwise carry the hidden text to
    // it.
    QInputMethodQueryEvent asked(query);
    QCoreApplication::sendEvent(field->lineEditor(), &asked);
    EXPECT_FALSE(asked.value(query).toString().contains(QStringLiteral("s3cr3t"))) << query;
  }
}

TEST_F(InputWidgetTest, ReadOnlyHiddenTextCannotBeSelectedWhileReadOnlyTextCan) {
  show();
  // The window is the controller's parent and deletes it, so the test needs no local object for
  // it.
  InputWidget* hidden = put({.type = InputWidgetType::textBorder, .controller = new InputTextController(QStringLiteral("secret"), window_.get()),
                             .obscureText = true, .readOnly = true});
  InputWidget* shown = put({.type = InputWidgetType::textBorder, .controller = new InputTextController(QStringLiteral("plain"), window_.get()),
                            .readOnly = true});
  for (InputWidget* field : {hidden, shown}) {
    // Selection is tried by mouse and by code. The plain read-only field takes part as a control:
    // it shows that the same steps do select text where that is allowed.
    QTest::mouseDClick(field->editor(), Qt::LeftButton, {}, QPoint(10, field->editor()->height() / 2));
    field->lineEditor()->selectAll();
  }
  EXPECT_FALSE(hidden->lineEditor()->hasSelectedText());
  EXPECT_FALSE(hidden->hasSelection());
  EXPECT_TRUE(shown->lineEditor()->hasSelectedText());
}

TEST_F(InputWidgetTest, EditMenuOffersWhatCanActAndTranslatesItsTexts) {
  show();
  InputTextController controller(QStringLiteral("abc"));
  InputWidget* field = put({.type = InputWidgetType::textBorder, .controller = &controller});
  field->lineEditor()->setSelection(0, 2);
  // With a selection and a text to paste, all four rows can act; an empty clipboard would be a
  // reason for paste to be dimmed.
  QGuiApplication::clipboard()->setText(QStringLiteral("Z"));
  detail::ContextMenuPanel* menu = rightClick(field);
  ASSERT_NE(menu, nullptr);
  QStringList names;
  QStringList texts;
  for (int row = 0; row < int(menu->items().size()); ++row) {
    EXPECT_TRUE(menu->items()[size_t(row)].isEnabled) << row;
    names << menu->items()[size_t(row)].id;
    texts << menu->row(row)->label()->text();
  }
  EXPECT_EQ(names, (QStringList{"cut", "copy", "paste", "delete"}));
  EXPECT_EQ(texts, (QStringList{"Cut", "Copy", "Paste", "Delete"}));
  tapRow(menu, 1);
  EXPECT_FALSE(field->editMenuHost()->isOpen()) << "a choice closes the menu";
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));
  // The selection outlives both the copy and the new right click, so cut removes the same "ab" and
  // leaves "c" with the caret in front. Pasting there next gives "abc" again.
  tapRow(rightClick(field), 0);
  EXPECT_EQ(controller.text(), QStringLiteral("c"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));
  tapRow(rightClick(field), 2);
  EXPECT_EQ(controller.text(), QStringLiteral("abc"));

  menu = rightClick(field);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->items()[0].isEnabled, false) << "no selection, nothing to cut";
  // The menu stays open across the switch and its labels are read again from the same panel, so
  // they have to follow the language by themselves and not just when built.
  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(menu->row(1)->label()->text(), QString::fromUtf8("复制")) << "the open menu re-translates";
}

// The menu is the kit's context menu in the window's top overlay, never a
// window of its own; a press outside closes it and still reaches the view.
TEST_F(InputWidgetTest, EditMenuIsAnOverlayEntryThatAPressOutsideCloses) {
  auto* beneath = new testing::PressCounter(window_.get());
  beneath->setGeometry(0, 200, 420, 200);
  InputWidget* field = put({.type = InputWidgetType::textBorder, .controller = new InputTextController(QStringLiteral("abc"), window_.get())});
  show();
  detail::ContextMenuPanel* menu = rightClick(field);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->isWindow());
  EXPECT_FALSE(menu->windowFlags().testFlag(Qt::Popup));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(menu->window(), window_.get());
  const std::vector<QWidget*> entries = TopOverlayHost::of(field)->entries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), menu), entries.end());
  EXPECT_TRUE(menu->isVisible());

  // Local point (300, 150) is (300, 350) in the window, clear of the field and its menu near the
  // top. The counter must go up by one: the press that closes the menu is passed on, not used up.
  QTest::mousePress(beneath, Qt::LeftButton, {}, QPoint(300, 150));
  EXPECT_FALSE(field->editMenuHost()->isOpen());
  EXPECT_EQ(beneath->pressed, 1);

  // A second right click replaces the menu; the field's own left press closes it.
  ASSERT_NE(rightClick(field), nullptr);
  ASSERT_NE(rightClick(field), nullptr);
  EXPECT_EQ(ContextMenuHost::activeHost(), field->editMenuHost());
  QTest::mousePress(field->editor(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(field->editMenuHost()->isOpen());

  // Deleted with its menu open, or while it is opening: the menu goes with
  // the field, and no timer is left.
  ASSERT_NE(rightClick(field), nullptr);
  delete field;
  EXPECT_EQ(ContextMenuHost::activeHost(), nullptr);
  // Another press after the field is gone. If the menu's watch for outside presses had stayed
  // behind, it would run here with nothing left to close.
  QTest::mousePress(beneath, Qt::LeftButton, {}, QPoint(300, 150));
  InputWidget* second = put({.type = InputWidgetType::textBorder});
  // Sent by hand because rightClick() would also advance the clock. The field has to be deleted
  // inside the pause, after the menu was asked for and before it opens.
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10), second->editor()->mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(second->editor(), &request);
  delete second;
  // Lets the moment of opening pass. A callback still waiting would now run for a deleted field,
  // so no menu may appear and no timer may remain.
  time_->advance(ContextMenuHost::kActivationSettleMs);
  EXPECT_EQ(ContextMenuHost::activeHost(), nullptr);
  EXPECT_EQ(time_->pendingCount(), 0u);
}

// The application's window shell focuses the menu's view before the menu
// opens, as the engine does: on the window itself.
class FocusingShell : public KitWindowShell {
 public:
  explicit FocusingShell(QWidget* window) : window_(window) {}
  // Gives an id for whatever widget is asked about, so the menu's opening can go through the step
  // that requests focus for a view.
  std::optional<qint64> viewIdOf(const QWidget*) const override { return 1; }
  // Puts the focus on the window itself, which takes it away from the editor in the middle of
  // opening the menu. That is the disturbance the test below needs.
  void requestViewFocus(qint64) override {
    if (window_) window_->setFocus(Qt::OtherFocusReason);
  }
  QCoro::Task<bool> activateWindowByViewId(qint64) override { co_return true; }
  QCoro::Task<bool> focusCurrentWindow() override { co_return true; }

 private:
  // The shell is shared and may outlive the window, so the pointer clears itself and a late focus
  // request does nothing.
  QPointer<QWidget> window_;
};

// The parameter is the maximum number of lines: 1 gives the one-line editor and 3 the multi-line
// one. They are different Qt widgets that treat selection and focus loss in their own ways.
class EditMenuFocusTest : public InputWidgetTest, public ::testing::WithParamInterface<int> {};

TEST_P(EditMenuFocusTest, TheFieldKeepsItsFocusAndSelectionWhileItsMenuOpens) {
  KitWindowShell::install(std::make_shared<FocusingShell>(window_.get()));
  show();
  InputTextController controller(QStringLiteral("abcdef"));
  InputFocusNode node;
  std::vector<bool> seen;
  QObject::connect(&node, &InputFocusNode::focusChanged, &node, [&](bool focus) { seen.push_back(focus); });
  InputWidget* field = put({.type = InputWidgetType::textBorder, .controller = &controller, .focusNode = &node,
                            .maxLines = GetParam()});
  node.requestFocus();
  controller.setSelection(1, 4);
  // Drops the report of the focus gained just above, so any entry seen later comes from opening
  // the menu.
  seen.clear();

  detail::ContextMenuPanel* menu = rightClick(field);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(field->editor()->hasFocus());
  EXPECT_TRUE(seen.empty()) << "the focus node never saw the focus go";
  EXPECT_EQ(controller.value().selectionStart(), 1);
  EXPECT_EQ(controller.value().selectionEnd(), 4);
  ASSERT_TRUE(menu->items()[0].isEnabled);
  // Cutting proves the selection is still usable and not just still recorded: 1 to 4 of "abcdef"
  // is "bcd", which leaves "aef".
  tapRow(menu, 0);
  EXPECT_EQ(controller.text(), QStringLiteral("aef"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bcd"));
}

INSTANTIATE_TEST_SUITE_P(Editors, EditMenuFocusTest, ::testing::Values(1, 3),
                         [](const auto& info) { return info.param == 1 ? "one_line" : "multi_line"; });

// --- bad input -----------------------------------------------------------------------------

struct BadOptionsCase {
  const char* name;
  InputWidgetOptions options;
};

class InputBadOptionsTest : public InputWidgetTest, public ::testing::WithParamInterface<BadOptionsCase> {};

// Looks for no particular fallback size. The height must lie between 0 and 1000, the text area
// must be finite and not negative, rendering must get through, and a typed key must still reach
// the text.
TEST_P(InputBadOptionsTest, GivesAFiniteFieldThatStillTakesText) {
  show();
  InputWidget* field = put(GetParam().options);
  EXPECT_GT(field->height(), 0);
  EXPECT_LT(field->height(), 1000);
  EXPECT_TRUE(std::isfinite(field->textRect().width()));
  EXPECT_GE(field->textRect().width(), 0);
  (void)testing::renderAt(*field);
  type(field, "7");
  EXPECT_TRUE(field->text().endsWith(u'7'));
}

// Each row spoils one group of options. Some values are of the right type but contradict each
// other, such as a minimum of 9 lines over a maximum of 2. The font size of 1e9 is finite, so
// checking for NaN and infinity alone would let it through; the height limit of 1000 catches it.
INSTANTIATE_TEST_SUITE_P(
    Rows, InputBadOptionsTest,
    ::testing::Values(
        BadOptionsCase{"nan_sizes", {.type = InputWidgetType::textBorder, .fontSize = kNaN, .prefixIcon = IconWidgetOptions{.type = IconWidgetType::svg, .assetPath = "assets/svg/search.svg", .size = kNaN},
                                     .prefixIconWidth = kNaN, .iconPadding = QMarginsF(kNaN, kNaN, kNaN, kNaN),
                                     .suffixText = "USDT", .suffixTextSize = kNaN, .borderRadius = kNaN,
                                     .contentPadding = QMarginsF(kNaN, kNaN, kNaN, kNaN)}},
        BadOptionsCase{"infinite_sizes", {.type = InputWidgetType::textBorder, .fontSize = kInf, .prefixIconWidth = -kInf,
                                          .suffixText = "USDT", .suffixTextSize = kInf, .borderRadius = kInf}},
        BadOptionsCase{"negative_sizes", {.type = InputWidgetType::search, .fontSize = -4, .prefixIconWidth = -30,
                                          .iconPadding = QMarginsF(-8, -1, -3, -1), .borderRadius = -5,
                                          .contentPadding = QMarginsF(-5, -9, -5, -9)}},
        BadOptionsCase{"huge_font", {.type = InputWidgetType::text, .fontSize = 1e9}},
        BadOptionsCase{"no_lines", {.type = InputWidgetType::textBorder, .maxLines = 0, .minLines = -3}},
        BadOptionsCase{"min_above_max", {.type = InputWidgetType::textBorder, .maxLines = 2, .minLines = 9}},
        BadOptionsCase{"missing_prefix_icon", {.type = InputWidgetType::search,
                                               .prefixIcon = IconWidgetOptions{.type = IconWidgetType::svg, .assetPath = "assets/svg/missing.svg", .size = 12}}},
        BadOptionsCase{"over_long_texts", {.type = InputWidgetType::suffixTextFilled, .hintText = "network_unavailable_retry_later",
                                           .title = QString(400, u'T'), .suffixText = QString(300, u'U')}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputWidgetTest, MissingPrefixIconKeepsItsBoxAndTheTextWhereItWouldBe) {
  // Stands in for the application's assets and is created before the fields, so that both icons
  // are looked up in it.
  testing::FakeAssetBundle bundle;
  show();
  const auto searchWith = [](const char* path) {
    InputWidgetOptions options = InputWidget::search(KitColorRole::raised, QMarginsF(5, 9, 5, 9), KitColorRole::raised,
                                                     QStringLiteral("search_asset"), 5, 24);
    options.prefixIcon->assetPath = QString::fromLatin1(path);
    return options;
  };
  InputWidget* found = put(searchWith("assets/svg/search.svg"));
  InputWidget* missing = put(searchWith("assets/svg/missing.svg"));
  // The icons load in steps that wait on the manual clock. Before this call neither would count as
  // loaded, and the two fields could not be told apart.
  time_->runPending();
  EXPECT_TRUE(found->prefixIconWidget()->isLoaded());
  EXPECT_FALSE(missing->prefixIconWidget()->isLoaded());
  EXPECT_EQ(missing->prefixIconWidget()->size(), found->prefixIconWidget()->size());
  EXPECT_EQ(missing->textRect(), found->textRect());
}

TEST_F(InputWidgetTest, OverLongTextIsHeldWholeWithoutALengthCap) {
  show();
  InputTextController controller;
  InputWidget* field = put({.type = InputWidgetType::textBorder, .controller = &controller});
  const QString huge(100'000, u'8');
  controller.setText(huge);
  EXPECT_EQ(field->lineEditor()->text().size(), huge.size()) << "QLineEdit would cut at 32767";
  QGuiApplication::clipboard()->setText(huge);
  // Selecting everything first makes the paste replace the text, so the result is again 100,000
  // characters and not twice that. Setting by code and pasting are separate ways in, and either
  // could cut the text.
  field->lineEditor()->selectAll();
  field->paste();
  EXPECT_EQ(controller.text(), huge);
  (void)testing::renderAt(*field);
}

TEST_F(InputWidgetTest, LanguageAndPaletteSwitchesRepaintTheHintAndTheEditor) {
  show();
  InputWidget* field = put({.type = InputWidgetType::textBorder, .hintText = QStringLiteral("price"),
                            .title = QStringLiteral("price"), .suffixText = QStringLiteral("quantity")});
  const QImage english = testing::renderAt(*field);
  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(field->titleWidget()->text(), QString::fromUtf8("价格"));
  // The field itself was given no new options; the language switch alone has to change the
  // picture. The title is checked by its words just above, the hint and suffix only through the
  // pixels.
  EXPECT_NE(testing::renderAt(*field), english);
  // The light palette holds until the end of the test. The expected colours below are resolved
  // under it too, so an editor still holding the colours from its creation would not match.
  testing::ScopedKitPalette light(testing::lightPalette());
  EXPECT_EQ(field->lineEditor()->palette().color(QPalette::Text), KitColor(KitColorRole::strongText).resolve());
  EXPECT_EQ(field->lineEditor()->palette().color(QPalette::Highlight), KitColor(KitColorRole::accent).resolve());
}

// The controller and node belong to the caller and outlive the field. Deletion happens while the
// field is focused, so the node must be told that the focus is gone as well as be detached;
// otherwise it would go on reporting a focus that no widget has.
TEST_F(InputWidgetTest, DeletingTheFieldLeavesTheCallersObjectsUnboundAndUnfocused) {
  show();
  InputTextController controller(QStringLiteral("kept"));
  InputFocusNode node;
  auto* field = put({.type = InputWidgetType::textBorder, .controller = &controller, .focusNode = &node});
  node.requestFocus();
  ASSERT_TRUE(node.hasFocus());
  delete field;
  EXPECT_EQ(controller.listenerCount(), 0);
  EXPECT_EQ(node.listenerCount(), 0);
  EXPECT_FALSE(node.hasFocus());
  EXPECT_EQ(controller.text(), QStringLiteral("kept"));
  node.requestFocus();  // nothing attached: nothing happens
}

}  // namespace
}  // namespace kw
