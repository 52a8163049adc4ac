#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <span>

namespace kw {

// The icon names a strategy may give an `icon` text shape, each the glyph of
// the same base name in the Material Icons font (the installed font has no
// sharp style, so "_sharp" names take the regular glyph).
class JovVisualIconTable {
 public:
  struct Entry {
    const char16_t* name;
    char32_t codepoint;
  };

  // The glyph of the trimmed name, case as given; none for any other name.
  static std::optional<char32_t> codepoint(QStringView name);
  // All 28 names in the order strategies list them.
  static std::span<const Entry> entries();
};

}  // namespace kw
