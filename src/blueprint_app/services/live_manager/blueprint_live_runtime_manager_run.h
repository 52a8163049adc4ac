#pragma once
// One run of a trade mount, from the start that made it to the stop or
// restart that ends it. A step keeps its run alive and asks it, after every
// wait, whether it may still publish; its engine steps through a gateway that
// refuses live operations once the run has ended.
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_run_gateway.h"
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

  runtime::BlueprintRuntimeService& engine() { return engine_; }

 private:
  QString mountId_;
  quint64 generation_;
  bool ended_ = false;
  BlueprintLiveRuntimeManagerRunGateway gateway_;
  runtime::BlueprintRuntimeService engine_;
};

using BlueprintLiveRuntimeManagerRunPtr = std::shared_ptr<BlueprintLiveRuntimeManagerRun>;

}  // namespace kw
