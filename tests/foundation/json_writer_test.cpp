/*
 * Pins the exact text the JSON writer gives for Value trees in its plain, indented and canonical
 * forms. Most tests build a tree by hand and compare the whole output, so a change in key order,
 * spacing, escapes or number form shows as a mismatch. The last two start from JSON text, read it
 * with the parser and write it again, so they depend on both halves agreeing.
 */
#include "foundation/json_writer.h"

#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <limits>
#include <memory>

namespace kw::json {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Empty on purpose: it gives a Value something to hold that has no JSON form, and the writer is
// expected to put null in its place.
class Handle : public RunObject {};

TEST(JsonWriterTest, WritesKeysInInsertionOrderAndNumbersByKind) {
  // The keys go in as b, a, c so that a writer that sorts would fail here. The integer 1 and the
  // real 1.0 must stay apart in the text, which is why the real keeps its ".0".
  const Value v = Value::object({{"b", 1},
                                 {"a", 1.0},
                                 {"c", ValueList{true, false, Value(), -5, 0.5, 1e21, 1.5e-7}},
                                 {"d", "x"},
                                 {"e", Value::map()},
                                 {"f", Value::list()}});
  EXPECT_EQ(write(v), R"({"b":1,"a":1.0,"c":[true,false,null,-5,0.5,1e+21,1.5e-7],"d":"x","e":{},"f":[]})");
}

TEST(JsonWriterTest, WritesWhatJsonCannotHoldAsNullAndSecretsAsStars) {
  const Value v = Value::object({{"nan", std::numeric_limits<double>::quiet_NaN()},
                                 {"inf", kInf},
                                 {"ninf", -kInf},
                                 {"handle", Value(std::make_shared<Handle>())},
                                 {"key", Value::secret("hunter2")},
                                 {"reals", RealSeries{1.0, 2.5, kInf}},
                                 {"ints", IntSeries{1, -2}}});
  const QByteArray want = R"({"nan":null,"inf":null,"ninf":null,"handle":null,"key":"***",)"
                          R"("reals":[1.0,2.5,null],"ints":[1,-2]})";
  EXPECT_EQ(write(v), want);
  // The canonical form makes the same replacements and differs only in key order. Items inside a
  // list or series keep their places.
  EXPECT_EQ(writeCanonical(v), R"({"handle":null,"inf":null,"ints":[1,-2],"key":"***","nan":null,)"
                               R"("ninf":null,"reals":[1.0,2.5,null]})");
}

TEST(JsonWriterTest, IndentWritesOneItemPerLine) {
  // The empty map and list are here because they stay as {} and [] on their key's line even when
  // indenting is on.
  const Value v = Value::object(
      {{"a", 1}, {"b", ValueList{1, Value::object({{"c", "d"}})}}, {"e", Value::map()}, {"f", Value::list()}});
  const char* want =
      "{\n"
      "  \"a\": 1,\n"
      "  \"b\": [\n"
      "    1,\n"
      "    {\n"
      "      \"c\": \"d\"\n"
      "    }\n"
      "  ],\n"
      "  \"e\": {},\n"
      "  \"f\": []\n"
      "}";
  EXPECT_EQ(write(v, {.indent = 2}), want);
  EXPECT_EQ(writeText(v, {.indent = 2}), QString::fromLatin1(want));
  EXPECT_EQ(write(ValueList{1}, {.indent = 4}), "[\n    1\n]");
}

TEST(JsonWriterTest, CanonicalFormSortsKeysByUtf16CodeUnitsAtEveryDepth) {
  // Code units, not code points: U+1F600 (0xD83D 0xDE00) sorts before U+FF61.
  const QString emoji = QString::fromUtf16(u"\U0001F600");
  const QString eAcute = QString::fromUtf16(u"\u00e9");
  const QString halfwidth = QString::fromUtf16(u"\uff61");
  const Value v = Value::object({{halfwidth, 1},
                                 {"z", Value::object({{"b", 2}, {"a", ValueList{Value::object({{"y", 1}, {"x", 2}})}}})},
                                 {emoji, 3},
                                 {eAcute, 4},
                                 {"A", 5},
                                 {"", 6},
                                 {"Z", 7}});
  // Order by first code unit: the empty key, A (0x41), Z (0x5A), z (0x7A), U+00E9, 0xD83D, 0xFF61.
  // Sorting the UTF-8 bytes instead would put U+FF61 (0xEF...) before the emoji (0xF0...) and
  // fail.
  const QByteArray want = "{\"\":6,\"A\":5,\"Z\":7,\"z\":{\"a\":[{\"x\":2,\"y\":1}],\"b\":2},"
                          "\"\xC3\xA9\":4,\"\xF0\x9F\x98\x80\":3,\"\xEF\xBD\xA1\":1}";
  EXPECT_EQ(writeCanonical(v), want);
}

TEST(JsonWriterTest, EscapesExactlyWhatJsonRequires) {
  QString s;
  for (char16_t c : {0x00, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1F, 0x22, 0x5C, 0x7F, 0x2F}) s += QChar(c);
  s += QString::fromUtf16(u"\u00e9\u20ac\U0001F600");
  s += QChar(0xDC00);  // a low surrogate first and a high one last: both unpaired
  s += QChar(0xD800);
  s += u'x';
  s += QChar(0xDBFF);
  const QByteArray want =
      "\"\\u0000\\b\\t\\n\\u000b\\f\\r\\u001f\\\"\\\\\x7F/"
      "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\\udc00\\ud800x\\udbff\"";
  EXPECT_EQ(writeCanonical(s), want);
  EXPECT_EQ(write(s), want);
}

TEST(JsonWriterTest, CanonicalNumbersFollowTheExponentRules) {
  // The pairs 1e20 with 1e21 and 1e-6 with 1e-7 sit on either side of the points where plain
  // digits give way to an exponent.
  const Value v = ValueList{1e21,  1e-7, 1.5e-7, 1e-6, 0.000001234, 12.5,  12.0, 1e20, 1.2345678901234568e20,
                            -0.0,  0.0,  5,      -3,   1.7976931348623157e308, 5e-324, -2.5e-300};
  EXPECT_EQ(writeCanonical(v),
            "[1e+21,1e-7,1.5e-7,0.000001,0.000001234,12.5,12.0,100000000000000000000.0,"
            "123456789012345680000.0,-0.0,0.0,5,-3,1.7976931348623157e+308,5e-324,-2.5e-300]");
}

TEST(JsonWriterTest, IntegersBeyondSixtyFourBitsKeepTheirDigitsInEveryForm) {
  // Only the last item is a real, because of its ".0". It is read as the double 2^63 and written
  // with the fewest digits that find it again, padded with zeros: 9223372036854776000.0. The
  // integer of the same size keeps every digit.
  const QByteArray text =
      "[9223372036854775807,9223372036854775808,-9223372036854775808,-9223372036854775809,"
      "123456789012345678901234567890,9223372036854775808.0]";
  const ParseResult r = parse(text);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  const QByteArray want =
      "[9223372036854775807,9223372036854775808,-9223372036854775808,-9223372036854775809,"
      "123456789012345678901234567890,9223372036854776000.0]";
  EXPECT_EQ(write(r.value), want);
  EXPECT_EQ(writeCanonical(r.value), want);
  // The list is flat and holds no strings, so each bracket and comma is layout and plain
  // replacement yields the indented text. The replacing works on a copy, as want is needed again
  // below.
  EXPECT_EQ(write(r.value, {.indent = 2}), QByteArray(want).replace("[", "[\n  ").replace(",", ",\n  ").replace("]", "\n]"));
  EXPECT_EQ(writeText(r.value), QString::fromLatin1(want));
}

TEST(JsonWriterTest, RoundTripsKeepKeyOrderNumberKindsAndText) {
  const QByteArray text =
      R"({"z":5,"a":5.0,"m":{"q":[1,2.5,-0.0,1e-7,"\u00e9\ud83d\ude00 \"q\"\n"],"b":null},)"
      R"("big":9223372036854775807,"tiny":5e-324,"max":1.7976931348623157e+308,"t":true})";
  const ParseResult first = parse(text);
  ASSERT_TRUE(first.ok()) << first.error.toStdString();
  // z and a are both five, so only the kind, taken from the ".0" in the text, tells them apart
  // after reading.
  EXPECT_TRUE(first.value["z"].isInt());
  EXPECT_TRUE(first.value["a"].isReal());
  const QByteArray written = write(first.value);
  // The reader turns escapes into characters; the writer keeps them raw.
  const QByteArray expected = QByteArray(text).replace(R"(\u00e9\ud83d\ude00)", "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(written, expected);
  const ParseResult second = parse(written);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value, first.value);
  EXPECT_EQ(parse(write(first.value, {.indent = 2})).value, first.value);
}

}  // namespace
}  // namespace kw::json
