#pragma once

#include "pages/window/shortcuts/shortcut_bridge.h"

#include <QString>

#include <optional>

namespace kw {

// The "my blueprints" page's general menu or its selected blueprint.
class MyBlueprintShortcutBridge : public detail::ShortcutBridge<MyBlueprintShortcutBridge> {
  friend class detail::ShortcutBridge<MyBlueprintShortcutBridge>;
  static ShortcutBridgeHandlers& state();
};

// The label of the command's shortcut in the page's scope, for its menu
// entries and tooltips; none without a shortcut service or a binding there.
std::optional<QString> myBlueprintShortcutLabel(const QString& commandId);

}  // namespace kw
