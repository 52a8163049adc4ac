/*
 * Builds a fixed set of child widgets once, then mirrors one pending colour into them. A swatch
 * tap or slider move goes through touch() to the owner's onColor and changes nothing here. The
 * marks, percentage and slider follow when the owner hands the colour back through setOptions(),
 * which runs sync(). Height measurement and placement repeat the same arithmetic over the shared
 * gap constants, so a change to one needs the same change in the other.
 */
#include "kit/widgets/pickers/color_picker_dropdown_swatch_picker.h"

#include "kit/widgets/pickers/color_picker_dropdown_alpha_slider.h"
#include "kit/widgets/pickers/color_picker_dropdown_palette.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch.h"
#include "kit/widgets/text_widget.h"

#include <algorithm>
#include <cmath>

namespace kw::detail {
namespace {

constexpr int kCaptionGap = 6;
constexpr int kSliderTopGap = 10;
constexpr int kPercentGap = 8;

TextWidgetOptions captionOptions(QString text, TextAlign align = TextAlign::start) {
  return {.text = std::move(text),
          .style = {.color = KitColorRole::secondaryText, .size = 11},
          .maxLines = 1,
          .softWrap = false,
          .overflow = TextOverflow::ellipsis,
          .textAlign = align};
}

}  // namespace

ColorPickerSwatchPicker::ColorPickerSwatchPicker(ColorPickerSwatchPickerOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  caption_ = new TextWidget(captionOptions(QStringLiteral("custom_palette")), this);
  const std::vector<QColor>& colors = ColorPickerPalette::colors();
  swatches_.reserve(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    const QColor rgb = colors[i];
    swatches_.push_back(new ColorPickerSwatch({.color = rgb,
                                               .name = ColorPickerPalette::swatchName(static_cast<int>(i)),
                                               .onTap = [this, rgb] {
                                                 // The alpha is read at tap time, so a swatch keeps
                                                 // the opacity pending then, not the one at
                                                 // construction.
                                                 QColor touched = rgb;
                                                 touched.setAlpha(options_.color.alpha());
                                                 touch(touched);
                                               }},
                                              this));
  }
  opacityValue_ = new TextWidget(captionOptions({}, TextAlign::end), this);
  slider_ = new ColorPickerAlphaSlider({.onChanged =
                                            [this](int alpha) {
                                              QColor touched = options_.color;
                                              touched.setAlpha(alpha);
                                              touch(touched);
                                            }},
                                       this);
  // Has to come last: sync() dereferences the percentage label and the slider as well as the
  // swatches.
  sync();
}

void ColorPickerSwatchPicker::setOptions(ColorPickerSwatchPickerOptions next) {
  if (assign(options_, std::move(next))) sync();
}

// Calls through a local copy because the owner may call setOptions() during the call, replacing
// the options_.onColor being run.
void ColorPickerSwatchPicker::touch(QColor color) {
  const KitAction<QColor> onColor = options_.onColor;  // the owner passes the colour back from inside it
  onColor(color);
}

// QColor::rgb() reports full opacity, so a half-transparent palette colour still marks its swatch.
// If two entries share a colour, the first is marked.
int ColorPickerSwatchPicker::selectedIndex() const {
  const QRgb rgb = options_.color.rgb();
  const std::vector<QColor>& colors = ColorPickerPalette::colors();
  for (size_t i = 0; i < colors.size(); ++i) {
    if (colors[i].rgb() == rgb) return static_cast<int>(i);
  }
  return -1;
}

// Rounds to the nearest percent, so neighbouring alphas can share a text: 127 and 128 both give
// 50%, and 1 gives 0%.
QString ColorPickerSwatchPicker::opacityText() const {
  return QString::number(std::lround(options_.color.alpha() * 100.0 / 255)) + u'%';
}

void ColorPickerSwatchPicker::sync() {
  const int selected = selectedIndex();
  for (size_t i = 0; i < swatches_.size(); ++i) {
    // Starts from the swatch's current options so that its colour, name and tap handler survive
    // the update.
    ColorPickerSwatchOptions o = swatches_[i]->options();
    o.selected = static_cast<int>(i) == selected;
    swatches_[i]->setOptions(std::move(o));
  }
  opacityValue_->setSourceText(opacityText());
  // The options are replaced whole, so the handler set in the constructor is carried over; leaving
  // it out would disconnect the slider.
  slider_->setOptions({.color = options_.color, .onChanged = slider_->options().onChanged});
}

void ColorPickerSwatchPicker::kitChanged(KitChange change) {
  if (change != KitChange::locale) return;
  for (size_t i = 0; i < swatches_.size(); ++i) {
    ColorPickerSwatchOptions o = swatches_[i]->options();
    // Names are stored as plain strings, so they must be fetched again for the new language.
    o.name = ColorPickerPalette::swatchName(static_cast<int>(i));
    swatches_[i]->setOptions(std::move(o));
  }
}

// Integer division leaves spare pixels at the right: width 190 gives (190 - 44) / 12 = 12. Very
// narrow widths still give 1, and 308 or more gives 22.
int ColorPickerSwatchPicker::swatchSize(int width) {
  const int size = (width - (kColumns - 1) * kSwatchGap) / kColumns;
  return std::clamp(size, 1, kMaxSwatch);
}

int ColorPickerSwatchPicker::resizeGetHeight(int width) const {
  // Rounds up so a partly filled last row counts: 25 swatches take 3 rows.
  const int rows = static_cast<int>((swatches_.size() + kColumns - 1) / kColumns);
  const int grid = rows * swatchSize(width) + (rows - 1) * kSwatchGap;
  const int caption = caption_->resizeGetHeight(width);
  return caption + kCaptionGap + grid + kSliderTopGap +
         std::max(ColorPickerAlphaSlider::kHeight, opacityValue_->resizeGetHeight(kPercentWidth));
}

QSize ColorPickerSwatchPicker::sizeHint() const {
  const int width = kColumns * kMaxSwatch + (kColumns - 1) * kSwatchGap;
  return {width, resizeGetHeight(width)};
}

void ColorPickerSwatchPicker::resizeEvent(QResizeEvent*) { placeParts(); }

void ColorPickerSwatchPicker::placeParts() {
  const int w = width();
  int y = 0;
  caption_->setGeometry(0, y, w, caption_->resizeGetHeight(w));
  y += caption_->height() + kCaptionGap;
  const int size = swatchSize(w);
  for (size_t i = 0; i < swatches_.size(); ++i) {
    const int row = static_cast<int>(i) / kColumns;
    const int column = static_cast<int>(i) % kColumns;
    swatches_[i]->setGeometry(column * (size + kSwatchGap), y + row * (size + kSwatchGap), size, size);
  }
  const int rows = static_cast<int>((swatches_.size() + kColumns - 1) / kColumns);
  y += rows * size + (rows - 1) * kSwatchGap + kSliderTopGap;
  const int line = opacityValue_->resizeGetHeight(kPercentWidth);
  const int row = std::max(ColorPickerAlphaSlider::kHeight, line);
  // Below 44 pixels the slider shrinks to zero, while the percentage keeps its full width and runs
  // past the edge.
  const int sliderWidth = std::max(0, w - kPercentGap - kPercentWidth);
  // The slider and the percentage are each centred in the taller one's height.
  slider_->setGeometry(0, y + (row - ColorPickerAlphaSlider::kHeight) / 2, sliderWidth, ColorPickerAlphaSlider::kHeight);
  opacityValue_->setGeometry(sliderWidth + kPercentGap, y + (row - line) / 2, kPercentWidth, line);
}

}  // namespace kw::detail
