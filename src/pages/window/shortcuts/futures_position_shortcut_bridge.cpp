#include "pages/window/shortcuts/futures_position_shortcut_bridge.h"

#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "shell/shortcuts/shortcut_hint_service.h"

namespace kw {

ShortcutBridgeHandlers& FuturesPositionShortcutBridge::state() {
  static ShortcutBridgeHandlers handlers;
  return handlers;
}

std::optional<QString> futuresPositionShortcutLabel(const QString& commandId) {
  return ShortcutHintService::commandLabel(commandId, std::vector<ShortcutScope>{WindowShortcutScopes::page()});
}

}  // namespace kw
