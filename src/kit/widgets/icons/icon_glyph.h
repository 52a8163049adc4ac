#pragma once

#include <QFont>
#include <QString>
#include <QStringView>

#include <optional>

namespace kw {

// The icon font of the kit's glyph icons (Debian's
// fonts-material-design-icons-iconfont).
inline const QString kIconFontFamily = QStringLiteral("Material Icons");

// A glyph of the icon font, by its code point.
struct IconGlyph {
  char32_t codepoint = 0;

  bool operator==(const IconGlyph&) const = default;

  static constexpr IconGlyph close() { return {0xE5CD}; }
  static constexpr IconGlyph check() { return {0xE5CA}; }
  static constexpr IconGlyph add() { return {0xE145}; }
  static constexpr IconGlyph remove() { return {0xE15B}; }
  static constexpr IconGlyph arrowUp() { return {0xE316}; }     // keyboard_arrow_up
  static constexpr IconGlyph arrowDown() { return {0xE313}; }   // keyboard_arrow_down
  static constexpr IconGlyph arrowLeft() { return {0xE314}; }   // keyboard_arrow_left
  static constexpr IconGlyph arrowRight() { return {0xE315}; }  // keyboard_arrow_right
  static constexpr IconGlyph arrowDropDown() { return {0xE5C5}; }
  static constexpr IconGlyph arrowDropUp() { return {0xE5C7}; }
  static constexpr IconGlyph language() { return {0xE894}; }
  static constexpr IconGlyph tune() { return {0xE429}; }
  static constexpr IconGlyph accountTree() { return {0xE97A}; }
  static constexpr IconGlyph extension() { return {0xE87B}; }  // a puzzle piece
  static constexpr IconGlyph tag() { return {0xE9EF}; }        // a hash sign
  static constexpr IconGlyph block() { return {0xE14B}; }      // a struck-through circle
  static constexpr IconGlyph star() { return {0xE838}; }
  static constexpr IconGlyph starHalf() { return {0xE839}; }
  static constexpr IconGlyph starBorder() { return {0xE83A}; }  // an outlined star

  QString text() const { return QString::fromUcs4(&codepoint, 1); }
};

// The icon font at a pixel size (at least 1).
QFont iconGlyphFont(double size);

// The glyph of an icon-font name ("close", "keyboard_arrow_down"), for the
// names the system uses; none for a name the table does not hold.
std::optional<IconGlyph> iconGlyphNamed(QStringView name);

}  // namespace kw
