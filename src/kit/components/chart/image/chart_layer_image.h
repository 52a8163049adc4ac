#pragma once

#include <QImage>

class QWidget;

namespace kw {

// The layer painted alone (without the window around it) into an image of
// its size times ratio, marked with that ratio: transparent where the layer
// paints nothing. A null image for a layer of no size or a ratio that is
// not positive.
QImage renderChartLayer(QWidget& layer, qreal ratio);

}  // namespace kw
