#include "blueprint_core/services/runtime/nodes/runtime_schema_table.h"

#include <gtest/gtest.h>

namespace kw::runtime {
namespace {

// Whatever text an id comes in (the same block again, an equal text of its
// own, one a table never had), each table answers from its own entries.
TEST(RuntimeSchemaTableTest, EachTableAnswersForItsOwnIdsInAnyText) {
  const SchemaTable<int> first{{QStringLiteral("a.one"), 1}, {QStringLiteral("a.two"), 2}};
  const SchemaTable<int> second{{QStringLiteral("a.one"), 10}};
  const QString one = QStringLiteral("a.one");
  QString two = QStringLiteral("a.");
  two += QStringLiteral("two");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(first.find(one));
    EXPECT_EQ(*first.find(one), 1);
    ASSERT_TRUE(second.find(one));
    EXPECT_EQ(*second.find(one), 10);
    ASSERT_TRUE(first.find(two));
    EXPECT_EQ(*first.find(two), 2);
    EXPECT_FALSE(second.find(two));
    EXPECT_EQ(*first.find(QString(two.constData(), two.size())), 2) << "an equal text of its own";
    EXPECT_FALSE(first.find(QString()));
    EXPECT_FALSE(first.find(one.left(3)));
  }
}

}  // namespace
}  // namespace kw::runtime
