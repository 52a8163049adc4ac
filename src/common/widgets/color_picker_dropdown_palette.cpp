#include "common/widgets/color_picker_dropdown_palette.h"

#include "common/i18n/translation.h"

#include <cmath>

namespace kw::detail {

const std::array<ColorPickerPalette::Band, 10>& ColorPickerPalette::bands() {
  static const std::array<Band, 10> table{{
      {"gray_scale_band", 0, 0},
      {"crimson_band", 6, 0.86},
      {"orange_band", 24, 0.88},
      {"amber_band", 42, 0.9},
      {"yellow_green_band", 78, 0.76},
      {"green_band", 132, 0.68},
      {"teal_band", 168, 0.62},
      {"cyan_blue_band", 196, 0.72},
      {"blue_band", 220, 0.78},
      {"violet_pink_band", 304, 0.7},
  }};
  return table;
}

const std::array<double, ColorPickerPalette::kSteps>& ColorPickerPalette::lightnessSteps() {
  static const std::array<double, kSteps> steps{0.16, 0.22, 0.28, 0.34, 0.40, 0.48,
                                                0.56, 0.64, 0.72, 0.80, 0.88, 0.94};
  return steps;
}

QColor ColorPickerPalette::fromHsl(double hue, double saturation, double lightness) {
  const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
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
  const double m = lightness - chroma / 2;
  const auto channel = [m](double v) { return static_cast<int>(std::lround((v + m) * 255)); };
  return QColor::fromRgba(qRgba(channel(r), channel(g), channel(b), 255));
}

const std::vector<QColor>& ColorPickerPalette::colors() {
  static const std::vector<QColor> all = [] {
    std::vector<QColor> out;
    out.reserve(bands().size() * kSteps);
    for (const Band& band : bands()) {
      for (double lightness : lightnessSteps()) out.push_back(fromHsl(band.hue, band.saturation, lightness));
    }
    return out;
  }();
  return all;
}

QString ColorPickerPalette::swatchName(int index) {
  if (index < 0 || index >= static_cast<int>(colors().size())) return {};
  const Band& band = bands()[static_cast<size_t>(index / kSteps)];
  return tr(QString::fromLatin1(band.nameKey)) + u' ' + QStringLiteral("%1").arg(index % kSteps + 1, 2, 10, QLatin1Char('0'));
}

}  // namespace kw::detail
