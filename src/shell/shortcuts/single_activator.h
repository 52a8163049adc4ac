#pragma once

#include <Qt>

class QKeyEvent;

namespace kw {

// One trigger key with an exact set of modifiers. It fires when the trigger
// goes down or repeats while held; the keypad flag (num lock) is ignored.
// meta is the Command key on macOS and the Super key on Linux.
struct SingleActivator {
  Qt::Key trigger = Qt::Key_unknown;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;

  bool accepts(const QKeyEvent& event) const;
  bool operator==(const SingleActivator&) const = default;
};

}  // namespace kw
