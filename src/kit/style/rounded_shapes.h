#pragma once

#include <QPainterPath>
#include <QRectF>

namespace kw {

// A box with its two top corners rounded (the radius kept within half the
// box) and square bottom corners: title bars and window bars.
QPainterPath topRoundedShape(const QRectF& box, double radius);

}  // namespace kw
