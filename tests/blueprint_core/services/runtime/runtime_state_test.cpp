#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_state.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <gtest/gtest.h>

namespace kw::runtime {
namespace {

// Composite keys are what hosts and stored states spell out by hand.
TEST(RuntimeStateKeysTest, CompositeKeysSpellTheirFamilies) {
  const struct {
    QString got;
    const char* want;
  } cases[] = {
      {keys::backtestSeries("BTCUSDT"), "backtest.series.BTCUSDT"},
      {keys::backtestTime("BTCUSDT"), "backtest.time.BTCUSDT"},
      {keys::runtimeBundle("BTCUSDT", "1h"), "runtime.backtest.ohlcv.bundle.BTCUSDT.1h"},
      {keys::eventBarLastBucket("bar_close", "n1", "15m"), "event.bar_close.lastBucket.n1.15m"},
      {keys::eventCursor(keys::eventQueueOrderUpdate, "n2"), "event.cursor.event.queue.order_update.n2"},
      {keys::eventQueueSeq(keys::eventQueuePositionUpdate), "event.queue.seq.event.queue.position_update"},
      {keys::positionOpenTimeMs("ETHUSDT"), "position.ETHUSDT.openTimeMs"},
      {keys::riskRate("r1", 29000000), "risk.rate.r1.29000000"},
      {keys::marketOhlcvSource("BTCUSDT", "15m"), "market.ohlcv.source.BTCUSDT.15m"},
      {keys::marketSymbolPrevPrice("BTCUSDT"), "market.BTCUSDT.prevPrice"},
      {keys::pricePrev("BTCUSDT"), "price.BTCUSDT.prev"},
      {keys::variable("trend_last_exit_time"), "var.trend_last_exit_time"},
      {keys::stochRsiSource("n3"), "indicator.stochrsi.source.n3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.want));
}

class RuntimeStepStateTest : public ::testing::Test {
 protected:
  RuntimeStepStateTest() {
    host_.insert(keys::backtestSeries("BTCUSDT"), Value(RealSeries(35040, 100.0)));
    host_.insert(keys::backtestIndex, 7);
  }
  Value host_ = Value::map();
};

// The step's map is its own at the top level only: its own keys never reach
// the host, and the long series are shared, not copied.
TEST_F(RuntimeStepStateTest, ACopiedStateSharesItsNestedValues) {
  Value state = stepState(host_);
  EXPECT_TRUE(state.value(keys::backtestSeries("BTCUSDT")).sameRef(host_.value(keys::backtestSeries("BTCUSDT"))));
  state.insert(keys::contextRuntimeMode, "backtest");
  state.insert(keys::backtestIndex, 8);
  EXPECT_FALSE(host_.contains(keys::contextRuntimeMode));
  EXPECT_EQ(host_.value(keys::backtestIndex), Value(7));
}

TEST_F(RuntimeStepStateTest, AMovedInStateIsReusedUncopied) {
  const ValueMap* before = &host_.asMap();
  Value state = stepState(std::move(host_));
  EXPECT_EQ(&state.asMap(), before);
  EXPECT_EQ(state.value(keys::backtestIndex), Value(7));
}

// A text is written where the state holds none, another text or another
// kind, and an equal text is left as it stands: its own block, and a map the
// step still shares with its host is not copied for it.
TEST_F(RuntimeStepStateTest, AStateTextIsWrittenOnlyWhereItDiffers) {
  const QString backtest = QStringLiteral("backtest");
  Value state = stepState(host_);
  writeStateText(state, keys::contextRuntimeMode, backtest);
  EXPECT_EQ(state.value(keys::contextRuntimeMode), Value(backtest));
  EXPECT_FALSE(host_.contains(keys::contextRuntimeMode));

  Value shared = state;                                   // the next step's map, still the same one
  const QString equal(backtest.data(), backtest.size());  // another block
  const std::uint64_t copiesBefore = kw::detail::containerCopies();
  writeStateText(shared, keys::contextRuntimeMode, equal);
  EXPECT_TRUE(shared.sameRef(state));
  EXPECT_EQ(kw::detail::containerCopies(), copiesBefore);
  EXPECT_EQ(shared.get(keys::contextRuntimeMode).stringRef().constData(), backtest.constData());

  writeStateText(shared, keys::contextRuntimeMode, QStringLiteral("paper"));
  EXPECT_EQ(shared.value(keys::contextRuntimeMode), Value("paper"));
  // Under copy-on-write the write copied the map first; with shared
  // references both read it.
  if (kw::detail::copiesOnWrite()) {
    EXPECT_EQ(state.value(keys::contextRuntimeMode), Value(backtest));
  }
  writeStateText(shared, keys::backtestIndex, QStringLiteral("7"));
  EXPECT_EQ(shared.value(keys::backtestIndex), Value("7"));
}

// A text written through a kept place leaves the state as the plain write
// does, entry for entry and in order, one place carried over states whose
// entry stands where it stood, has moved, is gone, holds another kind or
// another text; an equal text still copies nothing.
TEST_F(RuntimeStepStateTest, AStateTextWrittenAtItsPlaceIsThePlainWrite) {
  const Key& key = keys::contextRuntimeMode;
  const QString backtest = QStringLiteral("backtest");
  const struct {
    const char* name;
    Value state;
    QString text;
  } cases[] = {
      {"added", Value::object({{QStringLiteral("a"), 1}}), backtest},
      {"at its place", Value::object({{QStringLiteral("a"), 1}, {key.text(), backtest}}), backtest},
      {"moved", Value::object({{key.text(), backtest}, {QStringLiteral("a"), 1}}), QStringLiteral("paper")},
      {"another text", Value::object({{key.text(), QStringLiteral("paper")}}), backtest},
      {"an equal text of another block", Value::object({{key.text(), QString(backtest.data(), backtest.size())}}),
       backtest},
      {"another kind", Value::object({{QStringLiteral("a"), 1}, {key.text(), 5}}), backtest},
      {"gone", Value::object({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}), backtest},
  };
  std::uint32_t place = 0;
  for (const auto& c : cases) {
    Value plain = c.state.deepCopy();
    writeStateText(plain, key, c.text);
    Value placed = c.state.deepCopy();
    const Value shared = placed;
    const std::uint64_t copiesBefore = kw::detail::containerCopies();
    writeStateText(placed, key, c.text, place);
    ASSERT_EQ(placed.size(), plain.size()) << c.name;
    for (qsizetype i = 0; i < plain.size(); ++i) {
      EXPECT_EQ(placed.asMap().nth(static_cast<size_t>(i))->first, plain.asMap().nth(static_cast<size_t>(i))->first)
          << c.name;
      EXPECT_EQ(placed.asMap().nth(static_cast<size_t>(i))->second, plain.asMap().nth(static_cast<size_t>(i))->second)
          << c.name;
    }
    if (c.state.value(key) == Value(c.text)) {
      EXPECT_TRUE(placed.sameRef(shared)) << c.name;
      EXPECT_EQ(kw::detail::containerCopies(), copiesBefore) << c.name;
    }
  }
}

TEST_F(RuntimeStepStateTest, ANonMapStateStartsEmpty) {
  EXPECT_EQ(stepState(Value("x")), Value::map());
  EXPECT_EQ(stepState(Value()), Value::map());
}

// Readers are lenient: a number stored as text reads as the number, any
// other text as the fallback.
TEST_F(RuntimeStepStateTest, KeysOfTheWrongKindReadAsTheirFallback) {
  host_.insert(keys::counter("n1"), "5");
  host_.insert(keys::gateLast("n1"), "five");
  host_.insert(keys::eventStartFired, "yes");
  EXPECT_EQ(toInt(host_.value(keys::counter("n1")), 0), 5);
  EXPECT_EQ(toInt(host_.value(keys::gateLast("n1")), 0), 0);
  EXPECT_FALSE(toBool(host_.value(keys::eventStartFired), false));
}

}  // namespace
}  // namespace kw::runtime
