// A depth window's book over the hub, fed book frames in the forms each
// exchange's documentation shows, with and without one update missing.
#include "pages/window/depth/depth_controller.h"

#include "foundation/json_writer.h"
#include "services/market_data/market_hub_test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <optional>

namespace kw {
namespace {

using test::FakeExchange;
using test::FrameFormat;
using Levels = std::vector<DepthLevelModel>;

// An exchange whose book road the test counts: the REST book it answers,
// and the channel subscribed and unsubscribed.
class BookExchange : public FakeExchange {
 public:
  using FakeExchange::FakeExchange;

  QCoro::Task<std::optional<DepthBookModel>> getDepth(QString, QString, QString) override {
    ++restBooks;
    DepthBookModel answer = restBook;
    co_return answer;
  }
  QCoro::Task<void> depthSubscribe(QString, QString, QString) override {
    ++subscribes;
    co_return;
  }
  QCoro::Task<void> depthUnsubscribe(QString, QString, QString) override {
    ++unsubscribes;
    co_return;
  }

  DepthBookModel restBook;
  int restBooks = 0;
  int subscribes = 0;
  int unsubscribes = 0;
};

// The book after the nth update: 90 x 5 | 110 x 5 and then one more bid,
// 90 + k x k, with each update k.
Levels bidsAfter(int n) {
  Levels bids;
  for (int k = n; k >= 1; --k) bids.push_back({90.0 + k, double(k)});
  bids.push_back({90, 5});
  return bids;
}
const Levels kAsks{{110, 5}};

Value id(qint64 value) { return Value(value); }

// Levels as a list of ["price", "size", ...tail] texts.
ValueList textLevels(const Levels& levels, bool okxTail = false) {
  ValueList out;
  for (const DepthLevelModel& level : levels) {
    ValueList row{Value(QString::number(level.price)), Value(QString::number(level.qty))};
    if (okxTail) {
      row.push_back(Value(QStringLiteral("0")));
      row.push_back(Value(QStringLiteral("1")));
    }
    out.push_back(Value(std::move(row)));
  }
  return out;
}
// The whole book after update n (a snapshot), or update n alone.
Levels bidsOf(int n, bool whole) { return whole ? bidsAfter(n) : Levels{{90.0 + n, double(n)}}; }

// Binance USDⓈ-M "depthUpdate" (U, u, pu); the stream sends no book, the
// REST snapshot has lastUpdateId 1000.
WebSocketFrame binanceFrame(int n, bool) {
  const qint64 last = 1000 + 10 * n;
  return json::writeText(Value::object({{"e", "depthUpdate"}, {"E", id(1571889248277 + n)}, {"T", id(1571889248276 + n)},
                                        {"s", "BTCUSDT"}, {"U", id(last - 9)}, {"u", id(last)}, {"pu", id(last - 10)},
                                        {"b", textLevels(bidsOf(n, false))}, {"a", Value::list()}}));
}

// OKX "books": seqId and the prevSeqId it follows on from (-1 on the
// snapshot); the ids jump by more than one.
WebSocketFrame okxFrame(int n, bool whole) {
  const bool snapshot = n == 0 || whole;
  const qint64 seqId = 123456 + 7 * n;
  return json::writeText(Value::object(
      {{"arg", Value::object({{"channel", "books"}, {"instId", "BTC-USDT-SWAP"}})},
       {"action", snapshot ? "snapshot" : "update"},
       {"data", Value(ValueList{Value::object({{"asks", textLevels(snapshot ? kAsks : Levels{}, true)},
                                               {"bids", textLevels(bidsOf(n, snapshot), true)},
                                               {"ts", QString::number(1597026383085 + n)},
                                               {"checksum", 0},
                                               {"prevSeqId", id(snapshot ? -1 : seqId - 7)},
                                               {"seqId", id(seqId)}})})}}));
}

// Bybit "orderbook.50": update id u, each delta the one after the last.
WebSocketFrame bybitFrame(int n, bool whole) {
  const bool snapshot = n == 0 || whole;
  return json::writeText(Value::object(
      {{"topic", "orderbook.50.BTCUSDT"}, {"type", snapshot ? "snapshot" : "delta"}, {"ts", id(1672304484978 + n)},
       {"data", Value::object({{"s", "BTCUSDT"}, {"b", textLevels(bidsOf(n, snapshot))},
                               {"a", textLevels(snapshot ? kAsks : Levels{})}, {"u", id(18521288 + n)},
                               {"seq", id(7961638724 + 3 * n)}})},
       {"cts", id(1672304484976 + n)}}));
}

// Bitget's checksum of a book: its best 25 levels a side as
// "bid1price:bid1amount:ask1price:ask1amount:bid2...", the longer side going
// on alone, in the texts pushed, as a signed 32-bit CRC32.
qint64 bitgetChecksum(const Levels& bids, const Levels& asks) {
  QStringList texts;
  const auto add = [&texts](const DepthLevelModel& level) {
    texts << QString::number(level.price) << QString::number(level.qty);
  };
  for (size_t i = 0; i < 25; ++i) {
    if (i < bids.size()) add(bids[i]);
    if (i < asks.size()) add(asks[i]);
  }
  const QByteArray joined = texts.join(u':').toLatin1();
  return qint32(crc32(0L, reinterpret_cast<const Bytef*>(joined.constData()), uInt(joined.size())));
}

// Bitget v2 "books": seq orders the pushes; "checksum" is over the book
// after the push (the exchange's: the book after update n), which a frame
// with `strayBid` does not lead to.
WebSocketFrame bitgetBookFrame(int n, bool whole, std::optional<DepthLevelModel> strayBid = std::nullopt) {
  const bool snapshot = n == 0 || whole;
  Levels bids = bidsOf(n, snapshot);
  if (strayBid) bids.insert(bids.begin(), *strayBid);
  return json::writeText(Value::object(
      {{"action", snapshot ? "snapshot" : "update"},
       {"arg", Value::object({{"instType", "USDT-FUTURES"}, {"channel", "books"}, {"instId", "BTCUSDT"}})},
       {"data", Value(ValueList{Value::object({{"asks", textLevels(snapshot ? kAsks : Levels{})},
                                               {"bids", textLevels(bids)},
                                               {"checksum", id(bitgetChecksum(bidsAfter(n), kAsks))},
                                               {"seq", id(123 + n)},
                                               {"ts", QString::number(1695710946294 + n)}})})},
       {"ts", id(1695710946294 + n)}}));
}
WebSocketFrame bitgetFrame(int n, bool whole) { return bitgetBookFrame(n, whole); }

// HTX "depth.step0", gzip as HTX sends it: every push the whole book.
WebSocketFrame htxFrame(int n, bool) {
  ValueList bids;
  for (const DepthLevelModel& level : bidsAfter(n)) bids.push_back(Value(ValueList{level.price, level.qty}));
  const Value tick = Value::object({{"mrid", id(131596447 + n)}, {"id", id(1603707576 + n)}, {"bids", Value(std::move(bids))},
                                    {"asks", Value(ValueList{Value(ValueList{110.0, 5.0})})},
                                    {"ts", id(1603707576467 + n)}, {"version", id(1603707576 + n)},
                                    {"ch", "market.BTC-USDT.depth.step0"}});
  return kw::gzip(json::write(
      Value::object({{"ch", "market.BTC-USDT.depth.step0"}, {"ts", id(1603707576468 + n)}, {"tick", tick}})));
}

struct Venue {
  const char* name;
  FrameFormat format;
  // Update n, or with `whole` the book after it as a snapshot.
  std::function<WebSocketFrame(int n, bool whole)> frame;
  // The stream opens with a book of its own (else the REST book is it).
  bool streamBook;
  // Each push is the whole book: no update can go missing.
  bool wholeBooks = false;
};

// Bitget's seq only orders the pushes: its checksum tells a missing one.
const Venue kVenues[] = {
    {"Binance", FrameFormat::binance, binanceFrame, false},
    {"OKX", FrameFormat::okx, okxFrame, true},
    {"ByBit", FrameFormat::binance, bybitFrame, true},
    {"Bitget", FrameFormat::binance, bitgetFrame, true},
    {"HTX", FrameFormat::htx, htxFrame, true, true},
};
const Venue& kBitget = kVenues[3];

class DepthBookContinuityTest : public test::MarketHubTest {
 protected:
  void TearDown() override {
    if (controller) controller->onClose();
    controller.reset();
    MarketHubTest::TearDown();
  }

  BookExchange& open(const Venue& venue) {
    auto exchange = std::make_unique<BookExchange>(QString::fromLatin1(venue.name), venue.format);
    BookExchange& ex = *exchange;
    exchanges[venue.name] = std::move(exchange);
    ex.restBook.symbol = QStringLiteral("BTCUSDT");
    ex.restBook.lastUpdateId = 1000;
    ex.restBook.bids = bidsAfter(0);
    ex.restBook.asks = kAsks;
    if (!venue.streamBook) ex.restBook.sequence = DepthUpdateSequence::binance;
    select(QString::fromLatin1(venue.name), QStringLiteral("Futures"));
    controller = std::make_unique<DepthController>();
    controller->setOrderData(QStringLiteral("USDT"), QStringLiteral("BTCUSDT"), QStringLiteral("Futures"));
    controller->onInit();
    settle();
    return ex;
  }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::processEvents();
      turn();
    }
  }
  void push(const Venue& venue, int n, bool whole = false) { pushFrame(venue, venue.frame(n, whole)); }
  void pushFrame(const Venue& venue, const WebSocketFrame& frame) {
    FakeExchange& ex = exchange(venue.name);
    if (!ex.futuresKline() || ex.futuresKline()->listenerCount() == 0) {
      test::launch(hub->switchMarketModeWs());
      settle();
    }
    ASSERT_TRUE(ex.futuresKline() && ex.futuresKline()->listenerCount() > 0) << "the hub listens to " << venue.name;
    ex.futuresKline()->add(frame);
    settle();
  }
  // Both coalescing steps, the hub's and the window's.
  void coalesce() {
    advance(DepthController::kFlushDelayMs);
    settle();
    advance(DepthController::kFlushDelayMs);
    settle();
  }
  // Fresh books asked for after the first: REST books and subscriptions.
  static int freshBooks(const BookExchange& ex) { return ex.restBooks - 1 + ex.subscribes - 1; }
  const DepthBookModel& book() const { return *controller->depthBook().current(); }

  std::unique_ptr<DepthController> controller;
};

TEST_F(DepthBookContinuityTest, OneUpdateMissingTakesAFreshBookNoneMissingNever) {
  enum class Run { everyUpdate, oneMissing, oneMissingInOneBatch };
  for (const Venue& venue : kVenues) {
    for (const Run run : {Run::everyUpdate, Run::oneMissing, Run::oneMissingInOneBatch}) {
      SCOPED_TRACE(std::string(venue.name) + " run " + std::to_string(int(run)));
      if (controller) controller->onClose();
      controller.reset();
      BookExchange& ex = open(venue);
      if (venue.streamBook) push(venue, 0);
      coalesce();
      ASSERT_TRUE(controller->depthBook().current());
      ASSERT_EQ(book().bids, bidsAfter(0));
      ASSERT_EQ(ex.restBooks, 1);
      ASSERT_EQ(ex.subscribes, 1);
      // Binance's book moves on meanwhile: the one a gap asks for holds all.
      if (!venue.streamBook) {
        ex.restBook.lastUpdateId = 1040;
        ex.restBook.bids = bidsAfter(4);
      }

      for (int n = 1; n <= 4; ++n) {
        if (n == 2 && run != Run::everyUpdate) continue;
        push(venue, n);
        if (run != Run::oneMissingInOneBatch) coalesce();
      }
      coalesce();
      const bool gap = run != Run::everyUpdate && !venue.wholeBooks;
      if (!gap) {
        EXPECT_EQ(freshBooks(ex), 0);
        EXPECT_EQ(controller->resyncCount(), 0);
        EXPECT_EQ(book().bids, bidsAfter(4));
        EXPECT_EQ(book().asks, kAsks);
        continue;
      }
      EXPECT_EQ(controller->resyncCount(), 1);
      EXPECT_EQ(freshBooks(ex), 1) << "REST " << ex.restBooks << ", subscribed " << ex.subscribes;
      if (venue.streamBook) {
        // Subscribed again: the exchange opens the channel with its book.
        EXPECT_EQ(ex.unsubscribes, 1);
        EXPECT_EQ(ex.restBooks, 1);
        push(venue, 4, true);
      } else {
        EXPECT_EQ(ex.restBooks, 2);
      }
      coalesce();
      EXPECT_EQ(book().bids, bidsAfter(4)) << "the fresh book";
      EXPECT_EQ(book().asks, kAsks);
      // Updates go on from the fresh book.
      push(venue, 5);
      coalesce();
      EXPECT_EQ(book().bids, bidsAfter(5));
      EXPECT_EQ(controller->resyncCount(), 1);
    }
  }
}

const DepthLevelModel kStrayBid{99, 9};

// Bitget's pushes in turn: update n (a snapshot with `whole`), with a bid
// the exchange's book does not have where `stray`.
struct BitgetPush {
  int n;
  bool whole = false;
  bool stray = false;
};
struct BitgetChecksumCase {
  const char* name;
  std::vector<BitgetPush> pushes;
  int freshBooks;
  Levels bids;
};

TEST_F(DepthBookContinuityTest, BitgetChecksumTakesAFreshBookOnAMismatchOnly) {
  const BitgetChecksumCase cases[] = {
      {"every checksum matches", {{0, true}, {1}, {2}, {3}}, 0, bidsAfter(3)},
      // The snapshot drops the stray bid: the update after it is judged on
      // the snapshot's texts alone.
      {"a mismatch takes a fresh book, which starts the texts anew",
       {{0, true}, {1}, {2, false, true}, {3}, {3, true}, {4}},
       1,
       bidsAfter(4)},
      {"a book whose snapshot does not match is not judged",
       {{0, true, true}, {1}, {2}},
       0,
       [] {
         Levels bids = bidsAfter(2);
         bids.insert(bids.begin(), kStrayBid);
         return bids;
       }()},
  };
  for (const BitgetChecksumCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (controller) controller->onClose();
    controller.reset();
    BookExchange& ex = open(kBitget);
    for (const BitgetPush& p : c.pushes) {
      pushFrame(kBitget, bitgetBookFrame(p.n, p.whole, p.stray ? std::optional(kStrayBid) : std::nullopt));
      coalesce();
    }
    EXPECT_EQ(freshBooks(ex), c.freshBooks) << "REST " << ex.restBooks << ", subscribed " << ex.subscribes;
    EXPECT_EQ(controller->resyncCount(), c.freshBooks);
    EXPECT_EQ(ex.restBooks, 1);
    EXPECT_EQ(book().bids, c.bids);
  }
}

}  // namespace
}  // namespace kw
