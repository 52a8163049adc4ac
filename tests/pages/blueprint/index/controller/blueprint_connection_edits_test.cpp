#include "common/i18n/translation.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "pages/blueprint/index/graph/blueprint_inline_constants.h"

namespace kw {
namespace {

constexpr BlueprintFlowKind kData = BlueprintFlowKind::data;
constexpr BlueprintFlowKind kEvent = BlueprintFlowKind::event;
const QString kInfo = QStringLiteral("INFO");
const QString kWarn = QStringLiteral("WARN");

QString q(const char* text) { return QString::fromLatin1(text); }

BlueprintConnection wire(const char* id, const char* from, const char* fromPort, const char* to, const char* toPort,
                         BlueprintFlowKind kind = kData) {
  return {q(id), q(from), q(fromPort), q(to), q(toPort), kind};
}

bool hasWire(const BlueprintDocument& document, const QString& from, const QString& fromPort, const QString& to,
             const QString& toPort) {
  return std::any_of(document.connections().begin(), document.connections().end(), [&](const BlueprintConnection& c) {
    return c.fromNodeId == from && c.fromPortKey == fromPort && c.toNodeId == to && c.toPortKey == toPort;
  });
}

// Nodes by port: "int" an integer output and an "any" input, "num" a number
// output and an "any" input, "clamp" a single number input (wired from
// "num"), "add" number inputs, "timer" an integer input and an event
// output, "plot" a multi "shape" input (wired from "num"), "entry" an event
// input; "sink", "entry2", "spare" and "spareTimer" carry the wire a rewire
// moves.
class BlueprintConnectionEditsTest : public test::BlueprintControllerFixture {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    BlueprintControllerFixture::SetUp();
  }

  BlueprintController& open(BlueprintConnectionList extra = {}, BlueprintNodeList extraNodes = {}) {
    BlueprintNodeList nodes;
    for (const auto& [id, schema] :
         std::vector<std::pair<const char*, const char*>>{{"int", "tool.cast_integer"},
                                                          {"num", "tool.cast_number"},
                                                          {"clamp", "tool.clamp"},
                                                          {"add", "tool.add"},
                                                          {"timer", "event.on_timer"},
                                                          {"plot", "chart.plotchar"},
                                                          {"entry", "strategy.entry"},
                                                          {"sink", "chart.plotchar"},
                                                          {"entry2", "strategy.entry"},
                                                          {"spare", "tool.cast_number"},
                                                          {"spareTimer", "event.on_timer"}}) {
      nodes.push_back(placedNode(q(id), q(schema)));
    }
    for (BlueprintNodePtr& node : extraNodes) nodes.push_back(std::move(node));
    BlueprintConnectionList connections = {wire("w_clamp", "num", "value", "clamp", "value"),
                                           wire("w_shape", "num", "value", "plot", "shape")};
    for (BlueprintConnection& c : extra) connections.push_back(std::move(c));
    BlueprintController& editor = openDocuments({editorDocument(QStringLiteral("bp"), nodes, connections)});
    // The same controller serves every case: a gesture left by the last one ends.
    editor.cancelPendingConnection();
    editor.cancelRewireConnection();
    editor.graphEdit().clearHistory();
    editor.logRecords().clear();
    return editor;
  }

  // The log lines other than the INFO line of a gesture's start and the
  // storage's line on its first write, newest first.
  std::vector<BlueprintLogRecord> logsAfterStart() const {
    const QSet<QString> startLines = {tr(QStringLiteral("blueprint_start_dragging_connection_output_end_log")),
                                      tr(QStringLiteral("blueprint_start_dragging_connection_input_end_log"))};
    const auto startsWith = [](const QString& message, const char* key, const char* param) {
      return message.startsWith(tr(QString::fromLatin1(key), {{QString::fromLatin1(param), QString()}}));
    };
    std::vector<BlueprintLogRecord> lines;
    for (int i = static_cast<int>(controller->logRecords().size()) - 1; i >= 0; --i) {
      const BlueprintLogRecord& record = controller->logRecords().at(static_cast<size_t>(i));
      if (record.level == kInfo && (startLines.contains(record.message) ||
                                    startsWith(record.message, "blueprint_start_connecting_log", "target") ||
                                    startsWith(record.message, "blueprint_workspace_dir_ready_log", "path"))) {
        continue;
      }
      lines.push_back(record);
    }
    return lines;
  }

  int undoDepth() { return controller->graphEdit().history().undoDepth().current(); }
};

// Every port rule, whichever end the gesture starts at or moves.
TEST_F(BlueprintConnectionEditsTest, EachPortRuleHoldsForEveryGesture) {
  enum class Way { outputToInput, inputToOutput, moveInputEnd, moveOutputEnd };
  struct Rule {
    const char* name;
    const char* from;
    const char* fromPort;
    const char* to;
    const char* toPort;
    BlueprintFlowKind fromKind;
    BlueprintFlowKind toKind;
    QString refusal;  // empty: allowed, or nothing at all when `missing`
    bool missing = false;
  };
  const QString vt = tr(QStringLiteral("blueprint_connection_failed_value_type_mismatch_log"),
                        {{QStringLiteral("fromType"), label(BlueprintValueType::number)},
                         {QStringLiteral("toType"), label(BlueprintValueType::integer)}});
  const std::vector<Rule> rules = {
      {"no such input", "int", "value", "clamp", "nope", kData, kData, {}, true},
      {"own input", "int", "value", "int", "value", kData, kData,
       tr(QStringLiteral("blueprint_cannot_connect_node_to_self_input_log"))},
      {"event into data", "timer", "out", "num", "value", kEvent, kData,
       tr(QStringLiteral("blueprint_connection_failed_flow_type_mismatch_log"))},
      {"number into integer", "num", "value", "timer", "intervalSec", kData, kData, vt},
      {"occupied single input", "int", "value", "clamp", "value", kData, kData,
       tr(QStringLiteral("blueprint_connection_failed_input_occupied_log"))},
      {"same wire twice", "num", "value", "plot", "shape", kData, kData,
       tr(QStringLiteral("blueprint_connection_failed_duplicate_log"))},
      {"integer into number", "int", "value", "add", "a", kData, kData, {}},
  };
  for (const Way way : {Way::outputToInput, Way::inputToOutput, Way::moveInputEnd, Way::moveOutputEnd}) {
    for (const Rule& r : rules) {
      const std::string name = std::string(r.name) + " / way " + std::to_string(static_cast<int>(way));
      const QString from = q(r.from), fromPort = q(r.fromPort), to = q(r.to), toPort = q(r.toPort);
      QString expected = r.refusal;
      QString expectedLevel = kWarn;
      bool hovered = false;  // asked silently first, as the canvas does
      switch (way) {
        case Way::outputToInput:
          open();
          controller->startConnectionFromPort(from, fromPort);
          hovered = controller->canConnectToInput(to, toPort);
          controller->completeConnectionToInput(to, toPort);
          break;
        case Way::inputToOutput:
          open();
          controller->startConnectionFromInputPort(to, toPort);
          hovered = controller->canConnectToOutput(from, fromPort);
          controller->completeConnectionFromOutput(from, fromPort);
          // An occupied single input cannot start a wire at all.
          if (QByteArray(r.name) == "occupied single input") {
            expected = tr(QStringLiteral("blueprint_cannot_start_connection_from_occupied_input_log"));
          }
          break;
        case Way::moveInputEnd:
          open({r.fromKind == kEvent ? wire("w_move", r.from, r.fromPort, "entry2", "eventIn", kEvent)
                                    : wire("w_move", r.from, r.fromPort, "sink", "series")});
          controller->startRewireConnection(QStringLiteral("w_move"), BlueprintConnectionEndpoint::to);
          hovered = controller->canReconnectToInput(to, toPort);
          controller->completeRewireToInput(to, toPort);
          break;
        case Way::moveOutputEnd:
          open({r.toKind == kEvent ? wire("w_move", "spareTimer", "out", r.to, r.toPort, kEvent)
                                  : wire("w_move", "spare", "value", r.to, r.toPort)});
          controller->startRewireConnection(QStringLiteral("w_move"), BlueprintConnectionEndpoint::from);
          hovered = controller->canReconnectToOutput(from, fromPort);
          controller->completeRewireToOutput(from, fromPort);
          break;
      }
      const bool allowed = r.refusal.isEmpty() && !r.missing;
      const bool isNew = way == Way::outputToInput || way == Way::inputToOutput;
      EXPECT_EQ(hovered, allowed) << name;
      if (allowed) {
        const QString key = isNew                      ? QStringLiteral("blueprint_connection_created_log")
                            : way == Way::moveInputEnd ? QStringLiteral("blueprint_reconnected_input_end_log")
                                                       : QStringLiteral("blueprint_reconnected_output_end_log");
        expected =
            tr(key, {{QStringLiteral("from"), from + u'.' + fromPort}, {QStringLiteral("to"), to + u'.' + toPort}});
        expectedLevel = kInfo;
      }
      // The duplicate's twin is there from the start.
      EXPECT_EQ(hasWire(*activeDocument(), from, fromPort, to, toPort),
                allowed || QByteArray(r.name) == "same wire twice")
          << name;
      EXPECT_EQ(activeDocument()->connections().size(), (isNew ? 2u : 3u) + (allowed && isNew ? 1u : 0u)) << name;
      const std::vector<BlueprintLogRecord> logs = logsAfterStart();
      if (r.missing) {
        EXPECT_TRUE(logs.empty()) << name;
        continue;
      }
      ASSERT_EQ(logs.size(), 1u) << name;
      EXPECT_EQ(logs[0].level, expectedLevel) << name;
      EXPECT_EQ(logs[0].message, expected) << name;
      // A refusal leaves the gesture in place for another port; success ends it.
      const bool inProgress = isNew ? controller->state().pendingConnection.current().has_value()
                                    : controller->state().rewiringConnection.current().has_value();
      EXPECT_EQ(inProgress, !allowed && !(way == Way::inputToOutput && QByteArray(r.name) == "occupied single input"))
          << name;
    }
  }
}

TEST_F(BlueprintConnectionEditsTest, ANewWireStopsAtTheLimit) {
  for (const int present : {799, 800}) {
    BlueprintConnectionList filler;
    for (int i = 2; i < present; ++i) {
      filler.push_back({QStringLiteral("f_%1").arg(i), QStringLiteral("ghost"), QStringLiteral("out"),
                        QStringLiteral("ghost_%1").arg(i), QStringLiteral("in"), kData});
    }
    open(filler);
    ASSERT_EQ(activeDocument()->connections().size(), static_cast<size_t>(present));
    controller->startConnectionFromPort(QStringLiteral("int"), QStringLiteral("value"));
    controller->completeConnectionToInput(QStringLiteral("add"), QStringLiteral("a"));
    if (present == 799) {
      EXPECT_EQ(activeDocument()->connections().size(), 800u);
      EXPECT_EQ(lastLogLevel(), kInfo);
      EXPECT_FALSE(controller->state().pendingConnection.current());
      EXPECT_EQ(controller->state().selectedConnectionId.current(), activeDocument()->connections().back().id);
      EXPECT_TRUE(activeDocument()->connections().back().id.startsWith(QStringLiteral("edge_")));
    } else {
      EXPECT_EQ(activeDocument()->connections().size(), 800u);
      EXPECT_EQ(lastLogLevel(), kWarn);
      EXPECT_EQ(lastLog(), tr(QStringLiteral("blueprint_connection_limit_reached_log"),
                              {{QStringLiteral("max"), QStringLiteral("800")}}));
      EXPECT_TRUE(controller->state().pendingConnection.current());
    }
  }
}

// A wire into an input that has a constant on the card clears a typed
// constant, as a second undo step; blank texts and numbers are no typed
// constant and stay.
TEST_F(BlueprintConnectionEditsTest, AWiredInputDropsItsTypedConstant) {
  const QString cmp = QStringLiteral("cmp");
  const QString right = QStringLiteral("right");
  const QString key = QStringLiteral("rightConst");
  struct Case {
    Value constant;
    bool cleared;
  };
  const std::vector<Case> cases = {{Value(QStringLiteral("5")), true},
                                   {Value(QStringLiteral("")), false},
                                   {Value(QStringLiteral("   ")), false},
                                   {Value(5.0), false}};
  for (const bool rewire : {false, true}) {
    for (const Case& c : cases) {
      Value params = Value::map();
      params.insert(key, c.constant);
      open(rewire ? BlueprintConnectionList{wire("w_move", "num", "value", "add", "b")} : BlueprintConnectionList{},
           {placedNode(cmp, QStringLiteral("logic.compare"), {}, {}, params)});
      if (rewire) {
        controller->startRewireConnection(QStringLiteral("w_move"), BlueprintConnectionEndpoint::to);
        controller->completeRewireToInput(cmp, right);
      } else {
        controller->startConnectionFromPort(QStringLiteral("num"), QStringLiteral("value"));
        controller->completeConnectionToInput(cmp, right);
      }
      ASSERT_TRUE(hasWire(*activeDocument(), QStringLiteral("num"), QStringLiteral("value"), cmp, right));
      const Value* stored = controller->nodeById(cmp)->params().find(key);
      ASSERT_TRUE(stored);
      if (c.cleared) {
        EXPECT_TRUE(stored->isNull());
        EXPECT_EQ(undoDepth(), 2);
        controller->undoGraphEdit();
        EXPECT_EQ(*controller->nodeById(cmp)->params().find(key), c.constant);
        EXPECT_TRUE(hasWire(*activeDocument(), QStringLiteral("num"), QStringLiteral("value"), cmp, right));
      } else {
        EXPECT_EQ(*stored, c.constant);
        EXPECT_EQ(undoDepth(), 1);
      }
    }
  }
}

TEST_F(BlueprintConnectionEditsTest, TheInlineConstantTable) {
  struct Row {
    const char* type;
    const char* input;
    std::optional<QString> param;
  };
  const std::vector<Row> rows = {
      {"logic.compare", "right", QStringLiteral("rightConst")},
      {"logic.compare", "left", std::nullopt},
      {"logic.cross_over", "b", QStringLiteral("constValue")},
      {"signal.cross_under", "b", QStringLiteral("constValue")},
      {"signal.cross_under", "a", std::nullopt},
      {"signal.enter_range", "lower", QStringLiteral("lowerConst")},
      {"signal.leave_range", "upper", QStringLiteral("upperConst")},
      {"signal.breakdown", "level", QStringLiteral("levelConst")},
      {"signal.breakout", "lower", std::nullopt},
      {"tool.add", "b", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(resolveInlineConstParamKey(q(row.input), q(row.type)), row.param) << row.type;
}

// The checks follow the document through edits and their undo.
TEST_F(BlueprintConnectionEditsTest, AWireJustDrawnOccupiesItsInputUntilUndone) {
  open();
  const QString timer = QStringLiteral("timer");
  const QString interval = QStringLiteral("intervalSec");
  controller->startConnectionFromPort(QStringLiteral("int"), QStringLiteral("value"));
  EXPECT_TRUE(controller->canConnectToInput(timer, interval));
  controller->completeConnectionToInput(timer, interval);
  EXPECT_EQ(controller->inputConnectionCount(timer, interval, kData), 1);
  controller->startConnectionFromInputPort(timer, interval);
  EXPECT_EQ(lastLog(), tr(QStringLiteral("blueprint_cannot_start_connection_from_occupied_input_log")));
  EXPECT_FALSE(controller->state().pendingConnection.current());
  controller->undoGraphEdit();
  EXPECT_EQ(controller->inputConnectionCount(timer, interval, kData), 0);
  controller->startConnectionFromPort(QStringLiteral("num"), QStringLiteral("value"));
  controller->startConnectionFromInputPort(timer, interval);
  const auto pending = controller->state().pendingConnection.current();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->targetNodeId, timer);
}

TEST_F(BlueprintConnectionEditsTest, AnUnchangedRewireChangesNothing) {
  open();
  const BlueprintDocumentPtr before = activeDocument();
  controller->startRewireConnection(QStringLiteral("w_clamp"), BlueprintConnectionEndpoint::to);
  controller->logRecords().clear();
  controller->completeRewireToInput(QStringLiteral("clamp"), QStringLiteral("value"));
  EXPECT_EQ(activeDocument(), before);
  EXPECT_EQ(undoDepth(), 0);
  EXPECT_TRUE(controller->logRecords().empty());
  EXPECT_FALSE(controller->state().rewiringConnection.current());
  EXPECT_EQ(controller->state().selectedConnectionId.current(), QStringLiteral("w_clamp"));
}

TEST_F(BlueprintConnectionEditsTest, AnEndSharedByOtherWiresCannotBeDragged) {
  open();
  // "num"'s output feeds two wires; the clamp input receives one.
  controller->startRewireConnection(QStringLiteral("w_clamp"), BlueprintConnectionEndpoint::from);
  EXPECT_EQ(lastLogLevel(), kWarn);
  EXPECT_EQ(lastLog(), tr(QStringLiteral("blueprint_multiple_connections_cannot_direct_rewire_log")));
  EXPECT_FALSE(controller->state().rewiringConnection.current());

  controller->startConnectionFromPort(QStringLiteral("int"), QStringLiteral("value"));
  controller->startRewireConnection(QStringLiteral("w_clamp"), BlueprintConnectionEndpoint::to);
  EXPECT_FALSE(controller->state().pendingConnection.current());
  const auto rewire = controller->state().rewiringConnection.current();
  ASSERT_TRUE(rewire);
  EXPECT_EQ(rewire->anchoredNodeId, QStringLiteral("num"));
  EXPECT_EQ(rewire->valueType, BlueprintValueType::number);
  controller->updateRewireConnectionPreview({3, 4});
  EXPECT_EQ(controller->state().rewirePointer.current(), QPointF(3, 4));
  controller->cancelRewireConnection();
  EXPECT_FALSE(controller->state().rewiringConnection.current());
  EXPECT_FALSE(controller->state().rewirePointer.current());
}

TEST_F(BlueprintConnectionEditsTest, CountsListsAndDisconnectsANode) {
  open({wire("w_timer", "timer", "out", "entry", "eventIn", kEvent)});
  EXPECT_EQ(controller->outputConnectionCount(QStringLiteral("num"), QStringLiteral("value"), kData), 2);
  EXPECT_EQ(controller->outputConnectionCount(QStringLiteral("num"), QStringLiteral("value"), kEvent), 0);
  EXPECT_EQ(controller->inputConnectionCount(QStringLiteral("entry"), QStringLiteral("eventIn"), kEvent), 1);
  const BlueprintConnectionList ofNum = controller->connectionsOfNode(QStringLiteral("num"));
  ASSERT_EQ(ofNum.size(), 2u);
  EXPECT_EQ(ofNum[0].id, QStringLiteral("w_clamp"));
  EXPECT_EQ(ofNum[1].id, QStringLiteral("w_shape"));

  controller->selectConnection(QStringLiteral("w_shape"));
  controller->startRewireConnection(QStringLiteral("w_clamp"), BlueprintConnectionEndpoint::to);
  controller->removeConnectionsByNode(QStringLiteral("num"));
  EXPECT_EQ(activeDocument()->connections().size(), 1u);
  EXPECT_EQ(undoDepth(), 1);
  EXPECT_FALSE(controller->state().selectedConnectionId.current());
  EXPECT_FALSE(controller->state().rewiringConnection.current());
  EXPECT_EQ(lastLog(), tr(QStringLiteral("blueprint_disconnected_node_connections_log"),
                          {{QStringLiteral("nodeId"), QStringLiteral("num")}}));

  controller->logRecords().clear();
  controller->removeConnectionsByNode(QStringLiteral("num"));
  EXPECT_EQ(undoDepth(), 1);
  EXPECT_TRUE(controller->logRecords().empty());
  controller->state().activeBlueprintId.set(std::nullopt);
  EXPECT_TRUE(controller->connectionsOfNode(QStringLiteral("timer")).empty());
  EXPECT_EQ(controller->inputConnectionCount(QStringLiteral("entry"), QStringLiteral("eventIn"), kEvent), 0);
}

TEST_F(BlueprintConnectionEditsTest, SelectKeepsTheNodesFocusClearsThem) {
  open();
  for (const bool focus : {false, true}) {
    controller->state().selectedNodeIds.set({QStringLiteral("int"), QStringLiteral("num")});
    controller->state().selectedNodeId.set(QStringLiteral("int"));
    controller->state().selectedCanvasGroupId.set(QStringLiteral("group_1"));
    controller->startConnectionFromPort(QStringLiteral("int"), QStringLiteral("value"));
    controller->updatePendingConnectionPreview({1, 2});
    if (focus) {
      controller->focusConnection(QStringLiteral("w_clamp"));
    } else {
      controller->selectConnection(QStringLiteral("w_clamp"));
    }
    EXPECT_EQ(controller->state().selectedConnectionId.current(), QStringLiteral("w_clamp"));
    EXPECT_FALSE(controller->state().pendingConnection.current());
    EXPECT_FALSE(controller->state().pendingConnectionPointer.current());
    EXPECT_FALSE(controller->state().selectedCanvasGroupId.current());
    EXPECT_EQ(controller->state().selectedNodeIds.current().size(), focus ? 0 : 2) << focus;
    EXPECT_EQ(controller->state().selectedNodeId.current().has_value(), !focus);
  }
  // A rewire of the selected wire goes on; one of another wire ends.
  controller->startRewireConnection(QStringLiteral("w_clamp"), BlueprintConnectionEndpoint::to);
  controller->selectConnection(QStringLiteral("w_clamp"));
  EXPECT_TRUE(controller->state().rewiringConnection.current());
  controller->selectConnection(QStringLiteral("w_shape"));
  EXPECT_FALSE(controller->state().rewiringConnection.current());
}

}  // namespace
}  // namespace kw
