#include "pages/main/extension/extension_page_layout.h"

#include "common/i18n/translation.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(ExtensionPageLayoutTest, PanelLimitsFollowThePageWidth) {
  struct Case {
    double page, stored, least, most, panel, right;
  };
  const Case cases[] = {
      {1400, 310, 260, 879, 310, 1089},                                   // room to widen
      {900, 310, 260, 379, 310, 589},    {900, 500, 260, 379, 379, 520},  // drawn narrower than stored
      {700, 310, 260, 260, 260, 439},                                     // no room: the panel stays at its least
      {400, 310, 190, 190, 190, 209},                                     // the right region gets less than its reserve
      {1920, 310, 260, 1399, 310, 1609},
  };
  for (const Case& c : cases) {
    const ExtensionPanelGeometry g = extensionPanelGeometry(c.page, c.stored);
    EXPECT_DOUBLE_EQ(g.minWidth, c.least) << c.page;
    EXPECT_DOUBLE_EQ(g.maxWidth, c.most) << c.page;
    EXPECT_DOUBLE_EQ(g.panelWidth, c.panel) << c.page;
    EXPECT_DOUBLE_EQ(g.rightWidth, c.right) << c.page;
    EXPECT_DOUBLE_EQ(g.handleLeft, c.panel + 0.5 - 3) << c.page;
  }
  const ExtensionPanelGeometry none = extensionPanelGeometry(0, 310);
  EXPECT_EQ(none.panelWidth, 0);
  EXPECT_EQ(none.rightWidth, 0);
}

TEST(ExtensionPageLayoutTest, TheHandleStaysOnThePage) {
  EXPECT_DOUBLE_EQ(extensionPanelGeometry(4, 310).handleLeft, 0);
  EXPECT_DOUBLE_EQ(extensionPanelGeometry(200, 310).handleLeft, 187.5);
}

TEST(ExtensionPageLayoutTest, ResizingKeepsTheStoredWidthWithinTheLimits) {
  struct Case {
    double stored, movement, page, next;
  };
  const Case cases[] = {
      {310, 40, 1400, 350},  {310, -100, 1400, 260}, {310, 2000, 1400, 879},
      {879, -10, 1400, 869},  // back from the bound at once
      {260, 50, 700, 260},   {310, 5, 900, 315},     {500, 0, 900, 379},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(resizedExtensionPanelWidth(c.stored, c.movement, c.page), c.next)
        << c.stored << " " << c.movement << " " << c.page;
  }
}

TEST(ExtensionPageLayoutTest, BreakpointsOfTheRailAndTheCompactCard) {
  EXPECT_TRUE(showsExtensionFilterRail(760));
  EXPECT_FALSE(showsExtensionFilterRail(759.5));
  EXPECT_FALSE(isCompactExtensionCard(500));
  EXPECT_TRUE(isCompactExtensionCard(499));
}

TEST(ExtensionPageLayoutTest, FilterLabels) {
  Translation::ensureRegistered();
  {
    test::ScopedLocale english{kLocaleEnUs};
    EXPECT_EQ(extensionFilterLabel(QStringLiteral("__all__")), "All");
    EXPECT_EQ(extensionFilterLabel(QStringLiteral("futures")), "Futures");
    EXPECT_EQ(extensionFilterLabel(QStringLiteral("Grid")), "Grid");
  }
  test::ScopedLocale chinese{kLocaleZhCn};
  EXPECT_EQ(extensionFilterLabel(QStringLiteral("__all__")), QString::fromUtf8("全部"));
}

}  // namespace
}  // namespace kw
