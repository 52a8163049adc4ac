#include "services/market_data/depth_buffer.h"

#include "common/models/depth_book_model.h"

#include "services/market_data/market_frame_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace kw {
namespace {

DepthPayload update(const char* symbol, qint64 id, std::vector<DepthLevel> bids, std::vector<DepthLevel> asks,
                    bool snapshot = false, std::optional<QString> mode = std::nullopt,
                    DepthUpdateSequence sequence = DepthUpdateSequence::binance) {
  return market_frames::test::depthPayload(symbol, std::move(mode), id, std::move(bids), std::move(asks), sequence,
                                           snapshot);
}

class DepthBufferTest : public ::testing::Test {
 protected:
  ScopedManualTime time_;
  std::vector<DepthPayload> delivered_;
  std::unique_ptr<DepthBuffer> buffer_ =
      std::make_unique<DepthBuffer>([this](const DepthPayload& d) { delivered_.push_back(d); });
};

TEST_F(DepthBufferTest, IncrementsOfOneWindowMergeIntoOneUpdate) {
  buffer_->add(update("BTCUSDT", 160, {{100.0, 1}, {99.5, 2}}, {{100.5, 3}}));
  time_->advance(150);
  buffer_->add(update("BTCUSDT", 164, {{99.5, 0}, {99.0, 4}}, {{100.5, 5}, {101.0, 6}}));
  time_->advance(49);
  EXPECT_TRUE(delivered_.empty());

  time_->advance(1);
  // The later quantity wins in place, a removal (0) stays, new prices follow.
  EXPECT_EQ(delivered_, (std::vector<DepthPayload>{
                            update("BTCUSDT", 164, {{100.0, 1}, {99.5, 0}, {99.0, 4}}, {{100.5, 5}, {101.0, 6}})}));
  EXPECT_FALSE(buffer_->isFlushPending());
  EXPECT_EQ(buffer_->waitingCount(), 0);
}

TEST_F(DepthBufferTest, APriceThatJoinedInOneMergeIsUpdatedInPlaceByTheNext) {
  buffer_->add(update("BTCUSDT", 1, {{100.0, 1}}, {}));
  buffer_->add(update("BTCUSDT", 2, {{99.0, 2}, {98.0, 3}}, {{101.0, 1}}));
  buffer_->add(update("BTCUSDT", 3, {{98.0, 0}, {100.0, 4}}, {{101.0, 2}, {102.0, 5}}));
  buffer_->add(update("BTCUSDT", 4, {{99.0, 6}}, {{102.0, 0}}));
  time_->advance(DepthBuffer::kFlushDelayMs);
  EXPECT_EQ(delivered_, (std::vector<DepthPayload>{update("BTCUSDT", 4, {{100.0, 4}, {99.0, 6}, {98.0, 0}},
                                                          {{101.0, 2}, {102.0, 0}})}));
}

TEST_F(DepthBufferTest, ASnapshotReplacesWhatWaitsAndTakesLaterIncrements) {
  buffer_->add(update("BTCUSDT", 10, {{100.0, 1}}, {{101.0, 1}}));
  buffer_->add(update("BTCUSDT", 11, {{98.0, 7}}, {{102.0, 8}}, true));
  buffer_->add(update("BTCUSDT", 12, {{98.0, 0}, {97.0, 1}}, {}));
  time_->advance(DepthBuffer::kFlushDelayMs);
  EXPECT_EQ(delivered_, (std::vector<DepthPayload>{update("BTCUSDT", 12, {{98.0, 0}, {97.0, 1}}, {{102.0, 8}}, true)}));
}

// A window's frames are held to the exchange's rule one by one, not only
// at the flush: a gap inside it is never merged over.
TEST_F(DepthBufferTest, AGapInsideTheWindowHandsOnWhatWaitsAndIsNotMergedOver) {
  const auto okx = [](qint64 seqId, qint64 prevSeqId, double bid) {
    DepthPayload d = update("BTCUSDT", seqId, {{bid, 1}}, {}, false, std::nullopt, DepthUpdateSequence::okx);
    d.previousUpdateId = prevSeqId;
    return d;
  };
  buffer_->add(okx(10, 3, 100));
  buffer_->add(okx(17, 10, 99));
  EXPECT_TRUE(delivered_.empty());
  // 17 -> 24 never came.
  buffer_->add(okx(31, 24, 98));
  ASSERT_EQ(delivered_.size(), 1u) << "what waited goes on at once";
  DepthPayload before = okx(17, 3, 100);
  before.bids = {{100, 1}, {99, 1}};
  EXPECT_EQ(delivered_[0], before);
  buffer_->add(okx(38, 31, 97));
  // An update that was already merged changes nothing.
  DepthPayload again = update("BTCUSDT", 38, {{96, 1}}, {}, false, std::nullopt, DepthUpdateSequence::bybit);
  again.previousUpdateId = 37;
  buffer_->add(again);
  buffer_->add(again);
  time_->advance(DepthBuffer::kFlushDelayMs);
  ASSERT_EQ(delivered_.size(), 3u);
  DepthPayload after = okx(38, 24, 98);
  after.bids = {{98, 1}, {97, 1}};
  EXPECT_EQ(delivered_[1], after) << "the gap stays in sight: it follows on from 24";
  EXPECT_EQ(delivered_[2].updateId, 38);
  EXPECT_EQ(delivered_[2].bids.size(), 1u);
}

TEST_F(DepthBufferTest, BooksFlushTogetherInTheOrderTheyFirstCame) {
  buffer_->add(update("ETHUSDT", 1, {{10, 1}}, {}));
  buffer_->add(update("BTCUSDT", 2, {{20, 1}}, {}));
  buffer_->add(update("ETHUSDT", 3, {{11, 1}}, {}, true));
  // The same symbol on another market or exchange is another book.
  buffer_->add(update("BTCUSDT", 4, {{30, 1}}, {}, false, QStringLiteral("USDT")));
  buffer_->add(update("BTCUSDT", 5, {{40, 1}}, {}, false, std::nullopt, DepthUpdateSequence::okx));
  EXPECT_EQ(buffer_->waitingCount(), 4);
  time_->advance(DepthBuffer::kFlushDelayMs);

  ASSERT_EQ(delivered_.size(), 4u);
  EXPECT_EQ(delivered_[0], update("ETHUSDT", 3, {{11, 1}}, {}, true));
  EXPECT_EQ(delivered_[1], update("BTCUSDT", 2, {{20, 1}}, {}));
  EXPECT_EQ(delivered_[2].mode, QStringLiteral("USDT"));
  EXPECT_EQ(delivered_[3].sequence, DepthUpdateSequence::okx);
}

TEST_F(DepthBufferTest, OneFlushPerWindowThenANewWindow) {
  buffer_->add(update("BTCUSDT", 1, {{20, 1}}, {}));
  time_->advance(150);
  buffer_->add(update("ETHUSDT", 2, {{10, 1}}, {}));
  EXPECT_EQ(time_->pendingCount(), 1u);
  time_->advance(50);
  EXPECT_EQ(delivered_.size(), 2u);

  buffer_->add(update("BTCUSDT", 3, {{21, 1}}, {}));
  EXPECT_TRUE(buffer_->isFlushPending());
  time_->advance(199);
  EXPECT_EQ(delivered_.size(), 2u);
  time_->advance(1);
  ASSERT_EQ(delivered_.size(), 3u);
  EXPECT_EQ(delivered_[2].updateId, 3);
}

TEST_F(DepthBufferTest, ClearingOrClosingDeliversNothing) {
  buffer_->add(update("BTCUSDT", 1, {{20, 1}}, {}));
  buffer_->clear();
  EXPECT_FALSE(buffer_->isFlushPending());
  time_->advance(DepthBuffer::kFlushDelayMs);
  EXPECT_TRUE(delivered_.empty());

  buffer_->add(update("BTCUSDT", 2, {{20, 1}}, {}));
  buffer_.reset();
  time_->advance(DepthBuffer::kFlushDelayMs);
  EXPECT_TRUE(delivered_.empty());
}

// The book a depth window keeps from the buffered updates is the book it
// would keep from every update, in its best 20 levels a side, for each
// exchange's numbering; and each book reaches it at most once per window.
TEST_F(DepthBufferTest, BufferedUpdatesBuildTheBookEveryUpdateBuilds) {
  const DepthUpdateSequence sequences[] = {DepthUpdateSequence::binance, DepthUpdateSequence::bybit,
                                           DepthUpdateSequence::okx, DepthUpdateSequence::bitget,
                                           DepthUpdateSequence::htxVersion};
  for (const DepthUpdateSequence sequence : sequences) {
    SCOPED_TRACE(static_cast<int>(sequence));
    delivered_.clear();
    std::mt19937 random(7 + static_cast<int>(sequence));
    const auto levels = [&](double base, double step, int count, bool deletions) {
      std::vector<DepthLevel> side;
      for (int i = 0; i < count; ++i) {
        const double price = base + step * std::uniform_int_distribution<int>(0, 60)(random);
        const bool remove = deletions && std::uniform_int_distribution<int>(0, 4)(random) == 0;
        side.push_back({price, remove ? 0.0 : std::uniform_int_distribution<int>(1, 900)(random) / 100.0});
      }
      return side;
    };
    DepthBookModel everyUpdate;
    everyUpdate.symbol = QStringLiteral("BTCUSDT");
    everyUpdate.sequence = sequence;
    qint64 id = 1000;
    qint64 lastFlushAt = time_->nowMs() - DepthBuffer::kFlushDelayMs;
    int deliveries = 0;
    for (int n = 0; n < 400; ++n) {
      // A full book now and then (at the start, and as some exchanges resend it).
      const bool snapshot = n == 0 || std::uniform_int_distribution<int>(0, 99)(random) == 0;
      DepthPayload next = update("BTCUSDT", ++id, levels(99.0, -0.5, snapshot ? 40 : 20, !snapshot),
                                 levels(100.0, 0.5, snapshot ? 40 : 20, !snapshot), snapshot, std::nullopt, sequence);
      everyUpdate = everyUpdate.applyDelta(next);
      buffer_->add(next);
      const size_t before = delivered_.size();
      time_->advance(std::uniform_int_distribution<int>(0, 90)(random));
      if (delivered_.size() > before) {
        EXPECT_GE(time_->nowMs() - lastFlushAt, DepthBuffer::kFlushDelayMs);
        lastFlushAt = time_->nowMs();
        ++deliveries;
      }
    }
    time_->advance(DepthBuffer::kFlushDelayMs);
    DepthBookModel buffered;
    buffered.symbol = QStringLiteral("BTCUSDT");
    buffered.sequence = sequence;
    for (const DepthPayload& d : delivered_) buffered = buffered.applyDelta(d);
    const auto best = [](std::vector<DepthLevelModel> side) {
      if (side.size() > 20) side.resize(20);
      return side;
    };
    ASSERT_GE(everyUpdate.bids.size(), 20u);
    EXPECT_EQ(best(buffered.bids), best(everyUpdate.bids));
    EXPECT_EQ(best(buffered.asks), best(everyUpdate.asks));
    EXPECT_EQ(buffered.lastUpdateId, everyUpdate.lastUpdateId);
    EXPECT_LT(deliveries, 400 / 2);
  }
}

}  // namespace
}  // namespace kw
