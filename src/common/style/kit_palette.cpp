#include "common/style/kit_palette.h"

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
    case R::count: break;
  }
  return "?";
}

ObservableValue<KitPalette>& kitPalette() {
  static ObservableValue<KitPalette> palette(KitPalette::dark());
  return palette;
}

}  // namespace kw
