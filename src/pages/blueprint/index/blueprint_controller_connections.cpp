// Which ports a wire may join.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {

bool BlueprintController::canConnectToOutput(const QString&, const QString&, bool) { return false; }
bool BlueprintController::canReconnectToOutput(const QString&, const QString&, bool) { return false; }
bool BlueprintController::canConnectToInput(const QString&, const QString&, bool) { return false; }
bool BlueprintController::canReconnectToInput(const QString&, const QString&, bool) { return false; }
bool BlueprintController::canConnectBetweenPorts(BlueprintFlowKind, const QString&, const QString&, bool,
                                                 const QString&, const QString&, BlueprintValueType,
                                                 const QString&) {
  return false;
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
