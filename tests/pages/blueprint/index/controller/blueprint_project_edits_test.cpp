#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "common/i18n/translation.h"
#include "foundation/json_writer.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"

namespace kw {
namespace {

// The real compiler, keeping the document it was handed.
class SeeingCompiler final : public BlueprintCompilerService {
 public:
  SeeingCompiler() : BlueprintCompilerService(BlueprintNodeCatalog::instance()) {}
  BlueprintCompileResult compile(const BlueprintDocumentPtr& document) override {
    seen = document;
    return BlueprintCompilerService::compile(document);
  }
  BlueprintDocumentPtr seen;
};

QStringList ids(const std::vector<BlueprintProjectParameterOption>& options) {
  QStringList out;
  for (const BlueprintProjectParameterOption& option : options) out.append(option.id());
  return out;
}

class BlueprintProjectEditsTest : public test::BlueprintControllerFixture {
 protected:
  // Three RSI nodes (a without its "period" in params) and a clamp.
  BlueprintController& openProject(const Value& metadata = {}) {
    const Value period = Value::object({{"period", 20}});
    return openDocuments(
        {editorDocument("bp",
                        {placedNode("a", "indicator.rsi"), placedNode("b", "indicator.rsi", {}, {}, period),
                         placedNode("c", "indicator.rsi", {}, {}, period),
                         placedNode("clamp", "tool.clamp", {}, {}, Value::object({{"min", 1.0}, {"max", 9.0}}))},
                        {}, metadata)});
  }
  Value storedEntries() const { return activeDocument()->metadata().value("customParameters"); }
  Value storedEntry(int index) const { return storedEntries().at(index); }
  Value nodeParam(const QString& nodeId, const QString& key) const {
    for (const BlueprintNodePtr& node : activeDocument()->nodes()) {
      if (node->id() == nodeId) return node->params().value(key);
    }
    return {};
  }
  // No change of this Part records an undo step or marks the blueprint unsaved.
  void expectNoHistory() const {
    EXPECT_EQ(controller->graphEdit().history().undoDepth().current(), 0);
    EXPECT_FALSE(controller->isBlueprintDirty("bp"));
  }
};

TEST_F(BlueprintProjectEditsTest, ExposedInTheUsersOrderListedInNodeOrder) {
  BlueprintController& editor = openProject();
  EXPECT_TRUE(editor.setProjectParameterExposed(true, "b", "period"));
  EXPECT_TRUE(editor.setProjectParameterExposed(true, "a", "period"));
  EXPECT_TRUE(editor.setProjectParameterExposed(true, "c", "period"));

  QStringList stored;
  for (const Value& entry : storedEntries().asList()) stored.append(entry.value("id").toString());
  EXPECT_EQ(stored, QStringList({"b::period", "a::period", "c::period"}));
  EXPECT_EQ(storedEntries(), activeDocument()->metadata().value("parameterSchema"));
  EXPECT_EQ(ids(editor.activeProjectParameters()), QStringList({"a::period", "b::period", "c::period"}));
  EXPECT_EQ(ids(editor.projectParametersForBlueprint("bp")), ids(editor.activeProjectParameters()));
  EXPECT_EQ(ids(editor.projectParameterOptions()),
            QStringList({"a::period", "b::period", "c::period", "clamp::min", "clamp::max"}));
  // A node without the key exposes the parameter's default.
  EXPECT_EQ(storedEntry(1).value("value"), Value(14));
  EXPECT_EQ(storedEntry(1).value("defaultValue"), Value(14));
  EXPECT_EQ(storedEntry(0).value("value"), Value(20));
  expectNoHistory();

  // Already so, or nothing to expose: false and the document stays.
  const BlueprintDocumentPtr before = activeDocument();
  EXPECT_FALSE(editor.setProjectParameterExposed(true, "b", "period"));
  EXPECT_FALSE(editor.setProjectParameterExposed(false, "clamp", "min"));
  EXPECT_FALSE(editor.setProjectParameterExposed(true, "clamp", "nope"));
  EXPECT_FALSE(editor.setProjectParameterExposed(true, "missing", "period"));
  EXPECT_EQ(activeDocument(), before);

  EXPECT_TRUE(editor.setProjectParameterExposed(false, "a", "period"));
  EXPECT_EQ(ids(editor.activeProjectParameters()), QStringList({"b::period", "c::period"}));
  EXPECT_TRUE(editor.projectParametersForBlueprint("unknown").empty());
}

TEST_F(BlueprintProjectEditsTest, AStoredEntryKeepsItsKeyOrder) {
  BlueprintController& editor = openProject();
  ASSERT_TRUE(editor.setProjectParameterExposed(true, "b", "period"));
  ASSERT_TRUE(editor.setProjectParameterExposed(true, "clamp", "max"));
  const QString periodLabel = tr("node_period_label");
  EXPECT_EQ(json::write(storedEntry(0)),
            QStringLiteral(R"({"id":"b::period","label":"%1","type":"integer","value":20,"defaultValue":20,)"
                           R"("description":"","options":[],"min":2,"max":300,"mapping":{"nodeId":"b",)"
                           R"("nodeSchemaId":"indicator.rsi","nodeName":"RSI","paramKey":"period"},"nodeId":"b",)"
                           R"("nodeSchemaId":"indicator.rsi","nodeName":"RSI","paramKey":"period"})")
                .arg(periodLabel)
                .toUtf8());
  // No bounds, no "min" or "max" keys.
  EXPECT_EQ(json::write(storedEntry(1)),
            QStringLiteral(R"({"id":"clamp::max","label":"%1","type":"number","value":9.0,"defaultValue":9.0,)"
                           R"("description":"","options":[],"mapping":{"nodeId":"clamp","nodeSchemaId":"tool.clamp",)"
                           R"("nodeName":"Clamp","paramKey":"max"},"nodeId":"clamp","nodeSchemaId":"tool.clamp",)"
                           R"("nodeName":"Clamp","paramKey":"max"})")
                .arg(tr("node_max_value_label"))
                .toUtf8());
}

TEST_F(BlueprintProjectEditsTest, PresentationEdits) {
  BlueprintController& editor = openProject();
  ASSERT_TRUE(editor.setProjectParameterExposed(true, "b", "period"));
  struct Case {
    const char* label;
    const char* description;
    bool changed;
    QString storedLabel;
    const char* storedDescription;
  };
  const std::vector<Case> cases = {
      {"  Fast period ", " for entries ", true, "Fast period", "for entries"},
      {"Fast period", "for entries", false, "Fast period", "for entries"},
      {"   ", "", true, tr("node_period_label"), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editor.updateProjectParameterPresentation("b", "period", c.label, c.description), c.changed) << c.label;
    EXPECT_EQ(storedEntry(0).value("label"), Value(c.storedLabel)) << c.label;
    EXPECT_EQ(storedEntry(0).value("description"), Value(c.storedDescription)) << c.label;
  }
  ASSERT_TRUE(editor.updateProjectParameterPresentation("b", "period", "Fast", "d"));
  const BlueprintProjectParameterOption option = editor.activeProjectParameters().front();
  EXPECT_EQ(option.label, "Fast");
  EXPECT_EQ(option.description, "d");
  EXPECT_FALSE(editor.updateProjectParameterPresentation("a", "period", "x", "y"));
  expectNoHistory();
}

TEST_F(BlueprintProjectEditsTest, TypedValuesAreStoredInTheEntryAndTheNode) {
  BlueprintController& editor = openProject();
  ASSERT_TRUE(editor.setProjectParameterExposed(true, "clamp", "min"));
  ASSERT_TRUE(editor.setProjectParameterExposed(true, "b", "period"));
  const BlueprintParamSchema minParam = editor.projectParameterOptions()[3].param;
  const BlueprintParamSchema periodParam = editor.projectParameterOptions()[1].param;
  struct Step {
    const char* text;
    bool changed;
    Value stored;
  };
  // Typing -1.5 one character at a time.
  for (const Step& s :
       std::vector<Step>{{"-", false, 1.0}, {"-1", true, -1.0}, {"-1.", false, -1.0}, {"-1.5", true, -1.5}}) {
    EXPECT_EQ(editor.updateProjectParameterValueFromRaw("clamp", s.text, minParam), s.changed) << s.text;
    EXPECT_EQ(storedEntry(0).value("value"), s.stored) << s.text;
    EXPECT_EQ(storedEntry(0).value("defaultValue"), s.stored) << s.text;
    EXPECT_EQ(nodeParam("clamp", "min"), s.stored) << s.text;
  }
  for (const Step& s : std::vector<Step>{{"12.5", false, 20}, {" 7 ", true, 7}, {"7", false, 7}}) {
    EXPECT_EQ(editor.updateProjectParameterValueFromRaw("b", s.text, periodParam), s.changed) << s.text;
    EXPECT_EQ(storedEntry(1).value("value"), s.stored) << s.text;
    EXPECT_EQ(nodeParam("b", "period"), s.stored) << s.text;
  }
  // Numbers compare by value.
  EXPECT_FALSE(editor.updateProjectParameterValue("b", "period", 7.0));
  EXPECT_FALSE(editor.updateProjectParameterValue("a", "period", 30));
  expectNoHistory();
}

TEST_F(BlueprintProjectEditsTest, TypedTextRules) {
  const BlueprintParamSchema choice{
      .key = "k", .type = BlueprintParamType::select, .defaultValue = "b", .options = {"a", "b"}};
  const BlueprintParamSchema flag{.key = "k", .type = BlueprintParamType::boolType, .defaultValue = false};
  const BlueprintParamSchema count{.key = "k", .type = BlueprintParamType::integer, .defaultValue = 3};
  const BlueprintParamSchema real{.key = "k", .type = BlueprintParamType::number, .defaultValue = 2.5};
  const BlueprintParamSchema text{.key = "k", .type = BlueprintParamType::text, .defaultValue = "x"};
  struct Case {
    const BlueprintParamSchema* param;
    const char* raw;
    Value expected;
  };
  const std::vector<Case> cases = {
      {&choice, "a", "a"},
      {&choice, "c", "b"},
      {&flag, "true", true},
      {&flag, "True", false},
      {&count, "0x10", 16},
      {&count, " 7 ", 7},
      {&count, "1.5", 3},
      {&real, "1e3", 1000.0},
      {&real, "abc", 2.5},
      {&real, "Infinity", 2.5},
      {&text, "  spaced ", "  spaced "},
  };
  for (const Case& c : cases) EXPECT_EQ(BlueprintController::parseParamRawValue(*c.param, c.raw), c.expected) << c.raw;

  for (const char* unfinished : {"", " ", "-", "+", ".", "-.", "+.", "1e", "NaN"}) {
    EXPECT_FALSE(BlueprintController::tryParseUserDouble(unfinished)) << unfinished;
  }
  EXPECT_EQ(BlueprintController::tryParseUserDouble(" -1. "), -1.0);
  EXPECT_EQ(BlueprintController::tryParseUserDouble("+.5e1"), 5.0);
}

TEST_F(BlueprintProjectEditsTest, ValuesReachTheCompileGate) {
  auto compiler = std::make_shared<SeeingCompiler>();
  BlueprintControllerOptions o = options();
  o.compiler = compiler;
  make(o);
  BlueprintController& editor = openProject();
  ASSERT_TRUE(editor.setProjectParameterExposed(true, "a", "period"));
  ASSERT_TRUE(editor.updateProjectParameterValue("a", "period", 30));
  editor.compileDocumentForExecution(activeDocument());
  ASSERT_TRUE(compiler->seen);
  EXPECT_EQ(compiler->seen->nodes().front()->params().value("period"), Value(30));
}

TEST_F(BlueprintProjectEditsTest, AnExposedCountTakesTheWiresOfRemovedPorts) {
  const Value params =
      Value::object({{"expression", "a + b + c"}, {"variableCount", 3}, {"__variableKeys", ValueList{"a", "b", "c"}}});
  BlueprintController& editor = openDocuments(
      {editorDocument("bp", {placedNode("e", "math.expression", {}, {}, params), placedNode("s", "tool.add")},
                      {{"intoA", "s", "value", "e", "a"}, {"intoC", "s", "value", "e", "c"}})});
  ASSERT_TRUE(editor.setProjectParameterExposed(true, "e", "variableCount"));
  ASSERT_TRUE(editor.updateProjectParameterValue("e", "variableCount", 1));

  EXPECT_EQ(nodeParam("e", "variableCount"), Value(1));
  QStringList wires;
  for (const BlueprintConnection& c : activeDocument()->connections()) wires.append(c.id);
  EXPECT_EQ(wires, QStringList({"intoA"}));
  EXPECT_EQ(BlueprintNodeCatalog::resolveDynamicExpressionVariableKeys(activeDocument()->nodes().front()->params(),
                                                                       "math.expression"),
            QStringList({"a"}));
  expectNoHistory();
}

TEST_F(BlueprintProjectEditsTest, ADirectNodeEditFollowsIntoTheEntry) {
  BlueprintController& editor = openProject();
  ASSERT_TRUE(editor.setProjectParameterExposed(true, "b", "period"));
  const BlueprintDocumentPtr document = activeDocument();
  const BlueprintNodePtr b = editor.nodeById("b");
  const std::optional<Value> metadata =
      editor.buildMetadataWithSyncedProjectParameterValue(*document, *b, "period", 40);
  ASSERT_TRUE(metadata);
  const Value entry = metadata->value("customParameters").at(0);
  EXPECT_EQ(entry.value("value"), Value(40));
  EXPECT_EQ(entry.value("defaultValue"), Value(40));
  EXPECT_EQ(metadata->value("parameterSchema"), metadata->value("customParameters"));
  EXPECT_FALSE(editor.buildMetadataWithSyncedProjectParameterValue(*document, *b, "period", 20.0));
  EXPECT_FALSE(editor.buildMetadataWithSyncedProjectParameterValue(*document, *editor.nodeById("a"), "period", 40));
}

TEST_F(BlueprintProjectEditsTest, ADirectNodeEditRefreshesAStaleEntry) {
  const Value stale = Value::object(
      {{"nodeId", "clamp"}, {"paramKey", "max"}, {"nodeName", "Old"}, {"type", "text"}, {"min", 5}, {"value", 9.0}});
  BlueprintController& editor = openProject(Value::object({{"customParameters", ValueList{stale}}}));
  const std::optional<Value> metadata =
      editor.buildMetadataWithSyncedProjectParameterValue(*activeDocument(), *editor.nodeById("clamp"), "max", 3.0);
  ASSERT_TRUE(metadata);
  const Value entry = metadata->value("customParameters").at(0);
  EXPECT_EQ(entry.value("value"), Value(3.0));
  EXPECT_EQ(entry.value("nodeName"), Value("Clamp"));
  EXPECT_EQ(entry.value("mapping").value("nodeName"), Value("Clamp"));
  EXPECT_EQ(entry.value("type"), Value("number"));
  EXPECT_FALSE(entry.contains("min"));
}

TEST_F(BlueprintProjectEditsTest, MetadataSetters) {
  BlueprintController& editor = openProject(Value::object({{"marketScope", "spot"}}));
  EXPECT_EQ(editor.activeProjectMarketScope(), "spot");
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<QString()> read;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"author", [&] { editor.setBlueprintAuthor("  Ann "); }, [&] { return editor.activeBlueprintAuthor(); }, "Ann"},
      {"description", [&] { editor.setBlueprintDescription(" Trend "); },
       [&] { return editor.activeBlueprintDescription(); }, "Trend"},
      {"scope", [&] { editor.setProjectMarketScope("Contract"); }, [&] { return editor.activeProjectMarketScope(); },
       "futures"},
      {"visibility", [&] { editor.setBlueprintVisibility(" Protected"); },
       [&] { return editor.activeBlueprintVisibility(); }, "protected"},
      {"version", [&] { editor.setBlueprintVersionFromRaw(" 01.02.3-beta+7 "); },
       [&] { return activeDocument()->version(); }, "1.2.3-beta+7"},
      {"v version", [&] { editor.setBlueprintVersionFromRaw("v2.0.0"); },
       [&] { return editor.activeBlueprintVersion(); }, "2.0.0"},
      {"bad version", [&] { editor.setBlueprintVersionFromRaw("1.2"); },
       [&] { return editor.activeBlueprintVersion(); }, "2.0.0"},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(c.read(), c.expected) << c.name;
  }
  const Value& metadata = activeDocument()->metadata();
  EXPECT_EQ(metadata.value("projectMarketScope"), Value("futures"));
  EXPECT_EQ(metadata.value("packageType"), Value("source"));
  EXPECT_EQ(metadata.value("sourceAvailable"), Value(true));
  EXPECT_FALSE(editor.isActiveBlueprintProtectedRuntimePackage());
  expectNoHistory();

  // Unchanged values leave the document as it is.
  const BlueprintDocumentPtr before = activeDocument();
  editor.setProjectMarketScope("future");
  editor.setBlueprintVisibility("PROTECTED");
  editor.setBlueprintVersionFromRaw("2.0.0");
  EXPECT_EQ(activeDocument(), before);
}

TEST_F(BlueprintProjectEditsTest, AProtectedPackageAllowsOnlyParameterValues) {
  const Value entries = ValueList{
      Value::object({{"mapping", Value::object({{"nodeId", "n1"}, {"paramKey", "period"}, {"nodeName", "RSI"}})},
                     {"type", "integer"},
                     {"value", 14},
                     {"min", 2}}),
      Value::object({{"nodeId", "n2"},
                     {"paramKey", "mode"},
                     {"type", "fancy"},
                     {"defaultValue", "x"},
                     {"options", ValueList{"x", 1}}}),
  };
  BlueprintController& editor = openDocuments(
      {editorDocument("bp", {}, {}, Value::object({{"runtimeBundle", Value::map()}, {"customParameters", entries}}))});
  const std::vector<BlueprintProjectParameterOption> options = editor.projectParameterOptions();
  ASSERT_EQ(ids(options), QStringList({"n1::period", "n2::mode"}));
  EXPECT_TRUE(options[0].exposed && options[1].exposed);
  EXPECT_EQ(options[0].nodeName, "RSI");
  EXPECT_EQ(options[0].param.type, BlueprintParamType::integer);
  EXPECT_EQ(options[0].param.min, Value(2));
  EXPECT_EQ(options[1].param.type, BlueprintParamType::text);
  EXPECT_EQ(options[1].label, "mode");
  EXPECT_EQ(options[1].param.options, QStringList({"x", "1"}));
  EXPECT_EQ(options[1].value, Value("x"));

  const BlueprintDocumentPtr before = activeDocument();
  editor.setBlueprintVisibility("public");
  EXPECT_FALSE(editor.setProjectParameterExposed(false, "n1", "period"));
  EXPECT_EQ(activeDocument(), before);
  EXPECT_EQ(editor.activeBlueprintVisibility(), "protected");

  EXPECT_TRUE(editor.updateProjectParameterValue("n1", "period", 21));
  EXPECT_TRUE(editor.updateProjectParameterPresentation("n1", "period", "Length", ""));
  EXPECT_EQ(storedEntry(0).value("value"), Value(21));
  EXPECT_EQ(storedEntry(0).value("label"), Value("Length"));
  EXPECT_TRUE(editor.isActiveBlueprintProtectedRuntimePackage());
  expectNoHistory();
}

TEST_F(BlueprintProjectEditsTest, WithoutAnActiveBlueprint) {
  BlueprintController& editor = make();
  EXPECT_EQ(editor.activeBlueprintName(), "");
  EXPECT_EQ(editor.activeBlueprintVersion(), "0.1.0");
  EXPECT_EQ(editor.activeBlueprintVisibility(), "public");
  EXPECT_EQ(editor.activeProjectMarketScope(), "all");
  EXPECT_TRUE(editor.projectParameterOptions().empty());
  EXPECT_FALSE(editor.setProjectParameterExposed(true, "a", "period"));
  EXPECT_FALSE(editor.updateProjectParameterPresentation("a", "period", "x", ""));
  EXPECT_FALSE(editor.updateProjectParameterValue("a", "period", 1));
  editor.setBlueprintAuthor("x");
  editor.setBlueprintVersionFromRaw("1.0.0");
  EXPECT_EQ(BlueprintController::blueprintVisibilityLabel(" PROTECTED "), tr("blueprint_visibility_protected"));
  EXPECT_EQ(BlueprintController::blueprintVisibilityLabel("other"), tr("blueprint_visibility_public"));
  EXPECT_EQ(BlueprintController::projectMarketScopeLabel("contract"), tr("futures_label"));
  EXPECT_EQ(BlueprintController::projectMarketScopeLabel(""), tr("all_label"));
}

}  // namespace
}  // namespace kw
