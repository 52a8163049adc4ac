/*
 * Crosses a table of hue and saturation pairs with a table of lightness values and turns each
 * pairing into an opaque colour. Both tables and the finished list are function-local statics,
 * made at first use and handed out by reference, so callers share one copy of each.
 */
#include "foundation/swatch_palette.h"

#include <cmath>

namespace kw {

const std::array<SwatchPalette::Band, SwatchPalette::kBands>& SwatchPalette::bands() {
  static const std::array<Band, kBands> table{{
      {0, 0},
      {6, 0.86},
      {24, 0.88},
      {42, 0.9},
      {78, 0.76},
      {132, 0.68},
      {168, 0.62},
      {196, 0.72},
      {220, 0.78},
      {304, 0.7},
  }};
  return table;
}

const std::array<double, SwatchPalette::kSteps>& SwatchPalette::lightnessSteps() {
  static const std::array<double, kSteps> steps{0.16, 0.22, 0.28, 0.34, 0.40, 0.48,
                                                0.56, 0.64, 0.72, 0.80, 0.88, 0.94};
  return steps;
}

quint32 SwatchPalette::fromHsl(double hue, double saturation, double lightness) {
  const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
  // fmod keeps the sign of the hue, so a full turn is added and the remainder taken again: -30
  // becomes 330, which is 5.5 sixths of the circle and takes the last branch.
  const double h = std::fmod(std::fmod(hue, 360) + 360, 360) / 60;
  const double second = chroma * (1 - std::abs(std::fmod(h, 2) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 1) {
    r = chroma, g = second;
  } else if (h < 2) {
    r = second, g = chroma;
  } else if (h < 3) {
    g = chroma, b = second;
  } else if (h < 4) {
    g = second, b = chroma;
  } else if (h < 5) {
    r = second, b = chroma;
  } else {
    r = chroma, b = second;
  }
  // With saturation 0 the chroma is 0 and m is the lightness itself, so the three channels agree:
  // 0.16 gives 40.8, rounded to 41.
  const double m = lightness - chroma / 2;
  const auto channel = [m](double v) { return static_cast<quint32>(std::lround((v + m) * 255)); };
  return 0xFF000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

const std::vector<quint32>& SwatchPalette::argb() {
  static const std::vector<quint32> all = [] {
    std::vector<quint32> out;
    out.reserve(kBands * kSteps);
    for (const Band& band : bands()) {
      for (double lightness : lightnessSteps()) out.push_back(fromHsl(band.hue, band.saturation, lightness));
    }
    return out;
  }();
  return all;
}

}  // namespace kw
