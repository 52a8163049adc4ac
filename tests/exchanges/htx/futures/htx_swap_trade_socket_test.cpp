#include "exchanges/htx/futures/htx_swap_trade_socket.h"

#include "common/i18n/translation.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "support/htx/htx_imitation.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

class HtxTradeSocketProtocol : public ::testing::Test {
 protected:
  void SetUp() override { setTime(&time, &time); }
  void TearDown() override { setTime(nullptr, nullptr); }
  ManualScheduler time{1700000000123};
};

TEST_F(HtxTradeSocketProtocol, KeysNeverShareALoginAcrossCredentials) {
  EXPECT_EQ(htx::buildOrderWsKey({.accountKey = " HTX:id:3 "}), QStringLiteral("order_ws_HTX_futures_HTX:id:3"));
  const QString first = htx::buildOrderWsKey({.apiKey = SecretText("key-one")});
  const QString second = htx::buildOrderWsKey({.apiKey = SecretText("key-two")});
  EXPECT_TRUE(first.startsWith(u"order_ws_HTX_futures_key-"));
  EXPECT_NE(first, second);
  EXPECT_FALSE(first.contains(u"key-one"));
}

// Signed as HTX checks it: GET, the socket's own host and path, the four
// parameters sorted and encoded.
TEST_F(HtxTradeSocketProtocol, AuthIsSignedOverTheSocketsOwnHostAndPath) {
  const std::pair<const char*, const char*> urls[] = {
      {"wss://api.hbdm.com/linear-swap-trade/", "/linear-swap-trade"},
      {"wss://api.hbdm.vn", "/linear-swap-trade"},
      {"ws://127.0.0.1:4711/other-trade", "/other-trade"},
  };
  for (const auto& [url, path] : urls) {
    const Value auth = htx::buildOrderWsAuthPayload(SecretText(" ak "), SecretText(" sk "), QString::fromLatin1(url));
    EXPECT_EQ(auth.value("AccessKeyId"), Value("ak"));
    EXPECT_EQ(auth.value("Timestamp"), Value("2023-11-14T22:13:20"));
    const QByteArray host = QUrl(QString::fromLatin1(url)).host().toUtf8();
    const QByteArray text =
        "GET\n" + host + "\n" + path +
        "\nAccessKeyId=ak&SignatureMethod=HmacSHA256&SignatureVersion=2&Timestamp=2023-11-14T22%3A13%3A20";
    EXPECT_EQ(auth.value("Signature").toString().toUtf8(), test::HtxImitation::sign(text, "sk")) << url;
    EXPECT_TRUE(json::writeText(auth).startsWith(
        uR"({"op":"auth","type":"api","AccessKeyId":"ak","SignatureMethod":"HmacSHA256","SignatureVersion":"2",)"));
  }
}

TEST_F(HtxTradeSocketProtocol, AnswersBelongToARequestOnlyByItsCid) {
  time.advanceUs(456);
  const QString id = htx::buildRequestId();
  EXPECT_EQ(id, QStringLiteral("htx-1700000000123-123456"));
  struct Case {
    const char* answer;
    bool ours;
  };
  const Case cases[] = {
      {R"({"op":"create_cross_order","cid":"htx-1700000000123-123456","status":"ok"})", true},
      {R"({"op":"create_cross_order","data":{"cid":"htx-1700000000123-123456"}})", true},
      {R"({"op":"create_cross_order","cid":"htx-1-2","status":"ok"})", false},
      // No cid answers no request, whatever it says.
      {R"({"op":"create_cross_order","status":"ok","data":{"order_id":7}})", false},
      {R"({"status":"error","err-code":1061})", false},
      {R"("text")", false},
  };
  for (const Case& c : cases) EXPECT_EQ(htx::isOrderWsAckForRequest(jsonValue(c.answer), id), c.ours) << c.answer;
}

TEST_F(HtxTradeSocketProtocol, AnswersReadAsHtxWritesThem) {
  struct Case {
    const char* answer;
    bool success, invalidOp;
    const char* message;  // a translation key when it starts with "htx_"
  };
  const Case cases[] = {
      {R"({"status":"ok","err-code":1047,"err-msg":"Insufficient margin"})", false, false,
       "Insufficient margin (code=1047)"},
      {R"({"status":"OK"})", true, false, "htx_ws_order_failed"},
      {R"({"status":"error","data":{"code":200}})", true, false, "htx_ws_order_failed_with_code"},
      {R"({"status":"error","err-code":2001,"err-msg":"invalid.op/ch"})", false, true, "invalid.op/ch (code=2001)"},
      {R"({"status":"error","err-code":2001,"err-msg":"invalid param"})", false, false, "invalid param (code=2001)"},
      {R"({"status":"error","data":{"msg":"busy"}})", false, false, "busy"},
  };
  for (const Case& c : cases) {
    const Value answer = jsonValue(c.answer);
    EXPECT_EQ(htx::isOrderWsSuccess(answer), c.success) << c.answer;
    EXPECT_EQ(htx::isInvalidWsOpError(answer), c.invalidOp) << c.answer;
    const QString key = QString::fromLatin1(c.message);
    const QString want = key == u"htx_ws_order_failed_with_code"
                             ? tr(key, {{QStringLiteral("code"), QStringLiteral("200")}})
                         : key.startsWith(u"htx_") ? tr(key)
                                                   : key;
    EXPECT_EQ(htx::extractOrderWsMessage(answer), want) << c.answer;
  }
  const std::pair<const char*, bool> auths[] = {
      {R"({"op":"auth","err-code":2005})", true},
      {R"({"op":"auth","err-code":4001,"err-msg":"Connection Has Been Authenticated"})", true},
      {R"({"op":"auth","type":"api","err-code":0,"data":{"user-id":"1"}})", true},
      {R"({"op":"auth","err-code":4002,"err-msg":"signature not valid"})", false},
  };
  for (const auto& [answer, accepted] : auths) {
    EXPECT_TRUE(htx::isAuthAnswer(jsonValue(answer)));
    EXPECT_EQ(htx::isAuthAccepted(jsonValue(answer)), accepted) << answer;
  }
}

TEST_F(HtxTradeSocketProtocol, PingsAreAnsweredInTheirOwnForm) {
  EXPECT_EQ(json::writeText(*htx::pingAnswer(jsonValue(R"({"ping":1492420473027})"), 5)),
            QStringLiteral(R"({"pong":1492420473027})"));
  EXPECT_EQ(json::writeText(*htx::pingAnswer(jsonValue(R"({"op":"ping","ts":"1489474081631"})"), 5)),
            QStringLiteral(R"({"op":"pong","ts":"1489474081631"})"));
  EXPECT_EQ(json::writeText(*htx::pingAnswer(jsonValue(R"({"op":"ping"})"), 5)),
            QStringLiteral(R"({"op":"pong","ts":5})"));
  EXPECT_FALSE(htx::pingAnswer(jsonValue(R"({"op":"notify"})"), 5));
}

}  // namespace
}  // namespace kw
