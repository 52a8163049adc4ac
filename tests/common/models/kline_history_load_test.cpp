#include "common/models/kline_history_load.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

KLineEntity candle(qint64 openTime, double close) { return KLineEntity{close, close, close, close, 1, openTime}; }

TEST(KlineHistoryLoadTest, OnlyTheLatestLoadMarksTheHistoryLoaded) {
  KlineHistoryLoad history;
  EXPECT_FALSE(history.loaded());
  const quint64 first = history.begin();
  const quint64 second = history.begin();
  EXPECT_FALSE(history.markLoaded(first)) << "a later load has begun";
  EXPECT_FALSE(history.loaded());
  EXPECT_TRUE(history.markLoaded(second));
  EXPECT_TRUE(history.loaded());
  history.begin();
  EXPECT_FALSE(history.loaded());
}

TEST(KlineHistoryLoadTest, KeepsTheNewestCandlePerOpenTimeAndHandsThemOverOldestFirst) {
  KlineHistoryLoad history;
  history.begin();
  history.putPending(candle(120, 1));
  history.putPending(candle(60, 2));
  history.putPending(candle(120, 3));
  EXPECT_EQ(history.takePending(), (std::vector<KLineEntity>{candle(60, 2), candle(120, 3)}));
  EXPECT_TRUE(history.takePending().empty());
  history.putPending(candle(60, 4));
  history.begin();
  EXPECT_EQ(history.pendingCount(), 0u) << "a new load starts empty";
}

}  // namespace
}  // namespace kw
