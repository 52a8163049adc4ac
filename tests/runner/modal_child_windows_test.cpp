#include "runner/modal_child_windows.h"

#include "window_control_fixture.h"

#include <QContextMenuEvent>
#include <QTest>
#include <QWindow>

namespace kw {
namespace {

using test::pumpTurns;
using test::pumpUntil;

// Counts the clicks and context-menu requests that reach a window's content.
class ClickCounter final : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;
  int menus = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

class ModalChildWindowsTest : public test::WindowControlTest {
 protected:
  void SetUp() override {
    WindowControlTest::SetUp();
    parentA = makeShownWindow();
    parentB = makeShownWindow();
    childOne = makeShownWindow();
    childTwo = makeShownWindow();
    contentA = new ClickCounter(engineViewOf(parentA.get()));
    contentA->resize(400, 300);
    contentA->show();
  }
  void TearDown() override {
    // Bindings are process-wide: close what is still bound.
    for (QWidget* child : {childOne.get(), childTwo.get()}) child->close();
    pumpTurns();
    WindowControlTest::TearDown();
  }

  std::unique_ptr<QWidget> makeShownWindow() {
    auto w = makeEngineWindow(QSize(400, 300));
    w->show();
    return w;
  }
  void bind(QWidget* child, QWidget* parent) {
    call("bindChildWindowToParentByViewId",
         Value::object({{"childViewId", viewIdOf(child)}, {"parentViewId", viewIdOf(parent)}}));
  }
  bool blocked(QWidget* parent) { return parentInteractionBlocker(viewIdOf(parent)) != nullptr; }
  void closeAndPump(QWidget* w) {
    w->close();
    pumpTurns();
  }
  QWindow* transientParentOf(QWidget* w) { return w->windowHandle()->transientParent(); }

  std::unique_ptr<QWidget> parentA, parentB, childOne, childTwo;
  ClickCounter* contentA = nullptr;
};

TEST_F(ModalChildWindowsTest, ClicksAndContextMenusInTheParentEndAtTheBlocker) {
  bind(childOne.get(), parentA.get());
  ASSERT_TRUE(blocked(parentA.get()));
  EXPECT_EQ(transientParentOf(childOne.get()), parentA->windowHandle());

  // Delivered to the window, as the window system does: the widget under
  // the pointer receives them.
  QTest::mouseClick(parentA->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  QTest::mouseClick(parentA->windowHandle(), Qt::RightButton, {}, QPoint(50, 50));
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(50, 50), parentA->mapToGlobal(QPoint(50, 50)));
  QApplication::sendEvent(parentA->childAt(50, 50), &menu);
  EXPECT_EQ(parentA->childAt(50, 50), parentInteractionBlocker(viewIdOf(parentA.get())));
  EXPECT_EQ(contentA->presses, 0);
  EXPECT_EQ(contentA->menus, 0);

  // Resizing the parent keeps it covered.
  parentA->resize(500, 420);
  EXPECT_EQ(parentInteractionBlocker(viewIdOf(parentA.get()))->geometry(), parentA->rect());

  closeAndPump(childOne.get());
  EXPECT_FALSE(blocked(parentA.get()));
  QTest::mouseClick(parentA->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(contentA->presses, 1);
  QApplication::sendEvent(parentA->childAt(50, 50), &menu);
  EXPECT_EQ(contentA->menus, 1);
}

TEST_F(ModalChildWindowsTest, AClickOnTheBlockedParentBringsItsModalChildForward) {
  bind(childOne.get(), parentA.get());
  parentA->activateWindow();
  ASSERT_TRUE(pumpUntil([&] { return parentA->isActiveWindow(); }));
  QTest::mouseClick(parentA->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_TRUE(pumpUntil([&] { return childOne->isActiveWindow(); }));
  EXPECT_EQ(contentA->presses, 0);
}

TEST_F(ModalChildWindowsTest, BindingToItselfOrToAMissingWindowChangesNothing) {
  bind(childOne.get(), childOne.get());
  call("bindChildWindowToParentByViewId", Value::object({{"childViewId", viewIdOf(childOne.get())}, {"parentViewId", 99}}));
  call("bindChildWindowToParentByViewId", Value::object({{"childViewId", 99}, {"parentViewId", viewIdOf(parentA.get())}}));
  call("bindChildWindowToParentByViewId", Value::object({{"childViewId", viewIdOf(childOne.get())}}));
  EXPECT_FALSE(modalParentOf(viewIdOf(childOne.get())).has_value());
  EXPECT_FALSE(blocked(childOne.get()));
  EXPECT_FALSE(blocked(parentA.get()));
  EXPECT_EQ(transientParentOf(childOne.get()), nullptr);
}

TEST_F(ModalChildWindowsTest, TheBlockerStaysUntilTheLastChildCloses) {
  bind(childOne.get(), parentA.get());
  bind(childTwo.get(), parentA.get());
  EXPECT_EQ(modalChildrenOf(viewIdOf(parentA.get())), QSet<qint64>({viewIdOf(childOne.get()), viewIdOf(childTwo.get())}));
  closeAndPump(childOne.get());
  EXPECT_TRUE(blocked(parentA.get()));
  closeAndPump(childTwo.get());
  EXPECT_FALSE(blocked(parentA.get()));
  EXPECT_TRUE(modalChildrenOf(viewIdOf(parentA.get())).isEmpty());
}

TEST_F(ModalChildWindowsTest, RebindingMovesTheChildAndKeepsItsFirstStackingToReturnTo) {
  QWindow* original = transientParentOf(childOne.get());
  bind(childOne.get(), parentA.get());
  bind(childOne.get(), parentB.get());
  EXPECT_EQ(modalParentOf(viewIdOf(childOne.get())), viewIdOf(parentB.get()));
  EXPECT_FALSE(blocked(parentA.get()));
  EXPECT_TRUE(blocked(parentB.get()));
  EXPECT_EQ(transientParentOf(childOne.get()), parentB->windowHandle());

  // The earlier binding's close observer is gone, or does nothing.
  pumpTurns();
  closeAndPump(childOne.get());
  EXPECT_FALSE(blocked(parentB.get()));
  EXPECT_FALSE(modalParentOf(viewIdOf(childOne.get())).has_value());
  EXPECT_EQ(transientParentOf(childOne.get()), original);
}

TEST_F(ModalChildWindowsTest, ARefusedCloseKeepsTheBindingAndADestroyedChildEndsIt) {
  class Refusing final : public QWidget {
   protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
  };
  auto refusing = std::make_unique<Refusing>();
  auto* layout = new QVBoxLayout(refusing.get());
  layout->addWidget(engine.createView(refusing.get()));
  refusing->show();
  bind(refusing.get(), parentA.get());
  refusing->close();
  pumpTurns();
  EXPECT_TRUE(blocked(parentA.get()));
  refusing->hide();  // hidden without a close: still bound
  pumpTurns();
  EXPECT_TRUE(blocked(parentA.get()));

  refusing.reset();
  pumpTurns();
  EXPECT_FALSE(blocked(parentA.get()));
}

TEST_F(ModalChildWindowsTest, AParentClosedFirstKeepsTheRecordsUntilTheChildCloses) {
  bind(childOne.get(), parentA.get());
  parentA.reset();
  pumpTurns();
  EXPECT_TRUE(modalParentOf(viewIdOf(childOne.get())).has_value());
  closeAndPump(childOne.get());
  EXPECT_FALSE(modalParentOf(viewIdOf(childOne.get())).has_value());
}

}  // namespace
}  // namespace kw
