#include "foundation/standard_message_codec.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <limits>
#include <memory>

namespace kw {
namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

class Handle : public RunObject {};

TEST(StandardMessageCodecTest, EncodesScalarsInTheWireFormat) {
  struct Case {
    const char* name;
    Value value;
    const char* bytes;
  };
  const Case cases[] = {
      {"null", Value(), "00"},
      {"true", true, "01"},
      {"false", false, "02"},
      {"int32", 5, "0305000000"},
      {"negative int32", -1, "03ffffffff"},
      {"int32 max", std::numeric_limits<qint32>::max(), "03ffffff7f"},
      {"int64", qint64{1} << 31, "040000008000000000"},
      {"int64 min", std::numeric_limits<qint64>::min(), "040000000000000080"},
      {"float64 aligned to 8", 1.5, "06" "00000000000000" "000000000000f83f"},
      {"whole real stays a real", 5.0, "06" "00000000000000" "0000000000001440"},
      {"big integer as its nearest double", Value(BigInteger::fromDecimal("9223372036854775808").value()),
       "06" "00000000000000" "000000000000e043"},
      {"string", QString::fromUtf16(u"h\u00e9"), "070368c3a9"},
      {"empty string", QString(""), "0700"},
      {"secret goes as stars", Value::secret("hunter2"), "07032a2a2a"},
      {"run object goes as null", Value(std::make_shared<Handle>()), "00"},
      {"list with aligned real", ValueList{1.5}, "0c0106" "0000000000" "000000000000f83f"},
      {"map", Value::object({{"a", 1}}), "0d010701610301000000"},
      {"real series", RealSeries{1.0, -2.0}, "0b02" "000000000000" "000000000000f03f" "00000000000000c0"},
      {"int series", IntSeries{1, -1}, "0a02" "000000000000" "0100000000000000" "ffffffffffffffff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StandardMessageCodec::encode(c.value).toHex(), hex(c.bytes).toHex());
  }
}

TEST(StandardMessageCodecTest, SizesGrowToTwoAndFourBytes) {
  const QString s253(253, u'a'), s254(254, u'a'), s65535(65535, u'a'), s65536(65536, u'a');
  EXPECT_EQ(StandardMessageCodec::encode(s253).left(2), hex("07fd"));
  EXPECT_EQ(StandardMessageCodec::encode(s254).left(4), hex("07fefe00"));
  EXPECT_EQ(StandardMessageCodec::encode(s65535).left(4), hex("07feffff"));
  EXPECT_EQ(StandardMessageCodec::encode(s65536).left(6), hex("07ff00000100"));
  for (const QString& s : {s253, s254, s65535, s65536}) {
    EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(s)), Value(s));
  }
}

TEST(StandardMessageCodecTest, RoundTripsKeepKindsAndKeyOrder) {
  const Value v = Value::object({{"z", 1},
                                 {"a", 1.0},
                                 {"big", std::numeric_limits<qint64>::max()},
                                 {"s", QString::fromUtf16(u"\u00e9\U0001F600")},
                                 {"list", ValueList{Value(), true, false, -0.0, ValueList{}, Value::map()}},
                                 {"reals", RealSeries{0.1, 5e-324}},
                                 {"ints", IntSeries{std::numeric_limits<qint64>::min()}},
                                 {"nested", Value::object({{"y", 2}, {"x", 3}})}});
  const auto back = StandardMessageCodec::decode(StandardMessageCodec::encode(v));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, v);
  EXPECT_EQ(back->asMap().begin()->first, "z");
}

TEST(StandardMessageCodecTest, DecodesOtherTypedListsAsSeries) {
  EXPECT_EQ(StandardMessageCodec::decode(hex("0803ff0001")), Value(IntSeries{255, 0, 1}));
  EXPECT_EQ(StandardMessageCodec::decode(hex("0902" "0000" "ffffffff" "02000000")), Value(IntSeries{-1, 2}));
  EXPECT_EQ(StandardMessageCodec::decode(hex("0e01" "0000" "0000c03f")), Value(RealSeries{1.5}));
  EXPECT_EQ(StandardMessageCodec::decode(hex("0a00" "000000000000")), Value(IntSeries{}));
}

TEST(StandardMessageCodecTest, RejectsMalformedInputWithoutCrashing) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"trailing byte", hex("0000")},
      {"unknown type 5", hex("05")},
      {"unknown type 15", hex("0f")},
      {"short int32", hex("03010203")},
      {"short float64", hex("06000000000000000000f0")},
      {"missing padding", hex("060000")},
      {"string longer than the data", hex("0705616263")},
      {"invalid UTF-8", hex("0701ff")},
      {"encoded surrogate", hex("0703eda080")},
      {"non-string map key", hex("0d01030100000001")},
      {"map with a missing value", hex("0d01070161")},
      {"huge list", hex("0cffffffffff00")},
      {"huge typed list", hex("0bffffffffff")},
      {"huge map", hex("0dfeffff")},
      {"deep nesting", QByteArray(200000, '\x0c').replace(QByteArray("\x0c\x0c"), QByteArray("\x0c\x01"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(StandardMessageCodec::decode(c.bytes).has_value());
  }
  // Every proper prefix of a valid message is truncated.
  const QByteArray whole = StandardMessageCodec::encode(
      Value::object({{"k", ValueList{1, 2.5, "str", RealSeries{1.0}, IntSeries{7}}}, {"n", qint64{1} << 40}}));
  for (qsizetype n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(StandardMessageCodec::decode(QByteArrayView(whole).first(n)).has_value());
  }
}

TEST(StandardMethodCodecTest, MethodCallIsTheNameThenTheArgumentsInOneAlignedBuffer) {
  const QByteArray call = StandardMethodCodec::encodeMethodCall("ab", 1.5);
  // Alignment counts from the start of the whole message.
  EXPECT_EQ(call.toHex(), hex("07026162" "06" "000000" "000000000000f83f").toHex());
  const auto decoded = StandardMethodCodec::decodeMethodCall(call);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->first, "ab");
  EXPECT_EQ(decoded->second, Value(1.5));

  const Value args = Value::object({{"id", 7}, {"key", Value::secret("plain")}});
  const QByteArray withSecret = StandardMethodCodec::encodeMethodCall("open", args);
  EXPECT_FALSE(withSecret.contains("plain"));
  EXPECT_EQ(StandardMethodCodec::decodeMethodCall(withSecret)->second,
            Value::object({{"id", 7}, {"key", "***"}}));

  EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(hex("0301000000" "00")).has_value());  // name not a string
  EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(hex("070161")).has_value());           // no arguments
  EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(hex("070161" "00" "00")).has_value());  // trailing
}

TEST(StandardMethodCodecTest, EnvelopesRoundTrip) {
  const QByteArray ok = StandardMethodCodec::encodeSuccessEnvelope(Value::object({{"a", 1}}));
  EXPECT_EQ(ok.toHex(), hex("00" "0d01070161" "0301000000").toHex());
  const auto success = StandardMethodCodec::decodeEnvelope(ok);
  ASSERT_TRUE(success.has_value());
  EXPECT_TRUE(success->success);
  EXPECT_EQ(success->result, Value::object({{"a", 1}}));

  const QByteArray bad = StandardMethodCodec::encodeErrorEnvelope("E1", "went wrong", ValueList{1});
  EXPECT_EQ(bad.toHex(), hex("01" "07024531" "070a77656e742077726f6e67" "0c01" "0301000000").toHex());
  const auto error = StandardMethodCodec::decodeEnvelope(bad);
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->success);
  EXPECT_EQ(error->code, "E1");
  EXPECT_EQ(error->message, "went wrong");
  EXPECT_EQ(error->details, Value(ValueList{1}));

  // A null message travels as null and reads back as a null string.
  const QByteArray noMessage = StandardMethodCodec::encodeErrorEnvelope("E2", QString(), Value());
  EXPECT_EQ(noMessage.toHex(), hex("01" "07024532" "00" "00").toHex());
  const auto decoded = StandardMethodCodec::decodeEnvelope(noMessage);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->message.isNull());
}

TEST(StandardMethodCodecTest, RejectsMalformedEnvelopes) {
  const char* cases[] = {
      "",                         // nothing
      "02" "00",                  // unknown flag
      "00",                       // success without a value
      "00" "00" "00",             // trailing bytes
      "01" "0301000000" "00" "00",  // code not a string
      "01" "070145" "0301000000" "00",  // message neither string nor null
      "01" "070145" "00",         // details missing
      "01" "070145" "00" "00" "00",  // trailing after details
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(StandardMethodCodec::decodeEnvelope(hex(c)).has_value());
  }
}

}  // namespace
}  // namespace kw
