#pragma once

#include <QImage>

namespace kw {

// A Gaussian blur of a premultiplied image, in place; what would come from
// beyond the edges is transparent. Shadows and glows are blurred once with
// it and kept as pictures.
void gaussianBlur(QImage& image, double sigma);

}  // namespace kw
