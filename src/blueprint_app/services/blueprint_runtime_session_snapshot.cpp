#include "blueprint_app/services/blueprint_runtime_session_snapshot.h"

namespace kw {

void BlueprintRuntimeSessionService::resetSession() { snapshot_.set(BlueprintRuntimeSessionSnapshot::idle()); }

void BlueprintRuntimeSessionService::stopSession() {
  if (snapshot_.current().status == BlueprintRuntimeSessionStatus::idle) return;
  BlueprintRuntimeSessionSnapshot stopped;
  stopped.status = BlueprintRuntimeSessionStatus::stopped;
  snapshot_.set(stopped);
}

}  // namespace kw
