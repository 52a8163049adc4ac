#include "pages/blueprint/my_blueprint/my_blueprint_bottom_tabs.h"
#include "pages/blueprint/my_blueprint/my_blueprint_composite_tree.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace kw {
namespace {

BlueprintCanvasGroup group(const QString& id, QStringList members, bool composite = true) {
  BlueprintCanvasGroup g;
  g.id = id;
  g.title = id;
  g.nodeIds = std::move(members);
  g.composite = composite;
  return g;
}

// "parent:child,child" per parent, top level as "-", in map order.
QStringList shape(const BlueprintCompositeTree& tree) {
  QStringList out;
  for (const auto& [parent, children] : tree) {
    QStringList ids;
    for (const BlueprintCanvasGroup& child : children) ids << child.id;
    out << parent.value_or(QStringLiteral("-")) + u':' + ids.join(u',');
  }
  return out;
}

TEST(MyBlueprintCompositeTree, NestsByContainment) {
  const struct {
    const char* name;
    std::vector<BlueprintCanvasGroup> groups;
    QStringList expected;
  } cases[] = {
      {"A contains B contains C, listed inner first",
       {group("C", {"a"}), group("B", {"a", "b"}), group("A", {"a", "b", "c"})},
       {"-:A", "A:B", "B:C"}},
      {"equal member sets stay siblings",
       {group("A", {"a", "b"}), group("B", {"b", "a"})},
       {"-:A,B"}},
      {"the smaller of two containers wins",
       {group("Big", {"a", "b", "c", "d"}), group("Mid", {"a", "b", "c"}), group("X", {"a"})},
       {"-:Big", "Big:Mid", "Mid:X"}},
      {"a tie goes to the earlier group",
       {group("L", {"a", "b"}), group("R", {"a", "c"}), group("X", {"a"})},
       {"-:L,R", "L:X"}},
      {"plain groups are left out and never parents",
       {group("Plain", {"a", "b", "c"}, false), group("A", {"a"}), group("B", {"b"})},
       {"-:A,B"}},
      {"a group that is contained nowhere is top level",
       {group("A", {"a", "b"}), group("D", {"d"}), group("C", {"b"})},
       {"-:A,D", "A:C"}},
      {"no groups, no rows", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(buildCompositeTree(c.groups)), c.expected) << c.name;
}

TEST(MyBlueprintCompositeTree, PathStartsWithComparesTheLeadingIds) {
  const struct {
    QStringList path;
    QStringList prefix;
    bool starts;
  } cases[] = {
      {{}, {}, true},
      {{"A"}, {}, true},
      {{"A", "B"}, {"A"}, true},
      {{"A", "B"}, {"A", "B"}, true},
      {{"A"}, {"A", "B"}, false},
      {{"A", "B"}, {"B"}, false},
      {{"A", "C"}, {"A", "B"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathStartsWith(c.path, c.prefix), c.starts) << c.path.join('/').toStdString() << " | "
                                                           << c.prefix.join('/').toStdString();
  }
}

TEST(MyBlueprintBottomTabsTable, TheGapStartsAfterTheTabsBeforeTheSelectedOne) {
  EXPECT_DOUBLE_EQ(MyBlueprintBottomTabs::gapStartFor({50, 60}, 0), 8);
  EXPECT_DOUBLE_EQ(MyBlueprintBottomTabs::gapStartFor({50, 60}, 1), 8 + 50 + 6);
}

TEST(MyBlueprintBottomTabsTable, TheTopLineRepaintsOnColourOrAMoveOverHalfAPixel) {
  const TopGapLinePainter base(QColor(0x30, 0x30, 0x30), 8, 40);
  EXPECT_FALSE(TopGapLinePainter(QColor(0x30, 0x30, 0x30), 8.5, 40.4).shouldRepaint(base));
  EXPECT_TRUE(TopGapLinePainter(QColor(0x30, 0x30, 0x30), 8.6, 40).shouldRepaint(base));
  EXPECT_TRUE(TopGapLinePainter(QColor(0x30, 0x30, 0x30), 8, 39.4).shouldRepaint(base));
  EXPECT_TRUE(TopGapLinePainter(QColor(0x40, 0x30, 0x30), 8, 40).shouldRepaint(base));
}

TEST(MyBlueprintBottomTabsTable, TheTopLineLeavesTheGapOpenAndStaysInside) {
  QImage image(100, 2, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    TopGapLinePainter(Qt::white, 10, 20).paint(p, 100);
    TopGapLinePainter(Qt::white, -5, 500).paint(p, 100);  // clamped: draws nothing
  }
  EXPECT_EQ(qAlpha(image.pixel(5, 0)), 255);
  EXPECT_EQ(qAlpha(image.pixel(15, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(29, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(30, 0)), 255);
  EXPECT_EQ(qAlpha(image.pixel(99, 0)), 255);
  EXPECT_EQ(qAlpha(image.pixel(50, 1)), 0);
}

}  // namespace
}  // namespace kw
