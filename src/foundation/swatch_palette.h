#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

namespace kw {

// The 120 swatches both colour pickers offer: ten bands of a hue and a
// saturation (greys first), each at twelve lightness steps from dark to
// light, opaque, band by band. Values are 0xAARRGGBB.
class SwatchPalette {
 public:
  struct Band {
    double hue;  // degrees
    double saturation;
  };
  static constexpr int kBands = 10;
  static constexpr int kSteps = 12;

  static const std::array<Band, kBands>& bands();
  static const std::array<double, kSteps>& lightnessSteps();
  // Built once per run.
  static const std::vector<quint32>& argb();
  // An HSL triple (hue in degrees, the rest 0 ... 1) as an opaque
  // 0xAARRGGBB, each channel rounded to the nearest of 0 ... 255.
  static quint32 fromHsl(double hue, double saturation, double lightness);
};

}  // namespace kw
