#include "jov_view_chart/core/time/time_utils.h"

#include "foundation/scheduler.h"
#include "jov_view_chart/core/jov_chart_localizations.h"
#include "support/scoped_machine_zone.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

namespace kw {
namespace {

using Unit = JovTimeAxisUnit;
using Spec = JovTimeAxisTickSpec;

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 3'600'000;
constexpr qint64 kDay = 86'400'000;

qint64 utcMs(int y, int mo, int d, int h = 0, int mi = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch();
}

// The machine's zone for one test; the chart's zone is another matter.
using test::ScopedMachineZone;

std::vector<KLineEntity> candlesAt(std::initializer_list<qint64> times) {
  std::vector<KLineEntity> candles;
  for (qint64 t : times) candles.push_back({1, 1, 1, 1, 1, t});
  return candles;
}

std::vector<qint64> tickTimes(const std::vector<JovTimeLabelContext>& ticks) {
  std::vector<qint64> times;
  for (const JovTimeLabelContext& t : ticks) times.push_back(t.timestamp);
  return times;
}

TEST(TimeUtilsTest, TheIntervalIsTheSmallestPositiveGapOfTheFirstSixteenPairs) {
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  std::vector<KLineEntity> wideThenNarrow;
  for (int i = 0; i < 17; ++i) wideThenNarrow.push_back({1, 1, 1, 1, 1, i * 2 * kMinute});
  wideThenNarrow.push_back({1, 1, 1, 1, 1, 32 * kMinute + kMinute});  // the 17th pair is not looked at
  const std::pair<std::vector<KLineEntity>, qint64> cases[] = {
      {{}, kMinute},
      {candlesAt({1000}), kMinute},
      {candlesAt({1000, 1000}), kMinute},
      {candlesAt({3 * kMinute, 2 * kMinute, kMinute}), kMinute},         // descending
      {candlesAt({0, 5 * kMinute, 6 * kMinute, 7 * kMinute}), kMinute},  // a gap first
      {candlesAt({0, 0, kHour, 2 * kHour}), kHour},                      // a repeated candle first
      {wideThenNarrow, 2 * kMinute},
      {candlesAt({kMin, kMax}), kMinute},  // a gap beyond 64 bits is no interval
  };
  for (const auto& [candles, expected] : cases) {
    EXPECT_EQ(TimeUtils::resolveCandleIntervalMs(candles), expected) << candles.size() << " candles";
  }
}

TEST(TimeUtilsTest, SlotsBeyondTheDataTakeTheIntervalsTimeWithoutOverflow) {
  ScopedManualTime time(1'700'000'000'000);
  const auto candles = candlesAt({1000, 61000});
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  const std::tuple<qint64, qint64, qint64> cases[] = {
      {0, kMinute, 1000},
      {1, kMinute, 61000},
      {2, kMinute, 121000},
      {5, kMinute, 301000},
      {-1, kMinute, 1000 - kMinute},
      {1'000'000'000, 365 * kDay, kMax},
      {-1'000'000'000, 365 * kDay, kMin + 1000},
  };
  for (const auto& [index, interval, expected] : cases) {
    EXPECT_EQ(TimeUtils::timestampForIndex(candles, index, interval), expected) << index;
  }
  EXPECT_EQ(TimeUtils::timestampForIndex({}, 3, kMinute), 1'700'000'000'000);
}

TEST(TimeUtilsTest, TickSpacingReachesSeventyTwoPixelsOrTheSpan) {
  struct Case {
    qint64 interval;
    qint64 span;
    double candleWidth;
    Spec expected;
  };
  const Case cases[] = {
      {kMinute, 100 * kMinute, 8, {Unit::minute, 10}},  // 10 x 8 = 80 px
      {kMinute, 100 * kMinute, 2, {Unit::hour, 1}},     // 60 x 2 = 120 px
      {kMinute, 2 * kMinute, 0.1, {Unit::minute, 2}},   // the span is covered first
      {kDay, 200 * kDay, 8, {Unit::week, 2}},           // 14 x 8 = 112 px
      {kHour, 400 * kDay, 2, {Unit::month, 1}},         // (day, 2) turned monthly
      {kHour, 1000 * kDay, 2, {Unit::year, 1}},
      {kDay, 100 * 365 * kDay, 0.001, {Unit::year, 1}},
      // Degenerate inputs still choose an entry of the table.
      {0, 0, 0, {Unit::minute, 1}},
      {-kMinute, -1, -8, {Unit::minute, 1}},
      {kMinute, 100 * kMinute, std::numeric_limits<double>::quiet_NaN(), {Unit::hour, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeUtils::resolveTimeTickSpec(c.interval, c.span, c.candleWidth), c.expected)
        << c.interval << " / " << c.span << " / " << c.candleWidth;
  }
}

TEST(TimeUtilsTest, TicksAlignToFixedEpochsAndStepByTheCalendar) {
  struct Case {
    qint64 time;
    Spec spec;
    qint64 aligned;
    qint64 next;
  };
  const Case cases[] = {
      {utcMs(2024, 3, 13, 10, 47), {Unit::minute, 15}, utcMs(2024, 3, 13, 10, 45), utcMs(2024, 3, 13, 11, 0)},
      {utcMs(2024, 3, 13, 13, 20), {Unit::hour, 4}, utcMs(2024, 3, 13, 12), utcMs(2024, 3, 13, 16)},
      // 2024-03-14 is day 19796 since 1970-01-01: a two-day grid holds the 12th and the 14th.
      {utcMs(2024, 3, 13, 9), {Unit::day, 2}, utcMs(2024, 3, 12), utcMs(2024, 3, 14)},
      {utcMs(2024, 3, 14, 9), {Unit::day, 2}, utcMs(2024, 3, 14), utcMs(2024, 3, 16)},
      {utcMs(2024, 3, 13, 9), {Unit::week, 1}, utcMs(2024, 3, 11), utcMs(2024, 3, 18)},  // a Wednesday
      {utcMs(1969, 12, 31), {Unit::week, 2}, utcMs(1969, 12, 29), utcMs(1970, 1, 12)},
      {utcMs(2024, 5, 20), {Unit::month, 3}, utcMs(2024, 4, 1), utcMs(2024, 7, 1)},
      {utcMs(2024, 1, 31, 5), {Unit::month, 1}, utcMs(2024, 1, 1), utcMs(2024, 2, 1)},
      {utcMs(2023, 12, 30, 5), {Unit::day, 3}, utcMs(2023, 12, 28), utcMs(2023, 12, 31)},
      {utcMs(2024, 6, 6), {Unit::year, 1}, utcMs(2024, 1, 1), utcMs(2025, 1, 1)},
      {utcMs(1969, 6, 6), {Unit::year, 4}, utcMs(1966, 1, 1), utcMs(1970, 1, 1)},
  };
  for (const Case& c : cases) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(c.time, Qt::UTC);
    const QDateTime aligned = TimeUtils::alignToTick(time, c.spec);
    EXPECT_EQ(aligned.toMSecsSinceEpoch(), c.aligned) << time.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(TimeUtils::advanceTick(aligned, c.spec).toMSecsSinceEpoch(), c.next)
        << time.toString(Qt::ISODate).toStdString();
  }
  // The calendar steps roll over a month's or a year's end.
  const QDateTime dec30 = QDateTime::fromMSecsSinceEpoch(utcMs(2023, 12, 30), Qt::UTC);
  EXPECT_EQ(TimeUtils::advanceTick(dec30, {Unit::day, 3}).toMSecsSinceEpoch(), utcMs(2024, 1, 2));
}

TEST(TimeUtilsTest, MajorTicksStartALargerPeriod) {
  const std::tuple<qint64, Spec, bool> cases[] = {
      {utcMs(2024, 3, 5), {Unit::hour, 1}, true},  {utcMs(2024, 3, 5, 1), {Unit::hour, 1}, false},
      {utcMs(2024, 3, 1), {Unit::day, 1}, true},   {utcMs(2024, 3, 2), {Unit::day, 1}, false},
      {utcMs(2024, 3, 5), {Unit::week, 1}, true},  {utcMs(2024, 3, 8), {Unit::week, 1}, false},
      {utcMs(2024, 1, 1), {Unit::month, 1}, true}, {utcMs(2024, 2, 1), {Unit::month, 1}, false},
      {utcMs(2024, 7, 1), {Unit::year, 1}, true},
  };
  for (const auto& [time, spec, major] : cases) {
    EXPECT_EQ(TimeUtils::isMajorTick(QDateTime::fromMSecsSinceEpoch(time, Qt::UTC), spec), major) << time;
  }
}

// The zone of the ticks is the chart's, whatever the machine's is: a UTC+8
// user on a UTC machine gets day ticks at midnight in Shanghai.
TEST(TimeUtilsTest, TicksArePlacedInTheChartsZoneNotTheMachines) {
  const ScopedMachineZone machine("UTC");
  const qint64 from = utcMs(2024, 3, 10);
  const qint64 to = utcMs(2024, 3, 12, 23);
  const Spec days{Unit::day, 1};
  const auto shanghai = TimeUtils::axisTicks(from, to, kHour, days, JovChartTimeZone::iana("Asia/Shanghai"));
  EXPECT_EQ(tickTimes(shanghai),
            (std::vector<qint64>{utcMs(2024, 3, 10, 16), utcMs(2024, 3, 11, 16), utcMs(2024, 3, 12, 16)}));
  EXPECT_EQ(shanghai.front().timeZone, JovChartTimeZone::iana("Asia/Shanghai"));
  EXPECT_EQ(shanghai.front().dateTime().time(), QTime(0, 0));
  const auto local = TimeUtils::axisTicks(from, to, kHour, days, JovChartTimeZone::local());
  EXPECT_EQ(tickTimes(local), (std::vector<qint64>{utcMs(2024, 3, 10), utcMs(2024, 3, 11), utcMs(2024, 3, 12)}));

  const ScopedMachineZone shanghaiMachine("Asia/Shanghai");
  const auto utc = TimeUtils::axisTicks(from, to, kHour, days, JovChartTimeZone::utc());
  EXPECT_EQ(tickTimes(utc), tickTimes(local));
  EXPECT_EQ(tickTimes(TimeUtils::axisTicks(from, to, kHour, days, JovChartTimeZone::local())), tickTimes(shanghai));
}

// Europe/Berlin: 2024-03-31 02:00 does not exist (clocks go to 03:00 CEST),
// 2024-10-27 02:00 to 03:00 happens twice.
class DaylightSavingTicksTest : public ::testing::Test {
 protected:
  const JovChartTimeZone berlin = JovChartTimeZone::iana("Europe/Berlin");
  QDateTime inBerlin(qint64 ms) const { return QDateTime::fromMSecsSinceEpoch(ms, berlin.qtZone()); }
  std::vector<QString> wallTimes(const std::vector<JovTimeLabelContext>& ticks) const {
    std::vector<QString> texts;
    for (const auto& t : ticks) texts.push_back(t.dateTime().toString(QStringLiteral("MM-dd HH:mm t")));
    return texts;
  }
};

TEST_F(DaylightSavingTicksTest, HoursStepByElapsedTimeOverBothChanges) {
  const auto spring =
      TimeUtils::axisTicks(utcMs(2024, 3, 30, 23), utcMs(2024, 3, 31, 3), kHour, {Unit::hour, 1}, berlin);
  EXPECT_EQ(wallTimes(spring), (std::vector<QString>{"03-31 00:00 CET", "03-31 01:00 CET", "03-31 03:00 CEST",
                                                     "03-31 04:00 CEST", "03-31 05:00 CEST"}));
  const auto autumn =
      TimeUtils::axisTicks(utcMs(2024, 10, 26, 22), utcMs(2024, 10, 27, 2), kHour, {Unit::hour, 1}, berlin);
  EXPECT_EQ(wallTimes(autumn), (std::vector<QString>{"10-27 00:00 CEST", "10-27 01:00 CEST", "10-27 02:00 CEST",
                                                     "10-27 02:00 CET", "10-27 03:00 CET"}));
  EXPECT_TRUE(autumn.front().isMajor);
  EXPECT_FALSE(autumn[1].isMajor);
}

// The machine's zone places ticks as the same zone of the database does,
// on quiet days as across, near or just past its changes.
TEST_F(DaylightSavingTicksTest, LocalTicksAreTheDatabaseZonesTicks) {
  const ScopedMachineZone machine("Europe/Berlin");
  const std::tuple<qint64, qint64, Spec> cases[] = {
      {utcMs(2024, 3, 10), utcMs(2024, 3, 11, 9), {Unit::minute, 30}},
      {utcMs(2024, 3, 30, 23), utcMs(2024, 3, 31, 3), {Unit::hour, 1}},
      {utcMs(2024, 3, 26), utcMs(2024, 3, 27, 12), {Unit::minute, 15}},
      {utcMs(2024, 4, 1, 2), utcMs(2024, 4, 2), {Unit::hour, 2}},
      {utcMs(2024, 10, 26, 22), utcMs(2024, 10, 27, 2), {Unit::minute, 10}},
      {utcMs(2024, 10, 24), utcMs(2024, 10, 28), {Unit::day, 1}},
      {utcMs(2024, 7, 1), utcMs(2024, 7, 4, 12), {Unit::day, 3}},
  };
  for (const auto& [from, to, spec] : cases) {
    const auto local = TimeUtils::axisTicks(from, to, kHour, spec, JovChartTimeZone::local());
    const auto database = TimeUtils::axisTicks(from, to, kHour, spec, berlin);
    ASSERT_FALSE(local.empty()) << from;
    EXPECT_EQ(tickTimes(local), tickTimes(database)) << from;
    for (size_t i = 0; i < std::min(local.size(), database.size()); ++i) {
      EXPECT_EQ(local[i].isMajor, database[i].isMajor) << local[i].timestamp;
      EXPECT_EQ(local[i].timeZone, JovChartTimeZone::local());
    }
  }
}

TEST_F(DaylightSavingTicksTest, DaysStayAtMidnightAcrossTheChange) {
  const auto days = TimeUtils::axisTicks(utcMs(2024, 3, 29, 12), utcMs(2024, 4, 2, 12), kHour, {Unit::day, 1}, berlin);
  EXPECT_EQ(tickTimes(days), (std::vector<qint64>{utcMs(2024, 3, 29, 23), utcMs(2024, 3, 30, 23),
                                                  utcMs(2024, 3, 31, 22), utcMs(2024, 4, 1, 22)}));
  EXPECT_EQ(wallTimes(days).back(), "04-02 00:00 CEST");
}

TEST_F(DaylightSavingTicksTest, AWallTimeInAGapMovesPastItAndARepeatedOneTakesItsFirstInstant) {
  const QDateTime any = inBerlin(utcMs(2024, 1, 1));
  EXPECT_EQ(TimeUtils::rebuildDateTimeLike(any, 2024, 3, 31, 2, 30).toMSecsSinceEpoch(), utcMs(2024, 3, 31, 1, 30));
  EXPECT_EQ(TimeUtils::rebuildDateTimeLike(any, 2024, 10, 27, 2, 30).toMSecsSinceEpoch(), utcMs(2024, 10, 27, 0, 30));
  // Parts out of range roll over: 25:90 on 30 March is 02:30 on the 31st, in the gap.
  EXPECT_EQ(TimeUtils::rebuildDateTimeLike(any, 2024, 3, 30, 25, 90).toMSecsSinceEpoch(), utcMs(2024, 3, 31, 1, 30));
  EXPECT_EQ(TimeUtils::rebuildDateTimeLike(any, 2024, 14, 0).date(), QDate(2025, 1, 31));
  EXPECT_EQ(TimeUtils::startOfWeek(inBerlin(utcMs(2024, 3, 3, 12))).date(), QDate(2024, 2, 26));
  // America/Santiago skips midnight of 2024-09-08: that day's tick stands at 01:00.
  const JovChartTimeZone santiago = JovChartTimeZone::iana("America/Santiago");
  const auto days = TimeUtils::axisTicks(utcMs(2024, 9, 7), utcMs(2024, 9, 9, 12), kHour, {Unit::day, 1}, santiago);
  EXPECT_EQ(tickTimes(days), (std::vector<qint64>{utcMs(2024, 9, 7, 4), utcMs(2024, 9, 8, 4), utcMs(2024, 9, 9, 3)}));
}

TEST(TimeUtilsTest, EveryWalkOverTicksEndsWithinItsBound) {
  // The calendar has no year 0: a yearly step from 1 BC steps by elapsed time.
  const QDateTime oneBc(QDate(-1, 6, 1), QTime(0, 0), Qt::UTC);
  const QDateTime next = TimeUtils::advanceTick(oneBc, {Unit::year, 1});
  EXPECT_GT(next.toMSecsSinceEpoch(), oneBc.toMSecsSinceEpoch());
  EXPECT_EQ(TimeUtils::advanceTick(QDateTime(), {Unit::day, 1}), QDateTime());

  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  const JovChartTimeZone zones[] = {JovChartTimeZone::utc(), JovChartTimeZone::iana("Europe/Berlin")};
  for (const JovChartTimeZone& zone : zones) {
    EXPECT_EQ(TimeUtils::axisTicks(0, 10 * kDay, kMinute, {Unit::minute, 1}, zone).size(), 500u);
    EXPECT_EQ(TimeUtils::axisTicks(kMin, kMax, kMinute, {Unit::year, 1}, zone).size(), 500u);
    EXPECT_TRUE(TimeUtils::axisTicks(kDay, 0, kMinute, {Unit::day, 1}, zone).empty());
    EXPECT_EQ(TimeUtils::axisTicks(0, kDay, kMinute, {Unit::hour, 0}, zone).size(), 25u);  // a step of 0 counts 1
  }
}

TEST(TimeUtilsTest, DefaultLabelsShowWhatTheUnitAndTheIntervalNeed) {
  const JovChartLocalizations& en = *JovChartEnLocalizations::shared();
  const JovChartLocalizations& zh = *JovChartZhCnLocalizations::shared();
  struct Case {
    Unit unit;
    bool major;
    qint64 time;
    const char* english;
    const char* chinese;
  };
  const Case cases[] = {
      {Unit::minute, false, utcMs(2024, 3, 15, 14, 30), "14:30", "14:30"},
      {Unit::hour, true, utcMs(2024, 3, 15), "03-15", "03-15"},
      {Unit::hour, true, utcMs(2024, 1, 1), "2024-01-01", "2024-01-01"},
      {Unit::day, false, utcMs(2024, 3, 7), "07", "07"},
      {Unit::day, true, utcMs(2024, 3, 1), "Mar", "3月"},
      {Unit::day, true, utcMs(2024, 1, 1), "2024", "2024"},
      {Unit::week, false, utcMs(2024, 3, 7), "3/7", "3/7"},
      {Unit::week, true, utcMs(2024, 12, 2), "Dec", "12月"},
      {Unit::month, false, utcMs(2024, 3, 1), "Mar", "3月"},
      {Unit::month, true, utcMs(2024, 1, 1), "2024", "2024"},
      {Unit::year, false, utcMs(2024, 1, 1), "2024", "2024"},
  };
  for (const Case& c : cases) {
    const JovTimeLabelContext context{c.time, kHour, c.unit, c.major, JovChartTimeZone::utc()};
    EXPECT_EQ(TimeUtils::defaultAxisLabel(context, en), c.english) << c.english;
    EXPECT_EQ(TimeUtils::defaultAxisLabel(context, zh), QString::fromUtf8(c.chinese)) << c.english;
  }

  const qint64 t = utcMs(2024, 3, 5, 9, 5) + 7000;
  const std::pair<qint64, const char*> crosshair[] = {{30'000, "2024-03-05 09:05:07"},
                                                      {4 * kHour, "2024-03-05 09:05"},
                                                      {7 * kDay, "2024-03-05"},
                                                      {30 * kDay, "2024-03"}};
  for (const auto& [interval, expected] : crosshair) {
    EXPECT_EQ(TimeUtils::defaultCrosshairLabel(t, interval, JovChartTimeZone::utc()), expected);
  }
  EXPECT_EQ(TimeUtils::defaultCrosshairLabel(t, kHour, JovChartTimeZone::iana("Asia/Shanghai")), "2024-03-05 17:05");
  EXPECT_EQ(TimeUtils::monthShortName(0, en), "Jan");
  EXPECT_EQ(TimeUtils::monthShortName(13, zh), QString::fromUtf8("12月"));
}

}  // namespace
}  // namespace kw
