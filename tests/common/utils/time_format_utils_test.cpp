#include "common/utils/time_format_utils.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kw {
namespace {

qint64 utcMs(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toMSecsSinceEpoch();
}

TEST(AppTimeFormatUtilsTest, OptionsAreTheFourFormatsInPickerOrder) {
  const auto& options = AppTimeFormatUtils::options();
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[0].id, "yyyy_mm_dd");
  EXPECT_EQ(options[1].label, "MM/DD/YYYY");
  EXPECT_EQ(options[2].pattern, "dd/MM/yyyy");
  EXPECT_EQ(options[3].chartFormat, (JovTimeFormat{"MMM dd, yyyy", "MMM dd, yyyy"}));
}

TEST(AppTimeFormatUtilsTest, NormalizeTimeFormatId) {
  const std::pair<QString, QString> cases[] = {
      {" mm_dd_yyyy ", "mm_dd_yyyy"}, {"MM_DD_YYYY", "yyyy_mm_dd"}, {"", "yyyy_mm_dd"},
      {QString(), "yyyy_mm_dd"},      {"english_date", "english_date"}, {"dd_mm_yyyy", "dd_mm_yyyy"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(AppTimeFormatUtils::normalizeTimeFormatId(input), expected) << input.toStdString();
  }
}

TEST(AppTimeFormatUtilsTest, ResolvePatternKeepsOnlyWhichTimeFieldsThePatternHas) {
  struct Case {
    QString pattern, id, expected;
  };
  const Case cases[] = {
      {"HH:mm", "dd_mm_yyyy", "HH:mm"},
      {"yyyy-MM-dd", "dd_mm_yyyy", "dd/MM/yyyy"},
      {"yyyy-MM-dd hh:mm a", "yyyy_mm_dd", "yyyy-MM-dd hh:mm"},
      {"yyyy-MM-dd HH:mm:ss", "dd_mm_yyyy", "dd/MM/yyyy HH:mm:ss"},
      {"yyyy-MM-dd HH:mm:ss", "english_date", "MMM dd, yyyy HH:mm:ss"},
      {"yyyy/MM/dd HH.ss", "mm_dd_yyyy", "MM/dd/yyyy HH:00:ss"},
      {"dd mm", "yyyy_mm_dd", "yyyy-MM-dd 00:mm"},
      {"dd mm:ss", "yyyy_mm_dd", "yyyy-MM-dd 00:mm:ss"},
      {"yyyy ss", "yyyy_mm_dd", "yyyy-MM-dd 00:00:ss"},
      {"", "english_date", "MMM dd, yyyy"},
      {"yyyy-MM-dd HH:mm", "unknown", "yyyy-MM-dd HH:mm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppTimeFormatUtils::resolvePattern(c.pattern, c.id), c.expected)
        << c.pattern.toStdString() << " / " << c.id.toStdString();
  }
}

TEST(AppTimeFormatUtilsTest, AxisAndCrosshairPatterns) {
  EXPECT_EQ(AppTimeFormatUtils::resolveAxisPattern("mm_dd_yyyy"), "MM/dd");
  EXPECT_EQ(AppTimeFormatUtils::resolveAxisPattern("dd_mm_yyyy"), "dd/MM");
  EXPECT_EQ(AppTimeFormatUtils::resolveAxisPattern("english_date"), "MMM dd");
  EXPECT_EQ(AppTimeFormatUtils::resolveAxisPattern("nonsense"), "MM-dd");
  EXPECT_EQ(AppTimeFormatUtils::resolveCrosshairPattern("english_date"), "MMM dd, yyyy HH:mm:ss");
}

TEST(AppTimeFormatUtilsTest, ContainsTimeTokenIgnoresQuotedText) {
  EXPECT_FALSE(AppTimeFormatUtils::containsTimeToken("yyyy-MM-dd"));
  EXPECT_FALSE(AppTimeFormatUtils::containsTimeToken("'hms' yyyy"));
  EXPECT_TRUE(AppTimeFormatUtils::containsTimeToken("'at' HH"));
  EXPECT_TRUE(AppTimeFormatUtils::containsTimeToken("ss"));
}

TEST(AppTimeFormatUtilsTest, FormatTimestampExactInZones) {
  struct Case {
    qint64 ms;
    QString pattern, zone, expected;
  };
  const Case cases[] = {
      {0, "yyyy-MM-dd HH:mm:ss ZZ", "UTC", "1970-01-01 00:00:00 +00:00"},
      {0, "yyyy-MM-dd HH:mm:ss ZZ", "Asia/Shanghai", "1970-01-01 08:00:00 +08:00"},
      {0, "ZZZ", "Asia/Shanghai", "CST"},
      {0, "ZZZ", "UTC", "UTC"},
      {0, "hh HH a", "UTC", "12 00 AM"},
      {utcMs(2024, 3, 5, 12, 0, 0), "hh a", "UTC", "12 PM"},
      {utcMs(2024, 3, 5, 13, 4, 5), "hh:mm:ss a", "UTC", "01:04:05 PM"},
      {utcMs(2024, 12, 31, 23, 0, 0), "MMM MM dd", "UTC", "Dec 12 31"},
      // Unknown zones fall back to Asia/Shanghai; India is +5:30.
      {0, "HH:mm ZZ", "Nowhere/City", "08:00 +08:00"},
      {0, "HH:mm ZZ", "Asia/Kolkata", "05:30 +05:30"},
      {0, "HH:mm ZZ", "America/St_Johns", "20:30 -03:30"},
      // Characters that start no token are copied; "M" alone is not one.
      {utcMs(2024, 3, 5, 0, 0, 0), "d.M.y yyyy", "UTC", "d.M.y 2024"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppTimeFormatUtils::formatTimestampExact(c.ms, c.pattern, c.zone), c.expected)
        << c.pattern.toStdString() << " in " << c.zone.toStdString();
  }
}

TEST(AppTimeFormatUtilsTest, FormatTimestampAdaptsThePatternToTheDateFormat) {
  const qint64 noon = utcMs(2024, 3, 5, 12, 0, 0);
  EXPECT_EQ(AppTimeFormatUtils::formatTimestamp(noon, AppTimeFormatUtils::resolveCrosshairPattern("english_date"),
                                                "english_date", "UTC"),
            "Mar 05, 2024 12:00:00");
  EXPECT_EQ(AppTimeFormatUtils::formatTimestamp(noon, "yyyy-MM-dd HH:mm", "dd_mm_yyyy", "UTC"), "05/03/2024 12:00");
}

TEST(AppTimeFormatUtilsTest, CrosshairLabelAddsTimeOnlyToDatePatternsBelowADay) {
  const qint64 t = utcMs(2024, 3, 5, 9, 7, 3);
  struct Case {
    qint64 interval;
    QString pattern, expected;
  };
  const Case cases[] = {
      {86'400'000, "yyyy-MM-dd", "2024-03-05"},
      {30'000, "yyyy-MM-dd", "2024-03-05 09:07:03"},
      {3'600'000, "yyyy-MM-dd", "2024-03-05 09:07"},
      {60'000, "MM/dd/yyyy", "03/05/2024 09:07"},
      {30'000, "yyyy-MM-dd HH:mm", "2024-03-05 09:07"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppTimeFormatUtils::formatChartCrosshairTimestamp(c.interval, c.pattern, "UTC", t), c.expected)
        << c.interval;
  }
}

TEST(AppTimeFormatUtilsTest, AxisLabelShowsTimesOnMinorIntradayTicks) {
  const qint64 t = utcMs(2024, 3, 5, 9, 7, 3);
  EXPECT_EQ(AppTimeFormatUtils::formatChartAxisTimestamp(true, false, "MM-dd", "UTC", t), "09:07");
  EXPECT_EQ(AppTimeFormatUtils::formatChartAxisTimestamp(true, true, "MM-dd", "UTC", t), "03-05");
  EXPECT_EQ(AppTimeFormatUtils::formatChartAxisTimestamp(false, false, "MMM dd", "UTC", t), "Mar 05");
  EXPECT_EQ(AppTimeFormatUtils::formatChartAxisTimestamp(true, false, "dd HH", "UTC", t), "05 09");
}

}  // namespace
}  // namespace kw
