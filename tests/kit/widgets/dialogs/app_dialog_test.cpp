/*
 * Drives dialogs built by AppDialog::show through a real window of 600 x 400 under a manual clock.
 * The fixture's open() starts a coroutine that waits for the dialog and stores its answer, while
 * the tests look up the route, card and title bar from the content widget. Layout and dragging are
 * read from the card's geometry, and closing is checked by advancing the clock past the fade. One
 * dialog is tracked at a time, so a test that opens a second closes the first before it.
 */
#include "kit/widgets/dialogs/app_dialog.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/default_dialog_action_scope.h"
#include "kit/widgets/kit_test_support.h"

#include <QTest>

#include <memory>
#include <optional>

namespace kw {
namespace {

// Keeps two kinds of emptiness apart: the outer optional stays empty while the dialog is open, and
// the inner one is empty when it closed without a result. The answer is passed by value, so the
// coroutine holds its own share of it.
QCoro::Task<void> record(QCoro::Task<std::optional<int>> shown, std::shared_ptr<std::optional<std::optional<int>>> answer) {
  answer->emplace(co_await std::move(shown));
}

class AppDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    window_.resize(600, 400);
    window_.show();
    testing::pumpEvents();
  }
  // Opens a dialog around a 200 x 60 content.
  AppDialog* open(AppDialogShowOptions named = {}) {
    content_ = new QWidget();
    content_->setMinimumSize(200, 60);
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    task_ = record(AppDialog::show<int>(&window_, content_, QStringLiteral("tip"), 300, named), answer_);
    return DialogRoute::of(content_)->findChild<AppDialog*>();
  }
  QRect cardRect() const { return DialogRoute::of(content_)->card()->geometry(); }
  // Closes the open dialog and lets its fade end, so its task finishes.
  void closeDialog() {
    DialogRoute::of(content_)->close();
    time_->advance(DialogRoute::kTransitionMs + KitAnimation::kFrameMs);
  }

  // Declared first and so destroyed last, after the window and whatever still runs on this clock.
  ScopedManualTime time_;
  // Before the window: a dialog still open at the end completes (with the
  // window) before its task goes.
  std::shared_ptr<std::optional<std::optional<int>>> answer_ = std::make_shared<std::optional<std::optional<int>>>();
  QCoro::Task<void> task_;
  QWidget window_;
  QWidget* content_ = nullptr;
};

TEST_F(AppDialogTest, WithoutAHeightTheDialogFitsItsContentWithOneTheContentFillsTheRest) {
  AppDialog* fitted = open();
  ASSERT_NE(fitted, nullptr);
  EXPECT_EQ(cardRect().width(), 300);
  // No height was given, so the card must land between the bar plus the content's minimum of 60
  // and the bound of 140.
  EXPECT_LT(cardRect().height(), 140);
  EXPECT_GE(cardRect().height(), WindowTitleBar::kHeight + 60);
  closeDialog();

  open({.height = 250});
  testing::pumpEvents();
  EXPECT_EQ(cardRect().size(), QSize(300, 250));
  EXPECT_GE(content_->height(), 250 - WindowTitleBar::kHeight - 4) << "the content fills the card below the bar";
}

TEST_F(AppDialogTest, OnlyADraggableDialogMovesWithItsTitleBarAndItNeverLeavesTheWindow) {
  for (bool draggable : {false, true}) {
    SCOPED_TRACE(draggable);
    AppDialog* dialog = open({.draggable = draggable});
    const QRect start = cardRect();
    const auto& drag = dialog->titleBar()->options().dragCallback;
    EXPECT_EQ(static_cast<bool>(drag), draggable);
    if (draggable) {
      drag(QPointF(30, 20));
      EXPECT_EQ(cardRect().topLeft(), start.topLeft() + QPoint(30, 20));
      drag(QPointF(5000, 5000));
      // The pointer moved far beyond the 600 x 400 window, yet a strip of kKeptInside pixels stays
      // visible at the right and bottom edges.
      EXPECT_EQ(cardRect().left(), 600 - DialogRoute::kKeptInside);
      EXPECT_EQ(cardRect().top(), 400 - DialogRoute::kKeptInside);
      drag(QPointF(-1e9, -1e9));
      // QRect::right() is left + width - 1, so 1 is added to get the true edge. The top stops at
      // 0, which keeps the title bar within reach.
      EXPECT_EQ(cardRect().right() + 1, DialogRoute::kKeptInside);
      EXPECT_EQ(cardRect().top(), 0);
      drag(QPointF(std::nan(""), 0));  // ignored
      EXPECT_EQ(cardRect().top(), 0);
    }
    closeDialog();
  }
}

TEST_F(AppDialogTest, TheCloseButtonCompletesWithNoResultAfterTheFade) {
  AppDialog* dialog = open();
  ASSERT_NE(dialog->titleBar()->rightPart(), nullptr);
  QTest::mouseClick(dialog->titleBar()->rightPart(), Qt::LeftButton);
  time_->runPending();
  EXPECT_FALSE(answer_->has_value()) << "fading";
  time_->advance(DialogRoute::kTransitionMs + KitAnimation::kFrameMs);
  ASSERT_TRUE(answer_->has_value());
  EXPECT_EQ(**answer_, std::nullopt);
}

}  // namespace
}  // namespace kw
