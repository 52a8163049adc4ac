// The replay records' JSON: every key in order, strict kinds on reading,
// results without their runtime state.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_progress.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_request.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_response.h"
#include "foundation/errors.h"

#include <gtest/gtest.h>

namespace kw::test {
namespace {

TEST(BacktestReplayRecordsTest, RequestWritesEveryKeyAndReadsItBack) {
  BlueprintBacktestReplayRequest request;
  request.timeline = {10, 20, 30};
  request.startIndex = 1;
  request.replayBars = 2;
  request.emitProgress = true;
  request.progressChunkBars = 4;
  request.progressFrameDelayMs = 8;
  request.enableReplayControl = true;
  request.runtimeSeed.insert("backtest.interval", "15m");
  const Value json = request.toJson();
  QStringList keys;
  for (const auto& [key, value] : json.asMap()) keys << key;
  EXPECT_EQ(keys, (QStringList{"compiled", "runtimeSeed", "timeline", "startIndex", "replayBars", "emitProgress",
                               "progressChunkBars", "progressFrameDelayMs", "enableDebugTrace",
                               "enableReplayControl"}));
  const auto back = BlueprintBacktestReplayRequest::fromJson(json);
  EXPECT_EQ(back.timeline, request.timeline);
  EXPECT_EQ(back.progressChunkBars, 4);
  EXPECT_EQ(back.progressFrameDelayMs, 8);
  EXPECT_TRUE(back.emitProgress && back.enableReplayControl && !back.enableDebugTrace);
  EXPECT_EQ(back.runtimeSeed, request.runtimeSeed);
}

TEST(BacktestReplayRecordsTest, RequestReadsDefaultsTruncatesAndOnlyTrueIsTrue) {
  const auto empty = BlueprintBacktestReplayRequest::fromJson(Value::map());
  EXPECT_EQ(empty.progressChunkBars, 1);
  EXPECT_TRUE(empty.timeline.empty());
  const auto read = BlueprintBacktestReplayRequest::fromJson(Value::object(
      {{"timeline", Value(ValueList{Value(1.9), Value(2)})}, {"startIndex", 3.7}, {"emitProgress", "true"},
       {"enableDebugTrace", 1}, {"progressChunkBars", Value()}}));
  EXPECT_EQ(read.timeline, (IntSeries{1, 2}));
  EXPECT_EQ(read.startIndex, 3);
  EXPECT_FALSE(read.emitProgress);
  EXPECT_FALSE(read.enableDebugTrace);
  EXPECT_EQ(read.progressChunkBars, 1);
}

TEST(BacktestReplayRecordsTest, WrongKindsFailTheRead) {
  const std::pair<const char*, Value> bad[] = {
      {"runtimeSeed", Value::list()},   {"timeline", Value("1,2")},
      {"timeline", Value(ValueList{Value("1")})}, {"replayBars", Value("5")},
      {"compiled", Value(1)},
  };
  for (const auto& [key, value] : bad)
    EXPECT_THROW(BlueprintBacktestReplayRequest::fromJson(Value::object({{key, value}})), Error) << key;
  EXPECT_THROW(BlueprintBacktestReplayProgress::fromJson(Value::object({{"runtimeStateDelta", 1}})), Error);
  EXPECT_THROW(BlueprintBacktestReplayResponse::fromJson(Value::object({{"results", Value::map()}})), Error);
}

TEST(BacktestReplayRecordsTest, ResultsTravelWithoutStateAndNonMapsAreSkipped) {
  runtime::BlueprintRuntimeExecuteResult result;
  result.barIndex = 7;
  result.nextRuntimeState.insert("secretless", 1);
  BlueprintBacktestReplayProgress progress;
  progress.processedBars = 3;
  progress.totalBars = 9;
  progress.results = {result};
  const Value json = progress.toJson();
  EXPECT_FALSE(json.value("results").at(0).contains("nextRuntimeState"));
  Value withJunk = json.deepCopy();
  withJunk.member("results").mutableList().push_back(Value(5));
  const auto back = BlueprintBacktestReplayProgress::fromJson(withJunk);
  EXPECT_EQ(back.processedBars, 3);
  EXPECT_EQ(back.totalBars, 9);
  ASSERT_EQ(back.results.size(), 1u);
  EXPECT_EQ(back.results[0].barIndex, 7);

  const auto blank = BlueprintBacktestReplayProgress::fromJson(Value::map());
  EXPECT_EQ(blank.processedBars, 0);
  EXPECT_EQ(blank.runtimeStateDelta.size(), 0);
  const auto response = BlueprintBacktestReplayResponse::fromJson(Value::object({{"type", "done"}}));
  EXPECT_EQ(response.finalRuntimeState.size(), 0);
  EXPECT_TRUE(response.results.empty());
}

}  // namespace
}  // namespace kw::test
