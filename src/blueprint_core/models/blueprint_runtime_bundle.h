#pragma once

#include "blueprint_core/models/blueprint_exposed_parameter.h"
#include "blueprint_core/models/blueprint_runtime_connection_plan.h"
#include "blueprint_core/models/blueprint_runtime_node_plan.h"
#include "blueprint_core/models/compiled_blueprint.h"
#include "blueprint_core/models/compiled_blueprint_graph.h"
#include "foundation/value.h"

#include <QString>
#include <QStringList>

namespace kw {

// The stored form of a compiled plan without the editable source: node ids
// become "n_1", "n_2", ..., connection ids "e_1", "e_2", ..., graph names
// "main"; positions, notes, canvas groups and the project-parameter lists of
// the metadata are not carried. Protected packages carry one in place of the
// document.
struct BlueprintRuntimeBundle {
  static inline const QString kFormat = QStringLiteral("zevadov-blueprint-runtime-v1");

  QString blueprintId;
  QString name;
  QString version;
  qint64 updatedAtMs = 0;
  QString entryGraphId;
  Value metadata = Value::map();
  BlueprintRuntimeNodePlanList nodes;
  BlueprintRuntimeConnectionPlanList connections;
  CompiledBlueprintGraphList graphs;
  QStringList dataTopoOrder;
  Value eventSubscriptions = Value::map();
  QStringList riskNodeIds;
  Value riskRules = Value::map();
  BlueprintExposedParameterList exposedParameters;

  static BlueprintRuntimeBundle fromCompiled(const CompiledBlueprint& compiled);

  // Rebuilds a runnable plan. `parameterEntries` are the project-parameter
  // entries kept in the blueprint's metadata (a mount's own values
  // included); they name the bundle's neutral node ids, and their values are
  // laid over the node parameters and the risk rules.
  CompiledBlueprint toCompiledBlueprint(const ValueList& parameterEntries = {}) const;

  // "format" first, then the fields in order.
  Value toJson() const;
  // The "format" tag is not checked. Throws kw::Error when a member has the
  // wrong kind.
  static BlueprintRuntimeBundle fromJson(const Value& object);

  // The metadata without "canvasGroups", "customParameters",
  // "parameterSchema" and "runtimeBundle", as a copy.
  static Value sanitizeMetadata(const Value& metadata);
  // Entry list -> node id -> (parameter key -> value).
  static Value runtimeParameterOverridesByNode(const ValueList& parameterEntries);
};

}  // namespace kw
