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

  // Qt asks a widget's layout for the height directly once the widget says
  // it has one for its width: say so only when the layout does.
  bool hasHeightForWidth() const override {
    return layout() ? layout()->hasHeightForWidth() : KitWidget::hasHeightForWidth();
  }
  int resizeGetHeight(int width) const override {
    const QLayout* column = layout();
    if (!column) return KitWidget::resizeGetHeight(width);
    // A layout whose items all keep one height answers no height-for-width.
    return column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height();
  }
};

}  // namespace kw
