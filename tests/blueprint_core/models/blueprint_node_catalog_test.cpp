/*
 * Checks the node catalog: which schemas it lists and in what order, how they are found by id, and
 * how the list follows the translation look-up in force. The catalog builds its list on the first
 * read and keeps it until the locale key changes, so many tests compare pointers to tell a kept
 * list from a rebuilt one. Static node types share the schema in the list, while dynamic ones get
 * a new schema per call. The catalog tests change the process-wide Translations object and start
 * from the English locale of their fixture.
 */
#include "blueprint_core/models/blueprint_node_catalog.h"

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/catalog_test_locale.h"

#include <gtest/gtest.h>

#include <QSet>

#include <map>
#include <set>
#include <thread>

namespace kw {
namespace {

using test::CatalogLocaleTest;

// GoogleTest makes a new fixture object for each test, so each one starts with a catalog that has
// not built its list yet.
class BlueprintNodeCatalogTest : public CatalogLocaleTest {
 protected:
  BlueprintNodeCatalog catalog;
};

// Both parts are trimmed and put in lower case, so " EN " with " us " shares the key "en-us". The
// hyphen stays when there is no country, which keeps "en-" apart from "en-us".
TEST_F(BlueprintNodeCatalogTest, LocaleCacheKeyIsLanguageHyphenCountry) {
  struct Case {
    Locale locale;
    const char* key;
  };
  const Case cases[] = {
      {kLocaleEnUs, "en-us"},
      {kLocaleZhCn, "zh-cn"},
      {Locale{"en", ""}, "en-"},
      {Locale{" EN ", " us "}, "en-us"},
      {Locale{"zh", "TW"}, "zh-tw"},
  };
  for (const Case& c : cases) {
    Translations::instance().setLocale(c.locale);
    EXPECT_EQ(BlueprintNodeCatalog::resolveLocaleCacheKey(), c.key) << c.key;
  }
  // Without a current locale the device's is taken; it always has the hyphen.
  Translations::instance().clearLocale();
  // The device's locale differs between machines, so the hyphen is all that can be expected of it.
  EXPECT_TRUE(BlueprintNodeCatalog::resolveLocaleCacheKey().contains(u'-'));
}

TEST_F(BlueprintNodeCatalogTest, BuildsOnFirstReadAndKeepsTheListPerLocale) {
  // An empty key means that no list has been built; constructing the catalog does not build one.
  EXPECT_EQ(catalog.localeCacheKey(), "");
  const auto english = catalog.schemas();
  EXPECT_EQ(catalog.localeCacheKey(), "en-us");
  EXPECT_EQ(catalog.schemas(), english);  // the very same list object

  // The language is still English, but the key changes from "en-us" to "en-", and the key is what
  // decides on a rebuild.
  useLocale(Locale{"en", ""});
  const auto noCountry = catalog.schemas();
  EXPECT_EQ(catalog.localeCacheKey(), "en-");
  EXPECT_NE(noCountry, english);
  EXPECT_EQ(catalog.schemas(), noCountry);
}

TEST_F(BlueprintNodeCatalogTest, LanguageSwitchBuildsANewTranslatedList) {
  const auto english = catalog.schemas();
  // Held across the switch of language, to show at the end that a rebuild leaves old schemas as
  // they were.
  const BlueprintNodeSchemaPtr onBar = catalog.schemaById("event.on_bar");
  ASSERT_TRUE(onBar);
  EXPECT_EQ(onBar->description,
            "Triggers on the specified timeframe, recommended as the default trigger source");

  useLocale(kLocaleZhCn);
  const auto chinese = catalog.schemas();
  EXPECT_NE(chinese, english);
  EXPECT_EQ(catalog.localeCacheKey(), "zh-cn");
  // An ASSERT, because the loop uses one index for both lists.
  ASSERT_EQ(chinese->size(), english->size());
  for (std::size_t i = 0; i < chinese->size(); ++i) {
    const BlueprintNodeSchema& zh = *chinese->at(i);
    const BlueprintNodeSchema& en = *english->at(i);
    EXPECT_EQ(zh.id, en.id);
    // Titles do not change with the language; descriptions and port labels do, as checked further
    // down.
    EXPECT_EQ(zh.title, en.title);
    // Keys, types, limits and options must match too, so that a node set up in one language stays
    // valid in the other.
    ASSERT_EQ(zh.params.size(), en.params.size());
    for (std::size_t p = 0; p < zh.params.size(); ++p) {
      EXPECT_EQ(zh.params[p]->key, en.params[p]->key);
      EXPECT_EQ(zh.params[p]->type, en.params[p]->type);
      EXPECT_EQ(zh.params[p]->min, en.params[p]->min);
      EXPECT_EQ(zh.params[p]->max, en.params[p]->max);
      EXPECT_EQ(zh.params[p]->options, en.params[p]->options);
    }
  }
  const BlueprintNodeSchemaPtr zhOnBar = catalog.schemaById("event.on_bar");
  EXPECT_EQ(zhOnBar->title, "OnBar");
  EXPECT_EQ(zhOnBar->description, "按指定周期触发，推荐作为默认触发源");
  EXPECT_EQ(zhOnBar->outputs.at(0)->label, "触发");
  EXPECT_EQ(catalog.schemaById("chart.color")->title, "Color");
  // Whoever still holds the old list keeps its texts.
  EXPECT_EQ(onBar->outputs.at(0)->label, "Trigger");
}

TEST_F(BlueprintNodeCatalogTest, SchemaByIdComparesIdsExactly) {
  const auto list = catalog.schemas();
  // Guards at(17) below, which needs at least 18 entries.
  ASSERT_GE(list->size(), 18u);
  // The look-up hands out the schema object of the list itself, not a copy. Case and blanks in the
  // id count.
  EXPECT_EQ(catalog.schemaById("chart.color"), list->at(17));
  EXPECT_EQ(catalog.schemaById("event.on_start"), list->at(0));
  EXPECT_EQ(catalog.schemaById("Chart.Color"), nullptr);
  EXPECT_EQ(catalog.schemaById(" chart.color"), nullptr);
  EXPECT_EQ(catalog.schemaById(""), nullptr);
}

// What schemaById answers, by a scan of the list in catalog order.
BlueprintNodeSchemaPtr scanForId(const BlueprintNodeSchemaList& list, const QString& id) {
  for (const auto& schema : list)
    if (schema->id == id) return schema;
  return nullptr;
}

// Every id of the list, and ids it lacks, answer as the scan does, with the
// texts a list built afresh under the current look-up has.
void expectIndexAgreesWithScan(BlueprintNodeCatalog& catalog, const char* step) {
  // Adds the step to each failure message in this function, as the same checks run for many steps.
  SCOPED_TRACE(step);
  const auto list = catalog.schemas();
  // buildSchemas() does not go through the catalog object, so its texts show what the current
  // look-up gives. A stale list in the catalog would differ from it.
  const BlueprintNodeSchemaList fresh = BlueprintNodeCatalog::buildSchemas();
  ASSERT_EQ(list->size(), fresh.size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const QString& id = list->at(i)->id;
    const BlueprintNodeSchemaPtr found = catalog.schemaById(id);
    EXPECT_EQ(found, scanForId(*list, id)) << id.toStdString();
    // Stops here on a null schema, since the next lines read through the pointer.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, fresh[i]->title) << id.toStdString();
    EXPECT_EQ(found->description, fresh[i]->description) << id.toStdString();
  }
  // Near misses of a real id: an unknown name, other capitals, a trailing blank and the empty
  // string.
  for (const char* missing : {"order.no_such_node", "Order.Cancel_Order", "order.cancel_order ", ""})
    EXPECT_EQ(catalog.schemaById(missing), nullptr) << missing;
  // After the reads above, the stored key must be the one the current locale resolves to.
  EXPECT_EQ(catalog.localeCacheKey(), BlueprintNodeCatalog::resolveLocaleCacheKey());
}

// Runs one catalog through a chain of changes, so the order of the steps matters: newList is
// judged against the list left by the step before.
TEST_F(BlueprintNodeCatalogTest, SchemaByIdFollowsEveryChangeOfTheLookUp) {
  struct Step {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; they act on the
    // process-wide translations.
    void (*change)();
    bool newList;  // whether the catalog holds another list after the change
  };
  // A rebuild is due when the key changes. Setting a fallback or the same locale again leaves the
  // key alone and must keep the list, while "en-us", "zh-cn" and "en-" follow one another as
  // different keys.
  const Step steps[] = {
      {"english", [] {}, true},
      {"a fallback of another language keeps the key", [] { Translations::instance().setFallbackLocale(kLocaleZhCn); },
       false},
      {"chinese", [] { useLocale(kLocaleZhCn); }, true},
      {"english without a country",
       [] {
         useLocale(Locale{"en", ""});
       },
       true},
      {"the same locale set again",
       [] {
         useLocale(Locale{"en", ""});
       },
       false},
      {"only the chinese table", [] { useOnlyTableOf(kLocaleZhCn, localeZhCn()); }, true},
      {"back to english", [] { useLocale(kLocaleEnUs); }, true},
  };
  // Starts as null, so the first step counts as a new list although it changes nothing.
  BlueprintNodeCatalog::SchemaListPtr before;
  for (const Step& step : steps) {
    step.change();
    expectIndexAgreesWithScan(catalog, step.name);
    // Compares the list pointers. The helper has already read the catalog, so any rebuild has
    // happened by now.
    EXPECT_EQ(catalog.schemas() != before, step.newList) << step.name;
    before = catalog.schemas();
  }
  // Another look-up on this thread, then the process-wide one again.
  {
    // The scope object puts its own look-up in force for this thread until the closing brace. The
    // catalog has to notice both its start and its end, though the process-wide locale stays
    // English throughout.
    const ThreadTranslationsScope worker(kLocaleZhCn, kLocaleEnUs);
    expectIndexAgreesWithScan(catalog, "a thread's own chinese look-up");
    EXPECT_EQ(catalog.localeCacheKey(), "zh-cn");
  }
  expectIndexAgreesWithScan(catalog, "the process-wide english look-up again");
  EXPECT_EQ(catalog.localeCacheKey(), "en-us");
  // With no locale the device's decides.
  Translations::instance().clearLocale();
  // No fixed key can be expected here; the helper compares with what resolveLocaleCacheKey() gives
  // on this machine.
  expectIndexAgreesWithScan(catalog, "the device's locale");
}

TEST_F(BlueprintNodeCatalogTest, SchemaForNodeGivesTheCatalogSchemaOfStaticTypes) {
  const auto onBar = BlueprintNodeInstance::create("n1", "event.on_bar", {});
  // A static type needs nothing from the node but its schema id, so the answer is the shared
  // object of the list.
  EXPECT_EQ(catalog.schemaForNode(*onBar), catalog.schemaById("event.on_bar"));
  const auto unknown = BlueprintNodeInstance::create("n2", "event.no_such_node", {});
  EXPECT_EQ(catalog.schemaForNode(*unknown), nullptr);
  // Dynamic types get a new schema on every call.
  const auto table = BlueprintNodeInstance::create("n3", "chart.tables", {});
  const BlueprintNodeSchemaPtr first = catalog.schemaForNode(*table);
  ASSERT_TRUE(first);
  EXPECT_NE(first, catalog.schemaById("chart.tables"));
  // The first schema is still held during this call, so a different pointer really means a second
  // object.
  EXPECT_NE(catalog.schemaForNode(*table), first);
}

TEST_F(BlueprintNodeCatalogTest, PortLookUpByExactKey) {
  const BlueprintNodeSchemaPtr timer = catalog.schemaById("event.on_timer");
  ASSERT_TRUE(timer);
  const BlueprintPortSchemaPtr interval = timer->inputByKey("intervalSec");
  ASSERT_TRUE(interval);
  // The look-up by key returns the port object of the schema, found here at index 1.
  EXPECT_EQ(interval, timer->inputs.at(1));
  EXPECT_EQ(interval->valueType, BlueprintValueType::integer);
  EXPECT_EQ(timer->outputByKey("out"), timer->outputs.at(0));
  // Inputs and outputs are searched apart: "out" exists as an output and is still not found among
  // the inputs.
  EXPECT_EQ(timer->inputByKey("out"), nullptr);
  EXPECT_EQ(timer->outputByKey("intervalSec"), nullptr);
  EXPECT_EQ(timer->inputByKey("IntervalSec"), nullptr);
  EXPECT_EQ(timer->inputByKey("missing"), nullptr);
}

TEST_F(BlueprintNodeCatalogTest, NoPortOrParameterIsSharedBetweenSchemas) {
  // Collects the addresses of all ports and parameters. insert() reports false in second for an
  // address already present, which is how a shared object shows up.
  std::set<const void*> seen;
  for (const auto& schema : *catalog.schemas()) {
    for (const auto& port : schema->inputs) EXPECT_TRUE(seen.insert(port.get()).second) << schema->id.toStdString();
    for (const auto& port : schema->outputs) EXPECT_TRUE(seen.insert(port.get()).second) << schema->id.toStdString();
    for (const auto& param : schema->params) EXPECT_TRUE(seen.insert(param.get()).second) << schema->id.toStdString();
  }
}

TEST_F(BlueprintNodeCatalogTest, IdsAreUniqueAndPortKeysUniquePerSide) {
  QSet<QString> ids;
  for (const auto& schema : *catalog.schemas()) {
    EXPECT_FALSE(ids.contains(schema->id)) << schema->id.toStdString();
    ids.insert(schema->id);
    // Goes over pointers to the two lists, so that neither is copied.
    for (const auto* ports : {&schema->inputs, &schema->outputs}) {
      // A new set for each side: an input and an output of one schema may have the same key, two
      // inputs may not.
      QSet<QString> keys;
      for (const auto& port : *ports) {
        EXPECT_FALSE(keys.contains(port->key)) << schema->id.toStdString() << " " << port->key.toStdString();
        keys.insert(port->key);
      }
    }
  }
}

TEST_F(BlueprintNodeCatalogTest, InstanceIsOnePerThread) {
  BlueprintNodeCatalog* mine = &BlueprintNodeCatalog::instance();
  EXPECT_EQ(&BlueprintNodeCatalog::instance(), mine);
  // Held to the end, to show that the worker's build does not replace this thread's list.
  const auto myList = mine->schemas();

  BlueprintNodeCatalog* theirs = nullptr;
  BlueprintNodeCatalog::SchemaListPtr theirList;
  std::thread worker([&] {
    theirs = &BlueprintNodeCatalog::instance();
    theirList = theirs->schemas();
  });
  // The join comes before the reads below, because the worker writes both variables without a
  // lock.
  worker.join();
  // After the join, the other catalog's address is compared but not followed; the checks use the
  // list pointer the worker handed over.
  EXPECT_NE(theirs, mine);
  ASSERT_TRUE(theirList);
  EXPECT_NE(theirList, myList);
  EXPECT_EQ(theirList->size(), myList->size());
  EXPECT_EQ(mine->schemas(), myList);
}

// The parameter key is trimmed and compared without regard to case, and so is a known value: "
// LIMIT  " gives "Limit". An unknown value is trimmed but keeps its case, as "stop" and " Stop "
// show. "limit" is known for orderType and not for qtyMode, and a blank value gives an empty text.
TEST(BlueprintSelectOptionLabelTest, DisplayTexts) {
  struct Case {
    const char* paramKey;
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {"orderType", "  LIMIT  ", "Limit"},
      {"orderType", "market", "Market"},
      {"orderType", "stop", "stop"},
      {"ordertype", " Stop ", "Stop"},
      {"qtyMode", "percent", "Percent"},
      {"QTYMODE", "percent", "Percent"},
      {" qtymode ", "FIXED", "Fixed"},
      {"qtyMode", "quantity", "Quantity"},
      {"qtyMode", "all", "All"},
      {"qtyMode", "limit", "limit"},
      {"mode", "percent", "percent"},
      {"orderType", "   ", ""},
  };
  for (const Case& c : cases) {
    // Just the key is filled in; the label must not depend on the rest of the schema.
    BlueprintParamSchema param;
    param.key = c.paramKey;
    EXPECT_EQ(formatBlueprintSelectOptionLabel(c.value, param), c.shown) << c.paramKey << " " << c.value;
  }
}

// Every text of the catalog, with the schemas of the dynamic node types at
// their largest, so that every per-instance key is looked up too.
QStringList catalogTexts(BlueprintNodeCatalog& catalog) {
  QStringList texts;
  // Titles are left out. Default values that are strings are taken along, as they are texts a user
  // may see.
  auto add = [&](const BlueprintNodeSchema& s) {
    texts << s.description;
    for (const auto& port : s.inputs) texts << port->label;
    for (const auto& port : s.outputs) texts << port->label;
    for (const auto& param : s.params) {
      texts << param->label << param->description;
      if (param->defaultValue.isString()) texts << param->defaultValue.stringRef();
    }
  };
  for (const auto& schema : *catalog.schemas()) {
    add(*schema);
    const Value params = Value::object({{"variableCount", 32}, {"itemCount", 12}});
    // Dynamic types are added a second time with the sizes set, on top of their plain catalog
    // entry, since larger sizes bring more labels to look up.
    if (BlueprintNodeCatalog::isDynamicExpressionNode(schema->id) || BlueprintNodeCatalog::isChartTablesNode(schema->id)) {
      add(*catalog.schemaFor(schema->id, params));
    }
  }
  return texts;
}

TEST_F(BlueprintNodeCatalogTest, EveryLabelAndDescriptionKeyIsInBothTables) {
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    // With a single table loaded, a gap in it cannot be filled from the other language. The switch
    // also makes the catalog build its list anew for the next read.
    useOnlyTableOf(locale, locale == kLocaleEnUs ? localeUsEn() : localeZhCn());
    const QStringList texts = catalogTexts(catalog);
    // Without a lower bound an empty list of texts would pass the loop below unchecked.
    EXPECT_GT(texts.size(), 200);
    for (const QString& text : texts) {
      // A key without an entry shows up as the text itself, so a text that begins with a key
      // prefix marks a missing translation.
      EXPECT_FALSE(text.startsWith(u"node_")) << locale.id().toStdString() << ": " << text.toStdString();
      EXPECT_FALSE(text.startsWith(u"blueprint_")) << locale.id().toStdString() << ": " << text.toStdString();
    }
  }
}

// Holds only once every family table is written.
TEST_F(BlueprintNodeCatalogTest, HoldsThe131SchemasInCatalogOrder) {
  // The order is part of the check: a new schema has to be entered at its place, and the two
  // counts of 131 below raised with it.
  const char* const expected[] = {
      "event.on_start",
      "event.on_stop",
      "event.on_bar",
      "event.on_bar_open",
      "event.on_bar_close",
      "event.on_tick",
      "event.on_timer",
      "event.on_order_update",
      "event.on_trade_transaction",
      "event.on_position_update",
      "market.symbol_selector",
      "market.get_ohlcv",
      "market.last_price",
      "market.bid_ask",
      "market.mark_price",
      "market.account_snapshot",
      "market.position_state",
      "chart.color",
      "chart.background",
      "chart.bar_color",
      "chart.plots",
      "strategy.plot_trend_line",
      "chart.fill",
      "chart.hline",
      "chart.levels",
      "chart.line",
      "chart.box",
      "chart.tables",
      "chart.text",
      "chart.shapes",
      "chart.plotchar",
      "chart.entry_plot",
      "chart.exit_plot",
      "indicator.sma",
      "indicator.ema",
      "indicator.kama",
      "indicator.rsi",
      "indicator.atr",
      "indicator.atr_median",
      "indicator.bb",
      "indicator.macd",
      "indicator.donchian",
      "indicator.adx",
      "indicator.chop",
      "indicator.vwap",
      "indicator.stoch",
      "indicator.stoch_rsi",
      "indicator.highest",
      "indicator.lowest",
      "indicator.ichimoku",
      "indicator.supertrend",
      "indicator.fibonacci",
      "indicator.cci",
      "indicator.williams_r",
      "indicator.parabolic_sar",
      "indicator.obv",
      "indicator.mfi",
      "indicator.volume",
      "indicator.keltner",
      "indicator.roc",
      "indicator.momentum",
      "indicator.smoothed_momentum",
      "indicator.wavetrend",
      "indicator.aroon",
      "indicator.cmf",
      "indicator.pivot_points",
      "logic.compare",
      "logic.boolean_and",
      "logic.boolean_or",
      "logic.boolean_not",
      "logic.cross_over",
      "logic.cross_under",
      "signal.enter_range",
      "signal.leave_range",
      "signal.breakout",
      "signal.breakdown",
      "strategy.date_range_filter",
      "strategy.cross_signal",
      "strategy.trend_state",
      "logic.edge_trigger",
      "logic.if_else",
      "bool.expression",
      "logic.bool_expr",
      "logic.ternary",
      "logic.select_value",
      "logic.gate",
      "logic.once_per_bar",
      "risk.max_order_rate",
      "risk.kill_switch",
      "risk.order_validation",
      "risk.max_position_size",
      "risk.cooldown_after_loss",
      "risk.stop_take_rule",
      "strategy.atr_stop_block",
      "strategy.entry",
      "strategy.cancel",
      "strategy.close",
      "strategy.cancel_all",
      "strategy.close_all",
      "strategy.exit",
      "strategy.entry_block",
      "strategy.exit_block",
      "order.place_market",
      "order.place_limit",
      "order.cancel_order",
      "order.close_position",
      "order.set_tpsl",
      "state.var_set",
      "state.var_get",
      "state.counter",
      "state.persistent_set",
      "state.persistent_get",
      "state.rolling_window",
      "state.last_signal",
      "state.overbought",
      "state.oversold",
      "state.midline",
      "math.expression",
      "tool.number_expr",
      "tool.cast_number",
      "tool.cast_integer",
      "tool.cast_bool",
      "tool.clamp",
      "tool.normalize",
      "tool.add",
      "tool.sub",
      "tool.mul",
      "tool.div",
      "tool.map_symbol",
      "tool.tag",
      "tool.round",
  };
  // Catches a slip in the table above at compile time, before the catalog is compared with it.
  static_assert(std::size(expected) == 131);
  const auto list = catalog.schemas();
  ASSERT_EQ(list->size(), 131u);
  // The message counts from 1, so "position 18" is index 17, "chart.color".
  for (std::size_t i = 0; i < 131; ++i) EXPECT_EQ(list->at(i)->id, expected[i]) << "position " << i + 1;

  std::map<BlueprintNodeCategory, int> counts;
  for (const auto& schema : *list) {
    ++counts[schema->category];
    // Compares two truth values, so it fails both for an event node without the flag and for
    // another node that has it. The risk flag below works the same way.
    EXPECT_EQ(schema->isEventSource, schema->category == BlueprintNodeCategory::event) << schema->id.toStdString();
    EXPECT_EQ(schema->isRiskNode, schema->category == BlueprintNodeCategory::risk) << schema->id.toStdString();
  }
  // The counts add up to 131. Maps are equal when keys and values both match, so a category
  // without any schema fails as well.
  const std::map<BlueprintNodeCategory, int> expectedCounts{
      {BlueprintNodeCategory::market, 7}, {BlueprintNodeCategory::indicator, 33},
      {BlueprintNodeCategory::chart, 16}, {BlueprintNodeCategory::signal, 8},
      {BlueprintNodeCategory::logic, 12}, {BlueprintNodeCategory::risk, 7},
      {BlueprintNodeCategory::order, 7},  {BlueprintNodeCategory::function, 6},
      {BlueprintNodeCategory::tool, 14},  {BlueprintNodeCategory::state, 11},
      {BlueprintNodeCategory::event, 10},
  };
  EXPECT_EQ(counts, expectedCounts);
  // The prefix of an id does not decide the category: index 78 is "strategy.trend_state", which
  // belongs to state and brings its count to 11, beside ten ids that begin with "state.".
  EXPECT_EQ(list->at(78)->category, BlueprintNodeCategory::state);
}

}  // namespace
}  // namespace kw
