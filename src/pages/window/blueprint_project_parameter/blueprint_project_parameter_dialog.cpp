#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_dialog.h"

#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/app_window_scene_scope.h"

namespace kw {

QCoro::Task<void> BlueprintProjectParameterDialog::show(QWidget* context) {
  std::optional<QString> parent;
  if (const std::optional<AppWindowEntry> entry = AppWindowSceneScope::maybeOf(context)) parent = entry->windowId();
  auto open = openWindow(std::move(parent));
  co_await std::move(open);
}

AppWindowOpenRequest BlueprintProjectParameterDialog::windowRequest(const std::optional<QString>& parentWindowId) {
  AppWindowOpenRequest request(AppWindowSceneType::blueprintProjectParameter,
                               tr(QStringLiteral("select_custom_parameter")));
  request.containerType = AppWindowContainerType::modalDialog;
  request.preferredSize = QSizeF(kWidth, kHeight);
  request.minSize = QSizeF(kWidth, kHeight);
  request.chrome = AppWindowChromeConfig::fixedDialog(KitColor(KitColorRole::titleBar).resolve());
  if (parentWindowId && !parentWindowId->trimmed().isEmpty()) request.parentWindowId = parentWindowId->trimmed();
  if (auto* panel = tryFind<PropertyPanelController>()) {
    if (const BlueprintDocumentPtr active = panel->editor().activeBlueprintSource()) {
      request.singletonKey = kSingletonPrefix + active->id();
    }
  }
  return request;
}

QCoro::Task<void> BlueprintProjectParameterDialog::openWindow(std::optional<QString> parentWindowId) {
  auto* manager = tryFind<AppWindowManagerService>();
  // Fixed text: the caller reports it as it is.
  if (manager == nullptr) throw Error(QStringLiteral("窗口管理服务未注册，无法打开蓝图参数窗口"));
  auto open = manager->openWindow(windowRequest(parentWindowId));
  co_await std::move(open);
}

}  // namespace kw
