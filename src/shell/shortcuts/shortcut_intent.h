#pragma once

#include <QString>

namespace kw {

// What a matched combination asks for: the shortcut and its command.
struct ShortcutIntent {
  QString shortcutId;
  QString commandId;
  bool operator==(const ShortcutIntent&) const = default;
};

}  // namespace kw
