#include "pages/window/shortcuts/blueprint_toolbar_shortcut_bridge.h"

namespace kw {

ShortcutBridgeHandlers& BlueprintToolbarShortcutBridge::state() {
  static ShortcutBridgeHandlers handlers;
  return handlers;
}

}  // namespace kw
