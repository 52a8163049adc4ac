#include "windowing/widgets/app_window_collection_host.h"

#include "common/i18n/translation.h"
#include "engine/ui_engine.h"
#include "windowing/widgets/app_window_placeholder_page.h"

#include <QSize>

#include <gtest/gtest.h>

namespace kw {
namespace {

class AppWindowCollectionHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::instance().reset();
    Translation::ensureRegistered();
  }
  void TearDown() override { Translations::instance().reset(); }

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
  std::unique_ptr<EngineView> mainView(engine_.createView());
  AppWindowCollectionHost host(engine_, counting());
  EXPECT_EQ(built_, 1);
  ASSERT_NE(mainView->content(), nullptr);
  EXPECT_EQ(mainView->content()->objectName(), "main");
  EXPECT_EQ(host.contentOf(0), mainView->content());

  // A view that appears later gets the placeholder of an idle window.
  std::unique_ptr<EngineView> second(engine_.createView());
  auto* placeholder = qobject_cast<AppWindowPlaceholderPage*>(second->content());
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->entry().windowId(), "placeholder_1");
  EXPECT_EQ(placeholder->entry().title(), "Idle window");
  EXPECT_EQ(placeholder->entry().viewId(), 1);

  // Resizing a view reports a change too; nothing is rebuilt.
  mainView->resize(QSize(640, 480));
  second->resize(QSize(320, 200));
  EXPECT_EQ(built_, 1);
  EXPECT_EQ(second->content(), placeholder);

  // A closed view drops out.
  second.reset();
  EXPECT_EQ(host.contentOf(1), nullptr);
  EXPECT_EQ(built_, 1);
}

}  // namespace
}  // namespace kw
