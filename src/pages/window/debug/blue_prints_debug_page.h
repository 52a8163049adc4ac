#pragma once

#include "pages/window/backtest/back_test_page.h"

#include <QCoro/QCoroTask>
#include <QSizeF>

namespace kw {

// The debug replay window's opener. One debug window is open at a time.
class BluePrintsDebugPage {
 public:
  static constexpr QSizeF kMinSize{1080, 700};
  static constexpr QSizeF kInitialSize{1500, 920};

  static AppWindowOpenRequest windowRequest(const BackTestLaunch& launch);
  // Closes the open debug windows, then opens one that starts its run at
  // once. Throws kw::Error when the window manager is not registered.
  static QCoro::Task<void> openWindow(BackTestLaunch launch);
};

}  // namespace kw
