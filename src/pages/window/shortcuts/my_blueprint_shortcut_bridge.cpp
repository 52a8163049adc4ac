#include "pages/window/shortcuts/my_blueprint_shortcut_bridge.h"

#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "shell/shortcuts/shortcut_hint_service.h"

namespace kw {

ShortcutBridgeHandlers& MyBlueprintShortcutBridge::state() {
  static ShortcutBridgeHandlers handlers;
  return handlers;
}

std::optional<QString> myBlueprintShortcutLabel(const QString& commandId) {
  return ShortcutHintService::commandLabel(commandId, std::vector<ShortcutScope>{WindowShortcutScopes::myBlueprint()});
}

}  // namespace kw
