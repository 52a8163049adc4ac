// Drawing, completing, rewiring and removing wires.
#include "blueprint_app/models/blueprint_add_connections_command.h"
#include "blueprint_app/models/blueprint_remove_connections_command.h"
#include "blueprint_app/models/blueprint_replace_connection_command.h"
#include "common/i18n/translation.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/index/graph/blueprint_inline_constants.h"
#include "pages/blueprint/index/graph/blueprint_timed_ids.h"

#include <algorithm>

namespace kw {
namespace {

const QString kInfo = QStringLiteral("INFO");
const QString kWarn = QStringLiteral("WARN");

QString endLabel(const QString& nodeId, const QString& portKey) { return nodeId + u'.' + portKey; }

}  // namespace

// ---- Starting --------------------------------------------------------------------

void BlueprintController::startConnectionFromPort(const QString& nodeId, const QString& portKey) {
  const BlueprintNodeSchemaPtr schema = schemaByNodeId(nodeId);
  const BlueprintPortSchemaPtr port = schema ? schema->outputByKey(portKey) : nullptr;
  if (!port) return;
  clearRewiringConnectionState();
  state_.pendingConnection.set(BlueprintPendingConnection{nodeId, portKey, {}, {}, port->flowKind, port->valueType});
  state_.pendingConnectionPointer.set(std::nullopt);
  appendLog(kInfo, tr(QStringLiteral("blueprint_start_connecting_log"),
                      {{QStringLiteral("target"), schema->title + u'.' + portKey}}));
  update({kCanvas});
}

void BlueprintController::startConnectionFromInputPort(const QString& nodeId, const QString& portKey) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  const BlueprintNodeSchemaPtr schema = document ? schemaByNodeId(nodeId) : nullptr;
  const BlueprintPortSchemaPtr port = schema ? schema->inputByKey(portKey) : nullptr;
  if (!port) return;
  if (!port->multi && !connectionIndexOf(document).into(nodeId, portKey).empty()) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_cannot_start_connection_from_occupied_input_log")));
    return;
  }
  clearRewiringConnectionState();
  state_.pendingConnection.set(BlueprintPendingConnection{{}, {}, nodeId, portKey, port->flowKind, port->valueType});
  state_.pendingConnectionPointer.set(std::nullopt);
  appendLog(kInfo, tr(QStringLiteral("blueprint_start_connecting_log"),
                      {{QStringLiteral("target"), schema->title + u'.' + portKey}}));
  update({kCanvas});
}

void BlueprintController::updatePendingConnectionPreview(QPointF point) {
  if (state_.pendingConnection.current()) state_.pendingConnectionPointer.set(point);
}

void BlueprintController::cancelPendingConnection() {
  if (!state_.pendingConnection.current()) return;
  clearPendingConnectionState();
  update({kCanvas});
}

// ---- Completing a new wire -------------------------------------------------------

void BlueprintController::completeConnectionToInput(const QString& nodeId, const QString& portKey) {
  const std::optional<BlueprintPendingConnection> pending = state_.pendingConnection.current();
  if (!pending || pending->sourceNodeId.isEmpty() || !activeBlueprintSource()) return;
  if (!canConnectToInput(nodeId, portKey, true)) return;
  addCheckedConnection(pending->sourceNodeId, pending->sourcePortKey, nodeId, portKey, pending->flowKind);
}

void BlueprintController::completeConnectionFromOutput(const QString& nodeId, const QString& portKey) {
  const std::optional<BlueprintPendingConnection> pending = state_.pendingConnection.current();
  if (!pending || pending->targetNodeId.isEmpty() || !activeBlueprintSource()) return;
  if (!canConnectToOutput(nodeId, portKey, true)) return;
  addCheckedConnection(nodeId, portKey, pending->targetNodeId, pending->targetPortKey, pending->flowKind);
}

void BlueprintController::addCheckedConnection(const QString& fromNodeId, const QString& fromPortKey,
                                               const QString& toNodeId, const QString& toPortKey,
                                               BlueprintFlowKind flowKind) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return;
  if (document->connections().size() >= static_cast<size_t>(kMaxConnections)) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_connection_limit_reached_log"),
                        {{QStringLiteral("max"), QString::number(kMaxConnections)}}));
    return;
  }
  const BlueprintConnectionList& present = document->connections();
  const QString id = freshTimedId(u"edge_", [&](const QString& taken) {
    return std::any_of(present.begin(), present.end(), [&](const BlueprintConnection& c) { return c.id == taken; });
  });
  const auto command = std::make_shared<const BlueprintAddConnectionsCommand>(
      BlueprintConnectionList{{id, fromNodeId, fromPortKey, toNodeId, toPortKey, flowKind}},
      tr(QStringLiteral("add_connection_command_label")));
  if (!executeGraphCommand(command)) return;
  clearInlineConstantOfInput(toNodeId, toPortKey);
  clearPendingConnectionState();
  state_.selectedConnectionId.set(id);
  appendLog(kInfo, tr(QStringLiteral("blueprint_connection_created_log"),
                      {{QStringLiteral("from"), endLabel(fromNodeId, fromPortKey)},
                       {QStringLiteral("to"), endLabel(toNodeId, toPortKey)}}));
  update({kCanvas, kProperty});
}

// ---- Inline constants ------------------------------------------------------------

std::optional<QString> BlueprintController::inlineConstParamKeyForInput(const QString& nodeId,
                                                                        const QString& portKey) const {
  const BlueprintNodePtr node = nodeById(nodeId);
  return node ? resolveInlineConstParamKey(portKey, node->schemaId()) : std::nullopt;
}

void BlueprintController::clearInlineConstantOfInput(const QString& nodeId, const QString& portKey) {
  const std::optional<QString> key = inlineConstParamKeyForInput(nodeId, portKey);
  const BlueprintNodePtr node = key ? nodeById(nodeId) : nullptr;
  if (!node || !isUsableInlineConstValue(node->params().find(*key))) return;
  // Null, the key kept: the card shows an empty constant field.
  Value params = node->params().shallowCopy();
  params.insert(*key, Value());
  executeGraphCommand(
      buildNodeParamsChangeCommand(activeBlueprintSource(), nodeId, params,
                                   tr(QStringLiteral("blueprint_update_parameter_command_label"),
                                      {{QStringLiteral("nodeId"), nodeId}, {QStringLiteral("key"), *key}})));
}

// ---- Rewiring --------------------------------------------------------------------

void BlueprintController::startRewireConnection(const QString& connectionId, BlueprintConnectionEndpoint endpoint) {
  const std::optional<BlueprintConnection> connection = connectionById(connectionId);
  if (!connection) return;
  const BlueprintNodeSchemaPtr fromSchema = schemaByNodeId(connection->fromNodeId);
  const BlueprintNodeSchemaPtr toSchema = schemaByNodeId(connection->toNodeId);
  const BlueprintPortSchemaPtr output = fromSchema ? fromSchema->outputByKey(connection->fromPortKey) : nullptr;
  const BlueprintPortSchemaPtr input = toSchema ? toSchema->inputByKey(connection->toPortKey) : nullptr;
  if (!output || !input) return;
  const bool movesOutput = endpoint == BlueprintConnectionEndpoint::from;
  const int sharing = movesOutput
                          ? outputConnectionCount(connection->fromNodeId, connection->fromPortKey, connection->flowKind)
                          : inputConnectionCount(connection->toNodeId, connection->toPortKey, connection->flowKind);
  if (sharing != 1) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_multiple_connections_cannot_direct_rewire_log")));
    return;
  }
  clearPendingConnectionState();
  state_.rewiringConnection.set(BlueprintPendingConnectionRewire{
      connectionId, endpoint, movesOutput ? connection->toNodeId : connection->fromNodeId,
      movesOutput ? connection->toPortKey : connection->fromPortKey, connection->flowKind,
      movesOutput ? input->valueType : output->valueType});
  state_.rewirePointer.set(std::nullopt);
  state_.selectedConnectionId.set(connectionId);
  appendLog(kInfo, tr(movesOutput ? QStringLiteral("blueprint_start_dragging_connection_output_end_log")
                                  : QStringLiteral("blueprint_start_dragging_connection_input_end_log")));
  update({kCanvas});
}

void BlueprintController::updateRewireConnectionPreview(QPointF point) {
  if (state_.rewiringConnection.current()) state_.rewirePointer.set(point);
}

void BlueprintController::cancelRewireConnection() {
  if (!state_.rewiringConnection.current()) return;
  clearRewiringConnectionState();
  update({kCanvas});
}

void BlueprintController::completeRewireToInput(const QString& nodeId, const QString& portKey) {
  const std::optional<BlueprintPendingConnectionRewire> rewire = state_.rewiringConnection.current();
  if (!rewire || rewire->endpoint != BlueprintConnectionEndpoint::to) return;
  const std::optional<BlueprintConnection> connection = connectionById(rewire->connectionId);
  if (!connection) return;
  if (!canReconnectToInput(nodeId, portKey, true)) return;
  const bool changed = executeGraphCommand(std::make_shared<const BlueprintReplaceConnectionCommand>(
      rewire->connectionId,
      BlueprintConnection{rewire->connectionId, rewire->anchoredNodeId, rewire->anchoredPortKey, nodeId, portKey,
                          rewire->flowKind},
      tr(QStringLiteral("reconnect_input_end_command_label"))));
  clearInlineConstantOfInput(nodeId, portKey);
  finishRewire(rewire->connectionId);
  if (changed) {
    appendLog(kInfo, tr(QStringLiteral("blueprint_reconnected_input_end_log"),
                        {{QStringLiteral("from"), endLabel(connection->fromNodeId, connection->fromPortKey)},
                         {QStringLiteral("to"), endLabel(nodeId, portKey)}}));
  }
}

void BlueprintController::completeRewireToOutput(const QString& nodeId, const QString& portKey) {
  const std::optional<BlueprintPendingConnectionRewire> rewire = state_.rewiringConnection.current();
  if (!rewire || rewire->endpoint != BlueprintConnectionEndpoint::from) return;
  if (!connectionById(rewire->connectionId)) return;
  if (!canReconnectToOutput(nodeId, portKey, true)) return;
  const BlueprintNodeSchemaPtr schema = schemaByNodeId(nodeId);
  const BlueprintPortSchemaPtr output = schema ? schema->outputByKey(portKey) : nullptr;
  if (!output) return;
  const bool changed = executeGraphCommand(std::make_shared<const BlueprintReplaceConnectionCommand>(
      rewire->connectionId,
      BlueprintConnection{rewire->connectionId, nodeId, portKey, rewire->anchoredNodeId, rewire->anchoredPortKey,
                          output->flowKind},
      tr(QStringLiteral("reconnect_output_end_command_label"))));
  finishRewire(rewire->connectionId);
  if (changed) {
    appendLog(kInfo, tr(QStringLiteral("blueprint_reconnected_output_end_log"),
                        {{QStringLiteral("from"), endLabel(nodeId, portKey)},
                         {QStringLiteral("to"), endLabel(rewire->anchoredNodeId, rewire->anchoredPortKey)}}));
  }
}

void BlueprintController::finishRewire(const QString& connectionId) {
  clearRewiringConnectionState();
  state_.selectedConnectionId.set(connectionId);
  update({kCanvas, kProperty});
}

// ---- Counting and disconnecting --------------------------------------------------

int BlueprintController::inputConnectionCount(const QString& nodeId, const QString& portKey,
                                              BlueprintFlowKind flowKind) const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return 0;
  const std::vector<const BlueprintConnection*>& into = connectionIndexOf(document).into(nodeId, portKey);
  return static_cast<int>(
      std::count_if(into.begin(), into.end(), [&](const BlueprintConnection* c) { return c->flowKind == flowKind; }));
}

int BlueprintController::outputConnectionCount(const QString& nodeId, const QString& portKey,
                                               BlueprintFlowKind flowKind) const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return 0;
  return static_cast<int>(
      std::count_if(document->connections().begin(), document->connections().end(), [&](const BlueprintConnection& c) {
        return c.fromNodeId == nodeId && c.fromPortKey == portKey && c.flowKind == flowKind;
      }));
}

const BlueprintConnectionIndex& BlueprintController::connectionIndexOf(const BlueprintDocumentPtr& document) const {
  connectionIndex_.refresh(document, *catalog_);
  return connectionIndex_;
}

BlueprintConnectionList BlueprintController::connectionsOfNode(const QString& nodeId) const {
  BlueprintConnectionList found;
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return found;
  for (const BlueprintConnection& c : document->connections()) {
    if (c.fromNodeId == nodeId || c.toNodeId == nodeId) found.push_back(c);
  }
  return found;
}

void BlueprintController::removeConnectionsByNode(const QString& nodeId) {
  QSet<QString> ids;
  for (const BlueprintConnection& c : connectionsOfNode(nodeId)) ids.insert(c.id);
  if (ids.isEmpty()) return;
  const auto command = std::make_shared<const BlueprintRemoveConnectionsCommand>(
      ids, tr(QStringLiteral("disconnect_node_connections_command_label")));
  if (!executeGraphCommand(command)) return;
  if (const std::optional<QString> selected = state_.selectedConnectionId.current();
      selected && ids.contains(*selected)) {
    state_.selectedConnectionId.set(std::nullopt);
  }
  if (const std::optional<BlueprintPendingConnectionRewire>& rewire = state_.rewiringConnection.current();
      rewire && ids.contains(rewire->connectionId)) {
    clearRewiringConnectionState();
  }
  appendLog(kInfo,
            tr(QStringLiteral("blueprint_disconnected_node_connections_log"), {{QStringLiteral("nodeId"), nodeId}}));
  update({kCanvas, kProperty});
}

// ---- Selecting -------------------------------------------------------------------

void BlueprintController::selectConnection(const QString& connectionId) {
  clearPendingConnectionState();
  if (const std::optional<BlueprintPendingConnectionRewire>& rewire = state_.rewiringConnection.current();
      rewire && rewire->connectionId != connectionId) {
    clearRewiringConnectionState();
  }
  state_.selectedCanvasGroupId.set(std::nullopt);
  // An empty id clears the wire selection rather than selecting "".
  state_.selectedConnectionId.set(connectionId.isEmpty() ? std::nullopt : std::optional<QString>(connectionId));
  update({kCanvas, kProperty});
}

void BlueprintController::focusConnection(const QString& connectionId) {
  selectConnection(connectionId);
  state_.selectedNodeId.set(std::nullopt);
  state_.selectedNodeIds.set({});
}

}  // namespace kw
