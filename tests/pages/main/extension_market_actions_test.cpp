// Installing, upgrading and uninstalling market extensions, rating them and
// opening one by a link's id, over the loopback maker service, its packages
// and the real editor controller and mount store.
#include "blueprint_app/market/market_package_test_support.h"
#include "blueprint_app/services/live_manager/live_runtime_manager_fixture.h"
#include "pages/main/extension_controller_fixture.h"
#include "support/alert_answer_script.h"

#include <QWidget>

namespace kw {
namespace {

using test::HttpAnswer;
using test::MakerMarketService;

// A market item whose mode and versions the actions read.
QByteArray blueprintItem(const QByteArray& id, const QByteArray& pid, const QByteArray& version = "1.0.0",
                         const QByteArray& extra = {}) {
  return test::item(id, pid,
                    R"("mode":"blueprint","version":")" + version + R"(","latest_version":{"version":")" + version +
                        R"("})" + (extra.isEmpty() ? QByteArray() : "," + extra));
}

class ExtensionMarketActionsTest : public test::ExtensionControllerTest {
 protected:
  void SetUp() override {
    ExtensionControllerTest::SetUp();
    AppAlertDialog::installPresenter(answers);
    window.show();
    ServiceRegistry::instance().setNavigatorContext(&window);
    ExtensionService::to().setMarketFolder(marketDir());
  }
  void TearDown() override {
    ServiceRegistry::instance().setNavigatorContext(nullptr);
    ExtensionControllerTest::TearDown();
  }

  // The package of pid at version, and the download information that
  // names it.
  void servePackage(const QString& pid, const QString& version, const QString& packageId = QStringLiteral("bp_9")) {
    const QString path = QStringLiteral("/packages/%1-%2.kbpz").arg(pid, version);
    market.server().answer("GET", path, HttpAnswer::of(200, test::sourcePackage(packageId)));
    market.answer("GET", MakerMarketService::kDownload + pid,
                  HttpAnswer::json(QStringLiteral(R"({"code":0,"data":{"pid":"%1","title":"Grid","version":"%2",)"
                                                  R"("download_url":"%3"}})")
                                       .arg(pid, version, market.server().url(path).toString())
                                       .toUtf8()));
  }
  void marketLists(const QList<QByteArray>& items) {
    market.answer("GET", MakerMarketService::kMarketList, HttpAnswer::json(test::listOf(items)));
  }
  QStringList alertTitles() const {
    QStringList titles;
    for (const AppAlert& alert : answers->shown) titles << alert.options.title.value_or(QString());
    return titles;
  }
  BlueprintTradeMount mountOf(const QString& id, const QString& blueprintId,
                              BlueprintTradeMountStatus status = BlueprintTradeMountStatus::stopped) {
    BlueprintTradeMount mount;
    mount.id = id;
    mount.blueprintId = blueprintId;
    mount.blueprintVersion = QStringLiteral("1.0.0");
    mount.status = status;
    return mount;
  }
  void storeMount(const BlueprintTradeMount& mount) { finish(mountStore->upsert(mount)); }
  std::optional<BlueprintTradeMount> storedMount(const QString& id) {
    for (const BlueprintTradeMount& mount : mountStore->mounts().items()) {
      if (mount.id == id) return mount;
    }
    return std::nullopt;
  }
  // Installs pid from the details page and returns the market document id.
  QString installFromDetails(ExtensionController& m, const QString& pid) {
    for (const MarketExtension& record : m.state().marketExtensions.items()) {
      if (record.pid == pid) m.state().selectedExtension.set(record);
    }
    finish(m.installSelectedExtension());
    for (const BlueprintDocumentPtr& document : editor->marketBlueprints()) {
      if (document->metadata().value(QStringLiteral("marketExtendPid")).toString() == pid) return document->id();
    }
    return {};
  }

  std::shared_ptr<test::AlertAnswerScript> answers = std::make_shared<test::AlertAnswerScript>();
  QWidget window;
};

TEST_F(ExtensionMarketActionsTest, AnInstallWritesOneMarketFileAndShowsTheExtensionInstalled) {
  marketLists({blueprintItem("e1", "p1", "1.2.0")});
  servePackage("p1", "1.2.0");
  ExtensionController& m = makeLoadedMarket();

  const QString documentId = installFromDetails(m, "p1");
  EXPECT_EQ(documentId, "market_p1");
  EXPECT_EQ(filesIn(marketDir()), QStringList{"Grid-p1-v1.2.0.blueprint"});
  ASSERT_TRUE(m.selectedExtension());
  EXPECT_TRUE(m.selectedExtension()->installed);
  EXPECT_EQ(m.selectedExtension()->currentVersion, "1.2.0");
  EXPECT_TRUE(m.state().marketExtensions.at(0).installed);
  EXPECT_EQ(alertTitles(), QStringList{tr("extension_install_success_title")});
  EXPECT_FALSE(m.state().isActionLoading.current());
}

TEST_F(ExtensionMarketActionsTest, AnInstallWithoutAUsablePackageWritesNothingAndSaysSo) {
  marketLists({blueprintItem("e1", "p1"), blueprintItem("e2", "p2")});
  market.answer("GET", MakerMarketService::kDownload + "p1", HttpAnswer::json(R"({"code":401,"msg":"no"})"));
  market.answer("GET", MakerMarketService::kDownload + "p2",
                HttpAnswer::json(R"({"code":0,"data":{"download_url":"http://127.0.0.1:1/plain.kbpz"}})"));
  ExtensionController& m = makeLoadedMarket();

  installFromDetails(m, "p1");
  installFromDetails(m, "p2");
  EXPECT_TRUE(filesIn(marketDir()).isEmpty());
  EXPECT_EQ(alertTitles(), (QStringList{tr("extension_install_failed_title"), tr("extension_install_failed_title")}));
  EXPECT_FALSE(m.state().marketExtensions.at(0).installed);
}

TEST_F(ExtensionMarketActionsTest, OneActionAtATimePerExtensionWhateverStartedIt) {
  marketLists({blueprintItem("e1", "p1")});
  servePackage("p1", "1.0.0");
  market.answer("GET", MakerMarketService::kDownload + "p1",
                HttpAnswer::json(R"({"code":0,"data":{"download_url":"https://127.0.0.1:1/x"}})").held());
  ExtensionController& m = makeLoadedMarket();
  const MarketExtension record = m.state().marketExtensions.at(0);
  m.state().selectedExtension.set(record);

  // The details page's install holds its download information request.
  auto first = test::launch(m.installSelectedExtension());
  ASSERT_TRUE(heldRequests(1));
  EXPECT_TRUE(m.state().isActionLoading.current());
  // The panel may act during a details-page action, but not on the same
  // extension.
  finish(m.downloadAndInstallUserExtension(record));
  EXPECT_EQ(market.requestsTo(MakerMarketService::kDownload + "p1").size(), 1);
  EXPECT_TRUE(m.state().actionExtensionPid.current().isEmpty());

  market.server().releaseHeld();
  ASSERT_TRUE(settle([&] { return first->done; }));
  EXPECT_FALSE(m.state().isActionLoading.current());
}

TEST_F(ExtensionMarketActionsTest, UpgradesAreOfferedForNewerValidVersionsOfInstalledBlueprints) {
  const auto record = [](const QString& mode, const QString& installed, const QString& latest) {
    MarketExtension e;
    e.mode = mode;
    e.installed = true;
    e.currentVersion = installed;
    e.latestVersion.version = latest;
    return e;
  };
  EXPECT_TRUE(ExtensionController::canUpgradeExtension(record("Blueprint", "1.2.0", "1.10.0")));
  EXPECT_FALSE(ExtensionController::canUpgradeExtension(record("script", "1.2.0", "1.10.0")));
  EXPECT_FALSE(ExtensionController::canUpgradeExtension(record("blueprint", "1.2.0", "1.2.0")));
  EXPECT_FALSE(ExtensionController::canUpgradeExtension(record("blueprint", "1.2", "x.1")));
  MarketExtension notInstalled = record("blueprint", "1.0.0", "2.0.0");
  notInstalled.installed = false;
  EXPECT_FALSE(ExtensionController::canUpgradeExtension(notInstalled));
}

TEST_F(ExtensionMarketActionsTest, AnUpgradeWaitsForRunningMountsThenKeepsTheIdAndSynchronisesAllThree) {
  marketLists({blueprintItem("e1", "p1", "1.0.0")});
  servePackage("p1", "1.0.0");
  ExtensionController& m = makeLoadedMarket();
  const QString documentId = installFromDetails(m, "p1");
  ASSERT_EQ(documentId, "market_p1");
  storeMount(mountOf("run", documentId, BlueprintTradeMountStatus::running));
  storeMount(mountOf("a", documentId));
  storeMount(mountOf("b", documentId));

  marketLists({blueprintItem("e1", "p1", "1.1.0")});
  servePackage("p1", "1.1.0");
  finish(m.refreshExtensions());
  m.state().selectedExtension.set(m.state().marketExtensions.at(0));
  ASSERT_TRUE(ExtensionController::canUpgradeExtension(*m.selectedExtension()));
  answers->shown.clear();
  finish(m.upgradeSelectedExtension());
  EXPECT_EQ(alertTitles(), QStringList{tr("extension_in_use_title")});
  EXPECT_EQ(answers->shown.back().message, tr("extension_upgrade_in_use_message"));

  finish(mountStore->updateStatus("run", BlueprintTradeMountStatus::stopped));
  answers->shown.clear();
  answers->answers = {true};
  finish(m.upgradeSelectedExtension());
  ASSERT_EQ(answers->shown.size(), 2u);
  EXPECT_TRUE(answers->shown.front().message.contains(QStringLiteral("3")));  // the stopped mounts counted
  EXPECT_EQ(answers->shown.front().options.confirmText, "extension_upgrade_action");
  EXPECT_EQ(answers->shown.back().options.title, tr("extension_upgrade_success_title"));
  EXPECT_EQ(filesIn(marketDir()), QStringList{"Grid-p1-v1.1.0.blueprint"});
  ASSERT_EQ(editor->marketBlueprints().size(), 1u);
  EXPECT_EQ(editor->marketBlueprints().front()->id(), documentId);
  for (const QString& id : {QStringLiteral("run"), QStringLiteral("a"), QStringLiteral("b")}) {
    ASSERT_TRUE(storedMount(id)) << id.toStdString();
    EXPECT_EQ(storedMount(id)->blueprintVersion, "1.1.0") << id.toStdString();
  }
}

TEST_F(ExtensionMarketActionsTest, AnUninstallTouchesOnlyTheExtensionsMarketDocumentsAndTheirMounts) {
  marketLists({blueprintItem("e1", "p1")});
  servePackage("p1", "1.0.0");
  ExtensionController& m = makeLoadedMarket();
  const QString documentId = installFromDetails(m, "p1");
  ASSERT_FALSE(documentId.isEmpty());
  // A local blueprint whose own id is the extension's pid, and a local copy
  // carrying the extension's metadata: neither is the market's.
  writeFile(workspaceDir() + "/p1.blueprint",
            R"({"id":"p1","name":"Mine","version":"1.0.0","nodes":[],"connections":[],"metadata":{}})");
  writeFile(workspaceDir() + "/copy.blueprint",
            R"({"id":"copy","name":"Copy","version":"1.0.0","nodes":[],"connections":[],)"
            R"("metadata":{"marketExtendPid":"p1"}})");
  finish(editor->refreshBlueprintWorkspaceFromDisk());
  storeMount(mountOf("market", documentId));
  storeMount(mountOf("mine", "p1"));
  storeMount(mountOf("copy", "copy"));

  // A refused delete changes nothing.
  market.answer("DELETE", MakerMarketService::kDelete + "p1",
                {HttpAnswer::json(R"({"code":"abc"})"), HttpAnswer::json(R"({"code":0})")});
  answers->answers = {true};
  answers->shown.clear();
  finish(m.uninstallSelectedExtension());
  EXPECT_EQ(alertTitles().back(), tr("extension_uninstall_failed_title"));
  EXPECT_EQ(filesIn(marketDir()).size(), 1);
  EXPECT_TRUE(storedMount("market"));

  answers->answers = {true};
  finish(m.uninstallSelectedExtension());
  EXPECT_TRUE(filesIn(marketDir()).isEmpty());
  EXPECT_FALSE(storedMount("market"));
  EXPECT_TRUE(storedMount("mine"));
  EXPECT_TRUE(storedMount("copy"));
  EXPECT_TRUE(QFile::exists(workspaceDir() + "/p1.blueprint"));
  EXPECT_TRUE(QFile::exists(workspaceDir() + "/copy.blueprint"));
  EXPECT_FALSE(m.state().marketExtensions.at(0).installed);
}

TEST_F(ExtensionMarketActionsTest, ADeclinedOrUnaskableUninstallChangesNothing) {
  marketLists({blueprintItem("e1", "p1")});
  servePackage("p1", "1.0.0");
  ExtensionController& m = makeLoadedMarket();
  installFromDetails(m, "p1");

  answers->answers = {false};
  finish(m.uninstallSelectedExtension());
  ServiceRegistry::instance().setNavigatorContext(nullptr);  // nowhere to ask
  finish(m.uninstallSelectedExtension());
  EXPECT_TRUE(market.requestsTo(MakerMarketService::kDelete + "p1").isEmpty());
  EXPECT_EQ(filesIn(marketDir()).size(), 1);
}

// ---- Scores -----------------------------------------------------------------------------

TEST_F(ExtensionMarketActionsTest, AScoreShowsTheUsersCommentAtOnceUnlessTheServiceListsIt) {
  marketLists({blueprintItem("e1", "p1", "1.0.0", R"("author":42)")});
  market.answer("GET", MakerMarketService::kComments + "p1",
                {HttpAnswer::json(R"({"code":0,"data":[]})"),
                 HttpAnswer::json(R"({"code":0,"data":[{"details":"Nice","score":4.6}]})")});
  ExtensionController& m = makeLoadedMarket();
  auth->userInfo().set(Value::object({{"id", "42"}, {"uid", "u-42"}}));
  const MarketExtension record = m.state().marketExtensions.at(0);

  auto first = m.submitExtensionScore(QStringLiteral(" Great "), record, 5);
  auto second = m.submitExtensionScore(QStringLiteral("again"), record, 5);  // while the first runs
  auto pending = test::launch(std::move(first));
  auto refused = test::launch(std::move(second));
  ASSERT_TRUE(settle([&] { return pending->done && refused->done; }));
  EXPECT_TRUE(test::resultOf(pending));
  EXPECT_FALSE(test::resultOf(refused));
  ASSERT_EQ(market.requestsTo(MakerMarketService::kScore).size(), 1);
  ASSERT_EQ(m.state().comments.size(), 1u);
  EXPECT_EQ(m.state().comments.at(0).details, "Great");
  EXPECT_EQ(m.state().comments.at(0).uid, "u-42");
  EXPECT_EQ(m.state().comments.at(0).role, "author");

  finish(m.submitExtensionScore(QStringLiteral("Nice"), record, 5));
  ASSERT_EQ(m.state().comments.size(), 1u);  // the service's own, rounded to 5
  EXPECT_FALSE(m.state().isScoreSubmitting.current());
}

TEST_F(ExtensionMarketActionsTest, CommentRolesFollowTheUsersRoleAndAuthorship) {
  marketLists({blueprintItem("e1", "p1", "1.0.0", R"("author":42)")});
  market.answer("GET", MakerMarketService::kComments + "p1", HttpAnswer::json(R"({"code":0,"data":[]})"));
  ExtensionController& m = makeLoadedMarket();
  const MarketExtension record = m.state().marketExtensions.at(0);
  struct Case {
    Value info;
    QString role;
  } cases[] = {
      {Value::object({{"id", "42"}, {"role", "Admin"}}), "Admin"},
      {Value::object({{"user_id", "42"}, {"user_role", "member"}}), "author"},
      {Value::object({{"id", "7"}, {"userRole", "member"}}), "member"},
      {Value::map(), ""},
  };
  for (const Case& c : cases) {
    auth->userInfo().set(c.info);
    finish(m.submitExtensionScore(QStringLiteral("text %1").arg(c.role), record, 3));
    ASSERT_FALSE(m.state().comments.empty());
    EXPECT_EQ(m.state().comments.at(0).role, c.role);
  }
}

TEST_F(ExtensionMarketActionsTest, AFailedScoreSaysSoAndAnswersFalse) {
  marketLists({blueprintItem("e1", "p1")});
  market.answer("POST", MakerMarketService::kScore, HttpAnswer::json(R"({"code":500})"));
  ExtensionController& m = makeLoadedMarket();
  auto submitting = test::launch(m.submitExtensionScore(QStringLiteral("x"), m.state().marketExtensions.at(0), 2));
  ASSERT_TRUE(settle([&] { return submitting->done; }));
  EXPECT_FALSE(test::resultOf(submitting));
  EXPECT_EQ(alertTitles(), QStringList{tr("extension_score_failed_title")});
  EXPECT_TRUE(m.state().comments.empty());
}

// ---- Opening by id --------------------------------------------------------------------------

TEST_F(ExtensionMarketActionsTest, ALinksIdOpensListedLocalOrFetchedExtensions) {
  marketLists({blueprintItem("e1", "p1")});
  market.answer("GET", MakerMarketService::kDetail + "p9", HttpAnswer::json(test::detailOf(blueprintItem("e9", "p9"))));
  market.answer("GET", MakerMarketService::kDetail + "p1", HttpAnswer::json(test::detailOf(blueprintItem("e1", "p1"))));
  market.answer("GET", MakerMarketService::kDetail + "p-local", HttpAnswer::of(404));
  market.answer("GET", MakerMarketService::kDetail + "nope", HttpAnswer::of(404));
  writeMarketDocument("local_1", R"({"marketExtendPid":"p-local","title":"Local one"})");
  ExtensionController& m = makeLoadedMarket();

  finish(m.openExtensionDetailById(QStringLiteral("  p1 ")));
  ASSERT_TRUE(m.selectedExtension());
  EXPECT_EQ(m.selectedExtension()->id, "e1");

  finish(m.openExtensionDetailById(QStringLiteral("p-local")));
  ASSERT_TRUE(m.selectedExtension());
  EXPECT_EQ(m.selectedExtension()->pid, "p-local");

  finish(m.openExtensionDetailById(QStringLiteral("p9")));
  ASSERT_TRUE(m.selectedExtension());
  EXPECT_EQ(m.selectedExtension()->id, "e9");
  EXPECT_EQ(test::idsOf(m.state().marketExtensions.items()), QStringList{"e1"});  // not added to the list

  finish(m.openExtensionDetailById(QStringLiteral("nope")));
  EXPECT_EQ(alertTitles(), QStringList{tr("extension_not_found_title")});
  ASSERT_TRUE(m.selectedExtension());
  EXPECT_EQ(m.selectedExtension()->id, "e9");  // the open detail stays
  EXPECT_TRUE(m.state().comments.empty());
  EXPECT_FALSE(m.state().isDetailLoading.current());
}

TEST_F(ExtensionMarketActionsTest, ALinkWaitsAtMostEightSecondsForARunningLoad) {
  ExtensionController& m = makeLoadedMarket();
  market.answer("GET", MakerMarketService::kMarketList, HttpAnswer::json(test::listOf({blueprintItem("e1", "p1")})).held());
  market.answer("GET", MakerMarketService::kDetail + "p1", HttpAnswer::of(404));
  auto loading = test::launch(m.refreshExtensions());
  ASSERT_TRUE(heldRequests(1));

  auto opening = test::launch(m.openExtensionDetailById(QStringLiteral("p1")));
  test::pumpPending();
  time->advance(7'950);
  test::pumpPending();
  EXPECT_FALSE(opening->done);
  time->advance(50);
  ASSERT_TRUE(settle([&] { return opening->done; }));
  // The lists as they stood: p1 was not listed yet, so its detail was asked.
  EXPECT_EQ(market.requestsTo(MakerMarketService::kDetail + "p1").size(), 1);
  EXPECT_EQ(alertTitles(), QStringList{tr("extension_not_found_title")});
  market.server().releaseHeld();
  ASSERT_TRUE(settle([&] { return loading->done; }));
}

// ---- The whole road ---------------------------------------------------------------------------

// The same, with a manager whose mounts step over blank candles, so that a
// paper mount really runs.
class ExtensionMarketRoadTest : public ExtensionMarketActionsTest {
 protected:
  void beforeRegistering() override {
    BlueprintLiveRuntimeManager::Options o;
    o.gateway = &candles;
    o.services = std::make_shared<test::NoOrderServices>();
    o.bindingServices = bindingServices;
    o.notificationServices = std::make_shared<test::RecordingNotifications>();
    const QString folder = workspaceDir();
    o.logFolder = [folder]() -> QCoro::Task<QString> { co_return QString(folder); };
    manager = std::make_unique<BlueprintLiveRuntimeManager>(*store, o);
    candles.blank = true;
  }

  test::FakeRuntimeGateway gateway;
  test::CandleGateway candles{gateway, *time};
};

TEST_F(ExtensionMarketRoadTest, AnInstalledExtensionMountsOnPaperAndUninstallsOnlyOnceStopped) {
  marketLists({blueprintItem("e1", "p1")});
  servePackage("p1", "1.0.0");
  ExtensionController& m = makeLoadedMarket();
  const QString documentId = installFromDetails(m, "p1");
  ASSERT_EQ(documentId, "market_p1");
  ASSERT_TRUE(editor->isMarketBlueprint(documentId));

  BlueprintTradeMount mount = mountOf("paper", documentId);
  mount.symbol = QStringLiteral("BTCUSDT");
  auto saving = test::launch(editor->saveTradeMount(mount));
  ASSERT_TRUE(settle([&] { return saving->done; }));
  ASSERT_TRUE(test::resultOf(saving));
  auto starting = test::launch(editor->startTradeMount(QStringLiteral("paper")));
  ASSERT_TRUE(settle([&] { return starting->done; }));
  ASSERT_TRUE(test::resultOf(starting));
  ASSERT_TRUE(liveManager->isRunning(QStringLiteral("paper")));

  answers->shown.clear();
  finish(m.uninstallSelectedExtension());
  EXPECT_EQ(alertTitles(), QStringList{tr("extension_in_use_title")});
  EXPECT_TRUE(market.requestsTo(MakerMarketService::kDelete + "p1").isEmpty());
  EXPECT_EQ(filesIn(marketDir()).size(), 1);

  finish(editor->stopTradeMount(QStringLiteral("paper")));
  market.answer("DELETE", MakerMarketService::kDelete + "p1", HttpAnswer::json(R"({"code":0})"));
  answers->answers = {true};
  finish(m.uninstallSelectedExtension());
  EXPECT_TRUE(filesIn(marketDir()).isEmpty());
  EXPECT_FALSE(storedMount("paper"));
  EXPECT_TRUE(editor->marketBlueprints().empty());
  EXPECT_FALSE(m.state().marketExtensions.at(0).installed);
}

}  // namespace
}  // namespace kw
