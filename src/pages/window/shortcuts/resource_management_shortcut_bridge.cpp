#include "pages/window/shortcuts/resource_management_shortcut_bridge.h"

#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "shell/shortcuts/shortcut_hint_service.h"

namespace kw {

ShortcutBridgeHandlers& ResourceManagementShortcutBridge::state() {
  static ShortcutBridgeHandlers handlers;
  return handlers;
}

std::optional<QString> resourceManagementShortcutLabel(const QString& commandId) {
  return ShortcutHintService::commandLabel(commandId, std::vector<ShortcutScope>{WindowShortcutScopes::resourceManagement()});
}

}  // namespace kw
