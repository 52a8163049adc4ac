#include "foundation/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kw {
namespace {

class Handle : public RunObject {};

TEST(ValueTest, CopiesShareContainersAndCopyFunctionsDoNot) {
  if (detail::copiesOnWrite()) GTEST_SKIP() << "copies are independent under copy-on-write";
  Value inner = Value::object({{"n", 1}});
  Value outer = Value::object({{"inner", inner}, {"list", ValueList{1, 2}}});

  Value alias = outer;
  alias.insert("added", true);
  EXPECT_TRUE(outer.contains("added"));
  EXPECT_TRUE(alias.sameRef(outer));

  Value shallow = outer.shallowCopy();
  EXPECT_FALSE(shallow.sameRef(outer));
  EXPECT_EQ(shallow, outer);
  shallow.insert("onlyInCopy", 1);
  EXPECT_FALSE(outer.contains("onlyInCopy"));
  EXPECT_TRUE(shallow["inner"].sameRef(inner));  // one level only

  Value deep = outer.deepCopy();
  EXPECT_EQ(deep, outer);
  EXPECT_FALSE(deep["inner"].sameRef(inner));
  EXPECT_FALSE(deep["list"].sameRef(outer["list"]));
  Value deepInner = deep["inner"];  // a Value read from a map shares its container
  deepInner.mutableMap().insert_or_assign("n", 2);
  EXPECT_EQ(inner["n"], Value(1));
  EXPECT_EQ(deep["inner"]["n"], Value(2));
}

TEST(ValueTest, KeysReadAndWriteTheSameMembersAsTheirText) {
  static const Key kPrice{"price"};
  static const Key kMissing{"missing"};
  Value row = Value::object({{"symbol", "BTCUSDT"}, {"price", 1.5}});

  EXPECT_EQ(row.value(kPrice), Value(1.5));
  EXPECT_EQ(&row.get(kPrice), row.find(QStringLiteral("price")));  // read in place
  EXPECT_TRUE(row.get(kMissing).isNull());
  EXPECT_EQ(row.find(kMissing), nullptr);
  EXPECT_TRUE(Value(3).get(kPrice).isNull());  // not a map

  row.insert(kPrice, 2.5);  // replaces in place, keeps the order
  row.insert(Key("qty"), 4);
  ASSERT_EQ(row.asMap().size(), 3u);
  EXPECT_EQ(row.asMap().nth(1)->first, QStringLiteral("price"));
  EXPECT_EQ(row["price"], Value(2.5));
  EXPECT_TRUE(row.contains(Key("qty")));
  EXPECT_TRUE(row.remove(kPrice));
  EXPECT_FALSE(row.remove(kPrice));
  EXPECT_FALSE(row.contains(QStringLiteral("price")));
}

// A look-up usually meets the very text its key was inserted with; one that
// only spells the same text in another buffer must find the same member, and
// one that shares neither text nor size must not.
TEST(ValueTest, KeysFindTheirMemberWhateverBufferSpellsThem) {
  static const Key kInserted{"runtime.series"};
  Value row = Value::map();
  row.insert(kInserted, 1);
  row.insert(QString(), 2);                       // the empty key
  row.insert(QString::fromUtf8("pr\xC3\xA9\xF0\x9F\x93\x88"), 3);  // beyond Latin-1 and the BMP
  const struct {
    QString text;
    Value want;
  } cases[] = {
      {kInserted.text(), 1},                                            // the very buffer
      {QString::fromUtf8("runtime.series"), 1},                         // the same text elsewhere
      {QStringLiteral("runtime.series"), 1},
      {QString::fromUtf8("runtime.serieS"), Value()},                   // same size, other text
      {QString::fromUtf8("runtime.serie"), Value()},                    // a prefix
      {kInserted.text().left(7), Value()},                              // a prefix of the same buffer
      {QString::fromUtf8(""), 2},                                       // empty, not null
      {QString::fromUtf8("pr\xC3\xA9\xF0\x9F\x93\x88"), 3},
      {QString::fromUtf8("pr\xC3\xA9\xF0\x9F\x93\x89"), Value()},  // one unit apart
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const QString copy(c.text.constData(), c.text.size());  // always a buffer of its own
    for (const QString& text : {c.text, copy}) {
      const Key key(text);
      EXPECT_EQ(row.value(text), c.want);
      EXPECT_EQ(row.value(key), c.want);
      EXPECT_EQ(row.contains(key), !c.want.isNull());
      EXPECT_EQ(key == kInserted, text == kInserted.text());
    }
  }
  row.member(Key(QString::fromUtf8("runtime.series"))) = 4;  // writes the member it finds, adds nothing
  EXPECT_EQ(row.size(), 3);
  EXPECT_EQ(row.value(kInserted), Value(4));
  EXPECT_EQ(row.asMap().begin()->first, kInserted.text());
}

// The key compare, for every length: two texts that differ in any one unit
// differ, and equal texts in two buffers are equal, as QString's own == says.
TEST(ValueTest, KeyEqualityAgreesWithTheTextsAtEveryLengthAndPosition) {
  const QStringEqual equal;
  for (int n = 0; n <= 21; ++n) {
    QString text;
    for (int i = 0; i < n; ++i) text.append(QChar(u'a' + i));
    const QString copy(text.constData(), n);
    EXPECT_TRUE(equal(text, copy)) << n;
    EXPECT_TRUE(equal(text, text)) << n;
    for (int at = 0; at < n; ++at) {
      for (const char16_t other : {u'\u0100', char16_t(text[at].unicode() ^ 1)}) {
        QString changed = copy;
        changed[at] = QChar(other);
        EXPECT_FALSE(equal(text, changed)) << n << " " << at;
        EXPECT_FALSE(equal(changed, text)) << n << " " << at;
      }
    }
    EXPECT_FALSE(equal(text, text + QChar(u'z'))) << n;
  }
  EXPECT_TRUE(equal(QString(), QString::fromUtf8("")));
}

TEST(ValueTest, MembersAndElementsAreSlotsWrittenInPlace) {
  Value state;
  state.member(Key("scene")).member(QStringLiteral("layers")).mutableList().push_back(Value::object({{"id", 1}}));
  state.member(Key("scene")).member(QStringLiteral("layers")).element(0).insert("seen", true);
  EXPECT_EQ(state["scene"]["layers"].at(0), Value::object({{"id", 1}, {"seen", true}}));
  EXPECT_THROW(state.member(Key("scene")).member(QStringLiteral("layers")).element(1), std::out_of_range);
  Value text("x");
  EXPECT_THROW(text.member(Key("k")), std::logic_error);
}

// assignReal is `*this = Value(d)` from every kind, also one whose
// container another value holds: that holder keeps what it had.
TEST(ValueTest, AssigningARealReplacesEveryKindAsAnAssignmentDoes) {
  const Value shared = Value::object({{"k", 1}});
  const Value olds[] = {Value(),      Value(true), Value(5),        Value(2.5),        Value("x"),
                        ValueList{1}, shared,      RealSeries{1.0}, Value::secret("s")};
  for (const double d : {0.0, -0.0, 7.25, std::numeric_limits<double>::quiet_NaN()}) {
    for (const Value& old : olds) {
      SCOPED_TRACE(old.debugString().toStdString() + " <- " + std::to_string(d));
      Value assigned = old;
      assigned.assignReal(d);
      Value expected = old;
      expected = Value(d);
      EXPECT_TRUE(assigned.isReal());
      EXPECT_EQ(assigned, expected);
      EXPECT_EQ(std::signbit(assigned.toDouble()), std::signbit(d));
    }
  }
  EXPECT_EQ(shared, Value::object({{"k", 1}}));
}

TEST(ValueTest, CopyFunctionsCountTheContainersTheyCopy) {
  if (detail::copiesOnWrite()) GTEST_SKIP() << "the copy functions are plain copies under copy-on-write";
  Value row = Value::object({{"legs", ValueList{1, 2}}, {"n", 1}});
  const auto before = detail::containerCopies();
  Value plain = row;
  plain = row.value("legs");
  EXPECT_EQ(detail::containerCopies(), before);
  (void)row.shallowCopy();
  EXPECT_EQ(detail::containerCopies(), before + 1);
  (void)row.deepCopy();  // the map and its list
  EXPECT_EQ(detail::containerCopies(), before + 3);
}

TEST(ValueTest, DeepCopyCopiesSeriesAndKeepsRunObjectsShared) {
  auto handle = std::make_shared<Handle>();
  Value v = Value::object({{"series", RealSeries{1.0, 2.0}}, {"ints", IntSeries{3}}, {"handle", Value(handle)}});
  Value deep = v.deepCopy();
  deep.member("series").mutableRealSeries().push_back(3.0);
  deep.member("ints").mutableIntSeries().clear();
  EXPECT_EQ(v["series"].size(), 2);
  EXPECT_EQ(v["ints"].size(), 1);
  EXPECT_EQ(deep["handle"].asObject(), handle);
}

Value big(const char* digits) { return Value(BigInteger::fromDecimal(digits).value()); }

// sameRef: a container value and its copy hold the very container; an equal
// one made apart, or a value of another kind, does not; values that hold no
// container compare as values.
TEST(ValueTest, SameRefTellsTheVeryContainerOfEachKind) {
  // Two of each, made apart alike: a copy is told from an equal one.
  const auto made = [] {
    return std::vector<Value>{Value(ValueList{1}),
                              Value::object({{"a", 1}}),
                              Value(RealSeries{1.0}),
                              Value(IntSeries{1}),
                              Value(std::make_shared<Handle>()),
                              Value(ValueList{}),
                              Value::map(),
                              Value(RealSeries{}),
                              Value(IntSeries{})};
  };
  const std::vector<Value> containers = made();
  const std::vector<Value> apart = made();
  for (size_t i = 0; i < containers.size(); ++i) {
    const Value& a = containers[i];
    SCOPED_TRACE(a.debugString().toStdString());
    const Value copy = a;
    EXPECT_TRUE(a.sameRef(copy));
    EXPECT_TRUE(copy.sameRef(a));
    for (size_t j = 0; j < containers.size(); ++j) {
      EXPECT_FALSE(a.sameRef(apart[j])) << apart[j].debugString().toStdString();
      if (j != i) {
        EXPECT_FALSE(a.sameRef(containers[j])) << containers[j].debugString().toStdString();
      }
    }
    EXPECT_FALSE(a.sameRef(Value()));
    EXPECT_FALSE(Value().sameRef(a));
  }
  const struct {
    Value a, b;
    bool same;
  } scalars[] = {
      {Value(), Value(), true},       {Value(5), Value(5), true},
      {Value(5), Value(5.0), false},  {Value(2.5), Value(2.5), true},
      {Value("x"), Value("x"), true}, {Value("x"), Value("y"), false},
      {Value(true), Value(1), false}, {big("12345678901234567890"), big("12345678901234567890"), true},
  };
  for (const auto& c : scalars)
    EXPECT_EQ(c.a.sameRef(c.b), c.same) << c.a.debugString().toStdString() << " " << c.b.debugString().toStdString();
}

// A run object that counts its releases, so that a case can tell which
// containers an assignment let go of.
class Tracked : public RunObject {
 public:
  explicit Tracked(int& released) : released_(released) {}
  ~Tracked() override { ++released_; }

 private:
  int& released_;
};

// One value of every kind, and containers that another value shares. A
// target and a source of the same kind differ, so that a case tells which
// one it reads. The list, the map and the run object hold a Tracked, which
// counts when the container is released.
struct MoveSample {
  const char* name;
  Value (*make)(bool target, int& released, Value& otherHolder);
};

const MoveSample kMoveSamples[] = {
    {"null", [](bool, int&, Value&) { return Value(); }},
    {"bool", [](bool target, int&, Value&) { return Value(target); }},
    {"integer", [](bool target, int&, Value&) { return Value(target ? 5 : 6); }},
    {"real", [](bool target, int&, Value&) { return Value(target ? 2.5 : -0.0); }},
    {"string", [](bool target, int&, Value&) { return Value(target ? "target" : "source"); }},
    {"list",
     [](bool target, int& released, Value&) {
       return Value(ValueList{target ? 1 : 2, Value(std::make_shared<Tracked>(released))});
     }},
    {"map",
     [](bool target, int& released, Value&) {
       return Value::object({{target ? "t" : "s", Value(std::make_shared<Tracked>(released))}});
     }},
    {"real series", [](bool target, int&, Value&) { return Value(RealSeries{target ? 1.5 : 2.5, 3.5}); }},
    {"integer series", [](bool target, int&, Value&) { return Value(IntSeries{target ? 3 : 4}); }},
    {"object", [](bool, int& released, Value&) { return Value(std::make_shared<Tracked>(released)); }},
    {"secret", [](bool target, int&, Value&) { return Value::secret(target ? "t" : "s"); }},
    {"big integer",
     [](bool target, int&, Value&) { return big(target ? "123456789012345678901234567890" : "-9223372036854775809"); }},
    {"shared map",
     [](bool target, int& released, Value& otherHolder) {
       otherHolder = Value::object({{target ? "t" : "s", Value(std::make_shared<Tracked>(released))}});
       return otherHolder;
     }},
    {"shared list",
     [](bool target, int& released, Value& otherHolder) {
       otherHolder = Value(ValueList{Value(std::make_shared<Tracked>(released)), target});
       return otherHolder;
     }},
};

// Trackeds that a value alone holds, one level down.
int solelyHeldTrackeds(const Value& v, const Value& otherHolder) {
  if (!otherHolder.isNull()) return 0;
  return v.isList() || v.isMap() || v.isObject() ? 1 : 0;
}

// What a moved-from value holds: a scalar keeps its value; text, a secret and
// a big integer moved onto one of their kind take the target's old one (Qt's
// move assignment swaps) and are empty otherwise; a container or run object
// is let go of (the kind stays, reading as empty).
// `targetBefore` is read for its kind, its text and its digits only.
void expectMovedFrom(const Value& source, const Value& sourceBefore, const Value::Kind targetKind,
                     const Value& targetBefore) {
  ASSERT_EQ(source.kind(), sourceBefore.kind());
  const bool sameKind = targetKind == sourceBefore.kind();
  switch (sourceBefore.kind()) {
    case Value::Kind::null:
    case Value::Kind::boolean:
    case Value::Kind::integer:
    case Value::Kind::real: EXPECT_EQ(source, sourceBefore); break;
    case Value::Kind::string:
    case Value::Kind::secret:
      EXPECT_EQ(source.revealSecret(), sameKind ? targetBefore.revealSecret() : QString());
      break;
    case Value::Kind::bigInteger:
      EXPECT_EQ(source.bigIntegerDigits(), sameKind ? targetBefore.bigIntegerDigits() : QByteArray());
      break;
    default:
      EXPECT_EQ(source.size(), 0);
      EXPECT_FALSE(source.sameRef(sourceBefore));
      EXPECT_EQ(source.asObject(), nullptr);
      break;
  }
}

TEST(ValueMoveTest, MoveAssignmentOverEveryPairOfKinds) {
  for (const MoveSample& to : kMoveSamples) {
    for (const MoveSample& from : kMoveSamples) {
      SCOPED_TRACE(std::string(from.name) + " onto " + to.name);
      int released = 0;
      {
        Value targetHolder, sourceHolder;
        Value target = to.make(true, released, targetHolder);
        Value source = from.make(false, released, sourceHolder);
        const Value::Kind targetKind = target.kind();
        // The target's scalars; its containers are not held here, so that
        // the assignment alone releases them.
        const Value targetBefore = solelyHeldTrackeds(target, Value()) == 0 && targetHolder.isNull() ? target : Value();
        const qsizetype targetHolderSize = targetHolder.size();
        const Value sourceBefore = source;  // shares the source's container
        const int releasedByTarget = solelyHeldTrackeds(target, targetHolder);

        target = std::move(source);

        EXPECT_EQ(target.kind(), sourceBefore.kind());
        EXPECT_EQ(target, sourceBefore);
        EXPECT_TRUE(target.sameRef(sourceBefore));
        expectMovedFrom(source, sourceBefore, targetKind, targetBefore);
        EXPECT_EQ(released, releasedByTarget);
        EXPECT_EQ(targetHolder.size(), targetHolderSize);  // the target's other holder keeps its container
        if (!sourceHolder.isNull()) {
          EXPECT_TRUE(sourceHolder.sameRef(target));
        }
      }
      int made = 0;
      for (const MoveSample* sample : {&to, &from}) {
        int count = 0;
        Value holder;
        const Value v = sample->make(true, count, holder);
        made += v.isList() || v.isMap() || v.isObject() ? 1 : 0;
      }
      EXPECT_EQ(released, made) << "every container is released once";
    }
  }
}

TEST(ValueMoveTest, CopyAssignmentAndConstructionOverEveryPairOfKinds) {
  for (const MoveSample& to : kMoveSamples) {
    for (const MoveSample& from : kMoveSamples) {
      SCOPED_TRACE(std::string(from.name) + " copied onto " + to.name);
      int released = 0;
      Value targetHolder, sourceHolder;
      Value target = to.make(true, released, targetHolder);
      const Value source = from.make(false, released, sourceHolder);
      const int releasedByTarget = solelyHeldTrackeds(target, targetHolder);
      target = source;
      EXPECT_EQ(target, source);
      EXPECT_TRUE(target.sameRef(source));
      EXPECT_EQ(released, releasedByTarget);

      Value copied(source);
      EXPECT_TRUE(copied.sameRef(source));
      Value moved(std::move(copied));
      EXPECT_TRUE(moved.sameRef(source));
      expectMovedFrom(copied, source, Value::Kind::null, Value());
    }
  }
}

// The source may live in the container the target lets go of: it is taken
// out first.
TEST(ValueMoveTest, AValueTakesAnElementOfItsOwnContainer) {
  int released = 0;
  const Value element = Value::object({{"k", Value(std::make_shared<Tracked>(released))}});
  for (const bool move : {true, false}) {
    SCOPED_TRACE(move ? "moved" : "copied");
    Value v = ValueList{element.deepCopy(), 2};
    Value& slot = v.element(0);
    if (move) {
      v = std::move(slot);
    } else {
      v = std::as_const(slot);
    }
    EXPECT_EQ(v, element);
    EXPECT_EQ(released, 0);
  }
}

TEST(ValueMoveTest, MovingAValueOntoItselfOrOntoItsOwnSharerKeepsIt) {
  for (const MoveSample& sample : kMoveSamples) {
    SCOPED_TRACE(sample.name);
    int released = 0;
    {
      Value holder;
      Value v = sample.make(true, released, holder);
      const Value before = v;
      Value& alias = v;
      v = std::move(alias);
      EXPECT_EQ(v, before);
      EXPECT_TRUE(v.sameRef(before));

      Value sharer = v;
      sharer = std::move(v);
      EXPECT_TRUE(sharer.sameRef(before));
      EXPECT_EQ(sharer, before);
      expectMovedFrom(v, before, before.kind(), before);
      EXPECT_EQ(released, 0);
    }
  }
}

TEST(ValueTest, EqualityIsDeepAndKindSensitive) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto handle = std::make_shared<Handle>();
  struct Case {
    const char* name;
    Value a, b;
    bool equal;
  };
  const Case cases[] = {
      {"int vs real", 5, 5.0, false},
      {"equal ints", 5, 5, true},
      {"bool vs int", true, 1, false},
      {"null vs empty string", Value(), QString(), false},
      {"NaN equals NaN", nan, nan, true},
      {"zero signs", 0.0, -0.0, true},
      {"nested lists", ValueList{1, ValueList{2.0}}, ValueList{1, ValueList{2.0}}, true},
      {"nested kinds", ValueList{1, ValueList{2.0}}, ValueList{1, ValueList{2}}, false},
      {"map order matters", Value::object({{"a", 1}, {"b", 2}}), Value::object({{"b", 2}, {"a", 1}}), false},
      {"same maps", Value::object({{"a", 1}, {"b", 2}}), Value::object({{"a", 1}, {"b", 2}}), true},
      {"map vs list", Value::map(), Value::list(), false},
      {"real series", RealSeries{1.0, nan}, RealSeries{1.0, nan}, true},
      {"series vs list", RealSeries{1.0}, ValueList{1.0}, false},
      {"int series", IntSeries{1, 2}, IntSeries{1, 3}, false},
      {"secrets by text", Value::secret("k"), Value::secret("k"), true},
      {"different secrets", Value::secret("k"), Value::secret("j"), false},
      {"secret vs string", Value::secret("k"), "k", false},
      {"objects by identity", Value(handle), Value(handle), true},
      {"big integers by digits", big("9223372036854775808"), big("9223372036854775808"), true},
      {"other big integer", big("9223372036854775808"), big("9223372036854775809"), false},
      {"big integer vs its real", big("9223372036854775808"), 9223372036854775808.0, false},
      {"other object", Value(handle), Value(std::make_shared<Handle>()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(ValueTest, TypedReadsGiveTheFallbackForOtherKinds) {
  EXPECT_EQ(Value(5).toInt(-1), 5);
  EXPECT_EQ(Value(5.5).toInt(-1), -1);  // no truncation
  EXPECT_EQ(Value(5).toDouble(), 5.0);
  EXPECT_EQ(Value("5").toDouble(-1.0), -1.0);
  EXPECT_EQ(Value(1).toBool(false), false);
  EXPECT_EQ(Value(true).toBool(false), true);
  EXPECT_EQ(Value(3).toString("x"), "x");
  EXPECT_EQ(Value("s").stringRef(), "s");
  EXPECT_TRUE(Value(3).stringRef().isEmpty());
  EXPECT_EQ(Value::secret("plain").toString(), "***");
  EXPECT_EQ(Value::secret("plain").revealSecret(), "plain");
  EXPECT_EQ(Value("text").revealSecret(), "text");
}

TEST(ValueTest, BigIntegersAreOnlyWhatSixtyFourBitsCannotHold) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"9223372036854775808", true},  {"-9223372036854775809", true},  {"123456789012345678901234567890", true},
      {"9223372036854775807", false}, {"-9223372036854775808", false}, {"0", false},
      {"09223372036854775808", false}, {"+9223372036854775808", false}, {"9223372036854775808.0", false},
      {"1e30", false},                {"-", false},                    {"", false},
      {"92233720368547758O8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<BigInteger> b = BigInteger::fromDecimal(c.text);
    EXPECT_EQ(b.has_value(), c.accepted);
    if (b) {
      EXPECT_EQ(b->digits(), c.text);
    }
  }
}

TEST(ValueTest, BigIntegersReadAsRealsAndShowTheirDigits) {
  const Value v = big("-123456789012345678901234567890");
  EXPECT_EQ(v.kind(), Value::Kind::bigInteger);
  EXPECT_TRUE(v.isReal());
  EXPECT_TRUE(v.isNumber());
  EXPECT_FALSE(v.isInt());
  EXPECT_EQ(v.toInt(-1), -1);
  EXPECT_EQ(v.toDouble(), -1.2345678901234568e29);
  EXPECT_EQ(big("9223372036854775808").toDouble(), 9223372036854775808.0);
  EXPECT_EQ(textForm(v), "-123456789012345678901234567890");
  EXPECT_EQ(Value(ValueList{v}).debugString(), "[-123456789012345678901234567890]");
  EXPECT_EQ(v.deepCopy(), v);
  EXPECT_TRUE(Value(5.0).bigIntegerDigits().isEmpty());
}

TEST(ValueTest, MapAndListAccess) {
  Value m;
  m.insert("a", 1);  // null becomes a map
  m.insert("b", 2);
  m.insert("a", 3);  // replaces in place
  ASSERT_TRUE(m.isMap());
  EXPECT_EQ(m.asMap().begin()->first, "a");
  EXPECT_EQ(m["a"], Value(3));
  EXPECT_TRUE(m["missing"].isNull());
  EXPECT_TRUE(m.remove("a"));
  EXPECT_FALSE(m.remove("a"));
  EXPECT_EQ(m.size(), 1);
  EXPECT_TRUE(Value(1)["a"].isNull());

  Value l;
  l.append(1);
  l.append("x");
  EXPECT_EQ(l.size(), 2);
  EXPECT_EQ(l.at(1), Value("x"));
  EXPECT_TRUE(l.at(2).isNull());
  EXPECT_TRUE(l.at(-1).isNull());
  EXPECT_EQ(Value("abc").size(), 0);

  Value number(1);
  EXPECT_THROW(number.mutableList(), std::logic_error);
  EXPECT_TRUE(number.asList().empty());  // a read of another kind is empty
  EXPECT_THROW(number.insert("k", 1), std::logic_error);
  EXPECT_TRUE(std::as_const(number).asMap().empty());
}

// Dropping a list's head moves the rest as bytes: every kind must survive
// the move whole, and the containers it shared stay shared exactly once more.
TEST(ValueTest, EraseListHeadKeepsEveryKindAndItsSharing) {
  const auto handle = std::make_shared<Handle>();
  const Value shared = Value::object({{"n", 1}});
  const auto fresh = [&] {
    return ValueList{Value(),         Value(true),  Value(qint64{7}), Value(2.5),
                     Value("text"),   Value(ValueList{1, 2}), shared, Value(RealSeries{1.5}),
                     Value(IntSeries{3}), Value(handle), Value(SecretText("key")),
                     Value(*BigInteger::fromDecimal("123456789012345678901234567890"))};
  };
  const ValueList whole = fresh();
  for (size_t count : {size_t{0}, size_t{1}, size_t{5}, size_t{7}, whole.size(), whole.size() + 3}) {
    SCOPED_TRACE(count);
    const long before = handle.use_count();
    {
      ValueList list = fresh();
      eraseListHead(list, count);
      const size_t dropped = std::min(count, whole.size());
      ASSERT_EQ(list.size(), whole.size() - dropped);
      for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], whole[i + dropped]) << i;
      if (dropped <= 6) {
        EXPECT_TRUE(list[6 - dropped].sameRef(shared));
      }
      EXPECT_EQ(handle.use_count(), before + (dropped <= 9 ? 1 : 0));
    }
    EXPECT_EQ(handle.use_count(), before);  // nothing leaked or released twice
  }
}

// A list at the scene's cap of 6,000 points, one pushed and some dropped per
// step for long enough that its storage is compacted several times: it holds
// exactly the values a plain vector would, and lets go of the dropped ones.
TEST(ValueTest, EraseListHeadOfACappedListKeepsItsContents) {
  const auto handle = std::make_shared<Handle>();
  const long before = handle.use_count();
  {
    const ValueList kinds{Value(), Value(true), Value(2.5), Value("text"), Value(ValueList{1, 2}),
                          Value::object({{"t", 1}}), Value(RealSeries{1.5}), Value(IntSeries{3}), Value(handle),
                          Value(SecretText("key")), Value(*BigInteger::fromDecimal("123456789012345678901234567890"))};
    ValueList pushed;  // every value in the order it went in
    for (qint64 i = 0; i < 20'000; ++i) pushed.push_back(i % 2 ? Value(i) : kinds[static_cast<size_t>(i / 2) % kinds.size()]);
    ValueList capped;
    size_t in = 0;
    size_t dropped = 0;
    for (; in < 6'000; ++in) capped.push_back(pushed[in]);
    for (int step = 0; in < pushed.size(); ++step) {
      capped.push_back(pushed[in++]);
      const size_t drop = step % 5 == 0 ? 2 : 1;  // a few drops beyond the push: the list shrinks slowly
      eraseListHead(capped, drop);
      dropped += drop;
      if (step % 2'000 == 0 || in == pushed.size()) {
        SCOPED_TRACE(step);
        ASSERT_EQ(capped.size(), in - dropped);
        for (size_t i = 0; i < capped.size(); ++i) ASSERT_EQ(capped[i], pushed[dropped + i]) << i;
        EXPECT_EQ(capped.front(), pushed[dropped]);
        EXPECT_EQ(capped.back(), pushed[in - 1]);
      }
    }
    const ValueList copy = capped;
    EXPECT_EQ(copy, capped);
    EXPECT_EQ(Value(copy), Value(capped));
    const auto handles = [](const ValueList& list) { return std::count_if(list.begin(), list.end(), [](const Value& v) { return v.isObject(); }); };
    EXPECT_EQ(handle.use_count(), before + handles(kinds) + handles(pushed) + handles(capped) + handles(copy));
  }
  EXPECT_EQ(handle.use_count(), before);
}

TEST(ValueTest, DebugStringHidesSecrets) {
  Value v = Value::object({{"apiKey", Value::secret("hunter2")}, {"n", 1.0}});
  EXPECT_EQ(v.debugString(), R"({"apiKey":"***","n":1.0})");
  EXPECT_FALSE(v.debugString().contains("hunter2"));
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

Value freshList() { return Value(ValueList{Value(1)}); }

TEST(ValueTemporaryTest, ContainersOfTemporariesNeverDangle) {
  Value doc = Value::object({{"items", Value(ValueList{Value(1), Value(2)})}});
  int sum = 0;
  for (const Value& v : doc.value("items").asList()) sum += static_cast<int>(v.toInt());
  EXPECT_EQ(sum, 3);  // shared with the document: fine
  int missing = 0;
  for (const Value& v : doc.value("absent").asList()) missing += static_cast<int>(v.toInt());
  EXPECT_EQ(missing, 0);  // a missing member reads as an empty list
  EXPECT_THROW(freshList().asList(), std::logic_error);  // would dangle
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// A state shaped like a run's: a scene of layers with point lists, series, a
// queue of events; and a row as the exchanges hand one out.
Value sampleState() {
  ValueList layers;
  for (int l = 0; l < 3; ++l) {
    ValueList points;
    for (int i = 0; i < 4; ++i) points.push_back(Value::object({{"t", i}, {"v", 1.5 * i}}));
    layers.push_back(Value::object({{"id", l}, {"points", Value(std::move(points))}}));
  }
  return Value::object({{"scene", Value::object({{"layers", Value(std::move(layers))}})},
                        {"close", RealSeries{1.0, 2.0}},
                        {"times", IntSeries{1, 2}},
                        {"queue", ValueList{Value::object({{"_seq", 1}})}}});
}

Value sampleRow() {
  return Value::object({{"symbol", "BTCUSDT"}, {"price", 1.5}, {"legs", ValueList{Value::object({{"qty", 2}})}}});
}

TEST(ValueSharingTest, CopyingARowOrStateCopiesNoContainerUntilOneIsWritten) {
  const Value row = sampleRow();
  const Value state = sampleState();
  const auto before = detail::containerCopies();
  Value rowCopy = row;
  Value stateCopy = state;
  double sum = 0;
  for (const Value& layer : std::as_const(stateCopy).get("scene").get("layers").asList()) {
    for (const Value& point : layer.get("points").asList()) sum += point.get("v").toDouble();
  }
  EXPECT_EQ(sum, 27.0);
  EXPECT_EQ(std::as_const(stateCopy).get("close").asRealSeries().size(), 2u);
  EXPECT_EQ(rowCopy.value("legs").at(0).value("qty"), Value(2));
  EXPECT_EQ(stateCopy, state);
  EXPECT_EQ(rowCopy, row);
  EXPECT_TRUE(stateCopy.sameRef(state));
  EXPECT_TRUE(rowCopy.sameRef(row));
  EXPECT_EQ(detail::containerCopies(), before);
}

TEST(ValueCopyOnWriteTest, AWriteCopiesOnlyThePathItWalks) {
  if (!detail::copiesOnWrite()) GTEST_SKIP() << "built with shared references";
  const Value state = sampleState();
  Value copy = state;
  const auto before = detail::containerCopies();
  const auto pushPoint = [&copy](int v) {
    copy.member("scene").member("layers").element(1).member("points").mutableList().push_back(Value(v));
  };
  pushPoint(9);
  EXPECT_EQ(detail::containerCopies(), before + 5);  // the state, its scene, the layers, layer 1, its points
  EXPECT_EQ(state, sampleState());
  const ValueList& mine = copy.get("scene").get("layers").asList();
  const ValueList& theirs = state.get("scene").get("layers").asList();
  EXPECT_EQ(mine[1].get("points").size(), 5);
  EXPECT_TRUE(mine[0].sameRef(theirs[0]));
  EXPECT_TRUE(mine[2].sameRef(theirs[2]));
  EXPECT_FALSE(mine[1].sameRef(theirs[1]));
  EXPECT_TRUE(mine[1].get("points").asList()[0].sameRef(theirs[1].get("points").asList()[0]));
  for (const char* untouched : {"close", "times", "queue"}) EXPECT_TRUE(copy.get(untouched).sameRef(state.get(untouched)));
  pushPoint(10);  // the path is its own now
  EXPECT_EQ(detail::containerCopies(), before + 5);
}

TEST(ValueCopyOnWriteTest, EveryWriterCopiesASharedContainerFirst) {
  if (!detail::copiesOnWrite()) GTEST_SKIP() << "built with shared references";
  const auto fresh = [] {
    return Value::object({{"m", Value::object({{"k", 1}})}, {"l", ValueList{1}}, {"r", RealSeries{1.0}}, {"i", IntSeries{1}}});
  };
  struct Case {
    const char* name;
    std::function<void(Value&)> write;
    std::uint64_t copies;
  };
  const Case cases[] = {
      {"insert", [](Value& v) { v.insert("n", 2); }, 1},
      {"insert by key", [](Value& v) { v.insert(Key("n"), 2); }, 1},
      {"remove", [](Value& v) { v.remove("l"); }, 1},
      {"remove by key", [](Value& v) { v.remove(Key("l")); }, 1},
      {"remove a missing key", [](Value& v) { v.remove("absent"); }, 0},
      {"mutableMap", [](Value& v) { v.mutableMap().erase("m"); }, 1},
      {"member", [](Value& v) { v.member("m").insert("k", 2); }, 2},
      {"member by key", [](Value& v) { v.member(Key("m")).insert("k", 2); }, 2},
      {"append", [](Value& v) { v.member("l").append(2); }, 2},
      {"element", [](Value& v) { v.member("l").element(0) = 5; }, 2},
      {"mutableList", [](Value& v) { v.member("l").mutableList().clear(); }, 2},
      {"mutableRealSeries", [](Value& v) { v.member("r").mutableRealSeries().push_back(2.0); }, 2},
      {"mutableIntSeries", [](Value& v) { v.member("i").mutableIntSeries().push_back(2); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value original = fresh();
    Value copy = original;
    const auto before = detail::containerCopies();
    c.write(copy);
    EXPECT_EQ(detail::containerCopies(), before + c.copies);
    EXPECT_EQ(original, fresh());
    EXPECT_EQ(copy != original, c.copies > 0);
  }
}

TEST(ValueCopyOnWriteTest, CopiesAreIndependentAndTheCopyFunctionsArePlainCopies) {
  if (!detail::copiesOnWrite()) GTEST_SKIP() << "built with shared references";
  Value inner = Value::object({{"n", 1}});
  Value outer = Value::object({{"inner", inner}, {"list", ValueList{1, 2}}});

  Value alias = outer;
  EXPECT_TRUE(alias.sameRef(outer));  // until written
  alias.insert("added", true);
  EXPECT_FALSE(outer.contains("added"));
  EXPECT_FALSE(alias.sameRef(outer));
  EXPECT_TRUE(alias.get("inner").sameRef(inner));  // one level only

  const auto before = detail::containerCopies();
  Value shallow = outer.shallowCopy();
  Value deep = outer.deepCopy();
  EXPECT_EQ(detail::containerCopies(), before);
  EXPECT_TRUE(deep.sameRef(outer));
  deep.member("inner").insert("n", 2);
  shallow.member("list").append(3);
  EXPECT_EQ(inner, Value::object({{"n", 1}}));
  EXPECT_EQ(outer, Value::object({{"inner", inner}, {"list", ValueList{1, 2}}}));
  EXPECT_EQ(deep["inner"]["n"], Value(2));
  EXPECT_EQ(shallow["list"].size(), 3);
}

// The && forms are how reads through a temporary bind today: they hand out
// the container the temporary shares, in both builds, and copy nothing.
TEST(ValueTemporaryTest, TemporariesHandOutTheSharedContainerWithoutCopying) {
  const Value doc = Value::object({{"items", ValueList{1, 2}}, {"m", Value::object({{"k", 1}})}});
  Value copy = doc;
  const auto before = detail::containerCopies();
  EXPECT_EQ(&copy.value("items").asList(), &doc.get("items").asList());
  EXPECT_EQ(&copy.value("m").asMap(), &doc.get("m").asMap());
  EXPECT_EQ(detail::containerCopies(), before);
}

}  // namespace
}  // namespace kw
