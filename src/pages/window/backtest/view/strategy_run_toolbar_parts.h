#pragma once
// Pieces the run windows' toolbars share.

#include "kit/widgets/buttons/button_widget.h"

#include <QString>

#include <functional>

class QPainter;
class QRect;

namespace kw {

// "assets/svg/<name>.svg".
QString strategyRunSvg(const char* name);

// A toolbar action: the icon, 6 px and the translated label in a centred
// row, on the raised ground; without a tap action while disabled.
ButtonWidgetOptions strategyRunActionButton(const QString& icon, const QString& label, const QString& tooltip,
                                            std::function<void()> onTap, double width, bool enabled,
                                            bool showDisabledOverlay = true);

// The 1 x 18 vertical line between groups of controls.
QWidget* strategyRunToolbarDivider();

// The toolbar's ground with its bottom line.
void paintStrategyRunToolbarGround(QPainter& painter, const QRect& rect);

}  // namespace kw
