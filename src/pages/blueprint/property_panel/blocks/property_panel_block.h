#pragma once

#include "kit/widgets/kit_widget.h"

#include <QLayout>

namespace kw {

// A block of the property panel: a column of kit controls whose wrapped
// texts need the height their width gives them.
class PropertyPanelBlock : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kButtonHeight = 32;

  explicit PropertyPanelBlock(QWidget* parent = nullptr) : KitWidget(parent) { setHeightForWidth(true); }

  int resizeGetHeight(int width) const override {
    return layout() ? layout()->totalHeightForWidth(width) : KitWidget::resizeGetHeight(width);
  }
};

}  // namespace kw
