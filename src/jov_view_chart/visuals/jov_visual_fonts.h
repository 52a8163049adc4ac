#pragma once

#include <QFont>
#include <QString>

namespace kw {

// The fonts of strategy visuals: texts in Noto Sans CJK SC (Latin and
// Chinese alike), marker icons from the Material Icons font. Both come from
// the system's font packages (fonts-noto-cjk,
// fonts-material-design-icons-iconfont).
class JovVisualFonts {
 public:
  static const QString& textFamily();
  static const QString& iconFamily();

  // Sizes are in device-independent pixels; fractions are rounded to whole
  // pixels, at least 1. The weight is CSS-style (400 regular, 700 bold).
  static QFont text(double pixelSize, int weight);
  // The whole pixel size text() gives a font of that size.
  static int textPixelSize(double pixelSize);
  // Falls back to no other font, so a missing glyph is never some other
  // font's character.
  static QFont icon(int pixelSize);
  // Whether the system resolves the icon family to itself.
  static bool iconFontAvailable();
  // Bumped when the application's fonts change (one added or removed) or
  // another application object takes over: measures and glyphs taken
  // before are stale.
  static quint64 generation();
};

}  // namespace kw
