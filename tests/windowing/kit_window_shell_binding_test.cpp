#include "windowing/widgets/kit_window_shell_binding.h"

#include "engine/ui_engine.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "kit/components/title_bar_test_support.h"
#include "kit/widgets/kit_window_shell.h"
#include "kit/widgets/menus/context_menu_host.h"

#include <memory>

namespace kw {
namespace {

// The shell's binding as the kit's context menu meets it: two engine views,
// the window-control channel recorded.
class KitWindowShellBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousEngine_ = UiEngine::current();
    UiEngine::setCurrent(&engine_);
    previousShell_ = KitWindowShell::install(nullptr);
    KitWindowShellBinding::install();
    mainView_.reset(engine_.createView());
    view_.reset(engine_.createView());
    view_->resize(400, 300);
    host_ = new ContextMenuHost(new QWidget);
    view_->setContent(host_);
    view_->show();
  }
  void TearDown() override {
    view_.reset();
    mainView_.reset();
    KitWindowShell::install(previousShell_);
    UiEngine::setCurrent(previousEngine_);
  }

  void focusEvent(EngineView& view, QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(&view, &event);
  }
  void open() {
    spawn(host_->showAt(host_->mapToGlobal(QPoint(20, 20)), {{.label = QStringLiteral("refresh")}}));
    runner_.waitForCalls(1);
    time_->advance(ContextMenuHost::kActivationSettleMs);
  }

  ScopedManualTime time_;
  UiEngine* previousEngine_ = nullptr;
  std::shared_ptr<KitWindowShell> previousShell_;
  UiEngine engine_{QStringLiteral("test")};
  testing::WindowControlRecorder runner_;
  std::unique_ptr<EngineView> mainView_;
  std::unique_ptr<EngineView> view_;
  ContextMenuHost* host_ = nullptr;
};

TEST_F(KitWindowShellBindingTest, TheMenuActivatesItsViewsWindowAndClosesWhenThatViewLosesFocus) {
  EXPECT_EQ(host_->viewId(), view_->viewId());
  QWidget outside;
  EXPECT_EQ(KitWindowShell::viewIdFor(&outside), std::nullopt);

  open();
  ASSERT_TRUE(host_->isOpen());
  ASSERT_FALSE(runner_.calls.empty());
  EXPECT_EQ(runner_.calls.front().method, "activateWindowByViewId");
  EXPECT_EQ(runner_.calls.front().arguments.value(QStringLiteral("targetViewId")).toInt(), view_->viewId());

  focusEvent(*mainView_, QEvent::WindowDeactivate);
  EXPECT_TRUE(host_->isOpen()) << "another view's focus is not the menu's";
  focusEvent(*view_, QEvent::WindowActivate);
  EXPECT_TRUE(host_->isWindowFocused());
  focusEvent(*view_, QEvent::WindowDeactivate);
  EXPECT_FALSE(host_->isOpen());
  EXPECT_FALSE(host_->isWindowFocused());
}

}  // namespace
}  // namespace kw
