#include "app_test_support.h"

#include "shell/routers/app_navigator.h"
#include "services/system/extension_service.h"
#include "foundation/scheduler.h"
#include "pages/main/home/home_page.h"
#include "pages/main/analysis/analysis_page.h"
#include "pages/main/extension/extension_page.h"
#include "pages/main/main_page.h"
#include "pages/main/my_app.h"

#include <functional>
#include <memory>

namespace kw {
namespace {

using testing::StartupTest;

// The shown main window's root, reached the ways a user reaches a tab
// without the navigation items: a named route, or a "kwelt://" link over
// the runner's deep-link channel.
class MainPageRoutesTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<ExtensionService>());
    configureDeepLinkChannel();
    app_ = std::make_unique<MyApp>();
    app_->resize(1330, 748);
    app_->show();
    testing::pumpEvents();
  }
  void TearDown() override {
    // The link also asks for the window's focus without waiting; that call ends first.
    testing::pumpEvents();
    app_.reset();
    StartupTest::TearDown();
  }

  MainPage* page() const { return app_->findChild<MainPage*>(); }

  CapturedDiagnostics diagnostics_;
  ScopedManualTime time_;
  std::unique_ptr<MyApp> app_;
  MethodChannel runner_{QStringLiteral("kwelt/deep_link"), platformMessenger()};
};

TEST_F(MainPageRoutesTest, ARouteOrALinkShowsItsTabAndOnlyThatTab) {
  struct Case {
    const char* how;
    std::function<void()> reach;
    int tab;
  };
  const Case cases[] = {
      {"route /analysis", [this] { app_->navigator().pushNamed(QStringLiteral("/analysis")); }, 4},
      {"kwelt:// link",
       [this] { testing::await(runner_.invokeMethod(QStringLiteral("openUrl"), QStringLiteral("kwelt://extension/abc"))); },
       3},
      {"route /home", [this] { app_->navigator().pushNamed(QStringLiteral("/home")); }, 0},
  };
  for (const Case& c : cases) {
    c.reach();
    testing::pumpEvents();
    MainPage* shown = page();
    ASSERT_NE(shown, nullptr) << c.how;
    EXPECT_EQ(app_->findChildren<MainPage*>().size(), 1) << c.how;
    EXPECT_EQ(shown->shownTabIndex(), c.tab) << c.how;
    for (int i = 0; i < MainPage::kTabCount; ++i) {
      EXPECT_EQ(shown->tabPage(i)->isVisible(), i == c.tab) << c.how << ", tab " << i;
    }
    if (c.tab == 4) {
      EXPECT_NE(qobject_cast<AnalysisPage*>(shown->tabPage(4)), nullptr) << c.how;
    } else if (c.tab == 0) {
      EXPECT_NE(qobject_cast<HomePage*>(shown->tabPage(0)), nullptr) << c.how;
    } else {
      EXPECT_NE(qobject_cast<ExtensionPage*>(shown->tabPage(3)), nullptr) << c.how;
    }
  }
  // The link's id is printed nowhere.
  EXPECT_EQ(diagnostics_.count(QStringLiteral("abc")), 0) << diagnostics_.joined().toStdString();
}

}  // namespace
}  // namespace kw
