#include "kit/components/chart/chart_space_key_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace kw {
namespace {

// The window above the chart: it takes click focus as the shortcut hosts do
// and records every key event that reaches it.
class KeyRecorder : public QWidget {
 public:
  struct Seen {
    QEvent::Type type;
    int key;
    bool repeat;
  };
  std::vector<Seen> seen;
  bool saw(QEvent::Type type, int key) const {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.type == type && s.key == key; });
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease || e->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(e);
      seen.push_back({e->type(), key->key(), key->isAutoRepeat()});
    }
    return QWidget::event(e);
  }
};

// A chart area that counts the presses it is given.
class ChartArea : public QWidget {
 public:
  int pressed = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++pressed; }
};

class ChartSpaceKeyGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<KeyRecorder>();
    window_->setFocusPolicy(Qt::ClickFocus);
    before_ = new QLineEdit;
    area_ = new ChartArea;
    area_->setMinimumSize(200, 120);
    field_ = new QLineEdit(area_);
    field_->setGeometry(150, 90, 40, 20);
    guard_ = new ChartSpaceKeyGuard(area_);
    after_ = new QLineEdit;
    auto* layout = new QVBoxLayout(window_.get());
    layout->addWidget(before_);
    layout->addWidget(guard_);
    layout->addWidget(after_);
    window_->show();
    window_->activateWindow();
    QApplication::processEvents();
  }

  // A click as the window system delivers it: to the window, then the widget under it.
  void clickArea(QWidget* on = nullptr, QPoint at = {20, 20}) {
    QWidget* target = on ? on : area_;
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, target->mapTo(window_.get(), at));
  }

  // Sends the event to the focused widget as the window system would: a
  // shortcut override starts ignored, key events start accepted.
  static void sendToFocus(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool repeat) {
    QKeyEvent event(type, key, modifiers, QString(), repeat);
    if (type == QEvent::ShortcutOverride) event.ignore();
    QApplication::sendEvent(QApplication::focusWidget(), &event);
  }

  std::unique_ptr<KeyRecorder> window_;
  QLineEdit* before_ = nullptr;
  ChartArea* area_ = nullptr;
  QLineEdit* field_ = nullptr;
  ChartSpaceKeyGuard* guard_ = nullptr;
  QLineEdit* after_ = nullptr;
};

struct KeyCase {
  const char* what;
  QEvent::Type type;
  int key;
  Qt::KeyboardModifiers modifiers;
  bool repeat;
  bool stops;
};

TEST_F(ChartSpaceKeyGuardTest, AfterAClickSpaceStopsAtTheGuardAndOtherKeysPass) {
  before_->setFocus();
  clickArea();
  ASSERT_EQ(QApplication::focusWidget(), guard_);
  EXPECT_EQ(area_->pressed, 1) << "the press still reaches the chart";
  for (const KeyCase& c : {
           KeyCase{"space press", QEvent::KeyPress, Qt::Key_Space, {}, false, true},
           KeyCase{"space held", QEvent::KeyPress, Qt::Key_Space, {}, true, true},
           KeyCase{"space repeat release", QEvent::KeyRelease, Qt::Key_Space, {}, true, true},
           KeyCase{"space release", QEvent::KeyRelease, Qt::Key_Space, {}, false, true},
           KeyCase{"shift space", QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier, false, true},
           KeyCase{"space shortcut override", QEvent::ShortcutOverride, Qt::Key_Space, {}, false, true},
           KeyCase{"letter press", QEvent::KeyPress, Qt::Key_A, {}, false, false},
           KeyCase{"letter release", QEvent::KeyRelease, Qt::Key_A, {}, false, false},
           KeyCase{"enter", QEvent::KeyPress, Qt::Key_Return, {}, false, false},
           KeyCase{"ctrl s override", QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier, false, false},
       }) {
    SCOPED_TRACE(c.what);
    window_->seen.clear();
    sendToFocus(c.type, c.key, c.modifiers, c.repeat);
    if (c.stops) {
      EXPECT_TRUE(window_->seen.empty());
    } else {
      // A sent key press announces itself first as a shortcut override.
      EXPECT_TRUE(window_->saw(c.type, c.key));
    }
  }
}

TEST_F(ChartSpaceKeyGuardTest, AFieldInsideTheChartKeepsItsOwnSpaceAndPassesNothingUp) {
  clickArea(field_, {5, 5});
  ASSERT_EQ(QApplication::focusWidget(), field_);
  QTest::keyClick(field_, Qt::Key_Space);
  EXPECT_EQ(field_->text(), " ");
  // A key the field ignores travels up through the guard: space would stop there.
  window_->seen.clear();
  sendToFocus(QEvent::KeyPress, Qt::Key_F5, {}, false);
  EXPECT_TRUE(window_->saw(QEvent::KeyPress, Qt::Key_F5));
}

TEST_F(ChartSpaceKeyGuardTest, AClickTakesTheKeyboardOnlyWhenTheChartDoesNotHoldIt) {
  struct Case {
    const char* what;
    QWidget* focusedBefore;
    QWidget* expected;
  };
  for (const Case& c : {
           Case{"nothing focused", nullptr, guard_},
           Case{"a field outside the chart", after_, guard_},
           Case{"the guard itself", guard_, guard_},
           // The window takes click focus first; the field gets it back.
           Case{"a field inside the chart", field_, field_},
       }) {
    SCOPED_TRACE(c.what);
    if (c.focusedBefore) {
      c.focusedBefore->setFocus();
    } else if (QApplication::focusWidget()) {
      QApplication::focusWidget()->clearFocus();
    }
    clickArea();
    EXPECT_EQ(QApplication::focusWidget(), c.expected);
  }
}

TEST_F(ChartSpaceKeyGuardTest, PartsTheChartAddsLaterBringTheKeyboardToo) {
  auto* later = new QWidget(area_);
  auto* deeper = new QWidget(later);
  later->setGeometry(0, 0, 100, 60);
  deeper->setGeometry(0, 0, 50, 30);
  later->show();
  deeper->show();
  after_->setFocus();
  clickArea(deeper, {5, 5});
  EXPECT_EQ(QApplication::focusWidget(), guard_);
}

TEST_F(ChartSpaceKeyGuardTest, TabNeverLandsOnTheGuard) {
  before_->setFocus();
  std::vector<QWidget*> visited;
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(std::count(visited.begin(), visited.end(), guard_), 0);
  EXPECT_NE(std::count(visited.begin(), visited.end(), field_), 0) << "the chart's own fields stay reachable";
}

}  // namespace
}  // namespace kw
