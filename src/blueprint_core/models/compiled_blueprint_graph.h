#pragma once

#include "blueprint_core/models/blueprint_enums.h"
#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kw {

// The compiled plan of one graph.
struct CompiledBlueprintGraph {
  QString graphId;
  QString graphName;
  BlueprintGraphKind kind = BlueprintGraphKind::main;
  QStringList dataTopoOrder;
  Value eventSubscriptions = Value::map();  // node id -> list of node ids

  // {"graphId", "graphName", "kind", "dataTopoOrder", "eventSubscriptions"}.
  Value toJson() const;
  // Throws kw::Error when a list or map member has the wrong kind.
  static CompiledBlueprintGraph fromJson(const Value& object);
  // What fromJson(toJson()) gives, with no JSON between.
  CompiledBlueprintGraph copyForWorker() const;

 private:
  // What reading makes of the members it took, from JSON or from another
  // graph (copyForWorker): the subscriptions a new map of text lists, null
  // ones empty (bpjson::subscriptionsOf).
  void normalizeTaken();
};

using CompiledBlueprintGraphList = std::vector<CompiledBlueprintGraph>;

}  // namespace kw
