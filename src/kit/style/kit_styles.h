#pragma once

#include "kit/style/kit_color.h"
#include "kit/style/text_style.h"

#include <QMarginsF>

#include <optional>
#include <vector>

namespace kw::st {

// The base look of a text.
inline const TextStyle defaultText{};

// The box of a tooltip, in both of its modes.
struct TooltipStyle {
  KitColor fill;
  KitColor border;
  double radius;
  QMarginsF padding;
  TextStyle text;
};
inline const TooltipStyle tooltip{
    .fill = KitColorRole::raised,
    .border = KitColorRole::track,
    .radius = 6,
    .padding = QMarginsF(8, 6, 8, 6),
    .text = {.color = KitColorRole::strongText, .size = 12, .weight = 500},
};

// Two hard shadows that set a raised button off: dark above, light below.
inline const std::vector<KitBoxShadow> bevelShadows{
    {.color = KitColorRole::bevelShadow, .offset = QPointF(0, -0.49)},
    {.color = KitColorRole::bevelHighlight, .offset = QPointF(0, 0.49)},
};
inline const KitBoxShadow buttonRing{.color = KitColorRole::buttonRing, .spread = 0.97};

// What a kind of button looks like where its options say nothing.
struct ButtonKindStyle {
  QMarginsF padding;
  std::optional<KitColor> hoverOverlay;  // over the button while hovered
  std::optional<KitColor> pressOverlay;  // and while pressed
  std::vector<KitBoxShadow> shadows;
  // The background when the options give neither a gradient nor a colour.
  std::optional<KitGradient> gradient;
  KitColor labelColor;
  double labelSize;
};

inline const ButtonKindStyle primaryButton{
    .padding = QMarginsF(20, 15, 20, 15),
    .hoverOverlay = KitColorRole::hoverOverlay,
    .pressOverlay = KitColorRole::pressOverlay,
    .shadows = bevelShadows,
    .gradient = KitGradient{KitColorRole::primaryGradientTop, KitColorRole::primaryGradientBottom},
    .labelColor = KitColorRole::strongText,
    .labelSize = 13,
};
inline const ButtonKindStyle secondaryButton{
    .padding = QMarginsF(20, 15, 20, 15),
    .hoverOverlay = KitColorRole::hoverOverlay,
    .pressOverlay = KitColorRole::pressOverlay,
    .shadows = {bevelShadows[0], bevelShadows[1], buttonRing},
    .gradient = KitGradient{KitColorRole::secondaryGradientTop, KitColorRole::secondaryGradientBottom},
    .labelColor = KitColorRole::bodyText,
    .labelSize = 13,
};
inline const ButtonKindStyle iconButton{
    .padding = QMarginsF(),
    .hoverOverlay = KitColorRole::iconOverlay,
    .pressOverlay = KitColorRole::iconOverlay,
    .shadows = {},
    .gradient = std::nullopt,
    .labelColor = KitColorRole::strongText,
    .labelSize = 13,
};
inline const ButtonKindStyle childButton{
    .padding = QMarginsF(),
    .hoverOverlay = std::nullopt,
    .pressOverlay = std::nullopt,
    .shadows = {},
    .gradient = std::nullopt,
    .labelColor = KitColorRole::strongText,
    .labelSize = 13,
};
inline const ButtonKindStyle customButton{
    .padding = QMarginsF(20, 15, 20, 15),
    .hoverOverlay = KitColorRole::iconOverlay,
    .pressOverlay = KitColorRole::iconOverlay,
    .shadows = {},  // as the options pass them (ButtonWidget::custom passes the bevel pair)
    .gradient = std::nullopt,
    .labelColor = KitColorRole::strongText,
    .labelSize = 13,
};

}  // namespace kw::st
