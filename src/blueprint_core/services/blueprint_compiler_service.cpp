#include "blueprint_core/services/blueprint_compiler_service.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_json_fields.h"
#include "blueprint_core/services/blueprint_compiler_service_internal.h"
#include "blueprint_core/services/runtime/matching/runtime_risk_rules.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace kw {
namespace {

using detail::compileIssue;
using Severity = BlueprintIssueSeverity;

const QString kRiskInputs = QStringLiteral("riskInputs");
const QString kGateSchemaId = QStringLiteral("logic.gate");

// A risk node of a kind no rule implements (one an older build offered,
// say) changes no intent: it is named, left out of the plan with its wires,
// and the blueprint still compiles.
bool isRiskFamily(const QString& schemaId) { return schemaId.startsWith(QLatin1String("risk.")); }

bool isOrderLike(const BlueprintNodeSchema& schema) {
  return schema.category == BlueprintNodeCategory::order || schema.category == BlueprintNodeCategory::function;
}

// An accepted wire between two entries of the node table, by index.
struct Edge {
  int from;
  int to;
  const BlueprintConnection* connection;  // into Compilation::accepted
};

// The working tables of one compile() call.
struct Compilation {
  Compilation(const BlueprintDocument& d, BlueprintNodeCatalog& c) : document(d), catalog(c) {}

  const BlueprintDocument& document;
  BlueprintNodeCatalog& catalog;
  BlueprintCompilerService::Issues issues;

  // The node table: the first node of each id, in document order, with its
  // schema (null when the catalog has none).
  std::vector<const BlueprintNodeInstance*> nodes;
  std::vector<BlueprintNodeSchemaPtr> schemas;
  QHash<QString, int> indexById;
  QSet<QString> inertRiskNodes;  // ids of the risk nodes that no rule implements
  BlueprintCompilerService::SchemaTable schemaById;

  std::vector<int> connectionCounts;  // per node-table entry
  BlueprintConnectionList accepted;   // normalised target keys, in acceptance order
  std::vector<Edge> dataEdges;
  std::vector<Edge> eventEdges;

  void add(BlueprintCompileIssue issue) { issues.push_back(std::move(issue)); }

  bool hasError() const {
    return std::any_of(issues.begin(), issues.end(),
                       [](const BlueprintCompileIssue& i) { return i.severity == Severity::error; });
  }

  void checkLimits();
  void checkExecutionMetadata();
  void checkNodes();
  void checkConnections();
  void checkEventSource();
  void checkIsolatedNodes();
  void checkCycles();
  void checkOrderRiskFlow();
  CompiledBlueprint buildPlan(const BlueprintDocumentPtr& documentPtr) const;

  bool hasCycle(const std::vector<Edge>& edges) const;
  QStringList topoSort() const;
  Value buildEventSubscriptions() const;
  BlueprintExposedParameterList buildExposedParameters() const;
};

void Compilation::checkLimits() {
  const auto count = [](size_t n) { return QString::number(static_cast<qulonglong>(n)); };
  if (document.nodes().size() > static_cast<size_t>(BlueprintCompilerService::kMaxNodes)) {
    add(compileIssue(Severity::error, QStringLiteral("compiler_node_count_exceeded"),
                     {{"limit", count(BlueprintCompilerService::kMaxNodes)}, {"count", count(document.nodes().size())}}));
  }
  if (document.connections().size() > static_cast<size_t>(BlueprintCompilerService::kMaxConnections)) {
    add(compileIssue(Severity::error, QStringLiteral("compiler_connection_count_exceeded"),
                     {{"limit", count(BlueprintCompilerService::kMaxConnections)},
                      {"count", count(document.connections().size())}}));
  }
}

// Every runtime step reads "execution" as a map and fails on anything else,
// so such a document is refused here instead of compiling and then breaking
// each step. A null entry counts as no entry.
void Compilation::checkExecutionMetadata() {
  const Value execution = document.metadata().value(QStringLiteral("execution"));
  if (!execution.isNull() && !execution.isMap()) {
    add(compileIssue(Severity::error, QStringLiteral("compiler_execution_not_map")));
  }
}

void Compilation::checkNodes() {
  const BlueprintConnectionList& stored = document.connections();
  for (const BlueprintNodePtr& node : document.nodes()) {
    if (indexById.contains(node->id())) {
      add(compileIssue(Severity::error, QStringLiteral("compiler_duplicate_node_id"), {{"nodeId", node->id()}},
                       node->id()));
      continue;
    }
    indexById.insert(node->id(), static_cast<int>(nodes.size()));
    nodes.push_back(node.get());
    BlueprintNodeSchemaPtr schema = catalog.schemaForNode(*node);
    const bool withoutRule = schema ? schema->isRiskNode && !runtime::RuntimeRiskRules::implementsRule(schema->id)
                                    : isRiskFamily(node->schemaId());
    if (withoutRule) {
      add(compileIssue(Severity::warning, QStringLiteral("compiler_risk_rule_not_implemented"),
                       {{"schemaId", node->schemaId()}}, node->id()));
      inertRiskNodes.insert(node->id());
      schema = nullptr;
    } else if (!schema) {
      add(compileIssue(Severity::error, QStringLiteral("compiler_schema_not_found"), {{"schemaId", node->schemaId()}},
                       node->id()));
    } else {
      BlueprintCompilerService::validateNodeParams(stored, issues, *node, *schema);
      schemaById.insert(node->id(), schema);
    }
    schemas.push_back(std::move(schema));
  }
  connectionCounts.assign(nodes.size(), 0);
}

void Compilation::checkConnections() {
  const BlueprintConnectionList normalized =
      BlueprintCompilerService::normalizeLegacyOrderRiskConnections(document.connections(), schemaById);
  QSet<QString> usedInputs;
  accepted.reserve(normalized.size());  // Edge keeps pointers into it
  for (const BlueprintConnection& c : normalized) {
    // The wires of a risk node without a rule carry nothing; its warning says so.
    if (inertRiskNodes.contains(c.fromNodeId) || inertRiskNodes.contains(c.toNodeId)) continue;
    const auto fromIt = indexById.constFind(c.fromNodeId);
    const auto toIt = indexById.constFind(c.toNodeId);
    if (fromIt == indexById.constEnd() || toIt == indexById.constEnd() || !schemas[*fromIt] || !schemas[*toIt]) {
      add(compileIssue(Severity::error, QStringLiteral("compiler_connection_missing_node"), {{"connectionId", c.id}},
                       std::nullopt, c.id));
      continue;
    }
    const BlueprintNodeSchema& fromSchema = *schemas[*fromIt];
    const BlueprintNodeSchema& toSchema = *schemas[*toIt];
    const QString toPortKey = BlueprintCompilerService::normalizeLegacyInputPort(toSchema.id, c.toPortKey);
    const BlueprintPortSchemaPtr fromPort = fromSchema.outputByKey(c.fromPortKey);
    const BlueprintPortSchemaPtr toPort = toSchema.inputByKey(toPortKey);
    if (!fromPort || !toPort) {
      if (BlueprintCompilerService::isLegacyChartVisualConnection(c, fromSchema, toSchema)) {
        add(compileIssue(Severity::warning, QStringLiteral("compiler_legacy_chart_connection_ignored"),
                         {{"fromNodeId", c.fromNodeId},
                          {"fromPortKey", c.fromPortKey},
                          {"toNodeId", c.toNodeId},
                          {"toPortKey", c.toPortKey}},
                         std::nullopt, c.id));
      } else {
        add(compileIssue(Severity::error, QStringLiteral("compiler_connection_port_not_found"),
                         {{"connectionId", c.id}}, std::nullopt, c.id));
      }
      continue;
    }
    if (c.flowKind != fromPort->flowKind || c.flowKind != toPort->flowKind) {
      add(compileIssue(Severity::error, QStringLiteral("compiler_connection_flow_kind_mismatch"),
                       {{"connectionId", c.id}}, std::nullopt, c.id));
      continue;
    }
    if (c.flowKind == BlueprintFlowKind::data &&
        !BlueprintCompilerService::isValueTypeCompatible(fromPort->valueType, toPort->valueType)) {
      add(compileIssue(Severity::error, QStringLiteral("compiler_data_type_mismatch_insert_cast"),
                       {{"fromType", label(fromPort->valueType)}, {"toType", label(toPort->valueType)}}, std::nullopt,
                       c.id));
      continue;
    }
    if (!toPort->multi) {
      const QString key = c.toNodeId + QStringLiteral("::") + toPortKey + QStringLiteral("::") + name(c.flowKind);
      if (usedInputs.contains(key)) {
        add(compileIssue(Severity::error, QStringLiteral("compiler_input_port_no_multi_connection"),
                         {{"nodeId", c.toNodeId}, {"portKey", c.toPortKey}}, c.toNodeId, c.id));
        continue;
      }
      usedInputs.insert(key);
    }
    ++connectionCounts[*fromIt];
    ++connectionCounts[*toIt];
    BlueprintConnection kept = c;
    kept.toPortKey = toPortKey;
    accepted.push_back(std::move(kept));
    const Edge edge{*fromIt, *toIt, &accepted.back()};
    (c.flowKind == BlueprintFlowKind::data ? dataEdges : eventEdges).push_back(edge);
  }
}

void Compilation::checkEventSource() {
  const bool any = std::any_of(schemas.begin(), schemas.end(),
                               [](const BlueprintNodeSchemaPtr& s) { return s && s->isEventSource; });
  if (!any) add(compileIssue(Severity::error, QStringLiteral("compiler_missing_event_source")));
}

// Repeated ids share the count of the first node with that id and are
// reported once.
void Compilation::checkIsolatedNodes() {
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (connectionCounts[i] == 0 && !inertRiskNodes.contains(nodes[i]->id())) {
      add(compileIssue(Severity::warning, QStringLiteral("compiler_isolated_node_warning"), {}, nodes[i]->id()));
    }
  }
}

// Depth-first over the node table in its order, with an explicit stack so
// that long chains cannot exhaust the call stack.
bool Compilation::hasCycle(const std::vector<Edge>& edges) const {
  const size_t n = nodes.size();
  std::vector<std::vector<int>> successors(n);
  for (const Edge& e : edges) successors[static_cast<size_t>(e.from)].push_back(e.to);
  enum : unsigned char { unseen, onPath, finished };
  std::vector<unsigned char> state(n, unseen);
  std::vector<std::pair<int, size_t>> stack;  // node, next successor to visit
  for (size_t start = 0; start < n; ++start) {
    if (state[start] != unseen) continue;
    state[start] = onPath;
    stack.emplace_back(static_cast<int>(start), 0);
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      const std::vector<int>& out = successors[static_cast<size_t>(node)];
      if (next == out.size()) {
        state[static_cast<size_t>(node)] = finished;
        stack.pop_back();
        continue;
      }
      const int succ = out[next++];
      if (state[static_cast<size_t>(succ)] == onPath) return true;
      if (state[static_cast<size_t>(succ)] == finished) continue;
      state[static_cast<size_t>(succ)] = onPath;
      stack.emplace_back(succ, 0);
    }
  }
  return false;
}

void Compilation::checkCycles() {
  if (hasCycle(dataEdges)) add(compileIssue(Severity::error, QStringLiteral("compiler_data_flow_cycle")));
  if (hasCycle(eventEdges)) {
    // The gate throttles re-entry wherever it sits; it need not lie on the cycle.
    const bool hasGate = std::any_of(schemas.begin(), schemas.end(),
                                     [](const BlueprintNodeSchemaPtr& s) { return s && s->id == kGateSchemaId; });
    if (hasGate)
      add(compileIssue(Severity::warning, QStringLiteral("compiler_event_flow_cycle_with_gate")));
    else
      add(compileIssue(Severity::error, QStringLiteral("compiler_event_flow_cycle_missing_gate")));
  }
}

void Compilation::checkOrderRiskFlow() {
  std::vector<int> orderNodes;
  bool anyRisk = false;
  for (size_t i = 0; i < schemas.size(); ++i) {
    if (!schemas[i]) continue;
    if (isOrderLike(*schemas[i])) orderNodes.push_back(static_cast<int>(i));
    if (schemas[i]->isRiskNode) anyRisk = true;
  }
  if (orderNodes.empty()) return;
  if (!anyRisk) {
    add(compileIssue(Severity::error, QStringLiteral("compiler_order_node_without_risk")));
    return;
  }
  for (const int order : orderNodes) {
    const QString& id = nodes[static_cast<size_t>(order)]->id();
    const bool hasEvent =
        std::any_of(eventEdges.begin(), eventEdges.end(), [&](const Edge& e) { return e.to == order; });
    if (!hasEvent) {
      add(compileIssue(Severity::error, QStringLiteral("compiler_order_node_missing_event_input"), {}, id));
    }
    const bool hasRisk = std::any_of(dataEdges.begin(), dataEdges.end(), [&](const Edge& e) {
      return e.to == order && e.connection->toPortKey == kRiskInputs && schemas[static_cast<size_t>(e.from)]->isRiskNode;
    });
    if (!hasRisk) {
      add(compileIssue(Severity::error, QStringLiteral("compiler_order_node_missing_risk_input"), {}, id));
    }
  }
}

// --- plan -------------------------------------------------------------------

// Kahn's method with a first-in first-out ready list: nodes without incoming
// data wires come first, in document order.
QStringList Compilation::topoSort() const {
  const size_t n = nodes.size();
  std::vector<int> inDegree(n, 0);
  std::vector<std::vector<int>> successors(n);
  for (const Edge& e : dataEdges) {
    successors[static_cast<size_t>(e.from)].push_back(e.to);
    ++inDegree[static_cast<size_t>(e.to)];
  }
  std::vector<int> ready;
  ready.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (inDegree[i] == 0) ready.push_back(static_cast<int>(i));
  }
  std::vector<bool> placed(n, false);
  QStringList order;
  order.reserve(static_cast<qsizetype>(n));
  for (size_t head = 0; head < ready.size(); ++head) {
    const int id = ready[head];
    order.push_back(nodes[static_cast<size_t>(id)]->id());
    placed[static_cast<size_t>(id)] = true;
    for (const int succ : successors[static_cast<size_t>(id)]) {
      if (--inDegree[static_cast<size_t>(succ)] == 0) ready.push_back(succ);
    }
  }
  // Only nodes on or behind a data cycle remain, and a plan is built only
  // without one; kept so that the order always names every node.
  for (size_t i = 0; i < n; ++i) {
    if (!placed[i]) order.push_back(nodes[i]->id());
  }
  return order;
}

// Breadth first from each event source; the source itself is never listed,
// also when a cycle leads back to it.
Value Compilation::buildEventSubscriptions() const {
  const size_t n = nodes.size();
  std::vector<std::vector<int>> successors(n);
  for (const Edge& e : eventEdges) successors[static_cast<size_t>(e.from)].push_back(e.to);
  Value out = Value::map();
  std::vector<char> visited(n, 0);
  std::vector<int> queue;
  for (size_t source = 0; source < n; ++source) {
    if (!schemas[source] || !schemas[source]->isEventSource) continue;
    std::fill(visited.begin(), visited.end(), 0);
    queue.assign(1, static_cast<int>(source));
    visited[source] = 1;
    ValueList reached;
    for (size_t head = 0; head < queue.size(); ++head) {
      for (const int succ : successors[static_cast<size_t>(queue[head])]) {
        if (visited[static_cast<size_t>(succ)]) continue;
        visited[static_cast<size_t>(succ)] = 1;
        reached.emplace_back(nodes[static_cast<size_t>(succ)]->id());
        queue.push_back(succ);
      }
    }
    out.insert(nodes[source]->id(), Value(std::move(reached)));
  }
  return out;
}

// The project parameter entries of the metadata: "customParameters", else
// "parameterSchema"; map items only, each node and key once (first wins).
ValueList projectCustomParameterMaps(const Value& metadata) {
  Value list = metadata.value(QStringLiteral("customParameters"));
  if (list.isNull()) list = metadata.value(QStringLiteral("parameterSchema"));
  ValueList out;
  if (!list.isList()) return out;
  const auto trimmedText = [](const Value& v) { return v.isNull() ? QString() : bpjson::textOf(v).trimmed(); };
  QSet<QString> seen;
  for (const Value& item : std::as_const(list).asList()) {
    if (!item.isMap()) continue;
    const Value mappingValue = item.value(QStringLiteral("mapping"));
    const Value& mapping = mappingValue.isMap() ? mappingValue : item;
    const auto pick = [&](const QString& key) {
      const Value own = item.value(key);
      return trimmedText(own.isNull() ? mapping.value(key) : own);
    };
    const QString nodeId = pick(QStringLiteral("nodeId"));
    const QString paramKey = pick(QStringLiteral("paramKey"));
    if (nodeId.isEmpty() || paramKey.isEmpty()) continue;
    const QString id = nodeId + QStringLiteral("::") + paramKey;
    if (seen.contains(id)) continue;
    seen.insert(id);
    Value entry = item.shallowCopy();
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("nodeId"), nodeId);
    entry.insert(QStringLiteral("paramKey"), paramKey);
    out.push_back(std::move(entry));
  }
  return out;
}

BlueprintExposedParameterList Compilation::buildExposedParameters() const {
  BlueprintExposedParameterList out;
  for (const Value& entry : projectCustomParameterMaps(document.metadata())) {
    const QString nodeId = entry.value(QStringLiteral("nodeId")).toString();
    const QString paramKey = entry.value(QStringLiteral("paramKey")).toString();
    const auto it = indexById.constFind(nodeId);
    if (it == indexById.constEnd() || !schemas[*it] || paramKey.isEmpty()) continue;
    const BlueprintNodeSchema& schema = *schemas[*it];
    const auto param = std::find_if(schema.params.begin(), schema.params.end(),
                                    [&](const BlueprintParamSchemaPtr& p) { return p->key == paramKey; });
    if (param == schema.params.end()) continue;
    const BlueprintParamSchema& p = **param;
    // The entry's own text unless it is blank; kept untrimmed.
    const auto ownOr = [&](const char* key, const QString& fallback) {
      const Value given = entry.value(QString::fromLatin1(key));
      const QString text = given.isNull() ? QString() : bpjson::textOf(given);
      return text.trimmed().isEmpty() ? fallback : text;
    };
    Value value = entry.value(QStringLiteral("value"));
    if (value.isNull()) value = entry.value(QStringLiteral("defaultValue"));
    if (value.isNull()) value = p.defaultValue;
    value = value.deepCopy();
    out.push_back({.nodeId = nodeId,
                   .nodeName = schema.title,
                   .paramKey = p.key,
                   .label = ownOr("label", p.label),
                   .value = value,
                   .nodeSchemaId = schema.id,
                   .type = name(p.type),
                   .defaultValue = value,
                   .description = ownOr("description", p.description),
                   .options = p.options,
                   .min = p.min,
                   .max = p.max});
  }
  return out;
}

CompiledBlueprint Compilation::buildPlan(const BlueprintDocumentPtr& documentPtr) const {
  CompiledBlueprint plan;
  plan.document = documentPtr;
  plan.entryGraphId = document.entryGraphId();
  plan.dataTopoOrder = topoSort();
  plan.eventSubscriptions = buildEventSubscriptions();
  // The graph shares the order and the subscriptions map with the plan.
  plan.graphs = {{.graphId = document.entryGraphId(),
                  .graphName = document.entryGraph()->name(),
                  .kind = BlueprintGraphKind::main,
                  .dataTopoOrder = plan.dataTopoOrder,
                  .eventSubscriptions = plan.eventSubscriptions}};
  for (size_t i = 0; i < schemas.size(); ++i) {
    if (!schemas[i] || !schemas[i]->isRiskNode) continue;
    plan.riskNodeIds.push_back(nodes[i]->id());
    plan.riskRules.insert(nodes[i]->id(), nodes[i]->params().deepCopy());
  }
  plan.exposedParameters = buildExposedParameters();
  return plan;
}

}  // namespace

BlueprintCompilerService::BlueprintCompilerService(BlueprintNodeCatalog& catalog) : catalog_(catalog) {}

BlueprintCompilerService::BlueprintCompilerService() : catalog_(BlueprintNodeCatalog::instance()) {}

BlueprintCompileResult BlueprintCompilerService::compile(const BlueprintDocumentPtr& document) {
  Compilation run(*document, catalog_);
  run.checkLimits();
  validateGraphLayers(document->graphs(), document->entryGraphId(), run.issues);
  run.checkExecutionMetadata();
  run.checkNodes();
  run.checkConnections();
  run.checkEventSource();
  run.checkIsolatedNodes();
  run.checkCycles();
  run.checkOrderRiskFlow();

  BlueprintCompileResult result;
  result.ok = !run.hasError();
  if (result.ok) result.compiled = run.buildPlan(document);
  result.issues = std::move(run.issues);
  return result;
}

void BlueprintCompilerService::validateGraphLayers(const BlueprintSubgraphList& layers, const QString& entryGraphId,
                                                   Issues& issues) {
  if (layers.empty()) {
    issues.push_back(compileIssue(Severity::warning, QStringLiteral("compiler_graph_snapshot_missing")));
    return;
  }
  QSet<QString> seen;
  bool entryFound = false;
  int mainCount = 0;
  for (const BlueprintSubgraphPtr& layer : layers) {
    if (seen.contains(layer->id())) {
      issues.push_back(
          compileIssue(Severity::error, QStringLiteral("compiler_duplicate_graph_id"), {{"graphId", layer->id()}}));
    }
    seen.insert(layer->id());
    if (layer->id() == entryGraphId) entryFound = true;
    if (layer->kind() == BlueprintGraphKind::main) ++mainCount;
  }
  if (!entryFound) {
    issues.push_back(
        compileIssue(Severity::error, QStringLiteral("compiler_entry_graph_missing"), {{"graphId", entryGraphId}}));
  }
  if (mainCount != 1) {
    issues.push_back(compileIssue(Severity::error, QStringLiteral("compiler_main_graph_count_invalid"),
                                  {{"count", QString::number(mainCount)}}));
  }
}

bool BlueprintCompilerService::isValueTypeCompatible(BlueprintValueType source, BlueprintValueType target) {
  using enum BlueprintValueType;
  if (source == any || target == any || source == target) return true;
  switch (source) {
    case integer:
      return target == number || target == doubleType || target == price;
    case number:
      return target == doubleType || target == price;
    case doubleType:
      return target == number || target == price;
    case price:
      return target == number || target == doubleType;
    case chartPlotRef:
    case chartHLineRef:
      return target == chartVisualRef;
    default:
      return false;
  }
}

ValueList BlueprintCompilerService::projectCustomParameterMaps(const Value& metadata) {
  return kw::projectCustomParameterMaps(metadata);
}

}  // namespace kw
