#include "pages/window/settings/settings_dialog.h"

#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "windowing/services/app_window_manager_service.h"

#include <vector>

namespace kw {

AppWindowOpenRequest SettingsDialog::windowRequest(const SettingsDialogOptions& options) {
  // Translated here: the window's page and its native title show the text as given.
  AppWindowOpenRequest request(AppWindowSceneType::settings, tr(options.title));
  request.arguments = Value::object({{kTabArgument, qint64{options.initialTabIndex}}});
  request.singletonKey = kSingletonKey;
  request.preferredSize = QSizeF(kWidth, kHeight);
  request.minSize = QSizeF(kWidth, kHeight);
  request.containerType = AppWindowContainerType::modalDialog;
  request.chrome.fixedSize = true;
  request.chrome.disableMaximizeButton = true;
  request.chrome.showSystemTitleBar = false;
  request.chrome.linuxUseDialogTypeHint = false;
  return request;
}

int SettingsDialog::tabIndexOf(const Value& arguments) {
  const Value value = arguments.isMap() ? arguments.value(kTabArgument) : Value();
  if (value.isInt()) return static_cast<int>(value.toInt());
  if (!value.isString()) return 0;
  bool ok = false;
  const int index = value.stringRef().trimmed().toInt(&ok);
  return ok ? index : 0;
}

QCoro::Task<void> SettingsDialog::openWindow(SettingsDialogOptions options) {
  auto* manager = tryFind<AppWindowManagerService>();
  if (manager == nullptr) throw Error(tr(QStringLiteral("settings_window_manager_not_registered")));
  AppWindowOpenRequest request = windowRequest(options);

  std::vector<AppWindowEntry> open;
  for (const AppWindowEntry& entry : manager->windows()) {
    if (entry.singletonKey() == kSingletonKey && entry.lifecycleState() != AppWindowLifecycleState::closed) {
      open.push_back(entry);
    }
  }
  // The manager brings the open singleton forward.
  if (!open.empty() && tabIndexOf(open.back().arguments()) == options.initialTabIndex) {
    co_await manager->openWindow(std::move(request));
    co_return;
  }
  for (const AppWindowEntry& entry : open) {
    auto closeWindowTask = manager->closeWindow(entry.windowId());
    co_await std::move(closeWindowTask);
    // The manager may have gone with the application meanwhile.
    manager = tryFind<AppWindowManagerService>();
    if (manager == nullptr) co_return;
  }
  co_await manager->openWindow(std::move(request));
}

}  // namespace kw
