#include "pages/main/home/resources/resource_mount_nodes.h"

#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/tables/collapsible_tree_row.h"
#include "pages/main/home/resources/resource_mount_status_dot.h"
#include "pages/main/home/resources/resource_node_test_support.h"

namespace kw {
namespace {

using test::awaitSync;
using Status = BlueprintTradeMountStatus;

Value account(qint64 id, const char* platform, const char* name) {
  return Value::object({{QStringLiteral("id"), Value(id)},
                        {QStringLiteral("platform"), Value(platform)},
                        {QStringLiteral("name"), Value(name)}});
}

BlueprintTradeMount mountOf(const char* id, const char* accountKey, Status status, qint64 updatedAtMs,
                            const char* platform = "Binance") {
  BlueprintTradeMount m;
  m.id = QString::fromLatin1(id);
  m.accountKey = QString::fromLatin1(accountKey);
  m.accountPlatform = QString::fromLatin1(platform);
  m.accountName = QStringLiteral("main");
  m.blueprintId = QStringLiteral("bp1");
  m.blueprintName = QStringLiteral("Trend");
  m.symbol = QStringLiteral("BTCUSDT");
  m.status = status;
  m.updatedAtMs = updatedAtMs;
  return m;
}

QStringList idsOf(const std::vector<BlueprintTradeMount>& mounts) {
  QStringList ids;
  for (const BlueprintTradeMount& m : mounts) ids << m.id;
  return ids;
}

class MountNodesTest : public test::ResourceTreeFixture {
 public:
  void SetUp() override {
    ResourceTreeFixture::SetUp();
    editor = std::make_unique<test::RecordingEditor>(*mounts.manager, *mounts.store);
    host.editor = editor.get();
  }
  CollapsibleTree* showMounts(const std::vector<BlueprintTradeMount>& list) {
    std::vector<CollapsibleTreeNode> nodes;
    for (const BlueprintTradeMount& m : list) nodes.push_back(buildAccountMountedBlueprintNode(host, m));
    return show({{.id = QStringLiteral("account"), .title = QStringLiteral("main"), .children = std::move(nodes),
                  .expanded = true}});
  }
  QString nodeId(const BlueprintTradeMount& m) const { return QStringLiteral("resource_account_mount_") + m.id; }

  test::MountStoreFolder mounts;
  std::unique_ptr<test::RecordingEditor> editor;
};

TEST_F(MountNodesTest, StoredMountsHangUnderTheirAccountInStatusOrder) {
  // Stored and read back by a new process, as the tree gets them.
  for (const BlueprintTradeMount& m :
       {mountOf("stopped_new", "Binance:id:3", Status::stopped, 900), mountOf("error", "id:3", Status::error, 100),
        mountOf("running_old", "Binance:id:3", Status::running, 100),
        mountOf("paused", "Binance:id:3", Status::paused, 500),
        mountOf("running_new", "Binance:id:3", Status::running, 800),
        mountOf("stopped_old", "Binance:id:3", Status::stopped, 50), mountOf("other", "Binance:id:12", Status::running, 1),
        mountOf("unowned", "", Status::running, 1)}) {
    awaitSync(mounts.store->upsert(m));
  }
  const std::vector<BlueprintTradeMount> stored = mounts.reread();
  ASSERT_EQ(stored.size(), 8u);

  const struct {
    Value account;
    QString current;
    QStringList expected;
  } cases[] = {
      {account(3, "Binance", "main"),
       {},
       {"running_new", "running_old", "paused", "error", "stopped_new", "stopped_old"}},
      // A mount without an account hangs under the current account only.
      {account(3, "Binance", "main"),
       QStringLiteral("Binance:id:3"),
       {"running_new", "running_old", "unowned", "paused", "error", "stopped_new", "stopped_old"}},
      {account(12, "Binance", "second"), QStringLiteral("Binance:id:3"), {"other"}},
      {account(12, "Binance", "second"), QStringLiteral("Binance:id:12"), {"other", "unowned"}},
      {account(7, "OKX", "none"), {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idsOf(mountedBlueprintsForAccount(c.account, stored, c.current)), c.expected)
        << c.account.value(QStringLiteral("id")).toInt() << " current " << c.current.toStdString();
  }
}

TEST_F(MountNodesTest, TitleNamesBlueprintSymbolAndMarketInBothLanguages) {
  BlueprintTradeMount blank = mountOf("m", "", Status::stopped, 0);
  blank.blueprintName = QStringLiteral("  ");
  blank.symbol.clear();
  BlueprintTradeMount spot = mountOf("s", "", Status::stopped, 0);
  spot.marketType = BlueprintTradeMountMarketType::spot;
  EXPECT_EQ(mountedBlueprintTitle(blank), QStringLiteral("Blueprint  -- / Futures"));
  EXPECT_EQ(mountedBlueprintTitle(spot), QStringLiteral("Trend  BTCUSDT / Spot"));
  test::ScopedLocale chinese(kLocaleZhCn);
  EXPECT_EQ(mountedBlueprintTitle(blank),
            tr(QStringLiteral("blueprint")) + QStringLiteral("  -- / ") + tr(QStringLiteral("futures_label")));
  EXPECT_NE(tr(QStringLiteral("blueprint")), QStringLiteral("Blueprint"));
}

TEST_F(MountNodesTest, MenuOffersStopOnlyForARunningMountAndEveryItemItsCommand) {
  const struct {
    Status status;
    const char* first;
    const char* label;
    const char* icon;
  } cases[] = {{Status::running, "stop_mount", "stop", "assets/svg/stop.svg"},
               {Status::paused, "start_mount", "start", "assets/svg/play.svg"},
               {Status::error, "start_mount", "start", "assets/svg/play.svg"},
               {Status::stopped, "start_mount", "start", "assets/svg/play.svg"}};
  for (const auto& c : cases) {
    const BlueprintTradeMount m = mountOf("m1", "Binance:id:3", c.status, 0);
    showMounts({m});
    press(nodeId(m), Qt::RightButton);
    ASSERT_EQ(host.menus.size(), 1u);
    EXPECT_EQ(host.menuIds(), (QStringList{QString::fromLatin1(c.first), "reload_mount", "mount_order_records",
                                           "edit_mount", "delete_mount"}));
    EXPECT_EQ(host.menus.back().front().label, QString::fromLatin1(c.label));
    EXPECT_EQ(host.menus.back().front().icon->assetPath, QString::fromLatin1(c.icon));
    EXPECT_EQ(host.boundCommands(), (QStringList{"resource.blueprint_mount.edit", "resource.blueprint_mount.reload",
                                                 "resource.blueprint_mount.toggle", "resource.delete"}));
    host.menus.clear();
  }
}

TEST_F(MountNodesTest, ALiveStartAsksFirstAndStoresTheConfirmationOnlyOnConfirm) {
  BlueprintTradeMount live = mountOf("m1", "Binance:id:3", Status::stopped, 10);
  live.runtimeMode = BlueprintTradeMountRuntimeMode::live;
  live.lastError = QStringLiteral("old failure");
  live.riskConfig.insert(QStringLiteral("leverage"), Value(5));
  showMounts({live});
  press(nodeId(live));

  alerts->answers = {false};
  host.run(QStringLiteral("resource.blueprint_mount.toggle"));
  ASSERT_EQ(alerts->shown.size(), 1u);
  const AppAlert& asked = alerts->shown.front();
  EXPECT_EQ(asked.type, AppAlertType::caution);
  EXPECT_EQ(asked.options.title, QStringLiteral("live_trading"));
  EXPECT_TRUE(asked.message.contains(QStringLiteral("main")) && asked.message.contains(QStringLiteral("BTCUSDT")))
      << asked.message.toStdString();
  EXPECT_TRUE(editor->calls.isEmpty()) << "a cancelled start stores and starts nothing";

  alerts->answers = {true};
  host.run(QStringLiteral("resource.blueprint_mount.toggle"));
  EXPECT_EQ(editor->calls, (QStringList{"save:m1", "blueprintById:bp1", "start:m1"}));
  ASSERT_EQ(editor->saved.size(), 1u);
  const BlueprintTradeMount& saved = editor->saved.front();
  EXPECT_TRUE(saved.liveConfirmed());
  EXPECT_EQ(saved.riskConfig.value(QStringLiteral("leverage")), Value(5));
  EXPECT_TRUE(saved.lastError.isEmpty());
  EXPECT_EQ(saved.updatedAtMs, time->nowMs());
  EXPECT_FALSE(live.liveConfirmed()) << "the node's own record is not changed";
}

TEST_F(MountNodesTest, PaperAndConfirmedLiveMountsStartWithoutAQuestion) {
  BlueprintTradeMount paper = mountOf("p", "Binance:id:3", Status::stopped, 0);
  BlueprintTradeMount confirmed = mountOf("c", "Binance:id:3", Status::error, 0);
  confirmed.runtimeMode = BlueprintTradeMountRuntimeMode::live;
  confirmed.riskConfig.insert(QStringLiteral("liveConfirmed"), Value(true));
  showMounts({paper, confirmed});
  for (const BlueprintTradeMount& m : {paper, confirmed}) {
    editor->calls.clear();
    press(nodeId(m), Qt::RightButton);
    host.menuItem(QStringLiteral("start_mount"))->onTap();
    EXPECT_EQ(editor->calls, (QStringList{"blueprintById:bp1", QStringLiteral("start:") + m.id}));
  }
  EXPECT_TRUE(alerts->shown.empty());
  EXPECT_TRUE(editor->saved.empty());
  EXPECT_GE(host.menuClosings, 2);
}

TEST_F(MountNodesTest, AFailedStartShowsTheStoredErrorOrAskToRetry) {
  BlueprintTradeMount stored = mountOf("m1", "Binance:id:3", Status::error, 0);
  stored.lastError = QStringLiteral(" <b>symbol halted</b> ");
  awaitSync(mounts.store->upsert(stored));
  editor->starts = false;
  for (const auto& [mount, expected] :
       std::vector<std::pair<BlueprintTradeMount, QString>>{{stored, QStringLiteral("<b>symbol halted</b>")},
                                                            {mountOf("gone", "", Status::stopped, 0),
                                                             QStringLiteral("Please try again later")}}) {
    alerts->shown.clear();
    showMounts({mount});
    press(nodeId(mount));
    host.run(QStringLiteral("resource.blueprint_mount.toggle"));
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown.front().type, AppAlertType::warning);
    EXPECT_EQ(alerts->shown.front().message, expected);
    EXPECT_EQ(alerts->shown.front().options.title,
              QStringLiteral("Failed to start blueprint mount: Trend BTCUSDT"));
  }
}

TEST_F(MountNodesTest, RunningMountStopsAndTheOtherActionsReachTheEditor) {
  const BlueprintTradeMount running = mountOf("m1", "Binance:id:3", Status::running, 0);
  showMounts({running});
  press(nodeId(running));
  host.run(QStringLiteral("resource.blueprint_mount.toggle"));
  host.run(QStringLiteral("resource.blueprint_mount.reload"));
  EXPECT_EQ(editor->calls, (QStringList{"stop:m1", "reload:m1"}));
  EXPECT_TRUE(alerts->shown.empty());
  // Without the window manager the editing window's opener fails with its
  // state error, and the order records' opener reports its own: neither
  // shows the "not available" notice any more.
  EXPECT_THROW(host.run(QStringLiteral("resource.blueprint_mount.edit")), Error);
  press(nodeId(running), Qt::RightButton);
  host.menuItem(QStringLiteral("mount_order_records"))->onTap();
  EXPECT_TRUE(alerts->messages().isEmpty());
}

TEST_F(MountNodesTest, DeletingAMountAsksFirstAlsoByTheDeleteKey) {
  const BlueprintTradeMount running = mountOf("m1", "Binance:id:3", Status::running, 0);
  showMounts({running});
  press(nodeId(running));
  alerts->answers = {false, std::nullopt, true};
  for (int i = 0; i < 3; ++i) host.run(QStringLiteral("resource.delete"));
  ASSERT_EQ(alerts->shown.size(), 3u);
  EXPECT_EQ(alerts->shown.front().type, AppAlertType::caution);
  EXPECT_EQ(alerts->shown.front().options.title, QStringLiteral("delete_blueprint_mount"));
  EXPECT_EQ(alerts->shown.front().options.confirmText, QStringLiteral("delete_label"));
  EXPECT_EQ(editor->calls, (QStringList{"deleteMount:m1"})) << "only the confirmed one deletes";
}

TEST_F(MountNodesTest, AnAnswerThatComesAfterTheTreeHasGoneDoesNothing) {
  BlueprintTradeMount live = mountOf("m1", "Binance:id:3", Status::running, 0);
  live.runtimeMode = BlueprintTradeMountRuntimeMode::live;
  BlueprintTradeMount stopped = live;
  stopped.id = QStringLiteral("m2");
  stopped.status = Status::stopped;
  showMounts({live, stopped});
  press(nodeId(live));
  const ShortcutBridgeHandlers::Map runningCommands = host.bound.back();
  press(nodeId(stopped));
  const ShortcutBridgeHandlers::Map stoppedCommands = host.bound.back();
  alerts->hold = true;
  alerts->answers = {true, true};
  auto deleting = runningCommands.value(QStringLiteral("resource.delete"))();
  auto starting = stoppedCommands.value(QStringLiteral("resource.blueprint_mount.toggle"))();
  ASSERT_EQ(alerts->heldCount(), 2u);
  host.page.reset();
  tree = nullptr;
  alerts->release();
  awaitSync(std::move(deleting));
  awaitSync(std::move(starting));
  EXPECT_TRUE(editor->calls.isEmpty()) << editor->calls.join(u',').toStdString();
  // A handler the shortcut bridge kept runs nothing once the tree is gone.
  awaitSync(runningCommands.value(QStringLiteral("resource.blueprint_mount.toggle"))());
  EXPECT_TRUE(editor->calls.isEmpty());
}

TEST_F(MountNodesTest, WithoutAnEditorTheActionsOnlyCloseTheMenu) {
  host.editor = nullptr;
  const BlueprintTradeMount m = mountOf("m1", "Binance:id:3", Status::running, 0);
  showMounts({m});
  press(nodeId(m));
  for (const char* command : {"resource.blueprint_mount.toggle", "resource.blueprint_mount.reload", "resource.delete"}) {
    host.run(QString::fromLatin1(command));
  }
  EXPECT_TRUE(alerts->shown.empty());
  EXPECT_EQ(host.menuClosings, 3);
}

TEST_F(MountNodesTest, TheProductsEditorStopsStartsReloadsAndDeletesThroughTheStore) {
  BlueprintController product(*mounts.manager, *mounts.store);
  host.editor = &product;
  BlueprintTradeMount running = mountOf("m1", "Binance:id:3", Status::running, 0);
  awaitSync(mounts.store->upsert(running));
  showMounts({running});
  press(nodeId(running));
  host.run(QStringLiteral("resource.blueprint_mount.toggle"));
  ASSERT_EQ(mounts.reread().size(), 1u);
  EXPECT_EQ(mounts.reread().front().status, Status::stopped) << "a stop is never unavailable";
  EXPECT_TRUE(alerts->shown.empty());

  // Its blueprint is nowhere: the start fails with the reason, the reload
  // leaves the mount failed, and a confirmed delete removes it.
  const BlueprintTradeMount stopped = mounts.reread().front();
  showMounts({stopped});
  press(nodeId(stopped));
  alerts->answers = {std::nullopt, true};
  host.run(QStringLiteral("resource.blueprint_mount.toggle"));
  const QString missing = tr(QStringLiteral("blueprint_trade_mount_blueprint_missing"));
  ASSERT_EQ(mounts.reread().size(), 1u);
  EXPECT_EQ(mounts.reread().front().status, Status::error);
  EXPECT_EQ(mounts.reread().front().lastError, missing);
  host.run(QStringLiteral("resource.blueprint_mount.reload"));
  EXPECT_EQ(mounts.reread().front().status, Status::error);
  host.run(QStringLiteral("resource.delete"));
  ASSERT_EQ(alerts->shown.size(), 2u);
  EXPECT_EQ(alerts->messages(), (QStringList{missing, alerts->shown[1].message}));
  EXPECT_TRUE(mounts.reread().empty());
}

TEST_F(MountNodesTest, StatusDotColoursAndTheErrorTooltipAsPlainText) {
  const struct {
    Status status;
    QRgb color;
  } cases[] = {{Status::stopped, 0xFF808080}, {Status::running, 0xFF5ECC89}, {Status::paused, 0xFFFF5714},
               {Status::error, 0xFFED201D}};
  for (const auto& c : cases) EXPECT_EQ(MountStatusDot::colorOf(c.status).rgba(), c.color);
  BlueprintTradeMount failed = mountOf("f", "", Status::error, 0);
  failed.lastError = QStringLiteral("  <i>rejected</i> ");
  const BlueprintTradeMount quiet = mountOf("q", "", Status::running, 0);
  showMounts({failed, quiet});
  const auto* failedDot = qobject_cast<MountStatusDot*>(tree->row(nodeId(failed))->trailing());
  const auto* quietDot = qobject_cast<MountStatusDot*>(tree->row(nodeId(quiet))->trailing());
  ASSERT_TRUE(failedDot && quietDot);
  ASSERT_NE(AppTooltip::of(failedDot), nullptr);
  EXPECT_EQ(AppTooltip::of(failedDot)->options().message, QStringLiteral("<i>rejected</i>"));
  EXPECT_EQ(AppTooltip::of(failedDot)->options().waitDurationMs, 300);
  EXPECT_EQ(AppTooltip::of(quietDot), nullptr);
}

TEST_F(MountNodesTest, GoldenMountNodesWithEachStatusDot) {
  const auto mountsOfEachStatus = [] {
    BlueprintTradeMount spot = mountOf("a", "", Status::running, 0);
    spot.marketType = BlueprintTradeMountMarketType::spot;
    spot.symbol = QStringLiteral("ETHUSDT");
    BlueprintTradeMount unnamed = mountOf("d", "", Status::error, 0);
    unnamed.blueprintName.clear();
    return std::vector<BlueprintTradeMount>{spot, mountOf("b", "", Status::paused, 0),
                                            mountOf("c", "", Status::stopped, 0), unnamed};
  };
  for (const auto& [locale, name] : {std::pair{kLocaleEnUs, "resource_mount_nodes_en"},
                                     std::pair{kLocaleZhCn, "resource_mount_nodes_zh"}}) {
    test::ScopedLocale language(locale);
    testing::ScopedKitPalette palette(KitPalette::dark());
    showMounts(mountsOfEachStatus());
    tree->resize(300, tree->height());
    QImage picture(tree->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(KitColor(KitColorRole::panelBackground).resolve());
    tree->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(testing::matchesGoldenIn(picture, QStringLiteral("pages/main/home/resources/golden"),
                                         QString::fromLatin1(name)));
  }
}

}  // namespace
}  // namespace kw
