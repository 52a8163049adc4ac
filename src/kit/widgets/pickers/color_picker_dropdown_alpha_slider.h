#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QColor>

#include <optional>

namespace kw::detail {

struct ColorPickerAlphaSliderOptions {
  QColor color{};  // the colour whose opacity it shows (its alpha is the thumb's place)
  KitAction<int> onChanged{};  // each new alpha (0 ... 255) of a press or drag

  bool operator==(const ColorPickerAlphaSliderOptions&) const = default;
};

// The opacity slider of the colour dropdown: a track from the colour fully
// transparent to opaque over a checker, and a round thumb at the colour's
// alpha. A press or drag reports each new alpha; the owner passes the
// colour back.
class ColorPickerAlphaSlider : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 16;
  static constexpr double kThumbRadius = 7;

  explicit ColorPickerAlphaSlider(ColorPickerAlphaSliderOptions options, QWidget* parent = nullptr);

  void setOptions(ColorPickerAlphaSliderOptions options);
  const ColorPickerAlphaSliderOptions& options() const { return options_; }

  // The alpha at x for a slider width wide; none for a width with no track.
  static std::optional<int> alphaAt(double x, double width);

  QSize sizeHint() const override { return {200, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void report(double x);

  ColorPickerAlphaSliderOptions options_;
  bool dragging_ = false;
  std::optional<int> lastReported_;
};

}  // namespace kw::detail
