#pragma once

#include "kit/widgets/kit_widget.h"

namespace kw {

// The thin upright line before each section of the footer's right group.
class FooterSeparator : public KitWidget {
  Q_OBJECT
 public:
  explicit FooterSeparator(QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kw
