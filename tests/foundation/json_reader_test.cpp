#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <bit>
#include <cstdint>
#include <limits>

namespace kw::json {
namespace {

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

Value big(const char* digits) { return Value(BigInteger::fromDecimal(digits).value()); }

Value parsed(const QByteArray& text) {
  ParseResult r = parse(text);
  EXPECT_TRUE(r.ok()) << r.error.toStdString();
  return r.value;
}

TEST(JsonReaderTest, NumbersKeepTheirKind) {
  struct Case {
    const char* text;
    Value want;
  };
  const Case cases[] = {
      {"5", 5},
      {"5.0", 5.0},
      {"-7", -7},
      {"1e2", 100.0},
      {"-0", 0},
      {"9223372036854775807", std::numeric_limits<qint64>::max()},
      {"-9223372036854775808", std::numeric_limits<qint64>::min()},
      // Integers wider than 64 bits stay integers, with their digits.
      {"9223372036854775808", big("9223372036854775808")},
      {"18446744073709551615", big("18446744073709551615")},
      {"18446744073709551616", big("18446744073709551616")},
      {"-9223372036854775809", big("-9223372036854775809")},
      {"123456789012345678901234567890", big("123456789012345678901234567890")},
      {"-123456789012345678901234567890", big("-123456789012345678901234567890")},
      // The same values with a fraction or an exponent are reals.
      {"9223372036854775808.0", 9223372036854775808.0},
      {"9223372036854775808e0", 9223372036854775808.0},
      {"1E19", 1e19},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"-1e-400", -0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Value v = parsed(c.text);
    EXPECT_EQ(v.kind(), c.want.kind());
    EXPECT_EQ(v, c.want);
  }
}

TEST(JsonReaderTest, BigIntegersOfAnyLengthReadAsTheirNearestDouble) {
  const QByteArray digits400 = '1' + QByteArray(399, '0');
  const Value v = parsed('[' + digits400 + ",-" + digits400 + ']');
  ASSERT_TRUE(v.at(0).isBigInteger());
  EXPECT_EQ(v.at(0).bigIntegerDigits(), digits400);
  EXPECT_EQ(v.at(1).bigIntegerDigits(), '-' + digits400);
  EXPECT_EQ(v.at(0).toDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(v.at(1).toDouble(), -std::numeric_limits<double>::infinity());
}

TEST(JsonReaderTest, RealsAreBitExact) {
  // The last ones are texts Boost.JSON 1.81's own number parser rounds wrongly.
  const char* texts[] = {"0.1",
                         "1e-7",
                         "5e-324",
                         "1.7976931348623157e308",
                         "2.2250738585072014e-308",
                         "2.2250738585072011e-308",
                         "2.4703282292062328e-324",
                         "1.00000000000000011102230246251565404236316680908203126",
                         "5.8339553793802237e+23",
                         "1.3927926388013963e-143",
                         "5.409760742964738e+124"};
  const std::uint64_t want[] = {bits(0.1),
                                bits(1e-7),
                                0x0000000000000001u,
                                0x7fefffffffffffffu,
                                0x0010000000000000u,
                                0x000fffffffffffffu,
                                0x0000000000000001u,
                                0x3ff0000000000001u,
                                bits(5.8339553793802237e+23),
                                bits(1.3927926388013963e-143),
                                bits(5.409760742964738e+124)};
  for (size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(texts[i]);
    const Value v = parsed(QByteArray("[") + texts[i] + "]").at(0);
    ASSERT_TRUE(v.isReal());
    EXPECT_EQ(bits(v.toDouble()), want[i]);
  }
}

TEST(JsonReaderTest, ObjectsKeepKeyOrderAndLaterDuplicatesWinInPlace) {
  const Value v = parsed(R"({"b":1,"a":{"y":true,"x":null},"c":[1,"s",2.5],"b":3})");
  ASSERT_TRUE(v.isMap());
  QStringList keys;
  for (const auto& [key, item] : v.asMap()) keys << key;
  EXPECT_EQ(keys, (QStringList{"b", "a", "c"}));
  EXPECT_EQ(v["b"], Value(3));
  EXPECT_EQ(v["a"].asMap().begin()->first, "y");
  EXPECT_EQ(v["c"], Value(ValueList{1, "s", 2.5}));
}

TEST(JsonReaderTest, StringsDecodeEscapesAndKeepEveryCharacter) {
  const QString kBom(QChar(0xFEFF));  // built by hand: QString::fromUtf16 would drop it
  struct Case {
    const char* text;
    QString want;
  };
  const Case cases[] = {
      {R"("a\/b\\\"\b\f\n\r\t")", QString::fromUtf16(u"a/b\\\"\b\f\n\r\t")},
      {R"("\u00e9\u20ac")", QString::fromUtf16(u"\u00e9\u20ac")},
      {R"("\ud83d\ude00")", QString::fromUtf16(u"\U0001F600")},
      {"\"\xF0\x9F\x98\x80 \xC3\xA9\"", QString::fromUtf16(u"\U0001F600 \u00e9")},
      {R"("\u0000")", QString(QChar(0))},
      {R"("\ufeffx")", kBom + u'x'},  // a leading byte order mark is text
      {"\"\xEF\xBB\xBFx\"", kBom + u'x'},
      {"\"\xEF\xBB\xBF\xEF\xBB\xBF\"", kBom + kBom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parsed(c.text).toString(), c.want);
  }
  // Keys are read the same way.
  EXPECT_TRUE(parsed(R"({"\ufeffk\u00e9":1})").contains(kBom + QString::fromUtf16(u"k\u00e9")));
}

TEST(JsonReaderTest, NestingUpToTheLimitParses) {
  const QByteArray deep = QByteArray(kMaxDepth, '[') + QByteArray(kMaxDepth, ']');
  EXPECT_TRUE(parse(deep).ok());
  const QByteArray tooDeep = QByteArray(kMaxDepth + 1, '[') + QByteArray(kMaxDepth + 1, ']');
  EXPECT_FALSE(parse(tooDeep).ok());
}

TEST(JsonReaderTest, MalformedInputGivesAnErrorWithItsOffset) {
  struct Case {
    QByteArray text;
    const char* message;  // part of the error
    qsizetype offset;
  };
  const Case cases[] = {
      {"", "unexpected end of input", 0},
      {"   ", "unexpected end of input", 3},
      {"[1,2", "unexpected end of input", 4},
      {R"({"a":1)", "unexpected end of input", 6},
      {R"("abc)", "unexpected end of input", 4},
      {"[1] x", "unexpected text after the value", 4},
      {"1 2", "unexpected text after the value", 2},
      {"01", "unexpected text after the value", 1},
      {"[01]", "unexpected character '1'", 2},
      {"-", "unexpected end of input", 1},
      {"-x", "unexpected character 'x'", 1},
      {"1.", "unexpected end of input", 2},
      {"[1.]", "unexpected character ']'", 3},
      {"+1", "unexpected character '+'", 0},
      {".5", "unexpected character '.'", 0},
      {"NaN", "unexpected character 'N'", 0},
      {"Infinity", "unexpected character 'I'", 0},
      {"[1,]", "unexpected character ']'", 3},
      {R"({"a":1,})", "unexpected character '}'", 7},
      {"{'a':1}", "unexpected character '''", 1},
      {"tru", "unexpected end of input", 3},
      {"nulx", "unexpected character 'n'", 0},
      {"/* c */ 1", "unexpected character '/'", 0},
      {"\"a\x01\"", "unexpected byte 0x01", 2},
      {R"("\x")", "unexpected character 'x'", 2},
      {R"("\u12G4")", "invalid \\u escape", 5},
      {"\"\xFF\"", "invalid UTF-8", 1},
      {"\"ab\xC3\"", "invalid UTF-8", 3},
      {"\"\xC0\xAF\"", "invalid UTF-8", 1},          // overlong "/"
      {"\"\xED\xA0\x80\"", "invalid UTF-8", 1},      // an encoded surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8", 1},  // beyond U+10FFFF
      {"\xEF\xBB\xBF{}", "byte-order mark (save the file as UTF-8 without BOM)", 0},
      {"\xEF\xBB\xBF", "byte-order mark", 0},
      {" \xEF\xBB\xBF{}", "invalid UTF-8", 1},  // past the start it is no byte order mark
      {R"("\ud800")", "unpaired surrogate escape", 7},
      {R"("\ud800x")", "unpaired surrogate escape", 7},
      {R"("\udc00")", "unpaired surrogate escape", 7},
      {R"("\ud800\u0041")", "unpaired surrogate escape", 9},
      {R"("\ud800\ud800")", "unpaired surrogate escape", 9},
      {"1e99999999999", "number exponent too large", 11},
      {QByteArray(100000, '['), "nested deeper than 512 levels", 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.left(40).toStdString());
    const ParseResult r = parse(c.text);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.value.isNull());
    EXPECT_TRUE(r.error.contains(QLatin1String(c.message))) << r.error.toStdString();
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_TRUE(r.error.endsWith(QStringLiteral("at byte %1").arg(c.offset))) << r.error.toStdString();
  }
}

TEST(JsonReaderTest, EveryPrefixOfADocumentFailsCleanly) {
  const QByteArray text = R"({"k":[1,-2.5e-3,"\u00e9\ud83d\ude00",true,false,null,{"":[]}]})";
  ASSERT_TRUE(parse(text).ok());
  for (qsizetype n = 0; n < text.size(); ++n) {
    SCOPED_TRACE(n);
    const ParseResult r = parse(QByteArrayView(text).first(n));
    EXPECT_FALSE(r.ok());
    EXPECT_GE(r.offset, 0);
    EXPECT_LE(r.offset, n);
  }
}

TEST(JsonReaderTest, ParseTextReadsAString) {
  const ParseResult r = parseText(QString::fromUtf16(u"{\"\u00e9\": [1.5]}"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value[QString::fromUtf16(u"\u00e9")], Value(ValueList{1.5}));
  EXPECT_EQ(parseText(QString::fromUtf16(u"\"\u00e9\" x")).offset, 5);  // a byte offset
}

}  // namespace
}  // namespace kw::json
