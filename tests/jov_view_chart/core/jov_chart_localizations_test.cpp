#include "jov_view_chart/core/jov_chart_localizations.h"

#include "jov_view_chart/core/time/jov_chart_time_zone.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(JovChartLocalizationsTest, BothSetsHoldEveryTextAndTheirKeyedOperations) {
  const JovChartLocalizations& en = *JovChartEnLocalizations::shared();
  const JovChartLocalizations& zh = *JovChartZhCnLocalizations::shared();
  EXPECT_EQ(en.closeAction, "Close");
  EXPECT_EQ(en.priceSourceClose, "Close");
  EXPECT_NE(zh.closeAction, zh.priceSourceClose);
  EXPECT_NE(en.marketProfileColorMode, en.marketProfileBlockColor);
  EXPECT_EQ(zh.marketProfileColorMode, zh.marketProfileBlockColor);
  EXPECT_EQ(en.amountHint, zh.amountHint);
  EXPECT_EQ(zh.loadingHistory, "正在加载历史 K 线...");
  EXPECT_EQ(en.marketProfileHeightPriceScale, "Price Scale");

  EXPECT_EQ(en.monthShortNames().size(), 12);
  EXPECT_EQ(en.monthShortNames().front(), "Jan");
  EXPECT_EQ(zh.monthShortNames().front(), "1月");
  EXPECT_EQ(zh.monthShortNames().back(), "12月");
  EXPECT_EQ(zh.lineWidthValue(3), "3px");
  EXPECT_EQ(en.measureSpan(-4, "4h"), "-4 bars, 4h");
  EXPECT_EQ(zh.measureSpan(12, "1d 2h"), "12 根 K 线，1d 2h");
  EXPECT_EQ(en.chartPlaceholder("renko"), "Chart style: renko\n(Concrete painting logic is required)");
  EXPECT_EQ(zh.chartPlaceholder("renko"), "图表样式: renko\n(需实现具体的绘制逻辑)");

  const std::tuple<QString, QString, QString> names[] = {
      {"Volume", "Volume", "成交量"}, {"DonChian", "Donchian", "Donchian"}, {"SuperTrend", "SuperTrend", "SuperTrend"},
      {"MACD", "MACD", "MACD"},       {"volume", "volume", "volume"},
  };
  for (const auto& [name, english, chinese] : names) {
    EXPECT_EQ(en.indicatorDisplayName(name), english);
    EXPECT_EQ(zh.indicatorDisplayName(name), chinese);
  }
  EXPECT_EQ(en.indicatorSubtitle("MA"), "Moving Average");
  EXPECT_EQ(zh.indicatorSubtitle("Market Profile"), "市场轮廓 TPO");
  EXPECT_FALSE(en.indicatorSubtitle("ma"));
  EXPECT_FALSE(zh.indicatorSubtitle("Volume"));

  EXPECT_EQ(JovChartTimeZone::utc().abbreviationForTimestamp(0, &zh), "UTC");
}

}  // namespace
}  // namespace kw
