#include "pages/blueprint/index/graph/blueprint_document_ids.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kw {
namespace {

BlueprintDocumentPtr documentWith(const QStringList& nodeIds) {
  BlueprintNodeList nodes;
  BlueprintConnectionList wires;
  for (const QString& id : nodeIds) {
    nodes.push_back(BlueprintNodeInstance::create(id, QStringLiteral("tool.add"), {}, {}, Value::map()));
    if (nodes.size() > 1) wires.push_back({QStringLiteral("w_") + id, nodes[nodes.size() - 2]->id(), "value", id, "a"});
  }
  return BlueprintDocument::create({.id = QStringLiteral("bp"), .nodes = std::move(nodes), .connections = wires});
}

QStringList listed(const BlueprintDocumentIds::IdSet& ids) {
  QStringList out;
  for (QStringView id : ids) out.append(id.toString());
  return out;
}

// The ids answered are always those of the document asked of: the one kept,
// another one after it, the kept one again, and one made where a released
// document stood (which may reuse its address).
TEST(BlueprintDocumentIdsTest, AnswersTheIdsOfTheDocumentAskedOfWhicheverWasKept) {
  BlueprintDocumentIds ids;
  const BlueprintDocumentPtr first = documentWith({"a", "b", "c"});
  const BlueprintDocumentPtr second = documentWith({"a", "b", "c", "d"});
  struct Case {
    const char* what;
    BlueprintDocumentPtr document;
    QStringList nodes;
    QStringList wires;
  };
  const Case cases[] = {
      {"first", first, {"a", "b", "c"}, {"w_b", "w_c"}},
      {"first again", first, {"a", "b", "c"}, {"w_b", "w_c"}},
      {"second", second, {"a", "b", "c", "d"}, {"w_b", "w_c", "w_d"}},
      {"first after the second", first, {"a", "b", "c"}, {"w_b", "w_c"}},
      {"none", nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listed(ids.nodeIds(c.document)), c.nodes) << c.what;
    EXPECT_EQ(listed(ids.connectionIds(c.document)), c.wires) << c.what;
  }

  BlueprintDocumentPtr released = documentWith({"x", "y"});
  EXPECT_EQ(listed(ids.nodeIds(released)), QStringList({"x", "y"}));
  released.reset();
  for (int i = 0; i < 8; ++i) {
    const BlueprintDocumentPtr next = documentWith({QString::number(i)});
    EXPECT_EQ(listed(ids.nodeIds(next)), QStringList({QString::number(i)})) << i;
    EXPECT_EQ(listed(ids.connectionIds(next)), QStringList()) << i;
  }
}

}  // namespace
}  // namespace kw
