#pragma once

#include <QColor>
#include <QString>

class QScrollArea;
class QScrollBar;
class QWidget;

namespace kw {

// The kit's thin vertical scroll bar over a panel's own ground: a rounded
// thumb in one colour, no arrows, a transparent track. margin is the CSS
// margin of the bar ("0", "2px 1px 2px 0"). Called again when the palette
// changes, with the new thumb colour.
struct KitScrollBarLook {
  int width = 6;
  QString margin = QStringLiteral("0");
  int radius = 3;
};
void styleKitScrollBar(QScrollBar* bar, const QColor& thumb, const KitScrollBarLook& look);

// A frameless scroll view over a transparent ground that scrolls its
// content vertically only, with the kit's scroll bar in the raised colour.
QScrollArea* newKitVerticalScrollArea(QWidget* parent);

// The same view over a long list of the kit's own painted widgets, content
// its list: transparent through its widgets' fill instead of a style sheet,
// whose rules Qt would otherwise work out and keep for every widget below
// it (some 9 KB each). Only for content that paints itself and never reads
// the palette, which stays the window's.
QScrollArea* newKitVerticalListArea(QWidget* parent, QWidget* content);

// Gives scroll its content with the ground showing through both the viewport
// and the content, as newKitVerticalListArea does, for a scroll view set up
// otherwise; the same rule holds for the content.
void setKitTransparentContent(QScrollArea* scroll, QWidget* content);

}  // namespace kw
