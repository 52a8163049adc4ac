#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QColor>

#include <vector>

namespace kw {

class TextWidget;

namespace detail {

class ColorPickerAlphaSlider;
class ColorPickerSwatch;

struct ColorPickerSwatchPickerOptions {
  QColor color{};  // the pending colour: its swatch is marked, its alpha sets the slider
  // Each colour touched: a swatch at the slider's opacity, or the pending
  // colour at the slider's new opacity.
  KitAction<QColor> onColor{};

  bool operator==(const ColorPickerSwatchPickerOptions&) const = default;
};

// The colour dropdown's picker: the "Custom palette" caption over the 120
// palette swatches (a band a row, dark to light), then the opacity slider
// with the opacity in percent at its right.
class ColorPickerSwatchPicker : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kColumns = 12;
  static constexpr int kSwatchGap = 4;
  static constexpr int kMaxSwatch = 22;
  static constexpr int kPercentWidth = 36;

  explicit ColorPickerSwatchPicker(ColorPickerSwatchPickerOptions options, QWidget* parent = nullptr);

  void setOptions(ColorPickerSwatchPickerOptions options);
  const ColorPickerSwatchPickerOptions& options() const { return options_; }

  const std::vector<ColorPickerSwatch*>& swatches() const { return swatches_; }
  ColorPickerAlphaSlider* slider() const { return slider_; }
  // The marked swatch; -1 when the pending colour is none of the palette's.
  int selectedIndex() const;
  QString opacityText() const;
  // The edge of one swatch at a width.
  static int swatchSize(int width);

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void sync();
  void placeParts();
  void touch(QColor color);

  ColorPickerSwatchPickerOptions options_;
  TextWidget* caption_ = nullptr;
  std::vector<ColorPickerSwatch*> swatches_;
  TextWidget* opacityValue_ = nullptr;
  ColorPickerAlphaSlider* slider_ = nullptr;
};

}  // namespace detail
}  // namespace kw
