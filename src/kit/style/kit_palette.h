#pragma once

#include "foundation/observable.h"

#include <QColor>

#include <array>
#include <cstddef>

namespace kw {

// The named colours of the UI kit. Controls paint with these entries only
// (through KitColor), never with colour literals, so a new palette repaints
// every shown control.
enum class KitColorRole : quint8 {
  accent,           // selection, hover marks, active and reached states, loading bars
  bodyText,         // body text
  secondaryText,    // secondary text, hints and icons
  strongText,       // text on the accent and on raised boxes (white in the dark palette)
  panelBackground,  // panels
  raised,           // lines and raised backgrounds
  inputFill,        // input fields
  track,            // chart grid, axis lines, inactive tracks, tooltip outline
  pageBackground,   // behind every page
  titleBar,         // window and dialog title bars
  frameBorder,      // the outline of window and dialog bodies
  primaryGradientTop,
  primaryGradientBottom,
  secondaryGradientTop,
  secondaryGradientBottom,
  bevelShadow,     // the dark hairline above a raised button
  bevelHighlight,  // the light hairline below it
  buttonRing,      // the ring of secondary buttons
  hoverOverlay,    // over a hovered text button
  pressOverlay,    // over a pressed text button
  iconOverlay,     // over a hovered or pressed icon or custom button
  disabledVeil,    // over a control that does not react
  shadow,          // soft shadows under icons
  rowSelected,     // the selected row of a table
  signalGood,      // a good state shown in green (a fast connection)
  signalBad,       // a bad state shown in red (a slow or lost connection)
  lightClose,      // the close window button (a traffic light)
  lightMinimize,   // the minimise window button
  lightMaximize,   // the maximise and full-screen window button
  progressPending,  // a step not yet started
  progressDone,     // a step that succeeded
  progressFailed,   // a step that failed
  progressTrack,    // the unfilled part of a progress bar
  progressText,     // the texts of a progress card
  signalWarning,    // a warning shown in amber (a notice's level)
  signalInfo,       // an information shown in blue (a notice's level)
  dangerText,       // the text of an action that ends something (log out)
  boardGround,      // behind the home board's chart panels
  chartGround,      // a chart panel's body
  panelHeaderTop,        // a chart panel's header, top to bottom
  panelHeaderBottom,
  panelHeaderActiveTop,  // the active chart panel's header, top to bottom
  panelHeaderActiveBottom,
  tabActive,        // the active tab of the home chart tabs
  depthBid,         // the bid side of the depth chart
  depthAsk,         // the ask side of the depth chart
  depthBidText,     // the bid total's text on its badge
  depthAskText,     // the ask total's text on its badge
  depthHoverBox,    // the depth chart's hover read-out box
  depthHoverText,   // its text
  count
};

inline constexpr std::size_t kKitColorRoleCount = static_cast<std::size_t>(KitColorRole::count);

struct KitPalette {
  std::array<QColor, kKitColorRoleCount> colors{};

  const QColor& operator[](KitColorRole role) const { return colors[static_cast<std::size_t>(role)]; }
  QColor& operator[](KitColorRole role) { return colors[static_cast<std::size_t>(role)]; }
  bool operator==(const KitPalette&) const = default;

  // The palette the application ships.
  static KitPalette dark();
  // The entry's name as written in the enum ("accent").
  static const char* roleName(KitColorRole role);
};

// The one palette every control paints with. Setting a different palette
// notifies its listeners; the kit's base widget repaints what is shown.
ObservableValue<KitPalette>& kitPalette();

}  // namespace kw
