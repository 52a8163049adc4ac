#include "pages/main/extension/extension_market_texts.h"

#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace kw {
namespace {

// 10 June 2024, 15:30 in Shanghai (UTC+8 all year).
const QTimeZone kZone("Asia/Shanghai");
const QDateTime kNow(QDate(2024, 6, 10), QTime(15, 30), kZone);

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute), kZone);
}

TEST(ExtensionMarketTextsTest, InstallCountsInBothLanguages) {
  struct Case {
    qint64 count;
    const char* english;
    const char* chinese;
  };
  const Case cases[] = {
      {-3, "-3", "-3"},          {0, "0", "0"},           {999, "999", "999"},          {1000, "1.0k", "1.0k"},
      {1234, "1.2k", "1.2k"},    {5000, "5.0k", "5.0k"},  {9999, "10.0k", "10.0k"},     {10'000, "10k", "1.0万"},
      {12'345, "12k", "1.2万"},  {99'999, "100k", "10.0万"}, {123'456, "123k", "12万"},
  };
  for (const bool chinese : {false, true}) {
    test::ScopedLocale language{chinese ? kLocaleZhCn : kLocaleEnUs};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.count);
      EXPECT_EQ(formatExtensionInstalls(c.count), QString::fromUtf8(chinese ? c.chinese : c.english));
    }
  }
  test::ScopedLocale english{kLocaleEnUs};
  EXPECT_EQ(formatExtensionDownloadText(12'345), "12k downloads");
  test::ScopedLocale chinese{kLocaleZhCn};
  EXPECT_EQ(formatExtensionDownloadText(12'345), QString::fromUtf8("1.2万 下载"));
}

TEST(ExtensionMarketTextsTest, WithNoLanguageSetCountsReadAsEnglish) {
  test::ScopedLocale kept;
  Translations::instance().clearLocale();
  EXPECT_EQ(formatExtensionInstalls(12'345), "12k");
}

TEST(ExtensionMarketTextsTest, StarsOfARating) {
  using K = MarketStarKind;
  struct Case {
    double rating;
    std::array<K, 5> stars;
  };
  const Case cases[] = {
      {3.5, {K::full, K::full, K::full, K::half, K::empty}},
      {3.4, {K::full, K::full, K::full, K::empty, K::empty}},
      {0.5, {K::half, K::empty, K::empty, K::empty, K::empty}},
      {0, {K::empty, K::empty, K::empty, K::empty, K::empty}},
      {-1, {K::empty, K::empty, K::empty, K::empty, K::empty}},
      {std::nan(""), {K::empty, K::empty, K::empty, K::empty, K::empty}},
      {7, {K::full, K::full, K::full, K::full, K::full}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rating);
    EXPECT_EQ(marketStarKinds(c.rating), c.stars);
  }
}

TEST(ExtensionMarketTextsTest, AccentsAndModeLabels) {
  EXPECT_EQ(extensionAccentForType("Risk Control").rgba(), 0xFFED201D);
  EXPECT_EQ(extensionAccentForType("blueprint risk").rgba(), 0xFFED201D);
  EXPECT_EQ(extensionAccentForType("signal-indicator").rgba(), kMarketBlue);
  EXPECT_EQ(extensionAccentForType("Indicator").rgba(), kMarketBlue);
  EXPECT_EQ(extensionAccentForType("debugger").rgba(), 0xFF00C2A8);
  EXPECT_EQ(extensionAccentForType("Blueprint").rgba(), kMarketAccent);
  EXPECT_EQ(extensionAccentForType("tool").rgba(), kMarketInstalledGreen);
  EXPECT_EQ(extensionAccentForType("").rgba(), kMarketInstalledGreen);

  test::ScopedLocale chinese{kLocaleZhCn};
  EXPECT_EQ(extensionModeLabel("  Blueprint "), QString::fromUtf8("蓝图"));
  EXPECT_EQ(extensionModeLabel("SCRIPT"), QString::fromUtf8("脚本"));
  EXPECT_EQ(extensionModeLabel("tool"), "");
  EXPECT_EQ(extensionModeLabel("  "), "");
}

TEST(ExtensionMarketTextsTest, ImageAddressesResolveAgainstTheMakersOrigin) {
  test::ScopedEnv maker{"KWELT_SERVICE_BASE_URL", QByteArray("https://maker.example:8443/")};
  const struct {
    const char* text;
    const char* address;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"https://cdn.example/a.png", "https://cdn.example/a.png"},
      {" http://cdn.example/a.png ", "http://cdn.example/a.png"},
      {"/uploads/a.png", "https://maker.example:8443/uploads/a.png"},
      {"uploads/a.png", "https://maker.example:8443/uploads/a.png"},
      {"HTTPS://cdn.example/a.png", "https://maker.example:8443/HTTPS://cdn.example/a.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(resolveExtensionApiImageUrl(c.text), c.address);
  }
  test::ScopedEnv unset{"KWELT_SERVICE_BASE_URL", std::nullopt};
  EXPECT_EQ(resolveExtensionApiImageUrl("uploads/a.png"), "");
}

TEST(ExtensionMarketTextsTest, MarketDatesAreReadInTheZoneOfNow) {
  const QDateTime sample = at(2024, 5, 1, 12, 30);
  const QString seconds = QString::number(sample.toSecsSinceEpoch());
  const QString millis = QString::number(sample.toMSecsSinceEpoch());
  const struct {
    QString text;
    std::optional<QDateTime> date;
  } cases[] = {
      {seconds, sample},
      {millis, sample},
      {"  " + seconds + " ", sample},
      {"2024-05-01 12:30:00", sample},
      {"2024-05-01T12:30:00", sample},
      {"2024-05-01T04:30:00Z", sample},
      {"2024-05-01", at(2024, 5, 1)},
      {"yesterday", std::nullopt},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"9999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const std::optional<QDateTime> read = parseMarketDate(c.text, kNow);
    ASSERT_EQ(read.has_value(), c.date.has_value());
    if (!read) continue;
    EXPECT_EQ(*read, *c.date);
    EXPECT_EQ(read->date(), c.date->date());
    EXPECT_EQ(read->time(), c.date->time());
  }
}

TEST(ExtensionMarketTextsTest, CalendarDistances) {
  const struct {
    QDateTime date;
    QDateTime now;
    qint64 days;
    int months;
    int years;
  } cases[] = {
      {at(2024, 6, 10, 23, 0), kNow, 0, 0, 0},
      {at(2024, 6, 12), kNow, -2, 0, 0},
      {at(2024, 6, 9, 23, 59), kNow, 1, 0, 0},
      {at(2024, 3, 1), at(2024, 3, 31), 30, 0, 0},
      {at(2024, 1, 31), at(2024, 3, 1), 30, 1, 0},
      {at(2023, 6, 15), at(2024, 6, 14), 365, 11, 0},
      {at(2023, 6, 15), at(2024, 6, 15), 366, 12, 1},
      {at(2022, 7, 1), at(2024, 6, 30), 730, 23, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString() + " to " + c.now.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(calendarDayDistance(c.date, c.now), c.days);
    EXPECT_EQ(calendarMonthDistance(c.date, c.now), c.months);
    EXPECT_EQ(calendarYearDistance(c.date, c.now), c.years);
  }
}

// A day shortened by a clock change still counts as one day.
TEST(ExtensionMarketTextsTest, DayDistanceCountsCalendarDaysAcrossAClockChange) {
  const QTimeZone berlin("Europe/Berlin");
  const QDateTime before(QDate(2024, 3, 30), QTime(0, 30), berlin);
  const QDateTime after(QDate(2024, 3, 31), QTime(23, 0), berlin);
  EXPECT_EQ(calendarDayDistance(before, after), 1);
}

TEST(ExtensionMarketTextsTest, RelativeAndElapsedTexts) {
  test::ScopedLocale english{kLocaleEnUs};
  const auto iso = [](const QDateTime& d) { return d.toString(Qt::ISODate); };
  const struct {
    QString text;
    QDateTime now;
    const char* ago;
    const char* elapsed;
  } cases[] = {
      {"first release", kNow, "-", "-"},
      {"", kNow, "-", "-"},
      {iso(at(2024, 6, 10, 20, 0)), kNow, "Today", "Today"},
      {iso(at(2025, 1, 1)), kNow, "Today", "Today"},
      {iso(at(2024, 5, 12)), kNow, "29d ago", "29d"},
      {iso(at(2024, 3, 1)), at(2024, 3, 31), "1mo ago", "1mo"},
      {iso(at(2024, 2, 9)), kNow, "4mo ago", "4mo"},
      {iso(at(2023, 6, 15)), at(2024, 6, 14), "11mo ago", "11mo"},
      {iso(at(2023, 6, 15)), at(2024, 6, 15), "1y ago", "1y"},
      {iso(at(2021, 1, 1)), kNow, "3y ago", "3y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(formatRelativeMarketDate(c.text, c.now), c.ago);
    EXPECT_EQ(formatMarketElapsed(c.text, c.now), c.elapsed);
  }
  test::ScopedLocale chinese{kLocaleZhCn};
  EXPECT_EQ(formatRelativeMarketDate(iso(at(2024, 5, 12)), kNow), QString::fromUtf8("29天前"));
}

TEST(ExtensionMarketTextsTest, ChangelogDates) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"  ", ""},
      {"2024-05-01T00:00:00", "2024-05-01"},
      {"2024-05-01T08:05:00", "2024-05-01 08:05"},
      {"2024-05-01T00:00:30", "2024-05-01"},
      {" first release ", "first release"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatChangelogDate(c.text, kNow), c.shown);
  }
}

TEST(ExtensionMarketTextsTest, FileSizes) {
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {
      {-1, "-"},
      {0, "-"},
      {1, "1 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {10'239, "10.00 KB"},
      {10'240, "10.0 KB"},
      {1'048'575, "1024.0 KB"},
      {1'048'576, "1.00 MB"},
      {5'242'880, "5.00 MB"},
      {15'728'640, "15.0 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(formatFileSize(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace kw
