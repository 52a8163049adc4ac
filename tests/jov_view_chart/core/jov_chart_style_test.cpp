#include "jov_view_chart/core/jov_chart_style.h"

#include "jov_view_chart/core/chart_pointer_mode.h"
#include "jov_view_chart/core/jov_chart_localizations.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

std::shared_ptr<const JovChartStyle> chineseStyle() {
  return std::make_shared<const JovChartStyle>(JovChartStyle{.localizations = JovChartZhCnLocalizations::shared()});
}

TEST(JovChartStyleTest, TheDefaultStyleDrawsCandlesWithARightAxisAndEnglishTexts) {
  const JovChartStyle style;
  EXPECT_EQ(style.chartStyle, ChartStyle::candles);
  EXPECT_EQ(style.priceAxisAlignment, PriceAxisAlignment::right);
  EXPECT_EQ(style.priceAxisWidth, 60);
  EXPECT_EQ(style.pricePrecision, 2);
  EXPECT_TRUE(style.showPriceAxis && style.showTimeAxis && style.showGrid && style.showCurrentPrice);
  EXPECT_EQ(style.baseColor.rgba(), 0xFFFF5714);
  EXPECT_EQ(style.backgroundColor.rgba(), 0x00000000u);
  EXPECT_EQ(style.axisTextColor.rgba(), 0x6AFFFFFF);
  EXPECT_EQ(style.timeZone, JovChartTimeZone::local());
  EXPECT_FALSE(style.timeFormatter || style.timeAxisLabelFormatter || style.crosshairTimeFormatter);
  EXPECT_EQ(&style.texts(), JovChartEnLocalizations::shared().get());
}

TEST(JovChartStyleTest, PricesTakeThePrecisionOfTheStyleOrTheCall) {
  const JovChartStyle style{.pricePrecision = 3};
  EXPECT_EQ(style.formatPrice(1234.5), "1,234.500");
  EXPECT_EQ(style.formatPrice(1234.5, 2), "1,234.50");
  EXPECT_EQ(style.formatPrice(0.000123, 2), "0.000123");
  EXPECT_EQ(style.formatPrice(0.000123, 2, true), "0.00");
  EXPECT_EQ(style.formatPrice(0.125, 2, true), "0.13");
}

TEST(JovChartStyleTest, AxisLabelsTakeTheFullFormatterThenTheSimpleOneThenTheDefault) {
  const JovTimeLabelContext tick{1'710'511'800'000, 3'600'000, JovTimeAxisUnit::minute, false, JovChartTimeZone::utc()};
  JovChartStyle style;
  EXPECT_EQ(style.formatTimeAxisLabel(tick), "14:10");
  EXPECT_EQ(style.formatCrosshairTimeLabel(tick), "2024-03-15 14:10");
  style.timeFormatter = [](qint64 ms) { return QString::number(ms); };
  EXPECT_EQ(style.formatTimeAxisLabel(tick), "1710511800000");
  EXPECT_EQ(style.formatCrosshairTimeLabel(tick), "2024-03-15 14:10");  // the simple formatter has no say here
  style.timeAxisLabelFormatter = [](const JovTimeLabelContext& c) { return enumName(c.unit); };
  style.crosshairTimeFormatter = [](const JovTimeLabelContext& c) { return QString::number(c.intervalMs); };
  EXPECT_EQ(style.formatTimeAxisLabel(tick), "minute");
  EXPECT_EQ(style.formatCrosshairTimeLabel(tick), "3600000");
  EXPECT_EQ(defaultTimeFormatter(tick.timestamp, JovChartTimeZone::iana("Asia/Shanghai")), "22:10");
}

TEST(JovChartStyleTest, FieldNamesAndPriceSourcesAreTranslatedExactly) {
  const auto zh = chineseStyle();
  const JovChartStyle en;
  const std::tuple<QString, QString, QString> labels[] = {
      {"volume", "Volume", "成交量"},
      {"open", "O", "开"},
      {"high", "H", "高"},
      {"low", "L", "低"},
      {"close", "C", "收"},
      {"Volume", "Volume", "Volume"},
      {"", "", ""},
  };
  for (const auto& [key, english, chinese] : labels) {
    EXPECT_EQ(en.translatedLabel(key), english) << key.toStdString();
    EXPECT_EQ(zh->translatedLabel(key), chinese) << key.toStdString();
  }
  const std::tuple<QString, QString, QString> sources[] = {
      {"open", "Open", "开盘价"},   {"high", "High", "最高价"},  {"low", "Low", "最低价"},
      {"close", "Close", "收盘价"}, {"Open", "Close", "收盘价"}, {"", "Close", "收盘价"},
  };
  for (const auto& [source, english, chinese] : sources) {
    EXPECT_EQ(en.priceSourceLabel(source), english) << source.toStdString();
    EXPECT_EQ(zh->priceSourceLabel(source), chinese) << source.toStdString();
  }
}

TEST(JovChartStyleTest, ACopyIsANewStyleWithTheCurrentAxisWidth) {
  const auto style =
      std::make_shared<const JovChartStyle>(JovChartStyle{.priceAxisWidth = 87, .chartStyle = ChartStyle::area});
  const auto copy = style->copyWith(std::nullopt, false);
  EXPECT_NE(copy, style);
  EXPECT_EQ(copy->priceAxisWidth, 87);
  EXPECT_EQ(copy->chartStyle, ChartStyle::area);
  EXPECT_FALSE(copy->showGrid);
  EXPECT_EQ(style->copyWith(ChartStyle::kagi)->chartStyle, ChartStyle::kagi);
  EXPECT_TRUE(style->copyWith(ChartStyle::kagi)->showGrid);
}

TEST(JovChartStyleTest, EnumerationsReadBackFromTheirNames) {
  for (int i = 0; i <= int(ChartStyle::kagi); ++i) {
    EXPECT_EQ(parseChartStyle(enumName(ChartStyle(i))), ChartStyle(i));
  }
  EXPECT_EQ(enumName(ChartStyle::hollowCandles), "hollowCandles");
  EXPECT_EQ(parsePriceAxisAlignment(enumName(PriceAxisAlignment::none)), PriceAxisAlignment::none);
  EXPECT_EQ(parseChartPointerMode(enumName(ChartPointerMode::mouse)), ChartPointerMode::mouse);
  EXPECT_FALSE(parseChartStyle("Candles"));
  EXPECT_EQ(enumName(ChartStyle(99)), "");
  EXPECT_EQ(enumName(JovTimeAxisUnit::week), "week");
  EXPECT_EQ(enumName(JovTimeZoneKind::iana), "iana");
}

}  // namespace
}  // namespace kw
