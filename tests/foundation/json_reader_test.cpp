#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <boost/json/parser.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <string_view>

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
  EXPECT_EQ(v.get(QStringLiteral("a")).asMap().begin()->first, "y");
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

// Short texts of a document share one block instead of a heap block each;
// every one still behaves as a QString of its own: ends with a zero, reads
// the same after the parse and later parses, and a write to one changes
// only that one.
TEST(JsonReaderTest, ShortTextsShareABlockAndStayIndependent) {
  QByteArray prices;
  for (int i = 0; i < 100; ++i) prices += ",\"370" + QByteArray::number(i) + ".5\"";
  const Value v = parsed(R"(["37000.10","BTCUSDT",")" + QByteArray(100, 'x') + R"(","\u00e9t\u00e9","ab")" + prices + "]");
  QString price = v.at(0).stringRef();
  const QString symbol = v.at(1).stringRef();
  // At most the rest of a block a former document began, and one more.
  const auto blockOf = [](QString text) { return static_cast<const void*>(text.data_ptr().d_ptr()); };
  std::set<const void*> blocks;
  for (qsizetype i = 5; i < v.size(); ++i) blocks.insert(blockOf(v.at(i).stringRef()));
  EXPECT_LE(blocks.size(), 2u);
  EXPECT_FALSE(blocks.count(blockOf(v.at(2).stringRef())));  // a long text has its own
  for (int i = 0; i < 200; ++i) parsed(R"(["overwrite me if you can", "again"])");
  const QString texts[] = {price, symbol, v.at(2).stringRef(), v.at(3).stringRef(), v.at(4).stringRef()};
  const QString want[] = {"37000.10", "BTCUSDT", QString(100, u'x'), QString::fromUtf16(u"\u00e9t\u00e9"), "ab"};
  for (size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(texts[i], want[i]);
    EXPECT_EQ(texts[i].utf16()[texts[i].size()], 0);
  }
  price += QStringLiteral("99");
  price[0] = u'4';
  EXPECT_EQ(price, "47000.1099");
  EXPECT_EQ(v.at(0).stringRef(), "37000.10");
  EXPECT_EQ(v.at(1).stringRef(), "BTCUSDT");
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

// Random documents and their damaged copies against Boost.JSON's own DOM
// parser: the reader accepts exactly what it accepts, stops at the same byte
// and reads the same tree.
class JsonReaderAgainstBoostDom : public ::testing::Test {
 protected:
  std::mt19937 random_{20240611};

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  // ASCII runs, escapes, raw multi-byte characters, byte order marks and
  // long runs that reach the parser in parts.
  std::string text() {
    static const char* const pieces[] = {"abc", "0", "", "BTCUSDT", "37012.50", " ", "\\n", "\\\"",
                                         "\\u00e9", "\\ud83d\\ude00", "\\u0000", "\\/", "\xC3\xA9",
                                         "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "x"};
    std::string out;
    if (below(20) == 0) out.append(5000 + below(5000), 'k');
    for (int n = below(4); n > 0; --n) out += pieces[below(std::size(pieces))];
    if (below(20) == 0) out += "\\t" + std::string(5000, 'q');
    return '"' + out + '"';
  }

  std::string number() {
    static const char* const texts[] = {"0", "-0", "7", "-12", "9223372036854775807", "-9223372036854775808",
                                        "9223372036854775808", "18446744073709551616", "-9223372036854775809",
                                        "123456789012345678901234567890", "0.1", "-0.0", "2.5E+10", "1e-7",
                                        "1e400", "-1e-400", "37012.5", "5e-324", "1.7976931348623157e308"};
    if (below(3) == 0) return std::to_string(std::uniform_int_distribution<qint64>()(random_));
    return texts[below(std::size(texts))];
  }

  std::string document(int depth) {
    const int kind = below(depth > 4 ? 5 : 7);
    switch (kind) {
      case 0: return "null";
      case 1: return below(2) ? "true" : "false";
      case 2: return number();
      case 3: case 4: return text();
      case 5: {
        std::string out = "[";
        for (int i = below(7); i > 0; --i) out += document(depth + 1) + (i > 1 ? "," : "");
        return out + "]";
      }
      default: {
        // Distinct keys: Boost and the reader place a repeated one differently.
        std::string out = "{";
        const int n = below(7);
        for (int i = 0; i < n; ++i) {
          std::string key = text();
          key.insert(1, std::to_string(i) + "_");
          if (below(8) == 0) key.insert(1, std::string(40, 'K'));  // past the key cache's length
          out += key + ":" + document(depth + 1) + (i + 1 < n ? "," : "");
        }
        return out + "}";
      }
    }
  }

  // Cuts the document short, or replaces or inserts one byte.
  void damage(std::string& bytes) {
    static const char replacements[] = {'"', ']', '}', ',', ':', '\\', '\x01', '\xFF', '\xC3', '\x80', '1', 'x', ' '};
    const auto at = size_t(below(int(bytes.size())));
    switch (below(3)) {
      case 0: bytes.resize(at); break;
      case 1: bytes[at] = replacements[below(std::size(replacements))]; break;
      default: bytes.insert(bytes.begin() + std::ptrdiff_t(at), replacements[below(std::size(replacements))]);
    }
  }

  // Both trees the same; a real may differ from Boost's in its last bit,
  // since Boost 1.81 rounds some texts wrongly.
  static void expectSame(const Value& ours, const boost::json::value& theirs) {
    switch (theirs.kind()) {
      case boost::json::kind::null: EXPECT_TRUE(ours.isNull()); return;
      case boost::json::kind::bool_: EXPECT_EQ(ours, Value(theirs.get_bool())); return;
      case boost::json::kind::int64: EXPECT_EQ(ours, Value(qint64(theirs.get_int64()))); return;
      case boost::json::kind::uint64:
        ASSERT_TRUE(ours.isBigInteger());
        EXPECT_EQ(ours.bigIntegerDigits().toStdString(), std::to_string(theirs.get_uint64()));
        return;
      case boost::json::kind::double_: {
        ASSERT_TRUE(ours.isReal());
        const double a = ours.toDouble(), b = theirs.get_double();
        EXPECT_TRUE(a == b || std::nextafter(a, b) == b) << a << " vs " << b;
        return;
      }
      case boost::json::kind::string:
        ASSERT_TRUE(ours.isString());
        EXPECT_EQ(ours.stringRef().toUtf8().toStdString(), std::string(theirs.get_string()));
        return;
      case boost::json::kind::array: {
        ASSERT_TRUE(ours.isList());
        const auto& items = theirs.get_array();
        ASSERT_EQ(size_t(ours.size()), items.size());
        for (size_t i = 0; i < items.size(); ++i) expectSame(ours.asList()[i], items[i]);
        return;
      }
      case boost::json::kind::object: {
        ASSERT_TRUE(ours.isMap());
        const auto& entries = theirs.get_object();
        ASSERT_EQ(size_t(ours.size()), entries.size());
        auto mine = ours.asMap().begin();
        for (const auto& entry : entries) {
          EXPECT_EQ(mine->first.toUtf8().toStdString(), std::string(entry.key()));
          expectSame(mine->second, entry.value());
          ++mine;
        }
        return;
      }
    }
  }

  // Accepted or refused alike, at the same byte; an accepted document reads
  // the same (damage may repeat a key, which Boost places differently).
  static void expectSameVerdict(const std::string& bytes, bool compareTrees) {
    SCOPED_TRACE(bytes.substr(0, 200));
    boost::json::parse_options options;
    options.max_depth = kMaxDepth;
    boost::json::parser dom({}, options);
    boost::json::error_code ec;
    const std::size_t used = dom.write_some(bytes.data(), bytes.size(), ec);
    const bool accepted = !ec && used == bytes.size();
    const ParseResult r = parse(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    ASSERT_EQ(r.ok(), accepted) << r.error.toStdString();
    if (!accepted) {
      EXPECT_EQ(r.offset, qsizetype(used));
    } else if (compareTrees) {
      expectSame(r.value, dom.release());
    }
  }
};

TEST_F(JsonReaderAgainstBoostDom, RandomDocumentsReadTheSame) {
  for (int i = 0; i < 1500; ++i) {
    const std::string bytes = document(0);
    expectSameVerdict(bytes, true);
    if (HasFatalFailure() || HasFailure()) return;
  }
}

TEST_F(JsonReaderAgainstBoostDom, DamagedDocumentsFailAtTheSameByte) {
  for (int i = 0; i < 1500; ++i) {
    std::string bytes = document(0);
    damage(bytes);
    expectSameVerdict(bytes, false);
    if (HasFatalFailure() || HasFailure()) return;
  }
}

const int kContext = 0;

// The generated keys begin with their member's index.
bool keepsEvenKeys(std::string_view key, const void* context) {
  EXPECT_EQ(context, &kContext);
  return !key.empty() && (key.front() - '0') % 2 == 0;
}

// Of a top-level object, the members kept are built as parse() builds them
// and the others left out; any document is accepted or refused as by parse().
TEST_F(JsonReaderAgainstBoostDom, MembersLeftOutAreCheckedButNotBuilt) {
  for (int i = 0; i < 1500; ++i) {
    std::string bytes = document(0);
    if (i % 3 == 2) damage(bytes);
    SCOPED_TRACE(bytes.substr(0, 200));
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    const ParseResult whole = parse(view);
    bool dropped = true;
    const ParseResult members = parseMembers(view, &keepsEvenKeys, &kContext, &dropped);
    ASSERT_EQ(members.error, whole.error);
    ASSERT_EQ(members.offset, whole.offset);
    if (!whole.ok() || !whole.value.isMap()) {
      EXPECT_EQ(members.value, whole.value);
      EXPECT_FALSE(dropped);
      continue;
    }
    ValueMap kept;
    bool droppedContainer = false;
    for (const auto& [key, value] : whole.value.asMap()) {
      if (keepsEvenKeys(key.toStdString(), &kContext)) {
        kept.insert({key, value});
      } else {
        droppedContainer = droppedContainer || value.isMap() || value.isList();
      }
    }
    ASSERT_EQ(members.value, Value(kept));
    EXPECT_EQ(dropped, droppedContainer);
  }
}

}  // namespace
}  // namespace kw::json
