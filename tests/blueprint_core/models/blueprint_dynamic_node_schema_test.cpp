/*
 * Checks the node schemas whose ports and parameters depend on the node's own params: expression
 * nodes with a variable number of inputs, and chart tables with a variable number of rows. The
 * first tests cover the static key helpers, which turn stored and possibly malformed values into a
 * cleaned, ordered key list. The fixture tests then resolve full schemas from those lists, either
 * from a hand-built catalog form or through a catalog. Labels are localised when a schema is
 * resolved, which is why the fixture builds on a locale test class.
 */
#include "blueprint_core/models/blueprint_node_catalog.h"

#include "blueprint_core/models/catalog/catalog_builder.h"
#include "blueprint_core/models/catalog_test_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::CatalogLocaleTest;
using Catalog = BlueprintNodeCatalog;

// Keeps the port order, so comparisons with the result check the order of the ports as well as
// their presence.
QStringList keysOf(const BlueprintPortSchemaList& ports) {
  QStringList keys;
  for (const auto& port : ports) keys << port->key;
  return keys;
}

QStringList keysOf(const BlueprintParamSchemaList& params) {
  QStringList keys;
  for (const auto& param : params) keys << param->key;
  return keys;
}

TEST(ExpressionVariableKeysTest, KeysAndIndices) {
  EXPECT_EQ(Catalog::expressionVariableKeyForIndex(0), "a");
  EXPECT_EQ(Catalog::expressionVariableKeyForIndex(25), "z");
  // Names after z carry the one-based position: index 26 is the 27th variable.
  EXPECT_EQ(Catalog::expressionVariableKeyForIndex(26), "v27");
  EXPECT_EQ(Catalog::expressionVariableKeyForIndex(31), "v32");

  struct Case {
    const char* key;
    std::optional<int> index;
  };
  // Keys are trimmed and matched in either case. The number after v only has to be positive: v99
  // gives 98 although counts stop at 32, and v1 gives 0, the same index as a. A bare v is the
  // letter with index 21, and names of two letters have no index.
  const Case cases[] = {
      {"a", 0},       {"z", 25},          {" C ", 2},   {"v27", 26},        {" V32 ", 31},
      {"v1", 0},      {"v99", 98},        {"v0", {}},   {"v", 21},          {"x1", {}},
      {"aa", {}},     {"", {}},           {"v-3", {}},  {"aliasB", {}},     {"1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Catalog::expressionVariableIndexForKey(c.key), c.index) << c.key;
}

TEST(ExpressionVariableKeysTest, KeysForCountAreClamped) {
  // A count of 0 is raised to 1, so an expression node keeps at least one input.
  EXPECT_EQ(Catalog::expressionVariableKeysForCount(0), QStringList{"a"});
  EXPECT_EQ(Catalog::expressionVariableKeysForCount(3), (QStringList{"a", "b", "c"}));
  QStringList all;
  for (char c = 'a'; c <= 'z'; ++c) all << QString(QChar(c));
  // Twenty-six letters and v27 to v32 make 32 keys, the limit to which 40 is lowered.
  for (int n = 27; n <= 32; ++n) all << "v" + QString::number(n);
  EXPECT_EQ(Catalog::expressionVariableKeysForCount(40), all);
}

TEST(ExpressionVariableKeysTest, CountFromAStoredValue) {
  struct Case {
    Value value;
    int count;
  };
  // Readable numbers are cut to integers and then clamped to 1..32, so 3.9 gives 3 and 0.4 gives 1
  // by way of 0. Text has to be a whole number, so "7.5" fails like "abc" and yields the fallback
  // of 8, as do null and a list.
  const Case cases[] = {
      {3, 3},     {3.9, 3},     {" 5 ", 5}, {0, 1},       {99, 32},      {-4, 1},
      {"abc", 8}, {Value(), 8}, {Value::list(), 8},       {"7.5", 8},    {0.4, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Catalog::resolveExpressionVariableCount(c.value), c.count) << c.value.debugString().toStdString();
  }
  // The second argument replaces the fallback of 8 for values that can't be read.
  EXPECT_EQ(Catalog::resolveExpressionVariableCount("abc", 1), 1);
  EXPECT_EQ(Catalog::defaultExpressionVariableCountForSchema("tool.number_expr"), 1);
  EXPECT_EQ(Catalog::defaultExpressionVariableCountForSchema("math.expression"), 8);
  EXPECT_EQ(Catalog::defaultExpressionVariableCountForSchema("bool.expression"), 8);
}

TEST(ExpressionVariableKeysTest, CleaningAStoredKeyList) {
  const QStringList expected{"c", "a", "v27"};
  // Duplicates are dropped after lowering the case, and the first occurrence sets the order. The
  // count of 4 plays no part once one key is valid; it doesn't pad the list.
  EXPECT_EQ(Catalog::resolveExpressionVariableKeys("c, A, c, v27, v1, x1, aliasB", 4), expected);
  EXPECT_EQ(Catalog::resolveExpressionVariableKeys(
                Value(ValueList{"c", " A ", "c", " V27 ", "v1", "x1", "aliasB", 5, Value()}), 4),
            expected);
  // Here v1 is rejected although it has an index, because the first 26 variables are stored only
  // as letters. Nothing valid remains, so the count builds the list.
  EXPECT_EQ(Catalog::resolveExpressionVariableKeys("v1, x1", 3), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(Catalog::resolveExpressionVariableKeys(Value(), 2), (QStringList{"a", "b"}));
  EXPECT_EQ(Catalog::resolveExpressionVariableKeys(Value::map(), 1), QStringList{"a"});
  // v33 lies past the limit of 32 and is dropped, while v32 is the last key allowed.
  EXPECT_EQ(Catalog::resolveExpressionVariableKeys("v33, v32", 1), QStringList{"v32"});
}

TEST(ExpressionVariableKeysTest, KeysOfANode) {
  struct Case {
    const char* schemaId;
    Value params;
    QStringList keys;
  };
  const QStringList eight{"a", "b", "c", "d", "e", "f", "g", "h"};
  // A usable key list wins over the count, and an unusable one falls back to it. A missing count
  // gives the schema's default, 8 or 1, but one that is present and unreadable, such as null or
  // "abc", gives 1.
  const Case cases[] = {
      {"math.expression", Value::map(), eight},
      {"bool.expression", Value::map(), eight},
      {"tool.number_expr", Value::map(), {"a"}},
      {"math.expression", Value::object({{"variableCount", 3}}), {"a", "b", "c"}},
      {"math.expression", Value::object({{"variableCount", Value()}}), {"a"}},
      {"math.expression", Value::object({{"variableCount", 3}, {"__variableKeys", "v1, q9"}}), {"a", "b", "c"}},
      {"math.expression", Value::object({{"variableCount", "abc"}, {"__variableKeys", "v1"}}), {"a"}},
      {"tool.number_expr", Value::object({{"__variableKeys", "b,d"}}), {"b", "d"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Catalog::resolveDynamicExpressionVariableKeys(c.params, c.schemaId), c.keys)
        << c.schemaId << " " << c.params.debugString().toStdString();
    // The count has to agree with the key list, even where that list came from __variableKeys
    // rather than from variableCount.
    EXPECT_EQ(Catalog::resolveDynamicExpressionVariableCount(c.params, c.schemaId), c.keys.size());
  }
}

TEST(ExpressionVariableKeysTest, AliasParameterKeys) {
  EXPECT_EQ(Catalog::expressionAliasParamKeyForInputKey("a"), "aliasA");
  // The key is trimmed and lowered first, then gets a capital initial, so " V27 " and "v27" share
  // one parameter.
  EXPECT_EQ(Catalog::expressionAliasParamKeyForInputKey(" V27 "), "aliasV27");
  EXPECT_EQ(Catalog::expressionAliasParamKeyForInputKey(""), "alias");

  struct Case {
    const char* key;
    bool alias;
  };
  // The prefix must be exactly alias, but the variable after it may be in either case. As with the
  // index lookup, V99 passes although it is above the limit, and V0 does not.
  const Case cases[] = {
      {"aliasB", true},  {"aliasb", true}, {"aliasV99", true}, {" aliasC ", true}, {"alias", false},
      {"aliasAB", false}, {"AliasB", false}, {"ALIASB", false}, {"aliasV0", false}, {"expression", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Catalog::isExpressionAliasParamKey(c.key), c.alias) << c.key;
}

TEST(ChartTableItemKeysTest, KeysAndIndices) {
  EXPECT_EQ(Catalog::chartTableInputKeyForIndex(0), "value1");
  EXPECT_EQ(Catalog::chartTableInputKeyForIndex(11), "value12");
  struct Case {
    const char* key;
    std::optional<int> index;
  };
  // Row numbers are one-based and stop at 12, so value0 and value13 have no index. Leading zeros,
  // outer spaces and case don't matter.
  const Case cases[] = {{"value1", 0},   {" Value12 ", 11}, {"value01", 0},  {"value0", {}},
                        {"value13", {}}, {"value", {}},     {"label1", {}},  {"value1x", {}}};
  for (const Case& c : cases) EXPECT_EQ(Catalog::chartTableInputIndexForKey(c.key), c.index) << c.key;

  EXPECT_EQ(Catalog::chartTableLabelParamKeyForInputKey("value3"), "label3");
  // An input key out of range yields the bare prefix, which isChartTableLabelParamKey rejects
  // below, so it can't be mistaken for a row's label.
  EXPECT_EQ(Catalog::chartTableLabelParamKeyForInputKey("value13"), "label");
  EXPECT_TRUE(Catalog::isChartTableLabelParamKey("label1"));
  // Unlike the alias prefix, this one is matched in either case.
  EXPECT_TRUE(Catalog::isChartTableLabelParamKey(" Label12 "));
  EXPECT_FALSE(Catalog::isChartTableLabelParamKey("label13"));
  EXPECT_FALSE(Catalog::isChartTableLabelParamKey("label0"));
  // Ordinary parameters that happen to begin with label must not be taken for row labels.
  EXPECT_FALSE(Catalog::isChartTableLabelParamKey("labelPosition"));
  EXPECT_FALSE(Catalog::isChartTableLabelParamKey("label"));
}

TEST(ChartTableItemKeysTest, RowsOfATable) {
  struct Case {
    Value params;
    QStringList keys;
  };
  // An explicit key list comes first, cleaned but in its stored order, then itemCount clamped to
  // 1..12. With neither, the highest label number in range sets the rows: label3 and label12 give
  // twelve, and label13 is ignored. A list with no valid key, such as "value0, value99", leaves
  // the choice to itemCount.
  const Case cases[] = {
      {Value::map(), {"value1"}},
      {Value::object({{"itemCount", 3}}), {"value1", "value2", "value3"}},
      {Value::object({{"itemCount", " 2 "}}), {"value1", "value2"}},
      {Value::object({{"itemCount", 0}}), {"value1"}},
      {Value::object({{"label3", "x"}, {"label12", "y"}, {"label13", "z"}}), Catalog::chartTableItemKeysForCount(12)},
      {Value::object({{"label2", "x"}}), {"value1", "value2"}},
      {Value::object({{"itemCount", 20}}), Catalog::chartTableItemKeysForCount(12)},
      {Value::object({{"__tableItemKeys", Value(ValueList{"value3", "value1", "value3", "value13"})}}),
       {"value3", "value1"}},
      {Value::object({{"itemCount", 2}, {"__tableItemKeys", "value0, value99"}}), {"value1", "value2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Catalog::resolveChartTableItemKeys(c.params), c.keys) << c.params.debugString().toStdString();
  }
  EXPECT_EQ(Catalog::chartTableItemKeysForCount(0), QStringList{"value1"});
}

// Builds small expression schemas by hand, so the tests that use them know exactly which objects
// the resolver could reuse and which it had to create.
class DynamicNodeSchemaTest : public CatalogLocaleTest {
 protected:
  // The catalog form of an expression node: one variable `a`.
  static BlueprintNodeSchemaPtr expressionCatalogForm(const QString& id) {
    CatalogBuilder b;
    // The form has one input and one alias, so further variables must be built by the resolver.
    // The precision parameter is there to show that it gets dropped.
    b.node(id, "Math Expression", BlueprintNodeCategory::tool, "node_tool_math_expression_desc")
        .expressionInputs(1)
        .dataOut("out", BlueprintValueType::number, "node_output_label")
        .param({.key = "expression",
                .type = BlueprintParamType::text,
                .defaultValue = "a + b - c",
                .label = "node_expression_label",
                .description = "node_tool_math_expression_detail_desc"})
        .expressionVariableCountParam(3)
        .expressionAliasParams(1)
        .param({.key = "precision", .type = BlueprintParamType::integer, .defaultValue = 2, .label = "x"});
    return b.take().at(0);
  }
};

TEST_F(DynamicNodeSchemaTest, ExpressionSchemaFollowsTheNode) {
  const BlueprintNodeSchemaPtr form = expressionCatalogForm("math.expression");
  const Value params = Value::object({{"variableCount", 3}, {"aliasA", "  price  "}, {"aliasB", ""}, {"aliasC", 5}});
  const BlueprintNodeSchemaPtr s = Catalog::resolveDynamicExpressionSchema(form, "math.expression", params);

  EXPECT_EQ(keysOf(s->inputs), (QStringList{"a", "b", "c"}));
  // An alias becomes the port label after trimming. An empty one leaves the key as the label, and
  // the number 5 is turned into text.
  EXPECT_EQ(s->inputs[0]->label, "price");
  EXPECT_EQ(s->inputs[1]->label, "b");
  EXPECT_EQ(s->inputs[2]->label, "5");
  for (const auto& port : s->inputs) {
    EXPECT_EQ(port->flowKind, BlueprintFlowKind::data);
    EXPECT_EQ(port->valueType, BlueprintValueType::any);
    EXPECT_FALSE(port->multi);
  }
  // Other parameters of the catalog form are dropped; its objects are reused.
  EXPECT_EQ(keysOf(s->params), (QStringList{"expression", "variableCount", "aliasA", "aliasB", "aliasC"}));
  // These compare pointers: parameters that already exist in the form are passed on as the same
  // objects, not rebuilt with equal content.
  EXPECT_EQ(s->params[0], form->params[0]);
  EXPECT_EQ(s->params[1], form->params[1]);
  EXPECT_EQ(s->params[1]->defaultValue, Value(3));
  EXPECT_EQ(s->params[2], form->params[2]);
  // The form only has aliasA, so aliasB is made here, with a label from the active locale and an
  // empty default.
  EXPECT_EQ(s->params[3]->label, "Alias for variable b");
  EXPECT_EQ(s->params[3]->type, BlueprintParamType::text);
  EXPECT_EQ(s->params[3]->defaultValue, Value(""));
  EXPECT_EQ(s->params[3]->description,
            "You can fill in variable names like m_base or time, and use them directly in expressions.");
  EXPECT_EQ(s->outputs, form->outputs);
  EXPECT_EQ(s->id, form->id);
  EXPECT_EQ(s->title, form->title);
  EXPECT_EQ(s->category, form->category);
  EXPECT_EQ(s->description, form->description);

  // An input whose label is still its key is the catalog's own port.
  const BlueprintNodeSchemaPtr plain = Catalog::resolveDynamicExpressionSchema(form, "math.expression", Value::map());
  // Without a stored count, math.expression falls back to eight inputs; the form's count default
  // of 3 isn't consulted for this.
  EXPECT_EQ(plain->inputs.size(), 8u);
  EXPECT_EQ(plain->inputs[0], form->inputs[0]);
}

TEST_F(DynamicNodeSchemaTest, AliasLabelsOfLaterVariablesUseTheGenericText) {
  const BlueprintNodeSchemaPtr form = expressionCatalogForm("math.expression");
  const BlueprintNodeSchemaPtr s = Catalog::resolveDynamicExpressionSchema(
      form, "math.expression", Value::object({{"__variableKeys", "h, i, v27"}}));
  // Alias parameters follow the stored key order, and the form's own aliasA is left out because a
  // isn't among the variables.
  EXPECT_EQ(keysOf(s->params), (QStringList{"expression", "variableCount", "aliasH", "aliasI", "aliasV27"}));
  EXPECT_EQ(s->params[2]->label, "Alias for variable h");
  EXPECT_EQ(s->params[3]->label, "Alias for variable i");
  EXPECT_EQ(s->params[4]->label, "Alias for variable v27");
  useLocale(kLocaleZhCn);
  const BlueprintNodeSchemaPtr zh = Catalog::resolveDynamicExpressionSchema(
      form, "math.expression", Value::object({{"__variableKeys", "v27"}}));
  // The form was built under the earlier locale, yet the new label is Chinese: generated texts
  // follow the locale at the time of resolving.
  EXPECT_EQ(zh->params[2]->label, "变量v27别名");
}

TEST_F(DynamicNodeSchemaTest, MissingExpressionParameterIsBuilt) {
  struct Case {
    const char* id;
    const char* descriptionKey;
  };
  const Case cases[] = {{"bool.expression", "node_bool_expression_detail_desc"},
                        {"tool.number_expr", "node_tool_number_expression_detail_desc"},
                        {"math.expression", "node_tool_math_expression_detail_desc"}};
  for (const Case& c : cases) {
    CatalogBuilder b;
    // This node has no parameters at all, so expression and variableCount both have to come from
    // the resolver.
    b.node(c.id, "Bare", BlueprintNodeCategory::logic, "");
    const BlueprintNodeSchemaPtr s = Catalog::resolveDynamicExpressionSchema(b.take().at(0), c.id, Value::map());
    // An ASSERT is needed here, since the lines below index the list and must not run if it is too
    // short.
    ASSERT_GE(s->params.size(), 2u);
    EXPECT_EQ(s->params[0]->key, "expression");
    EXPECT_EQ(s->params[0]->defaultValue, Value("a + b - c"));
    EXPECT_EQ(s->params[0]->label, tr("node_expression_label"));
    // The label is the same for the three ids, but the description is chosen by id.
    EXPECT_EQ(s->params[0]->description, tr(c.descriptionKey));
    EXPECT_EQ(s->params[1]->key, "variableCount");
    EXPECT_EQ(s->params[1]->defaultValue, Value(1));
    EXPECT_EQ(s->params[1]->min, Value(1));
    // These limits match the range that resolveExpressionVariableCount clamps to.
    EXPECT_EQ(s->params[1]->max, Value(32));
  }
}

TEST_F(DynamicNodeSchemaTest, ChartTableSchemaFollowsTheNode) {
  BlueprintNodeCatalog catalog;
  const BlueprintNodeSchemaPtr form = catalog.schemaById("chart.tables");
  ASSERT_TRUE(form);
  const BlueprintNodeSchemaPtr s =
      catalog.schemaFor("chart.tables", Value::object({{"itemCount", 2}, {"label1", "PnL"}}));
  ASSERT_TRUE(s);
  EXPECT_EQ(keysOf(s->inputs), (QStringList{"eventIn", "value1", "value2"}));
  // The event input isn't a table row, so the catalog's own port is kept in front of the value
  // ports.
  EXPECT_EQ(s->inputs[0], form->inputs[0]);
  EXPECT_EQ(s->inputs[1]->label, "Value 1");
  EXPECT_EQ(s->inputs[2]->valueType, BlueprintValueType::any);
  EXPECT_EQ(s->inputs[2]->flowKind, BlueprintFlowKind::data);
  // The form's parameters stay first and as the same objects, followed by one label parameter for
  // each row.
  ASSERT_EQ(s->params.size(), form->params.size() + 2);
  for (std::size_t i = 0; i < form->params.size(); ++i) EXPECT_EQ(s->params[i], form->params[i]);
  const auto& label1 = s->params[form->params.size()];
  const auto& label2 = s->params[form->params.size() + 1];
  EXPECT_EQ(label1->key, "label1");
  EXPECT_EQ(label1->label, "Label 1");
  EXPECT_EQ(label1->type, BlueprintParamType::text);
  // The default remains the generated text although the node stores "PnL" for label1: a schema
  // describes the parameter, not the node's current value.
  EXPECT_EQ(label1->defaultValue, Value("Metric 1"));
  EXPECT_EQ(label1->description, "Display label for item 1.");
  EXPECT_EQ(label2->key, "label2");
  EXPECT_TRUE(s->outputs.empty());
  EXPECT_EQ(s->title, "Tables");

  const BlueprintNodeSchemaPtr reordered = catalog.schemaFor(
      "chart.tables", Value::object({{"__tableItemKeys", Value(ValueList{"value3", "value1", "value3", "value13"})}}));
  // The repeated value3 and the out-of-range value13 are gone, and the stored order 3, 1 decides
  // the ports.
  EXPECT_EQ(keysOf(reordered->inputs), (QStringList{"eventIn", "value3", "value1"}));
  const QStringList params = keysOf(reordered->params);
  // The row labels are the last parameters, so the tail of the list shows that they follow the
  // same order as the ports.
  EXPECT_EQ(params.mid(params.size() - 2), (QStringList{"label3", "label1"}));

  useLocale(kLocaleZhCn);
  const BlueprintNodeSchemaPtr zh = catalog.schemaFor("chart.tables", Value::map());
  // With empty params there is one row, so the last parameter and the last input both belong to
  // it.
  EXPECT_EQ(zh->params.back()->defaultValue, Value("指标1"));
  EXPECT_EQ(zh->inputs.back()->label, "值1");
}

// Holds only once the logic and tool node tables are written.
TEST_F(DynamicNodeSchemaTest, ExpressionNodesResolveThroughTheCatalog) {
  BlueprintNodeCatalog catalog;
  for (const char* id : {"bool.expression", "math.expression", "tool.number_expr"}) {
    const BlueprintNodeSchemaPtr form = catalog.schemaById(id);
    ASSERT_TRUE(form) << id;
    const BlueprintNodeSchemaPtr s = catalog.schemaFor(id, Value::object({{"variableCount", 4}}));
    EXPECT_EQ(keysOf(s->inputs), (QStringList{"a", "b", "c", "d"})) << id;
    // The expression parameter is the catalog's own object, so its node-specific default and texts
    // survive the change in variable count.
    EXPECT_EQ(s->params.at(0), form->params.at(0)) << id;
  }
}

// A new node starts with the catalog defaults: every variable of its default
// expression has a port. Holds once the logic and tool tables are written.
TEST_F(DynamicNodeSchemaTest, NewExpressionNodesCoverTheirDefaultExpression) {
  BlueprintNodeCatalog catalog;
  struct Case {
    const char* id;
    QStringList keys;
  };
  const Case cases[] = {{"bool.expression", {"a"}}, {"math.expression", {"a", "b", "c"}},
                        {"tool.number_expr", {"a", "b"}}};
  for (const Case& c : cases) {
    const BlueprintNodeSchemaPtr form = catalog.schemaById(c.id);
    ASSERT_TRUE(form) << c.id;
    Value defaults = Value::map();
    // Filling in the defaults matters: with an empty map, math.expression would resolve to eight
    // inputs and tool.number_expr to one, whatever variableCount default the catalog declares.
    for (const auto& param : form->params) defaults.insert(param->key, param->defaultValue);
    EXPECT_EQ(keysOf(catalog.schemaFor(c.id, defaults)->inputs), c.keys) << c.id;
  }
}

}  // namespace
}  // namespace kw
