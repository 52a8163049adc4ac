#include "exchanges/binance/user_streams/binance_user_data_test.h"

#include "foundation/async.h"
#include "foundation/json_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace kw::test {
namespace {

class BinanceListenKeysTest : public BinanceUserDataTest {
 protected:
  std::optional<QString> create(bool futures, SecretText apiKey) {
    return run(service->createUserListenKey(std::move(apiKey), futures));
  }
  // Runs one keep-alive to its end; the manual time it took.
  qint64 keepAlive(bool futures, const QString& listenKey) {
    auto pending = launch(service->keepAliveUserListenKey(key, futures, listenKey));
    const qint64 took = runToEnd(pending, time, *http);
    resultOf(pending);
    return took;
  }
  QList<RecordedRequest> requestsTo(bool futures) {
    return binance.http().requestsTo(futures ? QStringLiteral("/fapi/v1/listenKey")
                                             : QStringLiteral("/api/v3/userDataStream"));
  }
};

TEST_F(BinanceListenKeysTest, CreationSendsTheKeyHeaderAloneAndReadsTheListenKey) {
  for (const bool futures : {false, true}) {
    const std::optional<QString> listenKey = create(futures, key);
    const BinanceMarket market = futures ? BinanceMarket::UsdtFutures : BinanceMarket::Spot;
    ASSERT_TRUE(listenKey.has_value());
    EXPECT_EQ(binance.liveListenKeys(market), QStringList{*listenKey});
    const RecordedRequest request = requestsTo(futures).last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("X-MBX-APIKEY"), kKey);
    // Nothing signed: no query, no body, no timestamp.
    EXPECT_TRUE(request.rawQuery.isEmpty());
    EXPECT_TRUE(request.body.isEmpty());
  }
  EXPECT_TRUE(printed.lines().isEmpty()) << printed.joined().toStdString();
  expectNoSecretInOutput();
}

TEST_F(BinanceListenKeysTest, CreationFailuresGiveNone) {
  const struct {
    bool futures;
    std::optional<HttpAnswer> answer;  // none: an unknown API key
    const char* printed;               // nullptr: nothing printed
  } cases[] = {
      {false, std::nullopt, "Binance create spot listenKey error: "},
      {true, std::nullopt, "Binance create futures listenKey error: "},
      {true, HttpAnswer::of(503), "Binance create futures listenKey error: "},
      {false, HttpAnswer::json("[]"), nullptr},
      {true, HttpAnswer::json("{\"other\":1}"), nullptr},
      // The client gives up on the network after its own attempts: status 0.
      {true, HttpAnswer::dropped(), nullptr},
  };
  for (const auto& c : cases) {
    printed.clear();
    const BinanceMarket market = c.futures ? BinanceMarket::UsdtFutures : BinanceMarket::Spot;
    if (c.answer) binance.failListenKey(market, "POST", *c.answer, 20);
    const std::optional<QString> listenKey =
        create(c.futures, c.answer ? key : SecretText(QStringLiteral("unknown-key")));
    EXPECT_FALSE(listenKey.has_value());
    if (c.printed) {
      EXPECT_EQ(printed.count(QString::fromLatin1(c.printed)), 1) << printed.joined().toStdString();
    } else {
      EXPECT_TRUE(printed.lines().isEmpty()) << printed.joined().toStdString();
    }
    binance.failListenKey(market, "POST", HttpAnswer::json("{}"), 0);
  }
  expectNoSecretInOutput();
}

// What one keep-alive does against each answer of the exchange.
TEST_F(BinanceListenKeysTest, KeepAliveRepeatsUntilItSucceedsOrTheKeyIsGone) {
  const struct {
    const char* name;
    HttpAnswer answer;
    int failures;          // answers before the exchange accepts
    int requests;          // keep-alive requests sent
    qint64 waitedMs;       // manual time between them
    bool printsFailure;
  } cases[] = {
      {"gone 410", BinanceImitation::error(410, -1125, QStringLiteral("This listenKey does not exist.")), 99, 1, 0, true},
      {"refused 400", BinanceImitation::error(400, -1125, QStringLiteral("This listenKey does not exist.")), 99, 1, 0,
       true},
      {"503 twice", HttpAnswer::of(503), 2, 3, 300 + 600, false},
      // 300 ms, 600 ms, ... 8700 ms: 130.5 s in all, then one line.
      {"503 always", HttpAnswer::of(503), 99, 30, 130'500, true},
      {"500 always", BinanceImitation::error(500, -1000, QStringLiteral("An unknown error occurred.")), 99, 30,
       130'500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printed.clear();
    binance.http().clearRequests();
    const std::optional<QString> listenKey = create(true, key);
    ASSERT_TRUE(listenKey.has_value());
    binance.failListenKey(BinanceMarket::UsdtFutures, "PUT", c.answer, c.failures);
    EXPECT_EQ(keepAlive(true, *listenKey), c.waitedMs);
    int puts = 0;
    for (const RecordedRequest& request : requestsTo(true)) puts += request.method == "PUT" ? 1 : 0;
    EXPECT_EQ(puts, c.requests);
    EXPECT_EQ(printed.count(QStringLiteral("Binance keepAlive futures listenKey error: ")), c.printsFailure ? 1 : 0)
        << printed.joined().toStdString();
    // Clear what is left of the script.
    binance.failListenKey(BinanceMarket::UsdtFutures, "PUT", HttpAnswer::json("{}"), 0);
  }
  expectNoSecretInOutput();
}

TEST_F(BinanceListenKeysTest, KeepAliveSendsTheListenKeyAndTheHeader) {
  const std::optional<QString> listenKey = create(false, key);
  ASSERT_TRUE(listenKey.has_value());
  keepAlive(false, *listenKey);
  const RecordedRequest request = requestsTo(false).last();
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.header("X-MBX-APIKEY"), kKey);
  EXPECT_EQ(request.query.queryItemValue(QStringLiteral("listenKey")), *listenKey);
  EXPECT_TRUE(request.body.isEmpty());
  EXPECT_EQ(binance.listenKeyCalls().last().method, "PUT");
  EXPECT_EQ(binance.listenKeyCallCount(BinanceMarket::Spot, "PUT"), 1);
  EXPECT_TRUE(printed.lines().isEmpty()) << printed.joined().toStdString();
}

// A network failure is no success: it counts as a failed attempt.
TEST_F(BinanceListenKeysTest, KeepAliveCountsANetworkFailureAsAFailedAttempt) {
  const std::optional<QString> listenKey = create(true, key);
  ASSERT_TRUE(listenKey.has_value());
  binance.failListenKey(BinanceMarket::UsdtFutures, "PUT", HttpAnswer::dropped(), 1000);
  keepAlive(true, *listenKey);
  EXPECT_EQ(printed.count(QStringLiteral("Binance keepAlive futures listenKey error: no answer (status 0)")), 1)
      << printed.joined().toStdString();
  // Each of the 30 attempts is the client's own three.
  EXPECT_GE(binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "PUT"), 30 * HttpService::kAttempts);
  expectNoSecretInOutput();
}

TEST_F(BinanceListenKeysTest, AKeepAliveCutShortByTheServiceClosingSendsNoMore) {
  const std::optional<QString> listenKey = create(true, key);
  ASSERT_TRUE(listenKey.has_value());
  binance.failListenKey(BinanceMarket::UsdtFutures, "PUT", HttpAnswer::of(503), 99);
  auto pending = launch(service->keepAliveUserListenKey(key, true, *listenKey));
  pumpUntil([&] { return binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "PUT") == 1; });
  pumpUntil([&] { return http->requestsInFlight() == 0; });
  service->onClose();
  time.advance(60'000);
  pumpPending();
  EXPECT_EQ(binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "PUT"), 1);
}

// The user socket opened at the service's address hears the expiry; the
// expired key's keep-alive ends at once and a new key is issued.
TEST_F(BinanceListenKeysTest, AnExpiredKeyIsHeardOnItsSocketAndCannotBeKeptAlive) {
  const std::optional<QString> listenKey = create(true, key);
  ASSERT_TRUE(listenKey.has_value());
  const QString wsKey = service->buildUserWsKey(QStringLiteral("id:7"), true);
  run(sockets->connect(wsKey, service->buildUserWsUrl(true, *listenKey)));
  ASSERT_TRUE(pumpUntil([&] { return binance.userStreamKeys(true) == QStringList{*listenKey}; }));
  QStringList events;
  Lifetime listening;
  sockets->stream(wsKey)->listen(
      [&](const WebSocketFrame& frame) {
        const std::optional<Value> event = decodeFrameJson(frame);
        const Value inner = event && event->contains(QStringLiteral("event")) ? event->value(QStringLiteral("event"))
                                                                               : event.value_or(Value());
        events.append(inner.value(QStringLiteral("e")).toString() + u':' +
                      inner.value(QStringLiteral("listenKey")).toString());
      },
      listening);
  binance.setUserEventWrapping(true);
  EXPECT_EQ(binance.expireListenKey(true, *listenKey), 1);
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
  EXPECT_EQ(events.first(), QStringLiteral("listenKeyExpired:") + *listenKey);
  EXPECT_TRUE(binance.liveListenKeys(BinanceMarket::UsdtFutures).isEmpty());

  EXPECT_EQ(keepAlive(true, *listenKey), 0);
  EXPECT_EQ(binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "PUT"), 1);
  EXPECT_EQ(printed.count(QStringLiteral("Binance keepAlive futures listenKey error: ")), 1);
  const std::optional<QString> next = create(true, key);
  ASSERT_TRUE(next.has_value());
  EXPECT_NE(*next, *listenKey);
  listening.release();
  run(sockets->close(wsKey));
  expectNoSecretInOutput();
}

TEST(BinanceUserWsAddressing, SocketKeysAndUrls) {
  ScopedEnv noOverrides({{"KWELT_ENDPOINT_BINANCE_FUTURES_KLINE_USDT_WS", {}},
                         {"KWELT_ENDPOINT_BINANCE_SPOT_KLINE_WS", {}},
                         {"KWELT_ENDPOINT_BINANCE_HOST", {}}});
  BinanceService service;
  EXPECT_EQ(service.buildUserWsKey(QStringLiteral("id:7"), true), QStringLiteral("id:7_futures_user"));
  EXPECT_EQ(service.buildUserWsKey(QStringLiteral("id:7"), false), QStringLiteral("id:7_spot_user"));
  EXPECT_EQ(service.buildUserWsKey(QStringLiteral("Binance::main"), true), QStringLiteral("Binance::main_futures_user"));
  // The listen key follows the path directly.
  EXPECT_EQ(service.buildUserWsUrl(true, QStringLiteral("abc123")),
            QStringLiteral("wss://fstream.binance.com/private/ws/abc123"));
  EXPECT_EQ(service.buildUserWsUrl(false, QStringLiteral("abc123")),
            QStringLiteral("wss://stream.binance.com:9443/ws/abc123"));
  {
    ScopedEnv host("KWELT_ENDPOINT_BINANCE_HOST", QByteArray("127.0.0.1:4443"));
    EXPECT_EQ(service.buildUserWsUrl(false, QStringLiteral("k")), QStringLiteral("wss://127.0.0.1:4443/ws/k"));
  }
  ScopedEnv whole("KWELT_ENDPOINT_BINANCE_FUTURES_KLINE_USDT_WS", QByteArray("ws://127.0.0.1:9/market/ws?x=1"));
  EXPECT_EQ(service.buildUserWsUrl(true, QStringLiteral("k")), QStringLiteral("ws://127.0.0.1:9/private/ws/k"));
}

TEST(BinanceUserWsAddressing, WebSocketApiAddresses) {
  ScopedEnv noOverrides({{"KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", {}},
                         {"KWELT_ENDPOINT_BINANCE_SPOT_USER_WS", {}},
                         {"KWELT_ENDPOINT_BINANCE_HOST", {}}});
  EXPECT_EQ(UserDataBinance::resolveWsApiUrl(true), QStringLiteral("wss://ws-fapi.binance.com/ws-fapi/v1"));
  EXPECT_EQ(UserDataBinance::resolveWsApiUrl(false), QStringLiteral("wss://ws-api.binance.com:443/ws-api/v3"));
  ScopedEnv table("KWELT_ENDPOINT_BINANCE_SPOT_USER_WS", QByteArray("ws://127.0.0.1:9/ws-api/v3"));
  EXPECT_EQ(UserDataBinance::resolveWsApiUrl(false), QStringLiteral("ws://127.0.0.1:9/ws-api/v3"));
}

class BinanceLoginTest : public BinanceUserDataTest {
 protected:
  AccountLoginRequest account(const QByteArray& apiKey) {
    return {.platform = QStringLiteral("Binance"),
            .name = QStringLiteral("main"),
            .apiKey = SecretText(QString::fromLatin1(apiKey)),
            .apiSecret = SecretText(QString::fromLatin1(kSecret))};
  }
  bool login(const QByteArray& apiKey) { return run(service->loginHandle(account(apiKey))); }
  int restrictionChecks() const {
    int count = 0;
    for (const BinanceSignedCall& call : binance.signedCalls())
      count += call.path == u"/sapi/v1/account/apiRestrictions" ? 1 : 0;
    return count;
  }
  void setKeyRights(const char* variant) {
    binance.setApiRestrictions(kKey, json::write(fixture(QStringLiteral("binance"),
                                                         QStringLiteral("rest_api_restrictions"),
                                                         QString::fromLatin1(variant))));
  }
};

TEST_F(BinanceLoginTest, SpotModeChecksTheKeyAndOpensNothing) {
  setMarketMode("Spot");
  setKeyRights("trading");
  EXPECT_TRUE(login(kKey));
  EXPECT_EQ(restrictionChecks(), 1);
  EXPECT_TRUE(binance.listenKeyCalls().isEmpty());
  EXPECT_FALSE(service->futuresKeepAliveActive());
  EXPECT_FALSE(sockets->isConnected(BinanceService::kFuturesUserWsKey));
}

TEST_F(BinanceLoginTest, RefusedKeysAreNotAccepted) {
  const struct {
    const char* mode;
    const char* rights;  // nullptr: the key is unknown to the exchange
    QByteArray apiKey;
  } cases[] = {{"Spot", nullptr, "unknown-key"},
               {"Futures", nullptr, "unknown-key"},
               {"Spot", "documented", kKey},  // portfolio margin
               {"Futures", "portfolio_text", kKey},
               {"Spot", "trading", "   "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + (c.rights ? c.rights : "unknown"));
    setMarketMode(c.mode);
    if (c.rights) setKeyRights(c.rights);
    EXPECT_FALSE(login(c.apiKey));
    EXPECT_TRUE(binance.listenKeyCalls().isEmpty());
  }
  // A blank key sends nothing at all.
  EXPECT_EQ(restrictionChecks(), 4);
  expectNoSecretInOutput();
}

TEST_F(BinanceLoginTest, AKeyThatMayWithdrawIsAccepted) {
  setMarketMode("Spot");
  setKeyRights("withdrawals");
  EXPECT_TRUE(login(kKey));
}

TEST_F(BinanceLoginTest, FuturesModeOpensTheUserSocketAndKeepsItsKeyAlive) {
  setMarketMode("Futures");
  setKeyRights("trading");
  ASSERT_TRUE(login(kKey));
  const QStringList live = binance.liveListenKeys(BinanceMarket::UsdtFutures);
  ASSERT_EQ(live.size(), 1);
  EXPECT_EQ(service->futuresListenKey(), std::optional<QString>(live.first()));
  ASSERT_TRUE(pumpUntil([&] { return binance.userStreamKeys(true) == live; }));
  EXPECT_TRUE(service->futuresKeepAliveActive());

  // The first keep-alive one period after the start, then every period.
  time.advance(BinanceService::kListenKeyKeepAliveMs - 1);
  pumpPending();
  EXPECT_EQ(binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "PUT"), 0);
  for (int tick = 1; tick <= 2; ++tick) {
    time.advance(tick == 1 ? 1 : BinanceService::kListenKeyKeepAliveMs);
    ASSERT_TRUE(pumpUntil([&] { return binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "PUT") == tick; }));
    EXPECT_EQ(binance.listenKeyCalls().last().listenKey, live.first());
    // Its answer lands before time moves a period on: an answer still on its
    // way then would meet the answer limit and the renewal go again.
    ASSERT_TRUE(pumpUntil([&] { return http->requestsInFlight() == 0; }));
  }
  // Pushed frames are read by the account's own session, not here.
  EXPECT_EQ(binance.pushUserStreamFrame(true, "{\"e\":\"ACCOUNT_UPDATE\"}"), 1);
  EXPECT_EQ(binance.pushUserStreamFrame(true, "not json"), 1);
  pumpPending();

  service->onClose();
  EXPECT_FALSE(service->futuresKeepAliveActive());
  time.advance(BinanceService::kListenKeyKeepAliveMs);
  pumpPending();
  EXPECT_EQ(binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "PUT"), 2);
  expectNoSecretInOutput();
}

// The service's futures user socket comes back as every socket does, on
// the socket client's 2 s base delay, with the same listen key.
TEST_F(BinanceLoginTest, ADroppedFuturesUserSocketComesBack) {
  setMarketMode("Futures");
  setKeyRights("trading");
  ASSERT_TRUE(login(kKey));
  const QStringList live = binance.liveListenKeys(BinanceMarket::UsdtFutures);
  ASSERT_TRUE(pumpUntil([&] { return binance.userStreamKeys(true) == live; }));
  EXPECT_EQ(binance.dropUserStreams(true, false), 1);
  ASSERT_TRUE(pumpUntil([&] { return binance.userStreamKeys(true).isEmpty(); }));
  settleOnManualTime(time, [&] { return !binance.userStreamKeys(true).isEmpty(); }, 1000, 10,
                     [&] { return http->requestsInFlight() > 0; });
  EXPECT_EQ(binance.userStreamKeys(true), live);
  EXPECT_EQ(binance.sockets().openingRequest().url().path(), QStringLiteral("/private/ws/") + live.first());
  expectNoSecretInOutput();
}

TEST_F(BinanceLoginTest, ASecondLoginLeavesOneTimer) {
  setMarketMode("Futures");
  setKeyRights("trading");
  ASSERT_TRUE(login(kKey));
  ASSERT_TRUE(login(kKey));
  time.advance(BinanceService::kListenKeyKeepAliveMs);
  ASSERT_TRUE(pumpUntil([&] { return binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "PUT") >= 1; }));
  pumpPending();
  EXPECT_EQ(binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "PUT"), 1);
}

// A login whose account was not stored leaves no socket and no keep-alive.
TEST_F(BinanceLoginTest, AnAbandonedLoginClosesWhatItOpened) {
  setMarketMode("Futures");
  setKeyRights("trading");
  ASSERT_TRUE(login(kKey));
  ASSERT_TRUE(pumpUntil([&] { return binance.userStreamKeys(true).size() == 1; }));
  run(service->abandonLogin());
  EXPECT_FALSE(service->futuresKeepAliveActive());
  EXPECT_FALSE(service->futuresListenKey().has_value());
  EXPECT_FALSE(sockets->isConnected(BinanceService::kFuturesUserWsKey));
  ASSERT_TRUE(pumpUntil([&] { return binance.userStreamKeys(true).isEmpty(); }));
  time.advance(BinanceService::kListenKeyKeepAliveMs);
  pumpPending();
  EXPECT_EQ(binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "PUT"), 0);
}

TEST_F(BinanceLoginTest, FuturesModeWithoutAListenKeyIsRefused) {
  setMarketMode("Futures");
  setKeyRights("trading");
  binance.failListenKey(BinanceMarket::UsdtFutures, "POST", BinanceImitation::error(400, -1000, QStringLiteral("no")));
  EXPECT_FALSE(login(kKey));
  EXPECT_FALSE(service->futuresKeepAliveActive());
  EXPECT_EQ(printed.count(QStringLiteral("Binance create futures listenKey error: ")), 1);
}

// Every failure line of the listen keys, the login and the key check, with
// the key, the secret and the listen keys all in play: none of them is ever
// printed or handed back in a message.
TEST_F(BinanceLoginTest, NoPrintedLineOrMessageCarriesTheKeySecretOrAListenKey) {
  setMarketMode("Futures");
  setKeyRights("trading");
  ASSERT_TRUE(login(kKey));
  const QString listenKey = binance.liveListenKeys(BinanceMarket::UsdtFutures).value(0);
  ASSERT_FALSE(listenKey.isEmpty());
  for (const HttpAnswer& answer : {BinanceImitation::error(410, -1125, QStringLiteral("This listenKey does not exist.")),
                                   HttpAnswer::of(503), HttpAnswer::dropped()}) {
    binance.failListenKey(BinanceMarket::UsdtFutures, "PUT", answer, 1000);
    run(service->keepAliveUserListenKey(key, true, listenKey));
    binance.failListenKey(BinanceMarket::UsdtFutures, "PUT", answer, 0);
  }
  binance.failListenKey(BinanceMarket::Spot, "POST", HttpAnswer::of(500, "{\"listenKey\":\"x\"}"));
  EXPECT_FALSE(run(service->createUserListenKey(key, false)).has_value());
  EXPECT_FALSE(run(service->createUserListenKey(SecretText(QStringLiteral("wrong-key")), true)).has_value());
  QStringList messages;
  for (const char* rights : {"documented", "withdrawals"}) {
    setKeyRights(rights);
    messages.append(run(service->verifyApiKey(key, secret, SecretText())).value(QStringLiteral("message")).toString());
    messages.append(json::writeText(run(service->verifyApiPermissions(key, SecretText(), secret))));
  }
  binance.failNext(QStringLiteral("/sapi/v1/account/apiRestrictions"), HttpAnswer::of(503), 20);
  EXPECT_FALSE(login(kKey));
  ASSERT_FALSE(printed.lines().isEmpty());
  for (const QString& message : messages) {
    EXPECT_FALSE(message.contains(QString::fromLatin1(kKey)));
    EXPECT_FALSE(message.contains(QString::fromLatin1(kSecret)));
    EXPECT_FALSE(message.contains(listenKey));
  }
  expectNoSecretInOutput();
}

}  // namespace
}  // namespace kw::test
