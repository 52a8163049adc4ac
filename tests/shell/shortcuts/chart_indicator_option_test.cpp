#include "kit/components/chart_indicator_option.h"

#include "jov_view_chart/indicators/indicator_factory.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(ChartIndicatorOptions, EighteenInTheirOrder) {
  QStringList names;
  for (const ChartIndicatorOption& o : chartIndicatorOptions()) names.push_back(o.name);
  EXPECT_EQ(names, (QStringList{"Volume", "Volume Profile", "Market Profile", "MACD", "MA", "RSI", "BOLL", "EMA",
                                "SuperTrend", "SAR", "ATR", "CCI", "DonChian", "KDJ", "MFI", "OBV", "VWAP", "WMA"}));
  EXPECT_EQ(chartIndicatorOptionFor("VolumeRenderer"),
            (ChartIndicatorOption{"Volume", "VolumeRenderer", "Volume"}));
  EXPECT_EQ(chartIndicatorOptionFor("BollRenderer")->displayName, "Bollinger Bands");
  EXPECT_EQ(chartIndicatorOptionFor("IndicatorRenderer"), std::nullopt);
}

ChartIndicator ind(const char* type, const char* name) { return ChartIndicator{type, name}; }

TEST(ToggleChartIndicatorByList, AddsRemovesAndStopsAtFour) {
  const ChartIndicatorOption rsi = *chartIndicatorOptionFor("RSIRenderer");
  struct Case {
    const char* name;
    std::vector<ChartIndicator> before;
    std::vector<ChartIndicator> after;
    int limits;
    int notifications;
  };
  const std::vector<Case> cases{
      {"added to an empty list", {}, {ind("RSIRenderer", "RSI")}, 0, 1},
      {"added as the fourth",
       {ind("MARenderer", "MA"), ind("EMARenderer", "EMA"), ind("KDJRenderer", "KDJ")},
       {ind("MARenderer", "MA"), ind("EMARenderer", "EMA"), ind("KDJRenderer", "KDJ"), ind("RSIRenderer", "RSI")},
       0,
       1},
      {"a fifth is refused, unchanged and silent",
       {ind("MARenderer", "MA"), ind("EMARenderer", "EMA"), ind("KDJRenderer", "KDJ"), ind("OBVRenderer", "OBV")},
       {ind("MARenderer", "MA"), ind("EMARenderer", "EMA"), ind("KDJRenderer", "KDJ"), ind("OBVRenderer", "OBV")},
       1,
       0},
      {"one of four is removed",
       {ind("MARenderer", "MA"), ind("RSIRenderer", "RSI"), ind("KDJRenderer", "KDJ"), ind("OBVRenderer", "OBV")},
       {ind("MARenderer", "MA"), ind("KDJRenderer", "KDJ"), ind("OBVRenderer", "OBV")},
       0,
       1},
      {"every indicator of the kind goes",
       {ind("RSIRenderer", "RSI"), ind("MARenderer", "MA"), ind("RSIRenderer", "RSI 2")},
       {ind("MARenderer", "MA")},
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObservableList<ChartIndicator> list;
    list.assign(c.before);
    int notifications = 0;
    int limits = 0;
    Lifetime lifetime;
    list.changes([&](const std::vector<ChartIndicator>&) { ++notifications; }, lifetime);
    toggleChartIndicatorByList(list, [&] { ++limits; }, rsi);
    EXPECT_EQ(list.items(), c.after);
    EXPECT_EQ(limits, c.limits);
    EXPECT_EQ(notifications, c.notifications);
  }
}

// The menus hand an option's name to the indicator factory, and the chart
// tells indicators apart by kind: both must agree with what the factory makes.
TEST(ChartIndicatorOptions, EachNameMakesItsOwnKind) {
  QStringList factoryNames = IndicatorFactory::names();
  for (const ChartIndicatorOption& o : chartIndicatorOptions()) {
    ASSERT_TRUE(factoryNames.contains(o.name)) << o.name.toStdString();
    EXPECT_EQ(createIndicator(o.name)->rendererType(), o.rendererType) << o.name.toStdString();
  }
  // Every kind the factory makes has its option; only the aliases lack one.
  for (const QString& name : factoryNames) {
    const IndicatorRendererPtr renderer = createIndicator(name);
    const auto option = chartIndicatorOptionFor(renderer->rendererType());
    ASSERT_TRUE(option) << name.toStdString();
    EXPECT_EQ(createIndicator(option->name)->rendererType(), renderer->rendererType()) << name.toStdString();
  }
  factoryNames.removeIf([](const QString& n) { return n == "VOL" || n == "VPVR" || n == "TPO"; });
  EXPECT_EQ(factoryNames.size(), qsizetype(chartIndicatorOptions().size()));
}

}  // namespace
}  // namespace kw
