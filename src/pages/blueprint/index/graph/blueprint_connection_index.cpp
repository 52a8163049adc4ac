#include "pages/blueprint/index/graph/blueprint_connection_index.h"

namespace kw {
namespace {

// A gesture asks of each port once; a bound all the same.
constexpr qsizetype kMaxAnswers = 8192;

}  // namespace


void BlueprintConnectionIndex::refresh(const BlueprintDocumentPtr& document, BlueprintNodeCatalog& catalog) {
  if (document == document_ && &catalog == catalog_) return;
  document_ = document;
  catalog_ = &catalog;
  nodes_.clear();
  byInput_.clear();
  bySource_ = {};
  byTarget_ = {};
  schemas_.clear();
  if (!document) return;
  const BlueprintNodeCatalog::SchemaListPtr list = catalog.schemas();
  if (list != catalogList_) {
    catalogList_ = list;
    catalogById_.clear();
    // The first schema of an id wins, as in the catalog's own look-up.
    for (const BlueprintNodeSchemaPtr& schema : *list) {
      if (!catalogById_.contains(schema->id)) catalogById_.insert(schema->id, schema);
    }
  }
  nodes_.reserve(static_cast<qsizetype>(document->nodes().size()));
  for (const BlueprintNodePtr& node : document->nodes()) {
    if (!nodes_.contains(node->id())) nodes_.insert(node->id(), node);
  }
  for (const BlueprintConnection& c : document->connections()) byInput_[{c.toNodeId, c.toPortKey}].push_back(&c);
}

BlueprintNodePtr BlueprintConnectionIndex::node(const QString& nodeId) const {
  return nodes_.value(nodeId);
}

BlueprintNodeSchemaPtr BlueprintConnectionIndex::schemaOf(const QString& nodeId) const {
  if (const auto found = schemas_.constFind(nodeId); found != schemas_.cend()) return *found;
  const BlueprintNodePtr found = node(nodeId);
  BlueprintNodeSchemaPtr schema;
  if (found) {
    const QString& schemaId = found->schemaId();
    // The dynamic types build their ports from the node's parameters.
    schema = BlueprintNodeCatalog::isDynamicExpressionNode(schemaId) || BlueprintNodeCatalog::isChartTablesNode(schemaId)
                 ? catalog_->schemaForNode(*found)
                 : catalogById_.value(schemaId);
  }
  schemas_.insert(nodeId, schema);
  return schema;
}

const std::vector<const BlueprintConnection*>& BlueprintConnectionIndex::into(const QString& nodeId,
                                                                             const QString& portKey) const {
  static const std::vector<const BlueprintConnection*> none;
  const auto found = byInput_.constFind({nodeId, portKey});
  return found == byInput_.cend() ? none : *found;
}

BlueprintConnectionIndex::End BlueprintConnectionIndex::sourceOf(const BlueprintPortCheck& check) {
  return {check.sourceNodeId, check.sourcePortKey, check.flowKind, check.sourceValueType};
}

BlueprintConnectionIndex::End BlueprintConnectionIndex::targetOf(const BlueprintPortCheck& check) {
  return {check.targetNodeId, check.targetPortKey, check.flowKind, check.sourceValueType};
}

std::optional<bool> BlueprintConnectionIndex::knownAnswer(const BlueprintPortCheck& check) const {
  const auto lookUp = [](const Answers& answers, const End& other) -> std::optional<bool> {
    const auto found = answers.byOtherEnd.constFind(other);
    return found == answers.byOtherEnd.cend() ? std::nullopt : std::optional<bool>(*found);
  };
  if (bySource_.isFixed(check.sourceNodeId, check.sourcePortKey, check)) return lookUp(bySource_, targetOf(check));
  if (byTarget_.isFixed(check.targetNodeId, check.targetPortKey, check)) return lookUp(byTarget_, sourceOf(check));
  return std::nullopt;
}

void BlueprintConnectionIndex::rememberAnswer(const BlueprintPortCheck& check, bool answer) const {
  const bool sourceFixed = bySource_.isFixed(check.sourceNodeId, check.sourcePortKey, check);
  const bool targetFixed = byTarget_.isFixed(check.targetNodeId, check.targetPortKey, check);
  // A new gesture: which end stays is seen from its next check.
  if (!sourceFixed && !targetFixed) {
    bySource_ = {std::pair(sourceOf(check), check.ignoreConnectionId), {}};
    byTarget_ = {std::pair(targetOf(check), check.ignoreConnectionId), {}};
  }
  const auto put = [&](Answers& answers, End other) {
    if (answers.byOtherEnd.size() >= kMaxAnswers) answers.byOtherEnd.clear();
    answers.byOtherEnd.insert(std::move(other), answer);
  };
  if (sourceFixed || !targetFixed) put(bySource_, targetOf(check));
  if (targetFixed || !sourceFixed) put(byTarget_, sourceOf(check));
}

}  // namespace kw
