#pragma once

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

}  // namespace kw
