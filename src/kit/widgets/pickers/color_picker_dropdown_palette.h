#pragma once

#include "foundation/swatch_palette.h"

#include <QColor>
#include <QString>

#include <array>
#include <vector>

namespace kw::detail {

// The colour dropdown's 120 named colours: ten bands of a hue and a
// saturation, each at twelve lightness steps from dark to light, opaque.
// Built once, shared by every panel.
class ColorPickerPalette {
 public:
  struct Band {
    const char* nameKey;
    double hue;  // degrees
    double saturation;
  };
  static constexpr int kSteps = SwatchPalette::kSteps;
  static const std::array<Band, SwatchPalette::kBands>& bands();
  static const std::array<double, kSteps>& lightnessSteps();

  static const std::vector<QColor>& colors();
  // Colour i's name: its band's translated name and its step as two digits
  // ("Crimson 01"); empty outside the palette.
  static QString swatchName(int index);
  // The colour of an HSL triple (hue in degrees, the rest 0 ... 1), each
  // channel rounded to the nearest of 0 ... 255.
  static QColor fromHsl(double hue, double saturation, double lightness);
};

}  // namespace kw::detail
