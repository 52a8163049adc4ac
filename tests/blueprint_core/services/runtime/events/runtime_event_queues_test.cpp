/*
 * Tests event queues that live inside a run's state value: pushing numbers a payload with "_seq",
 * and a node takes events through a cursor of its own and a filter. Order intents and live account
 * positions are the two sources that fill the order and position queues. Queues, counters and
 * cursors are all entries of the same state, so the tests inspect them there after a call. An
 * optional index spares repeated reads of a queue, and must give the same answers as working
 * without it.
 */
#include "blueprint_core/services/runtime/events/runtime_event_queues.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/json_writer.h"

#include <QList>

#include <gtest/gtest.h>

namespace kw::runtime {
namespace {

using test::js;

// The stored JSON in the first table spells this key out as "event.queue.order_update", so the two
// have to change together.
const QString kOrders = keys::eventQueueOrderUpdate;

// Calls asList without a check, relying on readEventQueue to give back a list even where the state
// held junk or nothing.
QList<qint64> seqs(const Value& queue) {
  QList<qint64> out;
  for (const auto& e : queue.asList()) out << toInt(e.value(QStringLiteral("_seq")));
  return out;
}

// Reading drops elements that are not maps and numbers those without a usable "_seq". In the
// fourth row the counter starts at 2: the 7 goes, "4" is kept as 4 and raises the counter, and the
// 0 is replaced by 5, which is also the final counter. In the last row 2.9 reads as 2 and true as
// 1, and the counter ends at the highest number, not the last one.
TEST(RuntimeEventQueueTest, ReadRepairsAndNumbers) {
  const struct {
    const char* stored;
    QList<qint64> want;
    qint64 counter;
  } cases[] = {
      {R"({})", {}, 0},
      {R"({"event.queue.order_update":"junk"})", {}, 0},
      {R"({"event.queue.order_update":[{"a":1},{"b":2},{"c":3}]})", {1, 2, 3}, 3},
      {R"({"event.queue.order_update":[7,{"_seq":"4"},{"_seq":0}],"event.queue.seq.event.queue.order_update":2})",
       {4, 5}, 5},
      {R"({"event.queue.order_update":[{"_seq":2.9},{"_seq":true}]})", {2, 1}, 2},
  };
  for (const auto& c : cases) {
    Value state = js(c.stored);
    const Value queue = readEventQueue(state, kOrders);
    EXPECT_EQ(seqs(queue), c.want) << c.stored;
    EXPECT_EQ(toInt(state.value(keys::eventQueueSeq(kOrders))), c.counter) << c.stored;
    // A sound queue is read back as the very list, untouched.
    EXPECT_TRUE(readEventQueue(state, kOrders).sameRef(state.value(kOrders))) << c.stored;
  }
}

// One push more than the cap drops the oldest event, so the front is now i = 1. Numbering runs on
// regardless of the drop: with a cap of 500, the extra push gets 501.
TEST(RuntimeEventQueueTest, PushNumbersAndCaps) {
  Value state = Value::map();
  for (int i = 0; i < kEventQueueCap; ++i) pushEventPayload(Value::object({{"i", i}}), kOrders, state);
  const Value payload = js(R"({"i":"last"})");
  pushEventPayload(payload, kOrders, state);
  const Value queue = state.value(kOrders);
  ASSERT_EQ(queue.size(), kEventQueueCap);
  EXPECT_EQ(queue.at(0).value("i"), Value(1));
  EXPECT_EQ(queue.at(kEventQueueCap - 1).value("_seq"), Value(501));
  EXPECT_FALSE(payload.contains("_seq"));  // the caller's payload is copied
}

// With a run's index the queue is read in full once, and again only when
// the state holds another queue (a state restored, a host's edit); the
// state and every answer are those of the reads without an index.
TEST(RuntimeEventQueueTest, AnIndexReadsTheQueueOnceUntilTheStateHoldsAnotherOne) {
  Value indexed = Value::map();
  Value plain = Value::map();
  EventQueueIndex index;
  const Value sellFilter = js(R"({"side":"SELL"})");
  const EventFilter sells = [&](const Value& e) { return matchesOrderEventFilter(sellFilter, e); };
  // Peeking comes before taking because taking moves the cursor, and a later peek would then ask
  // about the next event.
  const auto takeBoth = [&] {
    EXPECT_EQ(hasPendingQueuedEventForNode(sells, "n1", kOrders, indexed, index),
              hasPendingQueuedEventForNode(sells, "n1", kOrders, plain));
    EXPECT_EQ(nextQueuedEventForNode(sells, "n1", kOrders, indexed, index),
              nextQueuedEventForNode(sells, "n1", kOrders, plain));
  };
  // Runs 20 pushes past the cap, so the index also has to keep up while events fall off the front.
  for (int i = 0; i < kEventQueueCap + 20; ++i) {
    const Value payload = Value::object({{"i", i}, {"side", i % 3 ? "BUY" : "SELL"}});
    pushEventPayload(payload, kOrders, indexed, index);
    pushEventPayload(payload, kOrders, plain);
    // A SELL comes with every third push but is taken on every seventh, so a backlog builds up and
    // the cursor stays well behind the newest event.
    if (i % 7 == 0) takeBoth();
  }
  EXPECT_EQ(indexed, plain);
  // The pushes, peeks and takes so far have cost a single full read between them.
  EXPECT_EQ(index.queue(kOrders).reads, 1u);

  // The SELL carries number 3, below numbers n1 has already taken, and the BUY has none. Both the
  // cursor rule and the repair therefore have to agree with and without the index.
  const Value older = js(R"([{"side":"SELL","_seq":3},{"side":"BUY"}])");
  // Separate deep copies keep the two states from sharing one list, so a change through one cannot
  // hide a difference in the other.
  indexed.insert(kOrders, older.deepCopy());
  plain.insert(kOrders, older.deepCopy());
  takeBoth();
  pushEventPayload(js(R"({"side":"SELL"})"), kOrders, indexed, index);
  pushEventPayload(js(R"({"side":"SELL"})"), kOrders, plain);
  takeBoth();
  EXPECT_EQ(indexed, plain);
  EXPECT_EQ(index.queue(kOrders).reads, 2u);
}

// The ETHUSDT event fails the filter and is passed over, then the second one matches: "btc-usdt"
// equals "BTCUSDT" once case and dash are ignored, " buy " is trimmed, and "any" accepts every
// status. The cursor ends at 2, the number of the event taken.
TEST(RuntimeEventQueueTest, TakingSkipsFailingEventsAndMovesTheCursor) {
  Value state = Value::map();
  pushEventPayload(js(R"({"symbol":"ETHUSDT","side":"SELL"})"), kOrders, state);
  pushEventPayload(js(R"({"symbol":"btc-usdt","side":"BUY","status":"FILLED_MARKET"})"), kOrders, state);
  const Value inputs = js(R"({"symbol":"BTCUSDT","side":" buy ","status":"any"})");
  const EventFilter filter = [&](const Value& e) { return matchesOrderEventFilter(inputs, e); };
  EXPECT_TRUE(hasPendingQueuedEventForNode(filter, "n1", kOrders, state));
  EXPECT_FALSE(state.contains(keys::eventCursor(kOrders, "n1")));  // peeking moves nothing
  const auto taken = nextQueuedEventForNode(filter, "n1", kOrders, state);
  ASSERT_TRUE(taken);
  // The event is handed out without its "_seq", equal to the payload that was pushed.
  EXPECT_EQ(*taken, js(R"({"symbol":"btc-usdt","side":"BUY","status":"FILLED_MARKET"})"));
  EXPECT_EQ(state.value(keys::eventCursor(kOrders, "n1")), Value(2));
  EXPECT_FALSE(nextQueuedEventForNode(filter, "n1", kOrders, state));
  // A node whose filter nothing passes is moved past what it saw.
  const EventFilter none = [](const Value&) { return false; };
  EXPECT_FALSE(nextQueuedEventForNode(none, "n2", kOrders, state));
  EXPECT_EQ(state.value(keys::eventCursor(kOrders, "n2")), Value(2));
}

// Both filters agree on symbols, status and a stated side. They part in the last three rows, where
// the position filter derives the side from the quantity's sign: -2 is short, 0 is flat, and the
// text "3" with an empty side is long.
TEST(RuntimeEventQueueTest, Filters) {
  const struct {
    const char* inputs;
    const char* event;
    bool order;
    bool position;
  } cases[] = {
      {R"({"side":"*"})", R"({"side":"SELL"})", true, true},
      {R"({"side":"ALL","symbol":"any"})", R"({"side":"x","symbol":"ETHUSDT"})", true, true},
      {R"({"side":"buy"})", R"({"side":"BUY"})", true, true},
      {R"({"side":"buy"})", R"({"side":"SELL"})", false, false},
      {R"({"symbol":"eth-usdt-swap"})", R"({"symbol":"ETHUSDT"})", true, true},
      {R"({"symbol":"ETHUSDT"})", R"({"symbol":"BTCUSDT"})", false, false},
      {R"({"status":"filled_limit"})", R"({"status":"FILLED_LIMIT"})", true, true},
      {R"({"side":"short"})", R"({"qty":-2})", false, true},
      {R"({"side":"flat"})", R"({"qty":0})", false, true},
      {R"({"side":"long"})", R"({"side":"","qty":"3"})", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchesOrderEventFilter(js(c.inputs), js(c.event)), c.order) << c.inputs << " " << c.event;
    EXPECT_EQ(matchesPositionEventFilter(js(c.inputs), js(c.event)), c.position) << c.inputs << " " << c.event;
  }
}

// All four intents give an order event, but position events come from the filled or accepted ones,
// once per symbol. The cancelled ETHUSDT intent adds none, so BTCUSDT is first, and the last
// intent does not repeat it. Quantity and price come from the state's position keys, not from the
// intent: -0.5 reads as SHORT, and ETHUSDT without keys reads as zero and FLAT.
TEST(RuntimeEventQueueTest, MatchedIntentsQueueOrderAndPositionEvents) {
  Value state = js(R"({"position.BTCUSDT.qty":-0.5,"position.BTCUSDT.avgPrice":100.0})");
  std::vector<BlueprintRuntimeOrderIntent> intents(4);
  const char* statuses[] = {"CANCELLED", "FILLED_LIMIT", "LIVE_ACCEPTED", "FILLED_MARKET"};
  const char* symbols[] = {"ETHUSDT", "btc-usdt", "ETHUSDT", "BTCUSDT"};
  for (int i = 0; i < 4; ++i) {
    intents[i].intentId = QString::number(i);
    intents[i].status = statuses[i];
    intents[i].symbol = symbols[i];
    // Gives the record an extra to lose, so that its absence from the queued event means
    // something.
    intents[i].extra = js(R"({"plotRef":1})");
    intents[i].qty = 0.5 * i;
    intents[i].fillPrice = 100.0 + i;
    intents[i].fee = 0.01 * i;
    intents[i].reason = QStringLiteral("reason %1").arg(i);
  }
  appendOrderAndPositionEvents(77, intents, state);
  const Value orders = state.value(keys::eventQueueOrderUpdate);
  ASSERT_EQ(orders.size(), 4);
  EXPECT_FALSE(orders.at(0).contains("extra"));
  EXPECT_EQ(orders.at(0).value("timeMs"), Value(77));
  // Each is the intent's record without its extra, then the time and its
  // number, in that key order.
  for (int i = 0; i < 4; ++i) {
    Value want = intents[i].toJson();
    want.remove(QStringLiteral("extra"));
    want.insert(QStringLiteral("timeMs"), 77);
    want.insert(QStringLiteral("_seq"), i + 1);
    EXPECT_EQ(json::writeText(orders.at(i)), json::writeText(want)) << i;
  }
  EXPECT_EQ(state.value(keys::eventQueuePositionUpdate),
            js(R"([{"symbol":"BTCUSDT","qty":-0.5,"avgPrice":100.0,"side":"SHORT","timeMs":77,"_seq":1},
                   {"symbol":"ETHUSDT","qty":0.0,"avgPrice":0.0,"side":"FLAT","timeMs":77,"_seq":2}])"));
  // A step without intents leaves the queue as it was.
  appendOrderAndPositionEvents(78, {}, state);
  EXPECT_EQ(state.value(keys::eventQueueOrderUpdate).size(), 4);
}

// Each symbol's position keys are formed once: later steps of one run, with
// the symbols filling in another order and their positions moved, still
// read each symbol's own keys, and the events keep their key order with the
// number last.
TEST(RuntimeEventQueueTest, KeptIndexReadsEachSymbolsPositionAcrossSteps) {
  Value state = js(R"({"position.BTCUSDT.qty":1.0,"position.BTCUSDT.avgPrice":10.0,
                       "position.ETHUSDT.qty":-2.0,"position.ETHUSDT.avgPrice":20.0})");
  EventQueueIndex index;
  const auto filled = [](std::initializer_list<const char*> symbols) {
    std::vector<BlueprintRuntimeOrderIntent> intents;
    for (const char* symbol : symbols) {
      // The reference is good only until the next emplace_back, which may move the elements, so
      // the intent is filled in before the loop goes on.
      BlueprintRuntimeOrderIntent& intent = intents.emplace_back();
      intent.symbol = symbol;
      intent.status = QStringLiteral("FILLED_MARKET");
    }
    return intents;
  };
  appendOrderAndPositionEvents(1, filled({"BTCUSDT", "ETHUSDT"}), state, index);
  // The positions change between the steps, so an index that kept values along with the keys would
  // report the old quantities.
  state.insert(QStringLiteral("position.BTCUSDT.qty"), 0.0);
  state.insert(QStringLiteral("position.ETHUSDT.qty"), 3.0);
  state.insert(QStringLiteral("position.ETHUSDT.avgPrice"), 21.0);
  appendOrderAndPositionEvents(2, filled({"ETHUSDT", "SOLUSDT", "BTCUSDT"}), state, index);
  // A closed position keeps the price found in the state, so BTCUSDT ends with 0.0 at 10.0 and
  // FLAT. SOLUSDT, first seen in the second step and without keys, gets zeros.
  EXPECT_EQ(json::writeText(state.value(keys::eventQueuePositionUpdate)),
            QStringLiteral(R"([{"symbol":"BTCUSDT","qty":1.0,"avgPrice":10.0,"side":"LONG","timeMs":1,"_seq":1},)"
                           R"({"symbol":"ETHUSDT","qty":-2.0,"avgPrice":20.0,"side":"SHORT","timeMs":1,"_seq":2},)"
                           R"({"symbol":"ETHUSDT","qty":3.0,"avgPrice":21.0,"side":"LONG","timeMs":2,"_seq":3},)"
                           R"({"symbol":"SOLUSDT","qty":0.0,"avgPrice":0.0,"side":"FLAT","timeMs":2,"_seq":4},)"
                           R"({"symbol":"BTCUSDT","qty":0.0,"avgPrice":10.0,"side":"FLAT","timeMs":2,"_seq":5}])"));
}

TEST(RuntimeLivePositionTest, SignedQuantityFromTheRow) {
  const struct {
    const char* row;
    double want;
  } cases[] = {
      {R"({"positionAmt":-0.5})", -0.5},       {R"({"size":2,"side":"sell"})", -2.0},
      {R"({"qty":"3","side":"Long"})", 3.0},   {R"({"contracts":4,"positionSide":"SHORT"})", -4.0},
      {R"({"size":1,"side":"flat"})", 0.0},    {R"({"size":0.00000001})", 0.0},
      {R"({"size":"x","qty":5})", 5.0},        {R"({})", 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(signedLivePositionQty(js(c.row)), c.want) << c.row;
}

// The row's "BTC-USDT" is matched to the run's "BTCUSDT". Its average price of "0" is not taken as
// a price, so the event reports the entry price of 30000. Finding an open position also records
// its opening time and removes the close-without-position mark.
TEST(RuntimeLivePositionTest, MirrorQueuesOnlyChangedPositions) {
  Value state = js(R"({"context.symbol":"BTCUSDT","live.closeNoPosition.BTCUSDT":true})");
  const Value account = js(R"({"position":{"symbol":"BTC-USDT","positionAmt":-0.5,"avgPrice":"0","entryPrice":30000}})");
  appendLivePositionSnapshotEvent(account, 1000, state);
  appendLivePositionSnapshotEvent(account, 1000, state);  // the same step again
  EXPECT_EQ(state.value(keys::eventQueuePositionUpdate),
            js(R"([{"symbol":"BTCUSDT","qty":-0.5,"side":"short","entryPrice":30000.0,"unrealizedPnl":0.0,
                    "timeMs":1000,"_seq":1}])"));
  EXPECT_EQ(state.value(keys::positionOpenTimeMs("BTCUSDT")), Value(1000));
  EXPECT_FALSE(state.contains(keys::liveCloseNoPosition("BTCUSDT")));
  // The position is the same but the time is new, and that is enough for a second event. The
  // repeat at time 1000 added none.
  appendLivePositionSnapshotEvent(account, 2000, state);
  EXPECT_EQ(state.value(keys::eventQueuePositionUpdate).size(), 2);
  EXPECT_EQ(state.value(keys::positionOpenTimeMs("BTCUSDT")), Value(1000));  // still the same position
  // Another symbol's row is not this run's position.
  appendLivePositionSnapshotEvent(js(R"({"position":{"symbol":"ETHUSDT","size":1}})"), 3000, state);
  EXPECT_EQ(state.value(keys::eventQueuePositionUpdate).size(), 2);
}

}  // namespace
}  // namespace kw::runtime
