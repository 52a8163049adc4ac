#pragma once

#include "kit/widgets/kit_widget.h"

#include <QColor>

namespace kw::detail {

// A small rounded square of a colour with a thin outline: the dropdown's
// default trigger and the panel's pending colour.
class ColorPickerColorBox : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 18;
  static constexpr double kRadius = 4;

  explicit ColorPickerColorBox(QColor color, QWidget* parent = nullptr);

  void setColor(QColor color);
  const QColor& shownColor() const { return color_; }

  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

}  // namespace kw::detail
