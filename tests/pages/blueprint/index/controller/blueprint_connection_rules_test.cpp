#include "common/i18n/translation.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"

namespace kw {
namespace {

const QString kValue = QStringLiteral("value");

BlueprintConnection wire(const char* id, const char* from, const char* fromPort, const char* to, const char* toPort,
                         BlueprintFlowKind kind = BlueprintFlowKind::data) {
  return {QString::fromLatin1(id),     QString::fromLatin1(from), QString::fromLatin1(fromPort),
          QString::fromLatin1(to),     QString::fromLatin1(toPort), kind};
}

// Nodes by port: "int" has an integer output, "num" a number output and an
// "any" input, "clamp" one number input, "timer" an integer input and an
// event output, "add" number inputs "a" and "b", "plot" a multi "shape"
// input, "entry" an event input.
class BlueprintConnectionRulesTest : public test::BlueprintControllerFixture {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    BlueprintControllerFixture::SetUp();
    make();
    BlueprintDocument::Fields fields;
    fields.id = QStringLiteral("bp_1");
    fields.name = QStringLiteral("One");
    for (const auto& [id, schema] : std::vector<std::pair<const char*, const char*>>{{"int", "tool.cast_integer"},
                                                                                    {"num", "tool.cast_number"},
                                                                                    {"clamp", "tool.clamp"},
                                                                                    {"add", "tool.add"},
                                                                                    {"timer", "event.on_timer"},
                                                                                    {"plot", "chart.plotchar"},
                                                                                    {"entry", "strategy.entry"}}) {
      fields.nodes.push_back(BlueprintNodeInstance::create(QString::fromLatin1(id), QString::fromLatin1(schema), {}));
    }
    fields.connections = {wire("w_clamp", "num", "value", "clamp", "value"),
                          wire("w_shape", "num", "value", "plot", "shape")};
    controller->workspaceService().replaceAll({BlueprintDocument::create(std::move(fields))}, {});
    controller->state().activeBlueprintId.set(QStringLiteral("bp_1"));
  }

  // A wire being drawn from an output.
  void drawFrom(const char* node, const char* port, BlueprintFlowKind kind, BlueprintValueType type) {
    controller->state().pendingConnection.set(
        BlueprintPendingConnection{QString::fromLatin1(node), QString::fromLatin1(port), {}, {}, kind, type});
  }
};

TEST_F(BlueprintConnectionRulesTest, ANewWireFromAnOutput) {
  using enum BlueprintValueType;
  struct Case {
    const char* name;
    const char* from;
    const char* fromPort;
    BlueprintFlowKind kind;
    BlueprintValueType type;
    const char* to;
    const char* toPort;
    QString refusal;  // empty: allowed
  };
  const auto data = BlueprintFlowKind::data;
  const auto event = BlueprintFlowKind::event;
  const std::vector<Case> cases = {
      {"own input", "int", "value", data, integer, "int", "value",
       tr(QStringLiteral("blueprint_cannot_connect_node_to_self_input_log"))},
      {"integer into number", "int", "value", data, integer, "add", "a", {}},
      {"integer into integer", "int", "value", data, integer, "timer", "intervalSec", {}},
      {"number into integer", "num", "value", data, number, "timer", "intervalSec",
       tr(QStringLiteral("blueprint_connection_failed_value_type_mismatch_log"),
          {{QStringLiteral("fromType"), label(number)}, {QStringLiteral("toType"), label(integer)}})},
      {"event into data", "timer", "out", event, any, "num", "value",
       tr(QStringLiteral("blueprint_connection_failed_flow_type_mismatch_log"))},
      {"event into event", "timer", "out", event, any, "entry", "eventIn", {}},
      {"occupied input", "int", "value", data, integer, "clamp", "value",
       tr(QStringLiteral("blueprint_connection_failed_input_occupied_log"))},
      {"multi input, second wire", "int", "value", data, integer, "plot", "shape", {}},
      {"multi input, same wire", "num", "value", data, number, "plot", "shape",
       tr(QStringLiteral("blueprint_connection_failed_duplicate_log"))},
      {"no such input", "int", "value", data, integer, "clamp", "nope", {}},
  };
  for (const bool showError : {false, true}) {
    for (const Case& c : cases) {
      controller->logRecords().clear();
      drawFrom(c.from, c.fromPort, c.kind, c.type);
      const bool allowed = c.refusal.isEmpty() && QByteArray(c.toPort) != "nope";
      EXPECT_EQ(controller->canConnectToInput(QString::fromLatin1(c.to), QString::fromLatin1(c.toPort), showError),
                allowed)
          << c.name;
      if (showError && !c.refusal.isEmpty()) {
        ASSERT_EQ(controller->logRecords().size(), 1u) << c.name;
        EXPECT_EQ(lastLogLevel(), QStringLiteral("WARN"));
        EXPECT_EQ(lastLog(), c.refusal) << c.name;
      } else {
        EXPECT_TRUE(controller->logRecords().empty()) << c.name;
      }
    }
  }
}

TEST_F(BlueprintConnectionRulesTest, ANewWireFromAnInputTestsCandidateOutputs) {
  controller->state().pendingConnection.set(BlueprintPendingConnection{
      {}, {}, QStringLiteral("timer"), QStringLiteral("intervalSec"), BlueprintFlowKind::data, BlueprintValueType::integer});
  EXPECT_TRUE(controller->canConnectToOutput(QStringLiteral("int"), kValue));
  EXPECT_FALSE(controller->canConnectToOutput(QStringLiteral("num"), kValue));
  EXPECT_FALSE(controller->canConnectToOutput(QStringLiteral("int"), QStringLiteral("nope")));
  // A wire drawn from an input ends only at outputs.
  EXPECT_FALSE(controller->canConnectToInput(QStringLiteral("clamp"), kValue));
  drawFrom("int", "value", BlueprintFlowKind::data, BlueprintValueType::integer);
  EXPECT_FALSE(controller->canConnectToOutput(QStringLiteral("int"), kValue));
  controller->clearPendingConnectionState();
  EXPECT_FALSE(controller->canConnectToInput(QStringLiteral("timer"), QStringLiteral("intervalSec")));
}

TEST_F(BlueprintConnectionRulesTest, AMovedEndIgnoresItsOwnWire) {
  // The source end of the wire into the occupied clamp input.
  controller->state().rewiringConnection.set(BlueprintPendingConnectionRewire{
      QStringLiteral("w_clamp"), BlueprintConnectionEndpoint::from, QStringLiteral("clamp"), kValue,
      BlueprintFlowKind::data, BlueprintValueType::number});
  EXPECT_TRUE(controller->canReconnectToOutput(QStringLiteral("num"), kValue, true));
  EXPECT_TRUE(controller->canReconnectToOutput(QStringLiteral("int"), kValue, true));
  EXPECT_FALSE(controller->canReconnectToOutput(QStringLiteral("clamp"), kValue, true));
  EXPECT_EQ(lastLog(), tr(QStringLiteral("blueprint_cannot_connect_node_to_self_input_log")));
  EXPECT_FALSE(controller->canReconnectToInput(QStringLiteral("clamp"), kValue));

  // Its target end: back onto its own port, or onto another wire's.
  controller->state().rewiringConnection.set(BlueprintPendingConnectionRewire{
      QStringLiteral("w_shape"), BlueprintConnectionEndpoint::to, QStringLiteral("num"), kValue,
      BlueprintFlowKind::data, BlueprintValueType::number});
  EXPECT_TRUE(controller->canReconnectToInput(QStringLiteral("plot"), QStringLiteral("shape")));
  EXPECT_FALSE(controller->canReconnectToInput(QStringLiteral("clamp"), kValue));
  EXPECT_FALSE(controller->canReconnectToOutput(QStringLiteral("num"), kValue));

  controller->clearRewiringConnectionState();
  EXPECT_FALSE(controller->canReconnectToInput(QStringLiteral("plot"), QStringLiteral("shape")));
}

// The checks answer for the document as it stands after each edit: a node
// added later, and an expression node whose inputs follow its variable count.
TEST_F(BlueprintConnectionRulesTest, TheChecksFollowEachEditOfTheDocument) {
  drawFrom("num", "value", BlueprintFlowKind::data, BlueprintValueType::number);
  const auto expression = [](int variables) {
    return BlueprintNodeInstance::create(QStringLiteral("expr"), QStringLiteral("math.expression"), {}, {},
                                         Value::object({{QStringLiteral("variableCount"), Value(variables)}}));
  };
  EXPECT_FALSE(controller->canConnectToInput(QStringLiteral("expr"), QStringLiteral("c")));

  const BlueprintDocumentPtr original = activeDocument();
  BlueprintNodeList nodes = original->nodes();
  nodes.push_back(expression(2));
  controller->replaceDocument(original->copyWith({.nodes = nodes}));
  EXPECT_TRUE(controller->canConnectToInput(QStringLiteral("expr"), QStringLiteral("b")));
  EXPECT_FALSE(controller->canConnectToInput(QStringLiteral("expr"), QStringLiteral("c")));

  nodes.back() = expression(3);
  controller->replaceDocument(original->copyWith({.nodes = nodes}));
  EXPECT_TRUE(controller->canConnectToInput(QStringLiteral("expr"), QStringLiteral("c")));
  // Drawn from the input side, the other end is looked up the same way.
  controller->state().pendingConnection.set(BlueprintPendingConnection{
      {}, {}, QStringLiteral("expr"), QStringLiteral("c"), BlueprintFlowKind::data, BlueprintValueType::number});
  EXPECT_TRUE(controller->canConnectToOutput(QStringLiteral("num"), kValue));
  EXPECT_FALSE(controller->canConnectToOutput(QStringLiteral("expr"), kValue));
}

TEST_F(BlueprintConnectionRulesTest, WithoutAnActiveDocumentNothingConnects) {
  drawFrom("int", "value", BlueprintFlowKind::data, BlueprintValueType::integer);
  controller->state().activeBlueprintId.set(std::nullopt);
  EXPECT_FALSE(controller->canConnectToInput(QStringLiteral("timer"), QStringLiteral("intervalSec"), true));
  EXPECT_TRUE(controller->logRecords().empty());
}

}  // namespace
}  // namespace kw
