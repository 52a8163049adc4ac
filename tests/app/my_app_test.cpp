#include "pages/main/my_app.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/main_page.h"
#include "shell/routers/app_navigator.h"
#include "shell/routers/route_pages.h"
#include "shell/shortcuts/app_shortcut_host.h"
#include "shell/shortcuts/keyboard_state_guard.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace kw {
namespace {

class MyAppTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    app_.reset();
    reset();
  }
  static void reset() {
    ServiceRegistry::instance().reset();
    Translations::instance().reset();
    RoutePages::history().clear();
  }

  MyApp& start() {
    app_ = std::make_unique<MyApp>();
    return *app_;
  }

  CapturedDiagnostics diagnostics_;
  std::unique_ptr<MyApp> app_;
};

TEST_F(MyAppTest, StartsInEnglishWhenNoLocaleIsChosen) {
  MyApp& app = start();
  const Translations& t = Translations::instance();
  EXPECT_EQ(app.locale(), kLocaleEnUs);
  EXPECT_EQ(t.locale(), kLocaleEnUs);
  EXPECT_EQ(t.fallbackLocale(), kLocaleEnUs);
  EXPECT_EQ(t.registeredCount(), 2);
  EXPECT_EQ(tr("idle_window"), "Idle window");
  EXPECT_EQ(MyApp::supportedLocales(), (std::vector<Locale>{kLocaleEnUs, kLocaleZhCn}));
}

TEST_F(MyAppTest, KeepsALocaleChosenBefore) {
  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(start().locale(), kLocaleZhCn);
  EXPECT_EQ(tr("idle_window"), "空闲窗口");
}

TEST_F(MyAppTest, ShowsTheInitialRouteWithTheBindingInPlace) {
  MyApp& app = start();
  EXPECT_EQ(app.windowTitle(), "Kwelt");
  ASSERT_NE(app.navigator().top(), nullptr);
  EXPECT_EQ(app.navigator().top()->name, "/home");
  EXPECT_EQ(app.navigator().top()->widget->objectName(), "MainPage");
  EXPECT_EQ(RoutePages::history(), QStringList{"/home"});
  // The home tab's resource tree reads the strategy mounts, and the main
  // page starts the blueprint editor, which looks for its workspace; this
  // test's home has no data folder: those lines are not the route's.
  QStringList lines = diagnostics_.lines();
  lines.removeIf([](const QString& line) {
    return line.startsWith(QLatin1String("[blueprint][mounts]")) ||
           line.startsWith(QLatin1String("init blueprint workspace failed: "));
  });
  EXPECT_EQ(lines, (QStringList{"didPush", "[/home]"}));
  ASSERT_TRUE(ServiceRegistry::instance().hasInstance<MainController>());
  EXPECT_EQ(find<MainController>().activeIndex(), 0);
  EXPECT_EQ(find<MainController>().lastSyncedRoute(), "/home");
}

TEST_F(MyAppTest, RoutesSelectTabsAndDialogsChangeNothing) {
  MyApp& app = start();
  MainController& main = find<MainController>();
  app.navigator().pushNamed("/market");
  EXPECT_EQ(main.activeIndex(), 3);
  app.navigator().pushNamed("/");
  EXPECT_EQ(main.activeIndex(), 0);
  app.navigator().pushOverlay("/analysis", RouteKind::dialog, nullptr);
  app.navigator().pushOverlay("/bluePrint", RouteKind::bottomSheet, nullptr);
  EXPECT_EQ(main.activeIndex(), 0);
  EXPECT_EQ(main.lastSyncedRoute(), "/");
  app.navigator().pop();
  app.navigator().pop();
  EXPECT_EQ(main.activeIndex(), 0);

  // No routing record, or no name, changes nothing either.
  MyApp::routingCallback(nullptr);
  Routing unnamed;
  MyApp::routingCallback(&unnamed);
  EXPECT_EQ(main.lastSyncedRoute(), "/");
}

TEST_F(MyAppTest, EveryRouteShowsTheOneMainPage) {
  MyApp& app = start();
  QPointer<QWidget> page = app.navigator().top()->widget;
  for (const char* route : {"/analysis", "/market", "/", "/bluePrint"}) {
    app.navigator().pushNamed(QString::fromLatin1(route));
    EXPECT_EQ(app.navigator().top()->widget, page) << route;
  }
  EXPECT_EQ(app.findChildren<MainPage*>().size(), 1);
  EXPECT_EQ(find<MainController>().activeIndex(), 2);
  EXPECT_EQ(qobject_cast<MainPage*>(page.data())->shownTabIndex(), 2);

  // Leaving a route keeps the page the others still show.
  app.navigator().pop();
  app.navigator().pushReplacementNamed("/market");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(page.isNull());
  EXPECT_TRUE(page->isVisible() || !app.isVisible());
}

TEST_F(MyAppTest, RoutingWithoutAMainControllerDoesNothing) {
  Routing routing;
  routing.current = "/market";
  MyApp::routingCallback(&routing);
  EXPECT_FALSE(isRegistered<MainController>());
}

TEST_F(MyAppTest, WrapsThePagesInBackgroundGuardAndGlobalShortcutHost) {
  MyApp& app = start();
  AppShortcutHost& host = app.shortcutHost();
  KeyboardStateGuard& guard = app.keyboardStateGuard();
  EXPECT_EQ(host.child(), &app.navigator());
  EXPECT_EQ(guard.child(), &host);
  ASSERT_EQ(host.scopes().size(), 1u);
  EXPECT_EQ(host.scopes()[0].id, "global");
  EXPECT_EQ(host.scopes()[0].label, "全局");
  EXPECT_EQ(host.scopes()[0].priority, 0);
  EXPECT_TRUE(host.arguments().isMap());
  EXPECT_EQ(host.arguments().size(), 0);

  auto* background = app.findChild<QWidget*>("pageBackground");
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(guard.parentWidget(), background);
  EXPECT_TRUE(background->autoFillBackground());
  EXPECT_EQ(background->palette().color(QPalette::Window), QColor::fromRgba(0xFF262626));
  EXPECT_EQ(app.palette().color(QPalette::WindowText), QColor::fromRgba(0xFFB2B2B2));
}

TEST_F(MyAppTest, SystemTextSizeDoesNotChangeTheText) {
  const QFont systemFont = QApplication::font();
  QFont large = systemFont;
  large.setPointSize(40);
  QApplication::setFont(large);

  MyApp& app = start();
  auto* routes = app.findChild<QLabel*>("analysisTitle");
  ASSERT_NE(routes, nullptr);
  EXPECT_EQ(QFontInfo(routes->font()).pixelSize(), MyApp::kBodyTextPixelSize);

  // A change while running does not reach it either.
  large.setPointSize(60);
  QApplication::setFont(large);
  EXPECT_EQ(QFontInfo(routes->font()).pixelSize(), MyApp::kBodyTextPixelSize);
  QApplication::setFont(systemFont);
}

}  // namespace
}  // namespace kw
