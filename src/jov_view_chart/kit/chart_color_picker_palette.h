#pragma once

#include <QColor>
#include <QString>

#include <utility>
#include <vector>

namespace kw {

class JovChartLocalizations;

// The chart's fixed palette: ten hue bands (greys first) by twelve
// lightness steps, 120 opaque colours, band by band.
class ChartColorPickerPalette {
 public:
  static constexpr int kBands = 10;
  static constexpr int kSteps = 12;

  struct Band {
    double hue;
    double saturation;
  };

  // Built once per run.
  static const std::vector<QRgb>& colors();
  // The opaque colour of hue (degrees), saturation and lightness (0..1).
  static QRgb hslColor(double hue, double saturation, double lightness);
  // Each colour with its name in the current language: "Color 2-03".
  static std::vector<std::pair<QRgb, QString>> swatchesAndNames(const JovChartLocalizations& texts);
  // "#" and the ARGB value in eight upper-case hexadecimal digits.
  static QString formatColor(const QColor& color);
};

}  // namespace kw
