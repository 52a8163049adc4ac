#include "pages/window/backtest/back_test_chart_visual_scene_colors.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

TEST(BackTestSceneColorsTest, ReadsSixDigitsOpaqueAndEightAsArgbElseNone) {
  struct Case {
    const char* text;
    std::optional<QRgb> argb;
  };
  for (const Case& c : {
           Case{"#ff5714", 0xFFFF5714},
           Case{"FF5714", 0xFFFF5714},
           Case{"0xFF5714", 0xFFFF5714},
           Case{"  0X#80ff5714 ", 0x80FF5714},
           Case{"#80FF5714", 0x80FF5714},
           Case{"#FF571", std::nullopt},
           Case{"#GGGGGG", std::nullopt},
           Case{"#+FF5714", std::nullopt},
           Case{"##FF5714", std::nullopt},
           Case{"", std::nullopt},
       }) {
    const std::optional<QColor> read = parseSceneColor(QString::fromLatin1(c.text));
    ASSERT_EQ(read.has_value(), c.argb.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(read->rgba(), *c.argb) << c.text;
    }
  }
}

TEST(BackTestSceneColorsTest, WritesEightUpperCaseDigitsZeroPadded) {
  EXPECT_EQ(formatMountColorValue(QColor::fromRgba(0x0000000A)), QStringLiteral("#0000000A"));
  EXPECT_EQ(formatMountColorValue(QColor::fromRgba(0xFFFF5714)), QStringLiteral("#FFFF5714"));
  EXPECT_EQ(parseSceneColor(formatMountColorValue(QColor::fromRgba(0x80ABCDEF)))->rgba(), 0x80ABCDEFu);
}

}  // namespace
}  // namespace kw
