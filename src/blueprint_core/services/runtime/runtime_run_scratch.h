#pragma once
// What the engine keeps beside the state between the steps of a run, so a
// step does not work out again what the last one left: the event queues'
// numbers. Each part checks itself against the state before use, so a
// state from elsewhere (restored, edited, another run's) is read afresh.
#include "blueprint_core/services/runtime/events/runtime_event_queues.h"

namespace kw::runtime {

struct RuntimeRunScratch {
  EventQueueIndex queues;
};

}  // namespace kw::runtime
