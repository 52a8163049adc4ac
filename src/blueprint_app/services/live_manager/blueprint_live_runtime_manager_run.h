#pragma once
// One run of a trade mount, from the start that made it to the stop or
// restart that ends it. A step keeps its run alive and asks it, after every
// wait, whether it may still publish; its engine steps through a gateway that
// refuses live operations once the run has ended.
//
// A step's graphs may be evaluated on a worker while the run changes: the
// values generation counts the hot updates, and a step whose evaluation
// comes back to an ended run or an older generation is dropped.
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_run_gateway.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "foundation/scheduler.h"

#include <QString>

#include <memory>

namespace kw {

class BlueprintLiveRuntimeManagerRun {
 public:
  // `gateway` and `clock` must outlive the run.
  BlueprintLiveRuntimeManagerRun(QString mountId, quint64 generation,
                                 const runtime::BlueprintRuntimeGatewayService& gateway, const Clock& clock);
  BlueprintLiveRuntimeManagerRun(const BlueprintLiveRuntimeManagerRun&) = delete;
  BlueprintLiveRuntimeManagerRun& operator=(const BlueprintLiveRuntimeManagerRun&) = delete;

  const QString& mountId() const { return mountId_; }
  // Counts the starts of one mount; only the newest may go on.
  quint64 generation() const { return generation_; }
  bool ended() const { return ended_; }
  void end() { ended_ = true; }
  // Hot updates of the run so far; one more with each.
  quint64 valuesGeneration() const { return valuesGeneration_; }
  void noteValuesUpdated() { ++valuesGeneration_; }
  // Whether a step handed over at `valuesGeneration` may still go on.
  bool accepts(quint64 valuesGeneration) const { return !ended_ && valuesGeneration == valuesGeneration_; }

  runtime::BlueprintRuntimeService& engine() { return engine_; }

 private:
  QString mountId_;
  quint64 generation_;
  bool ended_ = false;
  quint64 valuesGeneration_ = 0;
  BlueprintLiveRuntimeManagerRunGateway gateway_;
  // The run's own node table: the engine reads it on whichever thread
  // evaluates a step, never at the same time as another thread.
  BlueprintNodeCatalog catalog_;
  runtime::BlueprintRuntimeService engine_;
};

using BlueprintLiveRuntimeManagerRunPtr = std::shared_ptr<BlueprintLiveRuntimeManagerRun>;

}  // namespace kw
