#include "jov_view_chart/widget/top_overlay_host.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

class TopOverlayHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(400, 300);
    content_ = new QWidget(&window_);
    content_->setGeometry(0, 0, 400, 300);
    window_.show();
    TopOverlayHost::pointerPresses().subscribe([this](const TopOverlayHost::PointerPress& p) { presses_.push_back(p); },
                                               lifetime_);
  }

  // A plain entry that takes presses (counted).
  class Panel : public QWidget {
   public:
    using QWidget::QWidget;
    int pressed = 0;

   protected:
    void mousePressEvent(QMouseEvent*) override { ++pressed; }
  };

  QWidget window_;
  QWidget* content_ = nullptr;
  std::vector<TopOverlayHost::PointerPress> presses_;
  Lifetime lifetime_;
};

TEST_F(TopOverlayHostTest, OneHostPerWindowItsEntriesAboveEverythingElse) {
  TopOverlayHost* host = TopOverlayHost::of(content_);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->root(), &window_);
  EXPECT_EQ(TopOverlayHost::of(&window_), host);
  EXPECT_EQ(TopOverlayHost::of(nullptr), nullptr);

  QWidget other;
  EXPECT_NE(TopOverlayHost::of(&other), host);

  auto* panel = new Panel;
  host->add(panel);
  panel->setGeometry(50, 50, 100, 80);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->parentWidget(), &window_);
  EXPECT_EQ(window_.childAt(60, 60), panel);

  // Content made or raised later stays beneath the entries.
  auto* late = new QWidget(&window_);
  late->setGeometry(0, 0, 400, 300);
  late->show();
  EXPECT_EQ(window_.childAt(60, 60), panel);
  content_->raise();
  EXPECT_EQ(window_.childAt(60, 60), panel);

  // Entries keep their own order: the later one on top.
  auto* menu = new Panel;
  host->add(menu);
  menu->setGeometry(80, 80, 60, 60);
  EXPECT_EQ(window_.childAt(90, 90), menu);
  EXPECT_EQ(host->entries(), (std::vector<QWidget*>{panel, menu}));

  delete menu;
  EXPECT_EQ(host->entries(), (std::vector<QWidget*>{panel}));
  EXPECT_EQ(window_.childAt(90, 90), panel);
}

TEST_F(TopOverlayHostTest, AnEntryThatLetsThePointerThroughLeavesTheViewBeneathWorking) {
  TopOverlayHost* host = TopOverlayHost::of(content_);
  auto* tip = new QWidget;
  tip->setAttribute(Qt::WA_TransparentForMouseEvents);
  host->add(tip);
  tip->setGeometry(10, 10, 100, 30);
  EXPECT_EQ(window_.childAt(20, 20), content_);
  tip->hide();
  EXPECT_EQ(host->entries().size(), 1u) << "a hidden entry stays the host's";
}

// Every press reaches the listeners once, before its widget, also when the
// widget lets it travel on to its parents; nothing is consumed.
TEST_F(TopOverlayHostTest, EveryPressIsSeenOnceAndStillReachesItsWidget) {
  TopOverlayHost* host = TopOverlayHost::of(content_);
  auto* panel = new Panel;
  host->add(panel);
  panel->setGeometry(50, 50, 100, 80);

  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(presses_.size(), 1u);
  EXPECT_EQ(presses_[0].target, panel);
  EXPECT_EQ(presses_[0].button, Qt::LeftButton);
  EXPECT_EQ(presses_[0].globalPosition, panel->mapToGlobal(QPoint(5, 5)));
  EXPECT_EQ(panel->pressed, 1) << "not consumed";

  // A plain child ignores the press, which travels to its parents: still one.
  auto* inner = new QWidget(content_);
  inner->setGeometry(200, 200, 40, 40);
  inner->show();
  QTest::mouseClick(inner, Qt::RightButton, {}, QPoint(3, 3));
  ASSERT_EQ(presses_.size(), 2u);
  EXPECT_EQ(presses_[1].target, inner);
  EXPECT_EQ(presses_[1].button, Qt::RightButton);

  // The same place pressed twice is two presses.
  QTest::mouseClick(inner, Qt::RightButton, {}, QPoint(3, 3));
  EXPECT_EQ(presses_.size(), 3u);
}

TEST_F(TopOverlayHostTest, TheHostDiesWithItsWindow) {
  auto window = std::make_unique<QWidget>();
  QPointer<TopOverlayHost> host = TopOverlayHost::of(window.get());
  auto* panel = new QWidget;
  host->add(panel);
  QPointer<QWidget> entry = panel;
  window.reset();
  EXPECT_TRUE(host.isNull());
  EXPECT_TRUE(entry.isNull());
}

}  // namespace
}  // namespace kw
