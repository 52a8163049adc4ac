#pragma once

// An expression node's formula over its inputs: the variables are the
// inputs plus the aliases the user gave the variable ports, and a numeric
// formula can also run bar by bar over inputs that carry series.

#include "blueprint_core/services/runtime/blueprint_expression_program.h"
#include "foundation/value.h"

#include <optional>

namespace kw {

class BlueprintNodeInstance;

namespace expression {

// Bars a series evaluation covers at most.
inline constexpr qsizetype kMaxSeriesBars = 6000;

// "true", "false", "pi", "e", "and", "or", "not" in any case and padding.
bool isReservedIdentifier(const QString& name);

// A copy of the input map, then each alias (parameter "alias" + the key
// with a capital) set to the value of its variable key when the inputs hold
// that key and the alias is not blank or reserved.
ValueMap buildVariables(const Value& inputs, const BlueprintNodeInstance& node);

// The node's "expression" over its variables. With a cache the formula is
// parsed once per text.
BlueprintExpressionResult evaluate(const Value& inputs, const BlueprintNodeInstance& node,
                                   BlueprintExpressionCache* cache = nullptr);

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
