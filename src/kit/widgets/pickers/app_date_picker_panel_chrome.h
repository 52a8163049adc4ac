#pragma once

#include "kit/widgets/kit_action.h"

#include <QSize>

class QWidget;

namespace kw {

class ButtonWidget;

namespace detail {

// What the date and the colour panel share around their content: a soft
// drop shadow in the palette's shadow colour, and cancel and confirm at the
// bottom right.
struct PickerPanelChrome {
  static constexpr int kButtonGap = 8;
  static constexpr double kButtonRadius = 6;

  // Puts a soft drop shadow under panel; shadowChanged() recolours it.
  static void addShadow(QWidget* panel, double blur);
  static void shadowChanged(QWidget* panel);

  // "cancel" (secondary, with the raised outline) and "confirm" (primary),
  // both of size, children of parent.
  PickerPanelChrome(QWidget* parent, QSize size, KitAction<> onCancel, KitAction<> onConfirm);
  // Right-aligns the pair with its bottom-right corner at (right, bottom).
  void place(int right, int bottom) const;

  QSize size;
  ButtonWidget* cancel = nullptr;
  ButtonWidget* confirm = nullptr;
};

}  // namespace detail
}  // namespace kw
