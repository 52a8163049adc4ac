#pragma once
// The payloads of the lines the manager writes into a mount's log.
#include "blueprint_app/models/blueprint_trade_mount.h"
#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/compiled_blueprint.h"
#include "blueprint_core/services/runtime/blueprint_runtime_execute_result.h"
#include "foundation/value.h"

#include <QString>

namespace kw {

class BlueprintLiveRuntimeManagerLogs {
 public:
  static inline const QString kMountStarted = QStringLiteral("mount_started");
  static inline const QString kMountStopped = QStringLiteral("mount_stopped");
  static inline const QString kMountHotUpdated = QStringLiteral("mount_hot_updated");
  static inline const QString kRestoreAttempt = QStringLiteral("restore_attempt");
  static inline const QString kRestoreFailed = QStringLiteral("restore_failed");
  static inline const QString kExecution = QStringLiteral("execution");
  static inline const QString kWarmup = QStringLiteral("startup_chart_visual_warmup");
  static inline const QString kWarmupFailed = QStringLiteral("startup_chart_visual_warmup_failed");

  static constexpr int kMaxNodeTraces = 40;

  static Value startedPayload(const QString& runtimeMode, const BlueprintDocument& document,
                              const CompiledBlueprint& compiled, const BlueprintTradeMount& mount,
                              const BlueprintTradeRuntimeBinding& binding);
  static Value hotUpdatedPayload(const QString& runtimeMode, const BlueprintTradeMount& mount,
                                 const BlueprintTradeRuntimeBinding& binding);
  // The step record; "nodeTraces" only when there are any, "market" only
  // when given.
  static Value executionPayload(const QString& runtimeMode, const runtime::BlueprintRuntimeExecuteResult& result,
                                const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding,
                                const Value& market = Value());
  // Why a triggered step placed no order: the traces of its event flow and
  // of its strategy, order, risk and condition nodes, the first 40.
  static ValueList executionNodeTraces(const runtime::BlueprintRuntimeExecuteResult& result);
  // The mount's leverage on futures, 1 on spot.
  static qint64 loggedLeverage(const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding);
};

}  // namespace kw
