/*
 * Builds a fixed list of opaque colours by crossing a table of hue bands with a table of lightness
 * steps, and writes names and hexadecimal codes for colours. A colour's place in the list decides
 * its name, so reordering either table renames swatches.
 */
#include "jov_view_chart/kit/chart_color_picker_palette.h"

#include "jov_view_chart/core/jov_chart_localizations.h"

#include <array>
#include <cmath>

namespace kw {
namespace {

// Saturation 0 makes chroma 0 in hslColor(), so the first band comes out grey.
constexpr std::array<ChartColorPickerPalette::Band, ChartColorPickerPalette::kBands> kBandTable{{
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
constexpr std::array<double, ChartColorPickerPalette::kSteps> kLightness{0.16, 0.22, 0.28, 0.34, 0.4,  0.48,
                                                                         0.56, 0.64, 0.72, 0.8,  0.88, 0.94};

int channel(double value) { return int(std::floor(255 * value + 0.5)); }

}  // namespace

// Hue must lie in 0 to 360. For hue 132, saturation 0.68 and lightness 0.4, chroma is 0.544,
// secondary 0.1088 and match 0.128; the third sector gives red 33, green 171, blue 60.
QRgb ChartColorPickerPalette::hslColor(double hue, double saturation, double lightness) {
  const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
  const double secondary = chroma * (1 - std::abs(std::fmod(hue / 60, 2) - 1));
  const double match = lightness - chroma / 2;
  double r = 0, g = 0, b = 0;
  if (hue < 60) {
    r = chroma, g = secondary;
  } else if (hue < 120) {
    r = secondary, g = chroma;
  } else if (hue < 180) {
    g = chroma, b = secondary;
  } else if (hue < 240) {
    g = secondary, b = chroma;
  } else if (hue < 300) {
    r = secondary, b = chroma;
  } else {
    r = chroma, b = secondary;
  }
  return qRgb(channel(r + match), channel(g + match), channel(b + match));
}

const std::vector<QRgb>& ChartColorPickerPalette::colors() {
  // Filled on the first call; the returned reference stays valid afterwards.
  static const std::vector<QRgb> list = [] {
    std::vector<QRgb> out;
    out.reserve(kBands * kSteps);
    for (const Band& band : kBandTable) {
      for (double lightness : kLightness) out.push_back(hslColor(band.hue, band.saturation, lightness));
    }
    return out;
  }();
  return list;
}

std::vector<std::pair<QRgb, QString>> ChartColorPickerPalette::swatchesAndNames(const JovChartLocalizations& texts) {
  const std::vector<QRgb>& list = colors();
  std::vector<std::pair<QRgb, QString>> out;
  out.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    // Both numbers count from 1: index 14 is band 2, step 3, shown as 2-03.
    const int band = int(i) / kSteps + 1;
    const int step = int(i) % kSteps + 1;
    out.emplace_back(list[i], QStringLiteral("%1 %2-%3").arg(texts.color).arg(band).arg(step, 2, 10, QLatin1Char('0')));
  }
  return out;
}

QString ChartColorPickerPalette::formatColor(const QColor& color) {
  // Padding to eight digits keeps the leading zeros of a low alpha: red at alpha 8 reads
  // #08FF0000.
  return QStringLiteral("#%1").arg(quint32(color.rgba()), 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace kw
