#include "jov_view_chart/visuals/jov_visual_icon_table.h"

#include "jov_view_chart/visuals/jov_visual_fonts.h"

#include <QFontMetricsF>
#include <QString>

#include <gtest/gtest.h>

#include <set>

namespace kw {
namespace {

TEST(JovVisualIconTableTest, TheTwentyEightNamesAreDistinctGlyphsOfTheInstalledFont) {
  ASSERT_TRUE(JovVisualFonts::iconFontAvailable()) << "fonts-material-design-icons-iconfont is not installed";
  const QFontMetricsF metrics(JovVisualFonts::icon(24));
  std::set<char32_t> codepoints;
  std::set<QString> names;
  for (const JovVisualIconTable::Entry& entry : JovVisualIconTable::entries()) {
    const QString name = QString::fromUtf16(entry.name);
    names.insert(name);
    codepoints.insert(entry.codepoint);
    EXPECT_TRUE(metrics.inFontUcs4(uint(entry.codepoint))) << name.toStdString();
    EXPECT_EQ(JovVisualIconTable::codepoint(name), entry.codepoint);
  }
  EXPECT_EQ(names.size(), 28u);
  EXPECT_EQ(codepoints.size(), 28u);
}

TEST(JovVisualIconTableTest, NamesAreTrimmedButOtherwiseExact) {
  EXPECT_EQ(JovVisualIconTable::codepoint(u"  flag_sharp \t"), char32_t(0xE153));
  EXPECT_EQ(JovVisualIconTable::codepoint(u"north_sharp"), char32_t(0xF1E0));
  EXPECT_EQ(JovVisualIconTable::codepoint(u"Flag_sharp"), std::nullopt);
  EXPECT_EQ(JovVisualIconTable::codepoint(u"flag"), std::nullopt);
  EXPECT_EQ(JovVisualIconTable::codepoint(u"rocket_sharp"), std::nullopt);
  EXPECT_EQ(JovVisualIconTable::codepoint(u""), std::nullopt);
  EXPECT_EQ(JovVisualIconTable::codepoint(u"   "), std::nullopt);
}

}  // namespace
}  // namespace kw
