#include "kit/style/kit_font.h"

#include <QFontDatabase>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kw {
namespace {

const std::vector<int>& installedWeights() {
  static const std::vector<int> weights = [] {
    std::vector<int> found;
    for (const QString& style : QFontDatabase::styles(kKitFontFamily)) {
      if (QFontDatabase::italic(kKitFontFamily, style)) continue;
      const int w = QFontDatabase::weight(kKitFontFamily, style);
      if (w > 0 && std::find(found.begin(), found.end(), w) == found.end()) found.push_back(w);
    }
    std::sort(found.begin(), found.end());
    return found;
  }();
  return weights;
}

}  // namespace

int kitInstalledWeight(int weight) {
  int best = weight;
  int bestDistance = -1;
  for (int w : installedWeights()) {  // ascending, so a tie keeps the lighter
    const int d = std::abs(w - weight);
    if (bestDistance < 0 || d < bestDistance) {
      best = w;
      bestDistance = d;
    }
  }
  return best;
}

QFont kitFont(double pixelSize, int weight) {
  QFont font(kKitFontFamily);
  font.setPixelSize(std::max(1, qRound(pixelSize)));
  font.setWeight(static_cast<QFont::Weight>(kitInstalledWeight(weight)));
  return font;
}

}  // namespace kw
