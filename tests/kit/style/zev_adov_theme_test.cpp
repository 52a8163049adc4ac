#include "kit/style/zev_adov_theme.h"

#include "kit/style/window_chrome_theme.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(ZevAdovThemeTest, DarkThemeWithTheApplicationColours) {
  const ZevAdovTheme theme = buildZevAdovTheme();
  const QColor page = QColor::fromRgba(0xFF262626);
  const QColor text = QColor::fromRgba(0xFFB2B2B2);
  EXPECT_EQ(theme.scaffoldBackgroundColor, page);
  EXPECT_EQ(theme.colorScheme.surface, page);
  EXPECT_EQ(theme.colorScheme.brightness, Brightness::dark);
  EXPECT_EQ(theme.textTheme.body, text);
  EXPECT_EQ(theme.textTheme.display, text);
  EXPECT_EQ(theme.primaryTextTheme.body, text);
  EXPECT_EQ(theme.primaryTextTheme.display, text);
  EXPECT_TRUE(theme.extensions.empty());
  EXPECT_EQ(theme.extension<WindowChromeTheme>(), nullptr);

  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    EXPECT_EQ(theme.palette.color(QPalette::Active, role), text) << role;
  }
  EXPECT_EQ(theme.palette.color(QPalette::Window), page);
  EXPECT_EQ(theme.palette.color(QPalette::Base), page);
  EXPECT_EQ(theme.palette.color(QPalette::Highlight), theme.colorScheme.primary);
}

TEST(ZevAdovThemeTest, SchemeFollowsTheSeedInDarkTones) {
  const ColorScheme& c = buildZevAdovTheme().colorScheme;
  const QColor seed = QColor::fromRgba(0xFFFF5714);
  // The accent keeps the seed's hue; dark schemes use light accents on dark containers.
  EXPECT_NEAR(c.primary.hslHueF(), seed.hslHueF(), 0.01);
  EXPECT_GT(c.primary.lightnessF(), 0.7);
  EXPECT_LT(c.onPrimary.lightnessF(), 0.3);
  EXPECT_LT(c.primaryContainer.lightnessF(), c.primary.lightnessF());
  EXPECT_LT(c.secondary.hslSaturationF(), c.primary.hslSaturationF());
  EXPECT_GT(c.onSurface.lightnessF(), 0.8);
}

TEST(ZevAdovThemeTest, CarriesAGivenWindowChromeTheme) {
  auto chrome = WindowChromeTheme::create(QColor(10, 20, 30));
  const ZevAdovTheme theme = buildZevAdovTheme(chrome);
  ASSERT_EQ(theme.extensions.size(), 1u);
  EXPECT_EQ(theme.extension<WindowChromeTheme>(), chrome);
}

class OtherExtension final : public ThemeExtension {
 public:
  std::shared_ptr<const ThemeExtension> lerp(const std::shared_ptr<const ThemeExtension>&, double) const override {
    return shared_from_this();
  }
};

TEST(WindowChromeThemeTest, LerpInterpolatesTitleBarColours) {
  auto a = WindowChromeTheme::create(QColor(0, 100, 200, 255));
  auto b = WindowChromeTheme::create(QColor(100, 0, 0, 55));
  auto mid = std::dynamic_pointer_cast<const WindowChromeTheme>(a->lerp(b, 0.5));
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(*mid->titleBarColor(), QColor(50, 50, 100, 155));

  // An absent colour fades through the present one.
  auto none = WindowChromeTheme::create();
  auto fadingIn = std::dynamic_pointer_cast<const WindowChromeTheme>(none->lerp(a, 0.25));
  EXPECT_EQ(*fadingIn->titleBarColor(), QColor(0, 100, 200, 64));
  auto fadingOut = std::dynamic_pointer_cast<const WindowChromeTheme>(a->lerp(none, 0.25));
  EXPECT_EQ(*fadingOut->titleBarColor(), QColor(0, 100, 200, 191));
  auto stillNone = std::dynamic_pointer_cast<const WindowChromeTheme>(none->lerp(none, 0.5));
  EXPECT_FALSE(stillNone->titleBarColor().has_value());
}

TEST(WindowChromeThemeTest, LerpWithAnotherKindReturnsThisTheme) {
  auto chrome = WindowChromeTheme::create(QColor(1, 2, 3));
  auto other = std::make_shared<const OtherExtension>();
  EXPECT_EQ(chrome->lerp(other, 0.5), chrome);
  EXPECT_EQ(chrome->lerp(nullptr, 0.5), chrome);
}

}  // namespace
}  // namespace kw
