#pragma once

#include <QWidget>

namespace kw {

// Lays out an application root (the main window's and every secondary
// window's): `content` fills `root` edge to edge on a box painted in the page
// background colour (object name "pageBackground"), and the root's font is
// `bodyTextPixelSize` pixels, inherited by every page and deaf to the
// system's text-size setting.
void fillWithPageBackground(QWidget* root, QWidget* content, int bodyTextPixelSize);

}  // namespace kw
