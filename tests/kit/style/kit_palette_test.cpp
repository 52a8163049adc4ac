#include "kit/style/kit_palette.h"

#include <gtest/gtest.h>

#include <QString>

#include <set>

namespace kw {
namespace {

// A role added to the enum without its name or its shipped colour would
// paint transparent black and read as "?" in a failing test's message.
TEST(KitPaletteTest, EveryRoleHasOneNameAndAShippedColour) {
  std::set<QString> names;
  for (std::size_t i = 0; i < kKitColorRoleCount; ++i) {
    const auto role = static_cast<KitColorRole>(i);
    const QString name = QString::fromLatin1(KitPalette::roleName(role));
    EXPECT_NE(name, QStringLiteral("?")) << i;
    EXPECT_TRUE(names.insert(name).second) << name.toStdString();
    EXPECT_NE(qAlpha(kitDarkRgb(role)), 0) << name.toStdString();
    EXPECT_EQ(KitPalette::dark()[role].rgba(), kitDarkRgb(role)) << name.toStdString();
  }
}

}  // namespace
}  // namespace kw
