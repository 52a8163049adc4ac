#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"

#include <QWidget>

#include <functional>

namespace kw {
namespace {

using test::awaitSync;

// Answers what the test scripts; sees the document it was given.
class ScriptedCompiler final : public BlueprintCompilerService {
 public:
  ScriptedCompiler() : BlueprintCompilerService(BlueprintNodeCatalog::instance()) {}
  BlueprintCompileResult compile(const BlueprintDocumentPtr& document) override {
    ++calls;
    seen = document;
    return answer(document);
  }
  std::function<BlueprintCompileResult(const BlueprintDocumentPtr&)> answer;
  BlueprintDocumentPtr seen;
  int calls = 0;
};

BlueprintCompileIssue error(const QString& message, std::optional<QString> nodeId = {},
                            std::optional<QString> connectionId = {}) {
  return {BlueprintIssueSeverity::error, message, std::move(nodeId), std::move(connectionId)};
}
BlueprintCompileIssue warning(const QString& message) {
  return {BlueprintIssueSeverity::warning, message, std::nullopt, std::nullopt};
}

BlueprintCompileResult failed(std::vector<BlueprintCompileIssue> issues) {
  BlueprintCompileResult result;
  result.issues = std::move(issues);
  return result;
}

BlueprintNodePtr node(const char* id, const char* schemaId, const Value& params = {}) {
  return BlueprintNodeInstance::create(QString::fromLatin1(id), QString::fromLatin1(schemaId), {}, {}, params);
}

BlueprintDocumentPtr document(const QString& id, BlueprintNodeList nodes, BlueprintConnectionList connections = {},
                              Value metadata = Value::map()) {
  BlueprintDocument::Fields fields;
  fields.id = id;
  fields.name = QStringLiteral("Doc ") + id;
  fields.nodes = std::move(nodes);
  fields.connections = std::move(connections);
  fields.metadata = std::move(metadata);
  return BlueprintDocument::create(std::move(fields));
}

class BlueprintCompileGateTest : public test::BlueprintControllerFixture {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    BlueprintControllerFixture::SetUp();
  }

  BlueprintController& makeWith(std::shared_ptr<BlueprintCompilerService> compiler) {
    BlueprintControllerOptions o = options();
    o.compiler = std::move(compiler);
    return make(std::move(o));
  }
  BlueprintController& makeScripted() { return makeWith(scripted); }

  void open(std::vector<BlueprintDocumentPtr> documents) {
    const QString id = documents.front()->id();
    controller->workspaceService().replaceAll(std::move(documents), {});
    controller->state().activeBlueprintId.set(id);
  }

  // Runs a gate through its pause on the manual clock.
  bool pass(QCoro::Task<bool> gate) {
    time->advance(1);
    return awaitSync(std::move(gate));
  }
  bool backtestGate() { return pass(controller->validateBacktestLaunchCompile()); }

  // Log lines oldest first, as "LEVEL text".
  QStringList lines() const {
    QStringList out;
    for (const BlueprintLogRecord& r : controller->logRecords().items()) out.prepend(r.level + u' ' + r.message);
    return out;
  }

  std::shared_ptr<ScriptedCompiler> scripted = std::make_shared<ScriptedCompiler>();
};

TEST_F(BlueprintCompileGateTest, EveryBuiltInTemplatePassesBothGates) {
  BlueprintController& editor = make();
  for (const BlueprintTemplate& t : BlueprintTemplateLibrary::builtIns()) {
    BlueprintDocumentPtr built = t.build();
    open({built});
    EXPECT_TRUE(backtestGate()) << t.id.toStdString() << lines().join(u'\n').toStdString();
    ASSERT_TRUE(editor.state().lastCompileResult.current());
    EXPECT_TRUE(editor.state().lastCompileResult.current()->compiled.has_value());
    EXPECT_TRUE(pass(editor.validateBlueprintTradeMountCompile(built->id()))) << t.id.toStdString();
  }
  EXPECT_FALSE(editor.isCompileChecking().current());
}

TEST_F(BlueprintCompileGateTest, ABrokenWireIsReportedAndBlinksUntilCleared) {
  BlueprintController& editor = make();
  open({document(QStringLiteral("bp_broken"),
                 {node("bar", "event.on_bar"), node("flag", "tool.cast_bool"), node("clamp", "tool.clamp")},
                 {{QStringLiteral("w_bad"), QStringLiteral("flag"), QStringLiteral("value"), QStringLiteral("clamp"),
                   QStringLiteral("value"), BlueprintFlowKind::data}})});
  EXPECT_FALSE(backtestGate());

  const QStringList log = lines();
  ASSERT_GE(log.size(), 2);
  EXPECT_EQ(log.front(), QStringLiteral("ERROR ") + tr(QStringLiteral("blueprint_backtest_compile_failed_log"),
                                                       {{QStringLiteral("name"), QStringLiteral("Doc bp_broken")}}));
  const QString stage = tr(QStringLiteral("blueprint_backtest_stage_label"));
  EXPECT_TRUE(log.at(1).startsWith(QStringLiteral("ERROR ") + stage)) << log.at(1).toStdString();
  ASSERT_TRUE(editor.state().lastCompileResult.current());
  EXPECT_FALSE(editor.state().lastCompileResult.current()->ok);

  EXPECT_EQ(editor.state().compileErrorConnectionIds.current(), QSet<QString>{QStringLiteral("w_bad")});
  EXPECT_TRUE(editor.state().compileErrorNodeIds.current().contains(QStringLiteral("flag")));
  EXPECT_TRUE(editor.state().compileErrorNodeIds.current().contains(QStringLiteral("clamp")));
  EXPECT_FALSE(editor.state().compileErrorPulseOn.current());
  time->advance(140);
  EXPECT_TRUE(editor.state().compileErrorPulseOn.current());
  time->advance(140);
  EXPECT_FALSE(editor.state().compileErrorPulseOn.current());
  time->advance(140);
  EXPECT_TRUE(editor.state().compileErrorPulseOn.current());

  editor.clearCompileErrorConnectionPulse();
  EXPECT_FALSE(editor.state().compileErrorPulseOn.current());
  EXPECT_TRUE(editor.state().compileErrorConnectionIds.current().isEmpty());
  EXPECT_TRUE(editor.state().compileErrorNodeIds.current().isEmpty());
  time->advance(420);
  EXPECT_FALSE(editor.state().compileErrorPulseOn.current());
}

TEST_F(BlueprintCompileGateTest, AtMostEightIssuesAreLoggedAndTheRestFolded) {
  BlueprintController& editor = make();
  const QString stage = QStringLiteral("S");
  for (const auto& [count, folded] : std::vector<std::pair<int, bool>>{{10, true}, {8, false}, {0, false}}) {
    editor.logRecords().clear();
    std::vector<BlueprintCompileIssue> issues;
    for (int i = 0; i < count; ++i) {
      issues.push_back(i == 1 ? warning(QStringLiteral("m1")) : error(QStringLiteral("m%1").arg(i), QStringLiteral("n")));
    }
    editor.appendCompileIssuesToLog(failed(issues), stage);
    const QStringList log = lines();
    ASSERT_EQ(log.size(), std::min(count, 8) + (folded ? 1 : 0)) << count;
    if (count == 0) continue;
    EXPECT_EQ(log.at(0), QStringLiteral("ERROR ") +
                             tr(QStringLiteral("blueprint_compile_diagnostic_log"),
                                {{QStringLiteral("stage"), stage},
                                 {QStringLiteral("location"), tr(QStringLiteral("blueprint_compile_diagnostic_node_location"),
                                                                 {{QStringLiteral("nodeId"), QStringLiteral("n")}})},
                                 {QStringLiteral("message"), QStringLiteral("m0")}}));
    EXPECT_EQ(log.at(1), QStringLiteral("WARN ") + tr(QStringLiteral("blueprint_compile_diagnostic_log"),
                                                      {{QStringLiteral("stage"), stage},
                                                       {QStringLiteral("location"), QString()},
                                                       {QStringLiteral("message"), QStringLiteral("m1")}}));
    if (folded) {
      EXPECT_EQ(log.last(), QStringLiteral("INFO ") + tr(QStringLiteral("blueprint_compile_diagnostic_folded_remaining_log"),
                                                         {{QStringLiteral("stage"), stage},
                                                          {QStringLiteral("count"), QStringLiteral("2")}}));
    }
  }
}

TEST(BlueprintCompileFailureMessageTest, ListsTheFirstThreeDistinctMessages) {
  Translation::ensureRegistered();
  const QString prefix = tr(QStringLiteral("blueprint_backtest_compile_failed_prefix"));
  const auto more = [](int n) {
    return tr(QStringLiteral("blueprint_backtest_compile_failed_more_items"), {{QStringLiteral("count"), QString::number(n)}});
  };
  struct Case {
    const char* name;
    std::vector<BlueprintCompileIssue> issues;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"repeats counted once",
       {error("A"), error(" A "), error("B"), error("C"), error("D")},
       prefix + "\nA\nB\nC\n" + more(1)},
      {"errors before warnings", {warning("W"), error("E")}, prefix + "\nE"},
      {"only warnings", {warning("W1"), warning("W2")}, prefix + "\nW1\nW2"},
      {"no message", {error("  ")}, tr(QStringLiteral("blueprint_backtest_compile_failed_check_config"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlueprintController::buildBacktestCompileFailureMessage(failed(c.issues)), c.expected) << c.name;
  }
}

TEST_F(BlueprintCompileGateTest, ACheckOvertakenByAnEditAnswersFalseWithOneLine) {
  BlueprintController& editor = makeScripted();
  const BlueprintDocumentPtr doc = document(QStringLiteral("bp_1"), {node("bar", "event.on_bar")});
  open({doc});
  const QString superseded =
      QStringLiteral("INFO ") + tr(QStringLiteral("blueprint_compile_check_superseded_log"),
                                   {{QStringLiteral("stage"), tr(QStringLiteral("blueprint_backtest_stage_label"))},
                                    {QStringLiteral("name"), QStringLiteral("Doc bp_1")}});
  scripted->answer = [](const BlueprintDocumentPtr&) { return failed({error(QStringLiteral("E"), QStringLiteral("bar"))}); };

  // An edit during the pause: nothing is compiled.
  auto gate = editor.validateBacktestLaunchCompile();
  EXPECT_TRUE(editor.isCompileChecking().current());
  editor.bumpOperationGeneration(QStringLiteral("bp_1"));
  EXPECT_FALSE(pass(std::move(gate)));
  EXPECT_EQ(scripted->calls, 0);

  // An edit while the compiler runs: its answer is dropped.
  scripted->answer = [&](const BlueprintDocumentPtr&) {
    editor.bumpOperationGeneration(QStringLiteral("bp_1"));
    return failed({error(QStringLiteral("E"), QStringLiteral("bar"))});
  };
  EXPECT_FALSE(backtestGate());

  EXPECT_EQ(lines(), QStringList({superseded, superseded}));
  EXPECT_FALSE(editor.state().lastCompileResult.current());
  EXPECT_TRUE(editor.state().compileErrorNodeIds.current().isEmpty());
  EXPECT_FALSE(editor.isCompileChecking().current());

  // Another blueprint's edit does not overtake this one's check.
  scripted->answer = [](const BlueprintDocumentPtr& d) {
    BlueprintCompileResult ok;
    ok.ok = true;
    ok.compiled.emplace();
    ok.compiled->document = d;
    return ok;
  };
  auto third = editor.validateBacktestLaunchCompile();
  editor.bumpOperationGeneration(QStringLiteral("bp_other"));
  EXPECT_TRUE(pass(std::move(third)));
}

TEST_F(BlueprintCompileGateTest, OfTwoChecksOnlyTheLatestReports) {
  BlueprintController& editor = makeScripted();
  open({document(QStringLiteral("bp_1"), {node("bar", "event.on_bar")})});
  scripted->answer = [](const BlueprintDocumentPtr&) { return failed({error(QStringLiteral("E"))}); };
  auto first = editor.validateBacktestLaunchCompile();
  auto second = editor.validateBacktestLaunchCompile();
  time->advance(1);
  EXPECT_FALSE(awaitSync(std::move(first)));
  EXPECT_FALSE(awaitSync(std::move(second)));
  EXPECT_EQ(scripted->calls, 1);
  EXPECT_FALSE(editor.isCompileChecking().current());
}

TEST_F(BlueprintCompileGateTest, ACompilerFaultIsAFailedCheck) {
  BlueprintController& editor = makeScripted();
  open({document(QStringLiteral("bp_1"), {node("bar", "event.on_bar")})});
  scripted->answer = [](const BlueprintDocumentPtr&) -> BlueprintCompileResult { throw Error(QStringLiteral("boom")); };
  EXPECT_FALSE(backtestGate());
  EXPECT_EQ(lastLogLevel(), QStringLiteral("ERROR"));
  EXPECT_TRUE(lastLog().contains(QStringLiteral("boom"))) << lastLog().toStdString();
  EXPECT_FALSE(editor.isCompileChecking().current());
}

TEST_F(BlueprintCompileGateTest, WithoutADocumentTheGatesRefuseWithAWarning) {
  BlueprintController& editor = makeScripted();
  QWidget window;
  window.show();
  EXPECT_FALSE(awaitSync(editor.validateBacktestLaunchCompile(&window)));
  EXPECT_EQ(lines(), QStringList{QStringLiteral("WARN ") + tr(QStringLiteral("blueprint_no_active_cannot_start_backtest_log"))});
  editor.logRecords().clear();
  EXPECT_FALSE(awaitSync(editor.validateBlueprintTradeMountCompile(QStringLiteral("bp_gone"), &window)));
  EXPECT_EQ(lines(), QStringList{QStringLiteral("WARN ") + tr(QStringLiteral("blueprint_trade_mount_blueprint_missing"))});
  ASSERT_EQ(alerts->shown.size(), 2u);
  EXPECT_EQ(alerts->shown[0].alert.message, QStringLiteral("please_select_blueprint"));
  EXPECT_EQ(alerts->shown[1].alert.message, QStringLiteral("blueprint_trade_mount_blueprint_missing"));
  for (const auto& shown : alerts->shown) {
    EXPECT_EQ(shown.alert.type, AppAlertType::warning);
    EXPECT_EQ(shown.context, &window);
  }
  EXPECT_EQ(scripted->calls, 0);

  // Without a shown window the alert becomes a log line.
  editor.logRecords().clear();
  EXPECT_FALSE(awaitSync(editor.validateBacktestLaunchCompile()));
  EXPECT_EQ(lines().last(), QStringLiteral("WARN ") + tr(QStringLiteral("blueprint_dialog_not_shown_context_unavailable_log"),
                                                          {{QStringLiteral("message"), tr(QStringLiteral("please_select_blueprint"))}}));
}

TEST_F(BlueprintCompileGateTest, AMountFailureIsLoggedUnderItsOwnStage) {
  BlueprintController& editor = makeScripted();
  open({document(QStringLiteral("bp_1"), {node("bar", "event.on_bar")})});
  scripted->answer = [](const BlueprintDocumentPtr&) { return failed({error(QStringLiteral("E"))}); };
  EXPECT_FALSE(pass(editor.validateBlueprintTradeMountCompile(QStringLiteral("bp_1"))));
  const QString stage = tr(QStringLiteral("mount_blueprint"));
  EXPECT_EQ(lines().front(), QStringLiteral("ERROR ") + tr(QStringLiteral("blueprint_stage_compile_failed_log"),
                                                           {{QStringLiteral("stage"), stage},
                                                            {QStringLiteral("name"), QStringLiteral("Doc bp_1")}}));
}

TEST_F(BlueprintCompileGateTest, ProjectParameterValuesAreLaidOverACopy) {
  BlueprintController& editor = makeScripted();
  const Value metadata = Value::object(
      {{QStringLiteral("customParameters"),
        Value(ValueList{Value::object({{QStringLiteral("nodeId"), "clamp"},
                                       {QStringLiteral("paramKey"), "min"},
                                       {QStringLiteral("value"), Value()},
                                       {QStringLiteral("defaultValue"), 4}}),
                        Value::object({{QStringLiteral("nodeId"), " "}, {QStringLiteral("paramKey"), "max"}, {QStringLiteral("value"), 1}}),
                        Value::object({{QStringLiteral("nodeId"), "bar"}, {QStringLiteral("paramKey"), "x"}, {QStringLiteral("defaultValue"), 7}})})}});
  const Value clampParams = Value::object({{QStringLiteral("min"), 1}, {QStringLiteral("max"), 9}});
  const BlueprintDocumentPtr doc =
      document(QStringLiteral("bp_1"), {node("bar", "event.on_bar"), node("clamp", "tool.clamp", clampParams)}, {}, metadata);
  open({doc});
  scripted->answer = [](const BlueprintDocumentPtr&) { return failed({}); };
  editor.compileDocumentForExecution(doc);

  ASSERT_TRUE(scripted->seen);
  EXPECT_EQ(scripted->seen->nodes().at(1)->params(), Value::object({{QStringLiteral("min"), Value()}, {QStringLiteral("max"), 9}}));
  EXPECT_EQ(scripted->seen->nodes().at(0)->params().value(QStringLiteral("x")), Value(7));
  EXPECT_EQ(scripted->seen->metadata(), doc->metadata());
  EXPECT_EQ(doc->nodes().at(1)->params(), clampParams);
  EXPECT_EQ(editor.blueprintById(QStringLiteral("bp_1")), doc);
}

class BlueprintProtectedCompileTest : public BlueprintCompileGateTest {
 protected:
  // A template's compiled plan as a stored bundle, with `edit` applied.
  static Value bundleJson(const std::function<void(BlueprintRuntimeBundle&)>& edit = {}) {
    BlueprintCompilerService compiler(BlueprintNodeCatalog::instance());
    const BlueprintCompileResult compiled = compiler.compile(BlueprintTemplateLibrary::builtIns().front().build());
    EXPECT_TRUE(compiled.compiled);
    BlueprintRuntimeBundle bundle = BlueprintRuntimeBundle::fromCompiled(*compiled.compiled);
    if (edit) edit(bundle);
    return bundle.toJson();
  }
  static BlueprintDocumentPtr package(const Value& metadata) {
    // The source graph is empty and would not compile.
    return document(QStringLiteral("bp_pkg"), {}, {}, metadata);
  }
};

TEST_F(BlueprintProtectedCompileTest, AStoredPlanRunsOnlyWhenItPassesTheCheck) {
  BlueprintController& editor = makeScripted();
  scripted->answer = [](const BlueprintDocumentPtr&) { return failed({error(QStringLiteral("source compiled"))}); };

  const BlueprintCompileResult good =
      editor.compileDocumentForExecution(package(Value::object({{QStringLiteral("runtimeBundle"), bundleJson()}})));
  EXPECT_TRUE(good.ok);
  EXPECT_TRUE(good.issues.empty());
  ASSERT_TRUE(good.compiled);
  EXPECT_FALSE(good.compiled->document->nodes().empty());

  struct Case {
    const char* name;
    Value metadata;
    QString message;
  };
  const Value unknownNode = bundleJson([](BlueprintRuntimeBundle& b) { b.nodes.front().schemaId = QStringLiteral("no.such_node"); });
  const std::vector<Case> cases = {
      {"unknown node type", Value::object({{QStringLiteral("runtimeBundle"), unknownNode}}),
       tr(QStringLiteral("blueprint_protected_package_runtime_invalid"),
          {{QStringLiteral("reason"), QStringLiteral("unknown node type no.such_node")}})},
      {"no bundle", Value::object({{QStringLiteral("packageType"), "runtime"}}),
       tr(QStringLiteral("blueprint_protected_package_missing_runtime"))},
      {"unreadable bundle", Value::object({{QStringLiteral("runtimeBundle"), Value::object({{QStringLiteral("nodes"), "x"}})}}),
       tr(QStringLiteral("blueprint_protected_package_missing_runtime"))},
  };
  for (const Case& c : cases) {
    const BlueprintCompileResult result = editor.compileDocumentForExecution(package(c.metadata));
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_FALSE(result.compiled) << c.name;
    ASSERT_EQ(result.issues.size(), 1u) << c.name;
    EXPECT_EQ(result.issues.front().severity, BlueprintIssueSeverity::error) << c.name;
    EXPECT_EQ(result.issues.front().message, c.message) << c.name;
  }
  EXPECT_EQ(scripted->calls, 0);

  // Through the gate, a refused plan is a failed check.
  open({package(Value::object({{QStringLiteral("runtimeBundle"), unknownNode}}))});
  EXPECT_FALSE(backtestGate());
}

}  // namespace
}  // namespace kw
