// The trade-mount window's openers: the market and existing-mount checks
// before a new mount, and the window they open through the real window
// manager, from each requester.
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"

#include "common/values/app_constants.h"
#include "pages/main/home/resources/resource_node_test_support.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_request.h"
#include "pages/window/page_chart_window_openers.h"
#include "services/accounts/api_account_service.h"
#include "pages/window/blueprint_trade_mount/trade_mount_test_account.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/windowing_test_support.h"

#include <QApplication>

namespace kw {
namespace {

using windowing_test::pumpEvents;

// A null scope leaves the metadata an empty map, so the blueprint carries no projectMarketScope
// entry. The result of create is dereferenced unchecked, which needs the fixed id and name to be
// acceptable to it. The name "Grid" is the one the warning text quotes.
BlueprintDocumentPtr blueprintWithScope(const char* scope) {
  Value metadata = Value::map();
  if (scope != nullptr) metadata = Value::object({{QStringLiteral("projectMarketScope"), Value(scope)}});
  return std::make_shared<const BlueprintDocument>(*BlueprintDocument::create(
      {.id = QStringLiteral("bp-1"), .name = QStringLiteral("Grid"), .metadata = std::move(metadata)}));
}

// Neither a blueprint id nor a market type is set here. The tests count on the latter: such a
// mount collides with a futures request and with one that names no market, but not with a spot
// request. The padded name " Old grid " shows trimming, since the question is expected to read
// "Blueprint Old grid is already mounted".
BlueprintTradeMount mountOn(const char* id, const char* accountKey, const char* symbol) {
  BlueprintTradeMount mount;
  mount.id = QString::fromLatin1(id);
  mount.accountKey = QString::fromLatin1(accountKey);
  mount.accountPlatform = QStringLiteral("Binance");
  mount.blueprintName = QStringLiteral(" Old grid ");
  mount.symbol = QString::fromLatin1(symbol);
  return mount;
}

// The window manager with a plain scene for the mount window, the editor
// over a mount store, the account service with a current Binance account
// and scripted alerts.
class TradeMountDialogTest : public windowing_test::WindowingTest {
 protected:
  // The base SetUp has to come first, because the lines after it already use its manager and
  // engine.
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    find<AppWindowSceneFactory>().registerSceneBuilder(
        AppWindowSceneType::blueprintTradeMount, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
          auto* scene = new QWidget(parent);
          // The object name ties the widget to its window entry; sceneOf finds the scene again by
          // this id.
          scene->setObjectName(entry.windowId());
          return scene;
        });
    collection = std::make_unique<AppWindowCollectionHost>(engine, [](QWidget* parent) { return new QWidget(parent); });
    auto& registry = ServiceRegistry::instance();
    auto made = std::make_unique<test::RecordingEditor>(*mounts.manager, *mounts.store);
    // The raw pointer is taken before the unique_ptr moves into the registry, which then owns the
    // editor. Tests steer the editor through this pointer while it stays registered.
    editor = made.get();
    registry.put<BlueprintController>(std::move(made));
    registry.put(std::make_unique<ApiAccountService>());
    // With this account current, the tests treat a mount keyed "Binance:id:7" as the account's own
    // and one keyed "Binance:id:8" as somebody else's.
    AppConstants::apiAccount().assign({test::currentBinanceAccount()});
    AppAlertDialog::installPresenter(alerts);
    // A bare widget outside any window scene plays the main-window caller, so windows asked from
    // it get no parent id. It is held by pointer so that a test can destroy it in the middle of a
    // request.
    context = std::make_unique<QWidget>();
  }
  // The alert presenter and the account list are reached through static calls and would outlast
  // the fixture, so both are put back by hand. The collection was built on the base fixture's
  // engine and therefore goes before the base TearDown.
  void TearDown() override {
    AppAlertDialog::installPresenter(nullptr);
    AppConstants::apiAccount().assign({});
    context.reset();
    collection.reset();
    WindowingTest::TearDown();
  }
  void run(QCoro::Task<void> task) { finish(std::move(task)); }
  std::vector<AppWindowEntry> mountWindows() const { return windowsOf(AppWindowSceneType::blueprintTradeMount); }
  // Takes the last listed entry as the newest window and decodes the arguments stored in it, so
  // comparisons also cover the conversion from Value. With no window open it returns default
  // arguments, in which an optional field looks just like one that was left unset; check the
  // window count first where that matters.
  BlueprintTradeMountWindowArguments lastArguments() const {
    const std::vector<AppWindowEntry> windows = mountWindows();
    if (windows.empty()) return {};
    return BlueprintTradeMountWindowArguments::fromValue(windows.back().arguments());
  }
  // Searches the widgets of the whole application and returns null when no scene carries the id,
  // so the caller has to check the result before using it.
  static QWidget* sceneOf(const AppWindowEntry& entry) {
    for (QWidget* w : QApplication::allWidgets()) {
      if (w->objectName() == entry.windowId()) return w;
    }
    return nullptr;
  }
  // Assigning replaces the entire list, so the store holds exactly this one mount afterwards and
  // any earlier one is gone.
  void holdExistingMount(BlueprintTradeMount mount) { mounts.store->mounts().assign({std::move(mount)}); }

  // Alert messages and window titles are compared as literal English text, which needs a fixed
  // locale.
  const test::ScopedLocale english{kLocaleEnUs};
  std::unique_ptr<AppWindowCollectionHost> collection;
  // The registered editor is built on this folder's manager and store, so the folder has to stay
  // alive as long as the editor is in use.
  test::MountStoreFolder mounts;
  test::RecordingEditor* editor = nullptr;
  std::shared_ptr<test::ScriptedAlerts> alerts = std::make_shared<test::ScriptedAlerts>();
  std::unique_ptr<QWidget> context;
};

TEST_F(TradeMountDialogTest, ANewMountOpensAModalWindowWithItsArguments) {
  // The blueprint id is padded on purpose: " bp-1 " has to arrive as "bp-1". The symbol, by
  // contrast, is expected to reach the window exactly as given, "btc-usdt", although the
  // existing-mount check compares symbols more loosely.
  run(BlueprintTradeMountDialog::show(context.get(), {.blueprintId = QStringLiteral(" bp-1 "),
                                                      .marketType = QStringLiteral("futures"),
                                                      .sourceChartInterval = QStringLiteral("1h"),
                                                      .sourceChartWindowKey = QStringLiteral("chart-7"),
                                                      .symbol = QStringLiteral("btc-usdt")}));
  ASSERT_EQ(mountWindows().size(), 1u);
  const AppWindowEntry entry = mountWindows()[0];
  EXPECT_EQ(entry.title(), "Mount Blueprint");
  EXPECT_EQ(entry.containerType(), AppWindowContainerType::modalDialog);
  EXPECT_EQ(entry.preferredSize(), QSizeF(450, 550));
  EXPECT_EQ(entry.minSize(), QSizeF(450, 550));
  // Without a singleton key the manager has nothing to match a later request against, which is
  // what lets the second request below open a second window.
  EXPECT_EQ(entry.singletonKey(), std::nullopt);
  EXPECT_EQ(entry.parentWindowId(), std::nullopt) << "asked from the main window";
  EXPECT_TRUE(entry.chrome().fixedSize);
  EXPECT_TRUE(entry.chrome().disableMaximizeButton);
  EXPECT_FALSE(entry.chrome().showSystemTitleBar);
  EXPECT_EQ(entry.chrome().titleBarColor, QColor(0x2E, 0x2E, 0x2E));
  EXPECT_EQ(lastArguments(), (BlueprintTradeMountWindowArguments{.blueprintId = QStringLiteral("bp-1"),
                                                                 .symbol = QStringLiteral("btc-usdt"),
                                                                 .marketType = QStringLiteral("futures"),
                                                                 .sourceChartWindowKey = QStringLiteral("chart-7"),
                                                                 .sourceChartInterval = QStringLiteral("1h")}));
  EXPECT_TRUE(alerts->shown.empty());

  // Every request opens a window of its own.
  run(BlueprintTradeMountDialog::show(context.get(), {.blueprintId = QStringLiteral("bp-1")}));
  EXPECT_EQ(mountWindows().size(), 2u);
}

TEST_F(TradeMountDialogTest, ABlueprintWhoseScopeExcludesTheMarketIsWarnedAboutUnlessAMountIsEdited) {
  editor->known = blueprintWithScope("spot");
  // The market is given as "swap" while the warning speaks of a Futures chart: swap falls under
  // futures, which a spot scope excludes.
  run(BlueprintTradeMountDialog::show(context.get(), {.blueprintId = QStringLiteral("bp-1"),
                                                      .marketType = QStringLiteral("swap"),
                                                      .symbol = QStringLiteral("BTCUSDT")}));
  EXPECT_TRUE(mountWindows().empty());
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].type, AppAlertType::warning);
  EXPECT_EQ(alerts->shown[0].resolvedTitle(), "mount_blueprint");
  EXPECT_EQ(alerts->shown[0].message, "Blueprint Grid cannot be mounted to a Futures chart");

  // "SPOT " is spot: allowed.
  run(BlueprintTradeMountDialog::show(context.get(), {.blueprintId = QStringLiteral("bp-1"),
                                                      .marketType = QStringLiteral("SPOT "),
                                                      .symbol = QStringLiteral("BTCUSDT")}));
  EXPECT_EQ(mountWindows().size(), 1u);

  // Editing skips both checks, even a mount on the same symbol.
  alerts->shown.clear();
  // This mount would trip both checks: the blueprint's scope is still "spot" while the request is
  // for futures, and the stored mount has the current account and the same symbol. Passing it as
  // initialMount is what turns the checks off.
  BlueprintTradeMount edited = mountOn("m-1", "Binance:id:7", "BTCUSDT");
  edited.blueprintId = QStringLiteral("bp-1");
  holdExistingMount(edited);
  run(BlueprintTradeMountDialog::show(context.get(), {.blueprintId = QStringLiteral("bp-1"),
                                                      .initialMount = edited,
                                                      .initialTabIndex = 1,
                                                      .marketType = QStringLiteral("futures"),
                                                      .symbol = QStringLiteral("BTCUSDT")}));
  EXPECT_TRUE(alerts->shown.empty());
  // Two windows: the one from the "SPOT " request and the one for the edit. The warned request
  // added none.
  ASSERT_EQ(mountWindows().size(), 2u);
  EXPECT_EQ(lastArguments().initialMount, edited);
  EXPECT_EQ(lastArguments().initialTabIndex, 1);
}

TEST_F(TradeMountDialogTest, AMountOnTheSameAccountSymbolAndMarketIsReplacedOnlyWhenConfirmed) {
  // Stored as "ETH-USDT" and requested as "eth/usdt", the symbol has to match regardless of letter
  // case and separator.
  holdExistingMount(mountOn("m-old", "Binance:id:7", "ETH-USDT"));
  struct Case {
    // An empty optional stands for a question that ends without an answer; it has to count as a
    // refusal, just like false.
    std::optional<bool> answer;
    bool opens;
  };
  // The confirming case comes last because windows are not closed between rounds. The expected
  // counts are therefore 0, 0 and 1, and the check after the loop reads the window of the
  // confirmed round.
  for (const Case& c : {Case{false, false}, Case{std::nullopt, false}, Case{true, true}}) {
    SCOPED_TRACE(c.opens);
    alerts->shown.clear();
    alerts->answers = {c.answer};
    run(BlueprintTradeMountDialog::show(context.get(), {.blueprintId = QStringLiteral("bp-1"),
                                                        .marketType = QStringLiteral("futures"),
                                                        .symbol = QStringLiteral("eth/usdt")}));
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].type, AppAlertType::caution);
    EXPECT_EQ(alerts->shown[0].resolvedTitle(), "confirm_action");
    EXPECT_EQ(alerts->shown[0].message, "Blueprint Old grid is already mounted. Replace it?");
    EXPECT_EQ(alerts->shown[0].options.confirmText, "confirm");
    EXPECT_EQ(alerts->shown[0].options.cancelText, "cancel");
    EXPECT_EQ(mountWindows().size(), c.opens ? 1u : 0u);
  }
  // The confirmed mount's id travels with the window arguments, so the window can tell which mount
  // the user has already agreed to replace.
  EXPECT_EQ(lastArguments().preconfirmedReplaceMountId, QStringLiteral("m-old"));

  // Another market, or another account, is no replacement.
  alerts->shown.clear();
  // "m-old" is still stored and matches in account and symbol, so the spot market alone keeps the
  // question away.
  run(BlueprintTradeMountDialog::show(context.get(), {.marketType = QStringLiteral("spot"),
                                                      .symbol = QStringLiteral("ETHUSDT")}));
  // Here the account is the only difference: the request names no market, which elsewhere in these
  // tests is enough to match a stored mount of the current account.
  holdExistingMount(mountOn("m-other", "Binance:id:8", "ETHUSDT"));
  run(BlueprintTradeMountDialog::show(context.get(), {.symbol = QStringLiteral("ETHUSDT")}));
  EXPECT_TRUE(alerts->shown.empty());
  // One window from the confirmed round plus the two requests that needed no question.
  EXPECT_EQ(mountWindows().size(), 3u);
  EXPECT_EQ(lastArguments().preconfirmedReplaceMountId, std::nullopt);
}

// A mount saved without an account belongs to none: it is never offered for
// replacement from the current account.
TEST_F(TradeMountDialogTest, AMountWithoutAnAccountKeyIsNotOfferedForReplacement) {
  holdExistingMount(mountOn("m-keyless", "", "ETHUSDT"));
  // Apart from the empty key this is a match: same symbol, no market named. An account is current,
  // so the check does run and must not take the empty key for that account.
  run(BlueprintTradeMountDialog::show(context.get(), {.symbol = QStringLiteral("ETHUSDT")}));
  EXPECT_TRUE(alerts->shown.empty());
  ASSERT_EQ(mountWindows().size(), 1u);
  EXPECT_EQ(lastArguments().preconfirmedReplaceMountId, std::nullopt);
}

TEST_F(TradeMountDialogTest, WithoutACurrentAccountTheExistingMountCheckIsSkipped) {
  holdExistingMount(mountOn("m-old", "Binance:id:7", "ETHUSDT"));
  // Clears the account that SetUp installed. The stored mount would lead to a question if its
  // account were still current, so the silent opening is due to the missing account.
  AppConstants::apiAccount().assign({});
  run(BlueprintTradeMountDialog::show(context.get(), {.symbol = QStringLiteral("ETHUSDT")}));
  EXPECT_TRUE(alerts->shown.empty());
  EXPECT_EQ(mountWindows().size(), 1u);
}

TEST_F(TradeMountDialogTest, AViewThatClosesWhileTheQuestionIsOpenOpensNothing) {
  holdExistingMount(mountOn("m-old", "Binance:id:7", "ETHUSDT"));
  // With hold set, the scripted answer is kept back until release, which leaves the request
  // suspended at the question.
  alerts->hold = true;
  alerts->answers = {true};
  // The task is kept instead of being run to its end, since it cannot finish before the answer is
  // released. Pumping events lets it get as far as the alert.
  auto task = BlueprintTradeMountDialog::show(context.get(), {.symbol = QStringLiteral("ETHUSDT")});
  pumpEvents();
  // Proves that the question is pending. Without this, a request that had stopped earlier would
  // pass the final check just as well.
  ASSERT_EQ(alerts->heldCount(), 1u);
  // The order matters: the caller's widget goes first, then the answer arrives. The answer is yes,
  // so only the vanished caller can account for no window being opened.
  context.reset();
  alerts->release();
  // The task still has to be run to its end, so that whatever it does after the answer has
  // happened before the windows are counted.
  run(std::move(task));
  EXPECT_TRUE(mountWindows().empty());
}

TEST_F(TradeMountDialogTest, TheParentIsTheCallersWindowUnlessASourceWindowIsNamed) {
  // Empty arguments and no context are enough to open a window; its scene then serves as a caller
  // that sits inside a window of its own.
  run(BlueprintTradeMountDialog::openWindow({}, {}, {}, {}, {}, {}));
  ASSERT_EQ(mountWindows().size(), 1u);
  const AppWindowEntry first = mountWindows()[0];
  QWidget* scene = sceneOf(first);
  ASSERT_NE(scene, nullptr);

  // A source id of blanks counts as none, so the parent is found from the window that holds the
  // calling scene.
  run(BlueprintTradeMountDialog::show(scene, {.sourceWindowId = QStringLiteral("  ")}));
  ASSERT_EQ(mountWindows().size(), 2u);
  EXPECT_EQ(mountWindows()[1].parentWindowId(), first.windowId());

  run(BlueprintTradeMountDialog::show(context.get(), {.sourceWindowId = QStringLiteral(" ") + first.windowId()}));
  ASSERT_EQ(mountWindows().size(), 3u);
  EXPECT_EQ(mountWindows()[2].parentWindowId(), first.windowId());
}

TEST_F(TradeMountDialogTest, OpenWindowAsksOnlyWithAContextAndThenTakesTheAnswersReplacement) {
  holdExistingMount(mountOn("m-old", "Binance:id:7", "ETHUSDT"));
  // Without a context: no question, the given replacement passes through.
  run(BlueprintTradeMountDialog::openWindow(QStringLiteral("bp-1"), QStringLiteral("futures"), {}, {}, {},
                                            QStringLiteral("ETHUSDT"),
                                            {.preconfirmedReplaceMountId = QStringLiteral(" m-given ")}));
  EXPECT_TRUE(alerts->shown.empty());
  EXPECT_EQ(lastArguments().preconfirmedReplaceMountId, QStringLiteral("m-given"));

  // With one: the check's answer replaces it.
  alerts->answers = {true};
  run(BlueprintTradeMountDialog::openWindow(QStringLiteral("bp-1"), QStringLiteral("futures"), {}, {}, {},
                                            QStringLiteral("ETHUSDT"),
                                            {.context = context.get(),
                                             .preconfirmedReplaceMountId = QStringLiteral("m-given")}));
  EXPECT_EQ(alerts->shown.size(), 1u);
  ASSERT_EQ(mountWindows().size(), 2u);
  EXPECT_EQ(lastArguments().preconfirmedReplaceMountId, QStringLiteral("m-old"));

  // Nothing to replace: none, whatever was given.
  run(BlueprintTradeMountDialog::openWindow(QStringLiteral("bp-1"), QStringLiteral("spot"), {}, {}, {},
                                            QStringLiteral("ETHUSDT"),
                                            {.context = context.get(),
                                             .preconfirmedReplaceMountId = QStringLiteral("m-given")}));
  ASSERT_EQ(mountWindows().size(), 3u);
  EXPECT_EQ(lastArguments().preconfirmedReplaceMountId, std::nullopt);
}

TEST_F(TradeMountDialogTest, ChartMenusAndDroppedBlueprintsOpenTheWindowForTheirChart) {
  PageChartWindowOpeners openers;
  // The comparison covers the whole argument set, so it also proves that no blueprint is
  // preselected from a chart menu. The market keeps its spelling, "Futures".
  run(openers.showMountBlueprint(context.get(), ChartWindowOpenerSymbol{QStringLiteral("BTCUSDT"), QStringLiteral("Futures"), {}, {}, {}},
                                 QStringLiteral("4h"), QStringLiteral("board-1")));
  EXPECT_EQ(lastArguments(), (BlueprintTradeMountWindowArguments{.symbol = QStringLiteral("BTCUSDT"),
                                                                 .marketType = QStringLiteral("Futures"),
                                                                 .sourceChartWindowKey = QStringLiteral("board-1"),
                                                                 .sourceChartInterval = QStringLiteral("4h")}));
  run(openers.showMountBlueprint(context.get(), ChartWindowOpenerSymbol{QStringLiteral("ETHUSDT"), QStringLiteral("Spot"), {}, {}, {}},
                                 QStringLiteral("1d"), std::nullopt));
  EXPECT_EQ(lastArguments().sourceChartWindowKey, std::nullopt) << "a detached chart window";

  run(openBlueprintTradeMountWindow({.blueprintId = QStringLiteral("bp-1"),
                                     .parentWindowId = mountWindows()[0].windowId(),
                                     .target = BlueprintMountTarget{.chartWindowKey = QStringLiteral("chart-7"),
                                                                    .interval = QStringLiteral("15m"),
                                                                    .marketType = QStringLiteral("spot"),
                                                                    .symbol = QStringLiteral("ETHUSDT")},
                                     .context = context.get()}));
  ASSERT_EQ(mountWindows().size(), 3u);
  EXPECT_EQ(mountWindows()[2].parentWindowId(), mountWindows()[0].windowId());
  EXPECT_EQ(lastArguments(), (BlueprintTradeMountWindowArguments{.blueprintId = QStringLiteral("bp-1"),
                                                                 .symbol = QStringLiteral("ETHUSDT"),
                                                                 .marketType = QStringLiteral("spot"),
                                                                 .sourceChartWindowKey = QStringLiteral("chart-7"),
                                                                 .sourceChartInterval = QStringLiteral("15m")}));
}

// A plain TEST without the fixture, since the fixture's SetUp would provide the window manager.
// Resetting the registry also removes services left there by earlier tests.
TEST(TradeMountDialogWithoutWindowsTest, OpeningWithoutAWindowManagerFailsWithItsReason) {
  ServiceRegistry::instance().reset();
  // The expected reason is a translated text, so translations and the English locale have to be in
  // place before the call.
  Translation::ensureRegistered();
  const test::ScopedLocale english{kLocaleEnUs};
  try {
    // The error leaves the coroutine through awaitSync and is thrown here, where the catch can
    // compare its text. Reaching the next line means that nothing was thrown.
    test::awaitSync(BlueprintTradeMountDialog::openWindow({}, {}, {}, {}, {}, {}));
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_EQ(QString::fromUtf8(error.what()),
              "AppWindowManagerService is not registered, unable to open the blueprint mount window.");
  }
}

}  // namespace
}  // namespace kw
