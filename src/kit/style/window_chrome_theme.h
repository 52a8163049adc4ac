#pragma once

#include "kit/style/theme_extension.h"

#include <QColor>

#include <memory>
#include <optional>

namespace kw {

// The title-bar colour of a secondary window, taken from its chrome.
class WindowChromeTheme final : public ThemeExtension {
 public:
  static std::shared_ptr<const WindowChromeTheme> create(std::optional<QColor> titleBarColor = std::nullopt);

  // Only through create(): lerp hands out shared references to itself.
  struct Token {
   private:
    friend class WindowChromeTheme;
    Token() = default;
  };
  WindowChromeTheme(Token, std::optional<QColor> titleBarColor) : titleBarColor_(titleBarColor) {}

  const std::optional<QColor>& titleBarColor() const { return titleBarColor_; }

  std::shared_ptr<const ThemeExtension> lerp(const std::shared_ptr<const ThemeExtension>& other,
                                             double t) const override;

  // Linear interpolation of two optional colours; an absent one fades in or
  // out through its partner's colour at zero opacity.
  static std::optional<QColor> lerpColor(const std::optional<QColor>& a, const std::optional<QColor>& b,
                                         double t);

 private:
  std::optional<QColor> titleBarColor_;
};

}  // namespace kw
