#pragma once

#include <QColor>

namespace kw::chart_kit {

// The chart's own controls always wear its fixed dark look, whatever the
// application's theme.
inline constexpr QRgb kSurface = 0xFF3B3B3B;
inline constexpr QRgb kFieldFill = 0xFF4A4A4A;
inline constexpr QRgb kFieldBorder = 0xFF4B4C4E;
inline constexpr QRgb kSecondaryText = 0xFFB2B2B2;
// Hints, and glyph icons given no colour.
inline constexpr QRgb kHintText = 0xFF808080;
inline constexpr QRgb kAccent = 0xFFFF5714;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlack = 0xFF000000;

inline constexpr QRgb kPrimaryTop = 0xFFFF661A;
inline constexpr QRgb kPrimaryBottom = 0xFFFF4705;
inline constexpr QRgb kSecondaryTop = 0xFF444444;
inline constexpr QRgb kSecondaryBottom = 0xFF303030;
inline constexpr QRgb kSecondaryOutline = 0xFF4D4D4D;

inline constexpr QRgb kMenuTop = 0xFF383838;
inline constexpr QRgb kMenuBottom = 0xFF2E2E2E;

inline constexpr QRgb kTipFill = 0xFF2B2B2B;
inline constexpr QRgb kTipBorder = 0xFF3B3B3B;

inline constexpr QRgb kCloseButtonBorder = 0xFF3B3B3B;
// The opacity slider's checkerboard and the check mark on light swatches.
inline constexpr QRgb kCheckerLight = 0xFFCCCCCC;
inline constexpr QRgb kCheckerDark = 0xFF888888;
inline constexpr QRgb kCheckMarkDark = 0xFF202020;

inline QColor withAlpha(QRgb rgb, double opacity) {
  QColor c = QColor::fromRgba(rgb);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

}  // namespace kw::chart_kit
