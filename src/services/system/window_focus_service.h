#pragma once

#include <QCoro/QCoroTask>

namespace kw {

// Focus requests of hosts that cannot activate their own view (the context
// menu host): they bring the main window forward.
class WindowFocusService {
 public:
  static QCoro::Task<void> focusCurrentWindow();
};

}  // namespace kw
