/*
 * Runs the Binance service against a local imitation of the exchange and checks key verification,
 * permission reports and account balances. Verification is table driven: each row sets either the
 * key's restriction object or a scripted answer, then compares status, message and warning. The
 * balance tests follow a request from the WebSocket API, through the REST fallback when that
 * brings no balances, into the shared list behind AppConstants::apiAccount(). That list outlives a
 * single test, so the balance fixture fills it before each test and empties it afterwards.
 */
#include "exchanges/binance/user_streams/binance_user_data_test.h"

#include "common/i18n/translation.h"
#include "common/values/app_constants.h"
#include "foundation/json_writer.h"
#include "support/fixtures.h"
#include "support/loopback_websocket_server.h"

#include <gtest/gtest.h>

namespace kw::test {
namespace {

// Scripted answers are matched by path, so this has to equal the path the service requests;
// otherwise the failure rows would get the ordinary answer.
const QString kRestrictions = QStringLiteral("/sapi/v1/account/apiRestrictions");

// Picks one named variant of the restrictions fixture and serialises it, because the imitation
// takes the object as JSON bytes.
QByteArray rights(const char* variant) {
  return json::write(fixture(QStringLiteral("binance"), QStringLiteral("rest_api_restrictions"),
                             QString::fromLatin1(variant)));
}

class BinanceVerificationTest : public BinanceUserDataTest {
 protected:
  Value verify(const QByteArray& apiKey) {
    return run(service->verifyApiKey(SecretText(QString::fromLatin1(apiKey)), secret, SecretText()));
  }
  // The argument order differs from verifyApiKey: here the empty text is in the middle and the
  // secret comes last. Swapping them would hand over an empty secret.
  Value permissions(const QByteArray& apiKey) {
    return run(service->verifyApiPermissions(SecretText(QString::fromLatin1(apiKey)), SecretText(), secret));
  }
};

// Each row sets exactly one of rights and answer. Status 0 means the key is accepted, 1 that it is
// refused.
struct VerifyCase {
  const char* name;
  const char* rights;               // the key's restriction object, nullptr: none set
  std::optional<HttpAnswer> answer;  // the exchange's answer in place of the object
  int status;
  // A space decides how this is read: "verify_failed" has none and is translated, while "Binance
  // error: -1002 You are not authorized." is compared as it stands. A translation key must
  // therefore never contain a space.
  const char* message;  // translation key, or the exact text, or nullptr: none
  bool warns;
};

TEST_F(BinanceVerificationTest, VerificationAnswers) {
  // The portfolio margin rows pin down how loosely typed flags are read: true, its text form and 1
  // refuse the key, while the text "false", 0 and a missing flag accept it. The last rows separate
  // an error the exchange explains, which is quoted with its code, from an answer without usable
  // content, which ends in the general "verify_failed".
  const VerifyCase cases[] = {
      {"spot and futures trading", "trading", std::nullopt, 0, nullptr, false},
      {"withdrawal right", "withdrawals", std::nullopt, 0, nullptr, true},
      {"portfolio margin", "documented", std::nullopt, 1, "unsupported_unified_account", false},
      {"portfolio margin as text", "portfolio_text", std::nullopt, 1, "unsupported_unified_account", false},
      {"portfolio margin as 1", "portfolio_number", std::nullopt, 1, "unsupported_unified_account", false},
      {"portfolio margin \"false\"", "portfolio_false_text", std::nullopt, 0, nullptr, false},
      {"portfolio margin 0", "portfolio_zero", std::nullopt, 0, nullptr, false},
      {"portfolio margin missing", "portfolio_missing", std::nullopt, 0, nullptr, false},
      {"invalid key", nullptr,
       BinanceImitation::error(401, -2015, QStringLiteral("Invalid API-key, IP, or permissions for action.")), 1,
       "Binance error: -2015 Invalid API-key, IP, or permissions for action.", false},
      {"error map on 200", nullptr, HttpAnswer::json("{\"code\":-1002,\"msg\":\"You are not authorized.\"}"), 1,
       "Binance error: -1002 You are not authorized.", false},
      {"empty answer", nullptr, HttpAnswer::json("{}"), 1, "verify_failed", false},
      {"no JSON", nullptr, HttpAnswer::json("[1]"), 1, "verify_failed", false},
      {"server error without a body", nullptr, HttpAnswer::of(503), 1, "verify_failed", false},
      {"network failure", nullptr, HttpAnswer::dropped(), 1, "verify_failed", false},
  };
  for (const VerifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rights) binance.setApiRestrictions(kKey, rights(c.rights));
    // The answer is scripted for 20 requests, so a service that asks again after a failure keeps
    // getting the same one.
    if (c.answer) binance.failNext(kRestrictions, *c.answer, 20);
    const Value result = verify(kKey);
    // A count of 0 withdraws whatever is left of the 20, so that the next row is not answered with
    // this row's failure.
    binance.failNext(kRestrictions, HttpAnswer::of(200), 0);
    EXPECT_EQ(result.value(QStringLiteral("status")), Value(c.status));
    if (c.message) {
      const QString key = QString::fromLatin1(c.message);
      const QString expected = key.contains(u' ') ? key : tr(key);
      EXPECT_EQ(result.value(QStringLiteral("message")).toString(), expected);
    } else {
      // Success carries no message entry at all, not an empty one.
      EXPECT_FALSE(result.contains(QStringLiteral("message")));
    }
    // Checked for every row, so a refused key must not carry a warning either.
    EXPECT_EQ(result.contains(QStringLiteral("warning")), c.warns);
    if (c.warns) {
      EXPECT_EQ(result.value(QStringLiteral("warning")).toString(), tr(QStringLiteral("binance_withdrawal_right_warning")));
    }
    // The flags stay as the exchange gave them.
    if (c.rights && c.status == 0) {
      // This holds for each accepted row, so a new accepted variant needs enableFutures set to
      // true in its fixture.
      EXPECT_EQ(result.value(QStringLiteral("enableFutures")), Value(true));
    }
  }
  expectNoSecretInOutput();
}

// No restrictions are set for this key, so the refusal comes from the imitation itself and the
// service must pass its code and text on.
TEST_F(BinanceVerificationTest, TheUnknownKeyIsNamedByTheExchangeNotByUs) {
  const Value result = verify("some-unknown-key");
  EXPECT_EQ(result.value(QStringLiteral("status")), Value(1));
  EXPECT_EQ(result.value(QStringLiteral("message")).toString(),
            QStringLiteral("Binance error: -2015 Invalid API-key, IP, or permissions for action."));
  // The key is made up in this test, so the printed lines are searched for it directly.
  for (const QString& line : printed.lines()) EXPECT_FALSE(line.contains(u"some-unknown-key")) << line.toStdString();
}

TEST_F(BinanceVerificationTest, PermissionReports) {
  binance.setApiRestrictions(kKey, rights("documented"));
  // Portfolio margin is the router's concern here: passed on untouched.
  const Value documented = permissions(kKey);
  // A report that succeeds has no status entry, unlike verification, which answers with status 0.
  // A caller can tell failure by the entry being there.
  EXPECT_FALSE(documented.contains(QStringLiteral("status")));
  EXPECT_EQ(documented.value(QStringLiteral("enablePortfolioMarginTrading")), Value(true));
  EXPECT_EQ(documented.value(QStringLiteral("enableSpotAndMarginTrading")), Value(false));
  EXPECT_FALSE(documented.contains(QStringLiteral("warning")));

  binance.setApiRestrictions(kKey, rights("withdrawals"));
  const Value withdrawals = permissions(kKey);
  EXPECT_EQ(withdrawals.value(QStringLiteral("enableWithdrawals")), Value(true));
  EXPECT_EQ(withdrawals.value(QStringLiteral("warning")).toString(), tr(QStringLiteral("binance_withdrawal_right_warning")));

  const Value refused = permissions("unknown-key");
  EXPECT_EQ(refused.value(QStringLiteral("status")), Value(1));
  EXPECT_EQ(refused.value(QStringLiteral("message")).toString(),
            QStringLiteral("Binance error: -2015 Invalid API-key, IP, or permissions for action."));

  // An empty object stays an empty map here, whereas verification turns the same answer into
  // status 1 with "verify_failed".
  binance.failNext(kRestrictions, HttpAnswer::json("{}"));
  const Value empty = permissions(kKey);
  EXPECT_TRUE(empty.isMap() && empty.asMap().empty());
  expectNoSecretInOutput();
}

// The account list holds account 3 (and another); balances land in it.
class BinanceBalancesTest : public BinanceUserDataTest {
 protected:
  // The base set-up comes first because the imitation and the key are used below. The list is
  // assigned before the listener is attached, so notifications starts at 0 and counts only what
  // the test itself causes.
  void SetUp() override {
    BinanceUserDataTest::SetUp();
    // Index 0 is account 2 and index 1 is account 3; balanceOf and the tests rely on this order.
    // Account 3 starts with a balanceText so that a test can see it vanish once real balances are
    // stored.
    AppConstants::apiAccount().assign(
        {Value::object({{QStringLiteral("id"), 2}, {QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("name"), QStringLiteral("other")}}),
         Value::object({{QStringLiteral("id"), 3}, {QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("name"), QStringLiteral("main")},
                        {QStringLiteral("balanceText"), QStringLiteral("1 BTC")}})});
    AppConstants::apiAccount().changes([this](const std::vector<Value>&) { ++notifications; }, listening);
    // BTC is 0.5 free plus 0.25 locked, so the expected amount is 0.75. LTC and, below, BNB are
    // zero and must not show up in the lists read.
    binance.setSpotBalances(kKey, {{QStringLiteral("BTC"), QStringLiteral("0.5"), QStringLiteral("0.25")},
                                   {QStringLiteral("LTC"), QStringLiteral("0"), QStringLiteral("0")}});
    binance.setFuturesAssets(kKey, {{QStringLiteral("USDT"), QStringLiteral("1200.5")},
                                    {QStringLiteral("BNB"), QStringLiteral("0")}});
  }
  void TearDown() override {
    // Released before the list is emptied, so that clearing it no longer calls back into this
    // fixture.
    listening.release();
    AppConstants::apiAccount().assign({});
    BinanceUserDataTest::TearDown();
  }

  // Gives an account's stored rows as text, such as "BTC=0.75". QString::number keeps six
  // significant digits by default, so longer amounts would appear rounded.
  QString balanceOf(size_t index) const {
    QStringList out;
    for (const Value& row : AppConstants::apiAccount().at(index).get(QStringLiteral("balance")).asList())
      out.append(row.value(QStringLiteral("asset")).toString() + u'=' +
                 QString::number(row.value(QStringLiteral("amount")).toDouble()));
    return out.join(u' ');
  }
  // Counts the signed calls recorded for one market's account path; 0 proves that the REST
  // fallback was not taken.
  int restAccountCalls(bool futures) const {
    const QString path = futures ? QStringLiteral("/fapi/v2/account") : QStringLiteral("/api/v3/account");
    int count = 0;
    for (const BinanceSignedCall& call : binance.signedCalls()) count += call.path == path ? 1 : 0;
    return count;
  }
  // The WebSocket API frames the service sent, as text.
  QStringList apiFrames(const LoopbackWebSocketServer& server) const {
    QStringList out;
    for (const ReceivedMessage& message : server.received()) out.append(QString::fromUtf8(message.data));
    return out;
  }
  // Socket answers land while manual time stands still; the 3 s wait
  // passes only when none comes.
  void request(bool futures) {
    // The socket key built from "id:3" also names the account that receives the balances, so both
    // markets end up in the row at index 1.
    runBySeconds(service->requestUserBalance(key, SecretText(), secret, futures,
                                    service->buildUserWsKey(QStringLiteral("id:3"), futures)));
  }

  Lifetime listening;
  int notifications = 0;
};

TEST_F(BinanceBalancesTest, RestListsOfBothMarkets) {
  EXPECT_EQ(run(service->fetchUserBalanceList(key, SecretText(), secret, false)).size(), 1u);
  const ValueList futures = run(service->fetchUserBalanceList(key, SecretText(), secret, true));
  ASSERT_EQ(futures.size(), 1u);
  EXPECT_EQ(futures[0].value(QStringLiteral("asset")).toString(), QStringLiteral("USDT"));
  EXPECT_EQ(futures[0].value(QStringLiteral("amount")).toDouble(), 1200.5);
  // A refused request is an empty list.
  EXPECT_TRUE(run(service->fetchUserBalanceList(SecretText(QStringLiteral("nobody")), SecretText(), secret, true)).empty());
  // The body is malformed for up to five requests, so asking again cannot turn the expected empty
  // list into a good one.
  binance.failNext(QStringLiteral("/api/v3/account"), HttpAnswer::malformed(), 5);
  EXPECT_TRUE(run(service->fetchUserBalanceList(key, SecretText(), secret, false)).empty());
  expectNoSecretInOutput();
}

TEST_F(BinanceBalancesTest, FuturesBalancesComeOverTheWebSocketApi) {
  request(true);
  EXPECT_EQ(balanceOf(1), QStringLiteral("USDT=1200.5"));
  // Storing replaces the old text as well as the balance, and both changes reach listeners as one
  // notification.
  EXPECT_FALSE(AppConstants::apiAccount().at(1).contains(QStringLiteral("balanceText")));
  EXPECT_FALSE(AppConstants::apiAccount().at(0).contains(QStringLiteral("balance")));
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(restAccountCalls(true), 0);
  const QStringList frames = apiFrames(binance.sockets());
  ASSERT_EQ(frames.size(), 1);
  EXPECT_TRUE(frames[0].contains(u"\"method\":\"v2/account.balance\"")) << frames[0].toStdString();
  EXPECT_TRUE(binance.signedCalls().last().verified);
  // One connection per request, closed at its end.
  EXPECT_FALSE(sockets->isConnected(QStringLiteral("id:3_futures_user_wsapi_balance")));
  expectNoSecretInOutput();
}

// The spot WebSocket API knows no "v2/account.balance": its error answer
// has no balances and REST reads them.
TEST_F(BinanceBalancesTest, SpotFallsBackToRestAfterTheUnknownMethod) {
  request(false);
  EXPECT_EQ(balanceOf(1), QStringLiteral("BTC=0.75"));
  // One REST call and one notification together show that the socket's error answer stored nothing
  // on its own.
  EXPECT_EQ(restAccountCalls(false), 1);
  EXPECT_EQ(notifications, 1);
  const QStringList frames = apiFrames(binance.sockets());
  ASSERT_EQ(frames.size(), 1);
  EXPECT_TRUE(frames[0].contains(u"\"method\":\"v2/account.balance\""));
  EXPECT_FALSE(sockets->isConnected(QStringLiteral("id:3_spot_user_wsapi_balance")));
  expectNoSecretInOutput();
}

TEST_F(BinanceBalancesTest, AnUnansweredRequestClosesItsSocketAfterThreeSecondsThenReadsRest) {
  // This server takes the request but never answers, which leaves the service to run into its time
  // limit.
  LoopbackWebSocketServer silent;
  ScopedEnv api("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", silent.url(u"/ws-fapi/v1").toString().toLatin1());
  // Starts as true so that the test also fails if the handler below never sees the REST request.
  bool socketOpenAtRest = true;
  qint64 restAt = 0;
  const qint64 start = time.nowMs();
  // The socket's state is sampled at the moment the REST request arrives. Looking after request()
  // returns could not show that the socket was closed first.
  QObject::connect(&binance.http(), &LoopbackHttpServer::requestReceived, &binance.http(), [&](int index) {
    if (binance.http().requests()[index].path != u"/fapi/v2/account") return;
    socketOpenAtRest = sockets->isConnected(QStringLiteral("id:3_futures_user_wsapi_balance"));
    restAt = time.nowMs();
  });
  request(true);
  EXPECT_EQ(silent.received().size(), 1);
  EXPECT_FALSE(socketOpenAtRest);
  EXPECT_GE(restAt - start, BinanceService::kBalanceAnswerWaitMs);
  EXPECT_EQ(balanceOf(1), QStringLiteral("USDT=1200.5"));
  expectNoSecretInOutput();
}

TEST_F(BinanceBalancesTest, ARequestCutShortByTheServiceEndingLeavesNoSocketAndReadsNothing) {
  LoopbackWebSocketServer silent;
  ScopedEnv api("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", silent.url(u"/ws-fapi/v1").toString().toLatin1());
  auto pending = launch(service->requestUserBalance(key, SecretText(), secret, true, QStringLiteral("id:3_futures_user")));
  // Waits until the frame has arrived, so the service is closed with the request truly in flight.
  ASSERT_TRUE(pumpUntil([&] { return silent.received().size() == 1; }));
  service->onClose();
  // Moves past the point at which an unanswered request would turn to REST, so the zero calls
  // below mean the fallback was dropped and not merely pending.
  time.advance(BinanceService::kBalanceAnswerWaitMs);
  ASSERT_TRUE(pumpUntil([&] { return pending->done && silent.openCount() == 0; }));
  EXPECT_FALSE(sockets->isConnected(QStringLiteral("id:3_futures_user_wsapi_balance")));
  EXPECT_EQ(restAccountCalls(true), 0);
  EXPECT_EQ(notifications, 0);
}

TEST_F(BinanceBalancesTest, AnUnreachableWebSocketApiEndsInRest) {
  // Nothing listens on this port, so the connection itself fails, unlike the silent server, which
  // connects.
  ScopedEnv api("KWELT_ENDPOINT_BINANCE_SPOT_USER_WS",
                QByteArray("ws://127.0.0.1:") + QByteArray::number(closedLoopbackPort()) + "/ws-api/v3");
  request(false);
  EXPECT_EQ(balanceOf(1), QStringLiteral("BTC=0.75"));
  EXPECT_EQ(restAccountCalls(false), 1);
}

// Rows are stored only if the key names a known account and the list is not empty. In order, the
// cases add 0, 0, 1 and 1 notifications, so the running total ends at 2. The last key has no
// market suffix and still finds account 2.
TEST_F(BinanceBalancesTest, StoringFollowsTheSocketKeysAccount) {
  const ValueList rows{Value::object({{QStringLiteral("asset"), QStringLiteral("ETH")}, {QStringLiteral("amount"), 2.0}})};
  const struct {
    const char* wsKey;
    ValueList rows;
    int notifications;
  } cases[] = {{"id:9_spot_user", rows, 0}, {"id:3_spot_user", {}, 0}, {"id:3_spot_user", rows, 1},
               {"id:2", rows, 1}};
  int expected = 0;
  for (const auto& c : cases) {
    BinanceService::updateBalanceListByWsKey(QString::fromLatin1(c.wsKey), c.rows);
    expected += c.notifications;
    EXPECT_EQ(notifications, expected) << c.wsKey;
  }
  EXPECT_EQ(balanceOf(1), QStringLiteral("ETH=2"));
  EXPECT_EQ(balanceOf(0), QStringLiteral("ETH=2"));
  // The stored rows are copies: changing the caller's list changes no account.
  ValueList mine;
  // Deep copies keep the later change to mine from reaching rows as well.
  for (const Value& row : rows) mine.push_back(row.deepCopy());
  BinanceService::updateBalanceListByWsKey(QStringLiteral("id:3_futures_user"), mine);
  mine[0].insert(QStringLiteral("amount"), Value(5.0));
  EXPECT_EQ(balanceOf(1), QStringLiteral("ETH=2"));
}

}  // namespace
}  // namespace kw::test
