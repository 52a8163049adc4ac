/*
 * Reads, writes and copies the plan of a single graph. fromJson() and copyForWorker() first take
 * the members and then let normalizeTaken() check and rebuild the subscriptions, so both apply the
 * same rules to them and fail on the same kinds.
 */
#include "blueprint_core/models/compiled_blueprint_graph.h"

#include "blueprint_core/models/blueprint_json_fields.h"
#include "blueprint_core/models/compiled_blueprint_json.h"

namespace kw {
namespace {

constexpr const char* kWhere = "compiled graph";

}  // namespace

Value CompiledBlueprintGraph::toJson() const {
  return Value::object({{"graphId", graphId},
                        {"graphName", graphName},
                        {"kind", name(kind)},
                        {"dataTopoOrder", bpjson::textListValue(dataTopoOrder)},
                        {"eventSubscriptions", eventSubscriptions.deepCopy()}});
}

CompiledBlueprintGraph CompiledBlueprintGraph::fromJson(const Value& object) {
  CompiledBlueprintGraph g;
  g.graphId = bpjson::readText(object, QStringLiteral("graphId"));
  g.graphName = bpjson::readText(object, QStringLiteral("graphName"));
  const Value kind = object.value(QStringLiteral("kind"));
  // A missing kind and an unknown name both become `main`, so reading does not fail on them.
  g.kind = kind.isNull() ? BlueprintGraphKind::main
                         : fromName<BlueprintGraphKind>(bpjson::textOf(kind)).value_or(BlueprintGraphKind::main);
  g.dataTopoOrder = bpjson::readTextList(object, QStringLiteral("dataTopoOrder"), kWhere);
  // Taken unchecked; a wrong kind is found in normalizeTaken(), so that call has to stay before
  // the return.
  g.eventSubscriptions = object.value(QStringLiteral("eventSubscriptions"));
  g.normalizeTaken();
  return g;
}

CompiledBlueprintGraph CompiledBlueprintGraph::copyForWorker() const {
  CompiledBlueprintGraph g = *this;
  g.normalizeTaken();
  return g;
}

void CompiledBlueprintGraph::normalizeTaken() {
  eventSubscriptions = bpjson::subscriptionsOf(eventSubscriptions, QStringLiteral("eventSubscriptions"), kWhere);
}

}  // namespace kw
