/*
 * Checks how pushed exchange frames are read and what they set off. The first tests hand small
 * JSON frames, mostly from tables, to the static functions of AccountUserEvents, which need no
 * session. The later ones log an account in through the fixture, push frames on its fake user
 * socket and compare what the fake ports and exchanges recorded. A login leaves fetches and
 * refreshes of its own in those records, so tests that count them take a baseline or clear the
 * list before pushing. Time moves by hand, which makes the limits on repeated syncs exact.
 */
#include "services/accounts/account_user_events.h"
#include "services/accounts/account_user_ws_fixture.h"

#include "foundation/gzip.h"

namespace kw::test {
namespace {

Value decoded(const char* text) { return jsonValue(QString::fromUtf8(text)); }

// Three shapes are answered in kind: a bare ping number, an action with its time under data, and
// an op with its time beside it. Where an action or op frame has no time, the caller's clock value
// stands in, so {"op":"ping"} read at 1234 is answered with ts 1234. A null ping gets no answer
// although the key is there, and neither does a frame whose root is an array.
TEST(AccountUserEventsTest, HtxHeartbeatsAreAnsweredInTheirOwnForm) {
  const struct {
    const char* frame;
    // Null means that no reply at all may come back.
    const char* reply;
  } cases[] = {
      {R"({"ping":42})", R"({"pong":42})"},
      {R"({"action":"ping","data":{"ts":5}})", R"({"action":"pong","data":{"ts":5}})"},
      {R"({"op":"ping","ts":9})", R"({"op":"pong","ts":9})"},
      {R"({"op":"ping"})", R"({"op":"pong","ts":1234})"},
      {R"({"action":"ping"})", R"({"action":"pong","data":{"ts":1234}})"},
      {R"({"ping":null,"ch":"orders#btcusdt"})", nullptr},
      {R"([1,2])", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<Value> reply = AccountUserEvents::htxHeartbeatReply(decoded(c.frame), 1234);
    if (!c.reply) {
      EXPECT_FALSE(reply) << c.frame;
      continue;
    }
    // A missing reply has to end the test here, because the next check dereferences the optional.
    ASSERT_TRUE(reply) << c.frame;
    // The expected text is parsed and written again by the same writer, so its spacing plays no
    // part in the comparison.
    EXPECT_EQ(json::writeText(*reply), json::writeText(decoded(c.reply))) << c.frame;
  }
}

// The payload may arrive compressed or as plain JSON bytes, and the decoder has to tell which from
// the bytes alone, since both come in the same kind of binary frame.
TEST(AccountUserEventsTest, HtxFramesDecodeGzippedOrPlainBytes) {
  const QByteArray plain = QByteArrayLiteral(R"({"ping":1})");
  for (const QByteArray& bytes : {gzip(plain), plain}) {
    const std::optional<Value> value = AccountUserEvents::decodeHtxWsPayload(WebSocketFrame(bytes));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->value(QStringLiteral("ping")).toInt(), 1);
  }
  // The length is given explicitly, so the array holds just these two bytes. They are neither a
  // gzip header nor JSON text, and the answer is an empty optional, not an exception. The text
  // frame below shows the same for broken JSON.
  EXPECT_FALSE(AccountUserEvents::decodeHtxWsPayload(WebSocketFrame(QByteArray("\xff\xfe", 2))));
  EXPECT_FALSE(AccountUserEvents::decodeWsPayload(WebSocketFrame(QStringLiteral("{not json"))));
}

// Each predicate decides from the frame alone whether spot orders may have changed. Names are
// compared loosely: " executionReport ", "Orders" and " spot " all pass. The exchanges differ on
// the rest: OKX accepts any listed instType but refuses empty data, Bitget refuses a futures
// instType, and Bybit accepts empty data but refuses rows that are all linear. HTX goes by the
// channel, or by an orderId in the data when no channel is named.
TEST(AccountUserEventsTest, TheSpotOrderTriggersReadTheirExchangesShapes) {
  using F = bool (*)(const Value&);
  const struct {
    // The predicates share one signature, so a plain function pointer lets a single table cover
    // all five exchanges.
    F test;
    const char* frame;
    bool expected;
  } cases[] = {
      {AccountUserEvents::isBinanceSpotOrderPayload, R"({"e":" executionReport "})", true},
      {AccountUserEvents::isBinanceSpotOrderPayload, R"({"event":{"e":"listStatus"}})", true},
      {AccountUserEvents::isBinanceSpotOrderPayload, R"({"e":"balanceUpdate"})", false},
      {AccountUserEvents::isOkxSpotOrderPayload, R"({"arg":{"channel":"Orders","instType":"SWAP"},"data":[{}]})", true},
      {AccountUserEvents::isOkxSpotOrderPayload, R"({"arg":{"channel":"orders"},"data":[]})", false},
      {AccountUserEvents::isOkxSpotOrderPayload, R"({"arg":"orders","data":[{}]})", false},
      {AccountUserEvents::isBitgetSpotOrderPayload, R"({"arg":{"channel":"orders","instType":" spot "},"data":[{}]})", true},
      {AccountUserEvents::isBitgetSpotOrderPayload, R"({"arg":{"channel":"orders","instType":"USDT-FUTURES"},"data":[{}]})", false},
      {AccountUserEvents::isBybitSpotOrderOrExecPayload, R"({"topic":"order","data":[]})", true},
      {AccountUserEvents::isBybitSpotOrderOrExecPayload, R"({"topic":"execution.spot","data":{"category":"spot"}})", true},
      {AccountUserEvents::isBybitSpotOrderOrExecPayload, R"({"topic":"order","data":[{"category":"linear"},{"category":"linear"}]})", false},
      {AccountUserEvents::isBybitSpotOrderOrExecPayload, R"({"topic":"wallet","data":[]})", false},
      {AccountUserEvents::isHtxSpotOrderOrTradePayload, R"({"ch":"trade.clearing#btcusdt#1"})", true},
      {AccountUserEvents::isHtxSpotOrderOrTradePayload, R"({"action":"push","data":{"orderId":1}})", true},
      {AccountUserEvents::isHtxSpotOrderOrTradePayload, R"({"ch":"accounts.update#2","data":{"currency":"usdt"}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.test(decoded(c.frame)), c.expected) << c.frame;
}

// The same event name counts in one market and not in the other: ACCOUNT_UPDATE matters to a
// futures session, balanceUpdate to a spot one. An expired listen key changes no balance in either
// market.
TEST(AccountUserEventsTest, BalanceAffectingBinanceEventsDependOnTheMarket) {
  const struct {
    const char* e;
    bool futures;
    bool spot;
  } cases[] = {{"ACCOUNT_UPDATE", true, false},          {"ORDER_TRADE_UPDATE", true, false},
               {"MARGIN_CALL", true, false},             {"outboundAccountPosition", false, true},
               {"balanceUpdate", false, true},           {"executionReport", false, true},
               {"listStatus", false, true},              {"listenKeyExpired", false, false}};
  for (const auto& c : cases) {
    // The frame holds nothing but the event name, so the name and the market flag alone decide the
    // result.
    const Value frame = Value::object({{QStringLiteral("e"), QString::fromLatin1(c.e)}});
    EXPECT_EQ(AccountUserEvents::isBinanceBalanceAffectingPayload(frame, true), c.futures) << c.e;
    EXPECT_EQ(AccountUserEvents::isBinanceBalanceAffectingPayload(frame, false), c.spot) << c.e;
  }
}

// An expiry is ignored only when both keys are known and differ: key "b" against the session's "a"
// is false, while a frame without a key, or a session without one, counts as its own. The event
// may sit at the root, inside an event object or be the event string itself. A matching key on
// another event type proves nothing.
TEST(AccountUserEventsTest, ListenKeyExpiryCountsUnlessItNamesAnotherKey) {
  const struct {
    const char* frame;
    // The listen key the session holds, against which the frame's key is compared.
    const char* own;
    bool expected;
  } cases[] = {
      {R"({"e":"listenKeyExpired","listenKey":"a"})", "a", true},
      {R"({"e":"listenKeyExpired","listenKey":"b"})", "a", false},
      {R"({"e":"listenKeyExpired"})", "a", true},
      {R"({"event":{"e":"eventStreamTerminated","listen_key":"b"}})", "", true},
      {R"({"event":"listenKeyExpired"})", "a", true},
      {R"({"e":"executionReport","listenKey":"a"})", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccountUserEvents::isBinanceListenKeyExpiredEvent(decoded(c.frame), QString::fromLatin1(c.own)), c.expected)
        << c.frame;
  }
}

// The profits of the positions are added up and a position without one adds nothing: 1.5 - 0.5 + 0
// = 1.0. An empty position list is a real answer of 0, for everything is closed, whereas an update
// without a list, or another event type, says nothing about profit and gives no value.
TEST(AccountUserEventsTest, FloatingProfitSumsThePositionsOfAnAccountUpdate) {
  const struct {
    const char* frame;
    std::optional<double> pnl;
  } cases[] = {
      {R"({"e":"ACCOUNT_UPDATE","a":{"P":[{"up":"1.5"},{"up":"-0.5"},{"s":"X"}]}})", 1.0},
      {R"({"e":"ACCOUNT_UPDATE","a":{"P":[]}})", 0.0},
      {R"({"e":"ACCOUNT_UPDATE","a":{"B":[]}})", std::nullopt},
      {R"({"e":"ACCOUNT_UPDATE","a":[]})", std::nullopt},
      {R"({"e":"ORDER_TRADE_UPDATE","a":{"P":[{"up":"3"}]}})", std::nullopt},
  };
  // Exact comparison of doubles works here because 1.5, -0.5 and their sum have exact binary
  // forms.
  for (const auto& c : cases) EXPECT_EQ(AccountUserEvents::parseBinanceFuturesFloatingPnl(decoded(c.frame)), c.pnl) << c.frame;
}

// A pushed order counts as missing when no open row of the same account matches it. A match can
// come from the order id, from the client id, or, for a row marked as amended locally, from
// symbol, side, type, price and quantity. That last way covers an order whose id has changed:
// order 9 matches the row with id 1, since 2000.000000001 is close enough to 2000, but 2001 is
// not. A partially filled order is not reported even when its id is unknown.
TEST(AccountUserEventsTest, BitgetOpenRowsMissingFromTheOrderServiceAreFound) {
  const std::vector<Value> open = {
      decoded(R"({"accountKey":"id:7","platform":"Bitget","orderId":"100","symbol":"BTCUSDT"})"),
      decoded(R"({"accountKey":"id:7","platform":"BITGET","orderId":"1","clientOrderId":"c-1","__localOptimisticAmend":true,"rawSymbol":"ETHUSDT","side":"buy","type":"limit","price":"2000","qty":"1"})"),
      decoded(R"({"accountKey":"id:8","platform":"Bitget","orderId":"200"})"),
  };
  const struct {
    const char* row;
    bool missing;
  } cases[] = {
      {R"({"orderId":"100","status":"live"})", false},
      {R"({"orderId":"101","status":"live"})", true},
      {R"({"orderId":"101","status":"partially_filled"})", false},
      {R"({"orderId":"200","status":"new"})", true},  // another account's
      {R"({"clientOid":"c-1","status":"live"})", false},
      {R"({"orderId":"9","instId":"ETHUSDT","side":"BUY","orderType":"limit","price":"2000.000000001","newSize":"1"})", false},
      {R"({"orderId":"9","instId":"ETHUSDT","side":"BUY","orderType":"limit","price":"2001","newSize":"1"})", true},
  };
  for (const auto& c : cases) {
    // Each row is set into the same spot orders frame, so the cases differ in the row alone.
    const QString frame = QStringLiteral(R"({"arg":{"instType":"SPOT","channel":"orders"},"data":[%1]})").arg(QString::fromUtf8(c.row));
    EXPECT_EQ(AccountUserEvents::hasMissingBitgetSpotOpenOrder(QStringLiteral("id:7"), jsonValue(frame), open), c.missing)
        << c.row;
  }
}

// Frames pushed on a live session's user socket.
using AccountUserFramesTest = AccountUserWsTest;

// One frame feeds two readers: the fixture's exchange takes the balances member, and the profit
// comes from the positions under a. The stored balance is normalised on the way, with "usdt"
// turned to USDT and the text "12" to the number 12.0.
TEST_F(AccountUserFramesTest, AFuturesAccountUpdateSetsBalancesAndProfitAndReachesTheOrders) {
  login(QStringLiteral("Binance"), 7);
  const size_t fetches = binance.balanceFetches.size();
  ports->push(QStringLiteral("id:7_futures_user"),
              QStringLiteral(R"({"e":"ACCOUNT_UPDATE","balances":[{"asset":"usdt","amount":"12"}],"a":{"P":[{"up":"1.5"},{"up":"-0.5"}]}})"));
  const Value stored = ports->accounts.at(0);
  EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("floatingPnl")).toDouble(), 1.0);
  EXPECT_EQ(json::writeText(stored.value(QStringLiteral("balance"))), QStringLiteral(R"([{"asset":"USDT","amount":12.0}])"));
  ASSERT_EQ(ports->ingested.size(), 1u);
  EXPECT_TRUE(ports->ingested[0].isFutures);
  EXPECT_EQ(binance.balanceFetches.size(), fetches + 1);  // the balance fast sync
}

// While the gate is closed the first refresh stays in flight, and the reports that follow must not
// start another, however much time passes. The frames themselves are never held back: all five
// reach the orders although two refreshes run.
TEST_F(AccountUserFramesTest, ABurstOfSpotExecutionReportsStartsOneOpenOrderSync) {
  login(QStringLiteral("Binance"), 7, "Spot");
  const QString socket = QStringLiteral("id:7_spot_user");
  // Drops the refreshes made by the login, so that index 0 below is the one the burst started.
  ports->refreshes.clear();
  ports->refreshGate = Completion();
  for (int i = 0; i < 3; ++i) {
    ports->push(socket, QStringLiteral(R"({"e":"executionReport","i":%1})").arg(i));
    time->advance(200);
  }
  ASSERT_EQ(ports->refreshes.size(), 1u);
  EXPECT_TRUE(ports->refreshes[0].options.skipPositions);
  EXPECT_TRUE(ports->refreshes[0].options.bypassGlobalLimiter);
  EXPECT_FALSE(ports->refreshes[0].options.includeHistory);
  time->advance(300);  // 900 ms after the first, but it still runs
  ports->push(socket, QStringLiteral(R"({"e":"executionReport","i":4})"));
  EXPECT_EQ(ports->refreshes.size(), 1u);
  // Ends the running refresh, after which the next report may start a new one. The gate stays
  // done, so that second refresh completes at once.
  ports->refreshGate->complete();
  ports->push(socket, QStringLiteral(R"({"e":"executionReport","i":5})"));
  EXPECT_EQ(ports->refreshes.size(), 2u);
  EXPECT_EQ(ports->ingested.size(), 5u);
}

TEST_F(AccountUserFramesTest, HtxHeartbeatsAreAnsweredAndGoNowhereElse) {
  login(QStringLiteral("HTX"), 7, "Spot");
  const QString socket = QStringLiteral("id:7_spot_user");
  // Goes to the stream directly, because push makes text frames and this one has to be compressed
  // bytes.
  ports->sockets[socket].stream->add(WebSocketFrame(gzip(QByteArrayLiteral(R"({"ping":42})"))));
  // Compares the whole list, so a second answer or any other message sent would fail too. The
  // space inside the literal is the one the fake puts between key and message.
  EXPECT_EQ(ports->sent, std::vector<QString>{socket + QStringLiteral(R"( {"pong":42})")});
  EXPECT_TRUE(ports->ingested.empty());
}

// An empty list is not the same as no list: the fixture's parser returns it as a value, and for
// ByBit it must not wipe what the account already shows. The balanceText member is planted as the
// witness.
TEST_F(AccountUserFramesTest, EmptyBalanceListsMergeOnlyForBinance) {
  login(QStringLiteral("ByBit"), 7, "Spot");
  ports->accounts.update([](std::vector<Value>& items) {
    Value account = items[0].shallowCopy();
    account.insert(QStringLiteral("balanceText"), QStringLiteral("old"));
    items[0] = account;
  });
  ports->push(QStringLiteral("id:7_spot_user"), QStringLiteral(R"({"topic":"wallet","balances":[]})"));
  EXPECT_TRUE(ports->accounts.at(0).contains(QStringLiteral("balanceText")));
  // A Bybit order frame with empty data asks for the balances.
  const size_t fetches = bybit.balanceFetches.size();
  // Puts the next frame well past the window for repeated syncs; the table test further down sees
  // a new sync 1.7 s after the first.
  time->advance(2'000);
  ports->push(QStringLiteral("id:7_spot_user"), QStringLiteral(R"({"topic":"order","data":[]})"));
  EXPECT_EQ(bybit.balanceFetches.size(), fetches + 1);
}

// The first frame is cut off in the middle and the second is valid JSON whose a member is text,
// not an object. Neither may alter the account or end the subscription, and the second one being
// ingested shows that the first did not stop the stream.
TEST_F(AccountUserFramesTest, AMalformedFrameChangesNothingAndTheStreamGoesOn) {
  login(QStringLiteral("Binance"), 7);
  const Value before = ports->accounts.at(0);
  const QString socket = QStringLiteral("id:7_futures_user");
  ports->push(socket, QStringLiteral("{\"e\":\"ACCOUNT_UPDATE\","));
  ports->push(socket, QStringLiteral(R"({"e":"ACCOUNT_UPDATE","a":"oops"})"));
  EXPECT_EQ(ports->accounts.at(0), before);
  EXPECT_EQ(ports->ingested.size(), 2u);
  EXPECT_FALSE(sessionOf(7)->reconnectTimer.isActive());
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

// Which fast sync a pushed frame starts, per exchange and market; a second
// frame inside the window starts none, one after it starts another.
TEST_F(AccountUserFramesTest, PushedFramesStartTheirExchangesFastSyncOncePerWindow) {
  // The last three columns are the calls expected from one window. OKX asks both over REST and
  // over the socket, while Bitget refreshes orders instead, because its order 5 is not among the
  // open ones. A spot event on a Binance futures socket starts nothing.
  const struct {
    const char* platform;
    const char* mode;
    const char* frame;
    size_t balanceFetches;
    size_t balanceRequests;
    size_t refreshes;
  } cases[] = {
      {"OKX", "Spot", R"({"arg":{"channel":"orders"},"data":[{"ordId":"1"}]})", 1, 1, 0},
      {"HTX", "Spot", R"({"ch":"orders#btcusdt","data":{"orderId":1}})", 1, 0, 0},
      {"ByBit", "Spot", R"({"topic":"order","data":[{"category":"spot"}]})", 1, 0, 0},
      {"ByBit", "Futures", R"({"topic":"order","data":[{"category":"linear"}]})", 0, 0, 0},
      {"Bitget", "Spot", R"({"arg":{"instType":"SPOT","channel":"orders"},"data":[{"orderId":"5","status":"live"}]})", 0, 0, 1},
      {"Binance", "Spot", R"({"e":"balanceUpdate"})", 1, 0, 0},
      {"Binance", "Futures", R"({"e":"ORDER_TRADE_UPDATE","o":{}})", 1, 0, 0},
      {"Binance", "Futures", R"({"e":"executionReport"})", 0, 0, 0},
  };
  // Every case gets its own id and so its own session and socket key, which keeps one case's
  // window from swallowing the next case's sync.
  int id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.mode + " " + c.frame);
    login(QString::fromLatin1(c.platform), id, c.mode);
    auto* exchange = static_cast<FakeUserExchange*>(ports->exchanges[QString::fromLatin1(c.platform)]);
    const QString socket = QStringLiteral("id:%1_%2_user").arg(id).arg(QLatin1String(c.mode) == QLatin1String("Spot") ? "spot" : "futures");
    ++id;
    // Taken after the login, whose own fetches and refreshes must not count.
    const size_t fetches = exchange->balanceFetches.size();
    const size_t requests = exchange->balanceRequests.size();
    const size_t refreshes = ports->refreshes.size();
    ports->push(socket, QString::fromUtf8(c.frame));
    time->advance(100);
    ports->push(socket, QString::fromUtf8(c.frame));
    EXPECT_EQ(exchange->balanceFetches.size() - fetches, c.balanceFetches);
    EXPECT_EQ(exchange->balanceRequests.size() - requests, c.balanceRequests);
    EXPECT_EQ(ports->refreshes.size() - refreshes, c.refreshes);
    // Brings the clock to 1.7 s after the first frame. The frame at 100 ms started nothing, so
    // exactly twice the column is expected from here on, and a row of zeros must stay at zero.
    time->advance(1'600);
    ports->push(socket, QString::fromUtf8(c.frame));
    EXPECT_EQ(exchange->balanceFetches.size() - fetches, 2 * c.balanceFetches);
    EXPECT_EQ(ports->refreshes.size() - refreshes, 2 * c.refreshes);
  }
}

// The counterpart of the Bitget row above: the same frame starts a refresh there because the open
// orders are empty. Here order 5 is listed for this account, so the frame is only handed on.
TEST_F(AccountUserFramesTest, ABitgetOrderTheOrderServiceAlreadyHoldsStartsNoSync) {
  login(QStringLiteral("Bitget"), 7, "Spot");
  ports->openOrders = {jsonValue(QStringLiteral(R"({"accountKey":"id:7","platform":"Bitget","orderId":"5"})"))};
  const size_t refreshes = ports->refreshes.size();
  ports->push(QStringLiteral("id:7_spot_user"),
              QStringLiteral(R"({"arg":{"instType":"SPOT","channel":"orders"},"data":[{"orderId":"5","status":"live"}]})"));
  EXPECT_EQ(ports->refreshes.size(), refreshes);
  EXPECT_EQ(ports->ingested.size(), 1u);
}

}  // namespace
}  // namespace kw::test
