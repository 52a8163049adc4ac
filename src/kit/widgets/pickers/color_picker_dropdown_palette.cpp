/*
 * Offers the foundation's SwatchPalette as QColor values and translated names. The converted
 * tables are function-local statics, built on the first call and then returned by reference.
 * Colours are numbered band by band, and swatchName() relies on that order to split an index into
 * band and step.
 */
#include "kit/widgets/pickers/color_picker_dropdown_palette.h"

#include "common/i18n/translation.h"
#include "foundation/swatch_palette.h"


namespace kw::detail {

const std::array<ColorPickerPalette::Band, SwatchPalette::kBands>& ColorPickerPalette::bands() {
  // The keys are paired with SwatchPalette::bands() by position, so both must keep the same order.
  static constexpr std::array<const char*, SwatchPalette::kBands> keys{
      "gray_scale_band", "crimson_band", "orange_band",  "amber_band",     "yellow_green_band",
      "green_band",      "teal_band",    "cyan_blue_band", "blue_band",    "violet_pink_band"};
  static const std::array<Band, SwatchPalette::kBands> table = [] {
    std::array<Band, SwatchPalette::kBands> out{};
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] = Band{keys[i], SwatchPalette::bands()[i].hue, SwatchPalette::bands()[i].saturation};
    }
    return out;
  }();
  return table;
}

const std::array<double, ColorPickerPalette::kSteps>& ColorPickerPalette::lightnessSteps() {
  return SwatchPalette::lightnessSteps();
}

QColor ColorPickerPalette::fromHsl(double hue, double saturation, double lightness) {
  return QColor::fromRgba(SwatchPalette::fromHsl(hue, saturation, lightness));
}

const std::vector<QColor>& ColorPickerPalette::colors() {
  static const std::vector<QColor> all = [] {
    std::vector<QColor> out;
    out.reserve(SwatchPalette::argb().size());
    for (quint32 value : SwatchPalette::argb()) out.push_back(QColor::fromRgba(value));
    return out;
  }();
  return all;
}

QString ColorPickerPalette::swatchName(int index) {
  if (index < 0 || index >= static_cast<int>(colors().size())) return {};
  const Band& band = bands()[static_cast<size_t>(index / kSteps)];
  // With twelve steps, index 13 is band 1 and step 1 counted from zero, so the name is the crimson
  // band's followed by "02".
  return tr(QString::fromLatin1(band.nameKey)) + u' ' + QStringLiteral("%1").arg(index % kSteps + 1, 2, 10, QLatin1Char('0'));
}

}  // namespace kw::detail
