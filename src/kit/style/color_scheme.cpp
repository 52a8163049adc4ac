#include "kit/style/color_scheme.h"

#include <cmath>

namespace kw {
namespace {

struct Palette {
  double hue;  // 0..1
  double saturation;
  QColor tone(int t) const { return QColor::fromHslF(static_cast<float>(hue), static_cast<float>(saturation), t / 100.0f); }
};

}  // namespace

ColorScheme ColorScheme::fromSeed(const QColor& seed, Brightness brightness) {
  const QColor hsl = seed.toHsl();
  const double hue = std::max(0.0, static_cast<double>(hsl.hslHueF()));
  const double sat = hsl.hslSaturationF();
  const Palette p{hue, sat};
  const Palette s{hue, sat / 3.0};
  const Palette t{std::fmod(hue + 60.0 / 360.0, 1.0), sat / 2.0};
  const Palette n{hue, sat / 12.0};
  const Palette nv{hue, sat / 6.0};
  const Palette e{0.0, 0.75};

  const bool dark = brightness == Brightness::dark;
  // Tones of the accent role, its text, its container and the container's text.
  const auto pick = [dark](int darkTone, int lightTone) { return dark ? darkTone : lightTone; };

  ColorScheme c;
  c.brightness = brightness;
  c.primary = p.tone(pick(80, 40));
  c.onPrimary = p.tone(pick(20, 100));
  c.primaryContainer = p.tone(pick(30, 90));
  c.onPrimaryContainer = p.tone(pick(90, 10));
  c.inversePrimary = p.tone(pick(40, 80));
  c.secondary = s.tone(pick(80, 40));
  c.onSecondary = s.tone(pick(20, 100));
  c.secondaryContainer = s.tone(pick(30, 90));
  c.onSecondaryContainer = s.tone(pick(90, 10));
  c.tertiary = t.tone(pick(80, 40));
  c.onTertiary = t.tone(pick(20, 100));
  c.tertiaryContainer = t.tone(pick(30, 90));
  c.onTertiaryContainer = t.tone(pick(90, 10));
  c.error = e.tone(pick(80, 40));
  c.onError = e.tone(pick(20, 100));
  c.errorContainer = e.tone(pick(30, 90));
  c.onErrorContainer = e.tone(pick(90, 10));
  c.surface = n.tone(pick(6, 98));
  c.onSurface = n.tone(pick(90, 10));
  c.onSurfaceVariant = nv.tone(pick(80, 30));
  c.inverseSurface = n.tone(pick(90, 20));
  c.onInverseSurface = n.tone(pick(20, 95));
  c.outline = nv.tone(pick(60, 50));
  c.outlineVariant = nv.tone(pick(30, 80));
  c.shadow = QColor(0, 0, 0);
  c.scrim = QColor(0, 0, 0);
  return c;
}

}  // namespace kw
