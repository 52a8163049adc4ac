#pragma once

#include "jov_view_chart/core/jov_chart_style.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

namespace kw {

// Opens the drawing toolbar's popups under one of its controls: the menus
// through the toolbar dropdown, the colour through the chart colour picker.
// The toolbar never places a popup itself.
class DrawingToolbarPopups {
 public:
  using Close = std::function<void()>;
  using MenuContent = std::function<QWidget*(Close close)>;
  using ColorConfirmed = std::function<void(QColor color)>;

  virtual ~DrawingToolbarPopups() = default;

  // Opens the content made by makeContent, its top-left corner 8 px under
  // the trigger's bottom-left and kept 8 px inside the window; closes it
  // when this trigger's popup is open already.
  virtual void toggleMenu(QWidget* trigger, MenuContent makeContent) = 0;
  // The colour picker starting from color; confirmed is called only on
  // Confirm, never on Close or a press outside.
  virtual void toggleColorPicker(QWidget* trigger, QColor color, std::shared_ptr<const JovChartStyle> style,
                                 ColorConfirmed confirmed) = 0;
};

}  // namespace kw
