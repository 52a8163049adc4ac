/*
 * Stores the focus flag before signalling, so a receiver calling hasFocus() already reads the new
 * value.
 */
#include "kit/widgets/fields/input_focus_node.h"

namespace kw {

int InputFocusNode::listenerCount() const { return receivers(SIGNAL(focusChanged(bool))); }

void InputFocusNode::setHasFocus(bool hasFocus, bool notify) {
  if (hasFocus_ == hasFocus) return;
  hasFocus_ = hasFocus;
  if (notify) Q_EMIT focusChanged(hasFocus);
}

}  // namespace kw
