// The depth window through the real window manager: one window per
// symbol, market type and contract family, its page and controller, and
// closing it.
#include "pages/window/depth/depth_page.h"

#include "kit/components/window_bar.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/depth/depth_controller.h"
#include "pages/window/depth/depth_standalone_page.h"
#include "services/settings/config_service.h"
#include "support/scoped_locale.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/windowing_test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

using windowing_test::pumpEvents;
using windowing_test::WindowingTest;

// Each test runs on the window manager of the base fixture. A request made by show() or handed
// straight to the manager becomes an entry, and the scene builder registered in SetUp turns that
// entry into a DepthStandalonePage. The helpers look at the result from three sides: the manager's
// entries, the live page widgets and the platform calls recorded by runner.
class DepthWindowTest : public WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    // The builder has to be registered before the first open, because it is what turns an entry of
    // the depth scene into a page; pages() would otherwise find none.
    find<AppWindowSceneFactory>().registerSceneBuilder(AppWindowSceneType::depth,
                                                       [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
                                                         return DepthStandalonePage::fromEntry(entry, parent);
                                                       });
    collection = std::make_unique<AppWindowCollectionHost>(engine, [](QWidget* parent) { return new QWidget(parent); });
  }
  void TearDown() override {
    // The host was built on engine, so it goes before the base fixture takes its state down. Left
    // to the member's destructor, it would outlive WindowingTest::TearDown.
    collection.reset();
    WindowingTest::TearDown();
  }

  // Opens from the main window.
  void show(std::optional<QString> mode, QString symbol, QString type) {
    // The task is driven until it is ready before its result is taken, and the events pumped
    // afterwards let the page be built, so callers can look at entries and pages as soon as this
    // returns.
    auto task = DepthPage::show(mainWindow.get(), std::move(mode), std::move(symbol), std::move(type));
    drive(task);
    EXPECT_TRUE(task.isReady());
    windowing_test::result(std::move(task));
    pumpEvents();
  }
  std::vector<AppWindowEntry> depthWindows() const {
    std::vector<AppWindowEntry> out;
    for (const AppWindowEntry& entry : manager->windows()) {
      if (entry.scene() == AppWindowSceneType::depth) out.push_back(entry);
    }
    return out;
  }
  // Returns an empty string when no depth window has the key, which is what the callers test with
  // isEmpty().
  QString windowOf(const QString& key) const {
    for (const AppWindowEntry& entry : depthWindows()) {
      if (entry.singletonKey() == key) return entry.windowId();
    }
    return {};
  }
  // Scans every live widget of the application, so a page counts until it is really destroyed,
  // even after its window has left the manager. The order of allWidgets() is not defined; callers
  // take element 0 only after checking that there is exactly one.
  static std::vector<DepthStandalonePage*> pages() {
    std::vector<DepthStandalonePage*> out;
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* page = qobject_cast<DepthStandalonePage*>(w)) out.push_back(page);
    }
    return out;
  }
  // The window must still be open, since its controller is dereferenced. The count covers the
  // calls recorded since runner.calls was last cleared.
  int activationsOf(const QString& windowId) const {
    const qint64 viewId = manager->controllerOf(windowId)->viewId();
    int count = 0;
    for (const auto& call : runner.named(QStringLiteral("activateWindowByViewId"))) {
      if (call.arguments.value(QStringLiteral("targetViewId")).toInt() == viewId) ++count;
    }
    return count;
  }

  test::ScopedLocale locale{kLocaleEnUs};
  std::unique_ptr<AppWindowCollectionHost> collection;
};

// key is the singleton key the open must end up under: symbol, type and family joined by
// underscores. Without a family the last part is empty, as in "depth_BTCUSDT_Spot_".
struct SecondOpenCase {
  const char* name;
  std::optional<QString> mode;
  QString symbol;
  QString type;
  QString key;
  bool sameWindow;
};

// The first window shows BTCUSDT USDT futures; each open after it either
// brings that window forward (no new native window, its controller kept)
// or opens a window of its own.
TEST_F(DepthWindowTest, TheSameBookOpenedAgainFocusesItsWindowAndAnotherBookOpensAnother) {
  show(QStringLiteral("USDT"), QStringLiteral("BTCUSDT"), QStringLiteral("Futures"));
  const QString first = windowOf(QStringLiteral("depth_BTCUSDT_Futures_USDT"));
  ASSERT_FALSE(first.isEmpty());
  // A controller is registered under the prefix followed by its window's id, so each window has
  // its own. The pointer is kept for the comparison at the end of the test.
  DepthController* controller = tryFind<DepthController>(DepthController::kTagPrefix + first);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(depthWindows()[0].parentWindowId(), std::nullopt) << "outside a secondary window the manager parents it";

  // The order matters because no window is closed between the cases. The expected count runs 1, 2,
  // 3, 4, 5, 5: the loose spelling is normalised to the first window's key, four cases add a
  // window, and the last must find the first window again among five.
  const std::vector<SecondOpenCase> cases{
      {"same book, loose spelling", QStringLiteral(" USDT "), QStringLiteral(" btcusdt "), QStringLiteral("Futures "),
       QStringLiteral("depth_BTCUSDT_Futures_USDT"), true},
      {"spot", std::nullopt, QStringLiteral("BTCUSDT"), QStringLiteral("Spot"), QStringLiteral("depth_BTCUSDT_Spot_"),
       false},
      {"coin family", QStringLiteral("COIN"), QStringLiteral("BTCUSDT"), QStringLiteral("Futures"),
       QStringLiteral("depth_BTCUSDT_Futures_COIN"), false},
      {"no family", std::nullopt, QStringLiteral("BTCUSDT"), QStringLiteral("Futures"),
       QStringLiteral("depth_BTCUSDT_Futures_"), false},
      {"another symbol", QStringLiteral("USDT"), QStringLiteral("ETHUSDT"), QStringLiteral("Futures"),
       QStringLiteral("depth_ETHUSDT_Futures_USDT"), false},
      {"same book again", QStringLiteral("USDT"), QStringLiteral("BTCUSDT"), QStringLiteral("Futures"),
       QStringLiteral("depth_BTCUSDT_Futures_USDT"), true},
  };
  size_t windows = 1;
  for (const SecondOpenCase& c : cases) {
    // Only the calls of this open may count as activations. The native requests are not cleared,
    // so they are compared with the size noted before the open.
    runner.calls.clear();
    const size_t nativeBefore = requests.size();
    show(c.mode, c.symbol, c.type);
    const QString id = windowOf(c.key);
    ASSERT_FALSE(id.isEmpty()) << c.name;
    if (!c.sameWindow) ++windows;
    EXPECT_EQ(depthWindows().size(), windows) << c.name;
    EXPECT_EQ(pages().size(), windows) << c.name;
    EXPECT_EQ(id == first, c.sameWindow) << c.name;
    EXPECT_EQ(requests.size(), nativeBefore + (c.sameWindow ? 0 : 1)) << c.name;
    // Holds for new windows too: an open must end in at least one activation, whether the window
    // existed before or not.
    EXPECT_GE(activationsOf(id), 1) << c.name << ": brought forward";
    EXPECT_NE(tryFind<DepthController>(DepthController::kTagPrefix + id), nullptr) << c.name;
  }
  EXPECT_EQ(tryFind<DepthController>(DepthController::kTagPrefix + first), controller) << "kept through refocusing";
}

// The close button closes the window and ends its controller; the same
// book then opens a new window.
TEST_F(DepthWindowTest, AClosedWindowsBookOpensANewWindow) {
  show(std::nullopt, QStringLiteral("BTCUSDT"), QStringLiteral("Spot"));
  const QString first = windowOf(QStringLiteral("depth_BTCUSDT_Spot_"));
  ASSERT_EQ(pages().size(), 1u);
  DepthStandalonePage* page = pages()[0];
  ASSERT_NE(page->page(), nullptr);
  EXPECT_EQ(page->windowId(), first);
  QTest::mouseClick(page->page()->titleBar()->rightPart(), Qt::LeftButton);
  // The close does not have to finish inside the click, so time moves on before the checks. From
  // here page must not be used, as the widget is expected to be gone.
  advance(50);
  EXPECT_TRUE(depthWindows().empty());
  EXPECT_TRUE(pages().empty());
  EXPECT_FALSE(ServiceRegistry::instance().isRegistered<DepthController>(DepthController::kTagPrefix + first));

  show(std::nullopt, QStringLiteral("BTCUSDT"), QStringLiteral("Spot"));
  const QString second = windowOf(QStringLiteral("depth_BTCUSDT_Spot_"));
  ASSERT_FALSE(second.isEmpty());
  // The key is the same as before but the id is not, so a controller tag built from the id cannot
  // meet a leftover of the closed window.
  EXPECT_NE(second, first);
  EXPECT_NE(tryFind<DepthController>(DepthController::kTagPrefix + second), nullptr);
}

// A window whose arguments lack the symbol shows the invalid-arguments
// text and no controller; its close button still closes it.
TEST_F(DepthWindowTest, AWindowWithoutItsSymbolShowsTheInvalidPage) {
  AppWindowOpenRequest request =
      DepthPage::windowRequest(std::nullopt, std::nullopt, QStringLiteral("BTCUSDT"), QStringLiteral("Spot"));
  // The argument is removed from an otherwise complete request, so the missing symbol is the only
  // reason for the page to be invalid. The request then goes straight to the manager, as
  // DepthPage::show takes a symbol.
  request.arguments.remove(QStringLiteral("symbol"));
  auto task = manager->openWindow(std::move(request));
  drive(task);
  const QString id = windowing_test::result(std::move(task));
  pumpEvents();
  ASSERT_EQ(pages().size(), 1u);
  DepthStandalonePage* page = pages()[0];
  EXPECT_EQ(page->controller(), nullptr);
  EXPECT_EQ(tryFind<DepthController>(DepthController::kTagPrefix + id), nullptr);
  // The invalid page's parts are looked up by object name, so renaming either object breaks this
  // test.
  auto* text = page->findChild<TextWidget*>(QStringLiteral("depthInvalidText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("Invalid depth window arguments."));
  auto* bar = page->findChild<WindowTitleBar*>(QStringLiteral("depthInvalidTitleBar"));
  ASSERT_NE(bar, nullptr);
  QTest::mouseClick(bar->rightPart(), Qt::LeftButton);
  advance(50);
  EXPECT_TRUE(depthWindows().empty());
}

// Two scene pages of one window share its controller: the first one going
// leaves it to the other, the last one ends it.
TEST(DepthStandalonePages, OfOneWindowShareTheControllerUntilTheLastGoes) {
  ScopedManualTime time;
  // This test has no fixture, so it empties the shared registry itself, here and again at the end.
  ServiceRegistry::instance().reset();
  const DepthStandalonePage::Arguments args{QStringLiteral("BTCUSDT"), QStringLiteral("Spot"), std::nullopt};
  auto first = std::make_unique<DepthStandalonePage>(args, QStringLiteral("Trading depth"));
  auto second = std::make_unique<DepthStandalonePage>(args, QStringLiteral("Trading depth"));
  const QString tag = first->controllerTag();
  // These pages are given no window id, so the tag is the bare prefix. Both therefore resolve to
  // the same controller, with a use count of 2. The tag is a copy and stays usable after the pages
  // are gone.
  ASSERT_EQ(tag, DepthController::kTagPrefix);
  ASSERT_NE(first->controller(), nullptr);
  EXPECT_EQ(first->controller(), second->controller());
  EXPECT_EQ(StandalonePageHost::controllerUseCount(tag), 2);

  first.reset();
  ASSERT_TRUE(ServiceRegistry::instance().isRegistered<DepthController>(tag)) << "still used by the second page";
  // Being registered is not enough: the controller could still have been closed by the first page.
  // Using its scroll controller shows that it is alive for the second.
  second->controller()->bidScrollController().jumpTo(0);
  EXPECT_FALSE(second->controller()->bidScrollController().isReleased()) << "not closed under the second page";

  second.reset();
  EXPECT_FALSE(ServiceRegistry::instance().isRegistered<DepthController>(tag));
  EXPECT_EQ(StandalonePageHost::controllerUseCount(tag), 0);
  ServiceRegistry::instance().reset();
}

}  // namespace
}  // namespace kw
