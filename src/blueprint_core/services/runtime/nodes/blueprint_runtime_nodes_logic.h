#pragma once
// The nodes that turn numbers into truth values and pick values:
// comparisons, Boolean operators, crossing, range and breakout detectors,
// the band-crossing signal and trend state, threshold states, selection and
// the formula nodes. Detectors keep their memory in the runtime state under
// keys that end in the node id and update it at every evaluation.
#include "blueprint_core/services/runtime/expressions/blueprint_expression_program.h"
#include "blueprint_core/services/runtime/expressions/blueprint_expression_variables.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_evaluators.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "blueprint_core/services/runtime/runtime_output_map.h"
#include "foundation/value.h"

#include <optional>

namespace kw {
class BlueprintNodeInstance;
}

namespace kw::runtime {

// The node's output map, or none when its schema id is not one of these.
// `seriesFormulas`: numeric formulas run along their inputs' series (paper
// and live); backtests compute the plain number of the current bar. With
// `output` the map is the node's kept one, refilled in place. A formula
// node given `variables` reads its prepared formula's variables from them
// instead of from `inputs`, which it then does not read (backtests only:
// the series formulas read the inputs). Any other node given `read` reads
// its inputs from it instead of from `inputs`.
std::optional<Value> evaluateLogicNode(const Value& inputs, const BlueprintNodeInstance& node, Value& state,
                                       bool seriesFormulas, BlueprintExpressionCache& formulas,
                                       const expression::PreparedFormula* prepared = nullptr,
                                       RuntimeOutputMap* output = nullptr,
                                       const BlueprintExpressionProgram::Variables* variables = nullptr,
                                       const RuntimeNodeInputs* read = nullptr);
// The evaluator evaluateLogicNode runs for nodes of `schemaId`, null for
// none; evaluateLogicNodeWith runs it as evaluateLogicNode would.
LogicEvaluator logicNodeEvaluator(const QString& schemaId);
Value evaluateLogicNodeWith(LogicEvaluator evaluator, const Value& inputs, const BlueprintNodeInstance& node,
                            Value& state, bool seriesFormulas, BlueprintExpressionCache& formulas,
                            const expression::PreparedFormula* prepared, RuntimeOutputMap* output,
                            const BlueprintExpressionProgram::Variables* variables, const RuntimeNodeInputs* read);

// Whether the schema id is one of the formula nodes above, which read
// their inputs only through their formula's variables.
bool isFormulaNode(const QString& schemaId);
// Whether the schema id is one of the nodes above that read their inputs
// only by key (every one but the formulas), so that a RuntimeNodeInputs
// serves them.
bool logicNodeReadsInputsByKey(const QString& schemaId);

}  // namespace kw::runtime
