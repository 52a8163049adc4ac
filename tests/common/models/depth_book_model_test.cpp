#include "common/models/depth_book_model.h"

#include "common/models/symbol_model.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/number_format.h"

#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

namespace kw {
namespace {

DepthBookModel book(const QString& symbol, std::optional<qint64> id, std::vector<DepthLevelModel> bids,
                    std::vector<DepthLevelModel> asks = {},
                    DepthUpdateSequence sequence = DepthUpdateSequence::unknown) {
  DepthBookModel b;
  b.symbol = symbol;
  b.lastUpdateId = id;
  b.bids = std::move(bids);
  b.asks = std::move(asks);
  b.sequence = sequence;
  return b;
}

DepthPayload delta(const QString& symbol, qint64 id, std::vector<DepthLevel> bids, std::vector<DepthLevel> asks = {},
                   DepthUpdateSequence sequence = DepthUpdateSequence::unknown) {
  DepthPayload d;
  d.symbol = symbol;
  d.updateId = id;
  d.bids = std::move(bids);
  d.asks = std::move(asks);
  d.sequence = sequence;
  return d;
}

TEST(DepthLevelModelTest, FromAny) {
  EXPECT_EQ(DepthLevelModel::fromAny(Value(ValueList{"100.5", "2"})), (DepthLevelModel{100.5, 2}));
  EXPECT_EQ(DepthLevelModel::fromAny(Value(ValueList{100, 2.5, "extra"})), (DepthLevelModel{100, 2.5}));
  EXPECT_EQ(DepthLevelModel::fromAny(Value(ValueList{"abc", Value()})), (DepthLevelModel{0, 0}));
  EXPECT_EQ(DepthLevelModel::fromAny(Value::object({{"p", "3"}, {"q", 4}})), (DepthLevelModel{3, 4}));
  EXPECT_EQ(DepthLevelModel::fromAny(Value::object({{"price", 5}, {"p", 6}, {"qty", "7"}})), (DepthLevelModel{5, 7}));
  EXPECT_EQ(DepthLevelModel::fromAny(DepthLevel{1, 2}), (DepthLevelModel{1, 2}));

  const std::pair<Value, QString> invalid[] = {
      {Value(ValueList{"1"}), "Invalid depth level: [\"1\"]"},
      {Value(5), "Invalid depth level: 5"},
      {Value("1,2"), "Invalid depth level: 1,2"},
  };
  for (const auto& [value, message] : invalid) {
    try {
      DepthLevelModel::fromAny(value);
      ADD_FAILURE() << "accepted " << value.debugString().toStdString();
    } catch (const Error& e) {
      EXPECT_EQ(e.text(), message);
    }
  }
}

TEST(DepthBookModelTest, FromJsonReadsTheUpdateIdKey) {
  const Value map = Value::object({{"bids", Value(ValueList{Value(ValueList{"1", "2"})})}, {"ts", "1700000000123"}});
  const DepthBookModel b = DepthBookModel::fromJson(map, "BTCUSDT", "ts");
  EXPECT_EQ(b.symbol, "BTCUSDT");
  EXPECT_EQ(b.lastUpdateId, 1700000000123);
  EXPECT_EQ(b.bids, (std::vector<DepthLevelModel>{{1, 2}}));
  EXPECT_TRUE(b.asks.empty());

  EXPECT_EQ(DepthBookModel::fromJson(Value::object({{"ts", "12.5"}}), "X", "ts").lastUpdateId, std::nullopt);
  EXPECT_EQ(DepthBookModel::fromJson(Value::object({{"u", 99.9}}), "X", "u").lastUpdateId, 99);
  EXPECT_EQ(DepthBookModel::fromJson(Value::object({{"u", true}}), "X", "u").lastUpdateId, std::nullopt);
  EXPECT_EQ(DepthBookModel::fromJson(Value::object({{"symbol", "ETHUSDT"}}), "X", "u").symbol, "ETHUSDT");
}

TEST(DepthBookModelTest, FromBinanceResponse) {
  const QString text = R"({"lastUpdateId":1027024,"bids":[["4.00000000","431.00000000"]],"asks":[["4.00000200","12.00000000"]]})";
  const DepthBookModel b = depthBookFromBinanceResponse(Value(text), "BNBBTC");
  EXPECT_EQ(b.symbol, "BNBBTC");
  EXPECT_EQ(b.lastUpdateId, 1027024);
  EXPECT_EQ(b.sequence, DepthUpdateSequence::binance);
  EXPECT_EQ(b.asks, (std::vector<DepthLevelModel>{{4.000002, 12}}));
  EXPECT_EQ(depthBookFromBinanceResponse(Value::object({{"lastUpdateId", 5}}), "X").lastUpdateId, 5);
  EXPECT_THROW(depthBookFromBinanceResponse(Value("[1,2]"), "X"), Error);
  EXPECT_THROW(depthBookFromBinanceResponse(Value("{broken"), "X"), Error);
  try {
    depthBookFromBinanceResponse(Value(42), "X");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), "Unsupported response type: int");
  }
}

TEST(DepthBookModelTest, NormalizedSortedOrdersCopiesAndKeepsEqualPrices) {
  const DepthBookModel source = book("X", 1, {{1, 1}, {3, 1}, {2, 1}, {3, 2}}, {{5, 1}, {4, 1}});
  const DepthBookModel sorted = source.normalizedSorted();
  EXPECT_EQ(sorted.bids, (std::vector<DepthLevelModel>{{3, 1}, {3, 2}, {2, 1}, {1, 1}}));
  EXPECT_EQ(sorted.asks, (std::vector<DepthLevelModel>{{4, 1}, {5, 1}}));
  EXPECT_EQ(source.bids.front(), (DepthLevelModel{1, 1}));
}

TEST(DepthBookModelTest, ToJsonAlwaysCarriesLastUpdateId) {
  EXPECT_EQ(json::writeText(book("BTCUSDT", std::nullopt, {{1.5, 2}}).toJson()),
            R"({"symbol":"BTCUSDT","lastUpdateId":null,"bids":[{"price":1.5,"qty":2.0}],"asks":[]})");
}

TEST(DepthBookDeltaTest, LevelsShareAKeyAtEightDecimals) {
  const DepthBookModel b = book("BTCUSDT", 1, {{100.1, 1}, {99, 1}});
  const DepthBookModel removed = b.applyDelta(delta("BTCUSDT", 2, {{100.10000000, 0}}));
  EXPECT_EQ(removed.bids, (std::vector<DepthLevelModel>{{99, 1}}));
  const DepthBookModel replaced = b.applyDelta(delta("BTCUSDT", 2, {{100.1000000049, 2}}));
  EXPECT_EQ(replaced.bids, (std::vector<DepthLevelModel>{{100.1, 2}, {99, 1}}));
  EXPECT_EQ(replaced.lastUpdateId, 2);
  const DepthBookModel negative = b.applyDelta(delta("BTCUSDT", 2, {{99, -1}}, {{101, 3}, {102, 1}}));
  EXPECT_EQ(negative.bids, (std::vector<DepthLevelModel>{{100.1, 1}}));
  EXPECT_EQ(negative.asks, (std::vector<DepthLevelModel>{{101, 3}, {102, 1}}));
}

// A level's price after a merge is its eight-decimal text read back, for
// every kind of price: halfway cases round away from zero, -0 keeps its
// own key, and prices too large for whole steps still merge on that text.
TEST(DepthBookDeltaTest, MergedPricesAreTheirEightDecimalTextReadBack) {
  const auto readBack = [](double price) { return num::tryParseDouble(num::toStringAsFixed(price, 8)).value_or(0.0); };
  struct Case {
    const char* name;
    double price;
    double sameKey;  // another price with the same text, merged into it
  };
  const Case cases[] = {
      {"whole", 65000.5, 65000.500000001},
      {"past eight decimals", 100.123456789, 100.1234567851},
      {"halfway rounds away from zero", 1.0 / 512, 0.00195313},
      {"halfway below zero", -1.0 / 512, -0.00195313},
      {"near a half step", 0.000000005, 0.0000000050000001},
      {"tiny", 1e-300, 0.0},
      {"negative zero", -0.0, -1e-12},
      {"largest whole steps", 90'000'000.12345678, 90'000'000.123456781},
      {"past whole steps", 1e15 + 0.5, 1e15 + 0.5},
  };
  for (const Case& c : cases) {
    const DepthBookModel b = book("X", 1, {{c.price, 1}}).applyDelta(delta("X", 2, {{c.sameKey, 2}}));
    ASSERT_EQ(b.bids.size(), 1u) << c.name;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(b.bids[0].price), std::bit_cast<std::uint64_t>(readBack(c.price))) << c.name;
    EXPECT_EQ(b.bids[0].qty, 2) << c.name;
  }
  // 0 and -0 are two texts, so two levels.
  EXPECT_EQ(book("X", 1, {{0.0, 1}}).applyDelta(delta("X", 2, {{-0.0, 2}})).bids.size(), 2u);
  // One price without whole steps on a side: the side still merges on text.
  const DepthBookModel mixed =
      book("X", 1, {{1e15, 1}, {2.5, 1}}).applyDelta(delta("X", 2, {{2.500000001, 3}, {1e15, 0}}));
  EXPECT_EQ(mixed.bids, (std::vector<DepthLevelModel>{{2.5, 3}}));
}

TEST(DepthBookDeltaTest, ASnapshotReplacesEveryLevel) {
  const DepthBookModel b = book("BTCUSDT", 1, {{100, 1}, {99, 2}}, {{101, 1}});
  DepthPayload full = delta("BTCUSDT", 5, {{98, 3}}, {{102, 4}});
  full.snapshot = true;
  const DepthBookModel replaced = b.applyDelta(full);
  EXPECT_EQ(replaced.bids, (std::vector<DepthLevelModel>{{98, 3}}));
  EXPECT_EQ(replaced.asks, (std::vector<DepthLevelModel>{{102, 4}}));
  EXPECT_EQ(replaced.lastUpdateId, 5);
}

TEST(DepthBookDeltaTest, KeepsTheBest300LevelsPerSide) {
  std::vector<DepthLevel> bids, asks;
  for (int i = 1; i <= 350; ++i) {
    bids.push_back({static_cast<double>(i), 1});
    asks.push_back({static_cast<double>(1000 + i), 1});
  }
  const DepthBookModel b = book("X", 1, {}).applyDelta(delta("X", 2, bids, asks));
  ASSERT_EQ(b.bids.size(), 300u);
  EXPECT_EQ(b.bids.front().price, 350);
  EXPECT_EQ(b.bids.back().price, 51);
  ASSERT_EQ(b.asks.size(), 300u);
  EXPECT_EQ(b.asks.front().price, 1001);
  EXPECT_EQ(b.asks.back().price, 1300);
}

TEST(DepthBookDeltaTest, SymbolsCompareWithoutCase) {
  const DepthBookModel btc = book("BTCUSDT", 1, {{1, 1}});
  EXPECT_EQ(btc.applyDelta(delta("btcusdt", 2, {{2, 1}})).bids.size(), 2u);
  const DepthBookModel eth = book("ETHUSDT", 1, {{1, 1}});
  EXPECT_EQ(eth.applyDelta(delta("btcusdt", 2, {{2, 1}})), eth);
  EXPECT_EQ(book("", 1, {}).applyDelta(delta("btcusdt", 2, {})).symbol, "btcusdt");
  EXPECT_EQ(btc.applyDelta(delta("", 2, {})).symbol, "BTCUSDT");
}

// An older update within one numbering is dropped; ids of unknown or
// different numberings are applied in arrival order.
TEST(DepthBookDeltaTest, OlderUpdatesOfOneSequenceAreDropped) {
  using S = DepthUpdateSequence;
  struct Case {
    S bookSequence;
    std::optional<qint64> bookId;
    S deltaSequence;
    qint64 deltaId;
    bool applied;
  };
  const Case cases[] = {
      {S::binance, 100, S::binance, 99, false},
      {S::bybit, 100, S::bybit, 99, false},
      {S::okx, 1700000000200, S::okx, 1700000000100, false},
      {S::bitget, 1700000000200, S::bitget, 1700000000100, false},
      // The book's own id is in it already.
      {S::binance, 100, S::binance, 100, false},
      {S::binance, 100, S::binance, 101, true},
      {S::unknown, 100, S::unknown, 99, true},
      {S::binance, 100, S::unknown, 99, true},
      // HTX books carry a timestamp, its updates a version number.
      {S::htxTimestamp, 1700000000000, S::htxVersion, 5, true},
      {S::htxVersion, 6, S::htxVersion, 5, false},
      {S::binance, 0, S::binance, 5, true},
      {S::binance, std::nullopt, S::binance, 5, true},
      {S::binance, 100, S::binance, 0, true},
  };
  for (const auto& c : cases) {
    const DepthBookModel b = book("X", c.bookId, {{1, 1}}, {}, c.bookSequence);
    const DepthBookModel next = b.applyDelta(delta("X", c.deltaId, {{2, 1}}, {}, c.deltaSequence));
    EXPECT_EQ(next.bids.size() == 2, c.applied) << static_cast<int>(c.bookSequence) << " " << c.deltaId;
    if (c.applied) {
      EXPECT_EQ(next.lastUpdateId, c.deltaId);
      EXPECT_EQ(next.sequence, c.deltaSequence);
    } else {
      EXPECT_EQ(next, b);
    }
  }
}

// Each exchange's own continuity rule, the cases its documentation names.
TEST(DepthContinuityTest, EachNumberingByItsExchangesRule) {
  using S = DepthUpdateSequence;
  using C = DepthContinuity;
  struct Case {
    const char* what;
    S sequence;
    qint64 bookId;
    qint64 id;
    std::optional<qint64> previous;
    bool snapshot;
    C expected;
  };
  const Case cases[] = {
      {"Binance: the first update after the snapshot straddles it", S::binance, 100, 104, 95, false, C::follows},
      {"Binance: the next one", S::binance, 104, 108, 104, false, C::follows},
      {"Binance: the first id past the book's + 1", S::binance, 104, 112, 108, false, C::missed},
      {"Binance: held by the book", S::binance, 104, 104, 99, false, C::alreadyIn},
      {"OKX: prevSeqId is the book's seqId, the ids jump", S::okx, 123456, 123463, 123456, false, C::follows},
      {"OKX: a push without changes repeats the seqId", S::okx, 123463, 123463, 123463, false, C::follows},
      {"OKX: a sequence reset goes back and still follows on", S::okx, 123463, 17, 123463, false, C::follows},
      {"OKX: prevSeqId of another push", S::okx, 123463, 123477, 123470, false, C::missed},
      {"OKX: an older push is no less a break", S::okx, 123463, 123456, 123449, false, C::missed},
      {"OKX: a snapshot's prevSeqId is -1", S::okx, 123463, 200000, -1, true, C::follows},
      {"Bybit: the next update id", S::bybit, 18521288, 18521289, 18521288, false, C::follows},
      {"Bybit: one skipped", S::bybit, 18521288, 18521290, 18521289, false, C::missed},
      {"Bybit: one again", S::bybit, 18521289, 18521289, 18521288, false, C::alreadyIn},
      {"Bitget: seq only orders", S::bitget, 123, 130, std::nullopt, false, C::follows},
      {"Bitget: an older seq", S::bitget, 130, 124, std::nullopt, false, C::alreadyIn},
  };
  for (const Case& c : cases) {
    DepthPayload update = delta("X", c.id, {}, {}, c.sequence);
    update.previousUpdateId = c.previous;
    update.snapshot = c.snapshot;
    EXPECT_EQ(depthContinuity(c.sequence, c.bookId, update), c.expected) << c.what;
  }
  // Ids of another numbering say nothing of the book's.
  DepthPayload other = delta("X", 500, {}, {}, S::okx);
  other.previousUpdateId = 400;
  EXPECT_EQ(depthContinuity(S::binance, 100, other), C::follows);
}

TEST(SymbolModelTest, ToJsonHasTheTwelveKeysInOrder) {
  SymbolModel row;
  row.symbol = "BTCUSDT";
  row.suffix = "USDT";
  row.mode = "USDT";
  row.latestPrice = 65000.5;
  EXPECT_EQ(json::writeText(row.toJson()),
            R"({"symbol":"BTCUSDT","prefix":null,"suffix":"USDT","mode":"USDT","contractLabel":null,)"
            R"("isFavorite":false,"priceChangePercent":null,"highPrice":null,"lowPrice":null,"volume":null,)"
            R"("quoteVolume":null,"latestPrice":65000.5})");
}

}  // namespace
}  // namespace kw
