#include "common/services/market_data/depth_buffer.h"

#include "common/services/market_data/market_frame_test_support.h"

#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
}  // namespace kw
