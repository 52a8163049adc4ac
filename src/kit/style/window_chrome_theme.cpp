#include "kit/style/window_chrome_theme.h"

#include <algorithm>
#include <cmath>

namespace kw {

std::shared_ptr<const WindowChromeTheme> WindowChromeTheme::create(std::optional<QColor> titleBarColor) {
  return std::make_shared<const WindowChromeTheme>(Token{}, titleBarColor);
}

std::shared_ptr<const ThemeExtension> WindowChromeTheme::lerp(
    const std::shared_ptr<const ThemeExtension>& other, double t) const {
  auto chrome = std::dynamic_pointer_cast<const WindowChromeTheme>(other);
  if (!chrome) return shared_from_this();
  return create(lerpColor(titleBarColor_, chrome->titleBarColor_, t));
}

namespace {

int lerpChannel(int a, int b, double t) {
  // Truncated towards zero, then clamped, as colours interpolate elsewhere.
  return std::clamp(static_cast<int>(a + (b - a) * t), 0, 255);
}

QColor scaleAlpha(const QColor& c, double factor) {
  QColor out = c;
  out.setAlpha(std::clamp(static_cast<int>(std::lround(c.alpha() * factor)), 0, 255));
  return out;
}

}  // namespace

std::optional<QColor> WindowChromeTheme::lerpColor(const std::optional<QColor>& a,
                                                   const std::optional<QColor>& b, double t) {
  if (!a && !b) return std::nullopt;
  if (!a) return scaleAlpha(*b, t);
  if (!b) return scaleAlpha(*a, 1.0 - t);
  return QColor(lerpChannel(a->red(), b->red(), t), lerpChannel(a->green(), b->green(), t),
                lerpChannel(a->blue(), b->blue(), t), lerpChannel(a->alpha(), b->alpha(), t));
}

}  // namespace kw
