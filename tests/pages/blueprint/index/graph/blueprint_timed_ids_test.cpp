#include "pages/blueprint/index/graph/blueprint_timed_ids.h"

#include "foundation/scheduler.h"

#include <QSet>

#include <gtest/gtest.h>

namespace kw {
namespace {

// On a clock that never moves, each id taken before gives the next form:
// the same stamp first, then a counter from 1 on.
TEST(BlueprintTimedIdsTest, AClockThatDoesNotMoveStillGivesAFreeIdInTheStoredForm) {
  ManualScheduler time;
  setTime(&time, &time);
  const QString micros = QString::number(time.nowUs());
  struct Case {
    QStringView prefix;
    qsizetype index;
    QStringList expected;  // one id per call, each taken by the next
  };
  const Case cases[] = {
      {u"node_", -1, {"node_" + micros, "node_" + micros + "_1", "node_" + micros + "_2"}},
      {u"edge_", 0, {"edge_" + micros + "_0", "edge_" + micros + "_0_1", "edge_" + micros + "_0_2"}},
      {u"group_", 12, {"group_" + micros + "_12", "group_" + micros + "_12_1"}},
  };
  for (const Case& c : cases) {
    QSet<QString> taken;
    for (const QString& expected : c.expected) {
      const QString id =
          freshTimedId(c.prefix, c.index, [&](const QString& candidate) { return taken.contains(candidate); });
      EXPECT_EQ(id, expected);
      taken.insert(id);
    }
  }
  setTime(nullptr, nullptr);
}

}  // namespace
}  // namespace kw
