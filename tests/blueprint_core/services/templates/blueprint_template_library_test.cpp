/*
 * Checks the library of built-in blueprint templates, the blank blueprint, and the graph builder
 * with its parameter helper. A global environment reads the built-ins once in English before the
 * first test, because their names and descriptions stay as first read; the fixture tests then
 * switch locale to show what follows the language and what does not. Document ids come from the
 * clock and from the time of the previous build, so tests that expect exact ids take a value from
 * one rising counter and install it as manual time. The builder tests use neither the clock nor
 * the fixture.
 */
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_core/services/templates/template_graph_builder.h"
#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/templates/template_test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

using Library = BlueprintTemplateLibrary;

// Clock values above any other test's, rising from test to test, so that the
// library's "after the previous build" rule leaves them as they are.
qint64 freshClockMs() {
  // Static, so the value carries over between tests. The first call returns 50'000'001'000'000,
  // and the step of 1'000'000 ms leaves ample room for the few milliseconds a test adds on top of
  // its own start value.
  static qint64 next = 50'000'000'000'000;
  next += 1'000'000;
  return next;
}

// Keeps the order in which the map is iterated, so a comparison with a list also checks the
// position of each key.
QStringList keysOf(const Value& map) {
  QStringList out;
  for (const auto& [key, v] : map.asMap()) out << key;
  return out;
}

// The nodes are held by pointer, so two documents are compared through the JSON of their nodes, by
// content and in order.
Value jsonOfNodes(const BlueprintDocument& d) {
  Value out = Value::list();
  for (const BlueprintNodePtr& n : d.nodes()) out.append(n->toJson());
  return out;
}

Value jsonOfConnections(const BlueprintDocument& d) {
  Value out = Value::list();
  for (const BlueprintConnection& c : d.connections()) out.append(c.toJson());
  return out;
}

// The built-ins keep the texts of their first read. The terminal reads them
// after its tables are registered; here the first read is made before any
// test, in English, so that none reads them in whatever language state an
// earlier test left (untranslated keys where none had registered the
// tables). The translations are forgotten again afterwards, as at start.
class FirstReadOfTheBuiltInsInEnglish : public ::testing::Environment {
 public:
  // The order matters: the tables must be registered and the locale chosen before the first read,
  // and the reset may come only after it.
  void SetUp() override {
    Translation::ensureRegistered();
    Translations::instance().setLocale(kLocaleEnUs);
    // Called for its side effect; the returned list is not needed here.
    Library::builtIns();
    Translations::instance().reset();
  }
};
// Initialising this variable registers the environment before main runs the tests. GoogleTest
// takes ownership of the object, so it is not deleted here.
[[maybe_unused]] ::testing::Environment* const firstRead =
    ::testing::AddGlobalTestEnvironment(new FirstReadOfTheBuiltInsInEnglish);

class BlueprintTemplateLibraryTest : public test::CatalogLocaleTest {};

TEST_F(BlueprintTemplateLibraryTest, BuiltInsAreTheFiveTemplatesInLibraryOrder) {
  const std::vector<BlueprintTemplate>& list = Library::builtIns();
  // An assertion, not an expectation, because the loop below indexes the two arrays of five with
  // the size of this list.
  ASSERT_EQ(list.size(), 5u);
  const char* const ids[] = {"tpl_demo_grid_trading", "tpl_simple_trend_trading", "tpl_demo_martingale",
                             "tpl_range_oscillation_trading", "tpl_breakout_trading"};
  const char* const keys[] = {"demo_grid_trading", "simple_trend_trading", "demo_martingale",
                              "range_oscillation_trading", "breakout_trading"};
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].id, ids[i]);
    // For i = 0 this gives "blueprint_template_demo_grid_trading", to which "_name" and "_desc"
    // are added for the two lookups.
    const QString key = QStringLiteral("blueprint_template_%1").arg(keys[i]);
    // In English, the language of the first read.
    EXPECT_EQ(list[i].name, localeUsEn().value(key + "_name"));
    EXPECT_EQ(list[i].description, localeUsEn().value(key + "_desc"));
    // Stops the test before an empty build function would be called on the next line.
    ASSERT_TRUE(list[i].build);
    EXPECT_EQ(list[i].build()->metadata().value("template"), Value(list[i].id));
  }
}

TEST_F(BlueprintTemplateLibraryTest, BuiltInsKeepTheTextsOfTheirFirstRead) {
  const std::vector<BlueprintTemplate>& first = Library::builtIns();
  // A copy taken before the language changes. Comparing through the reference afterwards would
  // compare the list with itself.
  const QString name = first.front().name;
  useLocale(kLocaleZhCn);
  const std::vector<BlueprintTemplate>& again = Library::builtIns();
  // The same address means that the second call returned the very same list and did not make one
  // for the new language.
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(again.front().name, name);
}

// The document is built anew after each switch, so a name looked up in the translations at build
// time would differ in one of the two checks.
TEST_F(BlueprintTemplateLibraryTest, TemplateDocumentNamesAreTheSameInEveryLanguage) {
  for (const test::BuiltInTemplateCase& c : test::kBuiltInTemplateCases) {
    useLocale(kLocaleEnUs);
    EXPECT_EQ(test::buildTemplate(c.templateId)->name(), QString::fromUtf8(c.documentName));
    useLocale(kLocaleZhCn);
    EXPECT_EQ(test::buildTemplate(c.templateId)->name(), QString::fromUtf8(c.documentName));
  }
}

// Near misses must not match: a leading space, a trailing space and upper case each yield no
// version. "blank" yields none either, although blank documents carry it as their template key.
TEST_F(BlueprintTemplateLibraryTest, BuiltInVersionOfMatchesIdentifiersExactly) {
  const std::pair<const char*, std::optional<qint64>> cases[] = {
      {"tpl_demo_grid_trading", 2026052302},
      {"tpl_simple_trend_trading", 2026052305},
      {"tpl_demo_martingale", 2026052302},
      {"tpl_range_oscillation_trading", 2026052303},
      {"tpl_breakout_trading", 2026052301},
      {"blank", std::nullopt},
      {"", std::nullopt},
      {" tpl_demo_grid_trading", std::nullopt},
      {"tpl_demo_grid_trading ", std::nullopt},
      {"TPL_DEMO_GRID_TRADING", std::nullopt},
  };
  // The quotes make the empty identifier and the surrounding spaces visible in a failure message.
  for (const auto& [id, version] : cases) EXPECT_EQ(Library::builtInVersionOf(id), version) << '"' << id << '"';
}

TEST_F(BlueprintTemplateLibraryTest, BlankBlueprintIsOneOnBarNodeWithTheDefaultMetadata) {
  const qint64 t = freshClockMs();
  ScopedManualTime time(t);
  // Rounding would turn 999 microseconds into t + 1; the id and time expected below show that the
  // fraction is dropped.
  time->advanceUs(999);  // still the same millisecond
  const BlueprintDocumentPtr blank = Library::buildBlank();
  // Holds only while t lies after the previous build in the process; otherwise the library would
  // move the time forward and the id with it.
  EXPECT_EQ(blank->id(), QStringLiteral("bp_%1").arg(t));
  EXPECT_EQ(blank->updatedAtMs(), t);
  EXPECT_EQ(blank->name(), "New Blueprint");
  EXPECT_EQ(blank->version(), "0.1.0");
  ASSERT_EQ(blank->nodes().size(), 1u);
  const BlueprintNodePtr& node = blank->nodes().front();
  EXPECT_EQ(node->id(), "node_onbar");
  EXPECT_EQ(node->schemaId(), "event.on_bar");
  EXPECT_EQ(node->position(), QPointF(80.0, 120.0));
  EXPECT_EQ(node->note(), "");
  // The blank document sets a timeframe on its node explicitly and does not leave the parameters
  // empty.
  EXPECT_EQ(node->params(), Value::object({{"timeframe", "1m"}}));
  EXPECT_TRUE(blank->connections().empty());
  EXPECT_EQ(blank->metadata(), Value::object({{"template", "blank"},
                                              {"templateVersion", 1},
                                              {"runtimeMode", "paper"},
                                              {"author", ""},
                                              {"description", ""}}));
  EXPECT_EQ(blank->entryGraphId(), "graph_main");

  // Unlike the template documents, the blank one takes its name from the language current at the
  // time of the build.
  useLocale(kLocaleZhCn);
  EXPECT_EQ(Library::buildBlank()->name(), "新建蓝图");
}

TEST_F(BlueprintTemplateLibraryTest, TemplateMetadataStartsWithTheDefaultKeysRewrittenInPlace) {
  const Value md = test::buildTemplate("tpl_breakout_trading")->metadata();
  // Only the first five keys are compared; the template's own keys follow them. A value that was
  // removed and added again, not replaced, would move its key behind these.
  EXPECT_EQ(keysOf(md).mid(0, 5), QStringList({"template", "templateVersion", "runtimeMode", "author", "description"}));
  EXPECT_EQ(md.value("templateVersion"), Value(qint64(2026052301)));
  // A blank document has "paper" here, so this shows that the default was really overwritten.
  EXPECT_EQ(md.value("runtimeMode"), Value("backtest"));
}

// Two builds within one millisecond must not share the document id, nor may
// a build after the clock stepped back reuse an earlier one.
TEST_F(BlueprintTemplateLibraryTest, BuildsWithinOneMillisecondGetDistinctIds) {
  const qint64 t = freshClockMs();
  ScopedManualTime time(t);
  const BlueprintDocumentPtr first = test::buildTemplate("tpl_demo_grid_trading");
  const BlueprintDocumentPtr second = test::buildTemplate("tpl_demo_grid_trading");
  // The blank document is part of the same sequence as the templates: after t and t + 1 it gets t
  // + 2.
  const BlueprintDocumentPtr blank = Library::buildBlank();
  EXPECT_EQ(first->id(), QStringLiteral("bp_%1").arg(t));
  EXPECT_EQ(second->id(), QStringLiteral("bp_%1").arg(t + 1));
  EXPECT_EQ(blank->id(), QStringLiteral("bp_%1").arg(t + 2));
  // The bumped time goes into both fields, so the id can still be derived from the update time.
  for (const BlueprintDocumentPtr& d : {first, second, blank}) {
    EXPECT_EQ(d->id(), QStringLiteral("bp_%1").arg(d->updatedAtMs()));
  }

  time->advance(10);  // the clock has moved past the bumped times
  // The last build used t + 2, and t + 10 is already later, so the clock value is taken without a
  // bump.
  EXPECT_EQ(Library::buildBlank()->id(), QStringLiteral("bp_%1").arg(t + 10));
  {
    // A nested manual clock five seconds back. The last build used t + 10, so the next one gets t
    // + 11 and not t - 5'000.
    ScopedManualTime earlier(t - 5'000);
    EXPECT_EQ(Library::buildBlank()->id(), QStringLiteral("bp_%1").arg(t + 11));
  }
}

TEST_F(BlueprintTemplateLibraryTest, EveryBuildYieldsTheSameGraphAndMetadata) {
  for (const test::BuiltInTemplateCase& c : test::kBuiltInTemplateCases) {
    const BlueprintDocumentPtr a = test::buildTemplate(c.templateId);
    const BlueprintDocumentPtr b = test::buildTemplate(c.templateId);
    // The ids must differ, so whole documents can't be compared; nodes, connections and metadata
    // are compared one by one instead.
    EXPECT_NE(a->id(), b->id());
    EXPECT_EQ(jsonOfNodes(*a), jsonOfNodes(*b)) << c.templateId;
    EXPECT_EQ(jsonOfConnections(*a), jsonOfConnections(*b)) << c.templateId;
    EXPECT_EQ(a->metadata(), b->metadata()) << c.templateId;
    // Equal content, but not one shared map: each build has to hold metadata of its own.
    EXPECT_FALSE(a->metadata().sameRef(b->metadata()));
  }
}

// Event and data wires are mixed on purpose: with a counter for each kind, the data wire would be
// e_1 and not e_2.
TEST(TemplateGraphBuilderTest, NumbersDataAndEventWiresInOneSequence) {
  detail::TemplateGraphBuilder b;
  b.addNode("a", "event.on_bar", {1.0, 2.0}, "first");
  b.addNode("b", "indicator.ema", {3.0, 4.0}, "", Value::object({{"period", 21}, {"weight", 2.0}}));
  // Takes no target port; the builder fills in "eventIn", as the expected list shows.
  b.connectEvent("a", "out", "b");
  b.connectData("a", "x", "b", "series");
  b.connectEvent("b", "eventOut", "later");  // names are not checked

  ASSERT_EQ(b.nodes().size(), 2u);
  // Parameters left out of the call become an empty map, not a null value, so readers can iterate
  // them without a check.
  EXPECT_TRUE(b.nodes()[0]->params().isMap());
  EXPECT_EQ(b.nodes()[0]->params().size(), 0);
  EXPECT_EQ(b.nodes()[0]->note(), "first");
  EXPECT_EQ(b.nodes()[1]->params(), Value::object({{"period", 21}, {"weight", 2.0}}));
  EXPECT_EQ(b.nodes()[1]->position(), QPointF(3.0, 4.0));

  ASSERT_EQ(b.connections().size(), 3u);
  // Event wires are written with the target port the builder adds. The last one ends at "later",
  // which was never added as a node.
  const BlueprintConnection expected[] = {{"e_1", "a", "out", "b", "eventIn", BlueprintFlowKind::event},
                                          {"e_2", "a", "x", "b", "series", BlueprintFlowKind::data},
                                          {"e_3", "b", "eventOut", "later", "eventIn", BlueprintFlowKind::event}};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(b.connections()[i].toJson(), expected[i].toJson());
}

// Both halves matter: the first entry has bounds and the second has none, which shows that absent
// bounds leave no key behind.
TEST(TemplateGraphBuilderTest, ParameterEntryKeepsItsKeyOrderAndOnlyTheBoundsGiven) {
  const Value bounded = detail::gridTemplateParameter({.nodeId = "n",
                                                       .nodeName = "Get OHLCV",
                                                       .nodeSchemaId = "market.get_ohlcv",
                                                       .paramKey = "limit",
                                                       .label = "Bars",
                                                       .type = "integer",
                                                       .value = 240,
                                                       .description = "help",
                                                       .min = Value(20),
                                                       .max = Value(2000)});
  // The one value given fills both "value" and "defaultValue", and the id joins node and parameter
  // as "n::limit". "options" is present even when empty, and the four node fields appear both
  // inside "mapping" and at the top level.
  EXPECT_EQ(bounded, Value::object({{"id", "n::limit"},
                                    {"label", "Bars"},
                                    {"type", "integer"},
                                    {"value", 240},
                                    {"defaultValue", 240},
                                    {"description", "help"},
                                    {"options", Value::list()},
                                    {"min", 20},
                                    {"max", 2000},
                                    {"mapping", Value::object({{"nodeId", "n"},
                                                               {"nodeSchemaId", "market.get_ohlcv"},
                                                               {"nodeName", "Get OHLCV"},
                                                               {"paramKey", "limit"}})},
                                    {"nodeId", "n"},
                                    {"nodeSchemaId", "market.get_ohlcv"},
                                    {"nodeName", "Get OHLCV"},
                                    {"paramKey", "limit"}}));

  // Schema id, node name, label and description are left out here; their keys are still written,
  // while "min" and "max" are not.
  const Value select = detail::gridTemplateParameter(
      {.nodeId = "e", .paramKey = "orderType", .type = "select", .value = "market", .options = {"market", "limit"}});
  EXPECT_EQ(keysOf(select), QStringList({"id", "label", "type", "value", "defaultValue", "description", "options",
                                         "mapping", "nodeId", "nodeSchemaId", "nodeName", "paramKey"}));
  EXPECT_EQ(select.value("options"), Value(ValueList{"market", "limit"}));
}

}  // namespace
}  // namespace kw
