#include "pages/main/home/data_list/widgets/coalesced_rebuild.h"

#include "foundation/scheduler.h"

namespace kw {

void CoalescedRebuild::request() {
  if (scheduled_) return;
  scheduled_ = true;
  scheduler().post([this, guard = lifetime_.guard()] {
    if (!guard) return;
    scheduled_ = false;
    run_();
  });
}

}  // namespace kw
