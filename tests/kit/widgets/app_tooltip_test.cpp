#include "kit/widgets/app_tooltip.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "jov_view_chart/widget/top_overlay_host.h"
#include "kit/widgets/kit_test_support.h"
#include "support/scoped_locale.h"

#include <QTest>

namespace kw {
namespace {

class AppTooltipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    window_.resize(400, 300);
    child_ = new QWidget(&window_);
    child_->setGeometry(100, 100, 40, 20);
    window_.show();
  }

  AppTooltip* attach(AppTooltipOptions options) { return AppTooltip::attach(child_, std::move(options)); }
  std::vector<QWidget*> shownEntries() {
    std::vector<QWidget*> shown;
    for (QWidget* e : TopOverlayHost::of(&window_)->entries()) {
      if (e->isVisible()) shown.push_back(e);
    }
    return shown;
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  QWidget window_;
  QWidget* child_ = nullptr;
};

TEST_F(AppTooltipTest, TheUsualBoxShowsAfterTheWaitBelowTheChildAndGoesWithThePointer) {
  AppTooltip* tip = attach({.message = QStringLiteral("close_label")});
  testing::hover(child_);
  time_->advance(299);
  EXPECT_EQ(tip->box(), nullptr);
  time_->advance(1);
  ASSERT_NE(tip->box(), nullptr);
  EXPECT_EQ(shownEntries(), (std::vector<QWidget*>{tip->box()}));
  EXPECT_EQ(tip->box()->shownText(), "Close");
  EXPECT_TRUE(tip->box()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the pointer goes through";
  // Centred under the child, 15 below its centre.
  EXPECT_NEAR(QRectF(tip->box()->geometry()).center().x(), 120, 1);
  EXPECT_EQ(tip->box()->y(), 110 + 15);

  testing::unhover(child_);
  EXPECT_EQ(tip->box(), nullptr);
  EXPECT_TRUE(shownEntries().empty());
  EXPECT_EQ(time_->pendingCount(), 0u);
}

TEST_F(AppTooltipTest, TheUsualBoxEndsAfterItsShowTimeAndOnAPress) {
  AppTooltip* tip = attach({.message = QStringLiteral("plain text, no key")});
  testing::hover(child_);
  time_->advance(300);
  ASSERT_NE(tip->box(), nullptr);
  EXPECT_EQ(tip->box()->shownText(), "plain text, no key");
  time_->advance(3000);
  EXPECT_EQ(tip->box(), nullptr) << "three seconds, hovered or not";

  testing::unhover(child_);
  testing::hover(child_);
  time_->advance(300);
  ASSERT_NE(tip->box(), nullptr);
  QTest::mousePress(child_, Qt::LeftButton);
  EXPECT_EQ(tip->box(), nullptr);
  EXPECT_EQ(time_->pendingCount(), 0u);
}

// Leaving before the wait is over cancels the pending show.
TEST_F(AppTooltipTest, APointerThatLeavesFirstCancelsThePendingShow) {
  for (bool selectable : {false, true}) {
    AppTooltip* tip = attach({.message = QStringLiteral("close_label"), .selectable = selectable});
    testing::hover(child_);
    time_->advance(200);
    testing::unhover(child_);
    EXPECT_FALSE(tip->isShowPending());
    time_->advance(500);
    EXPECT_EQ(tip->box(), nullptr) << selectable;
  }
}

TEST_F(AppTooltipTest, TheSelectableBoxStaysWhileThePointerIsOnTheChildOrTheBox) {
  AppTooltip* tip = attach({.message = QStringLiteral("close_label"), .selectable = true, .maxWidth = 240});
  testing::hover(child_);
  time_->advance(300);
  ASSERT_NE(tip->box(), nullptr);
  QWidget* box = tip->box();
  EXPECT_TRUE(tip->box()->isSelectable());
  EXPECT_FALSE(box->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(box->pos(), QPoint(100, 120 + AppTooltip::kSelectableGap)) << "under the bottom-left corner";
  EXPECT_LE(box->width(), 240);

  // Onto the box: it stays past the show time.
  testing::unhover(child_);
  testing::hover(box);
  time_->advance(5000);
  EXPECT_EQ(tip->box(), box);

  // Hovering the child again makes no second box.
  testing::unhover(box);
  testing::hover(child_);
  time_->advance(300);
  EXPECT_EQ(shownEntries().size(), 1u);

  // Out and back within 80 ms: it stays; out for 80 ms: it goes.
  testing::unhover(child_);
  time_->advance(79);
  testing::hover(child_);
  time_->advance(100);
  EXPECT_EQ(tip->box(), box);
  testing::unhover(child_);
  time_->advance(AppTooltip::kHideDelayMs - 1);
  EXPECT_NE(tip->box(), nullptr);
  time_->advance(1);
  EXPECT_EQ(tip->box(), nullptr);
  EXPECT_TRUE(shownEntries().empty());
}

TEST_F(AppTooltipTest, RemovingOrHidingTheControlRemovesItsBoxAtOnceAndLeavesNoTimer) {
  attach({.message = QStringLiteral("close_label"), .selectable = true});
  testing::hover(child_);
  time_->advance(300);
  ASSERT_EQ(shownEntries().size(), 1u);
  child_->hide();
  EXPECT_TRUE(shownEntries().empty());
  EXPECT_EQ(time_->pendingCount(), 0u);

  child_->show();
  testing::hover(child_);
  time_->advance(300);
  ASSERT_EQ(shownEntries().size(), 1u);
  delete child_;
  EXPECT_TRUE(shownEntries().empty());
  EXPECT_EQ(time_->pendingCount(), 0u);
}

TEST_F(AppTooltipTest, BoxesKeepClearOfTheWindowEdges) {
  child_->setGeometry(380, 280, 20, 20);  // in the bottom-right corner
  const QString longText = QString(30, QLatin1Char('m')) + QStringLiteral(" ") + QString(30, QLatin1Char('m'));
  AppTooltip* tip = attach({.message = longText, .selectable = true, .maxWidth = 1000});
  testing::hover(child_);
  time_->advance(300);
  ASSERT_NE(tip->box(), nullptr);
  const QRect box = tip->box()->geometry();
  EXPECT_GE(box.left(), AppTooltip::kWindowMargin);
  EXPECT_LE(box.right() + 1, 400 - AppTooltip::kWindowMargin);
  EXPECT_LE(box.bottom() + 1, 300 - AppTooltip::kWindowMargin);

  // A narrow window: as wide as the room between the margins.
  testing::unhover(child_);
  time_->advance(AppTooltip::kHideDelayMs);
  ASSERT_EQ(tip->box(), nullptr);
  window_.resize(100, 300);
  tip->setOptions({.message = longText, .selectable = true, .maxWidth = 1000});
  child_->move(10, 10);
  testing::hover(child_);
  time_->advance(300);
  ASSERT_NE(tip->box(), nullptr);
  EXPECT_EQ(tip->box()->x(), AppTooltip::kWindowMargin);
  EXPECT_EQ(tip->box()->width(), 100 - 2 * AppTooltip::kWindowMargin);
}

}  // namespace
}  // namespace kw
