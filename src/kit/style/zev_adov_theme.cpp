#include "kit/style/zev_adov_theme.h"

namespace kw {

QPalette standardDarkPalette() {
  QPalette p;
  const QColor window(0x30, 0x30, 0x30);
  const QColor base(0x42, 0x42, 0x42);
  const QColor text(0xFF, 0xFF, 0xFF);
  const QColor disabledText(0xFF, 0xFF, 0xFF, 0x62);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(0xFF, 0xFF, 0xFF, 0x99));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, base);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, text);
  p.setColor(QPalette::Light, QColor(0x5A, 0x5A, 0x5A));
  p.setColor(QPalette::Midlight, QColor(0x4A, 0x4A, 0x4A));
  p.setColor(QPalette::Mid, QColor(0x3A, 0x3A, 0x3A));
  p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
  p.setColor(QPalette::Shadow, QColor(0, 0, 0));
  p.setColor(QPalette::Highlight, QColor(0x90, 0xCA, 0xF9));
  p.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
  p.setColor(QPalette::Link, QColor(0x90, 0xCA, 0xF9));
  p.setColor(QPalette::LinkVisited, QColor(0xCE, 0x93, 0xD8));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabledText);
  }
  return p;
}

ZevAdovTheme buildZevAdovTheme(std::shared_ptr<const WindowChromeTheme> windowChromeTheme) {
  const QColor text = QColor::fromRgba(kThemeTextColor);
  const QColor page = QColor::fromRgba(kPageBackground);

  ZevAdovTheme theme;
  theme.palette = standardDarkPalette();
  theme.textTheme = {text, text};
  theme.primaryTextTheme = {text, text};
  theme.colorScheme = ColorScheme::fromSeed(QColor::fromRgba(kThemeSeedColor), Brightness::dark);
  theme.colorScheme.surface = page;
  theme.scaffoldBackgroundColor = page;
  if (windowChromeTheme) theme.extensions.push_back(std::move(windowChromeTheme));

  // The widget palette follows the same choices (active and inactive groups;
  // the disabled group keeps the dimmed texts of the dark palette).
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    QPalette& p = theme.palette;
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::Window, page);
    p.setColor(group, QPalette::Base, theme.colorScheme.surface);
    p.setColor(group, QPalette::Highlight, theme.colorScheme.primary);
    p.setColor(group, QPalette::HighlightedText, theme.colorScheme.onPrimary);
    p.setColor(group, QPalette::Link, theme.colorScheme.primary);
  }
  return theme;
}

}  // namespace kw
