#pragma once
// Look-up tables of one graph of a plan, built once per plan: nodes and
// schemas by node id, wires by their ends, the evaluation order and the
// event sources by priority. Immutable once built.
#include "blueprint_core/indicators/indicator_node_evaluator.h"
#include "blueprint_core/models/blueprint_connection.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "blueprint_core/services/runtime/expressions/blueprint_expression_variables.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_evaluators.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kw::runtime {

// A node the passes evaluate, with what they read about it on every step:
// its node and schema as the id look-ups give them, and its data wires.
struct RuntimeNodeEntry {
  // What a step reads of the entry each time it evaluates the node from its
  // sources' outputs (BlueprintRuntimeService::evaluateFromSources), in one
  // place at its head: the members below spread over some 500 bytes. Set
  // when the plan is prepared, from the members it names.
  struct StepRead {
    int entrySlot = -1;
    int outputSlot = -1;
    // How the node may be evaluated without an input map: not at all
    // (formulaReadsSlots and readsInputsByKey both unset), by key with or
    // without inputsTemplate, or through its formula's slots.
    enum class Reads : std::uint8_t { map, byKey, byKeyFromTemplate, formulaSlots };
    Reads reads = Reads::map;
    // An order or strategy node, whose intent the step keeps.
    bool producesIntent = false;
    // For a kernel indicator node (BlueprintIndicatorNodeEvaluator::Form::
    // kernel) whose template's "series" port a wire feeds: that wire (the
    // last to the port), whose value is all the node's step reads; -1
    // otherwise.
    int kernelSeriesWire = -1;
    // No other entry of the plan (another graph's node of the same id)
    // writes its output slot: a kernel's output may then be read where its
    // kept map holds it, and no other write of the slot has to say so.
    bool ownsOutputSlot = false;
    // A kernel whose one data wire feeds its "series" (kernelSeriesWire 0),
    // read by key from its template, that owns its output slot, keeps no
    // state keys to the bar and produces no intent: its step in an untraced
    // backtest is the wire's value read where it stood last and its kept map
    // refilled, with none of the general path's other cases to tell apart.
    bool keptKernel = false;
    // A risk node (its trading evaluator describes risk rules) that no wire
    // feeds, whose inputs are its template's with none made per step and no
    // "eventIn", in a plan of one graph (its output slot is then its own):
    // the part of whether its output stands through a step that the plan
    // alone tells.
    bool riskFromTemplate = false;
    // A node that flow wires reach and no data wire reads, in a plan of one
    // graph, whose evaluator without an event answers that it does not act
    // and changes nothing (flowEvaluatorIdleWithoutEvent,
    // tradingEvaluatorIdleWithoutEvent): an untraced backtest's data pass
    // leaves it to the walks. Its output there would be replaced by a
    // walk's before anyone read it, or, at a step no walk reaches it, read by
    // no one.
    bool leftToWalks = false;
    BlueprintIndicatorNodeEvaluator* indicator = nullptr;
  };
  StepRead stepRead;

  QString id;
  BlueprintNodePtr node;
  BlueprintNodeSchemaPtr schema;
  BlueprintConnectionList incomingData;
  // A chart node fed by an order, function, risk, event-source or flow node
  // redraws after the event walks; one that a flow wire reaches, or that is
  // fed so, only computes in the data pre-pass.
  bool chartAfterEventFlow = false;
  bool eventDrivenChart = false;
  // Per data wire, what input collection would otherwise work out on every
  // step: the map hashes of its source node id and port key, whether its
  // target port takes several values, whether it is the first wire to it.
  struct WireInput {
    std::size_t sourceHash = 0;
    std::size_t portHash = 0;
    bool multi = false;
    bool firstToPort = false;
    // The output slot of its source node (see outputSlot), -1 when no
    // evaluated node of the plan has that id.
    int sourceSlot = -1;
  };
  std::vector<WireInput> wireInputs;

  // The inputs map of a step in which every wire's source has its port:
  // the keys in their final order with the unwired defaults in place, and
  // per wire the place its value goes. Only for nodes whose ports each take
  // one value (inputsTemplate is empty otherwise).
  std::optional<ValueMap> inputsTemplate;
  std::vector<qsizetype> wireSlots;
  // Defaults that are containers, made anew for each step so no two steps
  // share one; and "__connectedPorts" (its place, -1 when no wire).
  std::vector<std::pair<qsizetype, BlueprintValueType>> freshDefaults;
  // The places of the unwired ports of value type symbol: they read the
  // run's symbol.
  std::vector<qsizetype> symbolDefaults;
  // The places of every unwired port: what a kept map resets to the
  // template in each step (the wired ones are set anyway).
  std::vector<qsizetype> unwiredSlots;
  qsizetype connectedSlot = -1;
  ValueList connectedPorts;
  // Per place of inputsTemplate, the wire whose value goes there (the last
  // to its port), -1 for an unwired port.
  std::vector<int> templateWires;
  // Whether a step makes the value at this place of inputsTemplate anew
  // (a container default, a symbol, "__connectedPorts").
  bool madePerStep(qsizetype slot) const;
  // Whether the node reads its inputs by key (see RuntimeNodeInputs): a
  // step whose sources all answer can then give it its inputs without a
  // map. Set when the plan is prepared.
  bool readsInputsByKey = false;
  // The node's chart evaluator (see chartNodeEvaluator): its place, -1 for
  // none; found when the plan is prepared, -2 until then. The evaluator
  // itself (chartEvaluatorAt), null for none and until then.
  int chartEvaluator = -2;
  ChartEvaluator chartFunction = nullptr;

  // Where a step keeps this node's latest output: one slot per node id of
  // the whole plan, so nodes of two graphs with one id share it, as they
  // would share the id in a map. Set when the plan is prepared.
  int outputSlot = -1;
  // This entry's place among the entries of all graphs (the run keeps its
  // input map there), -1 until the plan is prepared.
  int entrySlot = -1;
  // The node's indicator evaluator and formula in its graph's tables (which
  // own them), found once when the plan is prepared; null when it has none.
  BlueprintIndicatorNodeEvaluator* indicator = nullptr;
  const expression::PreparedFormula* formula = nullptr;
  // The node's market and trading evaluators (see marketNodeEvaluator and
  // tradingNodeEvaluator): their places, -1 for none; found when the plan
  // is prepared, -2 until then.
  int marketEvaluator = -2;
  int tradingEvaluator = -2;
  // The node's flow, logic and state evaluators, null for none (and until
  // the plan is prepared): a step whose evaluator family for the node is
  // known calls it straight away.
  EventFlowEvaluator flowEvaluator = nullptr;
  LogicEvaluator logicEvaluator = nullptr;
  StateEvaluator stateEvaluator = nullptr;
  // Where a formula node's variables stand in inputsTemplate, one per name
  // of its program: the wire whose value a variable reads (the last to its
  // port), else the template's slot, else neither (a further look-up).
  // Only set (see prepareFormulaSlots) when no variable reads a default
  // made per step, so that a step whose sources all answer can read the
  // variables from the sources' outputs without an input map.
  struct FormulaSlot {
    int wire = -1;
    qsizetype slot = -1;
  };
  std::vector<FormulaSlot> formulaSlots;
  bool formulaReadsSlots = false;
  // Whether an event walk sets its "eventIn" (a non-data input and a port
  // of that name).
  bool takesEventIn = false;
  // The non-data wires leaving the node, in wire order, each with the place
  // of its target among the graph's entries (-1 when it is none).
  struct FlowOut {
    Key fromPort;
    qsizetype target = -1;
  };
  std::vector<FlowOut> flowOut;

  // The entry with its wire facts worked out from the schema and wires.
  static RuntimeNodeEntry make(QString id, BlueprintNodePtr node, BlueprintNodeSchemaPtr schema,
                               BlueprintConnectionList incomingData);
  // With `formula` set on a formula node, its variables' slots: a variable
  // stands where the input map has the key an exact look-up finds first
  // (its aliased keys, the last alias first, then its own name).
  void prepareFormulaSlots();
};

struct RuntimeGraphContext {
  QString graphId;
  QHash<QString, BlueprintNodePtr> nodesById;  // a later node with the same id wins
  // Nodes the catalog knows; the others are in nodesById and dataOrder only.
  QHash<QString, BlueprintNodeSchemaPtr> schemasById;
  QStringList schemaOrder;  // the ids of schemasById in the graph's node order, each once
  QHash<QString, BlueprintConnectionList> incomingDataByTarget;  // data wires, in wire order
  QHash<QString, BlueprintConnectionList> outgoingFlowBySource;  // every other wire, in wire order
  QSet<QString> flowTargets;                                      // nodes some non-data wire ends at
  QStringList dataOrder;                                          // every node once
  QStringList eventSourceIds;                                     // by (priority, id)
  // The nodes of dataOrder that have both a node and a schema, in that
  // order, so a pass hashes no id; and each one's place there by id.
  std::vector<RuntimeNodeEntry> dataEntries;
  QHash<QString, qsizetype> entryIndexById;
  // The places among dataEntries of the entries each refresh pass after
  // the walks evaluates, in that order: the risk nodes, the chart nodes that
  // redraw after the event flow, and the chart tables nodes a forced
  // refresh draws. A step walks these instead of testing every entry.
  std::vector<qsizetype> riskEntries;
  std::vector<qsizetype> chartAfterEventFlowEntries;
  std::vector<qsizetype> chartTablesEntries;
  // The indicator nodes, resolved once; keyed by the node object itself so a
  // step finds its evaluator without hashing text. The evaluators keep their
  // last window, the one thing here that changes after the build.
  std::unordered_map<const BlueprintNodeInstance*, std::shared_ptr<BlueprintIndicatorNodeEvaluator>> indicators;
  // The formula nodes' programs and variable aliases, read from their
  // parameters once.
  std::unordered_map<const BlueprintNodeInstance*, expression::PreparedFormula> formulas;
  // The indicator nodes' bar snapshot keys ("runtime.indicatorBar.<id>").
  std::unordered_map<const BlueprintNodeInstance*, Key> indicatorSnapshotKeys;

  // The node and schema of an id, or nulls.
  const BlueprintNodeInstance* node(const QString& id) const;
  const BlueprintNodeSchema* schema(const QString& id) const;
  // The data wires ending at a node, without a copy (an empty list when none).
  const BlueprintConnectionList& incomingData(const QString& id) const;
  // The entry of an id, or null when the node or its schema is missing.
  const RuntimeNodeEntry* entry(const QString& id) const;
};

// Whether any of these data wires comes from an order, function, risk,
// event-source or flow node (one with a non-data input).
bool fedAfterEventFlow(const RuntimeGraphContext& graph, const BlueprintConnectionList& incoming);

// What an input port that no wire feeds reads as.
Value unwiredInputValue(BlueprintValueType type);
// What an unwired symbol port reads in a step of this state: the run's own
// symbol ("context.symbol") when the run has one, else the type's default.
Value unwiredSymbolValue(const Value& state);

// Event sources fire in this order within a step; unknown sources last.
int eventSourcePriority(const QString& schemaId);

}  // namespace kw::runtime
