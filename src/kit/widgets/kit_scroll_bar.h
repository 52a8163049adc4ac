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

}  // namespace kw
