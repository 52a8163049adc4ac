#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/spot/htx_spot_trade_socket.h"
#include "exchanges/htx/user_streams/htx_user_sockets.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"
#include "support/htx/htx_imitation_user.h"
#include "support/event_turns.h"
#include "support/htx/htx_signed_test.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HtxImitationUser;

Value json(const char* text) { return json::parse(QByteArrayView(text)).value; }

TEST(HtxUserSocketAnswers, WhatAdmitsTheKey) {
  const struct {
    const char* answer;
    bool spotAuth, spotSub, swapAuth;
  } cases[] = {
      {R"({"action":"req","code":200,"ch":"auth","data":{}})", true, true, false},
      {R"({"action":"req","code":"0","ch":"auth"})", true, true, false},
      {R"({"action":"req","status":" OK ","ch":"auth"})", true, true, false},
      {R"({"action":"req","code":2002,"ch":"auth","message":"Repeat Auth"})", true, false, false},
      {R"({"action":"req","code":2002,"ch":"auth","err-msg":"has been authenticated"})", true, false, false},
      {R"({"action":"req","status":"error","ch":"auth","message":"auth.fail"})", false, false, false},
      {R"({"action":"req","ch":"auth"})", false, false, false},
      {R"({"op":"auth","type":"api","err-code":0})", false, false, true},
      {R"({"op":"auth","type":"api","err-code":"0"})", false, false, true},
      {R"({"op":"auth","type":"api","err-code":2003,"err-msg":"auth.fail"})", false, false, false},
      {R"({"op":"auth","type":"api"})", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const Value answer = json(c.answer);
    EXPECT_EQ(htx::isSpotAuthAccepted(answer), c.spotAuth);
    EXPECT_EQ(htx::isSpotSubSuccess(answer), c.spotSub);
    EXPECT_EQ(htx::isSwapAuthSuccess(answer), c.swapAuth);
  }
  EXPECT_TRUE(htx::isSpotAuthAnswer(json(R"({"action":" REQ ","ch":" auth "})")));
  EXPECT_FALSE(htx::isSpotAuthAnswer(json(R"({"action":"push","ch":"auth"})")));
  EXPECT_TRUE(htx::isSpotSubAnswer(json(R"({"action":"sub","ch":"accounts.update#2"})"), "accounts.update#2"));
  EXPECT_FALSE(htx::isSpotSubAnswer(json(R"({"action":"sub","ch":"orders#btcusdt"})"), "accounts.update#2"));
}

TEST(HtxUserSocketChannels, OneChannelPerSpotSymbol) {
  const htx::SpotCatalogSymbol catalog = [](const QString& candidate) -> std::optional<QString> {
    if (candidate == u"ETHUSDT") return QStringLiteral("ethusdt");
    return std::nullopt;
  };
  const QStringList symbols{"BTC-USDT", "btcusdt", "ETH/USDT", " ", "-"};
  EXPECT_EQ(htx::spotOrderChannels(symbols, catalog), (std::set<QString>{"orders#btcusdt", "orders#ethusdt"}));
  EXPECT_EQ(htx::spotTradeClearingChannels(symbols, {}),
            (std::set<QString>{"trade.clearing#btcusdt#1", "trade.clearing#ethusdt#1"}));
  EXPECT_EQ(htx::userWsKey(QStringLiteral("HTX:id:7"), true), QStringLiteral("HTX:id:7_htx_futures_user"));
  EXPECT_EQ(htx::userWsKey(QStringLiteral("HTX:id:7"), false), QStringLiteral("HTX:id:7_htx_spot_user"));
}

// The user sockets of one account against the imitation's "/ws/v2" and
// "/linear-swap-notification", which check the signatures as HTX does.
class HtxUserSocketsTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    sockets = &ServiceRegistry::instance().put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
  }
  QString open(bool futures) {
    const QString wsKey = service->buildUserWsKey(QStringLiteral("HTX:id:7"), futures);
    run(sockets->connect(wsKey, service->buildUserWsUrl(futures, QString())));
    return wsKey;
  }
  std::optional<QString> init(const QString& wsKey, bool futures) {
    try {
      run(service->initUserWs(SecretText(kKey), {}, SecretText(kSecret), futures, wsKey));
    } catch (const Error& error) {
      return error.text();
    }
    return std::nullopt;
  }
  // The sub and unsub frames of the latest spot connection, once `count`
  // of them have landed.
  std::string spotRequests(qsizetype count = 0) const {
    test::pumpUntil([&] { return user.requests(HtxImitationUser::kSpotPath).size() >= count; });
    return user.requests(HtxImitationUser::kSpotPath).join(u',').toStdString();
  }
  static std::string joined(const QStringList& list) { return list.join(u',').toStdString(); }
  void expectNoSecretPrinted() const {
    const QString lines = printed.joined();
    EXPECT_FALSE(lines.contains(QLatin1String(kKey)));
    EXPECT_FALSE(lines.contains(QLatin1String(kSecret)));
    EXPECT_FALSE(lines.contains(u"ignature"));
  }

  WebSocketService* sockets = nullptr;
  HtxImitationUser user{imitation};
};

TEST_F(HtxUserSocketsTest, TheSpotSocketAuthenticatesAndKeepsTheChartSymbolsChannels) {
  EXPECT_EQ(service->buildUserWsUrl(false, QString()), imitation.sockets().url(u"/ws/v2").toString());
  config->chartSymbols().assign({QStringLiteral("BTC-USDT"), QStringLiteral("btcusdt"), QStringLiteral("ETHUSDT")});
  const QString wsKey = open(false);
  EXPECT_EQ(init(wsKey, false), std::nullopt);
  EXPECT_EQ(user.authed(HtxImitationUser::kSpotPath, kKey).size(), 1);
  EXPECT_EQ(spotRequests(6), "sub accounts.update#2,sub orders.update,sub orders#btcusdt,sub orders#ethusdt,"
                             "sub trade.clearing#btcusdt#1,sub trade.clearing#ethusdt#1");
  // A and B become B and C: one unsub, one sub, in each family.
  run(service->syncSpotOrderSubscriptions({"ETHUSDT", "SOLUSDT"}, wsKey));
  run(service->syncSpotTradeClearingSubscriptions({"ETHUSDT", "SOLUSDT"}, wsKey));
  EXPECT_EQ(spotRequests(10).substr(spotRequests().find(",unsub") + 1),
            "unsub orders#btcusdt,sub orders#solusdt,unsub trade.clearing#btcusdt#1,sub trade.clearing#solusdt#1");
  run(service->syncSpotOrderSubscriptions({"ETHUSDT", "SOLUSDT"}, QStringLiteral(" ") + wsKey));
  run(service->syncSpotOrderSubscriptions({"XRPUSDT"}, QStringLiteral("  ")));
  test::pumpPending([&] { return http->requestsInFlight() > 0; });
  EXPECT_EQ(user.requests(HtxImitationUser::kSpotPath).size(), 10);
  // After a clear every channel is new again; the balance push reaches the key.
  service->clearSpotOrderSubscriptions(wsKey);
  run(service->syncSpotOrderSubscriptions({"ETHUSDT"}, wsKey));
  spotRequests(11);
  EXPECT_EQ(user.requests(HtxImitationUser::kSpotPath).value(10), QStringLiteral("sub orders#ethusdt"));
  EXPECT_EQ(user.pushSpot(kKey, QStringLiteral("accounts.update#2"), R"({"currency":"usdt","balance":"5"})"), 1);
  // A reconnection authenticates afresh and subscribes everything again.
  EXPECT_EQ(init(wsKey, false), std::nullopt);
  EXPECT_EQ(user.authRequests(), 2);
  spotRequests(13);
  EXPECT_EQ(joined(user.requests(HtxImitationUser::kSpotPath).mid(11, 2)), "sub accounts.update#2,sub orders.update");
  expectNoSecretPrinted();
}

// A refused or silent authentication subscribes nothing, and the
// synchronisations send nothing until a later one admits the key.
TEST_F(HtxUserSocketsTest, ASpotSocketThatIsNotAdmittedSubscribesNothing) {
  const struct {
    const char* name;
    bool refuse, withhold;
  } cases[] = {{"refused", true, false}, {"silent for 5 s", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    user.refuseAuth(c.refuse);
    user.withholdAuth(c.withhold);
    const QString wsKey = open(false);
    const qint64 before = time.nowMs();
    EXPECT_EQ(init(wsKey, false), std::nullopt);
    if (c.withhold) {
      EXPECT_GE(time.nowMs() - before, htx::kUserWsAnswerWaitMs);
    }
    run(service->syncSpotOrderSubscriptions({"BTCUSDT"}, wsKey));
    test::pumpPending([&] { return http->requestsInFlight() > 0; });
    EXPECT_EQ(spotRequests(), "");
    run(sockets->close(wsKey));
  }
  expectNoSecretPrinted();
}

TEST_F(HtxUserSocketsTest, TheSwapSocketSubscribesItsTopicsOnlyOnceAdmitted) {
  EXPECT_EQ(service->buildUserWsUrl(true, QStringLiteral("ignored")),
            imitation.sockets().url(u"/linear-swap-notification").toString());
  const QString wsKey = open(true);
  EXPECT_EQ(init(wsKey, true), std::nullopt);
  test::pumpUntil([&] { return user.held(HtxImitationUser::kSwapPath).size() >= 4; });
  EXPECT_EQ(joined(user.held(HtxImitationUser::kSwapPath)),
            "accounts_unify.USDT,trigger_order_cross.*,positions_cross.*,orders_cross.*");
  QStringList suffixes;
  for (const QByteArray& frame : imitation.receivedTexts(imitation.openConnections(HtxImitationUser::kSwapPath).last())) {
    const Value sent = json::parse(frame).value;
    if (sent.value("op") == Value("sub")) suffixes << sent.value("cid").toString().section(u'_', 1);
  }
  EXPECT_EQ(joined(suffixes), "account,trigger_order_cross,positions_cross,orders_cross");
  EXPECT_EQ(user.pushSwap(kKey, QStringLiteral("positions_cross.btc-usdt"), "[]"), 1);
  run(sockets->close(wsKey));

  // A refusal, or no answer in 5 s, fails the set-up; nothing follows it.
  user.refuseAuth(true);
  const QString refusedKey = open(true);
  EXPECT_EQ(init(refusedKey, true), QStringLiteral("HTX swap notification authentication refused: 2003 auth.fail"));
  test::pumpPending([&] { return http->requestsInFlight() > 0; });
  EXPECT_TRUE(user.requests(HtxImitationUser::kSwapPath).isEmpty());
  run(sockets->close(refusedKey));
  user.refuseAuth(false);
  user.withholdAuth(true);
  const QString silentKey = open(true);
  EXPECT_EQ(init(silentKey, true), QStringLiteral("HTX swap notification authentication got no answer"));
  test::pumpPending([&] { return http->requestsInFlight() > 0; });
  EXPECT_TRUE(user.requests(HtxImitationUser::kSwapPath).isEmpty());
  expectNoSecretPrinted();
}

}  // namespace
}  // namespace kw
