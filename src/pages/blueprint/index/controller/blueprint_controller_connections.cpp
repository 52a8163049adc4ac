// Which ports a wire may join.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_core/services/blueprint_compiler_service.h"
#include "common/i18n/translation.h"

#include <algorithm>

namespace kw {

bool BlueprintController::canConnectToOutput(const QString& nodeId, const QString& portKey, bool showError) {
  const std::optional<BlueprintPendingConnection> pending = state_.pendingConnection.current();
  if (!pending || pending->targetNodeId.isEmpty() || pending->targetPortKey.isEmpty()) return false;
  const BlueprintDocumentPtr document = activeBlueprintSource();
  const BlueprintNodeSchemaPtr schema = document ? connectionIndexOf(document).schemaOf(nodeId) : nullptr;
  const BlueprintPortSchemaPtr port = schema ? schema->outputByKey(portKey) : nullptr;
  if (!port) return false;
  return canConnectBetweenPorts(port->flowKind, nodeId, portKey, showError, pending->targetNodeId,
                                pending->targetPortKey, port->valueType);
}

bool BlueprintController::canReconnectToOutput(const QString& nodeId, const QString& portKey, bool showError) {
  const std::optional<BlueprintPendingConnectionRewire> rewire = state_.rewiringConnection.current();
  if (!rewire || rewire->endpoint != BlueprintConnectionEndpoint::from) return false;
  const BlueprintDocumentPtr document = activeBlueprintSource();
  const BlueprintNodeSchemaPtr schema = document ? connectionIndexOf(document).schemaOf(nodeId) : nullptr;
  const BlueprintPortSchemaPtr port = schema ? schema->outputByKey(portKey) : nullptr;
  if (!port) return false;
  return canConnectBetweenPorts(port->flowKind, nodeId, portKey, showError, rewire->anchoredNodeId,
                                rewire->anchoredPortKey, port->valueType, rewire->connectionId);
}

bool BlueprintController::canConnectToInput(const QString& nodeId, const QString& portKey, bool showError) {
  const std::optional<BlueprintPendingConnection> pending = state_.pendingConnection.current();
  if (!pending || pending->sourceNodeId.isEmpty() || pending->sourcePortKey.isEmpty()) return false;
  return canConnectBetweenPorts(pending->flowKind, pending->sourceNodeId, pending->sourcePortKey, showError, nodeId,
                                portKey, pending->valueType);
}

bool BlueprintController::canReconnectToInput(const QString& nodeId, const QString& portKey, bool showError) {
  const std::optional<BlueprintPendingConnectionRewire> rewire = state_.rewiringConnection.current();
  if (!rewire || rewire->endpoint != BlueprintConnectionEndpoint::to) return false;
  return canConnectBetweenPorts(rewire->flowKind, rewire->anchoredNodeId, rewire->anchoredPortKey, showError, nodeId,
                                portKey, rewire->valueType, rewire->connectionId);
}

bool BlueprintController::canConnectBetweenPorts(BlueprintFlowKind flowKind, const QString& sourceNodeId,
                                                 const QString& sourcePortKey, bool showError,
                                                 const QString& targetNodeId, const QString& targetPortKey,
                                                 BlueprintValueType sourceValueType,
                                                 const QString& ignoreConnectionId) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return false;
  const BlueprintConnectionIndex& index = connectionIndexOf(document);
  const BlueprintPortCheck check{flowKind,     sourceNodeId,    sourcePortKey,     targetNodeId,
                                 targetPortKey, sourceValueType, ignoreConnectionId};
  // Hovering asks every card's ports again on each pointer move; a refusal
  // to be shown is worked out afresh so that it is logged.
  if (!showError) {
    if (const std::optional<bool> known = index.knownAnswer(check)) return *known;
  }
  const bool answer = [&] {
    const BlueprintNodeSchemaPtr schema = index.schemaOf(targetNodeId);
    const BlueprintPortSchemaPtr input = schema ? schema->inputByKey(targetPortKey) : nullptr;
    if (!input) return false;

    const auto refuse = [&](const QString& key, const TranslationParams& params = {}) {
      if (showError) appendLog(QStringLiteral("WARN"), tr(key, params));
      return false;
    };
    if (sourceNodeId == targetNodeId) return refuse(QStringLiteral("blueprint_cannot_connect_node_to_self_input_log"));
    if (flowKind != input->flowKind) return refuse(QStringLiteral("blueprint_connection_failed_flow_type_mismatch_log"));
    if (flowKind == BlueprintFlowKind::data &&
        !BlueprintCompilerService::isValueTypeCompatible(sourceValueType, input->valueType)) {
      return refuse(QStringLiteral("blueprint_connection_failed_value_type_mismatch_log"),
                    {{QStringLiteral("fromType"), label(sourceValueType)},
                     {QStringLiteral("toType"), label(input->valueType)}});
    }
    const auto counted = [&](const BlueprintConnection* c) {
      return c->id != ignoreConnectionId || ignoreConnectionId.isEmpty();
    };
    const std::vector<const BlueprintConnection*>& into = index.into(targetNodeId, targetPortKey);
    if (!input->multi && std::any_of(into.begin(), into.end(), counted)) {
      return refuse(QStringLiteral("blueprint_connection_failed_input_occupied_log"));
    }
    for (const BlueprintConnection* c : into) {
      if (counted(c) && c->fromNodeId == sourceNodeId && c->fromPortKey == sourcePortKey && c->flowKind == flowKind) {
        return refuse(QStringLiteral("blueprint_connection_failed_duplicate_log"));
      }
    }
    return true;
  }();
  index.rememberAnswer(check, answer);
  return answer;
}

void BlueprintController::clearPendingConnectionState() {
  state_.pendingConnection.set(std::nullopt);
  state_.pendingConnectionPointer.set(std::nullopt);
}

void BlueprintController::clearRewiringConnectionState() {
  state_.rewiringConnection.set(std::nullopt);
  state_.rewirePointer.set(std::nullopt);
}

}  // namespace kw
