#include "pages/window/debug/blue_prints_debug_page.h"

#include "common/i18n/translation.h"

namespace kw {

AppWindowOpenRequest BluePrintsDebugPage::windowRequest(const BackTestLaunch& launch) {
  AppWindowOpenRequest request(AppWindowSceneType::debug, tr(QStringLiteral("blueprint_debug")));
  request.minSize = kMinSize;
  request.preferredSize = kInitialSize;
  request.arguments = launch.toWindowArguments();
  return request;
}

QCoro::Task<void> BluePrintsDebugPage::openWindow(BackTestLaunch launch) {
  auto open = detail::openReplacingWindowsOfScene(windowRequest(launch),
                                                  QStringLiteral("blueprint_debug_window_manager_not_registered"));
  co_await std::move(open);
}

}  // namespace kw
