#include "kit/style/kit_palette.h"

namespace kw {

KitPalette KitPalette::dark() {
  using R = KitColorRole;
  KitPalette p;
  for (std::size_t i = 0; i < kKitColorRoleCount; ++i) {
    const auto role = static_cast<R>(i);
    p[role] = QColor::fromRgba(kitDarkRgb(role));
  }
  return p;
}

const char* KitPalette::roleName(KitColorRole role) {
  using R = KitColorRole;
  switch (role) {
    case R::accent: return "accent";
    case R::bodyText: return "bodyText";
    case R::secondaryText: return "secondaryText";
    case R::strongText: return "strongText";
    case R::panelBackground: return "panelBackground";
    case R::raised: return "raised";
    case R::inputFill: return "inputFill";
    case R::track: return "track";
    case R::pageBackground: return "pageBackground";
    case R::titleBar: return "titleBar";
    case R::frameBorder: return "frameBorder";
    case R::primaryGradientTop: return "primaryGradientTop";
    case R::primaryGradientBottom: return "primaryGradientBottom";
    case R::secondaryGradientTop: return "secondaryGradientTop";
    case R::secondaryGradientBottom: return "secondaryGradientBottom";
    case R::bevelShadow: return "bevelShadow";
    case R::bevelHighlight: return "bevelHighlight";
    case R::buttonRing: return "buttonRing";
    case R::hoverOverlay: return "hoverOverlay";
    case R::pressOverlay: return "pressOverlay";
    case R::iconOverlay: return "iconOverlay";
    case R::disabledVeil: return "disabledVeil";
    case R::shadow: return "shadow";
    case R::rowSelected: return "rowSelected";
    case R::signalGood: return "signalGood";
    case R::signalBad: return "signalBad";
    case R::lightClose: return "lightClose";
    case R::lightMinimize: return "lightMinimize";
    case R::lightMaximize: return "lightMaximize";
    case R::progressPending: return "progressPending";
    case R::progressDone: return "progressDone";
    case R::progressFailed: return "progressFailed";
    case R::progressTrack: return "progressTrack";
    case R::progressText: return "progressText";
    case R::signalWarning: return "signalWarning";
    case R::signalInfo: return "signalInfo";
    case R::dangerText: return "dangerText";
    case R::boardGround: return "boardGround";
    case R::chartGround: return "chartGround";
    case R::panelHeaderTop: return "panelHeaderTop";
    case R::panelHeaderBottom: return "panelHeaderBottom";
    case R::panelHeaderActiveTop: return "panelHeaderActiveTop";
    case R::panelHeaderActiveBottom: return "panelHeaderActiveBottom";
    case R::tabActive: return "tabActive";
    case R::depthBid: return "depthBid";
    case R::depthAsk: return "depthAsk";
    case R::depthBidText: return "depthBidText";
    case R::depthAskText: return "depthAskText";
    case R::depthHoverBox: return "depthHoverBox";
    case R::depthHoverText: return "depthHoverText";
    case R::rise: return "rise";
    case R::fall: return "fall";
    case R::buySide: return "buySide";
    case R::count: break;
  }
  return "?";
}

ObservableValue<KitPalette>& kitPalette() {
  static ObservableValue<KitPalette> palette(KitPalette::dark());
  return palette;
}

}  // namespace kw
