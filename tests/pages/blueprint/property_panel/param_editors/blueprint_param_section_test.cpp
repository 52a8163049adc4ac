/*
 * Drives the parameter section of a selected node as a user would, typing into fields and clicking
 * switches and buttons, then reads the node's stored params and the undo depth. The fixture's
 * rebuild passes the controller's selected node and its schema to the section, which keeps its
 * editors for the same node and makes new ones for another. A focused field holds on to its own
 * text through a rebuild, so several tests leave the field and rebuild before they look at the
 * shown text. Static helpers of the section, the tiles and the item editor are tested without
 * typing.
 */
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "kit/widgets/buttons/app_toggle_switch.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/param_editors/blueprint_param_section.h"
#include "pages/blueprint/property_panel/param_editors/chart_table_item_editor.h"
#include "pages/blueprint/property_panel/param_editors/dynamic_expression_variable_editor.h"
#include "pages/blueprint/property_panel/param_editors/param_editor_tile.h"
#include "pages/blueprint/property_panel/param_editors/param_editor_test_support.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"
#include "pages/blueprint/property_panel/runtime/runtime_dropdown_field.h"

namespace kw::test {
namespace {

// Builds the list form in which the tests store row keys under __variableKeys and __tableItemKeys.
Value keyList(const QStringList& keys) {
  Value list = Value::list();
  for (const QString& key : keys) list.append(key);
  return list;
}

// Adds the section under test to the shared editor fixture. Its override of rebuild is the path by
// which a change in the controller reaches the section.
class BlueprintParamSectionTest : public ParamEditorFixture {
 protected:
  void open(BlueprintNodeList nodes, const QString& selected) {
    openPanel(std::move(nodes), selected, [this](QWidget* parent) {
      // The section is made inside the callback because it needs the parent widget that openPanel
      // passes in.
      section = new BlueprintParamSection(*panel, parent);
      return section;
    });
  }
  // The node's id is n, the same id that stored reads. A test with other ids has to go through
  // open and paramsOf.
  void openNode(const QString& schemaId, const Value& params = {}) {
    open({placedNode(QStringLiteral("n"), schemaId, {}, {}, params)}, QStringLiteral("n"));
  }
  void rebuild() override {
    // There is no section until openPanel has run its callback, so an earlier rebuild has nothing
    // to show.
    if (!section) return;
    const BlueprintNodePtr node = controller->selectedNode();
    const BlueprintNodeSchemaPtr schema = controller->selectedNodeSchema();
    // An override replaces the schema only; the node still comes from the controller, so its
    // stored values stay current.
    if (node && schema) section->showNode(schemaOverride ? *schemaOverride : *schema, *node);
  }
  // The key must belong to a tile with a text input. A function that returns a value cannot use
  // ASSERT_NE, so a wrong key is reported by EXPECT_NE and does not stop here.
  InputWidget& field(const QString& key) {
    ParamEditorTile* tile = section->tileByKey(key);
    EXPECT_NE(tile, nullptr) << key.toStdString();
    EXPECT_NE(tile->input(), nullptr) << key.toStdString();
    return *tile->input();
  }
  Value stored(const QString& key) const { return paramsOf(QStringLiteral("n")).value(key); }
  static ButtonWidget& removeOf(DynamicPortListEditor& list, int row) { return *list.rows().at(row)->removeButton(); }
  // A button takes the focus from a field first and acts in the next frame.
  void tap(QWidget& button) {
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    nextFrame();
  }

  // Owned by its parent widget; null until the panel is opened.
  BlueprintParamSection* section = nullptr;
  // Has to be set before the node is opened, so that the section shows the changed schema from the
  // start.
  std::optional<BlueprintNodeSchema> schemaOverride;
};

// ---- Which parameters get a tile ----------------------------------------------------

TEST_F(BlueprintParamSectionTest, DynamicParametersAreLeftToTheListsOfTheirNodesOnly) {
  BlueprintNodeCatalog& catalog = BlueprintNodeCatalog::instance();
  auto keys = [](const BlueprintParamSchemaList& params) {
    QStringList out;
    for (const BlueprintParamSchemaPtr& param : params) out << param->key;
    return out;
  };
  const QStringList expression = keys(BlueprintParamSection::configurableParams(*catalog.schemaById("math.expression")));
  EXPECT_EQ(expression, QStringList{"expression"});
  for (const QString& key : keys(BlueprintParamSection::configurableParams(*catalog.schemaById("chart.tables")))) {
    EXPECT_FALSE(BlueprintParamSection::isChartTableDynamicParam(key)) << key.toStdString();
  }
  // The same keys on an ordinary node stay ordinary parameters.
  BlueprintNodeSchema plain;
  // The node's id decides, not the key alone: aliasA and label1 would belong to the lists of an
  // expression or table node, but here both must remain in the result.
  plain.id = QStringLiteral("logic.compare");
  plain.params = {std::make_shared<const BlueprintParamSchema>(BlueprintParamSchema{.key = "aliasA"}),
                  std::make_shared<const BlueprintParamSchema>(BlueprintParamSchema{.key = "label1"})};
  EXPECT_EQ(keys(BlueprintParamSection::configurableParams(plain)), (QStringList{"aliasA", "label1"}));
  // These two checks see only a key and know nothing of the node it came from.
  EXPECT_TRUE(BlueprintParamSection::isDynamicExpressionVariableParam("variableCount"));
  EXPECT_TRUE(BlueprintParamSection::isChartTableDynamicParam("itemCount"));
}

TEST_F(BlueprintParamSectionTest, AnExpressionNodeWithOnlyDynamicParametersShowsItsVariables) {
  // The schema is asked for with the node, whose variableCount is 2, and copied, so that erasing a
  // parameter leaves the catalog's own schema alone.
  BlueprintNodeSchema schema = *BlueprintNodeCatalog::instance().schemaForNode(
      *placedNode("n", "math.expression", {}, {}, Value::object({{"variableCount", 2}})));
  std::erase_if(schema.params, [](const BlueprintParamSchemaPtr& p) { return p->key == "expression"; });
  schemaOverride = schema;
  openNode("math.expression", Value::object({{"variableCount", 2}}));
  EXPECT_TRUE(section->tiles().empty());
  ASSERT_NE(section->expressionVariableEditor(), nullptr);
  // No tile is left, yet the variable list is still something to edit, so the notice must not
  // appear.
  EXPECT_FALSE(section->isShowingNoParamsNotice());
}

TEST_F(BlueprintParamSectionTest, ANodeWithoutParametersSaysSo) {
  openNode("logic.boolean_and");
  EXPECT_TRUE(section->isShowingNoParamsNotice());
  EXPECT_EQ(section->expressionVariableEditor(), nullptr);
  EXPECT_EQ(section->chartTableItemEditor(), nullptr);
}

TEST_F(BlueprintParamSectionTest, EachTypeGetsItsEditor) {
  using Kind = BlueprintParamEditorKind;
  // Number and integer share one editor. A select depends on its options: with none it gets a kind
  // of its own instead of an empty dropdown.
  const struct {
    BlueprintParamType type;
    QStringList options;
    Kind kind;
  } cases[] = {
      {BlueprintParamType::boolType, {}, Kind::toggle},     {BlueprintParamType::select, {}, Kind::noOptions},
      {BlueprintParamType::select, {"a", "b"}, Kind::select}, {BlueprintParamType::number, {}, Kind::number},
      {BlueprintParamType::integer, {}, Kind::number},      {BlueprintParamType::text, {}, Kind::text},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blueprintParamEditorKind({.key = "k", .type = c.type, .options = c.options}), c.kind);
  }
  // A stored null falls back to the default.
  const BlueprintParamSchema period{.key = "period", .type = BlueprintParamType::integer, .defaultValue = 20};
  EXPECT_EQ(ParamEditorTile::currentValue(period, Value::object({{"period", Value()}})), Value(20));
  EXPECT_EQ(ParamEditorTile::currentValue(period, Value::object({{"period", 7}})), Value(7));
}

// ---- Tiles ------------------------------------------------------------------------------

TEST_F(BlueprintParamSectionTest, AFocusedFieldKeepsItsTextThroughAnUndoAndTakesTheValueOnceLeft) {
  // The key typed after 3 makes 34, which is stored as a number. Undo brings back the stored text
  // "3", but the field has the focus and goes on showing 34.
  openNode("logic.compare", Value::object({{"rightConst", "3"}}));
  InputWidget& input = field("rightConst");
  EXPECT_EQ(input.text(), "3");
  focus(input);
  type(input, "4");
  EXPECT_EQ(stored("rightConst"), Value(34.0));
  controller->undoGraphEdit();
  EXPECT_EQ(stored("rightConst"), Value("3"));
  EXPECT_EQ(&field("rightConst"), &input);  // the same field, rebuilt in place
  EXPECT_EQ(input.text(), "34");
  leave();
  // The field takes the stored value at a rebuild after the focus has gone, with the cursor behind
  // its one character.
  rebuild();
  EXPECT_EQ(input.text(), "3");
  EXPECT_EQ(input.controller()->value().selectionExtent, 1);
}

TEST_F(BlueprintParamSectionTest, AnotherNodeGetsFreshFieldsWithItsOwnValues) {
  open({placedNode("a", "logic.compare", {}, {}, Value::object({{"rightConst", "1"}})),
        placedNode("b", "logic.compare", {}, {}, Value::object({{"rightConst", "2"}}))},
       "a");
  InputWidget* first = &field("rightConst");
  focus(*first);
  type(*first, "0");
  // Node a's field still has the focus here. Were it reused for b, it would keep its own text 10
  // and hide b's value 2.
  controller->selectNode(QStringLiteral("b"));
  InputWidget& second = field("rightConst");
  // The first pointer is only compared by now, since its widget may already be deleted.
  EXPECT_NE(&second, first);
  EXPECT_EQ(second.text(), "2");
  EXPECT_EQ(paramsOf("a").value("rightConst"), Value(10.0));
  EXPECT_EQ(paramsOf("b").value("rightConst"), Value("2"));
}

TEST_F(BlueprintParamSectionTest, APartialNumberChangesNothingUntilItParses) {
  openNode("logic.compare", Value::object({{"rightConst", "3"}}));
  InputWidget& input = field("rightConst");
  focus(input);
  QTest::keyClick(input.editor(), Qt::Key_Backspace);
  EXPECT_EQ(undoDepth(), 0);  // the empty text does not parse
  // A lone minus is a normal step on the way to -5. It must neither overwrite the stored 3 nor add
  // an undo step, and the field has to keep it for the next key.
  type(input, "-");
  EXPECT_EQ(stored("rightConst"), Value("3"));
  EXPECT_EQ(undoDepth(), 0);
  type(input, "5");
  EXPECT_EQ(stored("rightConst"), Value(-5.0));
  EXPECT_EQ(input.text(), "-5");
}

TEST_F(BlueprintParamSectionTest, EveryKeyThatYieldsANumberIsOneUndoStepAndEnterHandsItOverAgain) {
  openNode("logic.compare");
  InputWidget& input = field("rightConst");
  EXPECT_EQ(input.text(), "");
  focus(input);
  type(input, "12");
  EXPECT_EQ(stored("rightConst"), Value(12.0));
  // The keys 1 and 2 store 1 and then 12, one step each. Enter submits 12 again and adds a third
  // step although the value is the same.
  EXPECT_EQ(undoDepth(), 2);
  QTest::keyClick(input.editor(), Qt::Key_Return);
  EXPECT_EQ(undoDepth(), 3);
}

TEST_F(BlueprintParamSectionTest, AnIntegerKeepsItsValueForADecimalText) {
  openNode("indicator.sma", Value::object({{"period", 20}}));
  InputWidget& input = field("period");
  focus(input);
  // Selecting everything first lets the key 1 replace 20, so the store goes from 20 to 1 in one
  // step.
  QTest::keyClick(input.editor(), Qt::Key_A, Qt::ControlModifier);
  type(input, "1.5");  // "1" is stored; "1." and "1.5" do not parse
  EXPECT_EQ(stored("period"), Value(1));
  EXPECT_EQ(undoDepth(), 1);
  EXPECT_EQ(input.text(), "1.5");
}

// An expression is stored exactly as typed, unlike an alias or an item label, which is trimmed.
// The check after leaving shows that a rebuild does not trim it either.
TEST_F(BlueprintParamSectionTest, TextKeepsItsSpacesAsTyped) {
  openNode("math.expression", Value::object({{"expression", ""}}));
  InputWidget& input = field("expression");
  focus(input);
  type(input, " a + 1 ");
  EXPECT_EQ(stored("expression"), Value(" a + 1 "));
  leave();
  rebuild();
  EXPECT_EQ(input.text(), " a + 1 ");
}

TEST_F(BlueprintParamSectionTest, ASwitchStoresTrueOrFalse) {
  openNode("strategy.date_range_filter", Value::object({{"enabled", false}}));
  ParamEditorTile* tile = section->tileByKey("enabled");
  ASSERT_NE(tile, nullptr);
  ASSERT_NE(tile->toggle(), nullptr);
  EXPECT_FALSE(tile->toggle()->options().value);
  // The click aims at the switch's own rectangle, which need not fill the whole widget.
  QTest::mouseClick(tile->toggle(), Qt::LeftButton, {}, tile->toggle()->switchRect().center().toPoint());
  EXPECT_EQ(stored("enabled"), Value(true));
}

TEST_F(BlueprintParamSectionTest, AnUnknownOptionShowsTheFirstWithoutChangingTheStoredValue) {
  openNode("logic.compare", Value::object({{"operator", "~"}}));
  ParamEditorTile* tile = section->tileByKey("operator");
  ASSERT_NE(tile, nullptr);
  ASSERT_NE(tile->dropdown(), nullptr);
  const RuntimeDropdownFieldOptions& options = tile->dropdown()->options();
  // The option ~ is not offered, so the tile shows the first one. Showing it must not write it:
  // the store still holds ~ until the user picks something.
  EXPECT_EQ(options.value, shownBlueprintParamValue(tile->param(), "~"));
  EXPECT_EQ(options.items.size(), 5u);
  EXPECT_TRUE(options.enabled);
  EXPECT_EQ(stored("operator"), Value("~"));
  // Picking the shown first option stores it.
  const KitAction<QString> pick = options.onSelected;  // the rebuild hands the field new options
  pick(QStringLiteral(">"));
  EXPECT_EQ(stored("operator"), Value(">"));
}

// ---- Expression variables --------------------------------------------------------------

TEST_F(BlueprintParamSectionTest, VariablesAreAddedAndRemovedWithinTheirLimits) {
  openNode("math.expression", Value::object({{"variableCount", 1}}));
  DynamicExpressionVariableEditor* variables = section->expressionVariableEditor();
  ASSERT_NE(variables, nullptr);
  ASSERT_EQ(variables->rows().size(), 1u);
  // The last remaining variable cannot be removed; with two rows the button reacts again.
  EXPECT_FALSE(removeOf(*variables, 0).reacts());
  tap(*variables->addButton());
  ASSERT_EQ(variables->rows().size(), 2u);
  EXPECT_TRUE(removeOf(*variables, 1).reacts());
  tap(removeOf(*variables, 1));
  EXPECT_EQ(variables->rows().size(), 1u);
  // One step for adding and one for removing, so the focus change that comes with a tap adds none.
  EXPECT_EQ(undoDepth(), 2);
}

TEST_F(BlueprintParamSectionTest, ThirtyTwoVariablesOfferNoMore) {
  const QStringList all = BlueprintNodeCatalog::expressionVariableKeysForCount(32);
  // The count and the key list agree, so the editor opens with all 32 rows.
  openNode("math.expression", Value::object({{"variableCount", 32}, {"__variableKeys", keyList(all)}}));
  DynamicExpressionVariableEditor* variables = section->expressionVariableEditor();
  ASSERT_NE(variables, nullptr);
  ASSERT_EQ(variables->rows().size(), 32u);
  EXPECT_FALSE(variables->addButton()->reacts());
  EXPECT_FALSE(variables->addButton()->options().showDisabledOverlay);
  // Tapping the button anyway must not add a 33rd row.
  tap(*variables->addButton());
  EXPECT_EQ(variables->rows().size(), 32u);
}

// Each key stores the trimmed alias while the focused field keeps its spaces. The row must be the
// same object after those rebuilds, or the user would lose the field in the middle of a word. Once
// the field is left, a rebuild shows the trimmed text.
TEST_F(BlueprintParamSectionTest, AnAliasIsStoredTrimmedAndItsRowKeepsTheField) {
  openNode("math.expression", Value::object({{"variableCount", 2}}));
  DynamicExpressionVariableEditor* variables = section->expressionVariableEditor();
  ASSERT_EQ(variables->rows().size(), 2u);
  DynamicPortRowWidget* row = variables->rows().at(1);
  focus(*row->field());
  type(*row->field(), " fast ");
  EXPECT_EQ(stored("aliasB"), Value("fast"));
  EXPECT_EQ(variables->rows().at(1), row);
  EXPECT_EQ(row->field()->text(), " fast ");
  leave();
  rebuild();
  EXPECT_EQ(row->field()->text(), "fast");
}

// ---- Chart-table items -----------------------------------------------------------------

TEST_F(BlueprintParamSectionTest, ItemLabelsFallBackToTheNumberedDefault) {
  const BlueprintNodePtr node =
      placedNode("n", "chart.tables", {}, {}, Value::object({{"itemCount", 2}, {"label1", Value()}}));
  // A label stored as null reads as empty text, while a label that is absent gives the numbered
  // default. The number comes from the input, so value2 looks at label2 and falls back to "Metric
  // 2".
  EXPECT_EQ(ChartTableItemEditor::labelForInput(*node, "value1"), "");
  EXPECT_EQ(ChartTableItemEditor::labelForInput(*node, "value2"), "Metric 2");
  const BlueprintNodePtr named = placedNode("n", "chart.tables", {}, {}, Value::object({{"label2", "Gap"}}));
  EXPECT_EQ(ChartTableItemEditor::labelForInput(*named, "value2"), "Gap");
}

TEST_F(BlueprintParamSectionTest, ItemsAreAddedAndRemovedWithinTheirLimitsAndLabelsStoredTrimmed) {
  openNode("chart.tables", Value::object({{"itemCount", 1}}));
  ChartTableItemEditor* items = section->chartTableItemEditor();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->rows().size(), 1u);
  EXPECT_FALSE(removeOf(*items, 0).reacts());
  tap(*items->addButton());
  ASSERT_EQ(items->rows().size(), 2u);
  EXPECT_EQ(items->rows().at(1)->field()->text(), "Metric 2");
  DynamicPortRowWidget* row = items->rows().at(1);
  focus(*row->field());
  type(*row->field(), " x");
  // The default label is real text in the field, so typing adds to it. After the space key the
  // trimmed label is "Metric 2"; the focused field must keep its own space, or the x would follow
  // the 2 directly.
  EXPECT_EQ(stored("label2"), Value("Metric 2 x"));
  tap(removeOf(*items, 0));
  ASSERT_EQ(items->rows().size(), 1u);
}

TEST_F(BlueprintParamSectionTest, TwelveItemsOfferNoMore) {
  openNode("chart.tables", Value::object({{"itemCount", 12},
                                          {"__tableItemKeys", keyList(BlueprintNodeCatalog::chartTableItemKeysForCount(12))}}));
  ChartTableItemEditor* items = section->chartTableItemEditor();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->rows().size(), 12u);
  // Twelve rows are the limit for items, where variables go up to 32.
  EXPECT_FALSE(items->addButton()->reacts());
}

}  // namespace
}  // namespace kw::test
