#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_exposed_parameter.h"
#include "blueprint_core/models/compiled_blueprint_graph.h"
#include "foundation/value.h"

#include <QString>
#include <QStringList>

namespace kw {

// A compiled plan: the document with the evaluation order, event
// subscriptions, risk rules and exposed parameters the runtime works from.
// Handed to the backtest worker as a copy (copyForWorker()).
struct CompiledBlueprint {
  BlueprintDocumentPtr document;
  QString entryGraphId;
  CompiledBlueprintGraphList graphs;
  QStringList dataTopoOrder;
  Value eventSubscriptions = Value::map();  // node id -> list of node ids
  QStringList riskNodeIds;
  Value riskRules = Value::map();  // node id -> map of rule settings
  BlueprintExposedParameterList exposedParameters;

  // {"document", "entryGraphId", "graphs", "dataTopoOrder",
  //  "eventSubscriptions", "riskNodeIds", "riskRules", "exposedParameters"}.
  Value toJson() const;
  // Throws kw::Error when a member has the wrong kind (the document's own
  // rules included).
  static CompiledBlueprint fromJson(const Value& object);
  // What fromJson(toJson()) gives, with no JSON between: a new document,
  // the values read by the same rules, throwing where that read throws.
  CompiledBlueprint copyForWorker() const;

 private:
  // What reading makes of the members it took, from JSON or from another
  // plan (copyForWorker): a missing document read as an empty one.
  void normalizeTaken();
};

}  // namespace kw
