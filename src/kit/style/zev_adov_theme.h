#pragma once

#include "kit/style/color_scheme.h"
#include "kit/style/kit_palette.h"
#include "kit/style/theme_extension.h"
#include "kit/style/window_chrome_theme.h"

#include <QColor>
#include <QPalette>

#include <memory>
#include <vector>

namespace kw {

// The application theme: the widget palette plus the values screens paint
// with directly.
struct ZevAdovTheme {
  struct TextColors {
    QColor body;
    QColor display;
  };

  QPalette palette;
  ColorScheme colorScheme;
  QColor scaffoldBackgroundColor;
  TextColors textTheme;
  TextColors primaryTextTheme;
  std::vector<std::shared_ptr<const ThemeExtension>> extensions;

  // The extension of type T, or nullptr.
  template <class T>
  std::shared_ptr<const T> extension() const {
    for (const auto& e : extensions) {
      if (auto found = std::dynamic_pointer_cast<const T>(e)) return found;
    }
    return nullptr;
  }
};

inline constexpr QRgb kPageBackground = kitDarkRgb(KitColorRole::pageBackground);
inline constexpr QRgb kThemeTextColor = kitDarkRgb(KitColorRole::bodyText);
inline constexpr QRgb kThemeSeedColor = kitDarkRgb(KitColorRole::accent);

// The dark theme of every window; a secondary window passes its chrome.
ZevAdovTheme buildZevAdovTheme(std::shared_ptr<const WindowChromeTheme> windowChromeTheme = nullptr);

// The toolkit's plain dark palette the application theme starts from.
QPalette standardDarkPalette();

}  // namespace kw
