/*
 * Checks that the route observer keeps a list of route names in step with pushes, pops, removals
 * and replacements, and prints it after each call. Observer and list are shared through
 * RoutePages, so the fixture clears the list around each test. Most tests call the observer
 * directly with hand-made routes; one goes through AppNavigator, which passes its changes to the
 * observer and to a routing callback.
 */
#include "foundation/diagnostics.h"
#include "shell/routers/app_navigator.h"
#include "shell/routers/route_observers.h"
#include "shell/routers/route_pages.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

QWidget* plainPage() { return new QWidget; }

// The routes made here all have id 0, so only the name can tell them apart.
AppRoute named(const char* name) { return AppRoute{0, QString::fromLatin1(name), RouteKind::page, nullptr}; }

class RouteObserversTest : public ::testing::Test {
 protected:
  void SetUp() override { RoutePages::history().clear(); }
  void TearDown() override { RoutePages::history().clear(); }

  // References to the shared objects: a test can preset the very list the observer then changes.
  RouteObservers& observer_ = RoutePages::observer();
  QStringList& history_ = RoutePages::history();
  CapturedDiagnostics diagnostics_;
};

TEST_F(RouteObserversTest, PushAppendsNamedRoutesAndPrintsTheHistory) {
  observer_.didPush(named("/home"), nullptr);
  const AppRoute home = named("/home");
  // A route without a name is left out of the list, yet the call still prints it.
  observer_.didPush(named(""), &home);
  observer_.didPush(named("/market"), &home);
  EXPECT_EQ(history_, (QStringList{"/home", "/market"}));
  EXPECT_EQ(diagnostics_.lines(),
            (QStringList{"didPush", "[/home]", "didPush", "[/home]", "didPush", "[/home, /market]"}));
}

TEST_F(RouteObserversTest, PopAndRemoveTakeOutTheFirstOccurrenceOnly) {
  history_ = {"/home", "/market", "/home"};
  // Names are looked up from the front, so this takes the /home at index 0 and leaves the one at
  // index 2.
  observer_.didPop(named("/home"), nullptr);
  EXPECT_EQ(history_, (QStringList{"/market", "/home"}));
  observer_.didRemove(named("/market"), nullptr);
  EXPECT_EQ(history_, QStringList{"/home"});
  observer_.didPop(named("/missing"), nullptr);
  EXPECT_EQ(history_, QStringList{"/home"});
  EXPECT_EQ(diagnostics_.lines(),
            (QStringList{"didPop", "[/market, /home]", "didRemove", "[/home]", "didPop", "[/home]"}));
}

TEST_F(RouteObserversTest, ReplaceAtTheFirstPositionAppendsAndLaterReplacesInPlace) {
  struct Case {
    QStringList before;
    const char* oldName;
    const char* newName;
    QStringList after;
  };
  // Only an index above 0 is replaced in place. With a duplicate, the first match changes: /market
  // at index 1 becomes / and the one at index 2 stays.
  const Case cases[] = {
      {{"/home"}, "/home", "/market", {"/home", "/market"}},             // position 0: appended
      {{"/home", "/market"}, "/market", "/analysis", {"/home", "/analysis"}},  // later: in place
      {{"/home", "/market", "/market"}, "/market", "/", {"/home", "/", "/market"}},
      {{"/home"}, "/missing", "/market", {"/home", "/market"}},          // not found: appended
      {{"/home", "/market"}, "/market", "", {"/home", "/market"}},       // unnamed: nothing
  };
  for (const Case& c : cases) {
    history_ = c.before;
    const AppRoute oldRoute = named(c.oldName);
    const AppRoute newRoute = named(c.newName);
    observer_.didReplace(&newRoute, &oldRoute);
    EXPECT_EQ(history_, c.after) << c.oldName << " -> " << c.newName;
  }
  // Null routes are allowed: the list stays as the last case left it and is still printed.
  observer_.didReplace(nullptr, nullptr);
  EXPECT_EQ(diagnostics_.lines().last(2), (QStringList{"didReplace", "[/home, /market]"}));
}

TEST_F(RouteObserversTest, NavigatorReportsEveryChange) {
  std::vector<Routing> routings;
  AppNavigator navigator(RoutePages::list(plainPage), {&observer_}, [&](const Routing* r) { routings.push_back(*r); });
  EXPECT_TRUE(navigator.pushNamed("/home"));
  EXPECT_TRUE(navigator.pushNamed("/market"));
  EXPECT_FALSE(navigator.pushNamed("/nowhere"));
  navigator.pushOverlay("", RouteKind::dialog, nullptr);
  EXPECT_TRUE(navigator.pop());
  EXPECT_TRUE(navigator.pushReplacementNamed("/analysis"));
  EXPECT_TRUE(navigator.removeRoute(navigator.routes().front().id));
  EXPECT_FALSE(navigator.pop());  // the last route stays

  // The list went from [/home, /market] through the unnamed overlay unchanged, became [/home,
  // /analysis] on the replacement and lost /home on the removal.
  EXPECT_EQ(history_, QStringList{"/analysis"});
  // Three pushes, one pop, one replacement and one removal. The unknown name and the refused last
  // pop report nothing.
  ASSERT_EQ(routings.size(), 6u);
  EXPECT_EQ(routings[1].current, "/market");
  EXPECT_EQ(routings[1].previous, "/home");
  EXPECT_TRUE(routings[2].isDialog);
  EXPECT_TRUE(routings[3].isBack);
  EXPECT_EQ(routings[3].current, "/market");
  EXPECT_EQ(routings[4].current, "/analysis");
  // The removed route lay below the top, so the current one is unchanged.
  EXPECT_EQ(routings[5].current, "/analysis");
  EXPECT_EQ(diagnostics_.count("[router] no route named /nowhere"), 1);
}

TEST(RoutePagesTest, SixNamesAllShowingTheGivenPage) {
  QStringList names;
  const auto mainPage = [] {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("MainPage"));
    return page;
  };
  for (const RoutePage& page : RoutePages::list(mainPage)) {
    names.push_back(page.name);
    // The built page has no parent, so the test has to own it.
    std::unique_ptr<QWidget> widget(page.build());
    EXPECT_EQ(widget->objectName(), "MainPage") << page.name.toStdString();
  }
  EXPECT_EQ(names, (QStringList{"/", "/home", "/marketTrade", "/bluePrint", "/market", "/analysis"}));
}

}  // namespace
}  // namespace kw
