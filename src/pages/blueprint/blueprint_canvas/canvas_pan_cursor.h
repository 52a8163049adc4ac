#pragma once
// Space held over the canvas pans it. Our own tracker follows Space alone
// (press without auto-repeat, release, cleared when the application loses
// the focus); the hook sees every key of the process and records nothing else.

#include "foundation/observable.h"

namespace kw {

bool shouldActivateCanvasPanCursor(bool canvasFocused, bool textEditing, bool spaceHeld);

// Installs the application-wide Space tracker once; later calls do nothing.
void ensureCanvasPanKeyboardHookInstalled();
// Space is held now.
bool isCanvasPanPressed();
// The focused widget is, or lies inside, an editable text field.
bool isTextEditingFocused();
// Space held while the canvas has the focus and no text is edited: drives
// the grab cursor. One for the process.
ObservableValue<bool>& canvasPanHotkeyPressed();
void setCanvasPanHotkeyPressed(bool value);
// Recomputes the flag from the keyboard; `canvasFocused` is the canvas body's focus.
void syncCanvasPanHotkeyPressedFromKeyboard(bool canvasFocused);

}  // namespace kw
