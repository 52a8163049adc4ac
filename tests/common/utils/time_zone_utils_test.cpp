#include "common/utils/time_zone_utils.h"

#include "foundation/errors.h"
#include "jov_view_chart/core/time/jov_time_label_context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kw {
namespace {

TEST(AppTimeZoneUtilsTest, NormalizeTimeZoneId) {
  const std::pair<QString, QString> cases[] = {
      {"UTC", "UTC"},
      {" UTC ", "UTC"},
      {"utc", "Asia/Shanghai"},
      {"", "Asia/Shanghai"},
      {QString(), "Asia/Shanghai"},
      {" America/New_York ", "America/New_York"},
      {"america/new_york", "Asia/Shanghai"},
      {"UTC+08:00", "Asia/Shanghai"},
      {"Nowhere/City", "Asia/Shanghai"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(AppTimeZoneUtils::normalizeTimeZoneId(input), expected) << input.toStdString();
  }
}

TEST(AppTimeZoneUtilsTest, ResolveTimeZone) {
  EXPECT_EQ(AppTimeZoneUtils::resolveTimeZone(" UTC "), JovChartTimeZone::utc());
  EXPECT_EQ(AppTimeZoneUtils::resolveTimeZone("Europe/Berlin"), JovChartTimeZone::iana("Europe/Berlin"));
  EXPECT_EQ(AppTimeZoneUtils::resolveTimeZone(""), JovChartTimeZone::iana("Asia/Shanghai"));
  EXPECT_EQ(AppTimeZoneUtils::resolveTimeZone("Mars/Olympus"), JovChartTimeZone::iana("Asia/Shanghai"));
}

TEST(JovChartTimeZoneTest, IanaRejectsIdsTheDatabaseDoesNotHold) {
  try {
    JovChartTimeZone::iana("utc");
    FAIL() << "expected a failure";
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), "Unsupported IANA time zone.");
  }
  EXPECT_THROW(JovChartTimeZone::iana(""), Error);
  EXPECT_EQ(JovChartTimeZone::iana("Asia/Tokyo").id(), QString("Asia/Tokyo"));
  EXPECT_EQ(JovChartTimeZone::utc().id(), QString("UTC"));
  EXPECT_FALSE(JovChartTimeZone::local().id().has_value());
}

TEST(JovChartTimeZoneTest, SupportKnowsLinksButNotQtOffsetNames) {
  using S = detail::JovChartTimeZoneSupport;
  EXPECT_TRUE(S::isSupportedTimeZone("Asia/Shanghai"));
  EXPECT_TRUE(S::isSupportedTimeZone("UTC"));
  EXPECT_FALSE(S::isSupportedTimeZone("UTC+08:00"));
  EXPECT_FALSE(S::isSupportedTimeZone("asia/shanghai"));
  // Links and the Etc zones belong to the database too; its placeholder does not.
  EXPECT_TRUE(S::isSupportedTimeZone("US/Eastern"));
  EXPECT_TRUE(S::isSupportedTimeZone("Etc/GMT+8"));
  EXPECT_FALSE(S::isSupportedTimeZone("Factory"));
  const QStringList& ids = S::supportedTimeZoneIds();
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_GT(ids.size(), 300);
  EXPECT_EQ(S::offsetForTimestamp(0, JovChartTimeZone::iana("Asia/Kolkata")), 19800);
  EXPECT_EQ(S::abbreviationForTimestamp(0, JovChartTimeZone::utc()), "UTC");
}

TEST(JovChartTimeZoneTest, LabelContextResolvesInItsZone) {
  const JovTimeLabelContext context{0, 60'000, JovTimeAxisUnit::minute, true, JovChartTimeZone::iana("Asia/Tokyo")};
  EXPECT_EQ(context.dateTime().time().hour(), 9);
}

TEST(AppTimeZoneUtilsTest, OffsetLabelAndHumanizedIds) {
  EXPECT_EQ(AppTimeZoneUtils::offsetLabel(8 * 3600), "+8");
  EXPECT_EQ(AppTimeZoneUtils::offsetLabel(-(3 * 3600 + 30 * 60)), "-3:30");
  EXPECT_EQ(AppTimeZoneUtils::offsetLabel(5 * 3600 + 45 * 60), "+5:45");
  EXPECT_EQ(AppTimeZoneUtils::offsetLabel(0), "+0");
  EXPECT_EQ(AppTimeZoneUtils::humanizeId("America/New_York"), "America / New York");
  EXPECT_EQ(AppTimeZoneUtils::humanizeId("Etc/GMT+8"), "Etc / Gmt+8");
  EXPECT_EQ(AppTimeZoneUtils::humanizeId("America/Argentina/BUENOS_AIRES"), "America / Argentina / Buenos Aires");
}

TEST(AppTimeZoneUtilsTest, SupportedOptionsStartWithUtcAndFollowTheOffsets) {
  const auto& options = AppTimeZoneUtils::supportedOptions();
  ASSERT_GT(options.size(), 300u);
  EXPECT_EQ(options.front().id, "UTC");
  EXPECT_EQ(options.front().label, "(UTC+0) UTC");
  EXPECT_EQ(options.front().zone, JovChartTimeZone::utc());
  EXPECT_EQ(std::count_if(options.begin(), options.end(), [](const auto& o) { return o.id == "UTC"; }), 1);

  const auto kolkata = std::find_if(options.begin(), options.end(), [](const auto& o) { return o.id == "Asia/Kolkata"; });
  ASSERT_NE(kolkata, options.end());
  EXPECT_EQ(kolkata->label, "(UTC+5:30) Asia / Kolkata");
  const auto etc = std::find_if(options.begin(), options.end(), [](const auto& o) { return o.id == "Etc/GMT+8"; });
  ASSERT_NE(etc, options.end());
  EXPECT_EQ(etc->label, "(UTC-8) Etc / Gmt+8");

  // The rest is ordered by the offset in the label, then by label.
  const auto minutes = [](const QString& label) {
    const QString offset = label.mid(4, label.indexOf(u')') - 4);
    const QStringList parts = offset.mid(1).split(u':');
    const int value = parts[0].toInt() * 60 + (parts.size() > 1 ? parts[1].toInt() : 0);
    return offset.startsWith(u'-') ? -value : value;
  };
  for (size_t i = 2; i < options.size(); ++i) {
    const int a = minutes(options[i - 1].label);
    const int b = minutes(options[i].label);
    ASSERT_TRUE(a < b || (a == b && options[i - 1].label <= options[i].label)) << options[i].id.toStdString();
  }
}

}  // namespace
}  // namespace kw
