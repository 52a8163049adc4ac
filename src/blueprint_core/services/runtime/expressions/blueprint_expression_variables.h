#pragma once

// An expression node's formula over its inputs: the variables are the
// inputs plus the aliases the user gave the variable ports, and a numeric
// formula can also run bar by bar over inputs that carry series.

#include "blueprint_core/services/runtime/expressions/blueprint_expression_program.h"
#include "foundation/value.h"

#include <optional>
#include <utility>
#include <vector>

namespace kw {

class BlueprintNodeInstance;

namespace expression {

// Bars a series evaluation covers at most.
inline constexpr qsizetype kMaxSeriesBars = 6000;

// "true", "false", "pi", "e", "and", "or", "not" in any case and padding.
bool isReservedIdentifier(const QString& name);

// The aliases a node gives its variable ports (parameter "alias" + the key
// with a capital), as (variable key, alias) in port order, blank and
// reserved ones left out. They depend on the parameters alone, so a
// prepared plan reads them once per node.
using VariableAliases = std::vector<std::pair<QString, QString>>;
VariableAliases variableAliases(const BlueprintNodeInstance& node);

// A formula node as a prepared plan keeps it: its program, compiled from
// its "expression" once, and its aliases; per variable of the program, the
// keys whose alias it is, the last alias first (the first present one is
// what the variable reads).
struct PreparedFormula {
  BlueprintExpressionProgramPtr program;
  VariableAliases aliases;
  std::vector<std::vector<Key>> aliasedKeys;
};
// Null when the node has no "expression" parameter.
std::optional<PreparedFormula> prepareFormula(const BlueprintNodeInstance& node);

// A copy of the input map, then each alias set to the value of its variable
// key when the inputs hold that key.
ValueMap buildVariables(const Value& inputs, const BlueprintNodeInstance& node);
ValueMap buildVariables(const Value& inputs, const VariableAliases& aliases);

// The node's "expression" over its variables. With a cache the formula is
// parsed once per text; a prepared node is neither parsed nor read again.
BlueprintExpressionResult evaluate(const Value& inputs, const BlueprintNodeInstance& node,
                                   BlueprintExpressionCache* cache = nullptr,
                                   const PreparedFormula* prepared = nullptr);

// The finite reals of a list, or of a map's first non-empty list among
// "series", "close", "items", "open", "high", "low", "value" (else its
// "ohlcv" map's "close"); none when that leaves nothing.
std::optional<RealSeries> extractNumericSeries(const Value& value);

// The formula at each of the last N bars of the series inputs, aligned at
// their ends (N the shortest series, at most kMaxSeriesBars): {"value": the
// last result, "series": the finite results}; none with fewer than two
// series values or results, or on any error.
std::optional<Value> evaluateNumericSeries(const Value& inputs, const BlueprintNodeInstance& node,
                                           BlueprintExpressionCache* cache = nullptr);

}  // namespace expression

}  // namespace kw
