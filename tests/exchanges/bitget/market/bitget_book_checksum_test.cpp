// Bitget's book checksums over the exchange's own texts, by the examples of
// its Depth Channel page (spot and futures).
#include "exchanges/bitget/market/bitget_book_checksum.h"

#include "exchanges/bitget/market/bitget_market_frames.h"
#include "foundation/json_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <vector>

namespace kw::market_frames {
namespace {

// The CRC32 of the joined texts, as Bitget's signed "checksum" gives it.
qint64 checksumOf(const QByteArray& joined) {
  return qint32(crc32(0L, reinterpret_cast<const Bytef*>(joined.constData()), uInt(joined.size())));
}

// One "books" push: its levels as JSON, and the joined texts of the book
// the exchange has after it, which its checksum is of (none: 0).
struct Push {
  bool snapshot;
  const char* bids;
  const char* asks;
  const char* joined;
  // What the push reads as: none (a snapshot, or not judged), the seq of
  // the push it follows on from, or 0 for a gap.
  std::optional<qint64> previous;
};

DepthPayload read(BitgetBookChecksum& books, const Push& push, qint64 seq) {
  const QByteArray checksum = push.joined ? QByteArray::number(checksumOf(push.joined)) : QByteArray("0");
  const QByteArray text =
      QByteArray(R"({"action":")") + (push.snapshot ? "snapshot" : "update") +
      R"(","arg":{"instType":"USDT-FUTURES","channel":"books","instId":"BTCUSDT"},"data":[{"asks":)" + push.asks +
      R"(,"bids":)" + push.bids + R"(,"checksum":)" + checksum + R"(,"seq":)" + QByteArray::number(seq) +
      R"(,"ts":"1695710946294"}],"ts":1695710946294})";
  const json::ParseResult parsed = json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text.constData();
  std::optional<DepthPayload> depth = parseBitgetDepth(parsed.value, QStringLiteral("Futures"));
  EXPECT_TRUE(depth.has_value()) << text.constData();
  if (!depth) return {};
  books.check(parsed.value, *depth);
  return *depth;
}

struct Case {
  const char* name;
  std::vector<Push> pushes;
};

// The seq of push i is 100 + i.
TEST(BitgetBookChecksumTest, JudgesEachUpdateByTheBookItLeadsTo) {
  const Case cases[] = {
      {"the page's first example, then updates in other texts, removing and inserting",
       {{true, R"([["43231.1","4"],["43231","6"]])", R"([["43232.8","9"],["43232.9","8"]])",
         "43231.1:4:43232.8:9:43231:6:43232.9:8", std::nullopt},
        {false, R"([["43231","6.50"]])", "[]", "43231.1:4:43232.8:9:43231:6.50:43232.9:8", 100},
        {false, R"([["43231.05","1"]])", R"([["43232.8","0.000"]])", "43231.1:4:43232.9:8:43231.05:1:43231:6.50",
         101}}},
      {"the page's second example: the longer side goes on alone",
       {{true, R"([["3366.1","7"]])", R"([["3366.8","9"],["3368","8"],["3372","8"]])",
         "3366.1:7:3366.8:9:3368:8:3372:8", std::nullopt},
        {false, R"([["3366","1"]])", "[]", "3366.1:7:3366.8:9:3366:1:3368:8:3372:8", 100}}},
      {"a mismatch is a gap, and so is every update up to the next snapshot",
       {{true, R"([["10","1"]])", R"([["11","1"]])", "10:1:11:1", std::nullopt},
        {false, R"([["9","2"]])", "[]", "10:1:11:1:9:3", 0},
        {false, R"([["9","3"]])", "[]", "10:1:11:1:9:3", 0},
        {true, R"([["10","1"],["9","3"]])", R"([["11","1"]])", "10:1:11:1:9:3", std::nullopt},
        {false, R"([["8","1"]])", "[]", "10:1:11:1:9:3:8:1", 103}}},
      {"a checksum of 0 says nothing; the update after it is judged",
       {{true, R"([["10","1"]])", R"([["11","1"]])", "10:1:11:1", std::nullopt},
        {false, R"([["9","2"]])", "[]", nullptr, 100},
        {false, R"([["9","3"]])", "[]", "10:1:11:1:9:3", 101}}},
      {"a snapshot that fails its own checksum leaves the book unjudged",
       {{true, R"([["10","1"]])", R"([["11","1"]])", "10:1:11:2", std::nullopt},
        {false, R"([["9","2"]])", "[]", "10:1:11:2:9:2", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitgetBookChecksum books;
    for (size_t i = 0; i < c.pushes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(read(books, c.pushes[i], 100 + qint64(i)).previousUpdateId, c.pushes[i].previous);
    }
  }
}

TEST(BitgetBookChecksumTest, JoinsTheBest25LevelsOfEachSide) {
  // Bids 30 down to 1 and asks 101 up to 130, one of each price.
  QByteArray bids = "[", asks = "[";
  for (int i = 0; i < 30; ++i) {
    bids += (i ? ",[\"" : "[\"") + QByteArray::number(30 - i) + "\",\"1\"]";
    asks += (i ? ",[\"" : "[\"") + QByteArray::number(101 + i) + "\",\"1\"]";
  }
  bids += "]";
  asks += "]";
  // The 25 best levels of each side, the bids from `best` down.
  const auto joined = [](int best) {
    QByteArray out;
    for (int i = 0; i < 25; ++i) {
      out += (i ? ":" : "") + QByteArray::number(best - i) + ":1:" + QByteArray::number(101 + i) + ":1";
    }
    return out;
  };
  const QByteArray whole = joined(30), afterRemoval = joined(29);
  BitgetBookChecksum books;
  read(books, {true, bids.constData(), asks.constData(), whole.constData(), std::nullopt}, 100);
  // Removing the best bid brings the 26th into the 25.
  EXPECT_EQ(read(books, {false, R"([["30","0"]])", "[]", afterRemoval.constData(), 100}, 101).previousUpdateId, 100);
}

}  // namespace
}  // namespace kw::market_frames
