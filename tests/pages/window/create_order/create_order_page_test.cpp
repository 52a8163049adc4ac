// The order window's opening, its scene page, title bar, closing and its
// height following the form, through the real window manager.
#include "pages/window/create_order/create_order_page.h"

#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "kit/components/window_bar.h"
#include "kit/components/window_body.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/create_order/create_order_controller.h"
#include "pages/window/create_order/create_order_form.h"
#include "pages/window/create_order/create_order_standalone_page.h"
#include "pages/window/page_chart_window_openers.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"
#include "support/scoped_locale.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/windowing_test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kw {
namespace {

using windowing_test::pumpEvents;
using windowing_test::WindowingTest;

// Runs order windows through the window manager of the base fixture. open() finishes the open task
// and pumps events, after which the tests read the outcome from two sides: orderWindows() for the
// manager's entries and pages() for the widgets built from them. Time is driven by hand, so
// resizes, reveals and closes take effect when a test advances the clock.
class CreateOrderPageTest : public WindowingTest {
 protected:
  // The base SetUp comes first, since the manager and the engine used below belong to it. The
  // scene builder is registered before the collection host exists, so that an entry of this scene
  // finds its page builder.
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<OrderConfigService>());
    find<AppWindowSceneFactory>().registerSceneBuilder(AppWindowSceneType::createOrder,
                                                       [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
                                                         // The page is built from the entry alone, so
                                                         // whatever it needs has to be in the entry's
                                                         // arguments.
                                                         return CreateOrderStandalonePage::fromEntry(entry, parent);
                                                       });
    collection = std::make_unique<AppWindowCollectionHost>(engine, [](QWidget* parent) { return new QWidget(parent); });
  }
  void TearDown() override {
    // The host was built on the base fixture's engine and therefore goes before the base is torn
    // down.
    collection.reset();
    WindowingTest::TearDown();
  }

  // An ASSERT in a helper returns from the helper, not from the test, so callers still check the
  // number of windows or pages themselves.
  void open(CreateOrderOpenOptions options) {
    auto task = CreateOrderPage::openWindow(std::move(options));
    drive(task);
    ASSERT_TRUE(task.isReady());
    // Taking the result rethrows an exception the task ended with; without this a failed opening
    // would pass unnoticed.
    windowing_test::result(std::move(task));
    // The page widgets are looked up right after open(), so pending events are handled before it
    // returns.
    pumpEvents();
  }
  // A complete and valid set of arguments. Tests for bad input start from it and spoil one field,
  // so that the field is the sole cause of the failure.
  static CreateOrderOpenOptions btc(const QString& type = QStringLiteral("Futures")) {
    return {.currentPrice = 100.5, .mode = QStringLiteral("USDT"), .prefix = QStringLiteral("BTC"),
            .suffix = QStringLiteral("USDT"), .symbol = QStringLiteral("BTCUSDT"), .type = type};
  }
  // Returns copies, a snapshot of the moment of the call: a window closed later stays in an older
  // result, so tests call it again after closing.
  std::vector<AppWindowEntry> orderWindows() const {
    std::vector<AppWindowEntry> out;
    for (const AppWindowEntry& entry : manager->windows()) {
      if (entry.scene() == AppWindowSceneType::createOrder) out.push_back(entry);
    }
    return out;
  }
  // Searches all widgets of the application, whose order Qt does not tie to creation. pages()[0]
  // is therefore not necessarily the window opened first.
  static std::vector<CreateOrderStandalonePage*> pages() {
    std::vector<CreateOrderStandalonePage*> out;
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* page = qobject_cast<CreateOrderStandalonePage*>(w)) out.push_back(page);
    }
    return out;
  }
  // The page's deferred steps: the measurement, the manager's flush and
  // the reveal.
  void settle() { advance(200); }

  std::unique_ptr<AppWindowCollectionHost> collection;
};

// Blanks trimmed, assets upper-cased, a blank mode absent; a modal window
// of 400 x 441 with its own title bar, one per call.
TEST_F(CreateOrderPageTest, OpeningNormalisesTheArgumentsAndOpensANewWindowEachTime) {
  // The title is compared as English text below, so the locale is fixed for the test.
  test::ScopedLocale locale{kLocaleEnUs};
  open({.currentPrice = 7, .mode = QStringLiteral("  "), .prefix = QStringLiteral("btc"), .suffix = QStringLiteral("usdt "),
        .symbol = QStringLiteral("  btcusdt "), .type = QStringLiteral(" Spot ")});
  open(btc());
  const auto windows = orderWindows();
  ASSERT_EQ(windows.size(), 2u);
  // Both calls name the same symbol once normalised, and still get separate windows.
  EXPECT_NE(windows[0].windowId(), windows[1].windowId());
  const Value& args = windows[0].arguments();
  EXPECT_EQ(args.value(QStringLiteral("symbol")), Value(QStringLiteral("BTCUSDT")));
  EXPECT_EQ(args.value(QStringLiteral("prefix")), Value(QStringLiteral("BTC")));
  EXPECT_EQ(args.value(QStringLiteral("suffix")), Value(QStringLiteral("USDT")));
  EXPECT_EQ(args.value(QStringLiteral("type")), Value(QStringLiteral("Spot")));
  // Two blanks trim to nothing, and the mode is then stored as null rather than as an empty
  // string.
  EXPECT_TRUE(args.value(QStringLiteral("mode")).isNull());
  EXPECT_EQ(args.value(QStringLiteral("currentPrice")), Value(7.0));
  EXPECT_EQ(windows[1].arguments().value(QStringLiteral("mode")), Value(QStringLiteral("USDT")));
  EXPECT_EQ(windows[0].title(), QStringLiteral("Order"));
  EXPECT_EQ(windows[0].containerType(), AppWindowContainerType::modalDialog);
  EXPECT_EQ(windows[0].preferredSize(), QSizeF(400, 441));
  // A minimum height of 0 lets the window shrink with its form; 441 is the height it opens with.
  EXPECT_EQ(windows[0].minSize(), QSizeF(400, 0));
  // Without a singleton key the manager has nothing by which to fold the second opening into the
  // first window.
  EXPECT_FALSE(windows[0].singletonKey().has_value());
  EXPECT_TRUE(windows[0].chrome().disableMaximizeButton);
  EXPECT_FALSE(windows[0].chrome().fixedSize);
  EXPECT_FALSE(windows[0].chrome().showSystemTitleBar);
  EXPECT_EQ(pages().size(), 2u);
  // Each window has its own controller, registered under its id.
  for (const AppWindowEntry& entry : windows) {
    // The tag joins the prefix and the window id, which keeps the controllers of two windows on
    // the same symbol apart.
    EXPECT_NE(tryFind<CreateOrderController>(CreateOrderController::kTagPrefix + entry.windowId()), nullptr);
  }
}

TEST_F(CreateOrderPageTest, BlankArgumentsOrNoWindowManagerOpenNothing) {
  test::ScopedLocale locale{kLocaleEnUs};
  CreateOrderOpenOptions blank = btc();
  // Not empty as given, but empty once trimmed, so the check has to come after the trimming.
  blank.prefix = QStringLiteral("  ");
  auto task = CreateOrderPage::openWindow(blank);
  drive(task);
  // Caught by hand instead of with EXPECT_THROW because the message is compared too. A result
  // without an exception reaches ADD_FAILURE.
  try {
    windowing_test::result(std::move(task));
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "symbol/type/prefix/suffix cannot be empty");
  }
  EXPECT_TRUE(orderWindows().empty());

  // With the manager gone from the registry, valid arguments must fail as well, this time with the
  // application's own Error type.
  ServiceRegistry::instance().remove<AppWindowManagerService>({}, true);
  auto missing = CreateOrderPage::openWindow(btc());
  drive(missing);
  EXPECT_THROW(windowing_test::result(std::move(missing)), Error);
}

// The chart menus' and the command's opener opens the window for the
// chart's symbol, at the chart's last price.
TEST_F(CreateOrderPageTest, TheChartOpenerOpensTheOrderWindow) {
  PageChartWindowOpeners openers;
  // Handed over by pointer, so it has to outlive the task, which is finished below while it is
  // still in scope.
  ObservableValue<double> last{65000.5};
  auto task = openers.showCreateOrder(mainWindow.get(), &last,
                                      {QStringLiteral("ETHUSDT"), QStringLiteral("Futures"), QStringLiteral("USDT"),
                                       QStringLiteral("ETH"), QStringLiteral("USDT")});
  drive(task);
  windowing_test::result(std::move(task));
  ASSERT_EQ(orderWindows().size(), 1u);
  // Held by value, since the vector orderWindows() returns is gone at the end of this statement.
  const Value args = orderWindows()[0].arguments();
  EXPECT_EQ(args.value(QStringLiteral("symbol")), Value(QStringLiteral("ETHUSDT")));
  EXPECT_EQ(args.value(QStringLiteral("type")), Value(QStringLiteral("Futures")));
  EXPECT_EQ(args.value(QStringLiteral("currentPrice")), Value(65000.5));
}

// argumentsOf() is static and works on a plain value, so no window fixture is needed.
TEST(CreateOrderStandaloneArguments, AreReadTrimmedWithTheCurrentPriceAsAReal) {
  using Page = CreateOrderStandalonePage;
  // Covers three conversions at once: " BTCUSDT " loses its blanks, a mode of one blank becomes no
  // mode, and the integer 42 is read as 42.0.
  const Page::Arguments read = Page::argumentsOf(Value::object({{QStringLiteral("symbol"), QStringLiteral(" BTCUSDT ")},
                                                                {QStringLiteral("type"), QStringLiteral("Spot")},
                                                                {QStringLiteral("prefix"), QStringLiteral("BTC")},
                                                                {QStringLiteral("suffix"), QStringLiteral("USDT")},
                                                                {QStringLiteral("mode"), QStringLiteral(" ")},
                                                                {QStringLiteral("currentPrice"), qint64{42}}}));
  EXPECT_EQ(read, (Page::Arguments{QStringLiteral("BTCUSDT"), QStringLiteral("Spot"), QStringLiteral("BTC"),
                                   QStringLiteral("USDT"), std::nullopt, 42.0}));
  // A missing price reads as no value rather than 0, which keeps it distinct from a real number.
  const Page::Arguments missing = Page::argumentsOf(Value::object({{QStringLiteral("symbol"), QStringLiteral("X")}}));
  EXPECT_FALSE(missing.complete());
  EXPECT_FALSE(missing.currentPrice.has_value());
}

// A window whose arguments lack the quote asset shows its title bar and
// the invalid-arguments text, and no controller; its close button closes it.
TEST_F(CreateOrderPageTest, AWindowWithoutItsArgumentsShowsTheInvalidPage) {
  test::ScopedLocale locale{kLocaleEnUs};
  // Builds the request without opening it, so the suffix can be taken out afterwards. openWindow()
  // would refuse such arguments before a window existed.
  AppWindowOpenRequest request = CreateOrderPage::windowRequest(btc());
  request.arguments.remove(QStringLiteral("suffix"));
  auto task = manager->openWindow(std::move(request));
  drive(task);
  const QString id = windowing_test::result(std::move(task));
  pumpEvents();
  ASSERT_EQ(pages().size(), 1u);
  CreateOrderStandalonePage* page = pages()[0];
  // The standalone page exists as the window's content, but without complete arguments it creates
  // neither a controller nor an inner form page.
  EXPECT_EQ(page->controller(), nullptr);
  EXPECT_EQ(page->page(), nullptr);
  EXPECT_EQ(tryFind<CreateOrderController>(CreateOrderController::kTagPrefix + id), nullptr);
  auto* text = page->findChild<TextWidget*>(QStringLiteral("createOrderInvalidText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("Invalid order window arguments."));
  auto* bar = page->findChild<WindowTitleBar*>(QStringLiteral("createOrderInvalidTitleBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->options().windowActions.startMove) << "no native dragging";
  // Without a position the click lands in the middle of the bar's right part, which here triggers
  // the close.
  QTest::mouseClick(bar->rightPart(), Qt::LeftButton);
  // The close is not finished within the click, so the clock moves on before the window list is
  // read.
  advance(50);
  EXPECT_TRUE(orderWindows().empty());
}

// The centre of the title bar; the close button closes the window and
// its controller's registration goes with the page.
TEST_F(CreateOrderPageTest, TheTitleBarShowsThePairAndCloses) {
  test::ScopedLocale locale{kLocaleEnUs};
  open(btc());
  open(btc(QStringLiteral("Spot")));
  ASSERT_EQ(pages().size(), 2u);
  std::vector<QString> centres;
  for (CreateOrderStandalonePage* page : pages()) centres.push_back(page->page()->titleCenterText());
  // Sorted because the widgets come in no fixed order. " BTCUSDT" is a prefix of " BTCUSDT
  // Perpetual" and so sorts first; the spot window is the one without the suffix.
  std::sort(centres.begin(), centres.end());
  EXPECT_EQ(centres, (std::vector<QString>{QStringLiteral(" BTCUSDT"), QStringLiteral(" BTCUSDT Perpetual")}));

  CreateOrderStandalonePage* page = pages()[0];
  // Copied before the click, because the page it is read from is gone once the window has closed.
  const QString tag = page->controllerTag();
  EXPECT_EQ(page->page()->titleBar()->options().leftTitle, std::optional<QString>(QStringLiteral("Order")));
  QTest::mouseClick(page->page()->titleBar()->rightPart(), Qt::LeftButton);
  advance(50);
  EXPECT_EQ(orderWindows().size(), 1u);
  EXPECT_EQ(pages().size(), 1u);
  EXPECT_EQ(tryFind<CreateOrderController>(tag), nullptr);
}

// The body shows only once the window has been asked for its height; the
// window then follows the form when its rows change; an unchanged height
// sends nothing.
TEST_F(CreateOrderPageTest, TheWindowFollowsTheHeightOfTheForm) {
  test::ScopedLocale locale{kLocaleEnUs};
  open(btc());
  ASSERT_EQ(pages().size(), 1u);
  CreateOrderPage& page = *pages()[0]->page();
  const QString id = pages()[0]->windowId();
  EXPECT_TRUE(page.contentReady().current());
  EXPECT_TRUE(page.body()->isVisible());
  // Lets the deferred resize reach the manager, so that the page's last height and the window's
  // real height can be compared.
  settle();
  const double first = *page.lastAppliedHeight();
  // Half a pixel of tolerance allows for rounding between the form's measured height and the
  // window's size.
  EXPECT_NEAR(manager->controllerOf(id)->contentSize().height(), first, 0.5);

  page.controller().setOrderType(QStringLiteral("LIMIT_STOP_LOSS"));
  settle();
  const double grown = *page.lastAppliedHeight();
  EXPECT_GT(grown, first + 40) << "a trigger and a price row more";
  EXPECT_NEAR(manager->controllerOf(id)->contentSize().height(), grown, 0.5);

  // Nothing in the form has changed since the last measurement, so neither the immediate call nor
  // the two scheduled ones may alter the applied height.
  page.resizeWindowToContentNow();
  page.scheduleResizeWindowToContent();
  page.scheduleResizeWindowToContent();
  EXPECT_TRUE(page.resizePending());
  settle();
  EXPECT_FALSE(page.resizePending());
  EXPECT_EQ(*page.lastAppliedHeight(), grown);

  // Back to the type the form started with: the extra rows go and the window has to shrink to its
  // first height, not just grow.
  page.controller().setOrderType(QStringLiteral("MARKET"));
  settle();
  EXPECT_NEAR(*page.lastAppliedHeight(), first, 0.5);
  EXPECT_NEAR(manager->controllerOf(id)->contentSize().height(), first, 0.5);
}

// The deferred steps in their order: the height is asked for on the turn
// after the first frame's, and the body shows 32 ms after that.
TEST_F(CreateOrderPageTest, TheBodyShowsOnlyAfterTheFirstMeasurement) {
  // Declared before the host, so it is destroyed after it. The page is a child of the host and
  // works on this controller until then.
  CreateOrderController controller;
  controller.setOrderData(1.0, std::nullopt, QStringLiteral("BTC"), QStringLiteral("USDT"), QStringLiteral("BTCUSDT"),
                          QStringLiteral("Futures"));
  QWidget host;
  host.resize(400, 600);
  // The non-empty window id makes the page act as one in a managed window and hold its body back;
  // the next test passes an empty id.
  auto* page = new CreateOrderPage(controller, QStringLiteral("t"), QStringLiteral("w-1"), {}, QStringLiteral("Order"), &host);
  page->resize(400, 600);
  host.show();
  // Runs the first frame's events but not the manual clock, so the measurement is still
  // outstanding in the checks that follow.
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->contentReady().current());
  EXPECT_FALSE(page->body()->isVisible());
  EXPECT_FALSE(page->lastAppliedHeight().has_value());
  // Runs the step that is due, which measures the form and asks for the height. The body stays
  // hidden, as its reveal is a later step.
  time->runPending();
  ASSERT_TRUE(page->lastAppliedHeight().has_value());
  EXPECT_GT(*page->lastAppliedHeight(), WindowTitleBar::kHeight + 100);
  EXPECT_FALSE(page->contentReady().current());
  // With a delay of 32 ms this stops at 31, and the single millisecond below completes it, which
  // pins the delay exactly.
  time->advance(CreateOrderPage::kRevealDelayMs - 1);
  EXPECT_FALSE(page->contentReady().current());
  time->advance(1);
  EXPECT_TRUE(page->contentReady().current());
  EXPECT_TRUE(page->body()->isVisible());
}

// Outside a managed window the body shows at once and nothing is resized.
TEST_F(CreateOrderPageTest, OutsideAManagedWindowTheBodyShowsAtOnce) {
  CreateOrderController controller;
  controller.setOrderData(1.0, std::nullopt, QStringLiteral("BTC"), QStringLiteral("USDT"), QStringLiteral("BTCUSDT"),
                          QStringLiteral("Spot"));
  QWidget host;
  // The empty window id stands for a page without a managed window: there is no height to wait
  // for, so the content is ready before any event is handled.
  auto* page = new CreateOrderPage(controller, QStringLiteral("t"), QString(), {}, QStringLiteral("Order"), &host);
  host.resize(400, 600);
  page->resize(400, 600);
  host.show();
  EXPECT_TRUE(page->contentReady().current());
  // Goes past the point where a managed page would have measured and resized, which shows that no
  // such step was queued.
  settle();
  EXPECT_TRUE(page->body()->isVisible());
  EXPECT_FALSE(page->lastAppliedHeight().has_value());
}

}  // namespace
}  // namespace kw
