#pragma once

#include "pages/window/shortcuts/shortcut_bridge.h"

#include <QString>

#include <optional>

namespace kw {

// The futures position row whose context menu was opened last.
class FuturesPositionShortcutBridge : public detail::ShortcutBridge<FuturesPositionShortcutBridge> {
  friend class detail::ShortcutBridge<FuturesPositionShortcutBridge>;
  static ShortcutBridgeHandlers& state();
};

// The label of the command's shortcut in the page's scope, for its menu
// entries and tooltips; none without a shortcut service or a binding there.
std::optional<QString> futuresPositionShortcutLabel(const QString& commandId);

}  // namespace kw
