#pragma once

#include <Qt>

class QKeyEvent;

namespace kw {

// The four modifier flags of the shortcut model, independent of how Qt
// names them on the platform.
struct ModifierFlags {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  bool operator==(const ModifierFlags&) const = default;
};

// Held modifiers of a key event. The keypad flag is ignored. On macOS Qt
// reports Command as ControlModifier and Control as MetaModifier.
ModifierFlags eventModifierFlags(const QKeyEvent& event);

// The event's key, with Shift+Tab (which Qt reports as Backtab) read as Tab.
Qt::Key eventKey(const QKeyEvent& event);

}  // namespace kw
