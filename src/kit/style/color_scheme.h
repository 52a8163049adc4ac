#pragma once

#include <QColor>

namespace kw {

enum class Brightness { light, dark };

// The named colours of a theme, derived from one seed colour.
struct ColorScheme {
  Brightness brightness = Brightness::dark;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, onSurfaceVariant, inverseSurface, onInverseSurface;
  QColor outline, outlineVariant, shadow, scrim;

  // Tonal palettes over the seed's hue (HSL lightness as the tone): the
  // primary keeps the seed's saturation, secondary and neutral ones are
  // muted, the tertiary is turned by 60 degrees.
  static ColorScheme fromSeed(const QColor& seed, Brightness brightness);
};

}  // namespace kw
