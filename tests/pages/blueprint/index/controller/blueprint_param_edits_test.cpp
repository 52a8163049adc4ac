#include "blueprint_core/models/blueprint_node_catalog.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "pages/blueprint/index/project/blueprint_param_values.h"

#include <QSet>

namespace kw {
namespace {

Value keyList(const QStringList& keys) {
  Value list = Value::list();
  for (const QString& key : keys) list.append(key);
  return list;
}

QStringList storedKeys(const Value& raw) {
  QStringList keys;
  if (raw.isList()) {
    for (const Value& key : raw.asList()) keys.push_back(key.toString());
  }
  return keys;
}

BlueprintConnection wireInto(const QString& toPortKey, const QString& toNodeId = QStringLiteral("t")) {
  return {QStringLiteral("w_") + toPortKey, QStringLiteral("src"), QStringLiteral("value"), toNodeId, toPortKey};
}

class BlueprintParamEditsTest : public test::BlueprintControllerFixture {
 protected:
  // One source node and one node under edit, "t", with wires into its inputs.
  BlueprintController& openWith(const QString& schemaId, const Value& params, const QStringList& wiredInputs = {},
                                const Value& metadata = {}) {
    BlueprintConnectionList wires;
    for (const QString& input : wiredInputs) wires.push_back(wireInto(input));
    return openDocuments({editorDocument(
        QStringLiteral("bp"),
        {placedNode(QStringLiteral("src"), QStringLiteral("indicator.sma")),
         placedNode(QStringLiteral("t"), schemaId, {}, {}, params)},
        std::move(wires), metadata)});
  }
  Value params() const { return controller->nodeById(QStringLiteral("t"))->params(); }
  QStringList wiredInputs() const {
    QStringList inputs;
    for (const BlueprintConnection& connection : activeDocument()->connections()) inputs.push_back(connection.toPortKey);
    return inputs;
  }
  int undoDepth() { return controller->graphEdit().history().undoDepth().current(); }
};

// ---- Setting parameters ------------------------------------------------------------

TEST_F(BlueprintParamEditsTest, SettingTheSameValueStillRecordsOneUndoStep) {
  BlueprintController& editor = openWith("logic.compare", Value::object({{"rightConst", 3.0}}));
  EXPECT_TRUE(editor.updateNodeParamValue("rightConst", "t", 3.0));
  EXPECT_EQ(undoDepth(), 1);
  EXPECT_TRUE(editor.updateNodeParamValue("rightConst", "t", Value()));
  EXPECT_TRUE(params().contains("rightConst"));
  EXPECT_TRUE(params().value("rightConst").isNull());
  EXPECT_FALSE(editor.updateNodeParamValue("rightConst", "missing", 1.0));
  EXPECT_EQ(undoDepth(), 2);
}

TEST_F(BlueprintParamEditsTest, AnExposedParameterFollowsTheNodeInTheSameStep) {
  Value entries = Value::list();
  entries.append(Value::object({{"nodeId", "t"}, {"paramKey", "rightConst"}, {"type", "number"}, {"value", 1.0}}));
  BlueprintController& editor = openWith("logic.compare", Value::object({{"rightConst", 1.0}}), {},
                                         Value::object({{"customParameters", entries}}));

  ASSERT_TRUE(editor.updateNodeParamValue("rightConst", "t", 7.5));
  EXPECT_EQ(undoDepth(), 1);
  const Value stored = activeDocument()->metadata().value("customParameters").asList().front();
  EXPECT_EQ(stored.value("value"), Value(7.5));
  EXPECT_EQ(stored.value("defaultValue"), Value(7.5));
  EXPECT_EQ(stored.value("nodeSchemaId"), Value("logic.compare"));

  editor.undoGraphEdit();
  EXPECT_EQ(params().value("rightConst"), Value(1.0));
  EXPECT_EQ(activeDocument()->metadata().value("customParameters").asList().front().value("value"), Value(1.0));
}

TEST_F(BlueprintParamEditsTest, TypedTextConvertsByTheParameterType) {
  struct Case {
    BlueprintParamType type;
    QString text;
    std::optional<Value> stored;  // none: refused, nothing changes
  };
  const BlueprintParamSchema base{.key = "p", .defaultValue = Value("dflt"), .options = {"fast", "slow"}};
  const std::vector<Case> cases = {
      {BlueprintParamType::number, " 2.5e1 ", Value(25.0)},
      {BlueprintParamType::number, "-", std::nullopt},
      {BlueprintParamType::number, "+.", std::nullopt},
      {BlueprintParamType::number, "abc", std::nullopt},
      {BlueprintParamType::integer, " -12 ", Value(qint64{-12})},
      {BlueprintParamType::integer, "1.5", std::nullopt},
      {BlueprintParamType::boolType, "false", Value(false)},
      {BlueprintParamType::boolType, "maybe", Value("dflt")},
      {BlueprintParamType::text, " as typed ", Value(" as typed ")},
      {BlueprintParamType::select, "slow", Value("slow")},
      {BlueprintParamType::select, "medium", Value("dflt")},
  };
  BlueprintController& editor = openWith("logic.compare", Value::object({{"p", "before"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    BlueprintParamSchema param = base;
    param.type = c.type;
    const int depth = undoDepth();
    EXPECT_EQ(editor.updateNodeParamFromRaw("t", c.text, param), c.stored.has_value());
    EXPECT_EQ(undoDepth(), depth + (c.stored ? 1 : 0));
    if (c.stored) {
      EXPECT_EQ(params().value("p"), *c.stored);
    }
  }
}

// ---- Clean-ups after the count changed ----------------------------------------------

TEST_F(BlueprintParamEditsTest, LoweringTheTableItemCountTrimsWiresThenParameters) {
  BlueprintController& editor = openWith(
      "chart.tables",
      Value::object({{"itemCount", 5}, {"__tableItemKeys", keyList({"value1", "value2", "value3", "value4", "value5"})},
                     {"label2", "keep"}, {"label4", "x"}, {"label5", "y"}}),
      {"value2", "value4", "value5"});
  ASSERT_TRUE(editor.updateNodeParamValue("itemCount", "t", 3));
  EXPECT_EQ(undoDepth(), 3);
  EXPECT_EQ(wiredInputs(), QStringList{"value2"});
  EXPECT_EQ(params().value("itemCount"), Value(3));
  EXPECT_EQ(storedKeys(params().value("__tableItemKeys")), (QStringList{"value1", "value2", "value3"}));
  EXPECT_FALSE(params().contains("label4"));
  EXPECT_FALSE(params().contains("label5"));
  EXPECT_TRUE(params().contains("label2"));
}

TEST_F(BlueprintParamEditsTest, CountsAreClampedAndReadAsIntegers) {
  struct Case {
    QString schemaId;
    QString countKey;
    Value count;
    int ports;
  };
  const std::vector<Case> cases = {
      {"chart.tables", "itemCount", 20, 12},         {"chart.tables", "itemCount", "abc", 1},
      {"chart.tables", "itemCount", 2.9, 2},         {"chart.tables", "itemCount", " 4 ", 4},
      {"math.expression", "variableCount", 40, 32},  {"math.expression", "variableCount", "abc", 8},
      {"math.expression", "variableCount", 2.9, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schemaId.toStdString() + " " + std::to_string(c.ports));
    // Wires into every possible port: those past the count must go.
    QStringList inputs;
    for (int i = 0; i < 12; ++i) {
      inputs.push_back(c.schemaId == "chart.tables" ? BlueprintNodeCatalog::chartTableInputKeyForIndex(i)
                                                    : BlueprintNodeCatalog::expressionVariableKeyForIndex(i));
    }
    BlueprintController& editor = openWith(c.schemaId, Value::object({{c.countKey, 5}}), inputs);
    ASSERT_TRUE(editor.updateNodeParamValue(c.countKey, "t", c.count));
    // The stored count agrees with the ports the node shows and the wires it keeps.
    EXPECT_EQ(params().value(c.countKey), Value(c.ports));
    const QStringList ports = c.schemaId == "chart.tables"
                                  ? BlueprintNodeCatalog::resolveChartTableItemKeys(params())
                                  : BlueprintNodeCatalog::resolveDynamicExpressionVariableKeys(params(), c.schemaId);
    EXPECT_EQ(ports.size(), c.ports);
    EXPECT_EQ(wiredInputs(), inputs.mid(0, std::min(c.ports, 12)));
  }
}

TEST_F(BlueprintParamEditsTest, LoweringTheVariableCountDropsWiresAliasesAndPorts) {
  BlueprintController& editor =
      openWith("math.expression",
               Value::object({{"variableCount", 4}, {"__variableKeys", keyList({"a", "b", "c", "d"})},
                              {"aliasB", "kept"}, {"aliasC", "x"}, {"aliasD", "y"}}),
               {"b", "c", "d"});
  ASSERT_TRUE(editor.updateNodeParamValue("variableCount", "t", 2));
  EXPECT_EQ(undoDepth(), 3);
  EXPECT_EQ(wiredInputs(), QStringList{"b"});
  EXPECT_FALSE(params().contains("aliasC"));
  EXPECT_FALSE(params().contains("aliasD"));
  EXPECT_TRUE(params().contains("aliasB"));
  // The stored key list follows the count, so the node shows two inputs.
  EXPECT_EQ(storedKeys(params().value("__variableKeys")), (QStringList{"a", "b"}));
  EXPECT_EQ(BlueprintNodeCatalog::resolveDynamicExpressionVariableKeys(params(), "math.expression"),
            (QStringList{"a", "b"}));

  // Raised again, the stored list gains the missing variables.
  ASSERT_TRUE(editor.updateNodeParamValue("variableCount", "t", 3));
  EXPECT_EQ(storedKeys(params().value("__variableKeys")), (QStringList{"a", "b", "c"}));
}

TEST_F(BlueprintParamEditsTest, TheChangeCommandRunsTheCleanUpsInOneStep) {
  struct Case {
    QString schemaId;
    Value params;
    QString wired;
    QString countKey;
    QString keysKey;
    QStringList keptKeys;
  };
  const std::vector<Case> cases = {
      {"math.expression", Value::object({{"variableCount", 3}, {"__variableKeys", keyList({"a", "b", "c"})}}), "c",
       "variableCount", "__variableKeys", {"a"}},
      {"chart.tables",
       Value::object({{"itemCount", 3}, {"__tableItemKeys", keyList({"value1", "value2", "value3"})}, {"label3", "x"}}),
       "value3", "itemCount", "__tableItemKeys", {"value1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schemaId.toStdString());
    BlueprintController& editor = openWith(c.schemaId, c.params, {c.wired});
    const int depth = undoDepth();
    Value next = params().shallowCopy();
    next.insert(c.countKey, 1);
    const BlueprintGraphEditCommandPtr command = editor.buildNodeParamsChangeCommand(activeDocument(), "t", next, "L");
    ASSERT_TRUE(command);
    ASSERT_TRUE(editor.executeGraphCommand(command));
    EXPECT_EQ(undoDepth(), depth + 1);
    EXPECT_TRUE(wiredInputs().isEmpty());
    EXPECT_EQ(storedKeys(params().value(c.keysKey)), c.keptKeys);
    EXPECT_FALSE(params().contains("label3"));

    EXPECT_FALSE(editor.buildNodeParamsChangeCommand(activeDocument(), "t", params(), "L"));
    EXPECT_FALSE(editor.buildNodeParamsChangeCommand(activeDocument(), "missing", next, "L"));
  }
}

// ---- Table items and expression variables -------------------------------------------

TEST_F(BlueprintParamEditsTest, AddingATableItemTakesTheFirstFreeKeyInOrder) {
  BlueprintController& editor =
      openWith("chart.tables", Value::object({{"itemCount", 2}, {"__tableItemKeys", keyList({"value1", "value3"})}}));
  ASSERT_TRUE(editor.addChartTableItem("t"));
  EXPECT_EQ(params().value("itemCount"), Value(3));
  EXPECT_EQ(storedKeys(params().value("__tableItemKeys")), (QStringList{"value1", "value2", "value3"}));

  openWith("chart.tables", Value::object({{"itemCount", 12}}));
  EXPECT_FALSE(editor.addChartTableItem("t"));
  EXPECT_FALSE(editor.addChartTableItem("src"));
}

TEST_F(BlueprintParamEditsTest, RemovingATableItemTakesItsWireAndLabelInOneStep) {
  BlueprintController& editor = openWith(
      "chart.tables",
      Value::object({{"itemCount", 3}, {"__tableItemKeys", keyList({"value1", "value2", "value3"})}, {"label2", "b"},
                     {"label3", "c"}}),
      {"value2", "value3"});
  ASSERT_TRUE(editor.removeChartTableItem("t", "VALUE2 "));
  EXPECT_EQ(undoDepth(), 1);
  EXPECT_EQ(wiredInputs(), QStringList{"value3"});
  EXPECT_EQ(storedKeys(params().value("__tableItemKeys")), (QStringList{"value1", "value3"}));
  EXPECT_EQ(params().value("itemCount"), Value(2));
  EXPECT_FALSE(params().contains("label2"));
  EXPECT_TRUE(params().contains("label3"));
  EXPECT_FALSE(editor.removeChartTableItem("t", "value2"));

  openWith("chart.tables", Value::object({{"itemCount", 1}}));
  EXPECT_FALSE(editor.removeChartTableItem("t", "value1"));
}

TEST_F(BlueprintParamEditsTest, AddingAVariableTakesTheNextFreeIndex) {
  const auto indexes = [](int from, int to) {
    QStringList keys;
    for (int i = from; i <= to; ++i) keys.push_back(BlueprintNodeCatalog::expressionVariableKeyForIndex(i));
    return keys;
  };
  struct Case {
    QStringList keys;
    std::optional<QString> added;
  };
  const std::vector<Case> cases = {
      {{"a", "b", "d"}, QStringLiteral("e")},
      {indexes(0, 30), QStringLiteral("v32")},
      {indexes(1, 31), QStringLiteral("a")},
      {indexes(0, 31), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.join(',').toStdString());
    BlueprintController& editor = openWith(
        "math.expression", Value::object({{"variableCount", c.keys.size()}, {"__variableKeys", keyList(c.keys)}}));
    EXPECT_EQ(editor.addMathExpressionVariable("t"), c.added.has_value());
    if (c.added) {
      EXPECT_EQ(storedKeys(params().value("__variableKeys")), QStringList(c.keys) << *c.added);
    }
  }
}

TEST_F(BlueprintParamEditsTest, RemovingAVariableStillTakesItsWireAndAlias) {
  BlueprintController& editor = openWith(
      "math.expression",
      Value::object({{"variableCount", 3}, {"__variableKeys", keyList({"a", "b", "c"})}, {"aliasB", "x"}}), {"b"});
  ASSERT_TRUE(editor.removeMathExpressionVariable("b", "t"));
  EXPECT_TRUE(wiredInputs().isEmpty());
  EXPECT_EQ(storedKeys(params().value("__variableKeys")), (QStringList{"a", "c"}));
  EXPECT_FALSE(params().contains("aliasB"));
}

// ---- Notes and the node panel --------------------------------------------------------

TEST_F(BlueprintParamEditsTest, NotesAreTrimmedAndAnEqualNoteIsNoChange) {
  BlueprintController& editor = openWith("logic.compare", Value::map());
  EXPECT_TRUE(editor.updateNodeNote("t", "  note  "));
  EXPECT_EQ(editor.nodeNoteOf("t"), "note");
  EXPECT_FALSE(editor.updateNodeNote("t", "note"));
  EXPECT_EQ(undoDepth(), 1);
  EXPECT_EQ(editor.nodeNoteOf("missing"), QString());
  EXPECT_FALSE(editor.updateNodeNote("missing", "x"));
}

TEST_F(BlueprintParamEditsTest, SelectedNodeSchemaHasTheInstancePorts) {
  BlueprintController& editor = openWith("chart.tables", Value::object({{"itemCount", 2}}));
  EXPECT_FALSE(editor.selectedNodeSchema());
  editor.state().selectedNodeId.set(QStringLiteral("t"));
  const BlueprintNodeSchemaPtr schema = editor.selectedNodeSchema();
  ASSERT_TRUE(schema);
  EXPECT_TRUE(schema->inputByKey("value2"));
  EXPECT_FALSE(schema->inputByKey("value3"));
}

TEST_F(BlueprintParamEditsTest, TheNodePanelFiltersByKeywordAndCategory) {
  BlueprintController& editor = make();
  const BlueprintNodeSchemaList all = editor.nodeSchemas();
  const auto ids = [](const BlueprintNodeSchemaList& schemas) {
    QStringList out;
    for (const auto& schema : schemas) out.push_back(schema->id);
    return out;
  };

  editor.setNodeSearchKeyword(" SMA ");
  EXPECT_TRUE(ids(editor.filteredNodeSchemas()).contains("indicator.sma"));

  // A keyword that only a description holds.
  const BlueprintNodeSchemaPtr sma = editor.nodeSchemas().front();
  ASSERT_FALSE(sma->description.isEmpty());
  editor.setNodeSearchKeyword(sma->description.toUpper());
  EXPECT_TRUE(ids(editor.filteredNodeSchemas()).contains(sma->id));

  editor.setNodeSearchKeyword({});
  editor.setNodeCategoryFilter(BlueprintNodeCategory::indicator);
  const BlueprintNodeSchemaList indicators = editor.filteredNodeSchemas();
  ASSERT_FALSE(indicators.empty());
  for (const auto& schema : indicators) EXPECT_EQ(schema->category, BlueprintNodeCategory::indicator);
  EXPECT_EQ(indicators.size(), static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const auto& schema) {
              return schema->category == BlueprintNodeCategory::indicator;
            })));
  const auto grouped = editor.groupedNodeSchemas();
  ASSERT_EQ(grouped.size(), 1u);
  EXPECT_EQ(ids(grouped.front().second), ids(indicators));
}

TEST_F(BlueprintParamEditsTest, GroupsComeInCatalogOrderOfFirstAppearance) {
  BlueprintController& editor = make();
  const BlueprintNodeSchemaList all = editor.nodeSchemas();
  std::vector<BlueprintNodeCategory> firstSeen;
  for (const auto& schema : all) {
    if (std::find(firstSeen.begin(), firstSeen.end(), schema->category) == firstSeen.end()) {
      firstSeen.push_back(schema->category);
    }
  }
  const auto grouped = editor.groupedNodeSchemas();
  ASSERT_EQ(grouped.size(), firstSeen.size());
  size_t total = 0;
  for (size_t i = 0; i < grouped.size(); ++i) {
    EXPECT_EQ(grouped[i].first, firstSeen[i]);
    total += grouped[i].second.size();
  }
  EXPECT_EQ(total, all.size());
}

TEST(BlueprintParamValues, UserDoublesRefuseUnfinishedAndNonFiniteTexts) {
  using blueprint_param_values::tryParseUserDouble;
  for (const char* text : {"", " ", "-", "+", ".", "-.", "+.", "NaN", "Infinity", "1e999", "1,5"}) {
    EXPECT_FALSE(tryParseUserDouble(text)) << text;
  }
  EXPECT_EQ(tryParseUserDouble(" -.5 "), -0.5);
  EXPECT_EQ(tryParseUserDouble("1e3"), 1000.0);
}

}  // namespace
}  // namespace kw
