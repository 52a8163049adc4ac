#pragma once

#include <QRectF>
#include <QSizeF>

namespace kw {

// How a picture is fitted into its box, centred.
enum class IconFit { contain, cover, fill, fitWidth, fitHeight, none, scaleDown };

// Where a picture of its own size lands in box.
QRectF fitIconRect(const QSizeF& picture, const QRectF& box, IconFit fit);

}  // namespace kw
