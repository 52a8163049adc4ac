#include "pages/window/debug/blue_prints_debug_page.h"

namespace kw {

AppWindowOpenRequest BluePrintsDebugPage::windowRequest(const BackTestLaunch& launch) {
  return detail::strategyRunWindowRequest(AppWindowSceneType::debug, QStringLiteral("blueprint_debug"), kMinSize,
                                          kInitialSize, launch);
}

QCoro::Task<void> BluePrintsDebugPage::openWindow(BackTestLaunch launch) {
  auto open = detail::openReplacingWindowsOfScene(windowRequest(launch),
                                                  QStringLiteral("blueprint_debug_window_manager_not_registered"));
  co_await std::move(open);
}

}  // namespace kw
