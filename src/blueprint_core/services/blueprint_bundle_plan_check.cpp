#include "blueprint_core/services/blueprint_bundle_plan_check.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_compiler_service.h"

#include <QSet>

namespace kw {

std::optional<QString> checkBundlePlan(const CompiledBlueprint& compiled, BlueprintNodeCatalog& catalog) {
  if (!compiled.document) return QStringLiteral("no document");
  const BlueprintDocument& document = *compiled.document;
  if (document.nodes().size() > static_cast<size_t>(BlueprintCompilerService::kMaxNodes)) {
    return QStringLiteral("too many nodes");
  }
  if (document.connections().size() > static_cast<size_t>(BlueprintCompilerService::kMaxConnections)) {
    return QStringLiteral("too many connections");
  }
  QSet<QString> ids;
  for (const BlueprintNodePtr& node : document.nodes()) {
    if (ids.contains(node->id())) return QStringLiteral("duplicate node ") + node->id();
    ids.insert(node->id());
    if (!catalog.schemaFor(node->schemaId(), node->params())) {
      return QStringLiteral("unknown node type ") + node->schemaId();
    }
  }
  const auto unknown = [&](const QString& id) { return !ids.contains(id); };
  // Absence reads as empty text; any other value as its text form.
  const auto plainText = [](const Value& value) { return value.isNull() ? QString() : textForm(value); };
  for (const BlueprintConnection& connection : document.connections()) {
    if (unknown(connection.fromNodeId) || unknown(connection.toNodeId)) {
      return QStringLiteral("wire to a foreign node ") + connection.id;
    }
  }
  const auto checkOrder = [&](const QStringList& order) -> std::optional<QString> {
    for (const QString& id : order) {
      if (unknown(id)) return QStringLiteral("order names a foreign node ") + id;
    }
    return std::nullopt;
  };
  const auto checkSubscriptions = [&](const Value& subscriptions) -> std::optional<QString> {
    for (const auto& [source, targets] : subscriptions.asMap()) {
      if (unknown(source)) return QStringLiteral("subscription of a foreign node ") + source;
      for (const Value& target : targets.asList()) {
        if (unknown(plainText(target))) return QStringLiteral("subscription to a foreign node ") + plainText(target);
      }
    }
    return std::nullopt;
  };
  if (auto problem = checkOrder(compiled.dataTopoOrder)) return problem;
  if (auto problem = checkSubscriptions(compiled.eventSubscriptions)) return problem;
  for (const CompiledBlueprintGraph& graph : compiled.graphs) {
    if (auto problem = checkOrder(graph.dataTopoOrder)) return problem;
    if (auto problem = checkSubscriptions(graph.eventSubscriptions)) return problem;
  }
  if (auto problem = checkOrder(compiled.riskNodeIds)) return problem;
  for (const auto& [nodeId, rules] : compiled.riskRules.asMap()) {
    (void)rules;
    if (unknown(nodeId)) return QStringLiteral("risk rule of a foreign node ") + nodeId;
  }
  return std::nullopt;
}

}  // namespace kw
