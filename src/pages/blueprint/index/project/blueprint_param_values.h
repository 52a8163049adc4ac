#pragma once

#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// Parameter values typed by the user, and the project parameter entry that
// follows a node parameter edited on the node itself.
namespace kw::blueprint_param_values {

// The trimmed text as a decimal number; none for a text still being typed
// ("", "-", "+", ".", "-.", "+.") or one that does not read as a finite number.
std::optional<double> tryParseUserDouble(const QString& text);

// The text by the parameter's type; the parameter's default when it does
// not fit (a text parameter takes the text unchanged).
Value parseParamRawValue(const BlueprintParamSchema& param, const QString& text);

// Numbers compare by value (5 equals 5.0), everything else exactly.
bool sameParamValue(const Value& a, const Value& b);

// The metadata with the project parameter entry of (nodeId, key) holding
// `value` as value and default and its descriptive fields refreshed from
// the schema; none when no entry has that identity or its value is already
// `value`. The result still needs the metadata normaliser.
std::optional<Value> metadataWithSyncedProjectParameterValue(const Value& metadata, const QString& nodeId,
                                                             const QString& key, const Value& value,
                                                             const BlueprintNodeSchemaPtr& schema);

}  // namespace kw::blueprint_param_values
