// Graph edits through undoable commands, the node clipboard, undo and redo.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_app/models/blueprint_add_nodes_command.h"
#include "blueprint_app/models/blueprint_add_subgraph_command.h"
#include "blueprint_app/models/blueprint_composite_graph_command.h"
#include "blueprint_app/models/blueprint_remove_connections_command.h"
#include "blueprint_app/models/blueprint_remove_nodes_command.h"
#include "blueprint_app/models/blueprint_set_document_metadata_command.h"
#include "blueprint_app/models/blueprint_set_node_params_command.h"
#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "pages/blueprint/index/graph/blueprint_timed_ids.h"
#include "services/settings/config_service.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace kw {
namespace {

const QString kInfo = QStringLiteral("INFO");
const QString kWarn = QStringLiteral("WARN");

// The metadata keys edit commands write; undo and redo take only these
// from the history, so a rename or a settings change made since stays.
const std::array<QString, 3> kEditedMetadataKeys{QStringLiteral("canvasGroups"), QStringLiteral("customParameters"),
                                                 QStringLiteral("parameterSchema")};

}  // namespace

// ---- The funnel --------------------------------------------------------------

bool BlueprintController::executeGraphCommand(const BlueprintGraphEditCommandPtr& command) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document || !command) return false;
  if (isProtectedRuntimeDocument(*document)) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_protected_structure_locked")));
    return false;
  }
  // The history and the workspace hold the same result, its groups settled.
  const BlueprintDocumentPtr next = graphEdit_.execute(
      *command, document, [this](const BlueprintDocumentPtr& edited) { return normalizeDocumentCanvasGroups(edited); });
  if (next == document) return false;
  replaceDocument(next);
  return true;
}

void BlueprintController::replaceDocument(BlueprintDocumentPtr document, bool markDirty) {
  if (!document) return;
  const QString blueprintId = document->id();
  bumpOperationGeneration(blueprintId);
  clearCompileErrorConnectionPulse();
  const std::vector<BlueprintDocumentPtr>& documents = workspaceService_->documents().items();
  const auto found = std::find_if(documents.begin(), documents.end(),
                                  [&](const BlueprintDocumentPtr& entry) { return entry->id() == blueprintId; });
  if (found == documents.end()) return;
  const size_t index = static_cast<size_t>(found - documents.begin());
  workspaceService_->documents().update([&](std::vector<BlueprintDocumentPtr>& items) { items[index] = document; });

  const std::optional<QString> selectedGroup = state_.selectedCanvasGroupId.current();
  if (selectedGroup && !canvasGroupById(*selectedGroup, document)) state_.selectedCanvasGroupId.set(std::nullopt);
  const QStringList& scope = state_.canvasGroupScopeStack.current();
  if (!scope.isEmpty()) {
    const BlueprintCanvasGroupListPtr groups = canvasGroupsForDocument(document);
    QStringList kept = scope;
    kept.removeIf([&](const QString& id) {
      return std::none_of(groups->begin(), groups->end(), [&](const BlueprintCanvasGroup& g) { return g.id == id; });
    });
    state_.canvasGroupScopeStack.set(kept);
  }
  if (markDirty) setBlueprintDirty(blueprintId, true);
  spawn(persistReplacedDocument(std::move(document), markDirty));
}

QCoro::Task<void> BlueprintController::persistReplacedDocument(BlueprintDocumentPtr document, bool markDirty) {
  const LifetimeGuard guard = lifetime_.guard();
  const bool written = co_await persistBlueprintDocument(document);
  if (!guard) co_return;
  if (!written && !markDirty) setBlueprintDirty(document->id(), true);
}

// ---- Undo and redo -------------------------------------------------------------

void BlueprintController::undoGraphEdit() { stepGraphEditHistory(false); }

void BlueprintController::redoGraphEdit() { stepGraphEditHistory(true); }

void BlueprintController::stepGraphEditHistory(bool forward) {
  const BlueprintDocumentPtr current = activeBlueprintSource();
  if (!current) return;
  if (isProtectedRuntimeDocument(*current)) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_protected_structure_locked")));
    return;
  }
  const BlueprintDocumentPtr restored = forward ? graphEdit_.redo() : graphEdit_.undo();
  if (!restored) return;
  Value metadata = current->metadata().shallowCopy();
  for (const QString& key : kEditedMetadataKeys) {
    if (const Value* value = restored->metadata().find(key)) {
      metadata.insert(key, *value);
    } else {
      metadata.remove(key);
    }
  }
  // Nothing renamed or set since: the history's document as it is.
  const bool unchanged = restored->name() == current->name() && restored->version() == current->version() &&
                         metadata == restored->metadata();
  replaceDocument(unchanged ? restored
                            : restored->copyWith(
                                  {.name = current->name(), .version = current->version(), .metadata = metadata}));
  clearPendingConnectionState();
  clearRewiringConnectionState();
  state_.selectedCanvasGroupId.set(std::nullopt);
  state_.selectedConnectionId.set(std::nullopt);
  update({kCanvas, kProperty, kMyBlueprint});
}

// ---- Adding and selecting ------------------------------------------------------

void BlueprintController::addNodeFromSchema(const BlueprintNodeSchema& schema, QPointF position) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return;
  if (document->nodes().size() >= static_cast<size_t>(kMaxNodes)) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_node_limit_reached")));
    return;
  }
  const BlueprintDocumentIds::IdSet& taken = documentIds_.nodeIds(document);
  const QString nodeId = freshTimedId(u"node_", [&](const QString& id) { return taken.contains(id); });
  Value params = Value::map();
  for (const BlueprintParamSchemaPtr& param : schema.params) params.insert(param->key, param->defaultValue);
  const BlueprintNodePtr node = BlueprintNodeInstance::create(nodeId, schema.id, position, QString(), params);
  const TranslationParams name{{QStringLiteral("name"), schema.title}};
  const auto command = std::make_shared<const BlueprintAddNodesCommand>(
      BlueprintNodeList{node}, tr(QStringLiteral("blueprint_add_node_command_label"), name));
  if (!executeGraphCommand(wrapNodeAddCommandForCurrentScope(command, document, {nodeId}))) return;
  selectNode(nodeId);
  appendLog(kInfo, tr(QStringLiteral("blueprint_added_node_log"), name));
}

BlueprintGraphEditCommandPtr BlueprintController::wrapNodeAddCommandForCurrentScope(
    const BlueprintGraphEditCommandPtr& command, const BlueprintDocumentPtr& document,
    const QStringList& newNodeIds) const {
  const std::optional<BlueprintCanvasGroup> composite = activeCompositeGroup();
  const BlueprintCanvasGroupListPtr groups = canvasGroupsForDocument(document);
  const BlueprintCanvasGroupListPtr joined = appendNodeIdsToCanvasGroup(
      composite ? std::optional<QString>(composite->id) : std::nullopt, groups, newNodeIds);
  if (joined == groups) return command;
  // Membership rides in the same undo step as the nodes.
  const auto membership = std::make_shared<const BlueprintSetDocumentMetadataCommand>(
      buildMetadataWithCanvasGroups(*document, *joined), tr(QStringLiteral("update_background_board_members_command_label")));
  return std::make_shared<const BlueprintCompositeGraphCommand>(
      std::vector<BlueprintGraphEditCommandPtr>{command, membership}, command->label());
}

void BlueprintController::selectNode(const std::optional<QString>& nodeId) {
  clearPendingConnectionState();
  clearRewiringConnectionState();
  state_.selectedCanvasGroupId.set(std::nullopt);
  state_.selectedNodeId.set(nodeId);
  state_.selectedNodeIds.set(nodeId ? QSet<QString>{*nodeId} : QSet<QString>());
  state_.selectedConnectionId.set(std::nullopt);
  update({kCanvas, kProperty});
}

// ---- Clipboard -------------------------------------------------------------------

QStringList BlueprintController::resolveClipboardTargetNodeIds(const BlueprintDocumentPtr& document) const {
  QSet<QString> targets = state_.selectedNodeIds.current();
  const std::optional<QString> primary = state_.selectedNodeId.current();
  if (targets.isEmpty() && primary) targets.insert(*primary);
  const BlueprintDocumentIds::IdSet& present = documentIds_.nodeIds(document);
  QStringList ids;
  for (const QString& id : targets) {
    if (present.contains(id)) ids.append(id);
  }
  return ids;
}

bool BlueprintController::copySelectedNodes() {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return false;
  const QStringList targetList = resolveClipboardTargetNodeIds(document);
  if (targetList.isEmpty()) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_copy_failed_select_node_first_log")));
    return false;
  }
  const QSet<QString> targets(targetList.begin(), targetList.end());
  std::vector<BlueprintNodePtr> copied;
  for (const BlueprintNodePtr& node : document->nodes()) {
    if (targets.contains(node->id())) copied.push_back(node);
  }
  QPointF anchor = copied.front()->position();
  for (const BlueprintNodePtr& node : copied) {
    anchor.setX(std::min(anchor.x(), node->position().x()));
    anchor.setY(std::min(anchor.y(), node->position().y()));
  }
  Clipboard clipboard;
  // A wire ends at the first copied node of its id.
  QHash<QString, size_t> placeById;
  for (const BlueprintNodePtr& node : copied) {
    if (!placeById.contains(node->id())) placeById.insert(node->id(), clipboard.nodes.size());
    clipboard.nodes.push_back({node->schemaId(), node->position() - anchor, node->note(), node->params().deepCopy()});
  }
  for (const BlueprintConnection& connection : document->connections()) {
    const auto from = placeById.constFind(connection.fromNodeId);
    const auto to = placeById.constFind(connection.toNodeId);
    if (from == placeById.constEnd() || to == placeById.constEnd()) continue;
    clipboard.connections.push_back({*from, connection.fromPortKey, *to, connection.toPortKey, connection.flowKind});
  }
  clipboard_ = std::move(clipboard);
  lastPasteAnchor_.reset();
  appendLog(kInfo, tr(QStringLiteral("blueprint_copied_nodes_and_connections_log"),
                      {{QStringLiteral("nodeCount"), QString::number(clipboard_.nodes.size())},
                       {QStringLiteral("connectionCount"), QString::number(clipboard_.connections.size())}}));
  return true;
}

bool BlueprintController::pasteClipboardNodes() {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return false;
  if (clipboard_.nodes.empty()) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_paste_failed_empty_clipboard_log")));
    return false;
  }
  if (document->nodes().size() + clipboard_.nodes.size() > static_cast<size_t>(kMaxNodes)) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_paste_failed_node_limit_log")));
    return false;
  }
  if (document->connections().size() + clipboard_.connections.size() > static_cast<size_t>(kMaxConnections)) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_paste_failed_connection_limit_log"),
                        {{QStringLiteral("max"), QString::number(kMaxConnections)}}));
    return false;
  }
  const QPointF anchor = resolveDefaultPasteAnchor();
  lastPasteAnchor_ = anchor;

  // The new ids are checked against the document's alone, which are kept
  // for it: each spells its place in the paste after the stamp
  // ("node_<micros>_<place>", a retry's counter after one more '_'), so two
  // places never make the same id.
  const BlueprintDocumentIds::IdSet& documentNodeIds = documentIds_.nodeIds(document);
  QStringList newNodeIds;  // by place in the clipboard
  newNodeIds.reserve(static_cast<qsizetype>(clipboard_.nodes.size()));
  BlueprintNodeList nodes;
  nodes.reserve(clipboard_.nodes.size());
  for (size_t i = 0; i < clipboard_.nodes.size(); ++i) {
    const ClipboardNode& copied = clipboard_.nodes[i];
    QString id = freshTimedId(u"node_", static_cast<qsizetype>(i),
                              [&](const QString& taken) { return documentNodeIds.contains(taken); });
    newNodeIds.append(id);
    // The node makes its own copy of the clipboard's params.
    nodes.push_back(BlueprintNodeInstance::create(std::move(id), copied.schemaId, copied.relativePosition + anchor,
                                                  copied.note, copied.params));
  }
  const BlueprintDocumentIds::IdSet& documentConnectionIds = documentIds_.connectionIds(document);
  BlueprintConnectionList connections;
  connections.reserve(clipboard_.connections.size());
  for (const ClipboardConnection& copied : clipboard_.connections) {
    QString id = freshTimedId(u"edge_", static_cast<qsizetype>(connections.size()),
                              [&](const QString& taken) { return documentConnectionIds.contains(taken); });
    connections.push_back({std::move(id), newNodeIds.at(static_cast<qsizetype>(copied.fromNode)), copied.fromPortKey,
                           newNodeIds.at(static_cast<qsizetype>(copied.toNode)), copied.toPortKey, copied.flowKind});
  }
  const size_t connectionCount = connections.size();
  const auto command = std::make_shared<const BlueprintAddSubgraphCommand>(
      std::move(nodes), std::move(connections), tr(QStringLiteral("paste_nodes_command_label")));
  if (!executeGraphCommand(wrapNodeAddCommandForCurrentScope(command, document, newNodeIds))) return false;

  state_.selectedNodeIds.set(QSet<QString>(newNodeIds.begin(), newNodeIds.end()));
  state_.selectedNodeId.set(newNodeIds.first());
  state_.selectedConnectionId.set(std::nullopt);
  appendLog(kInfo, tr(QStringLiteral("blueprint_pasted_nodes_and_connections_log"),
                      {{QStringLiteral("nodeCount"), QString::number(newNodeIds.size())},
                       {QStringLiteral("connectionCount"), QString::number(connectionCount)}}));
  update({kCanvas, kProperty});
  return true;
}

// ---- Deleting --------------------------------------------------------------------

void BlueprintController::removeSelectedNodes() {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return;
  QSet<QString> targets = state_.selectedNodeIds.current();
  const std::optional<QString> primary = state_.selectedNodeId.current();
  if (targets.isEmpty() && primary) targets.insert(*primary);
  if (targets.isEmpty()) return;
  const size_t countBefore = document->nodes().size();
  const auto command = std::make_shared<const BlueprintRemoveNodesCommand>(
      targets, tr(QStringLiteral("blueprint_delete_nodes_command_label")));
  if (!executeGraphCommand(command)) return;

  // A wire being drawn from a removed node has nothing left to start at,
  // whichever end it was started from.
  if (const std::optional<BlueprintPendingConnection>& pending = state_.pendingConnection.current();
      pending && (targets.contains(pending->sourceNodeId) || targets.contains(pending->targetNodeId))) {
    clearPendingConnectionState();
  }
  if (const std::optional<QString> selected = state_.selectedConnectionId.current();
      selected && !connectionById(*selected)) {
    state_.selectedConnectionId.set(std::nullopt);
  }
  if (const std::optional<BlueprintPendingConnectionRewire>& rewire = state_.rewiringConnection.current();
      rewire && !connectionById(rewire->connectionId)) {
    clearRewiringConnectionState();
  }
  state_.selectedNodeId.set(std::nullopt);
  state_.selectedNodeIds.set({});
  const BlueprintDocumentPtr after = activeBlueprintSource();
  const size_t countAfter = after ? after->nodes().size() : 0;
  appendLog(kInfo, tr(QStringLiteral("blueprint_deleted_nodes_count_log"),
                      {{QStringLiteral("count"), QString::number(countBefore - std::min(countBefore, countAfter))}}));
  update({kCanvas, kProperty});
}

QString BlueprintController::nodeLogLabel(const QString& nodeId) const {
  const BlueprintNodeSchemaPtr schema = schemaByNodeId(nodeId);
  return schema ? schema->title : nodeId;
}

void BlueprintController::removeConnection(const QString& connectionId) {
  const std::optional<BlueprintConnection> connection = connectionById(connectionId);
  const auto clearSelectionOfThis = [&] {
    state_.selectedConnectionId.set(std::nullopt);
    const std::optional<BlueprintPendingConnectionRewire>& rewire = state_.rewiringConnection.current();
    if (rewire && rewire->connectionId == connectionId) clearRewiringConnectionState();
  };
  if (!connection) {
    if (state_.selectedConnectionId.current() != connectionId) return;
    clearSelectionOfThis();
    update({kCanvas, kProperty});
    return;
  }
  const QString from = nodeLogLabel(connection->fromNodeId) + u'.' + connection->fromPortKey;
  const QString to = nodeLogLabel(connection->toNodeId) + u'.' + connection->toPortKey;
  const auto command = std::make_shared<const BlueprintRemoveConnectionsCommand>(
      QSet<QString>{connectionId}, tr(QStringLiteral("disconnect_connection_command_label")));
  if (!executeGraphCommand(command)) return;
  clearSelectionOfThis();
  appendLog(kInfo, tr(QStringLiteral("blueprint_disconnected_connection_log"),
                      {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}}));
  update({kCanvas, kProperty});
}

void BlueprintController::removeCanvasGroup(const QString& groupId) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  const QString id = groupId.trimmed();
  if (!document || id.isEmpty()) return;
  const BlueprintCanvasGroupListPtr groups = canvasGroupsForDocument(document);
  const auto found =
      std::find_if(groups->begin(), groups->end(), [&](const BlueprintCanvasGroup& group) { return group.id == id; });
  if (found == groups->end()) {
    clearCanvasGroupResizeState();
    state_.selectedCanvasGroupId.set(std::nullopt);
    update({kCanvas, kProperty});
    return;
  }
  const QString title = found->title;
  BlueprintCanvasGroupList rest;
  for (const BlueprintCanvasGroup& group : *groups) {
    if (group.id != id) rest.push_back(group);
  }
  const auto command = std::make_shared<const BlueprintSetDocumentMetadataCommand>(
      buildMetadataWithCanvasGroups(*document, rest), tr(QStringLiteral("delete_background_board_command_label")));
  if (!executeGraphCommand(command)) return;
  QStringList scope = state_.canvasGroupScopeStack.current();
  scope.removeAll(id);
  state_.canvasGroupScopeStack.set(scope);
  clearCanvasGroupResizeState();
  state_.selectedCanvasGroupId.set(std::nullopt);
  appendLog(kInfo, tr(QStringLiteral("blueprint_deleted_background_board_log"), {{QStringLiteral("title"), title}}));
  update({kCanvas, kProperty});
}

void BlueprintController::removeCurrentSelection() {
  if (!state_.selectedNodeIds.current().isEmpty() || state_.selectedNodeId.current()) {
    removeSelectedNodes();
  } else if (const std::optional<QString> group = state_.selectedCanvasGroupId.current()) {
    removeCanvasGroup(*group);
  } else if (const std::optional<QString> connection = state_.selectedConnectionId.current()) {
    removeConnection(*connection);
  }
}

bool BlueprintController::removeMathExpressionVariable(const QString& variableKey, const QString& nodeId) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  const BlueprintNodePtr node = nodeById(nodeId);
  if (!document || !node || !BlueprintNodeCatalog::isDynamicExpressionNode(node->schemaId())) return false;
  QStringList keys = BlueprintNodeCatalog::resolveDynamicExpressionVariableKeys(node->params(), node->schemaId());
  if (keys.size() <= 1) return false;
  const std::optional<int> index = BlueprintNodeCatalog::expressionVariableIndexForKey(variableKey);
  if (!index) return false;
  const QString key = BlueprintNodeCatalog::expressionVariableKeyForIndex(*index);
  if (!keys.removeOne(key)) return false;

  Value params = node->params().shallowCopy();
  params.insert(QStringLiteral("variableCount"), static_cast<qint64>(keys.size()));
  ValueList remaining;
  for (const QString& remainingKey : keys) remaining.push_back(remainingKey);
  params.insert(QStringLiteral("__variableKeys"), Value(std::move(remaining)));
  params.remove(BlueprintNodeCatalog::expressionAliasParamKeyForInputKey(key));

  QSet<QString> wiresIntoKey;
  for (const BlueprintConnection& connection : document->connections()) {
    if (connection.toNodeId == nodeId && connection.toPortKey == key) wiresIntoKey.insert(connection.id);
  }
  const QString label = tr(QStringLiteral("remove_expression_variable"));
  std::vector<BlueprintGraphEditCommandPtr> steps;
  if (!wiresIntoKey.isEmpty()) {
    steps.push_back(std::make_shared<const BlueprintRemoveConnectionsCommand>(wiresIntoKey, label));
  }
  steps.push_back(std::make_shared<const BlueprintSetNodeParamsCommand>(nodeId, params, label));
  if (!executeGraphCommand(std::make_shared<const BlueprintCompositeGraphCommand>(std::move(steps), label))) {
    return false;
  }
  update({kProperty, kCanvas, kBottomPanel});
  return true;
}

// ---- Look-ups --------------------------------------------------------------------

BlueprintNodePtr BlueprintController::nodeById(const QString& nodeId) const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return nullptr;
  for (const BlueprintNodePtr& node : document->nodes()) {
    if (node->id() == nodeId) return node;
  }
  return nullptr;
}

std::optional<BlueprintConnection> BlueprintController::connectionById(const QString& connectionId) const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return std::nullopt;
  for (const BlueprintConnection& connection : document->connections()) {
    if (connection.id == connectionId) return connection;
  }
  return std::nullopt;
}

BlueprintNodeSchemaPtr BlueprintController::schemaByNodeId(const QString& nodeId) const {
  trackBlueprintLocaleForSchemaReads();
  const BlueprintNodePtr node = nodeById(nodeId);
  return node ? catalog_->schemaForNode(*node) : nullptr;
}

BlueprintNodeSchemaList BlueprintController::nodeSchemas() const {
  trackBlueprintLocaleForSchemaReads();
  const auto schemas = catalog_->schemas();
  return schemas ? *schemas : BlueprintNodeSchemaList{};
}

void BlueprintController::trackBlueprintLocaleForSchemaReads() const {
  // A screen reading schema titles reads the language with them.
  if (isRegistered<ConfigService>()) (void)find<ConfigService>().appLocaleId().current();
}

}  // namespace kw
