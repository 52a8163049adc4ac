#include "foundation/kept_map.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kw {
namespace {

// The same kind and the same value; reals by their bits, so that -0.0 and
// NaN count as they are kept.
bool same(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() == Value::Kind::real)
    return std::bit_cast<std::uint64_t>(a.toDouble()) == std::bit_cast<std::uint64_t>(b.toDouble());
  return a == b;
}

// A refill in place gives every entry's new value, whatever the kept map held
// there before: each kind written over each kind, numbers, flags and null
// among them, as a new map of the entries would hold them.
TEST(KeptMapTest, ARefillInPlaceGivesEachEntryOverEachKind) {
  const std::vector<Value> kinds{Value(),
                                 Value(true),
                                 Value(false),
                                 Value(qint64{7}),
                                 Value(qint64{0}),
                                 Value(2.5),
                                 Value(-0.0),
                                 Value(std::numeric_limits<double>::quiet_NaN()),
                                 Value(5.0),
                                 Value(QStringLiteral("text")),
                                 Value(ValueList{1, 2}),
                                 Value::object({{QStringLiteral("n"), 1}}),
                                 Value(RealSeries{1.0, 2.0})};
  const QString keys[] = {QStringLiteral("a"), QStringLiteral("b")};
  for (size_t from = 0; from < kinds.size(); ++from) {
    for (size_t to = 0; to < kinds.size(); ++to) {
      Value kept;
      const Value* before[] = {&kinds[from], &kinds[to]};
      refillMap(kept, keys, before);
      const Value map = kept;
      const Value* after[] = {&kinds[to], &kinds[from]};
      const Value out = refillMap(kept, keys, after);
      const std::string name = std::to_string(from) + " then " + std::to_string(to);
      ASSERT_EQ(out.size(), 2) << name;
      EXPECT_TRUE(same(out.value(keys[0]), kinds[to])) << name;
      EXPECT_TRUE(same(out.value(keys[1]), kinds[from])) << name;
      EXPECT_TRUE(out.sameRef(kept)) << name;
      // Another holder of the kept map keeps what it saw under
      // copy-on-write.
      if (detail::copiesOnWrite()) {
        EXPECT_TRUE(same(map.value(keys[0]), kinds[from])) << name;
        EXPECT_TRUE(same(map.value(keys[1]), kinds[to])) << name;
      }
    }
  }
}

// An entry refilled from itself keeps its value.
// sameSeriesRef answers as sameRef over every pair of kinds: series by
// their containers (copies alike, equal ones made apart not, a real and an
// integer series never), the rest as sameRef does.
TEST(KeptMapTest, SameSeriesRefAnswersAsSameRef) {
  const Value real(RealSeries{1.0, 2.0});
  const Value ints(IntSeries{1, 2});
  const std::vector<Value> values{real,
                                  Value(real),
                                  Value(RealSeries{1.0, 2.0}),
                                  Value(RealSeries{}),
                                  ints,
                                  Value(ints),
                                  Value(IntSeries{1, 2}),
                                  Value(IntSeries{}),
                                  Value(),
                                  Value(1.0),
                                  Value("a"),
                                  Value::object({{"a", 1}}),
                                  Value(ValueList{1})};
  for (size_t i = 0; i < values.size(); ++i) {
    for (size_t j = 0; j < values.size(); ++j) {
      EXPECT_EQ(sameSeriesRef(values[i], values[j]), values[i].sameRef(values[j]))
          << values[i].debugString().toStdString() << " " << values[j].debugString().toStdString();
    }
  }
  EXPECT_TRUE(sameSeriesRef(values[0], values[1]));
  EXPECT_FALSE(sameSeriesRef(values[0], values[2]));
  EXPECT_TRUE(sameSeriesRef(values[4], values[5]));
  EXPECT_FALSE(sameSeriesRef(values[4], values[6]));
}

// A key text is told as QString's equality tells it, its own block or
// another's: texts of every length up to past the eight compared in line,
// each against itself, a copy of its own and texts one character off at
// each place (the first, the last and in between) or one longer.
TEST(KeptMapTest, SameKeyTextAnswersAsTextEquality) {
  const QString letters = QStringLiteral("abcdefghijkl");
  for (qsizetype n = 0; n <= 11; ++n) {
    const QString text = letters.left(n);
    const QString own(text.constData(), n);  // the same characters in a block of its own
    ASSERT_TRUE(n == 0 || own.constData() != text.constData());
    EXPECT_TRUE(sameKeyText(text, text)) << n;
    EXPECT_TRUE(sameKeyText(text, own)) << n;
    EXPECT_TRUE(sameKeyText(own, text)) << n;
    EXPECT_FALSE(sameKeyText(text, letters.left(n + 1))) << n;
    for (qsizetype at = 0; at < n; ++at) {
      QString off = own;
      off[at] = QChar(u'z');
      EXPECT_FALSE(sameKeyText(text, off)) << n << " at " << at;
      EXPECT_FALSE(sameKeyText(off, text)) << n << " at " << at;
    }
  }
}

TEST(KeptMapTest, AnEntryRefilledFromItselfKeepsItsValue) {
  const QString keys[] = {QStringLiteral("a")};
  for (const Value& first : {Value(true), Value(qint64{3}), Value(1.5), Value(QStringLiteral("x"))}) {
    Value kept;
    const Value* values[] = {&first};
    refillMap(kept, keys, values);
    const Value* own[] = {&std::as_const(kept).asMap().begin()->second};
    const Value out = refillMap(kept, keys, own);
    EXPECT_TRUE(same(out.value(keys[0]), first));
  }
}

// A refill keeps the kept map only for the same key texts in the same order,
// however the texts are held: the very blocks, equal texts in blocks of
// their own, or a key that starts at a held key's block but is shorter,
// other texts or another order. The result holds the given keys either way.
TEST(KeptMapTest, ARefillKeepsTheMapForTheSameKeyTextsAlone) {
  const QString held[] = {QStringLiteral("alpha"), QStringLiteral("beta")};
  const QString apart[] = {QString::fromUtf8("alpha"), QString::fromUtf8("beta")};
  const QString shorter[] = {QString::fromRawData(held[0].constData(), 4), held[1]};
  const QString other[] = {QStringLiteral("gamma"), QStringLiteral("delta")};
  const QString swapped[] = {held[1], held[0]};
  const struct {
    const char* name;
    const QString* keys;
    bool kept;
  } cases[] = {
      {"the same blocks", held, true},
      {"equal texts apart", apart, true},
      {"a shorter key at a held block", shorter, false},
      {"other texts", other, false},
      {"another order", swapped, false},
  };
  const Value one(qint64{1}), two(2.5);
  const Value* values[] = {&one, &two};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value kept;
    refillMap(kept, held, values);
    const ValueMap* before = &std::as_const(kept).asMap();
    const Value out = refillMap(kept, std::span<const QString>(c.keys, 2), values);
    EXPECT_EQ(&std::as_const(kept).asMap() == before, c.kept);
    ASSERT_EQ(out.size(), 2);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(out.asMap().nth(i)->first, c.keys[i]);
      EXPECT_TRUE(same(out.asMap().nth(i)->second, *values[i]));
    }
  }
}

}  // namespace
}  // namespace kw
