#include "kit/widgets/icons/icon_glyph.h"

#include "kit/widgets/kit_widget.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kw {

QFont iconGlyphFont(double size) {
  QFont font(kIconFontFamily);
  font.setPixelSize(std::max(1, kitPixels(size)));
  return font;
}

std::optional<IconGlyph> iconGlyphNamed(QStringView name) {
  static constexpr std::array<std::pair<const char16_t*, char32_t>, 13> kGlyphs{{
      {u"close", IconGlyph::close().codepoint},
      {u"check", IconGlyph::check().codepoint},
      {u"add", IconGlyph::add().codepoint},
      {u"remove", IconGlyph::remove().codepoint},
      {u"keyboard_arrow_up", IconGlyph::arrowUp().codepoint},
      {u"keyboard_arrow_down", IconGlyph::arrowDown().codepoint},
      {u"keyboard_arrow_left", IconGlyph::arrowLeft().codepoint},
      {u"keyboard_arrow_right", IconGlyph::arrowRight().codepoint},
      {u"arrow_drop_down", IconGlyph::arrowDropDown().codepoint},
      {u"arrow_drop_up", IconGlyph::arrowDropUp().codepoint},
      {u"language", IconGlyph::language().codepoint},
      {u"arrow_back", 0xE5C4},
      {u"arrow_forward", 0xE5C8},
  }};
  for (const auto& [key, codepoint] : kGlyphs) {
    if (name == QStringView(key)) return IconGlyph{codepoint};
  }
  return std::nullopt;
}

}  // namespace kw
