#include "common/i18n/translation.h"
#include "foundation/json_reader.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "pages/main/controllers/extension_controller.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

MarketExtension record(const QByteArray& json) { return MarketExtension::fromJson(json::parse(json).value); }

QStringList idsOf(const std::vector<MarketExtension>& list) {
  QStringList ids;
  for (const MarketExtension& e : list) ids << e.id;
  return ids;
}
QStringList idsOf(const QList<MarketExtension>& list) { return idsOf(std::vector<MarketExtension>(list.begin(), list.end())); }

// ---- Identity -------------------------------------------------------------------

TEST(ExtensionIdentity, IdsMatchIdsAndPidsMatchPidsNeverEachOther) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {R"({"id":"1","pid":"p"})", R"({"id":" 1 ","pid":"q"})", true},
      {R"({"id":"1","pid":"p"})", R"({"id":"2","pid":"p "})", true},
      {R"({"id":"1","pid":"p"})", R"({"id":"2","pid":"q"})", false},
      // One extension's id equal to another's pid is no match.
      {R"({"id":"7","pid":"p"})", R"({"id":"8","pid":"7"})", false},
      {R"({"id":"p","pid":"x"})", R"({"id":"y","pid":"p"})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtensionController::isSameExtension(record(c.a), record(c.b)), c.same) << c.a << " " << c.b;
    EXPECT_EQ(ExtensionController::isSameExtension(record(c.b), record(c.a)), c.same) << c.b << " " << c.a;
  }
  MarketExtension blank;
  blank.id = QStringLiteral("  ");
  EXPECT_TRUE(ExtensionController::extensionIdentityKeys(blank).isEmpty());
  EXPECT_FALSE(ExtensionController::isExtensionIdentityMatched(record(R"({"id":"1"})"), QStringLiteral(" ")));
}

TEST(ExtensionIdentity, AMergeKeepsTheEarlierOfOneExtensionAndEveryKeylessRecord) {
  MarketExtension keyless;
  keyless.title = QStringLiteral("no ids");
  const QList<MarketExtension> first{record(R"({"id":"a","pid":"p1","title":"server"})"), keyless};
  const QList<MarketExtension> second{record(R"({"id":"b","pid":"p1","title":"local"})"), keyless,
                                      record(R"({"id":"c","pid":"p3"})")};
  const QList<MarketExtension> merged = ExtensionController::mergeExtensionSources(first, second);
  EXPECT_EQ(idsOf(merged), (QStringList{"a", "", "", "c"}));
  EXPECT_EQ(merged.first().title, "server");
}

// ---- Filters, search and order -------------------------------------------------------

class ExtensionMarketFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }
  void show(const std::vector<QByteArray>& records, const std::vector<QByteArray>& categories = {}) {
    std::vector<MarketExtension> list;
    for (const QByteArray& r : records) list.push_back(record(r));
    std::vector<MarketExtensionCategory> known;
    for (const QByteArray& c : categories) known.push_back(MarketExtensionCategory::fromRaw(json::parse(c).value));
    market.state().marketExtensions.assign(list);
    market.state().marketCategories.assign(known);
  }
  QStringList visibleIds() const { return idsOf(market.visibleMarketExtensions()); }

  test::ScopedLocale english{kLocaleEnUs};
  ExtensionController market;
};

TEST_F(ExtensionMarketFiltersTest, MarketTypesComeFromTheRecordsAndFilterExactly) {
  show({R"({"id":"all","market":"all"})", R"({"id":"contract","market":"Contract"})",
        R"({"id":"options","market":" Options "})", R"({"id":"spot","market":"现货"})", R"({"id":"none","market":""})"});
  EXPECT_EQ(market.marketTypes(), (QStringList{"__all__", "Spot", "Futures", "Options"}));
  const struct {
    const char* type;
    QStringList ids;
  } cases[] = {
      {"Spot", {"all", "spot"}},
      {"Futures", {"all", "contract"}},
      {"Options", {"options"}},
      {"  ", {"all", "contract", "options", "spot", "none"}},
      {"spot", {}},
  };
  for (const auto& c : cases) {
    market.setMarketType(QString::fromUtf8(c.type));
    EXPECT_EQ(visibleIds(), c.ids) << c.type;
  }
  EXPECT_EQ(market.state().activeMarketType.current(), "spot");
}

TEST_F(ExtensionMarketFiltersTest, CategoryValuesAreTheServersNamesElseTheRecordsTexts) {
  const std::vector<QByteArray> records{R"({"id":"a","category_ids":"1"})", R"({"id":"b","category_ids":["2","1"]})",
                                        R"({"id":"c"})", R"({"id":"d","category_title":"Grid / Trend"})"};
  show(records, {R"({"id":1,"title":"Grid"})", R"({"id":2,"title":" "})", R"({"id":3,"title":"Grid"})"});
  EXPECT_EQ(market.categories(), (QStringList{"__all__", "Grid", "2"}));
  const struct {
    const char* value;
    QStringList ids;
  } withServer[] = {
      {"Grid", {"a", "b"}},  // the records holding a category id of that name
      {"2", {"b"}},
      {"1", {"a", "b"}},
      {"Grid / Trend", {"d"}},
      {"__all__", {"a", "b", "c", "d"}},
  };
  for (const auto& c : withServer) {
    market.setCategory(QString::fromUtf8(c.value));
    EXPECT_EQ(visibleIds(), c.ids) << c.value;
  }

  show(records);
  EXPECT_EQ(market.categories(), (QStringList{"__all__", "1", "2 / 1", "Uncategorized", "Grid / Trend"}));
  market.setCategory(QStringLiteral("Uncategorized"));
  EXPECT_EQ(visibleIds(), (QStringList{"c"}));
}

TEST_F(ExtensionMarketFiltersTest, SearchFindsEveryWordInAnyCaseRawOrTranslated) {
  show({R"({"id":"n","title":"Grid Hunter"})", R"({"id":"au","author_name":"Ada"})",
        R"({"id":"ds","describe":"Mean reversion"})", R"({"id":"dt","detail":"Long markdown text"})",
        R"({"id":"cat","category_ids":"77"})", R"({"id":"zh","market":"现货"})", R"({"id":"fu","market":"contract"})"});
  const struct {
    const char* query;
    QStringList ids;
  } cases[] = {
      {"grid HUNTER", {"n"}}, {"ada", {"au"}},  {"REVERSION", {"ds"}},   {"markdown", {"dt"}},
      {"77", {"cat"}},        {"spot", {"zh"}}, {"FUTURES", {"fu"}},     {"nothing", {}},
      {"", {"n", "au", "ds", "dt", "cat", "zh", "fu"}},
  };
  for (const auto& c : cases) {
    market.submitSearch(QString::fromUtf8(c.query));
    EXPECT_EQ(visibleIds(), c.ids) << c.query;
  }
  market.searchController()->setText(QStringLiteral("  ada "));
  market.submitSearch();
  EXPECT_EQ(market.state().searchKeyword.current(), "ada");
}

TEST_F(ExtensionMarketFiltersTest, MostDownloadedComeFirstThenTheBestScored) {
  show({R"({"id":"5/4.0","download_count":5,"score":4.0})", R"({"id":"9/3.5","download_count":9,"score":3.5})",
        R"({"id":"9/4.5","download_count":"9","score":"4.5"})"});
  EXPECT_EQ(visibleIds(), (QStringList{"9/4.5", "9/3.5", "5/4.0"}));
}

}  // namespace
}  // namespace kw
