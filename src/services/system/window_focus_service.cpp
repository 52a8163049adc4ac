/*
 * Forwards the focus request to WindowControlService and returns its task unchanged.
 */
#include "services/system/window_focus_service.h"

#include "services/system/window_control_service.h"

namespace kw {

QCoro::Task<void> WindowFocusService::focusCurrentWindow() {
  return WindowControlService::focusCurrentWindow();
}

}  // namespace kw
