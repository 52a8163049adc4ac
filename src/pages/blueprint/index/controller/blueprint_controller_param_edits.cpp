// Node parameters from typed text, with their dynamic ports kept consistent.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_app/models/blueprint_composite_graph_command.h"
#include "blueprint_app/models/blueprint_remove_connections_command.h"
#include "blueprint_app/models/blueprint_set_document_metadata_command.h"
#include "blueprint_app/models/blueprint_set_node_note_command.h"
#include "blueprint_app/models/blueprint_set_node_params_command.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"
#include "pages/blueprint/index/project/blueprint_param_values.h"

#include <algorithm>

namespace kw {
namespace {

const QString kItemCount = QStringLiteral("itemCount");
const QString kTableItemKeys = QStringLiteral("__tableItemKeys");
const QString kVariableCount = QStringLiteral("variableCount");
const QString kVariableKeys = QStringLiteral("__variableKeys");

using Catalog = BlueprintNodeCatalog;

BlueprintNodePtr nodeIn(const BlueprintDocument& document, const QString& nodeId) {
  for (const BlueprintNodePtr& node : document.nodes()) {
    if (node->id() == nodeId) return node;
  }
  return nullptr;
}

Value keyListValue(const QStringList& keys) {
  Value list = Value::list();
  for (const QString& key : keys) list.append(key);
  return list;
}

// A stored key list that is a list of exactly these texts.
bool storesKeyList(const Value& raw, const QStringList& keys) {
  if (!raw.isList() || raw.asList().size() != static_cast<size_t>(keys.size())) return false;
  for (qsizetype i = 0; i < keys.size(); ++i) {
    if (raw.asList()[static_cast<size_t>(i)] != Value(keys.at(i))) return false;
  }
  return true;
}

// Item keys by item index; a key that is no item key sorts first.
void sortChartTableItemKeys(QStringList& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
    return Catalog::chartTableInputIndexForKey(a).value_or(0) < Catalog::chartTableInputIndexForKey(b).value_or(0);
  });
}

// The canonical variable key of an input, or none for another input.
std::optional<int> variableIndexOfInput(const QString& portKey) {
  const std::optional<int> index = Catalog::expressionVariableIndexForKey(portKey);
  if (!index || *index >= Catalog::kMaxExpressionVariables) return std::nullopt;
  if (Catalog::expressionVariableKeyForIndex(*index) != portKey) return std::nullopt;
  return index;
}

// "value1" ... "value12" exactly.
bool isTableItemInput(const QString& portKey) {
  const std::optional<int> index = Catalog::chartTableInputIndexForKey(portKey);
  return index && Catalog::chartTableInputKeyForIndex(*index) == portKey;
}

// Drops the row labels of the items outside `active`; true when one was there.
bool removeInactiveChartTableLabelParams(Value& params, const QStringList& active) {
  bool removed = false;
  for (int index = 0; index < Catalog::kMaxChartTableItems; ++index) {
    const QString itemKey = Catalog::chartTableInputKeyForIndex(index);
    if (!active.contains(itemKey)) removed = params.remove(Catalog::chartTableLabelParamKeyForInputKey(itemKey)) || removed;
  }
  return removed;
}

// Ids of the wires into the node's inputs that `dropped` picks.
template <typename Pick>
QSet<QString> wiresInto(const BlueprintDocument& document, const QString& nodeId, Pick dropped) {
  QSet<QString> ids;
  for (const BlueprintConnection& connection : document.connections()) {
    if (connection.toNodeId == nodeId && dropped(connection.toPortKey)) ids.insert(connection.id);
  }
  return ids;
}

BlueprintGraphEditCommandPtr removeConnectionsCommand(const QSet<QString>& ids, const QString& label) {
  if (ids.isEmpty()) return nullptr;
  return std::make_shared<const BlueprintRemoveConnectionsCommand>(ids, label);
}

}  // namespace

// ---- Clean-ups of the dynamic ports ---------------------------------------------

BlueprintController::NodeParamCleanup BlueprintController::chartTableCleanupFor(const BlueprintDocument& document,
                                                                                const QString& nodeId,
                                                                                const Value& params) const {
  const int count = Catalog::resolveChartTableItemCount(params.value(kItemCount));
  const QStringList active = Catalog::chartTableItemKeysForCount(count);

  const QSet<QString> dropped = wiresInto(document, nodeId, [&](const QString& portKey) {
    return isTableItemInput(portKey) && !active.contains(portKey);
  });

  Value next = params.shallowCopy();
  next.insert(kItemCount, count);
  next.insert(kTableItemKeys, keyListValue(active));
  const bool labelRemoved = removeInactiveChartTableLabelParams(next, active);

  NodeParamCleanup cleanup;
  cleanup.removeConnections =
      removeConnectionsCommand(dropped, tr(QStringLiteral("blueprint_trim_tables_extra_connections_command_label")));
  if (labelRemoved || !storesKeyList(params.value(kTableItemKeys), active)) {
    cleanup.setParams = std::make_shared<const BlueprintSetNodeParamsCommand>(
        nodeId, next, tr(QStringLiteral("blueprint_trim_tables_extra_params_command_label")));
  }
  return cleanup;
}

BlueprintController::NodeParamCleanup BlueprintController::mathExpressionCleanupFor(const BlueprintDocument& document,
                                                                                    const QString& nodeId,
                                                                                    const Value& params) const {
  const int count = Catalog::resolveExpressionVariableCount(params.value(kVariableCount), 8);

  const QSet<QString> dropped = wiresInto(document, nodeId, [&](const QString& portKey) {
    return variableIndexOfInput(portKey).value_or(-1) >= count;
  });

  Value next = params.shallowCopy();
  bool changed = false;
  for (int index = count; index < Catalog::kMaxExpressionVariables; ++index) {
    changed = next.remove(Catalog::expressionAliasParamKeyForInputKey(Catalog::expressionVariableKeyForIndex(index))) ||
              changed;
  }
  // The stored key list decides the ports over the count: it keeps its
  // variables below the count, in their order, and gains the missing ones.
  if (params.contains(kVariableKeys)) {
    QStringList kept;
    for (const QString& key : Catalog::resolveExpressionVariableKeys(params.value(kVariableKeys), count)) {
      if (variableIndexOfInput(key).value_or(count) < count) kept.push_back(key);
    }
    for (int index = 0; index < count; ++index) {
      const QString key = Catalog::expressionVariableKeyForIndex(index);
      if (!kept.contains(key)) kept.push_back(key);
    }
    if (!storesKeyList(params.value(kVariableKeys), kept)) {
      next.insert(kVariableKeys, keyListValue(kept));
      changed = true;
    }
  }
  const Value storedCount = params.value(kVariableCount);
  if (!storedCount.isInt() || storedCount.toInt() != count) {
    next.insert(kVariableCount, count);
    changed = true;
  }

  NodeParamCleanup cleanup;
  cleanup.removeConnections = removeConnectionsCommand(
      dropped, tr(QStringLiteral("blueprint_trim_expression_extra_connections_command_label")));
  if (changed) {
    cleanup.setParams = std::make_shared<const BlueprintSetNodeParamsCommand>(
        nodeId, next, tr(QStringLiteral("blueprint_trim_expression_extra_params_command_label")));
  }
  return cleanup;
}

void BlueprintController::cleanupDynamicPortsAfterParamChange(const QString& nodeId, const QString& key) {
  const auto run = [this](const NodeParamCleanup& cleanup) {
    if (cleanup.removeConnections) executeGraphCommand(cleanup.removeConnections);
    if (cleanup.setParams) executeGraphCommand(cleanup.setParams);
  };
  const BlueprintDocumentPtr document = activeBlueprintSource();
  const BlueprintNodePtr node = nodeById(nodeId);
  if (!document || !node) return;
  if (key == kItemCount && Catalog::isChartTablesNode(node->schemaId())) {
    run(chartTableCleanupFor(*document, nodeId, node->params()));
  }
  if (key == kVariableCount && Catalog::isDynamicExpressionNode(node->schemaId())) {
    run(mathExpressionCleanupFor(*document, nodeId, node->params()));
  }
}

BlueprintGraphEditCommandPtr BlueprintController::buildNodeParamsChangeCommand(const BlueprintDocumentPtr& document,
                                                                              const QString& nodeId,
                                                                              const Value& newParams,
                                                                              const QString& label) const {
  if (!document) return nullptr;
  const BlueprintNodePtr node = nodeIn(*document, nodeId);
  if (!node) return nullptr;
  const Value& oldParams = node->params();
  const auto countChanged = [&](const QString& key) {
    return oldParams.contains(key) != newParams.contains(key) || oldParams.value(key) != newParams.value(key);
  };

  NodeParamCleanup cleanup;
  if (Catalog::isChartTablesNode(node->schemaId()) && countChanged(kItemCount)) {
    cleanup = chartTableCleanupFor(*document, nodeId, newParams);
  } else if (Catalog::isDynamicExpressionNode(node->schemaId()) && countChanged(kVariableCount)) {
    cleanup = mathExpressionCleanupFor(*document, nodeId, newParams);
  }
  if (!cleanup.removeConnections && !cleanup.setParams && oldParams == newParams) return nullptr;

  auto set = std::make_shared<const BlueprintSetNodeParamsCommand>(nodeId, newParams, label);
  if (!cleanup.removeConnections && !cleanup.setParams) return set;
  std::vector<BlueprintGraphEditCommandPtr> steps{set};
  if (cleanup.removeConnections) steps.push_back(cleanup.removeConnections);
  if (cleanup.setParams) steps.push_back(cleanup.setParams);
  return std::make_shared<const BlueprintCompositeGraphCommand>(std::move(steps), label);
}

// ---- Parameters -----------------------------------------------------------------

bool BlueprintController::updateNodeParamValue(const QString& key, const QString& nodeId, const Value& value) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  const BlueprintNodePtr node = nodeById(nodeId);
  if (!document || !node) return false;

  Value params = node->params().shallowCopy();
  params.insert(key, value.deepCopy());
  const QString label =
      tr(QStringLiteral("blueprint_update_parameter_command_label"), {{QStringLiteral("nodeId"), nodeId},
                                                                      {QStringLiteral("key"), key}});

  // An exposed parameter follows the node in the same step.
  std::optional<Value> metadata = blueprint_param_values::metadataWithSyncedProjectParameterValue(
      document->metadata(), nodeId, key, value, catalog_->schemaForNode(*node));
  if (metadata) {
    try {
      metadata = normalizeMetadata(*metadata);
    } catch (const Error&) {
      metadata.reset();
    }
  }
  BlueprintGraphEditCommandPtr command = std::make_shared<const BlueprintSetNodeParamsCommand>(nodeId, params, label);
  if (metadata) {
    command = std::make_shared<const BlueprintCompositeGraphCommand>(
        std::vector<BlueprintGraphEditCommandPtr>{command,
                                                  std::make_shared<const BlueprintSetDocumentMetadataCommand>(*metadata, label)},
        label);
  }
  if (!executeGraphCommand(command)) return false;
  cleanupDynamicPortsAfterParamChange(nodeId, key);
  return true;
}

bool BlueprintController::updateNodeParamFromRaw(const QString& nodeId, const QString& text,
                                                 const BlueprintParamSchema& param) {
  Value value;
  if (param.type == BlueprintParamType::number) {
    const std::optional<double> number = blueprint_param_values::tryParseUserDouble(text);
    if (!number) return false;
    value = *number;
  } else if (param.type == BlueprintParamType::integer) {
    const std::optional<qint64> integer = num::tryParseInt(text.trimmed());
    if (!integer) return false;
    value = *integer;
  } else {
    value = blueprint_param_values::parseParamRawValue(param, text);
  }
  return updateNodeParamValue(param.key, nodeId, value);
}

// ---- Chart-table items and expression variables ------------------------------------

bool BlueprintController::addChartTableItem(const QString& nodeId) {
  const BlueprintNodePtr node = nodeById(nodeId);
  if (!node || !Catalog::isChartTablesNode(node->schemaId())) return false;
  QStringList keys = Catalog::resolveChartTableItemKeys(node->params());
  if (keys.size() >= Catalog::kMaxChartTableItems) return false;
  std::optional<QString> added;
  for (int index = 0; index < Catalog::kMaxChartTableItems && !added; ++index) {
    const QString key = Catalog::chartTableInputKeyForIndex(index);
    if (!keys.contains(key)) added = key;
  }
  if (!added) return false;
  keys.push_back(*added);
  sortChartTableItemKeys(keys);

  Value params = node->params().shallowCopy();
  params.insert(kItemCount, static_cast<qint64>(keys.size()));
  params.insert(kTableItemKeys, keyListValue(keys));
  return executeGraphCommand(
      std::make_shared<const BlueprintSetNodeParamsCommand>(nodeId, params, tr(QStringLiteral("add_chart_table_value"))));
}

bool BlueprintController::removeChartTableItem(const QString& nodeId, const QString& itemKey) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  const BlueprintNodePtr node = nodeById(nodeId);
  if (!document || !node || !Catalog::isChartTablesNode(node->schemaId())) return false;
  QStringList keys = Catalog::resolveChartTableItemKeys(node->params());
  if (keys.size() <= 1) return false;
  const QString key = itemKey.trimmed().toLower();
  if (!isTableItemInput(key) || !keys.removeOne(key)) return false;

  Value params = node->params().shallowCopy();
  params.insert(kItemCount, static_cast<qint64>(keys.size()));
  params.insert(kTableItemKeys, keyListValue(keys));
  removeInactiveChartTableLabelParams(params, keys);

  const QSet<QString> wiresIntoKey =
      wiresInto(*document, nodeId, [&](const QString& portKey) { return portKey == key; });
  const QString label = tr(QStringLiteral("remove_chart_table_value"));
  std::vector<BlueprintGraphEditCommandPtr> steps;
  if (auto remove = removeConnectionsCommand(wiresIntoKey, label)) steps.push_back(std::move(remove));
  steps.push_back(std::make_shared<const BlueprintSetNodeParamsCommand>(nodeId, params, label));
  return executeGraphCommand(std::make_shared<const BlueprintCompositeGraphCommand>(std::move(steps), label));
}

bool BlueprintController::addMathExpressionVariable(const QString& nodeId) {
  const BlueprintNodePtr node = nodeById(nodeId);
  if (!node || !Catalog::isDynamicExpressionNode(node->schemaId())) return false;
  QStringList keys = Catalog::resolveDynamicExpressionVariableKeys(node->params(), node->schemaId());
  if (keys.size() >= Catalog::kMaxExpressionVariables) return false;

  int start = 0;
  for (const QString& key : keys) {
    if (const auto index = variableIndexOfInput(key)) start = std::max(start, *index + 1);
  }
  std::optional<QString> added;
  for (int pass = 0; pass < 2 && !added; ++pass) {
    for (int index = pass == 0 ? start : 0; index < Catalog::kMaxExpressionVariables && !added; ++index) {
      const QString key = Catalog::expressionVariableKeyForIndex(index);
      if (!keys.contains(key)) added = key;
    }
  }
  if (!added) return false;
  keys.push_back(*added);

  Value params = node->params().shallowCopy();
  params.insert(kVariableCount, static_cast<qint64>(keys.size()));
  params.insert(kVariableKeys, keyListValue(keys));
  return executeGraphCommand(std::make_shared<const BlueprintSetNodeParamsCommand>(
      nodeId, params, tr(QStringLiteral("add_expression_variable"))));
}

// ---- Notes ------------------------------------------------------------------------

QString BlueprintController::nodeNoteOf(const QString& nodeId) const {
  const BlueprintNodePtr node = nodeById(nodeId);
  return node ? node->note() : QString();
}

bool BlueprintController::updateNodeNote(const QString& nodeId, const QString& text) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  const BlueprintNodePtr node = nodeById(nodeId);
  if (!document || !node) return false;
  const QString note = text.trimmed();
  if (note == node->note()) return false;
  return executeGraphCommand(std::make_shared<const BlueprintSetNodeNoteCommand>(
      nodeId, note, tr(QStringLiteral("blueprint_update_remark_command_label"), {{QStringLiteral("nodeId"), nodeId}})));
}

// ---- Selected schema and the node panel ---------------------------------------------

BlueprintNodeSchemaPtr BlueprintController::selectedNodeSchema() const {
  trackBlueprintLocaleForSchemaReads();
  const std::optional<QString> nodeId = state_.selectedNodeId.current();
  return nodeId ? schemaByNodeId(*nodeId) : nullptr;
}

void BlueprintController::setNodeCategoryFilter(std::optional<BlueprintNodeCategory> category) {
  state_.nodeCategoryFilter.set(category);
}

void BlueprintController::setNodeSearchKeyword(const QString& keyword) { state_.nodeSearchKeyword.set(keyword); }

BlueprintNodeSchemaList BlueprintController::filteredNodeSchemas() const {
  const QString keyword = state_.nodeSearchKeyword.current().trimmed().toLower();
  const std::optional<BlueprintNodeCategory> category = state_.nodeCategoryFilter.current();
  BlueprintNodeSchemaList out;
  for (const BlueprintNodeSchemaPtr& schema : nodeSchemas()) {
    if (category && schema->category != *category) continue;
    if (!keyword.isEmpty() && !schema->title.toLower().contains(keyword) &&
        !schema->description.toLower().contains(keyword) && !schema->id.toLower().contains(keyword)) {
      continue;
    }
    out.push_back(schema);
  }
  return out;
}

std::vector<std::pair<BlueprintNodeCategory, BlueprintNodeSchemaList>> BlueprintController::groupedNodeSchemas() const {
  std::vector<std::pair<BlueprintNodeCategory, BlueprintNodeSchemaList>> groups;
  for (const BlueprintNodeSchemaPtr& schema : filteredNodeSchemas()) {
    auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group.first == schema->category; });
    if (found == groups.end()) {
      groups.emplace_back(schema->category, BlueprintNodeSchemaList{});
      found = std::prev(groups.end());
    }
    found->second.push_back(schema);
  }
  return groups;
}

}  // namespace kw
