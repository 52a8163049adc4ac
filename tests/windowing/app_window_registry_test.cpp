#include "windowing/services/app_window_registry.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "support/value_copies.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kw {
namespace {

using Scene = AppWindowSceneType;

AppWindowOpenRequest request(Scene scene, const QString& id, const QString& title = QStringLiteral("T"),
                             std::optional<QString> singletonKey = std::nullopt) {
  AppWindowOpenRequest r(scene, title);
  r.windowId = id;
  r.singletonKey = std::move(singletonKey);
  return r;
}

std::string open(AppWindowRegistry& r, Scene scene, const QString& id, const QString& title = QStringLiteral("T"),
                 std::optional<QString> key = std::nullopt) {
  return r.openWindow(request(scene, id, title, std::move(key))).windowId().toStdString();
}

std::string flag(bool b) { return b ? "true" : "false"; }

// "id|scene|state|view|title"
std::vector<std::string> describe(const AppWindowRegistry& r) {
  std::vector<std::string> out;
  for (const AppWindowEntry& e : r.windows()) {
    out.push_back((e.windowId() + '|' + sceneKey(e.scene()) + '|' + lifecycleStateName(e.lifecycleState()) + '|' +
                   (e.viewId() ? QString::number(*e.viewId()) : QStringLiteral("-")) + '|' + e.title())
                      .toStdString());
  }
  return out;
}

std::string viewMap(const AppWindowRegistry& r) {
  std::string s;
  for (const auto& [view, window] : r.viewWindowMap()) {
    if (!s.empty()) s += ',';
    s += std::to_string(view) + "->" + window.toStdString();
  }
  return s;
}

std::vector<std::string> pendingIds(const AppWindowRegistry& r) {
  std::vector<std::string> out;
  for (const AppWindowEntry& e : r.pendingWindows()) out.push_back(e.windowId().toStdString());
  return out;
}

struct RegistryCase {
  const char* name;
  std::function<void(AppWindowRegistry&)> setup;
  // The operation under test; its answer (if any) as text.
  std::function<std::string(AppWindowRegistry&)> act;
  std::string answer;
  std::vector<std::string> entries;
  std::string viewMap;
  std::vector<std::string> pending;
  int notifications;
};

// Two secondary windows a and b, attached to views 1 and 2 beside the main
// window on view 0.
void twoAttached(AppWindowRegistry& r) {
  r.syncViews(0, {0});
  open(r, Scene::chart, "a");
  open(r, Scene::depth, "b");
  r.syncViews(0, {0, 1, 2});
}

const RegistryCase kCases[] = {
    {"BlankSingletonKeysAreNeverSingletons",
     [](AppWindowRegistry& r) { open(r, Scene::settings, "a", "T", QStringLiteral("  ")); },
     [](AppWindowRegistry& r) { return open(r, Scene::settings, "b", "T", QStringLiteral(" ")); },
     "b",
     {"a|settings|pending|-|T", "b|settings|pending|-|T"},
     "",
     {"a", "b"},
     1},
    {"AKeyMatchingADetachedEntryReturnsItUnchanged",
     [](AppWindowRegistry& r) {
       open(r, Scene::settings, "a", "T", QStringLiteral("settings"));
       r.syncViews(0, {0, 1});
       r.syncViews(0, {0});
     },
     [](AppWindowRegistry& r) { return open(r, Scene::settings, "b", "T", QStringLiteral(" settings ")); },
     "a",
     {"a|settings|detached|1|T", "main_window|main|attached|0|Kwelt"},
     "0->main_window",
     {},
     0},
    {"BlankTitleTakesTheSceneDefaultAndTitlesAreTrimmed",
     [](AppWindowRegistry& r) { open(r, Scene::chart, "a", "   "); },
     [](AppWindowRegistry& r) { return open(r, Scene::depth, "b", " BTCUSDT depth "); },
     "b",
     {"a|chart|pending|-|图表窗口", "b|depth|pending|-|BTCUSDT depth"},
     "",
     {"a", "b"},
     1},
    {"SyncWithNoViewsChangesNothing",
     [](AppWindowRegistry& r) { open(r, Scene::chart, "a"); },
     [](AppWindowRegistry& r) {
       r.syncViews(0, {});
       return std::string();
     },
     "",
     {"a|chart|pending|-|T"},
     "",
     {"a"},
     0},
    {"FirstSyncCreatesTheMainWindowAndAPlaceholder",
     nullptr,
     [](AppWindowRegistry& r) {
       r.syncViews(0, {0, 1});
       return std::string();
     },
     "",
     {"main_window|main|attached|0|Kwelt", "placeholder_1|placeholder|attached|1|Idle window"},
     "0->main_window,1->placeholder_1",
     {},
     1},
    {"ANewViewGoesToTheOldestPendingWindow",
     [](AppWindowRegistry& r) {
       r.syncViews(0, {0});
       open(r, Scene::chart, "a");
       open(r, Scene::depth, "b");
     },
     [](AppWindowRegistry& r) {
       r.syncViews(0, {0, 5});
       return std::string();
     },
     "",
     {"main_window|main|attached|0|Kwelt", "a|chart|attached|5|T", "b|depth|pending|-|T"},
     "0->main_window,5->a",
     {"b"},
     1},
    {"ClosingAnAttachedWindowLeavesAPlaceholderOnItsView",
     twoAttached,
     [](AppWindowRegistry& r) {
       r.closeWindow(QStringLiteral("a"));
       return std::string();
     },
     "",
     {"main_window|main|attached|0|Kwelt", "b|depth|attached|2|T", "placeholder_1|placeholder|attached|1|Idle window"},
     "0->main_window,1->placeholder_1,2->b",
     {},
     1},
    {"APlaceholderWhoseViewGoesIsRemoved",
     [](AppWindowRegistry& r) {
       twoAttached(r);
       r.closeWindow(QStringLiteral("a"));
     },
     [](AppWindowRegistry& r) {
       r.syncViews(0, {0, 2});
       return std::string();
     },
     "",
     {"main_window|main|attached|0|Kwelt", "b|depth|attached|2|T"},
     "0->main_window,2->b",
     {},
     1},
    {"AWindowWhoseViewGoesIsDetachedAndKeepsItsViewId",
     twoAttached,
     [](AppWindowRegistry& r) {
       r.syncViews(0, {0, 2});
       return std::string();
     },
     "",
     {"main_window|main|attached|0|Kwelt", "a|chart|detached|1|T", "b|depth|attached|2|T"},
     "0->main_window,2->b",
     {},
     1},
    {"AReappearingViewGoesBackToItsDetachedWindow",
     [](AppWindowRegistry& r) {
       twoAttached(r);
       r.syncViews(0, {0});
     },
     [](AppWindowRegistry& r) {
       r.syncViews(0, {0, 2});
       return std::string();
     },
     "",
     {"main_window|main|attached|0|Kwelt", "a|chart|detached|1|T", "b|depth|attached|2|T"},
     "0->main_window,2->b",
     {},
     1},
    {"WithNoMatchAndNothingPendingTheLowestViewIdTakesTheNewView",
     [](AppWindowRegistry& r) {
       r.syncViews(0, {0});
       open(r, Scene::chart, "a");
       open(r, Scene::depth, "b");
       r.attachPendingWindowToView(2, QStringLiteral("a"));
       r.attachPendingWindowToView(1, QStringLiteral("b"));
       r.syncViews(0, {0, 1, 2});
       r.syncViews(0, {0});
     },
     [](AppWindowRegistry& r) {
       r.syncViews(0, {0, 7});
       return std::string();
     },
     "",
     {"main_window|main|attached|0|Kwelt", "a|chart|detached|2|T", "b|depth|attached|7|T"},
     "0->main_window,7->b",
     {},
     1},
    {"AttachingToAViewHeldByARealWindowFails",
     [](AppWindowRegistry& r) {
       twoAttached(r);
       open(r, Scene::settings, "c");
     },
     [](AppWindowRegistry& r) { return flag(r.attachPendingWindowToView(1, QStringLiteral("c"))); },
     "false",
     {"main_window|main|attached|0|Kwelt", "a|chart|attached|1|T", "b|depth|attached|2|T", "c|settings|pending|-|T"},
     "0->main_window,1->a,2->b",
     {"c"},
     0},
    {"AttachingToAPlaceholdersViewReplacesThePlaceholder",
     [](AppWindowRegistry& r) {
       r.syncViews(0, {0, 1});
       open(r, Scene::chart, "a");
     },
     [](AppWindowRegistry& r) { return flag(r.attachPendingWindowToView(1, QStringLiteral("a"))); },
     "true",
     {"main_window|main|attached|0|Kwelt", "a|chart|attached|1|T"},
     "0->main_window,1->a",
     {},
     1},
    {"ReattachingAWindowAlreadyAttachedThereAnswersFalseSilently",
     twoAttached,
     [](AppWindowRegistry& r) { return flag(r.reattachWindowToView(1, QStringLiteral("a"))); },
     "false",
     {"main_window|main|attached|0|Kwelt", "a|chart|attached|1|T", "b|depth|attached|2|T"},
     "0->main_window,1->a,2->b",
     {},
     0},
    {"ReattachingADetachedWindowToANewViewAttachesIt",
     [](AppWindowRegistry& r) {
       twoAttached(r);
       r.syncViews(0, {0, 1, 2, 3});  // view 3 gets a placeholder
       r.syncViews(0, {0, 2, 3});     // a detached
     },
     [](AppWindowRegistry& r) { return flag(r.reattachWindowToView(3, QStringLiteral("a"))); },
     "true",
     {"main_window|main|attached|0|Kwelt", "a|chart|attached|3|T", "b|depth|attached|2|T"},
     "0->main_window,2->b,3->a",
     {},
     1},
    {"ReattachingAPendingWindowFails",
     [](AppWindowRegistry& r) { open(r, Scene::chart, "a"); },
     [](AppWindowRegistry& r) { return flag(r.reattachWindowToView(4, QStringLiteral("a"))); },
     "false",
     {"a|chart|pending|-|T"},
     "",
     {"a"},
     0},
    {"ClosingTheMainWindowDoesNothing",
     twoAttached,
     [](AppWindowRegistry& r) {
       r.closeWindow(QStringLiteral("main_window"));
       return std::string();
     },
     "",
     {"main_window|main|attached|0|Kwelt", "a|chart|attached|1|T", "b|depth|attached|2|T"},
     "0->main_window,1->a,2->b",
     {},
     0},
    {"ClosingAPendingWindowDropsItFromTheQueue",
     [](AppWindowRegistry& r) {
       open(r, Scene::chart, "a");
       open(r, Scene::depth, "b");
     },
     [](AppWindowRegistry& r) {
       r.closeWindow(QStringLiteral("a"));
       return std::string();
     },
     "",
     {"b|depth|pending|-|T"},
     "",
     {"b"},
     1},
    {"UnknownIdsChangeNothingAndNotifyNobody",
     twoAttached,
     [](AppWindowRegistry& r) {
       r.closeWindow(QStringLiteral("nope"));
       r.updateWindowTitle(QStringLiteral("nope"), QStringLiteral("x"));
       r.updateWindowArguments(QStringLiteral("nope"), Value::map());
       return std::string();
     },
     "",
     {"main_window|main|attached|0|Kwelt", "a|chart|attached|1|T", "b|depth|attached|2|T"},
     "0->main_window,1->a,2->b",
     {},
     0},
    {"ANewTitleKeepsTheEntrysPlace",
     twoAttached,
     [](AppWindowRegistry& r) {
       r.updateWindowTitle(QStringLiteral("a"), QStringLiteral("ETHUSDT 1h"));
       return std::string();
     },
     "",
     {"main_window|main|attached|0|Kwelt", "a|chart|attached|1|ETHUSDT 1h", "b|depth|attached|2|T"},
     "0->main_window,1->a,2->b",
     {},
     1},
    {"TheMainWindowFollowsANewPrimaryView",
     twoAttached,
     [](AppWindowRegistry& r) {
       r.syncViews(9, {9, 1, 2});
       return std::string();
     },
     "",
     {"main_window|main|attached|9|Kwelt", "a|chart|attached|1|T", "b|depth|attached|2|T"},
     "1->a,2->b,9->main_window",
     {},
     1},
};

void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.name; }

class AppWindowRegistryTest : public ::testing::TestWithParam<RegistryCase> {
 protected:
  void SetUp() override {
    Translations::instance().reset();
    Translation::ensureRegistered();
  }
  void TearDown() override { Translations::instance().reset(); }
  ScopedManualTime time_;
};

TEST_P(AppWindowRegistryTest, OperationGivesEntriesViewsQueueAndNotifications) {
  const RegistryCase& c = GetParam();
  AppWindowRegistry registry;
  if (c.setup) c.setup(registry);
  int notified = 0;
  Lifetime lifetime;
  registry.listen([&] { ++notified; }, lifetime);

  EXPECT_EQ(c.act(registry), c.answer);
  EXPECT_EQ(describe(registry), c.entries);
  EXPECT_EQ(viewMap(registry), c.viewMap);
  EXPECT_EQ(pendingIds(registry), c.pending);
  EXPECT_EQ(notified, c.notifications);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppWindowRegistryTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppWindowEntryTest, ArgumentsAreTheEntrysOwnCopy) {
  Value arguments = Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}});
  AppWindowOpenRequest r(Scene::chart, QStringLiteral("T"));
  r.arguments = arguments;
  AppWindowRegistry registry;
  const AppWindowEntry entry = registry.openWindow(r);
  arguments.insert(QStringLiteral("symbol"), QStringLiteral("ETHUSDT"));
  arguments.insert(QStringLiteral("interval"), QStringLiteral("1h"));
  EXPECT_EQ(entry.arguments().value(QStringLiteral("symbol")).toString(), "BTCUSDT");
  EXPECT_EQ(registry.findById(entry.windowId())->arguments().size(), 1);

  // A copy keeps createdAt and every field it is not told to change, and
  // wraps a copy of the arguments of its own: it is a new entry.
  const AppWindowEntry copy = entry.copyWith({.viewId = std::optional<qint64>(4)});
  EXPECT_EQ(copy.createdAt(), entry.createdAt());
  EXPECT_EQ(copy.viewId(), 4);
  EXPECT_EQ(copy.arguments(), entry.arguments());
  EXPECT_TRUE(test::writesStayInTheCopy(copy.arguments(), entry.arguments()));
  EXPECT_NE(copy.revision(), entry.revision());
  EXPECT_EQ(AppWindowEntry(copy).revision(), copy.revision());
  EXPECT_EQ(copy.copyWith({.viewId = std::make_optional(std::optional<qint64>())}).viewId(), std::nullopt);
}

TEST(AppWindowOpenRequestTest, IdsMadeInTheSameMicrosecondStillDiffer) {
  ScopedManualTime time;  // the clock stands still
  const QString first = AppWindowOpenRequest(Scene::chart, {}).windowId;
  const QString second = AppWindowOpenRequest(Scene::chart, {}).windowId;
  const QString depth = AppWindowOpenRequest(Scene::createOrder, {}).windowId;
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.startsWith(QStringLiteral("chart_")));
  EXPECT_TRUE(depth.startsWith(QStringLiteral("create_order_")));
  // Still "<scene_key>_<microseconds since the epoch>".
  bool ok = false;
  const qint64 us = first.mid(6).toLongLong(&ok);
  EXPECT_TRUE(ok);
  EXPECT_GE(us, time->nowUs());
  EXPECT_EQ(second.mid(6).toLongLong(), us + 1);
}

}  // namespace
}  // namespace kw
