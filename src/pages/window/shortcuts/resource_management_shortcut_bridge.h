#pragma once

#include "pages/window/shortcuts/shortcut_bridge.h"

#include <QString>

#include <optional>

namespace kw {

// The resource tree's selected folder, blueprint or mounted strategy.
class ResourceManagementShortcutBridge : public detail::ShortcutBridge<ResourceManagementShortcutBridge> {
  friend class detail::ShortcutBridge<ResourceManagementShortcutBridge>;
  static ShortcutBridgeHandlers& state();
};

// The label of the command's shortcut in the page's scope, for its menu
// entries and tooltips; none without a shortcut service or a binding there.
std::optional<QString> resourceManagementShortcutLabel(const QString& commandId);

}  // namespace kw
