/*
 * Follows whole sessions of AccountUserWsService through their life: connecting, polling,
 * reconnecting, switching accounts or market mode, and ending. Each test scripts the fakes, logs
 * an account in, moves the manual clock or disturbs a stream, and then reads what was recorded.
 * The fake sockets never run their connect hooks by themselves, so a test that needs a reopened
 * socket calls the hook itself. Scripts and gates have to be set before the step that uses them,
 * because a call that finds no gate completes at once.
 */
#include "services/accounts/account_user_ws_fixture.h"

#include "common/i18n/translation.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/diagnostics.h"

namespace kw::test {
namespace {

const QString kBinanceFuturesSocket = QStringLiteral("id:7_futures_user");

// The delay is the attempt count times 2 s, held between 2 s and 30 s: attempt 5 waits 10 s, 15
// reaches the cap, and 40 stays there. Zero attempts still wait the full 2 s.
TEST(AccountUserWsBackoffTest, ReconnectDelaysGrowByTwoSecondsUpToThirty) {
  const std::pair<int, qint64> cases[] = {{0, 2000}, {1, 2000}, {2, 4000}, {5, 10000}, {14, 28000}, {15, 30000}, {40, 30000}};
  for (const auto& [attempts, delay] : cases) EXPECT_EQ(AccountUserWsService::reconnectDelayMs(attempts), delay) << attempts;
}

// Walks through one complete start. Comparing whole lists, not just looking for an entry, shows
// that each step ran exactly once.
TEST_F(AccountUserWsTest, AFuturesSessionOpensTheUserSocketLogsInAndRefreshesOnce) {
  login(QStringLiteral("Binance"), 7);
  const AccountUserSession* session = sessionOf(7);
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(ports->isOpen(kBinanceFuturesSocket));
  EXPECT_EQ(ports->sockets[kBinanceFuturesSocket].url, QStringLiteral("wss://user.test/ws/lk-1"));
  EXPECT_EQ(ports->sockets[kBinanceFuturesSocket].options.reconnectBaseDelay, std::chrono::milliseconds(2000));
  EXPECT_EQ(binance.logins, std::vector<QString>{kBinanceFuturesSocket});
  EXPECT_EQ(binance.balanceRequests, std::vector<QString>{kBinanceFuturesSocket});
  // The session's first futures refresh skips the global limit.
  ASSERT_EQ(ports->refreshes.size(), 1u);
  EXPECT_TRUE(ports->refreshes[0].isFutures);
  EXPECT_FALSE(ports->refreshes[0].options.includeHistory);
  EXPECT_TRUE(ports->refreshes[0].options.bypassGlobalLimiter);
  EXPECT_EQ(ports->refreshes[0].account.accountKey, QStringLiteral("id:7"));
  EXPECT_EQ(session->orderWsKey, QStringLiteral("id:7_order"));
  EXPECT_EQ(session->reconnectAttempts, 0);
  // The credentials reach the exchange trimmed, and the floating profit
  // starts at 0.
  EXPECT_EQ(binance.seenKeys, std::vector<QString>{QStringLiteral("test-key-1")});
  EXPECT_DOUBLE_EQ(ports->accounts.at(0).value(QStringLiteral("floatingPnl")).toDouble(), 0.0);

  // A second sync leaves the live session alone.
  sync();
  // Still the one ask from the login, so the second sync neither rebuilt the session nor fetched
  // another key.
  EXPECT_EQ(binance.listenKeyAsks.size(), 1u);
}

// Without a key there is no stream to listen to, so the session lives on timers alone. That is a
// lasting state here and not a failure, hence no socket, no reconnect and no second ask.
TEST_F(AccountUserWsTest, BinanceSpotWithoutAListenKeyPollsAndNeverReconnects) {
  binance.defaultListenKey = std::nullopt;
  login(QStringLiteral("Binance"), 7, "Spot");
  ASSERT_NE(sessionOf(7), nullptr);
  EXPECT_TRUE(ports->sockets.empty());
  EXPECT_EQ(ports->refreshCount(true), 1u);  // one forced refresh with history
  EXPECT_EQ(binance.balanceFetches.size(), 1u);

  time->advance(15'000);
  // Ticks at 3, 6, 9, 12 and 15 s; the step includes the tick that falls on its last millisecond.
  EXPECT_EQ(ports->refreshCount(false), 5u);   // orders every 3 s
  // The fetch made at the start and those at 5, 10 and 15 s.
  EXPECT_EQ(binance.balanceFetches.size(), 4u);  // balances every 5 s
  EXPECT_EQ(binance.listenKeyAsks.size(), 1u);
  EXPECT_FALSE(sessionOf(7)->reconnectTimer.isActive());
}

// Five refusals come before a usable key, and the empty string among them counts as a refusal like
// nullopt. The asks fall at 0, 2, 6, 12, 20 and 30 s.
TEST_F(AccountUserWsTest, MissingListenKeysReconnectWithGrowingDelaysAndAFullConnectResetsThem) {
  bybit.listenKeys = {std::nullopt, std::nullopt, std::nullopt, QString(), std::nullopt, QStringLiteral("lk-b")};
  login(QStringLiteral("ByBit"), 7);
  const qint64 start = time->nowMs();
  time->advance(60'000);
  std::vector<qint64> gaps;
  for (size_t i = 1; i < bybit.listenKeyAsks.size(); ++i) gaps.push_back(bybit.listenKeyAsks[i] - bybit.listenKeyAsks[i - 1]);
  EXPECT_EQ(bybit.listenKeyAsks.front(), start);
  // The sixth ask succeeds, so no gap follows it although half of the minute is still to run.
  EXPECT_EQ(gaps, (std::vector<qint64>{2000, 4000, 6000, 8000, 10000}));
  const AccountUserSession* session = sessionOf(7);
  // Going back to zero matters for the next drop, which then waits 2 s again and not 12.
  EXPECT_EQ(session->reconnectAttempts, 0);
  EXPECT_TRUE(ports->isOpen(QStringLiteral("id:7_futures_user")));
  // Bybit futures refreshes without positions and keeps no order polling.
  EXPECT_TRUE(ports->refreshes.back().options.skipPositions);
  const size_t refreshes = ports->refreshes.size();
  time->advance(30'000);
  EXPECT_EQ(ports->refreshes.size(), refreshes);
}

// Three polls in 15 s, counted from after the login so that its own refreshes stay out. The
// polling runs although the user socket is fully connected.
TEST_F(AccountUserWsTest, BybitSpotPollsOrdersEveryFiveSecondsAfterAFullConnect) {
  login(QStringLiteral("ByBit"), 7, "Spot");
  const size_t before = ports->refreshCount(false);
  time->advance(15'000);
  EXPECT_EQ(ports->refreshCount(false) - before, 3u);
  EXPECT_EQ(ports->sockets[QStringLiteral("id:7_spot_user")].options.reconnectBaseDelay, std::chrono::milliseconds(3000));
}

// Two errors arrive before the clock moves. The second finds a reconnect already waiting and must
// neither count as an attempt nor add a timer, so a single new ask follows after 2 s.
TEST_F(AccountUserWsTest, OneReconnectIsPendingAtATime) {
  login(QStringLiteral("Bitget"), 7);
  auto& stream = *ports->sockets[QStringLiteral("id:7_futures_user")].stream;
  stream.addError(std::make_exception_ptr(Error(QStringLiteral("drop"))));
  stream.addError(std::make_exception_ptr(Error(QStringLiteral("drop again"))));
  EXPECT_EQ(sessionOf(7)->reconnectAttempts, 1);
  time->advance(2'000);
  EXPECT_EQ(bitget.listenKeyAsks.size(), 2u);
  EXPECT_EQ(sessionOf(7)->reconnectAttempts, 0);
}

// The stream delivers two expiries. One names a foreign key and is handed on like any frame; the
// other names the session's own key, is kept from the orders and leads to a reconnect that fetches
// lk-2 and opens the new address.
TEST_F(AccountUserWsTest, AnExpiredListenKeyReconnectsWithANewOneAndGoesNowhereElse) {
  binance.listenKeys = {QStringLiteral("lk-1"), QStringLiteral("lk-2")};
  login(QStringLiteral("Binance"), 7);
  ports->push(kBinanceFuturesSocket, QStringLiteral(R"({"e":"listenKeyExpired","listenKey":"lk-other"})"));
  EXPECT_EQ(ports->ingested.size(), 1u);  // another key's expiry is an ordinary frame
  EXPECT_FALSE(sessionOf(7)->reconnectTimer.isActive());

  ports->push(kBinanceFuturesSocket, QStringLiteral(R"({"event":{"e":"listenKeyExpired","listenKey":"lk-1"}})"));
  EXPECT_EQ(ports->ingested.size(), 1u);
  EXPECT_TRUE(sessionOf(7)->reconnectTimer.isActive());
  time->advance(2'000);
  EXPECT_EQ(sessionOf(7)->listenKey, QStringLiteral("lk-2"));
  EXPECT_EQ(ports->sockets[kBinanceFuturesSocket].url, QStringLiteral("wss://user.test/ws/lk-2"));
  EXPECT_EQ(binance.logins.size(), 2u);
}

// The two platforms part ways on a broken stream: the Binance session schedules nothing and leaves
// recovery to the socket, while the Bitget session plans its own reconnect. An error and a plain
// end of stream are both tried.
TEST_F(AccountUserWsTest, ABinanceStreamThatEndsIsLeftToItsSocketOthersReconnect) {
  login(QStringLiteral("Binance"), 7);
  ports->sockets[kBinanceFuturesSocket].stream->addError(std::make_exception_ptr(Error(QStringLiteral("drop"))));
  EXPECT_FALSE(sessionOf(7)->reconnectTimer.isActive());

  login(QStringLiteral("Bitget"), 8);
  ports->sockets[QStringLiteral("id:8_futures_user")].stream->close();
  EXPECT_TRUE(sessionOf(8)->reconnectTimer.isActive());
}

// After init the service reacts to the market mode by itself, so setting the mode starts a run.
// The explicit call that follows has to join that run, since two runs side by side would close and
// open the same sockets.
TEST_F(AccountUserWsTest, AMarketModeChangeReconnectsEverySessionInOneSharedRun) {
  login(QStringLiteral("Binance"), 7);
  ASSERT_FALSE(sessionOf(7)->connecting);
  ASSERT_TRUE(finishes([](AccountUserWsService* s) -> QCoro::Task<void> {
    auto init = s->init();
    co_await std::move(init);
  }(service.get())));
  const size_t asks = binance.listenKeyAsks.size();
  // The watch and the mode switch both ask for one change.
  binance.listenKeyGate = Completion();
  ports->mode.set(QStringLiteral("Spot"));
  bool shared = false;
  auto second = [](AccountUserWsService* s, bool* done) -> QCoro::Task<void> {
    auto run = s->reconnectAllSessionsByMarketMode();
    co_await std::move(run);
    *done = true;
  }(service.get(), &shared);
  EXPECT_FALSE(shared);
  // One further ask for two callers shows that they share the run.
  EXPECT_EQ(binance.listenKeyAsks.size(), asks + 1);
  // Lets the run finish, which in turn releases the second caller.
  binance.listenKeyGate->complete();
  EXPECT_TRUE(shared);
  EXPECT_FALSE(ports->isOpen(kBinanceFuturesSocket));
  EXPECT_TRUE(ports->isOpen(QStringLiteral("id:7_spot_user")));
  EXPECT_NE(std::find(ports->closes.begin(), ports->closes.end(), kBinanceFuturesSocket), ports->closes.end());
}

// The first key request fails and leaves a timer waiting. The direct call connects at once with
// lk-b, and when the 2 s have passed the old timer must not ask for a third key.
TEST_F(AccountUserWsTest, TheMarketModeReconnectReplacesAPendingReconnect) {
  bybit.listenKeys = {std::nullopt, QStringLiteral("lk-b")};
  login(QStringLiteral("ByBit"), 7);
  ASSERT_TRUE(sessionOf(7)->reconnectTimer.isActive());
  auto run = service->reconnectAllSessionsByMarketMode();
  EXPECT_TRUE(ports->isOpen(QStringLiteral("id:7_futures_user")));
  time->advance(2'000);
  EXPECT_EQ(bybit.listenKeyAsks.size(), 2u);
}

// An OKX futures session holds three sockets: user, business and order. All of them have to go
// when another account becomes current, not just the main one.
TEST_F(AccountUserWsTest, SwitchingTheAccountClosesThePreviousSessionsSockets) {
  login(QStringLiteral("OKX"), 7);
  const AccountUserSession* okxSession = sessionOf(7);
  ASSERT_NE(okxSession, nullptr);
  EXPECT_EQ(okxSession->businessWsKey, QStringLiteral("id:7_okx_futures_business"));
  EXPECT_EQ(okx.businessLogins, std::vector<QString>{QStringLiteral("id:7_okx_futures_business")});

  login(QStringLiteral("Binance"), 8);
  EXPECT_EQ(sessionOf(7), nullptr);
  for (const char* key : {"id:7_futures_user", "id:7_okx_futures_business", "id:7_order"}) {
    EXPECT_FALSE(ports->isOpen(QString::fromLatin1(key))) << key;
  }
  EXPECT_TRUE(ports->isOpen(QStringLiteral("id:8_futures_user")));
  EXPECT_EQ(service->sessionKeys(), std::vector<QString>{QStringLiteral("id:8")});
}

// The account goes away while its socket is still opening. The connect that resumes later has to
// notice that its session has ended and undo its own work, since the cleanup ran before there was
// a socket to close.
TEST_F(AccountUserWsTest, ASessionDisposedMidConnectLeavesNothingBehind) {
  ports->connectGate = Completion();
  ports->current = account(QStringLiteral("Binance"), 7);
  // False because the connect waits at the gate; the session itself is already registered.
  EXPECT_FALSE(sync());
  ASSERT_NE(sessionOf(7), nullptr);
  ports->current.reset();
  EXPECT_TRUE(sync());
  EXPECT_EQ(sessionOf(7), nullptr);
  // Resumes the abandoned connect, which first creates its socket in the fake and then returns to
  // the service.
  ports->connectGate->complete();
  // The socket that opened late is closed; nothing logged in or polls.
  EXPECT_FALSE(ports->isOpen(kBinanceFuturesSocket));
  EXPECT_TRUE(binance.logins.empty());
  EXPECT_TRUE(ports->refreshes.empty());
  // Two keep-alive periods pass, enough to expose a timer left running.
  time->advance(AccountUserWsService::kKeepAliveMs * 2);
  EXPECT_TRUE(binance.keepAlives.empty());
  EXPECT_EQ(ports->stream(kBinanceFuturesSocket), nullptr);
}

// No exchange is registered under this name, so looking it up throws. The old session must be gone
// all the same, or its sockets would go on serving an account that is no longer current.
TEST_F(AccountUserWsTest, AnUnknownPlatformFailsItsAccountAfterStaleSessionsWent) {
  login(QStringLiteral("Binance"), 7);
  ports->current = account(QStringLiteral("Kraken"), 9);
  sync();
  EXPECT_EQ(sessionOf(7), nullptr);
  EXPECT_FALSE(ports->isOpen(kBinanceFuturesSocket));
  EXPECT_TRUE(service->sessionKeys().empty());
}

// The missing address is found out before any key is requested. Two minutes and another sync bring
// no further try, and the log line appears once instead of on every sync.
TEST_F(AccountUserWsTest, AnExchangeWithoutAUserStreamGetsNoSession) {
  htx.offersStream = false;
  CapturedDiagnostics lines;
  login(QStringLiteral("HTX"), 7, "Spot");
  EXPECT_EQ(sessionOf(7), nullptr);
  EXPECT_TRUE(htx.listenKeyAsks.empty());
  time->advance(120'000);
  sync();
  EXPECT_TRUE(htx.listenKeyAsks.empty());
  EXPECT_EQ(lines.count(QStringLiteral("no session started")), 1);
}

TEST_F(AccountUserWsTest, AnAccountWithoutCredentialsWarnsOnceUntilAKeyIsSaved) {
  // A key of blanks counts as no key.
  Value bare = account(QStringLiteral("Binance"), 7, QStringLiteral("  "));
  ports->current = bare;
  ports->accounts.assign({bare});
  sync();
  sync();
  EXPECT_EQ(sessionOf(7), nullptr);
  // Two syncs but one warning, which keeps a repeated sync from bothering the user again.
  ASSERT_EQ(ports->warnings.size(), 1u);
  EXPECT_EQ(ports->warnings[0], tr(QStringLiteral("account_exception")) + QStringLiteral(": ") +
                                   tr(QStringLiteral("current_logged_in_account_missing_valid_api_credentials")));
  EXPECT_EQ(ports->verifyInfos.size(), 1u);
  EXPECT_TRUE(binance.listenKeyAsks.empty());

  // The earlier refusal must not stick: once the account has a key, the next sync starts a
  // session.
  ports->current = account(QStringLiteral("Binance"), 7);
  sync();
  EXPECT_NE(sessionOf(7), nullptr);
}

// Each keep-alive is refused, yet the second one is still sent with the same key and no reconnect
// is planned, so one failure neither stops the timer nor ends the session.
TEST_F(AccountUserWsTest, TheListenKeyIsKeptAliveEveryHalfHourAndAFailureIsIgnored) {
  binance.failKeepAlive = true;
  login(QStringLiteral("Binance"), 7);
  time->advance(AccountUserWsService::kKeepAliveMs * 2);
  EXPECT_EQ(binance.keepAlives, (std::vector<QString>{QStringLiteral("lk-1"), QStringLiteral("lk-1")}));
  EXPECT_FALSE(sessionOf(7)->reconnectTimer.isActive());
}

// The refused login leaves the session without a working stream, so balances are polled until the
// reconnect succeeds 2 s later. In the two minutes after that a running poll would have added more
// fetches than the single one allowed here.
TEST_F(AccountUserWsTest, AFailedLoginReconnectsAndHtxSpotPollsMeanwhile) {
  htx.failLogins = 1;
  login(QStringLiteral("HTX"), 7, "Spot");
  EXPECT_TRUE(sessionOf(7)->reconnectTimer.isActive());
  const size_t fetches = htx.balanceFetches.size();
  time->advance(2'000);  // the reconnect succeeds and stops the polling
  EXPECT_EQ(htx.logins.size(), 2u);
  time->advance(120'000);
  EXPECT_EQ(htx.balanceFetches.size(), fetches + 1);
}

// The exchange forgets a login when the connection drops, so the hook has to repeat both the login
// and the channel subscriptions. Calling the hook by hand plays the reopened socket.
TEST_F(AccountUserWsTest, HtxReopenedSocketsLogInAgainThroughTheirHook) {
  ports->chartSymbols.assign({QStringLiteral("BTCUSDT")});
  login(QStringLiteral("HTX"), 7, "Spot");
  const QString key = QStringLiteral("id:7_spot_user");
  EXPECT_EQ(htx.clearingSyncs, std::vector<QString>{key + QStringLiteral(":BTCUSDT")});
  ASSERT_TRUE(ports->sockets[key].options.onConnected);
  auto hook = ports->sockets[key].options.onConnected();
  EXPECT_EQ(htx.logins.size(), 2u);
  EXPECT_EQ(htx.clearingSyncs.size(), 2u);
  EXPECT_TRUE(ports->refreshes.back().options.includeHistory == false);

  // Leaving the account drops its channel records.
  ports->current.reset();
  sync();
  // Once for the order channels and once for the clearing channels.
  EXPECT_EQ(htx.cleared, (std::vector<QString>{key, key}));
}

// The main socket works and only the business login is refused. That is enough to plan a
// reconnect, but the business socket stays open and its frames still reach the orders in the
// meantime.
TEST_F(AccountUserWsTest, AFailingOkxBusinessSocketSchedulesAReconnect) {
  okx.failBusinessLogin = true;
  login(QStringLiteral("OKX"), 7, "Spot");
  EXPECT_TRUE(sessionOf(7)->reconnectTimer.isActive());
  const QString business = QStringLiteral("id:7_okx_spot_business");
  ASSERT_TRUE(ports->isOpen(business));
  ports->push(business, QStringLiteral(R"({"arg":{"channel":"orders-algo"},"data":[]})"));
  ASSERT_EQ(ports->ingested.size(), 1u);
  EXPECT_EQ(ports->ingested[0].accountKey, QStringLiteral("id:7"));
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

// Walks through the paths that are likely to log: a refused login, a reconnect, an expiry, a
// broken frame and a refused keep-alive. Both scripted keys share the prefix LK-PRIVATE, so one
// search covers them.
TEST_F(AccountUserWsTest, NoLineCarriesTheKeyTheSecretOrTheListenKey) {
  CapturedDiagnostics lines;
  binance.listenKeys = {QStringLiteral("LK-PRIVATE-1"), QStringLiteral("LK-PRIVATE-2")};
  binance.failKeepAlive = true;
  binance.failLogins = 1;
  login(QStringLiteral("Binance"), 7);
  time->advance(2'000);
  ports->push(kBinanceFuturesSocket, QStringLiteral(R"({"e":"listenKeyExpired","listenKey":"LK-PRIVATE-2"})"));
  ports->push(kBinanceFuturesSocket, QStringLiteral("{broken"));
  // The extra 2 s make room for the reconnect that the expiry planned, so a full keep-alive period
  // still fits after it.
  time->advance(AccountUserWsService::kKeepAliveMs + 2'000);
  // Without any captured line the counts of zero below would prove nothing.
  ASSERT_FALSE(lines.lines().isEmpty());
  for (const char* secret : {"test-key-1", "test-secret-1", "LK-PRIVATE"}) {
    EXPECT_EQ(lines.count(QString::fromLatin1(secret)), 0) << secret;
  }
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

// The limit is exact to the millisecond: a refresh 2,999 ms after the last fetch is dropped and
// one at 3,000 ms goes through. The dropped one does not restart the wait, or the fetch 1 ms later
// would be dropped as well.
TEST_F(AccountUserWsTest, BitgetBalanceRefreshesStayThreeSecondsApart) {
  login(QStringLiteral("Bitget"), 7, "Spot");
  // The start's refresh and the connect's come within 3 s: one fetch.
  EXPECT_EQ(bitget.balanceFetches.size(), 1u);
  const QString key = QStringLiteral("id:7_spot_user");
  ASSERT_TRUE(ports->sockets[key].options.onConnected);
  time->advance(2'999);
  auto early = ports->sockets[key].options.onConnected();
  EXPECT_EQ(bitget.balanceFetches.size(), 1u);
  time->advance(1);
  auto due = ports->sockets[key].options.onConnected();
  EXPECT_EQ(bitget.balanceFetches.size(), 2u);
  EXPECT_EQ(ports->sockets[key].options.appPingInterval, std::chrono::milliseconds(30'000));
}

// Channel records belong to a socket key. A reconnect in the same mode keeps the key and so the
// records; the change to futures gives a new key, and the records of the old one must go, once per
// channel kind.
TEST_F(AccountUserWsTest, AnHtxSocketKeyChangeDropsTheOldKeysChannelRecords) {
  login(QStringLiteral("HTX"), 7, "Spot");
  auto run = service->reconnectAllSessionsByMarketMode();
  EXPECT_TRUE(htx.cleared.empty());  // same key: nothing dropped
  ports->mode.set(QStringLiteral("Futures"));
  auto again = service->reconnectAllSessionsByMarketMode();
  const QString old = QStringLiteral("id:7_spot_user");
  EXPECT_EQ(htx.cleared, (std::vector<QString>{old, old}));
  EXPECT_FALSE(ports->isOpen(old));
  EXPECT_TRUE(ports->isOpen(QStringLiteral("id:7_futures_user")));
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

// Assigning two symbols in one go gives one sync that carries both. The init call is needed first,
// because the service follows the charts only from then on.
TEST_F(AccountUserWsTest, OpenSpotChartsResubscribeHtxOrderAndClearingChannels) {
  login(QStringLiteral("HTX"), 7, "Spot");
  ASSERT_TRUE(finishes([](AccountUserWsService* s) -> QCoro::Task<void> {
    auto init = s->init();
    co_await std::move(init);
  }(service.get())));
  const size_t before = htx.orderSyncs.size();
  ports->chartSymbols.assign({QStringLiteral("BTCUSDT"), QStringLiteral("ETHUSDT")});
  ASSERT_EQ(htx.orderSyncs.size(), before + 1);
  EXPECT_EQ(htx.orderSyncs.back(), QStringLiteral("id:7_spot_user:BTCUSDT,ETHUSDT"));
  EXPECT_EQ(htx.clearingSyncs.back(), QStringLiteral("id:7_spot_user:BTCUSDT,ETHUSDT"));

  // Futures sessions keep no spot channels.
  ports->mode.set(QStringLiteral("Futures"));
  // Counted after the switch to futures, so whatever the switch itself did is left out.
  const size_t futures = htx.orderSyncs.size();
  ports->chartSymbols.assign({QStringLiteral("SOLUSDT")});
  EXPECT_EQ(htx.orderSyncs.size(), futures);
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

// What each exchange's hook does when its reopened socket connects again.
TEST_F(AccountUserWsTest, ReopenedSocketsRunTheirExchangesHook) {
  // The numbers are what a single run of the hook adds. Three exchanges log in, request balances,
  // refresh orders and fetch balances again; ByBit stops after the login and the request.
  const struct {
    const char* platform;
    size_t logins, balanceRequests, refreshes, balanceFetches;
  } cases[] = {
      {"HTX", 1, 1, 1, 1}, {"OKX", 1, 1, 1, 1}, {"Bitget", 1, 1, 1, 1}, {"ByBit", 1, 1, 0, 0},
  };
  int id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    login(QString::fromLatin1(c.platform), id, "Spot");
    auto* exchange = static_cast<FakeUserExchange*>(ports->exchanges[QString::fromLatin1(c.platform)]);
    const QString key = QStringLiteral("id:%1_spot_user").arg(id++);
    ASSERT_TRUE(ports->sockets[key].options.onConnected);
    // Passes Bitget's 3 s limit on balance fetches, which would otherwise swallow the hook's
    // fetch. The counts are taken afterwards, so polls made during the wait are not added.
    time->advance(3'000);
    const size_t logins = exchange->logins.size(), requests = exchange->balanceRequests.size();
    const size_t refreshes = ports->refreshes.size(), fetches = exchange->balanceFetches.size();
    auto hook = ports->sockets[key].options.onConnected();
    EXPECT_EQ(exchange->logins.size() - logins, c.logins);
    EXPECT_EQ(exchange->balanceRequests.size() - requests, c.balanceRequests);
    EXPECT_EQ(ports->refreshes.size() - refreshes, c.refreshes);
    EXPECT_EQ(exchange->balanceFetches.size() - fetches, c.balanceFetches);
  }
  // Binance streams need no hook: the address selects the stream.
  login(QStringLiteral("Binance"), id, "Spot");
  EXPECT_FALSE(ports->sockets[QStringLiteral("id:%1_spot_user").arg(id)].options.onConnected);
}

// The business socket has a hook of its own, apart from the main socket's. The two logins are the
// one from connecting and the one from the hook.
TEST_F(AccountUserWsTest, AReopenedOkxBusinessSocketLogsInAgain) {
  login(QStringLiteral("OKX"), 7, "Spot");
  const QString key = QStringLiteral("id:7_okx_spot_business");
  ASSERT_TRUE(ports->sockets[key].options.onConnected);
  EXPECT_EQ(ports->sockets[key].options.reconnectBaseDelay, std::chrono::milliseconds(3000));
  auto hook = ports->sockets[key].options.onConnected();
  EXPECT_EQ(okx.businessLogins.size(), 2u);
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

// The clock runs from the start's refresh at 0 s. The reconnect at 2 s is too early; the second
// drop comes at 6 s, its reconnect lands on 8 s, and exactly 8 s is enough. That later refresh no
// longer skips the global limit.
TEST_F(AccountUserWsTest, AConnectsRefreshKeepsEightSecondsFromTheLastOfItsKind) {
  login(QStringLiteral("Bitget"), 7);
  // The start's forced refresh stands; the connect's, right after it, is dropped.
  ASSERT_EQ(ports->refreshes.size(), 1u);
  EXPECT_TRUE(ports->refreshes[0].options.bypassGlobalLimiter);
  // One reference serves both drops: in the fake, connecting a key that is still open keeps its
  // stream.
  auto& stream = *ports->sockets[QStringLiteral("id:7_futures_user")].stream;
  stream.addError(std::make_exception_ptr(Error(QStringLiteral("drop"))));
  time->advance(2'000);  // reconnected 2 s after the start: still dropped
  EXPECT_EQ(ports->refreshes.size(), 1u);
  time->advance(4'000);
  stream.addError(std::make_exception_ptr(Error(QStringLiteral("drop"))));
  time->advance(2'000);  // reconnected 8 s after the start
  ASSERT_EQ(ports->refreshes.size(), 2u);
  EXPECT_FALSE(ports->refreshes[1].options.bypassGlobalLimiter);
  EXPECT_FALSE(ports->refreshes[1].options.includeHistory);
}

// HTX accounts open their own user socket in each market mode (the
// exchange's side of it is tested against the imitation).
TEST_F(AccountUserWsTest, HtxAccountsOpenTheirUserSocket) {
  HtxService real;
  // Replaces the fake for this test, so the socket keys come from the real exchange class.
  ports->exchanges[QStringLiteral("HTX")] = &real;
  const struct {
    const char* mode;
    int id;
    const char* key;
  } cases[] = {{"Futures", 9, "id:9_htx_futures_user"}, {"Spot", 10, "id:10_htx_spot_user"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Makes the front entry the first socket that this login opens.
    ports->connects.clear();
    login(QStringLiteral("HTX"), c.id, c.mode);
    ASSERT_FALSE(ports->connects.empty());
    EXPECT_EQ(ports->connects.front(), QString::fromLatin1(c.key));
  }
  // The service has to go before the local exchange does, and TearDown would come too late, since
  // it runs after the test body's variables are destroyed.
  service.reset();
}

}  // namespace
}  // namespace kw::test
