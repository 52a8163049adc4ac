#include "kit/components/chart/tools_bar/chart_tools_bar_options.h"

#include "common/utils/app_alert_dialog.h"
#include "common/utils/chart_toolbar_settings.h"
#include "foundation/service_registry.h"
#include "kit/components/chart_indicator_option.h"
#include "shell/shortcuts/shortcut_service.h"
#include "support/recorded_alerts.h"
#include "support/scoped_locale.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace kw {
namespace {

// Settings whose data source a test sets; nothing is saved.
class FakeToolbarSettings : public ChartToolbarSettings {
 public:
  ObservableValue<QString>& defaultDataSource() override { return source; }
  ObservableValue<bool>& autoTradingEnabled() override { return autoTrading; }
  QCoro::Task<void> updateAutoTradingEnabled(bool enabled) override {
    autoTrading.set(enabled);
    co_return;
  }
  ObservableValue<QString> source{QStringLiteral("Binance")};
  ObservableValue<bool> autoTrading{true};
};

class ScopedToolbarSettings {
 public:
  ScopedToolbarSettings() : previous_(ChartToolbarSettings::install(settings)) {}
  ~ScopedToolbarSettings() { ChartToolbarSettings::install(previous_); }
  std::shared_ptr<FakeToolbarSettings> settings = std::make_shared<FakeToolbarSettings>();

 private:
  std::shared_ptr<ChartToolbarSettings> previous_;
};

QStringList namesOf(const std::vector<ChartIntervalOption>& options) {
  QStringList out;
  for (const ChartIntervalOption& o : options) out << o.name + "=" + o.value;
  return out;
}

TEST(ChartIntervalOptions, FollowTheDataSourceRow) {
  ScopedToolbarSettings scoped;
  const QStringList fifteen{"M1=1m",  "M3=3m",  "M5=5m", "M15=15m", "M30=30m", "H1=1h", "H2=2h", "H4=4h",
                            "H6=6h",  "H8=8h",  "H12=12h", "D1=1d", "D3=3d",   "W1=1w", "1M=1M"};
  struct Case {
    const char* source;
    QStringList expected;
  };
  for (const Case& c : {Case{"Binance", fifteen}, Case{"HTX", fifteen}, Case{"OKX", fifteen},
                        Case{"Kraken", {}}, Case{"binance", {}}, Case{"", {}}}) {
    SCOPED_TRACE(c.source);
    scoped.settings->source.set(c.source);
    EXPECT_EQ(namesOf(resolveChartIntervalOptions()), c.expected);
  }
  ChartToolbarSettings::install(nullptr);
  EXPECT_TRUE(resolveChartIntervalOptions().empty()) << "no settings installed";
}

TEST(ChartIntervalOptions, SkipMalformedRowsAndEntries) {
  const auto row = [](Value interval) {
    ValueMap map;
    map.insert({QStringLiteral("name"), Value(QStringLiteral("X"))});
    if (!interval.isNull()) map.insert({QStringLiteral("interval"), interval});
    return Value(map);
  };
  const auto entry = [](Value name, Value value) {
    ValueMap map;
    if (!name.isNull()) map.insert({QStringLiteral("name"), name});
    if (!value.isNull()) map.insert({QStringLiteral("value"), value});
    return Value(map);
  };
  struct Case {
    const char* name;
    Value rows;
    QStringList expected;
  };
  const std::vector<Case> cases{
      {"a row without an interval list", Value(ValueList{row(Value())}), {}},
      {"an interval that is not a list", Value(ValueList{row(Value(QStringLiteral("1m")))}), {}},
      {"odd elements are skipped",
       Value(ValueList{row(Value(ValueList{Value(qint64(3)), entry(Value("M1"), Value()),
                                           entry(Value(), Value("1m")), entry(Value("M5"), Value("5m"))}))}),
       {"M5=5m"}},
      {"the first row of the name wins",
       Value(ValueList{row(Value(ValueList{entry(Value("A"), Value("a"))})),
                       row(Value(ValueList{entry(Value("B"), Value("b"))}))}),
       {"A=a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(namesOf(chartIntervalOptionsOf(c.rows, QStringLiteral("X"))), c.expected);
  }
}

TEST(ChartStyleOptions, TenTypesWithIconsAndLabels) {
  test::ScopedLocale english(kLocaleEnUs);
  struct Case {
    ChartStyle style;
    const char* icon;
    const char* label;
  };
  const std::vector<Case> cases{
      {ChartStyle::bars, "bars", "Bars"},
      {ChartStyle::candles, "candle", "Candles"},
      {ChartStyle::hollowCandles, "hollow_candles", "Hollow candles"},
      {ChartStyle::volumeCandles, "volume_candles", "Volume candles"},
      {ChartStyle::line, "line", "Line"},
      {ChartStyle::lineWithMarkers, "line_with_markers", "Line with markers"},
      {ChartStyle::stepLine, "step_line", "Step line"},
      {ChartStyle::area, "area", "Area"},
      {ChartStyle::hlcArea, "hlc_area", "HLC area"},
      {ChartStyle::baseline, "base_line", "Baseline"},
  };
  const std::map<ChartStyle, QString> icons = resolveChartStyleIcons();
  ASSERT_EQ(icons.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    EXPECT_EQ(chartToolbarStyles()[i], c.style);
    EXPECT_EQ(icons.at(c.style), QString("assets/svg/%1.svg").arg(c.icon));
    EXPECT_EQ(chartStyleIcon(c.style), icons.at(c.style));
    EXPECT_EQ(resolveChartStyleLabel(c.style), c.label);
  }
  // A type the toolbar does not offer.
  EXPECT_EQ(chartStyleIcon(ChartStyle::renko), kChartStyleFallbackIcon);
  EXPECT_EQ(resolveChartStyleLabel(ChartStyle::renko), "renko");
}

class ChartCommandTooltipTest : public ::testing::Test {
 protected:
  void SetUp() override { ServiceRegistry::instance().reset(); }
  void TearDown() override { ServiceRegistry::instance().reset(); }
  test::ScopedLocale english_{kLocaleEnUs};
};

TEST_F(ChartCommandTooltipTest, ChartScopeOnlyExceptNewOrder) {
  auto& shortcuts = ServiceRegistry::instance().put(std::make_unique<ShortcutService>(AppShortcutPlatform::linux));
  shortcuts.registerShortcuts({
      ShortcutDefinition::primary("chart.zoom_in", "chart.zoom_in.shortcut", Qt::Key_Equal,
                                  {.scope = chartShortcutScope()}),
      ShortcutDefinition::primary("chart.zoom_out", "chart.zoom_out.shortcut", Qt::Key_Minus),
      ShortcutDefinition::primary("order.create", "order.create.shortcut", Qt::Key_N),
  });
  EXPECT_EQ(chartCommandTooltip("zoom_in", "chart.zoom_in"), "Zoom in (Ctrl+=)");
  EXPECT_EQ(chartCommandTooltip("zoom_out", "chart.zoom_out"), "zoom_out") << "bound outside the chart scope";
  EXPECT_EQ(chartCommandTooltip("new_order", "order.create"), "New order (Ctrl+N)");
  EXPECT_EQ(chartCommandTooltip("refresh_kline", "chart.refresh"), "refresh_kline");
}

TEST(ChartToolbarSelectedLook, AccentFillAndBorderOnlyWhenSelected) {
  ButtonWidgetOptions selected;
  applyChartToolbarSelectedLook(selected, true);
  EXPECT_EQ(selected.backgroundColor->resolve(), QColor::fromRgba(qRgba(0xFF, 0x57, 0x14, 51)));
  EXPECT_EQ(selected.borderColor->resolve(), QColor::fromRgba(0xFFFF5714));
  EXPECT_EQ(selected.borderRadius, 4);
  ButtonWidgetOptions plain;
  applyChartToolbarSelectedLook(plain, false);
  EXPECT_EQ(plain.backgroundColor->resolve().alpha(), 0);
  EXPECT_EQ(plain.borderColor->resolve().alpha(), 0);
}

TEST(ChartIndicatorLimitAlert, WarnsInItsWindow) {
  auto alerts = std::make_shared<test::RecordedAlerts>();
  AppAlertDialog::installPresenter(alerts);
  QObject window;
  ObservableList<ChartIndicator> list;
  list.assign({{"MARenderer", "MA"}, {"EMARenderer", "EMA"}, {"KDJRenderer", "KDJ"}, {"OBVRenderer", "OBV"}});
  toggleChartIndicatorByList(list, chartIndicatorLimitAlert(&window), *chartIndicatorOptionFor("RSIRenderer"));
  AppAlertDialog::installPresenter(nullptr);
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].context, &window);
  EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::warning);
  EXPECT_EQ(alerts->shown[0].alert.message, "max_four_indicators");
  EXPECT_EQ(list.items().size(), 4u);
}

}  // namespace
}  // namespace kw
