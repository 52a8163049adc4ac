#include "pages/blueprint/blueprint_canvas/canvas_pan_cursor.h"

namespace kw {

bool shouldActivateCanvasPanCursor(bool canvasFocused, bool textEditing, bool spaceHeld) {
  return canvasFocused && !textEditing && spaceHeld;
}
void ensureCanvasPanKeyboardHookInstalled() {}
bool isCanvasPanPressed() { return false; }
bool isTextEditingFocused() { return false; }
ObservableValue<bool>& canvasPanHotkeyPressed() {
  static ObservableValue<bool> pressed{false};
  return pressed;
}
void setCanvasPanHotkeyPressed(bool value) {
  if (canvasPanHotkeyPressed().current() != value) canvasPanHotkeyPressed().set(value);
}
void syncCanvasPanHotkeyPressedFromKeyboard(bool canvasFocused) {
  setCanvasPanHotkeyPressed(shouldActivateCanvasPanCursor(canvasFocused, isTextEditingFocused(), isCanvasPanPressed()));
}

}  // namespace kw
