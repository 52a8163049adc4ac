#include "services/system/extension_service.h"

#include "common/i18n/translation.h"
#include "foundation/json_reader.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

Value json(const char* text) { return json::parse(QByteArray(text)).value; }
MarketExtension item(const char* text) { return MarketExtension::fromJson(json(text)); }

class MarketExtensionRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }
  test::ScopedLocale locale{kLocaleEnUs};
};

// Members read from answers of varying shapes.
TEST_F(MarketExtensionRecordsTest, ItemsReadTolerantlyFromAnswerSnippets) {
  struct Case {
    const char* json;
    std::function<void(const MarketExtension&)> check;
  };
  const Case cases[] = {
      {R"({"extend":{"id":5,"title":"B"},"title":"A","score":4})",
       [](const MarketExtension& e) {
         EXPECT_EQ(e.id, "5");
         EXPECT_EQ(e.pid, "5");
         EXPECT_EQ(e.title, "B");
         EXPECT_EQ(e.score, 4.0);
       }},
      {R"({"pid":"p9"})", [](const MarketExtension& e) { EXPECT_EQ(e.id + e.pid, "p9p9"); }},
      {R"({"id":"  ","extend_id":"e2","extendPid":"x"})",
       [](const MarketExtension& e) {
         EXPECT_EQ(e.id, "e2");
         EXPECT_EQ(e.pid, "x");
       }},
      {R"({"installed":"YES","enabled":"maybe"})",
       [](const MarketExtension& e) {
         EXPECT_TRUE(e.installed);
         EXPECT_TRUE(e.enabled);
       }},
      {R"({"enabled":0,"installed":null})",
       [](const MarketExtension& e) {
         EXPECT_FALSE(e.enabled);
         EXPECT_FALSE(e.installed);
       }},
      {R"({"score":"4.5","download_count":12.9,"size":"12.5"})",
       [](const MarketExtension& e) {
         EXPECT_EQ(e.score, 4.5);
         EXPECT_EQ(e.downloadCount, 12);
         EXPECT_EQ(e.size, 0);
       }},
      {R"({"score":"n/a","download_count":" 7 "})",
       [](const MarketExtension& e) {
         EXPECT_EQ(e.score, 0.0);
         EXPECT_EQ(e.downloadCount, 7);
       }},
      {R"({"category_ids":" 1, 2,,3 "})",
       [](const MarketExtension& e) { EXPECT_EQ(e.categoryIds, (QStringList{"1", "2", "3"})); }},
      {R"({"category_ids":[],"category":7})",
       [](const MarketExtension& e) {
         EXPECT_EQ(e.categoryIds, QStringList{"7"});
         EXPECT_EQ(e.categoryText, "7");
       }},
      {R"({"created_at":"2024-01-02","latest_version":{"version":" 2.0.0 ","download_url":"https://x/p","id":"3"}})",
       [](const MarketExtension& e) {
         EXPECT_EQ(e.installedAt, "2024-01-02");
         EXPECT_EQ(e.latestVersion.version, "2.0.0");
         EXPECT_EQ(e.latestVersion.id, 3);
         EXPECT_EQ(e.latestAvailableVersion(), "2.0.0");
       }},
      {R"({"categories":[{"id":1,"title":"A"},{"title":"no id"},"x"],
           "change_logs":[{"version":"1.1","detailed":" one "},{},{"detailed":"two"}]})",
       [](const MarketExtension& e) {
         ASSERT_EQ(e.categoryInfos.size(), 1);
         EXPECT_EQ(e.categoryInfos[0].title, "A");
         EXPECT_EQ(e.changeLogs.size(), 2);
         EXPECT_EQ(e.releaseNotes(), "one\n\ntwo");
       }},
      {R"({"author_info":{"name":" Ann ","certified":"1"},"mode":" ","title":" ","id":"i","detail":" ","describe":"short"})",
       [](const MarketExtension& e) {
         EXPECT_EQ(e.displayAuthorName(), "Ann");
         EXPECT_TRUE(e.authorInfo.certified);
         EXPECT_EQ(e.type(), "tool");
         EXPECT_EQ(e.name(), "i");
         EXPECT_EQ(e.description(), "short");
       }},
      {R"({"latest_version":"not a map","author_info":[1]})",
       [](const MarketExtension& e) {
         EXPECT_EQ(e.latestVersion.version, "");
         EXPECT_EQ(e.displayAuthorName(), "Unknown author");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    c.check(item(c.json));
  }
}

TEST_F(MarketExtensionRecordsTest, CategoryNamesPreferInfosThenTitleThenIds) {
  const struct {
    const char* json;
    QStringList names;
    QString category;
  } cases[] = {
      {R"({"categories":[{"id":1,"title":"A"},{"id":2,"title":"A"},{"id":3,"title":"B"}]})", {"A", "B"}, "A / B"},
      {R"({"category_title":"Trend / Grid /"})", {"Trend", "Grid"}, "Trend / Grid"},
      {R"({"category_ids":"4,4"})", {"4", "4"}, "4 / 4"},
      {R"({})", {"Uncategorized"}, "Uncategorized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(item(c.json).categoryNames(), c.names);
    EXPECT_EQ(item(c.json).category(), c.category);
  }
}

TEST_F(MarketExtensionRecordsTest, MarketTypesAndUpdates) {
  const struct {
    const char* market;
    const char* shown;
  } markets[] = {{"ALL", "Spot and Futures"}, {"spot,futures", "Spot"}, {"合约", "Futures"},
                 {" Options ", "Options"}, {"", ""}};
  for (const auto& c : markets) {
    MarketExtension e;
    e.market = QString::fromUtf8(c.market);
    EXPECT_EQ(e.marketType(), QString::fromUtf8(c.shown)) << c.market;
  }

  const struct {
    bool installed;
    const char* mine;
    const char* latest;
    bool update;
  } versions[] = {{true, "1.2.0", "1.10.0", true}, {true, "1.2", "1.10.0", false}, {false, "1.2.0", "1.10.0", false},
                  {true, "1.10.0", "1.10.0", false}, {true, "", "1.10.0", false}};
  for (const auto& c : versions) {
    MarketExtension e;
    e.installed = c.installed;
    e.currentVersion = QString::fromLatin1(c.mine);
    e.latestVersion.version = QString::fromLatin1(c.latest);
    EXPECT_EQ(e.hasUpdate(), c.update) << c.mine << " -> " << c.latest;
  }
}

TEST_F(MarketExtensionRecordsTest, CopyWithReplacesOnlyWhatIsGiven) {
  const MarketExtension e = item(R"({"id":"a","title":"T","installed":true,"installed_version":"1.0.0"})");
  const MarketExtension copy = e.copyWith({.enabled = false, .installedAt = QStringLiteral("now")});
  EXPECT_FALSE(copy.enabled);
  EXPECT_EQ(copy.installedAt, "now");
  EXPECT_EQ(copy.title, "T");
  EXPECT_TRUE(copy.installed);
  EXPECT_EQ(copy.currentVersion, "1.0.0");
}

TEST_F(MarketExtensionRecordsTest, CommentsShowRolesAndKeepOnlyContent) {
  const struct {
    const char* json;
    bool kept;
    const char* shown;
  } cases[] = {
      {R"({"role":"Owner","details":"hi"})", true, "Author"},
      {R"({"user_info":{"role":"管理员"},"score":"3"})", true, "Admin"},
      {R"({"role":"member","uid":"u1","name":"Ann"})", true, "u1"},
      {R"({"user":{"nickname":"Bo","certified":true}})", true, "Bo"},
      {R"({"details":" ","score":0,"replies":[{"details":"reply"}]})", true, "Anonymous user"},
      {R"({"details":" ","score":0,"replies":[]})", false, "Anonymous user"},
      {R"({"details":" ","rating":"x","replies":[{"replies":[{}]}]})", false, "Anonymous user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const MarketExtensionComment comment = MarketExtensionComment::fromJson(json(c.json));
    EXPECT_EQ(comment.hasDisplayContent(), c.kept);
    EXPECT_EQ(comment.displayAuthorName(), QString::fromUtf8(c.shown));
  }
  const auto nested = _parseNestedMarketExtensionComments(json(R"([{"details":"a","replies":[{"details":"b"},{},3]},7])"));
  ASSERT_EQ(nested.size(), 1);
  ASSERT_EQ(nested[0].replies.size(), 1);
  EXPECT_EQ(nested[0].replies[0].details, "b");
  EXPECT_TRUE(MarketExtensionComment::fromJson(json(R"({"user":{"certified":true}})")).certified);
}

TEST_F(MarketExtensionRecordsTest, CategoriesFromMapsAndPlainValues) {
  const struct {
    const char* json;
    const char* id;
    const char* name;
  } cases[] = {{R"(" Trend ")", "Trend", "Trend"}, {R"({"title":"Grid"})", "Grid", "Grid"},
               {R"({"id":3})", "3", "3"},       {R"(null)", "", ""},
               {R"({"id":" ","title":"x"})", "x", "x"}};
  for (const auto& c : cases) {
    const MarketExtensionCategory category = MarketExtensionCategory::fromRaw(json(c.json));
    EXPECT_EQ(category.id, c.id) << c.json;
    EXPECT_EQ(category.name, c.name) << c.json;
  }
  const MarketExtensionCategory a{.id = "", .name = "Trend"};
  const MarketExtensionCategory b{.id = " ", .name = " Trend "};
  EXPECT_TRUE(a.sameIdentity(b));
  EXPECT_FALSE((MarketExtensionCategory{"1", "Trend"}).sameIdentity({"2", "Trend"}));

  const MarketExtensionCategory grid{"1", "Grid"};
  EXPECT_TRUE(grid.matchesFilterValue(" 1 "));
  EXPECT_TRUE(grid.matchesFilterValue("Grid"));
  EXPECT_FALSE(grid.matchesFilterValue(" "));
  EXPECT_TRUE(grid.matchesExtension(item(R"({"category_ids":"2,1"})")));
  EXPECT_TRUE(grid.matchesExtension(item(R"({"category_title":"Grid"})")));
  EXPECT_FALSE(grid.matchesExtension(item(R"({"category_ids":"2"})")));
}

TEST_F(MarketExtensionRecordsTest, DownloadInformationReadsItsSpellings) {
  const MarketExtensionDownloadInfo info =
      MarketExtensionDownloadInfo::fromJson(json(R"({"pid":"p","extend_pid":" ","downloadURL":" https://x/y "})"));
  EXPECT_EQ(info.pid, "p");
  EXPECT_EQ(info.downloadUrl, "https://x/y");
  EXPECT_EQ(MarketExtensionDownloadInfo::fromJson(json("[1]")).downloadUrl, "");
}

}  // namespace
}  // namespace kw
