/*
 * Checks what the collection host puts into engine views: the application in the first, a
 * placeholder in a later one, and nothing once a view is gone. The fixture registers the services
 * in a fresh registry, and its builder counts how often the main content is made, which is how the
 * test shows that resizing and closing views rebuild nothing.
 */
#include "windowing/widgets/app_window_collection_host.h"

#include "common/i18n/translation.h"
#include "engine/ui_engine.h"
#include "foundation/service_registry.h"
#include "windowing/services/app_window_command_bus.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/services/app_window_scene_factory.h"
#include "windowing/widgets/app_window_placeholder_page.h"
#include "windowing/widgets/linux_window_resize_frame.h"

#include <QSize>

#include <gtest/gtest.h>

namespace kw {
namespace {

class AppWindowCollectionHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::instance().reset();
    Translation::ensureRegistered();
    // The host finds the window manager that start-up registers.
    ServiceRegistry& registry = ServiceRegistry::instance();
    registry.reset();
    registry.put(std::make_unique<AppWindowCommandBus>(std::make_unique<BroadcastStream<AppWindowCommand>>()));
    registry.put(std::make_unique<AppWindowSceneFactory>());
    // Goes last, because the manager is constructed from the command bus and scene factory found
    // in the registry.
    registry.put(std::make_unique<AppWindowManagerService>(find<AppWindowCommandBus>(), find<AppWindowSceneFactory>()));
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    Translations::instance().reset();
  }

  // What the host shows inside a view's resize frame.
  static QWidget* sceneIn(EngineView& view) {
    // Null when the view's content is not a resize frame, so the assertions on the result also
    // check the wrapping.
    auto* frame = qobject_cast<LinuxWindowResizeFrame*>(view.content());
    return frame ? frame->child() : nullptr;
  }

  // The builder captures the fixture and raises built_ at each call. The object name lets the test
  // recognise the widget inside the frame.
  AppWindowCollectionHost::MainBuilder counting() {
    return [this](QWidget* parent) -> QWidget* {
      ++built_;
      auto* w = new QWidget(parent);
      w->setObjectName("main");
      return w;
    };
  }

  UiEngine engine_{QStringLiteral("test")};
  int built_ = 0;
};

TEST_F(AppWindowCollectionHostTest, MainViewShowsTheApplicationAndOthersThePlaceholder) {
  // Created before the host, so this view must be picked up by the host's constructor; the second
  // view below arrives afterwards and must be noticed while the host is running.
  std::unique_ptr<EngineView> mainView(engine_.createView());
  AppWindowCollectionHost host(engine_, counting());
  EXPECT_EQ(built_, 1);
  ASSERT_NE(sceneIn(*mainView), nullptr);
  EXPECT_EQ(sceneIn(*mainView)->objectName(), "main");
  EXPECT_EQ(host.contentOf(0), mainView->content());

  // A view that appears later gets the placeholder of an idle window.
  std::unique_ptr<EngineView> second(engine_.createView());
  ASSERT_NE(sceneIn(*second), nullptr);
  auto* placeholder = sceneIn(*second)->findChild<AppWindowPlaceholderPage*>();
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->entry().windowId(), "placeholder_1");
  EXPECT_EQ(placeholder->entry().title(), "Idle window");
  EXPECT_EQ(placeholder->entry().viewId(), 1);

  // Resizing a view reports a change too; nothing is rebuilt.
  mainView->resize(QSize(640, 480));
  second->resize(QSize(320, 200));
  EXPECT_EQ(built_, 1);
  // The same pointer as before shows that the page survived the resize, where an equal-looking new
  // page would fail.
  EXPECT_EQ(sceneIn(*second)->findChild<AppWindowPlaceholderPage*>(), placeholder);

  // A closed view drops out.
  second.reset();
  // Destroying the view is enough; the host is not told separately that id 1 has gone.
  EXPECT_EQ(host.contentOf(1), nullptr);
  EXPECT_EQ(built_, 1);
}

}  // namespace
}  // namespace kw
