#include "kit/style/kit_palette.h"

namespace kw {

KitPalette KitPalette::dark() {
  using R = KitColorRole;
  KitPalette p;
  auto set = [&p](R role, QRgb argb) { p[role] = QColor::fromRgba(argb); };
  set(R::accent, 0xFFFF5714);
  set(R::bodyText, 0xFFB2B2B2);
  set(R::secondaryText, 0xFF808080);
  set(R::strongText, 0xFFFFFFFF);
  set(R::panelBackground, 0xFF222222);
  set(R::raised, 0xFF303030);
  set(R::inputFill, 0xFF4A4A4A);
  set(R::track, 0xFF4B4C4E);
  set(R::pageBackground, 0xFF262626);
  set(R::titleBar, 0xFF2E2E2E);
  set(R::frameBorder, 0xFF3B3B3B);
  set(R::primaryGradientTop, 0xFFFF661A);
  set(R::primaryGradientBottom, 0xFFFF4705);
  set(R::secondaryGradientTop, 0xFF444444);
  set(R::secondaryGradientBottom, 0xFF303030);
  set(R::bevelShadow, 0x80000000);
  set(R::bevelHighlight, 0x0CFFFFFF);
  set(R::buttonRing, 0xFF4D4D4D);
  set(R::hoverOverlay, 0x14FFFFFF);
  set(R::pressOverlay, 0x1FFFFFFF);
  set(R::iconOverlay, 0x33FFFFFF);
  set(R::disabledVeil, 0x4DFFFFFF);
  set(R::shadow, 0xFF000000);
  set(R::rowSelected, 0xFF3A3A3A);
  set(R::signalGood, 0xFF5ECC89);
  set(R::signalBad, 0xFFED201D);
  set(R::lightClose, 0xFFFF5F57);
  set(R::lightMinimize, 0xFFFEBC2E);
  set(R::lightMaximize, 0xFF28C840);
  set(R::progressPending, 0xFF8A8A8A);
  set(R::progressDone, 0xFF2EBD85);
  set(R::progressFailed, 0xFFF6465D);
  set(R::progressTrack, 0x33FFFFFF);
  set(R::progressText, 0xFFE0E0E0);
  set(R::signalWarning, 0xFFFEBC2E);
  set(R::signalInfo, 0xFF32A5E4);
  set(R::dangerText, 0xFFFF5C5C);
  set(R::boardGround, 0xFF101010);
  set(R::chartGround, 0xFF141414);
  set(R::panelHeaderTop, 0xFF262626);
  set(R::panelHeaderBottom, 0xFF1E1E1E);
  set(R::panelHeaderActiveTop, 0xFF3A3A3A);
  set(R::panelHeaderActiveBottom, 0xFF2C2C2C);
  set(R::tabActive, 0xFF2A2A2A);
  set(R::depthBid, 0xFF19C37D);
  set(R::depthAsk, 0xFFFF4D4F);
  set(R::depthBidText, 0xFFA7E4B5);
  set(R::depthAskText, 0xFFF0A7A8);
  set(R::depthHoverBox, 0xFF1B1F26);
  set(R::depthHoverText, 0xFFE6EAF2);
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
    case R::count: break;
  }
  return "?";
}

ObservableValue<KitPalette>& kitPalette() {
  static ObservableValue<KitPalette> palette(KitPalette::dark());
  return palette;
}

}  // namespace kw
