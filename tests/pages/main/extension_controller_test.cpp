#include "pages/main/extension_controller_fixture.h"

namespace kw {
namespace {

using test::ExtensionControllerTest;
using test::HttpAnswer;
using test::MakerMarketService;
using test::idsOf;
using test::item;
using test::listOf;
using test::detailOf;

// ---- Loads and their generations --------------------------------------------------

TEST_F(ExtensionControllerTest, EnteringTheTabDuringALoadStartsNoSecondButTheButtonDoes) {
  market.answer("GET", MakerMarketService::kMarketList,
                {HttpAnswer::json(listOf({item("first", "p-f")})).held(), HttpAnswer::json(listOf({item("second", "p-s")}))});
  ExtensionController& m = makeMarket();
  ASSERT_TRUE(heldRequests(1));
  EXPECT_TRUE(m.state().isLoading.current());

  m.refreshOnEnter();
  test::pumpPending();
  EXPECT_EQ(market.requestsTo(MakerMarketService::kInstalledList).size(), 1);

  finish(m.refreshExtensions());
  EXPECT_EQ(idsOf(m.state().marketExtensions.items()), QStringList{"second"});
  EXPECT_FALSE(m.state().isLoading.current());

  market.server().releaseHeld();
  ASSERT_TRUE(settle([&] { return http->requestsInFlight() == 0; }));
  EXPECT_EQ(idsOf(m.state().marketExtensions.items()), QStringList{"second"});
  EXPECT_FALSE(m.state().isLoading.current());
}

TEST_F(ExtensionControllerTest, ALoginDuringALoadStartsAnotherAndTheFirstLeavesTheFlagToIt) {
  ExtensionController& m = makeLoadedMarket();
  heldFiles->holding = true;
  auto first = test::launch(m.refreshExtensions());
  ASSERT_TRUE(settle([&] { return heldFiles->queued.size() == 1; }));
  market.answer("GET", MakerMarketService::kMarketList, HttpAnswer::json(listOf({item("after", "p-a")})).held());

  logIn();
  ASSERT_TRUE(heldRequests(1));
  heldFiles->releaseAll();
  ASSERT_TRUE(settle([&] { return first->done; }));
  EXPECT_TRUE(m.state().isLoading.current());
  // The first load stopped before asking the service anything.
  EXPECT_EQ(market.requestsTo(MakerMarketService::kInstalledList).size(), 2);

  market.server().releaseHeld();
  ASSERT_TRUE(settle([&] { return !m.state().isLoading.current(); }));
  EXPECT_EQ(idsOf(m.state().marketExtensions.items()), QStringList{"after"});
}

TEST_F(ExtensionControllerTest, TheFirstLoadDropsTheSelectionAndLaterLoadsKeepAnUnlistedOne) {
  market.answer("GET", MakerMarketService::kMarketList,
                {HttpAnswer::json(listOf({item("1", "p-1")})).held(), HttpAnswer::json(listOf({item("1", "p-1")}))});
  MarketExtension gone;
  gone.id = QStringLiteral("gone");
  ExtensionController& m = makeMarket();
  ASSERT_TRUE(heldRequests(1));
  m.state().selectedExtension.set(gone);
  market.server().releaseHeld();
  ASSERT_TRUE(settle([&] { return !m.state().isLoading.current(); }));
  EXPECT_FALSE(m.selectedExtension().has_value());

  m.state().selectedExtension.set(gone);
  finish(m.refreshExtensions());
  ASSERT_TRUE(m.selectedExtension().has_value());
  EXPECT_EQ(m.selectedExtension()->id, "gone");
}

TEST_F(ExtensionControllerTest, AnInstalledPanelReloadSupersedesARunningMarketLoad) {
  market.answer("GET", MakerMarketService::kMarketList, HttpAnswer::json(listOf({item("m", "p-m")})).held());
  market.answer("GET", MakerMarketService::kInstalledList, HttpAnswer::json(listOf({item("i", "p-i")})));
  ExtensionController& m = makeMarket();
  ASSERT_TRUE(heldRequests(1));

  finish(m.refreshInstalledPanel());
  EXPECT_FALSE(m.state().isLoading.current());
  EXPECT_EQ(idsOf(m.state().installedExtensions.items()), QStringList{"i"});

  market.server().releaseHeld();
  ASSERT_TRUE(settle([&] { return http->requestsInFlight() == 0; }));
  EXPECT_TRUE(m.state().marketExtensions.empty());
  EXPECT_TRUE(m.state().marketCategories.empty());
  EXPECT_FALSE(m.state().isLoading.current());
}

TEST_F(ExtensionControllerTest, ALoadResetsFiltersThatNoLongerExist) {
  ExtensionController& m = makeLoadedMarket();  // categories 1 "Grid" and 2 "Trend", spot items
  const struct {
    const char* category;
    const char* type;
    const char* keptCategory;
    const char* keptType;
  } cases[] = {
      {"Gone", "Futures", "__all__", "__all__"},
      {"Grid", "Spot", "Grid", "Spot"},
      {"2", "Spot", "2", "Spot"},
  };
  for (const auto& c : cases) {
    m.setCategory(QString::fromUtf8(c.category));
    m.setMarketType(QString::fromUtf8(c.type));
    finish(m.refreshExtensions());
    EXPECT_EQ(m.state().activeCategory.current(), c.keptCategory) << c.category;
    EXPECT_EQ(m.state().activeMarketType.current(), c.keptType) << c.type;
  }
}

TEST_F(ExtensionControllerTest, AnErrorEndsTheLoadWithItsTextAndKeepsWhatWasAssigned) {
  writeMarketDocument("plain-doc", "{}");
  ExtensionController& m = makeLoadedMarket();
  EXPECT_EQ(m.state().errorMessage.current(), "");
  ASSERT_TRUE(ServiceRegistry::instance().remove<ExtensionService>());
  finish(m.refreshExtensions());
  EXPECT_FALSE(m.state().errorMessage.current().isEmpty());
  EXPECT_FALSE(m.state().isLoading.current());
  // Logged out: the service's installed list went with the load's start.
  EXPECT_EQ(idsOf(m.state().installedExtensions.items()), QStringList{"plain-doc"});
  EXPECT_EQ(idsOf(m.state().marketExtensions.items()), (QStringList{"1", "2"}));
}

TEST_F(ExtensionControllerTest, AClosedControllersLateAnswersAreDropped) {
  market.answer("GET", MakerMarketService::kMarketList, HttpAnswer::json(listOf({item("1", "p-1")})).held());
  ExtensionController& m = makeMarket();
  ASSERT_TRUE(heldRequests(1));
  EXPECT_TRUE(m.state().isLoading.current());
  // Removing it closes and frees it; the held load resumes into nothing.
  ASSERT_TRUE(ServiceRegistry::instance().remove<ExtensionController>());
  market.server().releaseHeld();
  EXPECT_TRUE(settle([&] { return http->requestsInFlight() == 0; }));
}

// ---- Selection and comments ----------------------------------------------------------

TEST_F(ExtensionControllerTest, TheOpenDetailKeepsItsFetchedTextsAcrossAListRefresh) {
  market.answer("GET", MakerMarketService::kDetail + "p-1",
                HttpAnswer::json(detailOf(R"({"id":"1","pid":"p-1","title":"Grid 1","detail":"Long text",)"
                                          R"("latest_version":{"version":"1.1.0","detailed":"Notes"}})")));
  ExtensionController& m = makeLoadedMarket();
  finish(m.selectExtension(m.state().marketExtensions.at(0)));
  ASSERT_TRUE(settle([&] { return !m.state().isCommentsLoading.current(); }));
  EXPECT_EQ(m.state().marketExtensions.at(0).detail, "Long text");

  finish(m.refreshExtensions());
  ASSERT_TRUE(m.selectedExtension().has_value());
  EXPECT_EQ(m.selectedExtension()->detail, "Long text");
  EXPECT_EQ(m.selectedExtension()->latestVersion.detailed, "Notes");
  EXPECT_EQ(m.selectedExtension()->latestVersion.version, "1.1.0");
  EXPECT_EQ(m.state().comments.size(), 1u);
}

TEST_F(ExtensionControllerTest, OnlyTheLatestSelectionsCommentsAreShown) {
  market.answer("GET", MakerMarketService::kDetail + "p-1", HttpAnswer::json(detailOf(item("1", "p-1"))));
  market.answer("GET", MakerMarketService::kDetail + "p-2", HttpAnswer::json(detailOf(item("2", "p-2"))));
  market.answer("GET", MakerMarketService::kComments + "p-1",
                HttpAnswer::json(R"({"data":[{"uid":"a","details":"first"}]})").held());
  market.answer("GET", MakerMarketService::kComments + "p-2", HttpAnswer::json(R"({"data":[{"uid":"b","details":"second"}]})"));
  ExtensionController& m = makeLoadedMarket();
  const std::vector<MarketExtension> list = m.state().marketExtensions.items();

  finish(m.selectExtension(list.at(0)));
  ASSERT_TRUE(heldRequests(1));
  EXPECT_TRUE(m.state().isCommentsLoading.current());
  finish(m.selectExtension(list.at(1)));
  ASSERT_TRUE(settle([&] { return m.state().comments.size() == 1; }));
  market.server().releaseHeld();
  ASSERT_TRUE(settle([&] { return http->requestsInFlight() == 0; }));
  ASSERT_EQ(m.state().comments.size(), 1u);
  EXPECT_EQ(m.state().comments.at(0).details, "second");
  EXPECT_FALSE(m.state().isCommentsLoading.current());
}

TEST_F(ExtensionControllerTest, AFailedDetailKeepsTheListRecordAndStillLoadsItsComments) {
  market.answer("GET", MakerMarketService::kDetail + "p-1", HttpAnswer::of(500));
  ExtensionController& m = makeLoadedMarket();
  const MarketExtension listed = m.state().marketExtensions.at(0);
  finish(m.selectExtension(listed));
  ASSERT_TRUE(settle([&] { return !m.state().isCommentsLoading.current(); }));
  ASSERT_TRUE(m.selectedExtension().has_value());
  EXPECT_EQ(m.selectedExtension()->title, listed.title);
  EXPECT_FALSE(m.state().isDetailLoading.current());
  EXPECT_EQ(m.state().comments.size(), 1u);
}

TEST_F(ExtensionControllerTest, ADetailArrivingAfterTheDetailClosedOpensNothing) {
  market.answer("GET", MakerMarketService::kDetail + "p-1", HttpAnswer::json(detailOf(item("1", "p-1"))).held());
  ExtensionController& m = makeLoadedMarket();
  auto selecting = test::launch(m.selectExtension(m.state().marketExtensions.at(0)));
  ASSERT_TRUE(heldRequests(1));
  m.closeDetail();
  market.server().releaseHeld();
  ASSERT_TRUE(settle([&] { return selecting->done; }));
  EXPECT_FALSE(m.selectedExtension().has_value());
  EXPECT_FALSE(m.state().isDetailLoading.current());
  EXPECT_TRUE(market.requestsTo(MakerMarketService::kComments + "p-1").isEmpty());
}

// ---- The local workspace ----------------------------------------------------------------

TEST_F(ExtensionControllerTest, MarketDocumentsDecideWhatIsInstalled) {
  const qint64 stamp = 1'700'000'123'456;
  writeMarketDocument("market_p1", R"({"marketExtendId":"1","marketExtendPid":"p-1","marketVersion":"1.0.0"})", stamp);
  writeMarketDocument("plain-doc", "{}", 0);
  // A local copy names extension 2, but only market documents count.
  writeMarketDocument("local-copy", R"({"marketExtendPid":"p-2"})", stamp, workspaceDir());
  logIn();  // the installed list (items 1 and 2) counts both as installed
  ExtensionController& m = makeLoadedMarket();

  const std::vector<MarketExtension>& listed = m.state().marketExtensions.items();
  ASSERT_EQ(idsOf(listed), (QStringList{"1", "2"}));
  EXPECT_TRUE(listed[0].installed);
  EXPECT_EQ(listed[0].currentVersion, "1.0.0");
  EXPECT_EQ(listed[0].installedAt, localIso(stamp));
  EXPECT_FALSE(listed[1].installed);
  EXPECT_EQ(listed[1].currentVersion, "");
  EXPECT_EQ(listed[1].installedAt, "");

  const std::vector<MarketExtension>& panel = m.state().installedExtensions.items();
  ASSERT_EQ(idsOf(panel), (QStringList{"1", "2", "plain-doc"}));
  EXPECT_TRUE(panel[0].installed);
  EXPECT_FALSE(panel[1].installed);
  const MarketExtension& plain = panel[2];
  EXPECT_EQ(plain.pid, "plain-doc");
  EXPECT_EQ(plain.title, "Doc plain-doc");
  EXPECT_TRUE(plain.installed);
  EXPECT_EQ(plain.currentVersion, "0.9.0");
  EXPECT_EQ(plain.installedAt, "");
  EXPECT_EQ(plain.updateTime, "");
  EXPECT_EQ(plain.market, "all");
  EXPECT_EQ(plain.category(), "Local");
}

// The installed list and a detail name their categories by id; the first
// load already shows the categories' names, not their ids.
TEST_F(ExtensionControllerTest, InstalledRecordsAndDetailsShowCategoryNamesFromTheFirstLoad) {
  writeMarketDocument("market_p1", R"({"marketExtendId":"1","marketExtendPid":"p-1","marketVersion":"1.0.0"})");
  logIn();
  ExtensionController& m = makeLoadedMarket();
  const std::vector<MarketExtension>& panel = m.state().installedExtensions.items();
  ASSERT_FALSE(panel.empty());
  for (const MarketExtension& record : panel) EXPECT_EQ(record.category(), "Grid") << record.id.toStdString();

  finish(m.selectExtension(m.state().marketExtensions.items().front()));
  ASSERT_TRUE(m.state().selectedExtension.current().has_value());
  EXPECT_EQ(m.state().selectedExtension.current()->categoryNames(), QStringList{"Grid"});
}

TEST_F(ExtensionControllerTest, LoggedOutThePanelHoldsLocalRecordsWithTheMarketsDisplayData) {
  writeMarketDocument("market_p1", R"({"marketExtendId":"1","marketExtendPid":"p-1","marketVersion":"1.0.0"})");
  writeMarketDocument("plain-doc", R"({"update_time":"2024-05-01 10:00"})");
  market.answer("GET", MakerMarketService::kInstalledList, HttpAnswer::json(R"({"code":401})", 401));
  ExtensionController& m = makeLoadedMarket();

  const std::vector<MarketExtension>& panel = m.state().installedExtensions.items();
  ASSERT_EQ(panel.size(), 2u);
  const bool firstIsKnown = panel[0].id == "1";
  const MarketExtension& known = panel[firstIsKnown ? 0 : 1];
  const MarketExtension& plain = panel[firstIsKnown ? 1 : 0];
  EXPECT_EQ(known.id, "1");
  EXPECT_EQ(known.title, "Grid 1");  // the market list's
  EXPECT_EQ(known.latestVersion.version, "1.1.0");
  EXPECT_TRUE(known.installed);
  EXPECT_EQ(known.currentVersion, "1.0.0");
  EXPECT_EQ(plain.id, "plain-doc");
  EXPECT_EQ(plain.category(), "Local");
  EXPECT_EQ(plain.updateTime, "2024-05-01 10:00");
}

TEST_F(ExtensionControllerTest, TwoDocumentsOfOneExtensionGiveOneRecordWithTheLaterInstallInfo) {
  writeMarketDocument("doc-a", R"({"marketExtendPid":"p-9","marketVersion":"1.0.0"})");
  writeMarketDocument("doc-b", R"({"extend_pid":"p-9","marketVersion":"2.0.0"})");
  market.answer("GET", MakerMarketService::kInstalledList, HttpAnswer::json(listOf({})));
  market.answer("GET", MakerMarketService::kMarketList, HttpAnswer::json(listOf({})));
  ExtensionController& m = makeLoadedMarket();

  const std::vector<BlueprintDocumentPtr> documents = editor->marketBlueprints();
  ASSERT_EQ(documents.size(), 2u);
  const QString firstVersion = ExtensionController::blueprintDocumentMarketVersion(*documents[0]);
  const QString laterVersion = ExtensionController::blueprintDocumentMarketVersion(*documents[1]);
  ASSERT_EQ(m.state().installedExtensions.size(), 1u);
  const MarketExtension& local = m.state().installedExtensions.at(0);
  EXPECT_EQ(local.pid, "p-9");
  EXPECT_EQ(local.version, firstVersion);
  EXPECT_EQ(local.currentVersion, laterVersion);
}

TEST_F(ExtensionControllerTest, AnotherExtensionsPidEqualToTheInstalledId) {
  writeMarketDocument("market_7", R"({"marketExtendId":"7","marketExtendPid":"p-7"})");
  market.answer("GET", MakerMarketService::kInstalledList, HttpAnswer::json(listOf({})));
  market.answer("GET", MakerMarketService::kMarketList,
                HttpAnswer::json(listOf({item("7", "p-other"), item("8", "7"), item("p-7", "x"), item("9", "p-7")})));
  ExtensionController& m = makeLoadedMarket();
  QStringList installed;
  for (const MarketExtension& e : m.state().marketExtensions.items()) {
    if (e.installed) installed << e.id;
  }
  EXPECT_EQ(installed, (QStringList{"7", "9"}));
}

}  // namespace
}  // namespace kw
