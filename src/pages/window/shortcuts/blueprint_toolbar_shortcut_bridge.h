#pragma once

#include "pages/window/shortcuts/shortcut_bridge.h"

namespace kw {

// The blueprint canvas page's toolbar actions.
class BlueprintToolbarShortcutBridge : public detail::ShortcutBridge<BlueprintToolbarShortcutBridge> {
  friend class detail::ShortcutBridge<BlueprintToolbarShortcutBridge>;
  static ShortcutBridgeHandlers& state();
};

}  // namespace kw
