#include "blueprint_app/services/blueprint_workspace_service.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

BlueprintDocumentPtr document(const QString& id) { return BlueprintDocument::create({.id = id, .name = id}); }

TEST(BlueprintWorkspaceServiceTest, SetFilePathCountsOnlyStoredNotifiedChanges) {
  BlueprintWorkspaceService service;
  EXPECT_TRUE(service.setFilePath("a", "/w/blueprint/a.blueprint"));
  EXPECT_EQ(service.version(), 1);
  EXPECT_FALSE(service.setFilePath("a", "/w/blueprint/a.blueprint"));
  EXPECT_EQ(service.version(), 1);
  EXPECT_TRUE(service.setFilePath("a", "/w/blueprint/b.blueprint", false));
  EXPECT_EQ(service.version(), 1);
  EXPECT_EQ(service.filePathFor("a"), "/w/blueprint/b.blueprint");
}

TEST(BlueprintWorkspaceServiceTest, RemovalsChangeTheCounterOnlyWhenDocumentsGo) {
  BlueprintWorkspaceService service;
  service.replaceAll({document("a"), document("b")}, {{"a", "/w/blueprint/market/a.blueprint"}});
  const int before = service.version();
  service.removeDocumentsWhere([](const BlueprintDocument& d) { return d.id() == "zzz"; });
  EXPECT_EQ(service.version(), before);
  EXPECT_TRUE(service.isMarketBlueprint("a"));
  EXPECT_EQ(service.removeFilePath("a"), "/w/blueprint/market/a.blueprint");
  EXPECT_EQ(service.version(), before);
  EXPECT_FALSE(service.isMarketBlueprint("a"));
  EXPECT_EQ(service.removeFilePath("a"), std::nullopt);
  service.removeDocumentsWhere([](const BlueprintDocument& d) { return d.id() == "b"; });
  EXPECT_EQ(service.version(), before + 1);
  ASSERT_EQ(service.documents().size(), 1u);
  EXPECT_EQ(service.documents().at(0)->id(), "a");
}

TEST(BlueprintWorkspaceServiceTest, MarketPathsByFolderOrBySegments) {
  struct Case {
    const char* path;
    bool market;
  };
  const Case withoutFolder[] = {
      {"/data/blueprint/market/x.blueprint", true},
      {"/data/Blueprint/Market/x.blueprint", false},
      {"/data/blueprint//market/x.blueprint", true},
      {"C:\\data\\blueprint\\market\\x.blueprint", true},
      {"/data/blueprint/marketing/x.blueprint", false},
      {"/data/blueprint/x.blueprint", false},
  };
  BlueprintWorkspaceService service;
  for (const Case& c : withoutFolder) EXPECT_EQ(service.isPathInsideMarketDirectory(c.path), c.market) << c.path;

  service.marketDirectory = QStringLiteral("/srv/store");
  const Case withFolder[] = {
      {"/srv/store", true},
      {"/srv/store/x.blueprint", true},
      {"/srv/storeroom/x.blueprint", false},
      {"/srv/other/x.blueprint", false},
  };
  for (const Case& c : withFolder) EXPECT_EQ(service.isPathInsideMarketDirectory(c.path), c.market) << c.path;
}

TEST(BlueprintWorkspaceServiceTest, EveryDocumentIsEitherMarketOrLocal) {
  BlueprintWorkspaceService service;
  service.replaceAll({document("m"), document("l"), document("none")},
                     {{"m", "/d/blueprint/market/m.blueprint"}, {"l", "/d/blueprint/l.blueprint"},
                      {"gone", "/d/blueprint/market/gone.blueprint"}});
  std::vector<QString> market;
  for (const BlueprintDocumentPtr& d : service.marketBlueprints()) market.push_back(d->id());
  std::vector<QString> local;
  for (const BlueprintDocumentPtr& d : service.localBlueprints()) local.push_back(d->id());
  EXPECT_EQ(market, (std::vector<QString>{"m"}));
  EXPECT_EQ(local, (std::vector<QString>{"l", "none"}));
  EXPECT_TRUE(service.isLocalBlueprint("none"));
  EXPECT_TRUE(service.isMarketBlueprint("gone"));
  EXPECT_FALSE(service.isLocalBlueprint("gone"));
}

}  // namespace
}  // namespace kw
