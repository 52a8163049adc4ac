/*
 * Converts a compiled blueprint into a compact runtime bundle and back, and reads and writes that
 * bundle as JSON. On the way in, node ids are replaced by short numbered ones, and every reference
 * to a node must go through the same map. On the way out, parameter entries are laid over the
 * stored node params and risk rules before the document is rebuilt. Values are deep-copied in both
 * conversions, so that edits to one side's maps don't show in the other.
 */
#include "blueprint_core/models/blueprint_runtime_bundle.h"

#include "blueprint_core/models/blueprint_json_fields.h"
#include "blueprint_core/models/blueprint_sem_ver.h"
#include "blueprint_core/models/compiled_blueprint_json.h"
#include "foundation/scheduler.h"

#include <QHash>

namespace kw {
namespace {

constexpr const char* kWhere = "runtime bundle";

// T needs a static fromJson and must be movable or copyable. Entries that aren't maps are skipped
// without an error, so the result can be shorter than the JSON list, and positions in the two need
// not match.
template <class T>
std::vector<T> readRecords(const Value& object, const QString& key) {
  std::vector<T> out;
  if (const ValueList* list = bpjson::readList(object, key, kWhere)) {
    for (const Value& entry : *list) {
      if (entry.isMap()) out.push_back(T::fromJson(entry));
    }
  }
  return out;
}

template <class T>
Value recordsToJson(const std::vector<T>& records) {
  ValueList out;
  out.reserve(records.size());
  for (const T& r : records) out.push_back(r.toJson());
  return Value(std::move(out));
}

// Lays `overrides` (a map) over `target` (a map the caller owns).
void layOver(Value& target, const Value& overrides) {
  // Only keys named in the overrides are replaced; the others keep the target's value. The copy
  // keeps the target from sharing nested data with the overrides.
  for (const auto& [key, v] : overrides.asMap()) target.insert(key, v.deepCopy());
}

// The entry's own key, else the mapping's, else empty; trimmed.
QString entryText(const Value& entry, const Value& mapping, const QString& key) {
  // A null in the entry counts as missing and falls through to the mapping, but an empty text does
  // not: nodeId "" beside a mapping with "n_2" still gives "", and the caller then skips the
  // entry.
  Value v = entry.value(key);
  if (v.isNull()) v = mapping.value(key);
  return v.isNull() ? QString() : bpjson::textOf(v).trimmed();
}

}  // namespace

// Works on a copy, so the document's own metadata stays whole. Only top-level keys are removed;
// the same names deeper down survive. Metadata that isn't a map gives an empty map.
Value BlueprintRuntimeBundle::sanitizeMetadata(const Value& metadata) {
  Value out = metadata.isMap() ? metadata.deepCopy() : Value::map();
  for (const char* key : {"canvasGroups", "customParameters", "parameterSchema", "runtimeBundle"}) {
    out.remove(QString::fromLatin1(key));
  }
  return out;
}

// Groups a flat list of entries into {node id: {param key: value}}. An entry may name its target
// directly or in a nested "mapping". For example, {"mapping": {"nodeId": "n_2", "paramKey":
// "qty"}, "value": 5} gives {"n_2": {"qty": 5}}. When two entries name the same pair, the later
// one wins.
Value BlueprintRuntimeBundle::runtimeParameterOverridesByNode(const ValueList& parameterEntries) {
  const QString kNodeId = QStringLiteral("nodeId");
  const QString kParamKey = QStringLiteral("paramKey");
  const QString kValue = QStringLiteral("value");
  Value overrides = Value::map();
  for (const Value& entry : parameterEntries) {
    const Value mappingValue = entry.value(QStringLiteral("mapping"));
    // Both arms are named values of one type, so the reference binds without a copy; mappingValue
    // has to stay a local that outlives it. With no mapping, the entry stands in for its own.
    const Value& mapping = mappingValue.isMap() ? mappingValue : entry;
    const QString nodeId = entryText(entry, mapping, kNodeId);
    const QString paramKey = entryText(entry, mapping, kParamKey);
    // An override needs both halves of its address; an entry with either one empty is dropped and
    // the rest still count.
    if (nodeId.isEmpty() || paramKey.isEmpty()) continue;
    // A present "value" wins even when it is null.
    const Value v = entry.contains(kValue) ? entry.value(kValue) : entry.value(QStringLiteral("defaultValue"));
    overrides.member(nodeId).insert(paramKey, v.deepCopy());
  }
  return overrides;
}

// Renames nodes to "n_1", "n_2" and so on in document order, then rewrites each node reference
// with the same map. A null document is treated as one read from an empty map. The map must be
// complete before the first look-up, which is why the nodes are walked twice.
BlueprintRuntimeBundle BlueprintRuntimeBundle::fromCompiled(const CompiledBlueprint& compiled) {
  const BlueprintDocumentPtr document = compiled.document ? compiled.document : BlueprintDocument::fromJson(Value::map());
  QHash<QString, QString> idMap;
  qint64 k = 0;
  for (const BlueprintNodePtr& node : document->nodes()) idMap.insert(node->id(), QStringLiteral("n_%1").arg(++k));
  // An id that belongs to no node in the document passes through unchanged instead of becoming
  // empty.
  const auto mapNodeId = [&idMap](const QString& id) { return idMap.value(id, id); };
  const auto mapIds = [&](const QStringList& ids) {
    QStringList out;
    out.reserve(ids.size());
    for (const QString& id : ids) out.append(mapNodeId(id));
    return out;
  };

  BlueprintRuntimeBundle b;
  b.blueprintId = document->id();
  b.name = document->name();
  b.version = document->version();
  b.updatedAtMs = document->updatedAtMs();
  b.entryGraphId = compiled.entryGraphId;
  b.metadata = sanitizeMetadata(document->metadata());
  for (const BlueprintNodePtr& node : document->nodes()) {
    // Position and note are left out of the plan, so toCompiledBlueprint gives each node (0, 0)
    // and an empty note.
    b.nodes.push_back({mapNodeId(node->id()), node->schemaId(), node->params().deepCopy()});
  }
  qint64 i = 0;
  for (const BlueprintConnection& c : document->connections()) {
    b.connections.push_back({QStringLiteral("e_%1").arg(++i), mapNodeId(c.fromNodeId), c.fromPortKey,
                             mapNodeId(c.toNodeId), c.toPortKey, c.flowKind});
  }
  for (const CompiledBlueprintGraph& g : compiled.graphs) {
    b.graphs.push_back({g.graphId, QStringLiteral("main"), g.kind, mapIds(g.dataTopoOrder),
                        bpjson::mapNodeListMap(g.eventSubscriptions, mapNodeId)});
  }
  b.dataTopoOrder = mapIds(compiled.dataTopoOrder);
  b.eventSubscriptions = bpjson::mapNodeListMap(compiled.eventSubscriptions, mapNodeId);
  b.riskNodeIds = mapIds(compiled.riskNodeIds);
  // Rules are keyed by node id, so the keys are renamed too; a rule left under its old id would
  // not be found by overrides that use the new one.
  for (const auto& [nodeId, rule] : compiled.riskRules.asMap()) b.riskRules.insert(mapNodeId(nodeId), rule.deepCopy());
  for (const BlueprintExposedParameter& p : compiled.exposedParameters) {
    // The record copy alone could still share value data with the compiled blueprint, hence the
    // deep copies of both values below.
    BlueprintExposedParameter copy = p;
    copy.nodeId = mapNodeId(p.nodeId);
    copy.value = p.value.deepCopy();
    copy.defaultValue = p.defaultValue.deepCopy();
    b.exposedParameters.push_back(std::move(copy));
  }
  return b;
}

// Entries are matched against the bundle's own node ids. For a bundle made by fromCompiled that
// means "n_1", not the id the node had in the source document. The bundle itself is left
// unchanged, so one bundle can be expanded repeatedly with different entries.
CompiledBlueprint BlueprintRuntimeBundle::toCompiledBlueprint(const ValueList& parameterEntries) const {
  const Value overrides = runtimeParameterOverridesByNode(parameterEntries);

  BlueprintNodeList documentNodes;
  documentNodes.reserve(nodes.size());
  for (const BlueprintRuntimeNodePlan& plan : nodes) {
    // The bundle is const and may be reused, so overrides go onto a copy of the plan's params,
    // never onto the plan.
    Value params = plan.params.isMap() ? plan.params.deepCopy() : Value::map();
    layOver(params, overrides.value(plan.id));
    documentNodes.push_back(BlueprintNodeInstance::create(plan.id, plan.schemaId, QPointF(0.0, 0.0), QString(), params));
  }
  BlueprintConnectionList documentConnections;
  documentConnections.reserve(connections.size());
  for (const BlueprintRuntimeConnectionPlan& plan : connections) documentConnections.push_back(plan.toConnection());

  Value rules = riskRules.deepCopy();
  for (const auto& [nodeId, values] : overrides.asMap()) {
    // Overrides change existing rules but never create one. With overrides for n_2 and n_5 and a
    // rule for n_2 only, n_2's rule is updated and n_5 is passed over; its override still reached
    // the node's params above.
    if (!rules.contains(nodeId)) continue;
    layOver(rules.member(nodeId), values);
  }

  CompiledBlueprint plan;
  plan.document = BlueprintDocument::create({
      .id = blueprintId,
      .name = name,
      .version = version,
      .updatedAtMs = updatedAtMs,
      .nodes = std::move(documentNodes),
      .connections = std::move(documentConnections),
      .metadata = metadata,
      .entryGraphId = entryGraphId,
  });
  plan.entryGraphId = entryGraphId;
  plan.graphs = graphs;
  plan.dataTopoOrder = dataTopoOrder;
  plan.eventSubscriptions = eventSubscriptions.deepCopy();
  plan.riskNodeIds = riskNodeIds;
  plan.riskRules = std::move(rules);
  plan.exposedParameters = exposedParameters;
  // Copying the vectors copies the records, not necessarily the data behind their values. These
  // two loops separate the plan from the bundle.
  for (BlueprintExposedParameter& p : plan.exposedParameters) {
    p.value = p.value.deepCopy();
    p.defaultValue = p.defaultValue.deepCopy();
  }
  for (CompiledBlueprintGraph& g : plan.graphs) g.eventSubscriptions = g.eventSubscriptions.deepCopy();
  return plan;
}

Value BlueprintRuntimeBundle::toJson() const {
  return Value::object({{"format", kFormat},
                        {"blueprintId", blueprintId},
                        {"name", name},
                        {"version", version},
                        {"updatedAtMs", updatedAtMs},
                        {"entryGraphId", entryGraphId},
                        {"metadata", metadata.deepCopy()},
                        {"nodes", recordsToJson(nodes)},
                        {"connections", recordsToJson(connections)},
                        {"graphs", recordsToJson(graphs)},
                        {"dataTopoOrder", bpjson::textListValue(dataTopoOrder)},
                        {"eventSubscriptions", eventSubscriptions.deepCopy()},
                        {"riskNodeIds", bpjson::textListValue(riskNodeIds)},
                        {"riskRules", riskRules.deepCopy()},
                        {"exposedParameters", recordsToJson(exposedParameters)}});
}

BlueprintRuntimeBundle BlueprintRuntimeBundle::fromJson(const Value& object) {
  BlueprintRuntimeBundle b;
  Value id = object.value(QStringLiteral("blueprintId"));
  // The "id" key is consulted only when "blueprintId" is missing or null; an empty "blueprintId"
  // is kept as empty.
  if (id.isNull()) id = object.value(QStringLiteral("id"));
  b.blueprintId = id.isNull() ? QString() : bpjson::textOf(id);
  b.name = bpjson::readText(object, QStringLiteral("name"));
  b.version = BlueprintSemVer::normalize(object.value(QStringLiteral("version")));
  const std::optional<qint64> updatedAt = bpjson::readTruncatedInt(object, QStringLiteral("updatedAtMs"), kWhere);
  // Without a stored time the current clock is used, so reading the same object twice can give
  // different times.
  b.updatedAtMs = updatedAt ? *updatedAt : clock().nowMs();
  // A missing entry graph id falls back to "graph_main".
  b.entryGraphId = bpjson::readText(object, QStringLiteral("entryGraphId"), QStringLiteral("graph_main"));
  b.metadata = bpjson::readMapCopy(object, QStringLiteral("metadata"), kWhere);
  b.nodes = readRecords<BlueprintRuntimeNodePlan>(object, QStringLiteral("nodes"));
  b.connections = readRecords<BlueprintRuntimeConnectionPlan>(object, QStringLiteral("connections"));
  b.graphs = readRecords<CompiledBlueprintGraph>(object, QStringLiteral("graphs"));
  b.dataTopoOrder = bpjson::readTextList(object, QStringLiteral("dataTopoOrder"), kWhere);
  b.eventSubscriptions = bpjson::readSubscriptions(object, QStringLiteral("eventSubscriptions"), kWhere);
  b.riskNodeIds = bpjson::readTextList(object, QStringLiteral("riskNodeIds"), kWhere);
  b.riskRules = bpjson::readRuleMaps(object, QStringLiteral("riskRules"), kWhere);
  b.exposedParameters = readRecords<BlueprintExposedParameter>(object, QStringLiteral("exposedParameters"));
  return b;
}

}  // namespace kw
