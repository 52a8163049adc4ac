#include "blueprint_core/services/runtime/runtime_output_map.h"

#include "foundation/json_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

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

// Keys held apart from their values give what the pairs give: in the kept
// map, refilled while the keys stay, a map of their own for other keys or
// another order, and a fresh map without a kept one.
TEST(RuntimeOutputMapTest, KeysAndValuesHeldApartGiveWhatThePairsGive) {
  static const QString keys[] = {QStringLiteral("out"), QStringLiteral("symbol"), QStringLiteral("time")};
  static const QString reordered[] = {QStringLiteral("symbol"), QStringLiteral("out"), QStringLiteral("time")};
  Value kept;
  RuntimeOutputMap output(kept);
  for (const qint64 time : {qint64{5}, qint64{6}}) {
    const Value on(time % 2 == 0);
    const Value symbol(QStringLiteral("BTCUSDT"));
    const Value stamp(time);
    const Value* const values[] = {&on, &symbol, &stamp};
    const Value made = outputMap(&output, keys, values);
    EXPECT_EQ(made, Value::object({{keys[0], on}, {keys[1], symbol}, {keys[2], stamp}}));
    EXPECT_TRUE(made.sameRef(kept));
    EXPECT_EQ(outputMap(nullptr, keys, values), made);
    releaseHeldValues(kept);
  }
  const Value on(true);
  const Value symbol(QStringLiteral("ETHUSDT"));
  const Value stamp(7);
  const Value* const values[] = {&symbol, &on, &stamp};
  const Value other = outputMap(&output, reordered, values);
  EXPECT_EQ(json::writeText(other),
            json::writeText(Value::object({{reordered[0], symbol}, {reordered[1], on}, {reordered[2], stamp}})));
}

// After a step the engine lets go of what a kept map's values hold: texts
// and containers are emptied, flags and numbers stay (they hold nothing),
// and a map of numbers alone is not written at all. The next refill gives
// what a fresh map would hold, in the kept map.
TEST(RuntimeOutputMapTest, ReleasingHeldValuesEmptiesWhatHoldsAnythingAndKeepsTheNumbers) {
  const QString value = QStringLiteral("value");
  const QString series = QStringLiteral("series");
  const QString message = QStringLiteral("message");
  const QString flag = QStringLiteral("flag");
  Value kept;
  RuntimeOutputMap output(kept);
  const Value line = Value(RealSeries{1.0, 2.0});
  output.make({{value, 2.5}, {series, line}, {message, QStringLiteral("text")}, {flag, true}});
  releaseHeldValues(kept);
  EXPECT_EQ(kept, Value::object({{value, 2.5}, {series, Value()}, {message, Value()}, {flag, true}}));
  EXPECT_EQ(line.asRealSeries().size(), 2) << "the series is let go of, not cleared";

  const Value again = output.make({{value, 3.0}, {series, line}, {message, QStringLiteral("other")}, {flag, false}});
  EXPECT_EQ(again, Value::object({{value, 3.0}, {series, line}, {message, QStringLiteral("other")}, {flag, false}}));
  EXPECT_TRUE(again.sameRef(kept)) << "the kept map, refilled";

  // Numbers alone: the map is only read, so a holder of it copies nothing.
  Value numbers;
  RuntimeOutputMap numeric(numbers);
  const Value held = numeric.make({{value, 1.5}, {QStringLiteral("count"), 4}});
  const std::uint64_t copies = detail::containerCopies();
  releaseHeldValues(numbers);
  EXPECT_EQ(detail::containerCopies(), copies);
  EXPECT_TRUE(held.sameRef(numbers));
  EXPECT_EQ(numbers, Value::object({{value, 1.5}, {QStringLiteral("count"), 4}}));

  // Not a map: nothing to do.
  Value none;
  releaseHeldValues(none);
  EXPECT_TRUE(none.isNull());
}

// A kept map refilled after the engine let go of it gives what a fresh map
// holds, whatever each entry held before (null, a number, a text, a
// series, another kind than the new value's) and whatever the new values
// are; a holder of the kept map from before keeps what it saw, and other
// keys or no map at all give a map of their own.
TEST(RuntimeOutputMapTest, ARefillAfterTheReleaseGivesWhatAFreshMapHolds) {
  static const QString keys[] = {QStringLiteral("series"), QStringLiteral("value"), QStringLiteral("label"),
                                 QStringLiteral("flag")};
  const Value line(RealSeries{1.0, 2.0});
  const Value times(IntSeries{1, 2, 3});
  const Value text(QStringLiteral("text"));
  const std::vector<std::array<Value, 4>> rounds = {
      {line, Value(2.5), text, Value(true)},
      {times, Value(qint64{3}), Value(), Value(false)},
      {Value(), text, line, Value(1.0)},
      {line, Value(2.5), text, Value(true)},
      {Value::object({{keys[0], 1}}), line, Value(qint64{7}), text},
  };
  Value kept;
  for (const bool release : {true, false}) {
    for (const auto& round : rounds) {
      const Value* const values[] = {&round[0], &round[1], &round[2], &round[3]};
      const Value before = kept;  // a holder of the map the last round gave
      const QString seen = json::writeText(before);
      const Value made = refillReleasedMap(kept, keys, values);
      EXPECT_EQ(json::writeText(made),
                json::writeText(Value::object(
                    {{keys[0], round[0]}, {keys[1], round[1]}, {keys[2], round[2]}, {keys[3], round[3]}})));
      EXPECT_TRUE(made.sameRef(kept));
      EXPECT_EQ(json::writeText(before), seen) << "the earlier holder keeps what it saw";
      if (release) releaseHeldValues(kept);
    }
  }
  static const QString reordered[] = {keys[1], keys[0], keys[2], keys[3]};
  const Value* const values[] = {&line, &text, &times, &text};
  const Value other = refillReleasedMap(kept, reordered, values);
  EXPECT_EQ(json::writeText(other),
            json::writeText(Value::object(
                {{reordered[0], line}, {reordered[1], text}, {reordered[2], times}, {reordered[3], text}})));
  Value none(qint64{4});
  EXPECT_EQ(json::writeText(refillReleasedMap(none, reordered, values)), json::writeText(other));
}

// A flag's map is the map Value::object makes, whatever the path: through a
// kept map (under copy-on-write one map per key text and flag, never
// written into by the node's next flag), without one, for one text spelled
// by two blocks, and for another text of the same length.
TEST(RuntimeOutputMapTest, AFlagGivesTheMapOfItsKeyAndValue) {
  const QString result = QStringLiteral("result");
  const QString spelledAgain = QString::fromLatin1("result");
  const QString eventOut = QStringLiteral("eventOut");
  const QString sameLength = QString::fromLatin1("output");
  Value kept;
  RuntimeOutputMap output(kept);
  for (const bool flag : {true, false, false, true}) {
    for (const QString* key : {&result, &spelledAgain, &eventOut, &sameLength}) {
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
