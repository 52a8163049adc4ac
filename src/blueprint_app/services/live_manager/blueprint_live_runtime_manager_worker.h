#pragma once
// Where the manager evaluates its steps' graphs. The terminal's manager hands
// them to a pool of its own, so that a strategy at the scene caps does not
// hold the UI thread; the steps of one mount still run one at a time.
#include "blueprint_app/services/mounts/blueprint_work_offload.h"

namespace kw {

class BlueprintLiveRuntimeManagerWorker {
 public:
  // Runs `work` on the step pool under the calling thread's language (the
  // texts a step writes into its diagnostics) and resumes the caller on the
  // application's thread.
  static QCoro::Task<void> onStepPool(std::function<void()> work);
  // Blocks until no step's work runs on the pool: a closing manager lets
  // no worker go on with its runs' values. The steps it cut short resume
  // later to find their runs ended.
  static void waitForSteps();
};

}  // namespace kw
