#include "blueprint_core/services/runtime/runtime_node_keys.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw::runtime {
namespace {

// A kept key is the formed one, for every id and family, however often and
// from whichever copy of the id it is asked for.
TEST(RuntimeNodeKeysTest, AKeptKeyIsTheFormedOne) {
  for (const QString id : {"n1", "n2", "edge.n1", ""}) {
    for (QString (*form)(const QString&) : {&keys::edge, &keys::prevA, &keys::counter}) {
      const Key first = nodeKey(form, id);
      EXPECT_EQ(first.text(), form(id));
      EXPECT_EQ(first.hash(), Key(form(id)).hash());
      const QString copy = QString(id.data(), id.size());  // another block of the same text
      EXPECT_EQ(nodeKey(form, copy), first);
      EXPECT_EQ(nodeKey(form, id), first);
    }
  }
}

// More ids than the memo keeps, asked in turn and again: ids that meet on
// one place take turns there, and every answer is still the formed key.
TEST(RuntimeNodeKeysTest, ManyIdsTakeTurnsAndStayRight) {
  std::vector<QString> ids;
  for (int i = 0; i < 3000; ++i) ids.push_back(QStringLiteral("node_") + QString::number(i));
  for (int round = 0; round < 2; ++round)
    for (const QString& id : ids)
      for (QString (*form)(const QString&) : {&keys::edge, &keys::prevB}) ASSERT_EQ(nodeKey(form, id).text(), form(id));
}

}  // namespace
}  // namespace kw::runtime
