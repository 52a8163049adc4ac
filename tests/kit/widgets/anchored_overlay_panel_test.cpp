#include "kit/widgets/anchored_overlay_panel.h"

#include "jov_view_chart/widget/top_overlay_host.h"
#include "kit/widgets/kit_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kw {
namespace {

using testing::PressCounter;

class AnchoredOverlayPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 300);
    beneath_ = new PressCounter(window_.get());
    beneath_->setGeometry(0, 0, 400, 300);
    anchor_ = new PressCounter(beneath_);
    anchor_->setGeometry(100, 100, 60, 20);
    window_->show();
    panel_.onClosed = [this](AnchoredPanelClose reason) { closes_.push_back(reason); };
  }

  // Opens a content of size at the anchor.
  QWidget* openAt(QRect anchorGeometry, QSize size, AnchoredPlacement placement) {
    anchor_->setGeometry(anchorGeometry);
    auto* content = new PressCounter;
    content->resize(size);
    EXPECT_TRUE(panel_.open(anchor_, content, placement));
    return content;
  }

  std::unique_ptr<QWidget> window_;
  PressCounter* beneath_ = nullptr;
  PressCounter* anchor_ = nullptr;
  AnchoredOverlayPanel panel_;
  std::vector<AnchoredPanelClose> closes_;
};

using Side = AnchoredPlacement::Side;
using Align = AnchoredPlacement::Align;

// Window 400 x 300, margin 8.
TEST_F(AnchoredOverlayPanelTest, PlacesBesideTheAnchorAndKeepsTheMarginToTheWindowEdges) {
  struct Case {
    const char* name;
    QRect anchor;
    QSize size;
    AnchoredPlacement placement;
    QPoint expected;
  };
  const Case cases[] = {
      {"below, left edges lined up", {100, 100, 60, 20}, {80, 50}, {.gap = 6}, {100, 126}},
      {"above, bottom gap over the top", {100, 100, 60, 20}, {80, 50}, {.side = Side::above, .gap = 6}, {100, 44}},
      {"negative gap overlaps the anchor", {100, 100, 60, 20}, {80, 50}, {.gap = -15}, {100, 105}},
      {"centres lined up", {100, 100, 60, 20}, {80, 50}, {.align = Align::centre, .gap = 8}, {90, 128}},
      {"right edge: pushed left", {380, 100, 20, 20}, {80, 50}, {.gap = 6}, {312, 126}},
      {"left edge: pushed right", {0, 100, 20, 20}, {80, 50}, {.align = Align::centre}, {8, 120}},
      {"bottom edge: pushed up over the anchor", {100, 270, 60, 20}, {80, 50}, {.gap = 6}, {100, 242}},
      {"top edge: pushed down", {100, 10, 60, 20}, {80, 50}, {.side = Side::above, .gap = 6}, {100, 8}},
      {"wider than the room: the left margin wins", {100, 100, 60, 20}, {500, 50}, {}, {8, 120}},
      {"a shadow's room around the box", {380, 100, 20, 20}, {96, 66}, {.gap = 6, .outset = 8}, {304, 118}},
      {"a margin of its own", {0, 0, 20, 20}, {80, 50}, {.side = Side::above, .margin = 12}, {12, 12}},
  };
  for (const Case& c : cases) {
    QWidget* content = openAt(c.anchor, c.size, c.placement);
    EXPECT_EQ(content->pos(), c.expected) << c.name;
    EXPECT_EQ(content->parentWidget(), window_.get()) << c.name;
    EXPECT_EQ(TopOverlayHost::of(window_.get())->entries().back(), content) << c.name;
    panel_.close();
  }
}

TEST_F(AnchoredOverlayPanelTest, FollowsAMovingAnchorOrStaysWhereItOpened) {
  for (bool follow : {true, false}) {
    QWidget* content = openAt({100, 100, 60, 20}, {80, 50}, {.gap = 6, .followAnchor = follow});
    beneath_->move(0, 30);  // an ancestor moves the anchor
    EXPECT_EQ(content->pos(), follow ? QPoint(100, 156) : QPoint(100, 126)) << follow;
    content->resize(80, 200);  // grows past the bottom: pushed up either way
    EXPECT_EQ(content->y(), 92) << follow;
    beneath_->move(0, 0);
    panel_.close();
  }
}

// A press outside closes it and still reaches the view under it; one on
// the trigger closes it and tells the trigger once; one inside keeps it.
TEST_F(AnchoredOverlayPanelTest, PressesOutsideAndOnTheTriggerCloseItAndStillArrive) {
  QWidget* content = openAt({100, 100, 60, 20}, {80, 50}, {.gap = 6});
  QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(panel_.isOpen());
  EXPECT_EQ(static_cast<PressCounter*>(content)->pressed, 1);

  QPointer<QWidget> gone = content;
  QTest::mouseClick(beneath_, Qt::LeftButton, {}, QPoint(300, 250));
  EXPECT_FALSE(panel_.isOpen());
  EXPECT_EQ(beneath_->pressed, 1) << "the press still reaches the view beneath";
  EXPECT_EQ(closes_, std::vector{AnchoredPanelClose::outsidePress});
  EXPECT_FALSE(panel_.takeTriggerPress());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull()) << "the content goes with the panel";

  openAt({100, 100, 60, 20}, {80, 50}, {.gap = 6});
  QTest::mousePress(anchor_, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(panel_.isOpen());
  EXPECT_EQ(anchor_->pressed, 1);
  EXPECT_EQ(closes_.back(), AnchoredPanelClose::triggerPress);
  EXPECT_TRUE(panel_.takeTriggerPress());
  EXPECT_FALSE(panel_.takeTriggerPress()) << "once";
  QTest::mouseRelease(anchor_, Qt::LeftButton, {}, QPoint(3, 3));

  // A skip nobody took ends with the next press.
  openAt({100, 100, 60, 20}, {80, 50}, {.gap = 6});
  QTest::mouseClick(anchor_, Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(beneath_, Qt::LeftButton, {}, QPoint(300, 250));
  EXPECT_FALSE(panel_.takeTriggerPress());
}

TEST_F(AnchoredOverlayPanelTest, AnOwnTriggerAndAnotherWindowsPresses) {
  auto* trigger = new PressCounter(beneath_);
  trigger->setGeometry(300, 10, 30, 30);
  trigger->show();
  anchor_->setGeometry(100, 100, 60, 20);
  ASSERT_TRUE(panel_.open(anchor_, new QWidget, {}, trigger));

  QWidget other;
  other.resize(100, 100);
  other.show();
  QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(panel_.isOpen()) << "another window's press";

  QTest::mouseClick(trigger, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(closes_, std::vector{AnchoredPanelClose::triggerPress});
}

// Bad input and endings: each leaves a closed panel and no crash.
TEST_F(AnchoredOverlayPanelTest, EndsCleanlyWhenItsAnchorOrWindowGoes) {
  struct Case {
    const char* name;
    std::function<void()> end;
    AnchoredPanelClose expected;
  };
  const Case cases[] = {
      {"anchor hidden", [this] { anchor_->hide(); }, AnchoredPanelClose::anchorGone},
      {"anchor's parent hidden", [this] { beneath_->hide(); }, AnchoredPanelClose::anchorGone},
      {"anchor deleted", [this] { delete anchor_; }, AnchoredPanelClose::anchorGone},
      {"window closed", [this] { window_->close(); }, AnchoredPanelClose::windowGone},
      {"window deleted", [this] { window_.reset(); }, AnchoredPanelClose::windowGone},
      {"owner", [this] { panel_.close(); }, AnchoredPanelClose::owner},
  };
  for (const Case& c : cases) {
    SetUp();
    closes_.clear();
    QPointer<QWidget> content = openAt({100, 100, 60, 20}, {80, 50}, {});
    c.end();
    EXPECT_FALSE(panel_.isOpen()) << c.name;
    EXPECT_EQ(closes_, std::vector{c.expected}) << c.name;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(content.isNull()) << c.name;
    panel_.close();
    EXPECT_EQ(closes_.size(), 1u) << c.name << ": closing a closed panel reports nothing";
  }
}

TEST_F(AnchoredOverlayPanelTest, AnAnchorNotLaidOutOpensNothing) {
  auto* hidden = new QWidget(beneath_);  // never shown
  QPointer<QWidget> content = new QWidget;
  EXPECT_TRUE(AnchoredOverlayPanel::anchorRect(hidden).isNull());
  EXPECT_FALSE(panel_.open(hidden, content, {}));
  EXPECT_FALSE(panel_.open(nullptr, new QWidget, {}));
  EXPECT_FALSE(panel_.isOpen());
  EXPECT_TRUE(closes_.empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(content.isNull()) << "handed over, so deleted";
  EXPECT_EQ(AnchoredOverlayPanel::anchorRect(anchor_), QRect(100, 100, 60, 20));
}

// Opening again closes the first content before the second shows; a panel
// deleted while open takes its content along and reports nothing.
TEST_F(AnchoredOverlayPanelTest, ReopeningAndDeletion) {
  QPointer<QWidget> first = openAt({100, 100, 60, 20}, {80, 50}, {});
  QPointer<QWidget> second = openAt({100, 100, 60, 20}, {80, 50}, {});
  EXPECT_EQ(closes_, std::vector{AnchoredPanelClose::owner});
  EXPECT_FALSE(first->isVisible());
  EXPECT_TRUE(second->isVisible());

  auto panel = std::make_unique<AnchoredOverlayPanel>();
  int reports = 0;
  panel->onClosed = [&reports](AnchoredPanelClose) { ++reports; };
  QPointer<QWidget> third = new QWidget;
  ASSERT_TRUE(panel->open(anchor_, third, {}));
  panel.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(third.isNull());
  EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace kw
