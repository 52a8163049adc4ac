#pragma once

#include "kit/widgets/buttons/button_widget.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace kw {

// The small pieces the chart toolbar is built from.
namespace chart_toolbar_parts {

inline constexpr int kGap = 10;
// Between a button's icon and its label.
inline constexpr int kLabelGap = 5;
inline constexpr const char* kLabelName = "chartToolbarLabel";

// A menu row: an icon at 16, the gap and the text (translated when shown).
QWidget* menuRow(const QString& iconAsset, int gap, const QString& text);
// A vertical bar 1.5 × 20 in FF303030 with 12 pixels on each side.
QWidget* separator();
QWidget* gap(int width = kGap);
// A child-kind button of box × box around an SVG icon at iconSize.
struct IconButtonArgs {
  QString objectName;
  QString iconAsset;
  double iconSize = 16;
  double box = 24;
  QString tooltip;
  KitAction<> onTap{};
  // Selected look when set (square tool and pointer buttons).
  std::optional<bool> selected{};
  // Over the accent fill while selected.
  std::optional<KitColor> selectedFill{};
  bool iconShadow = false;
  std::optional<KitColor> iconColor{};
  // A label after the icon, 5 pixels on (a translation key); its view is
  // named kLabelName.
  std::optional<QString> label{};
};
ButtonWidget* iconButton(IconButtonArgs args);

}  // namespace chart_toolbar_parts

}  // namespace kw
