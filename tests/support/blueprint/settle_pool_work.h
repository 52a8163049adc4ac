#pragma once
// File work and strategy steps on the pools resume their waiters through the
// event loop: a test lets what it left in flight come back before it ends
// (to services that are gone), instead of leaving the waiters suspended past
// the program's end.
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_worker.h"
#include "blueprint_app/services/mounts/blueprint_work_offload.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace kw::test {

inline void settlePoolWork() {
  for (int turn = 0; turn < 1000 && workOnPoolsInFlight() > 0; ++turn) {
    QThreadPool::globalInstance()->waitForDone();
    BlueprintLiveRuntimeManagerWorker::waitForSteps();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(workOnPoolsInFlight(), 0) << "work on a pool never came back";
}

}  // namespace kw::test
