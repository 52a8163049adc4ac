#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QColor>
#include <QString>

namespace kw::detail {

struct ColorPickerSwatchOptions {
  QColor color{};
  QString name{};  // the hover tip
  bool selected = false;
  KitAction<> onTap{};

  bool operator==(const ColorPickerSwatchOptions&) const = default;
};

// One colour of the dropdown's palette: a rounded square of the colour with
// its name as the hover tip; the chosen one carries an accent ring and a
// check. A release over it is a tap.
class ColorPickerSwatch : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 3;

  explicit ColorPickerSwatch(ColorPickerSwatchOptions options, QWidget* parent = nullptr);

  void setOptions(ColorPickerSwatchOptions options);
  const ColorPickerSwatchOptions& options() const { return options_; }
  bool isHovered() const { return hovered_; }

  QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ColorPickerSwatchOptions options_;
  bool hovered_ = false;
  bool pressed_ = false;
};

}  // namespace kw::detail
