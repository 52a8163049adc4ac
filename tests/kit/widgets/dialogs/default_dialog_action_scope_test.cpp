/*
 * Checks which button a plain Enter presses in a dialog, and when the key goes on to the focused
 * control instead. Each Dialog puts a scope around a field that counts the Enters reaching it, so
 * a test can tell a key the scope took from one it let through. A press is queued and then runs on
 * the manual clock, which is why runPending() follows enter() before a tap is counted. The scope
 * then stays locked for kEnterLockMs, so tests that press again advance the clock by that much in
 * between.
 */
#include "kit/widgets/dialogs/default_dialog_action_scope.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace kw {
namespace {

// A focusable control that counts the Enter presses reaching it.
class KeyCounter : public QWidget {
 public:
  explicit KeyCounter(QWidget* parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
  int presses = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The base handler is not called, so the event stays accepted and Qt does not offer it to the
    // parent widgets.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) ++presses;
  }
};

// One dialog in its own window: a scope around a focusable control and the
// buttons a test adds.
struct Dialog {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QWidget* content = new QWidget;
  // Must come after content, because its initialiser installs the layout on that widget.
  QVBoxLayout* column = new QVBoxLayout(content);
  DefaultDialogActionScope* scope = nullptr;
  KeyCounter* field = new KeyCounter;

  Dialog() {
    column->addWidget(field);
    scope = new DefaultDialogActionScope(content, window.get());
    window->resize(300, 200);
    scope->resize(300, 200);
  }
  // The layout is installed on content, so adding the button makes it a child of that widget,
  // which then owns it. The returned pointer is only borrowed.
  ButtonWidget* add(ButtonWidgetOptions options) {
    auto* button = new ButtonWidget(std::move(options));
    column->addWidget(button);
    return button;
  }
  void show() {
    window->show();
    // Qt gives a widget the focus only in the active window, so tests call show() before
    // setFocus().
    QApplication::setActiveWindow(window.get());
  }
};

class DefaultDialogActionScopeTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }

  // Enter (with modifiers) at the focused control, as the keyboard sends it.
  static void enter(Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::Key key = Qt::Key_Return) {
    // With no focused widget the key goes to the active window, so one of the two must exist.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QTest::keyClick(target, key, modifiers);
  }
  // Holds n by reference, so n has to outlive every tap that can still run.
  static KitAction<> counter(int& n) {
    return [&n] { ++n; };
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
};

TEST_F(DefaultDialogActionScopeTest, EnterPressesTheConfirmButtonOnceWithinTheLockAndAgainAfterIt) {
  Dialog dialog;
  int confirmed = 0;
  dialog.add(ButtonWidget::primary(QStringLiteral("confirm"), {.onTap = counter(confirmed)}));
  dialog.show();
  dialog.field->setFocus();

  enter();
  time_->runPending();  // the focus leaves first, then the tap runs
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(dialog.field->presses, 0) << "taken by the scope";
  EXPECT_TRUE(dialog.scope->isEnterLocked());

  // The press took the focus away from the field, so it is put back to show that the locked Enter
  // does not reach it.
  dialog.field->setFocus();
  time_->advance(100);
  enter();
  time_->runPending();
  EXPECT_EQ(confirmed, 1) << "locked";
  EXPECT_EQ(dialog.field->presses, 0) << "not passed on either";

  // With the 100 ms already passed, this goes beyond the end of the lock started by the first
  // press. The same key then works again and the count moves from 1 to 2.
  time_->advance(DefaultDialogActionScope::kEnterLockMs);
  EXPECT_FALSE(dialog.scope->isEnterLocked());
  enter();
  time_->runPending();
  EXPECT_EQ(confirmed, 2);
}

struct CandidateCase {
  const char* name;
  ButtonWidgetOptions options;
  bool pressed;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class DefaultActionCandidateTest : public DefaultDialogActionScopeTest,
                                   public ::testing::WithParamInterface<CandidateCase> {};

TEST_P(DefaultActionCandidateTest, WhichButtonsEnterPresses) {
  const CandidateCase& c = GetParam();
  Dialog dialog;
  int taps = 0;
  int cancels = 0;
  // The parameter is const and shared, so a copy is taken to give the button an action that counts
  // into this run's local.
  ButtonWidgetOptions options = c.options;
  options.onTap = counter(taps);
  dialog.add(std::move(options));
  dialog.add(ButtonWidget::secondary(QStringLiteral("cancel"), counter(cancels)));
  dialog.show();
  dialog.field->setFocus();
  enter();
  time_->runPending();
  EXPECT_EQ(taps, c.pressed ? 1 : 0);
  EXPECT_EQ(cancels, 0) << "a secondary button is never the default";
  // Exactly one side gets the key: either the button is tapped once and the field sees 0 presses,
  // or there is no tap and the field sees 1.
  EXPECT_EQ(dialog.field->presses, c.pressed ? 0 : 1) << "otherwise Enter reaches the focused control";
}

// Without an explicit defaultDialogAction the label decides, with spaces around it ignored. The
// flag overrides the label both ways: true makes "Submit" or an icon button the default, false
// takes "confirm" out. A disabled or loading button is passed over even with a fitting label.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultActionCandidateTest,
    ::testing::Values(
        CandidateCase{"primary save", ButtonWidget::primary(QStringLiteral("save")), true},
        CandidateCase{"primary label with spaces", ButtonWidget::primary(QStringLiteral(" 确定 ")), true},
        CandidateCase{"primary with another label", ButtonWidget::primary(QStringLiteral("Submit")), false},
        CandidateCase{"marked as the default", ButtonWidget::primary(QStringLiteral("Submit"), {.defaultDialogAction = true}),
                      true},
        CandidateCase{"an icon button marked", {.type = ButtonWidgetType::icon, .defaultDialogAction = true}, true},
        CandidateCase{"confirm marked as no default",
                      ButtonWidget::primary(QStringLiteral("confirm"), {.defaultDialogAction = false}), false},
        CandidateCase{"disabled", ButtonWidget::primary(QStringLiteral("confirm"), {.isEnabled = false}), false},
        CandidateCase{"loading", ButtonWidget::primary(QStringLiteral("confirm"), {.loading = true}), false}));

struct EditableCase {
  const char* name;
  // Called with a null parent below; the layout adopts the editor when it is added.
  std::function<QWidget*(QWidget* parent)> make;
  bool pressed;
};

TEST_F(DefaultDialogActionScopeTest, ATextThatNeedsEnterKeepsItAndOneThatIsDoneLetsTheScopeAct) {
  const auto lineWith = [](EditableTextTraits traits) {
    // The traits are captured by value, since the argument is gone by the time the returned maker
    // runs.
    return [traits](QWidget* parent) -> QWidget* {
      auto* line = new QLineEdit(parent);
      setEditableTextTraits(line, traits);
      return line;
    };
  };
  const EditableCase cases[] = {
      {"single line, done", [](QWidget* p) -> QWidget* { return new QLineEdit(p); }, true},
      {"multi-line text", [](QWidget* p) -> QWidget* { return new QPlainTextEdit(p); }, false},
      {"single line, action next", lineWith({.action = TextInputAction::next}), false},
      {"single line, action newline", lineWith({.action = TextInputAction::newline}), false},
      {"single line, multi-line keyboard", lineWith({.multilineKeyboard = true}), false},
      {"two lines", lineWith({.maxLines = 2}), false},
      {"single line, action search", lineWith({.action = TextInputAction::search}), true},
  };
  for (const EditableCase& c : cases) {
    Dialog dialog;
    int saved = 0;
    dialog.add(ButtonWidget::primary(QStringLiteral("save"), {.onTap = counter(saved)}));
    QWidget* editor = c.make(nullptr);
    dialog.column->addWidget(editor);
    dialog.show();
    editor->setFocus();
    // enter() aims at the focused widget, so without this check a failed focus would send the key
    // elsewhere and the case would prove nothing.
    ASSERT_TRUE(editor->hasFocus()) << c.name;
    enter();
    time_->runPending();
    EXPECT_EQ(saved, c.pressed ? 1 : 0) << c.name;
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
      EXPECT_EQ(text->toPlainText(), QStringLiteral("\n")) << "the line break went in";
    }
  }
}

TEST_F(DefaultDialogActionScopeTest, OnlyAPlainEnterPressesTheDefaultButton) {
  Dialog dialog;
  int confirmed = 0;
  dialog.add(ButtonWidget::primary(QStringLiteral("confirm"), {.onTap = counter(confirmed)}));
  dialog.show();
  dialog.field->setFocus();
  for (Qt::KeyboardModifier held : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
    enter(held);
    // Waiting out a full lock each time means a count of 0 cannot come from a lock left by the
    // previous modifier.
    time_->advance(DefaultDialogActionScope::kEnterLockMs);
    EXPECT_EQ(confirmed, 0) << held;
  }
  // One press for each of the four modifiers: a modified Enter is passed on, not swallowed.
  EXPECT_EQ(dialog.field->presses, 4);
  QTest::keyClick(dialog.field, Qt::Key_Space);
  EXPECT_EQ(confirmed, 0);

  // The numeric keypad's Enter counts; a held key's repeats do not.
  enter(Qt::KeypadModifier, Qt::Key_Enter);
  time_->runPending();
  EXPECT_EQ(confirmed, 1);
  // The lock has to be over here, so that only the repeat flag, the last argument of the event
  // below, can explain why the count stays at 1.
  time_->advance(DefaultDialogActionScope::kEnterLockMs);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(dialog.field, &repeat);
  time_->runPending();
  EXPECT_EQ(confirmed, 1);
}

TEST_F(DefaultDialogActionScopeTest, OfTwoDialogsInTwoWindowsTheFocusedOneActsElseTheOneClickedLast) {
  Dialog first;
  Dialog second;
  int firstTaps = 0;
  int secondTaps = 0;
  first.add(ButtonWidget::primary(QStringLiteral("confirm"), {.onTap = counter(firstTaps)}));
  second.add(ButtonWidget::primary(QStringLiteral("confirm"), {.onTap = counter(secondTaps)}));
  first.show();
  second.show();

  QApplication::setActiveWindow(first.window.get());
  first.field->setFocus();
  enter();
  time_->runPending();
  EXPECT_EQ(firstTaps, 1);
  EXPECT_EQ(secondTaps, 0);
  time_->advance(DefaultDialogActionScope::kEnterLockMs);

  // The focus outside both: the last one made, until the other is clicked.
  QWidget elsewhere;
  // Neither dialog holds the focus now, so the scope has to be chosen by which one was used last.
  // Second was built after first and gets the key.
  auto* outside = new KeyCounter(&elsewhere);
  elsewhere.show();
  QApplication::setActiveWindow(&elsewhere);
  outside->setFocus();
  enter();
  time_->runPending();
  EXPECT_EQ(secondTaps, 1);
  time_->advance(DefaultDialogActionScope::kEnterLockMs);

  QTest::mousePress(first.field, Qt::LeftButton);
  QTest::mouseRelease(first.field, Qt::LeftButton);
  // The field accepts focus by click, so the press may have moved it there. It is handed back to
  // the outside control so that the next Enter tests the last click and not the focus.
  QApplication::setActiveWindow(&elsewhere);
  outside->setFocus();
  enter();
  time_->runPending();
  EXPECT_EQ(firstTaps, 2);
  EXPECT_EQ(secondTaps, 1);
}

TEST_F(DefaultDialogActionScopeTest, OfTwoEqualDefaultsTheOneBuiltLastIsPressed) {
  Dialog dialog;
  int a = 0;
  int b = 0;
  ButtonWidget* first = dialog.add(ButtonWidget::primary(QStringLiteral("Apply"), {.onTap = counter(a), .defaultDialogAction = true}));
  dialog.add(ButtonWidget::primary(QStringLiteral("Apply"), {.onTap = counter(b), .defaultDialogAction = true}));
  dialog.show();
  dialog.field->setFocus();
  enter();
  time_->runPending();
  EXPECT_EQ(b, 1);

  // Setting the same options is enough to move this button behind the other in build order, so the
  // next Enter raises a to 1 and leaves b at 1.
  first->setOptions(first->options());  // rebuilt: now the last
  time_->advance(DefaultDialogActionScope::kEnterLockMs);
  dialog.field->setFocus();
  enter();
  time_->runPending();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
}

TEST_F(DefaultDialogActionScopeTest, AHiddenScopeIgnoresEnterYetItsLockStillClearsAndAGoneButtonLeavesIt) {
  Dialog dialog;
  int confirmed = 0;
  ButtonWidget* button = dialog.add(ButtonWidget::primary(QStringLiteral("confirm"), {.onTap = counter(confirmed)}));
  dialog.show();
  dialog.field->setFocus();
  enter();
  time_->runPending();
  ASSERT_TRUE(dialog.scope->isEnterLocked());
  // Hidden while still locked, to show that the lock runs out on the clock and does not depend on
  // the scope being visible.
  dialog.scope->hide();
  time_->advance(DefaultDialogActionScope::kEnterLockMs);
  EXPECT_FALSE(dialog.scope->isEnterLocked());

  enter();
  time_->runPending();
  EXPECT_EQ(confirmed, 1) << "hidden: not handled";

  dialog.scope->show();
  EXPECT_TRUE(dialog.scope->isRegistered(button));
  delete button;
  EXPECT_FALSE(dialog.scope->isRegistered(button));
  dialog.field->setFocus();
  // Counted from here because the Enter sent while the scope was hidden may already have reached
  // the field.
  const int before = dialog.field->presses;
  enter();
  // No runPending() is needed: a key the scope declines reaches the field during the same event
  // delivery.
  EXPECT_EQ(dialog.field->presses, before + 1) << "nothing to press: Enter goes on";
}

}  // namespace
}  // namespace kw
