#include "blueprint_core/services/runtime/runtime_output_map.h"

#include <gtest/gtest.h>

namespace kw::runtime {
namespace {

// A node that gives the same keys again refills its kept map: no map is
// built, and the result equals the one a fresh map would hold.
TEST(RuntimeOutputMapTest, TheSameKeysRefillTheKeptMapAndOthersBuildANewOne) {
  const QString result = QStringLiteral("result");
  Value kept;
  RuntimeOutputMap output(kept);
  {
    const Value first = output.make({{result, true}, {QStringLiteral("count"), 1}});
    EXPECT_EQ(first, Value::object({{result, true}, {QStringLiteral("count"), 1}}));
    EXPECT_TRUE(first.sameRef(kept));
  }  // the step's holders are gone before the engine empties the map

  releaseOutputMap(kept);
  EXPECT_EQ(kept, Value::object({{result, Value()}, {QStringLiteral("count"), Value()}}));
  const std::uint64_t copies = detail::containerCopies();
  const Value again = output.make({{result, false}, {QStringLiteral("count"), 2}});
  EXPECT_EQ(again, Value::object({{result, false}, {QStringLiteral("count"), 2}}));
  EXPECT_TRUE(again.sameRef(kept)) << "the kept map, refilled";
  EXPECT_EQ(detail::containerCopies(), copies);

  // Other keys, or the same in another order, give a map of their own.
  const Value other = output.make({{QStringLiteral("count"), 3}, {result, true}});
  EXPECT_EQ(other, Value::object({{QStringLiteral("count"), 3}, {result, true}}));
  EXPECT_FALSE(other.sameRef(again));
  EXPECT_EQ(outputMap(nullptr, {{result, 1}}), Value::object({{result, 1}}));
}

// A flag's map is the map Value::object makes, whatever the path: through a
// kept map (under copy-on-write one map per key text and flag, never
// written into by the node's next flag), without one, and for one text
// spelled by two blocks.
TEST(RuntimeOutputMapTest, AFlagGivesTheMapOfItsKeyAndValue) {
  const QString result = QStringLiteral("result");
  const QString spelledAgain = QString::fromLatin1("result");
  const QString eventOut = QStringLiteral("eventOut");
  Value kept;
  RuntimeOutputMap output(kept);
  for (const bool flag : {true, false, false, true}) {
    for (const QString* key : {&result, &spelledAgain, &eventOut}) {
      SCOPED_TRACE(testing::Message() << key->toStdString() << " " << flag);
      const Value want = Value::object({{*key, flag}});
      const Value through = boolOutputMap(&output, *key, flag);
      EXPECT_EQ(through, want);
      EXPECT_EQ(through.asMap().begin()->first, *key);
      EXPECT_EQ(boolOutputMap(nullptr, *key, flag), want);
      EXPECT_EQ(boolOutputMap(&output, *key, !flag), Value::object({{*key, !flag}}));
      EXPECT_EQ(through, want) << "a later flag left it as it was";
    }
  }
}

}  // namespace
}  // namespace kw::runtime
