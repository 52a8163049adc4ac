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
  signalGood,      // a good state shown in green (a fast connection, a running mount, a port that connects)
  signalBad,       // a bad state or an error shown in red (a slow or lost connection, a compile error)
  lightClose,      // the close window button (a traffic light)
  lightMinimize,   // the minimise window button
  lightMaximize,   // the maximise and full-screen window button
  progressPending,  // a step not yet started
  progressDone,     // a step that succeeded
  progressFailed,   // a step that failed
  progressTrack,    // the unfilled part of a progress bar
  progressText,     // the texts of a progress card
  signalWarning,    // a warning shown in amber (a notice's level)
  signalInfo,       // an information shown in blue (a notice's level, an available update)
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
  rise,             // a price that rose, a profit, a take profit, a filled order
  fall,             // a price that fell, a loss, a stop loss, the sell side, a failed order
  buySide,          // the buy or long side, an order still waiting
  count
};

inline constexpr std::size_t kKitColorRoleCount = static_cast<std::size_t>(KitColorRole::count);

// The shipped palette's value of a role: the one home of these values, also
// for a screen that keeps a role's colour as a constant (a record's default).
constexpr QRgb kitDarkRgb(KitColorRole role) {
  using R = KitColorRole;
  switch (role) {
    case R::accent: return 0xFFFF5714;
    case R::bodyText: return 0xFFB2B2B2;
    case R::secondaryText: return 0xFF808080;
    case R::strongText: return 0xFFFFFFFF;
    case R::panelBackground: return 0xFF222222;
    case R::raised: return 0xFF303030;
    case R::inputFill: return 0xFF4A4A4A;
    case R::track: return 0xFF4B4C4E;
    case R::pageBackground: return 0xFF262626;
    case R::titleBar: return 0xFF2E2E2E;
    case R::frameBorder: return 0xFF3B3B3B;
    case R::primaryGradientTop: return 0xFFFF661A;
    case R::primaryGradientBottom: return 0xFFFF4705;
    case R::secondaryGradientTop: return 0xFF444444;
    case R::secondaryGradientBottom: return 0xFF303030;
    case R::bevelShadow: return 0x80000000;
    case R::bevelHighlight: return 0x0CFFFFFF;
    case R::buttonRing: return 0xFF4D4D4D;
    case R::hoverOverlay: return 0x14FFFFFF;
    case R::pressOverlay: return 0x1FFFFFFF;
    case R::iconOverlay: return 0x33FFFFFF;
    case R::disabledVeil: return 0x4DFFFFFF;
    case R::shadow: return 0xFF000000;
    case R::rowSelected: return 0xFF3A3A3A;
    case R::signalGood: return 0xFF5ECC89;
    case R::signalBad: return 0xFFED201D;
    case R::lightClose: return 0xFFFF5F57;
    case R::lightMinimize: return 0xFFFEBC2E;
    case R::lightMaximize: return 0xFF28C840;
    case R::progressPending: return 0xFF8A8A8A;
    case R::progressDone: return 0xFF2EBD85;
    case R::progressFailed: return 0xFFF6465D;
    case R::progressTrack: return 0x33FFFFFF;
    case R::progressText: return 0xFFE0E0E0;
    case R::signalWarning: return 0xFFFEBC2E;
    case R::signalInfo: return 0xFF32A5E4;
    case R::dangerText: return 0xFFFF5C5C;
    case R::boardGround: return 0xFF101010;
    case R::chartGround: return 0xFF141414;
    case R::panelHeaderTop: return 0xFF262626;
    case R::panelHeaderBottom: return 0xFF1E1E1E;
    case R::panelHeaderActiveTop: return 0xFF3A3A3A;
    case R::panelHeaderActiveBottom: return 0xFF2C2C2C;
    case R::tabActive: return 0xFF2A2A2A;
    case R::depthBid: return 0xFF19C37D;
    case R::depthAsk: return 0xFFFF4D4F;
    case R::depthBidText: return 0xFFA7E4B5;
    case R::depthAskText: return 0xFFF0A7A8;
    case R::depthHoverBox: return 0xFF1B1F26;
    case R::depthHoverText: return 0xFFE6EAF2;
    case R::rise: return 0xFF5ECC89;
    case R::fall: return 0xFFED201D;
    case R::buySide: return 0xFF32A5E4;
    case R::count: break;
  }
  return 0;
}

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
