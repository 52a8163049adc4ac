#include "kit/widgets/icons/gaussian_blur.h"

#include <QtMath>

#include <cmath>
#include <vector>

namespace kw {

void gaussianBlur(QImage& image, double sigma) {
  const int radius = qCeil(sigma * 3);
  if (radius <= 0) return;
  std::vector<double> kernel(static_cast<size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    kernel[static_cast<size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
    sum += kernel[static_cast<size_t>(i + radius)];
  }
  for (double& k : kernel) k /= sum;

  const int w = image.width();
  const int h = image.height();
  auto pass = [&](const QImage& from, QImage& to, bool horizontal) {
    for (int y = 0; y < h; ++y) {
      auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
      for (int x = 0; x < w; ++x) {
        double a = 0, r = 0, g = 0, b = 0;
        for (int i = -radius; i <= radius; ++i) {
          const int sx = horizontal ? x + i : x;
          const int sy = horizontal ? y : y + i;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          const QRgb p = reinterpret_cast<const QRgb*>(from.constScanLine(sy))[sx];
          const double k = kernel[static_cast<size_t>(i + radius)];
          a += k * qAlpha(p);
          r += k * qRed(p);
          g += k * qGreen(p);
          b += k * qBlue(p);
        }
        out[x] = qRgba(qRound(r), qRound(g), qRound(b), qRound(a));
      }
    }
  };
  QImage across(image.size(), image.format());
  pass(image, across, true);
  pass(across, image, false);
}

}  // namespace kw
