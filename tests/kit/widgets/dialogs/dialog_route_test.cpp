/*
 * Tests the life of a dialog route: it covers its window, joins that window's stack, and completes
 * the awaiting task once it has closed. open() shows a small form through showOverlayDialog and
 * records the answer, and the tests then act on the route found from one of its fields. With
 * animation the answer arrives only after the fade, so the clock must be advanced; with animated
 * set to false, close() completes it at once. The remaining tests cover the barrier, Tab order,
 * loss of the window and Enter across two windows.
 */
#include "kit/widgets/dialogs/dialog_route.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/default_dialog_action_scope.h"
#include "kit/widgets/dialogs/dialog_loading.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/text_widget.h"

#include <QLineEdit>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace kw {
namespace {

// Content with two fields, and what its dialog answered.
struct Opened {
  QWidget* content = nullptr;
  QLineEdit* first = nullptr;
  QLineEdit* second = nullptr;
  // Outer empty means still open, inner empty means closed without a value. It is shared because
  // the coroutine writes to it too.
  std::shared_ptr<std::optional<std::optional<int>>> answer = std::make_shared<std::optional<std::optional<int>>>();
  QCoro::Task<void> task;

  // Looks the route up from a field inside the dialog, so it may be called only while that field
  // exists.
  DialogRoute* route() const { return DialogRoute::of(first); }
};

QCoro::Task<void> record(QCoro::Task<std::optional<int>> shown, std::shared_ptr<std::optional<std::optional<int>>> answer) {
  answer->emplace(co_await std::move(shown));
}

// A null context is allowed: the task then completes at once with no value. The optional button
// joins the layout before the dialog is shown, so it is part of the content from the start.
std::unique_ptr<Opened> open(QWidget* context, OverlayDialogOptions options = {}, QWidget* button = nullptr) {
  auto opened = std::make_unique<Opened>();
  opened->content = new QWidget();
  opened->content->setFixedSize(120, 110);
  auto* column = new QVBoxLayout(opened->content);
  opened->first = new QLineEdit();
  opened->second = new QLineEdit();
  column->addWidget(opened->first);
  column->addWidget(opened->second);
  if (button != nullptr) column->addWidget(button);
  opened->task = record(showOverlayDialog<int>(context, opened->content, options), opened->answer);
  return opened;
}

class DialogRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 300);
    outside_ = new QLineEdit(window_.get());
    window_->show();
    testing::pumpEvents();
  }
  // Outlives the window, being declared before it, so widgets destroyed with the window can still
  // reach the clock.
  ScopedManualTime time_;
  // Held by pointer so that a test can destroy the window while a dialog is open.
  std::unique_ptr<QWidget> window_;
  QLineEdit* outside_ = nullptr;
};

TEST_F(DialogRouteTest, ADialogCompletesWithItsValueOnlyAfterItsClosingFade) {
  auto dialog = open(outside_);
  DialogRoute* route = dialog->route();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->geometry(), window_->rect());
  EXPECT_EQ(route->card()->geometry().center(), window_->rect().center());
  EXPECT_TRUE(route->card()->isAncestorOf(dialog->first));
  time_->advance(DialogRoute::kTransitionMs + KitAnimation::kFrameMs);
  EXPECT_DOUBLE_EQ(route->opacity(), 1);

  route->close(5);
  route->close(6);  // a second close changes nothing
  // Half the transition leaves the answer pending; the full one added next makes one and a half,
  // well past the end. The answer is then 5, from the first close.
  time_->advance(DialogRoute::kTransitionMs / 2);
  EXPECT_FALSE(dialog->answer->has_value()) << "still fading";
  time_->advance(DialogRoute::kTransitionMs);
  ASSERT_TRUE(dialog->answer->has_value());
  EXPECT_EQ(**dialog->answer, 5);
  testing::pumpEvents();
  EXPECT_TRUE(DialogRoute::stackOf(window_.get()).empty());
  EXPECT_EQ(time_->pendingCount(), 0u);
}

TEST_F(DialogRouteTest, EachDialogClosesItsOwnRouteNotWhateverIsOnTop) {
  auto loading = open(outside_, {.animated = false});
  auto alert = open(outside_, {.animated = false});
  ASSERT_EQ(DialogRoute::stackOf(window_.get()).size(), 2u);
  EXPECT_EQ(DialogRoute::stackOf(window_.get()).back(), alert->route());

  // Closes the lower of two routes. The alert above it stays open and becomes the only entry in
  // the stack.
  loading->route()->close(1);
  ASSERT_TRUE(loading->answer->has_value());
  EXPECT_EQ(**loading->answer, 1);
  EXPECT_FALSE(alert->answer->has_value());
  ASSERT_EQ(DialogRoute::stackOf(window_.get()).size(), 1u);
  EXPECT_EQ(DialogRoute::stackOf(window_.get()).front(), alert->route());
  // The value travels as std::any and the caller asked for an int, so a QString ends up as an
  // empty result while the dialog still completes.
  alert->route()->close(std::any(QStringLiteral("not an int")));
  ASSERT_TRUE(alert->answer->has_value());
  EXPECT_EQ(**alert->answer, std::nullopt) << "a value of another type is no result";
}

TEST_F(DialogRouteTest, ALoadingCardOpensAndClosesAtOnceAndOnlyByItsOwnRoute) {
  // A QPointer turns null if the route is deleted, whereas a raw pointer would dangle.
  QPointer<DialogRoute> loading = DialogLoading::open(outside_, QStringLiteral("switching_market_mode"));
  ASSERT_NE(loading, nullptr);
  EXPECT_DOUBLE_EQ(loading->opacity(), 1) << "no opening transition";
  EXPECT_NE(loading->card()->child()->findChild<TextWidget*>(), nullptr);
  auto alert = open(outside_);  // an alert over the card, closed first
  alert->route()->close(1);
  time_->advance(DialogRoute::kTransitionMs + KitAnimation::kFrameMs);
  ASSERT_EQ(DialogRoute::stackOf(window_.get()).size(), 1u);
  EXPECT_EQ(DialogRoute::stackOf(window_.get()).front(), loading.data()) << "the card stays until its caller closes it";
  // Fetched before closing, so the result can be read without touching the route afterwards.
  const auto outcome = loading->outcome();
  loading->close();
  EXPECT_TRUE(outcome->done.isDone()) << "no closing transition";
  EXPECT_FALSE(outcome->result.has_value());
  EXPECT_EQ(DialogLoading::open(nullptr, QStringLiteral("x")), nullptr);
}

TEST_F(DialogRouteTest, TheBarrierClosesWithNoResultOnlyWhenAllowed) {
  struct Case {
    bool dismissible;
    bool closes;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.dismissible);
    auto dialog = open(outside_, {.barrierDismissible = c.dismissible, .animated = false});
    DialogRoute* route = dialog->route();
    QTest::mouseClick(route, Qt::LeftButton, {}, route->card()->geometry().center());
    EXPECT_FALSE(dialog->answer->has_value()) << "a press on the card";
    // The card is centred in a 400 x 300 window, so a point 5 pixels from the corner hits the
    // barrier and not the card.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dialog->answer->has_value(), c.closes);
    if (c.closes) {
      EXPECT_EQ(**dialog->answer, std::nullopt);
    } else {
      // The barrier did not close this one, so it is closed by hand before the next round opens
      // its own dialog.
      route->close();
    }
    testing::pumpEvents();
  }
}

TEST_F(DialogRouteTest, TabGoesRoundTheDialogsOwnFields) {
  auto dialog = open(outside_, {.animated = false});
  testing::pumpEvents();
  dialog->first->setFocus();
  // Starting at first, three Tabs give second, first, second, so the focus wraps inside the dialog
  // and skips the outside field. Backtab then steps back to first.
  for (QLineEdit* expected : {dialog->second, dialog->first, dialog->second}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), dialog->first);
  EXPECT_FALSE(outside_->hasFocus());
  dialog->route()->close();
}

TEST_F(DialogRouteTest, EveryShowCompletesAlsoWhenTheWindowGoesOrThereIsNoContext) {
  auto dialog = open(outside_);
  // Destroys the window in the middle of the opening transition. outside_ was its child and
  // dangles from here on, so only the shared answer is read.
  window_.reset();
  ASSERT_TRUE(dialog->answer->has_value());
  EXPECT_EQ(**dialog->answer, std::nullopt);

  auto nowhere = open(nullptr);
  ASSERT_TRUE(nowhere->answer->has_value());
  EXPECT_EQ(**nowhere->answer, std::nullopt);
  // Neither the interrupted transition nor the show without a context may leave a task waiting on
  // the clock.
  EXPECT_EQ(time_->pendingCount(), 0u);
}

TEST_F(DialogRouteTest, EnterPressesTheDefaultButtonOfTheDialogInTheWindowInUse) {
  Translation::ensureRegistered();
  QWidget other;
  other.resize(400, 300);
  other.show();
  int pressed[2] = {0, 0};
  std::unique_ptr<Opened> dialogs[2];
  QWidget* windows[2] = {window_.get(), &other};
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value, since i changes with the loop, while pressed is shared by
    // reference.
    auto* confirm = new ButtonWidget(ButtonWidget::primary(QStringLiteral("confirm"), {.onTap = [&pressed, i] { ++pressed[i]; }}));
    dialogs[i] = open(windows[i], {.animated = false}, confirm);
  }
  // Visiting the windows in the order 0, 1, 0 gives counts of 2 and 1. Going back to the first
  // shows that the window in use decides, not the dialog opened last.
  for (int i : {0, 1, 0}) {
    QApplication::setActiveWindow(windows[i]);
    dialogs[i]->first->setFocus();
    QTest::keyClick(dialogs[i]->first, Qt::Key_Return);
    time_->runPending();
    // Lets the lock end before the same dialog gets Enter again in the third round.
    time_->advance(DefaultDialogActionScope::kEnterLockMs);
  }
  EXPECT_EQ(pressed[0], 2);
  EXPECT_EQ(pressed[1], 1);
  // Closed while both windows still exist, so each task finishes before its Opened is destroyed.
  for (auto& dialog : dialogs) dialog->route()->close();
}

}  // namespace
}  // namespace kw
