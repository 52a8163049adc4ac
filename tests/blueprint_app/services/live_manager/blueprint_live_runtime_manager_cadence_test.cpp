/*
 * Checks the pure functions that turn interval texts into lengths, step cadences and restore
 * timeframes. Each test walks a table and prints the text of a failing entry.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_cadence.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Cadence = BlueprintLiveRuntimeManagerCadence;

struct IntervalCase {
  QString interval;
  qint64 ms;
};

TEST(LiveRuntimeManagerCadenceTest, IntervalLengths) {
  // The unit's case matters: "1M" is 30 days (30 * 86,400,000 = 2,592,000,000 ms), while "1H" is
  // no known unit and falls back to one minute, as do "1min" and an empty text.
  const IntervalCase cases[] = {
      {QStringLiteral("1m"), 60'000},          {QStringLiteral("5s"), 5'000},
      {QStringLiteral("4h"), 14'400'000},      {QStringLiteral("1 h"), 3'600'000},
      {QStringLiteral(" 2d "), 172'800'000},   {QStringLiteral("1w"), 604'800'000},
      {QStringLiteral("1M"), 2'592'000'000},   {QStringLiteral("0m"), 60'000},
      {QStringLiteral("1H"), 60'000},          {QStringLiteral("1min"), 60'000},
      {QString(), 60'000},                     {QStringLiteral("m"), 60'000},
      {QStringLiteral("99999999999999999999s"), 1'000},  // unparsable count counts as 1
  };
  for (const IntervalCase& c : cases) {
    EXPECT_EQ(Cadence::intervalToMilliseconds(c.interval), c.ms) << c.interval.toStdString();
  }
}

struct CadenceCase {
  QString interval;
  qint64 paperMs;
  qint64 liveMs;
};

TEST(LiveRuntimeManagerCadenceTest, CadenceIsClampedPerMode) {
  // Paper steps stay between 5 and 60 seconds: "1s" is raised to 5,000 and "4h" cut to 60,000.
  // Live steps are cut at 15 seconds, yet "1s" keeps its 1,000.
  const CadenceCase cases[] = {
      {QStringLiteral("1m"), 60'000, 15'000},
      {QStringLiteral("5s"), 5'000, 5'000},
      {QStringLiteral("1s"), 5'000, 1'000},
      {QStringLiteral("4h"), 60'000, 15'000},
      {QStringLiteral("10s"), 10'000, 10'000},
  };
  for (const CadenceCase& c : cases) {
    EXPECT_EQ(Cadence::executionCadenceMs(false, c.interval), c.paperMs) << c.interval.toStdString();
    EXPECT_EQ(Cadence::executionCadenceMs(true, c.interval), c.liveMs) << c.interval.toStdString();
  }
}

TEST(LiveRuntimeManagerCadenceTest, RestoreTimeframesAreNormalised) {
  // Blanks become "1m". Here "1H" is lowered to "1h", but a capital M has to stay, or three months
  // would turn into three minutes.
  const std::pair<QString, QString> cases[] = {
      {QString(), QStringLiteral("1m")},          {QStringLiteral("  "), QStringLiteral("1m")},
      {QStringLiteral("1M"), QStringLiteral("1M")}, {QStringLiteral("15 m"), QStringLiteral("15m")},
      {QStringLiteral("1H"), QStringLiteral("1h")}, {QStringLiteral(" 4h "), QStringLiteral("4h")},
      {QStringLiteral("3 M"), QStringLiteral("3M")},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Cadence::normalizeEventTimeframeForRestore(text), expected) << text.toStdString();
  }
}

}  // namespace
}  // namespace kw
