#pragma once

#include "runner/window_control_arguments.h"

#include <QWidget>

namespace kw {

// Lets what is behind a widget show through: no background of its own.
void makeBackgroundClear(QWidget* widget);

// The title-bar look of one window, as Qt window flags:
// - showSystemTitleBar: a decorated window with title, close and minimise
//   buttons, and a maximise button unless fixedSize or disableMaximizeButton;
//   otherwise a frameless window whose content fills it.
// - fixedSize: the window keeps its current size; without it, a size fixed
//   here earlier is released again.
// - darkWindowTitleBar: has no effect; the window manager draws its frame in
//   its own theme and Qt offers no way to ask for a dark one.
void applyChromeFlags(QWidget* window, bool fixedSize, bool disableMaximizeButton, bool showSystemTitleBar,
                      bool darkWindowTitleBar);

// The four flags as above, and further:
// - dialogTypeHint: the window becomes a Qt::Dialog (the window manager's
//   dialog type); without it the window keeps its type.
// - minimumSize: the smallest size of a resizable window.
// - preferredSize: not used; the window was created at that size.
void applyWindowChrome(QWidget* window, const WindowChrome& chrome);

}  // namespace kw
