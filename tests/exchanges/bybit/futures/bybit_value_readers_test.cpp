#include "exchanges/bybit/futures/bybit_value_readers.h"

#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <variant>

namespace kw {
namespace {

Value parsed(const char* json) { return json::parseText(QString::fromUtf8(json)).value; }

TEST(BybitValueReadersTest, OnlyTheNumberZeroOrTheTextZeroIsSuccess) {
  const struct {
    const char* answer;
    bool ok;
  } cases[] = {
      {R"({"retCode":0})", true},     {R"({"retCode":0.0})", true},    {R"({"retCode":"0"})", true},
      {R"({"retCode":"00"})", false}, {R"({"retCode":"0.0"})", false}, {R"({"retCode":null})", false},
      {R"({"retMsg":"OK"})", false},  {R"({"retCode":10001})", false}, {R"({"retCode":false})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bybit::isOkResponse(parsed(c.answer)), c.ok) << c.answer;
}

TEST(BybitValueReadersTest, TheErrorTextIsRetMsgElseMsgElseTheFixedText) {
  const struct {
    const char* answer;
    const char* text;
  } cases[] = {
      {R"({"retMsg":"","msg":"other"})", ""},
      {R"({"retMsg":null,"msg":"Too many visits!"})", "Too many visits!"},
      {R"({"retMsg":10001})", "10001"},
      {R"({})", "Bybit API error"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bybit::resolveApiError(parsed(c.answer)), QString::fromUtf8(c.text)) << c.answer;
}

TEST(BybitValueReadersTest, LenientNumbersGiveZeroForWhatDoesNotRead) {
  const struct {
    Value value;
    double asDouble;
    qint64 asInt;
  } cases[] = {
      {Value(QStringLiteral("1e-3")), 0.001, 0},
      {Value(QStringLiteral(" 42 ")), 42, 42},
      {Value(QStringLiteral("12.5")), 12.5, 0},
      {Value(12.9), 12.9, 12},
      {Value(-12.9), -12.9, -12},
      {Value(qint64(7)), 7, 7},
      {Value(QStringLiteral("abc")), 0, 0},
      {Value(true), 0, 0},
      {Value(), 0, 0},
      {parsed("[1]"), 0, 0},
      {Value(QStringLiteral("NaN")), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(bybit::toDouble(c.value), c.asDouble) << c.value.debugString().toStdString();
    EXPECT_EQ(bybit::toInt(c.value), c.asInt) << c.value.debugString().toStdString();
  }
}

TEST(BybitValueReadersTest, PermissionListsKeepTextsAndMatchOneEntry) {
  const QStringList granted = bybit::asStringList(parsed(R"(["SpotTrade", 3, null, "Wallet"])"));
  EXPECT_EQ(granted, (QStringList{"SpotTrade", "Wallet"}));
  EXPECT_TRUE(bybit::asStringList(parsed(R"({"a":"b"})")).isEmpty());
  EXPECT_TRUE(bybit::hasAnyPermission(granted, {"Order", "Wallet"}));
  EXPECT_FALSE(bybit::hasAnyPermission(granted, {"Order"}));
  EXPECT_FALSE(bybit::hasAnyPermission({}, {"Order"}));
}

TEST(BybitValueReadersTest, TheWalletArgIsATrimmedTextOrAnExactListElement) {
  const struct {
    const char* args;
    bool wallet;
  } cases[] = {
      {R"("  wallet ")", true},     {R"([" wallet"])", false},        {R"(["order","wallet"])", true},
      {R"([null,"wallet"])", true}, {R"({"topic":"wallet"})", false}, {R"("order")", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bybit::hasWalletArg(parsed(c.args)), c.wallet) << c.args;
}

TEST(BybitValueReadersTest, FramesDecodeToJsonOrStayAsTheyCame) {
  const auto text = bybit::decodeWsPayload(WebSocketFrame(QStringLiteral("pong")));
  ASSERT_TRUE(std::holds_alternative<Value>(text));
  EXPECT_EQ(std::get<Value>(text), Value(QStringLiteral("pong")));

  const auto object = bybit::decodeWsPayload(WebSocketFrame(QByteArray(R"({"op":"pong"})")));
  ASSERT_TRUE(std::holds_alternative<Value>(object));
  EXPECT_EQ(std::get<Value>(object).value(QStringLiteral("op")), Value(QStringLiteral("pong")));

  const QByteArray notUtf8("{\"a\":\"\xff\"}");
  const auto bytes = bybit::decodeWsPayload(WebSocketFrame(notUtf8));
  ASSERT_TRUE(std::holds_alternative<QByteArray>(bytes));
  EXPECT_EQ(std::get<QByteArray>(bytes), notUtf8);
}

}  // namespace
}  // namespace kw
