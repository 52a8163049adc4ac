#include "kit/components/chart/tools_bar/chart_tools_bar_core.h"

#include "chart_tools_bar_test_host.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "kit/components/chart/tools_bar/chart_toolbar_parts.h"
#include "kit/components/chart/tools_bar/chart_toolbar_slot.h"
#include "kit/widgets/menus/app_dropdown.h"
#include "kit/widgets/text_widget.h"
#include "services/settings/config_chart_toolbar_settings.h"
#include "services/settings/config_service.h"
#include "support/await_sync.h"
#include "support/golden_image.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::awaitSync;
using test::buttonNamed;
using test::iconOf;
using test::looksSelected;

// A strip over a stand-in host (or none), the real settings service on a
// settings file of its own.
class ChartToolsBarCoreTest : public ::testing::Test {
 public:
  // env_ is a member and so is already in force here: the service starts with HOME pointing at the
  // temporary directory.
  void SetUp() override {
    config_ = std::make_unique<ConfigService>();
    awaitSync(config_->init());
    // Settings are installed for the whole process; the earlier ones are kept so that TearDown can
    // put them back.
    previous_ = ChartToolbarSettings::install(std::make_shared<ConfigChartToolbarSettings>(*config_));
  }
  void TearDown() override {
    // The bar goes first, while the settings it was built with are still installed.
    bar_.reset();
    ChartToolbarSettings::install(previous_);
  }

  // `extra` carries options of a single test, such as openIndicators. The pointer mode, the
  // resolver and the change signal are overwritten here, so setting them in `extra` has no effect.
  ChartToolsBarCore& build(ChartToolsBarCoreOptions extra = {}) {
    bar_.reset();
    extra.pointerMode = &pointerMode_;
    extra.contextResolver = [this]() -> std::optional<ChartToolsBarContext> {
      if (!hasChart_) return std::nullopt;
      return host_.context();
    };
    extra.contextChanged = &contextChanged_;
    bar_ = std::make_unique<ChartToolsBarCore>(std::move(extra));
    bar_->resize(1400, ChartToolsBarCore::kHeight);
    bar_->show();
    return *bar_;
  }

  ButtonWidget* button(const QString& name) { return buttonNamed(*bar_, name); }
  void tap(const QString& name) {
    ButtonWidget* b = button(name);
    ASSERT_TRUE(b) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }
  AppDropdown* dropdownOf(const QString& name) {
    ButtonWidget* b = button(name);
    return b ? b->findChild<AppDropdown*>() : nullptr;
  }
  // The slots that show something, by name, gaps and separators left out.
  QStringList shownSlots() {
    QStringList out;
    for (ChartToolbarSlot* slot : bar_->slots()) {
      // Matches the start of the name only, so "slotIntervalSeparator" is not left out and shows
      // up as "IntervalSeparator". The first four letters, "slot", are cut from each name.
      if (slot->content() && !slot->objectName().startsWith("slotGap") &&
          !slot->objectName().startsWith("slotSeparator")) {
        out << slot->objectName().mid(4);
      }
    }
    return out;
  }
  // The slots rebuilt since `before`.
  QStringList rebuiltSince(const std::vector<int>& before) {
    QStringList out;
    const std::vector<int> now = bar_->buildCounts();
    // Counts and slots share their index. Counts of {1, 1, 2} before and {1, 2, 2} now would name
    // only the slot at index 1.
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i] != before[i]) out << bar_->slots()[i]->objectName().mid(4);
    }
    return out;
  }
  QString configPath() const { return home_.path() + "/.local/share/com.kwelt.desktop/config.toml"; }

  QTemporaryDir home_;
  QTemporaryDir tmp_;
  // Must follow the two directories, whose paths it reads, and precede config_, so that it is
  // undone only after the service is gone.
  test::ScopedEnv env_{{"HOME", home_.path().toLocal8Bit()}, {"TMPDIR", tmp_.path().toLocal8Bit()}};
  ScopedManualTime time_{1'700'000'000'123};
  test::ScopedLocale english_{kLocaleEnUs};
  std::unique_ptr<ConfigService> config_;
  std::shared_ptr<ChartToolbarSettings> previous_;
  test::StandInChartHost host_;
  ObservableValue<ChartPointerMode> pointerMode_{ChartPointerMode::crosshair};
  Signal<> contextChanged_;
  bool hasChart_ = true;
  // Last of the members, so it is destroyed before the host, the pointer mode and the signal that
  // it was given pointers to or reads.
  std::unique_ptr<ChartToolsBarCore> bar_;
};

TEST_F(ChartToolsBarCoreTest, ThirtyFourSlotsWithAndWithoutAChart) {
  // The number of slots stays the same in each case; what differs is how many have content. That
  // makes 14 shown without a chart, 18 in a detached window and 19 on a board panel, where the
  // arrangement slot joins in.
  const QStringList always{"PointerMouse", "PointerCrosshair", "ToolGroup_line", "ToolGroup_fib", "ToolGroup_shape",
                           "ToolGroup_text", "Measure", "Clear"};
  const QStringList middle{"ZoomIn", "ZoomOut"};
  const QStringList tail{"BackToLatest", "AutoTrading", "NewOrder"};
  struct Case {
    const char* name;
    bool chart;
    bool arrangements;
    QStringList shown;
    QStringList arrangeButtons;
  };
  // The first case leaves arrangements on yet expects no arrange buttons: they need a chart as
  // well.
  const std::vector<Case> cases{
      {"no chart", false, true, always + middle + tail + QStringList{"Refresh"}, {}},
      {"a detached chart window", true, false,
       always + QStringList{"Interval", "IntervalSeparator"} + middle + tail +
           QStringList{"ChartStyle", "Indicators", "Refresh"},
       {}},
      {"a board panel", true, true,
       always + QStringList{"Interval", "IntervalSeparator"} + middle + QStringList{"Arrangement"} + tail +
           QStringList{"ChartStyle", "Indicators", "Refresh"},
       {"chartToolbarGridArrange", "chartToolbarColumnArrange"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hasChart_ = c.chart;
    host_.arrangements = c.arrangements;
    build();
    EXPECT_EQ(bar_->slots().size(), size_t(ChartToolsBarCore::kSlotCount));
    EXPECT_EQ(shownSlots(), c.shown);
    QStringList arrange;
    for (const char* name : {"chartToolbarGridArrange", "chartToolbarColumnArrange"}) {
      if (button(name)) arrange << name;
    }
    EXPECT_EQ(arrange, c.arrangeButtons);
  }
}

TEST_F(ChartToolsBarCoreTest, ButtonsRunTheirActionsOnlyWithAChart) {
  for (bool chart : {false, true}) {
    SCOPED_TRACE(chart ? "with a chart" : "without");
    hasChart_ = chart;
    host_.calls.clear();
    host_.chart.updateViewport(500, 800);
    // Pans the chart so that Back to latest has something to undo; without this the offset might
    // have no reason to change.
    host_.chart.updatePan(500, 400);
    build();
    const double width = host_.chart.candleWidth();
    const double offset = host_.chart.scrollOffset();
    tap("chartToolbarZoomIn");
    // One check serves both rounds: the width must differ with a chart and must stay the same
    // without one.
    EXPECT_EQ(host_.chart.candleWidth() != width, chart);
    tap("chartToolbarZoomOut");
    tap("chartToolbarBackToLatest");
    EXPECT_EQ(host_.chart.scrollOffset() != offset, chart);
    for (const char* name : {"chartToolbarGridArrange", "chartToolbarColumnArrange", "chartToolbarNewOrder",
                             "chartToolbarRefresh"}) {
      // The arrange buttons are absent without a chart, so they are skipped. New order and refresh
      // are still there, are tapped, and must make no call.
      if (button(name)) tap(name);
    }
    const QStringList expected = chart ? QStringList{"grid", "column", "order", "refresh"} : QStringList{};
    EXPECT_EQ(host_.calls, expected);
  }
}

TEST_F(ChartToolsBarCoreTest, PointerButtonsSetTheModeAndShowIt) {
  build();
  EXPECT_TRUE(looksSelected(button("chartToolbarCrosshair")));
  EXPECT_FALSE(looksSelected(button("chartToolbarMouse")));
  EXPECT_EQ(iconOf(button("chartToolbarCrosshair")), "assets/svg/cross.svg");
  auto* crosshairIcon = qobject_cast<IconWidget*>(button("chartToolbarCrosshair")->content());
  ASSERT_TRUE(crosshairIcon);
  EXPECT_TRUE(crosshairIcon->options().enableShadow);
  EXPECT_EQ(crosshairIcon->options().color->resolve(), QColor(Qt::white));
  tap("chartToolbarMouse");
  EXPECT_EQ(pointerMode_.current(), ChartPointerMode::mouse);
  EXPECT_TRUE(looksSelected(button("chartToolbarMouse")));
  EXPECT_FALSE(looksSelected(button("chartToolbarCrosshair")));
  // Fetched again because the change of mode rebuilds the pointer slots, so the earlier icon may
  // no longer exist.
  crosshairIcon = qobject_cast<IconWidget*>(button("chartToolbarCrosshair")->content());
  EXPECT_FALSE(crosshairIcon->options().enableShadow);
  EXPECT_FALSE(crosshairIcon->options().color) << "its own colour while not selected";
}

// Builds the row's widget just to read its icon, and the unique_ptr deletes it on return. The
// result is the bare file name, or empty for a row without an icon.
QString rowIcon(const AppDropdownItem& item) {
  std::unique_ptr<QWidget> view(item.view());
  auto* icon = view->findChild<IconWidget*>();
  return icon ? icon->assetPath().section('/', -1) : QString();
}

// An interval with an entry shows that entry's label, so "15m" reads "M15" and its row is checked.
// One without an entry, "7m", shows its raw text and checks no row. A data source without rows
// gets neither dropdown nor tooltip, only the text.
TEST_F(ChartToolsBarCoreTest, IntervalPicker) {
  struct Case {
    const char* name;
    const char* source;
    const char* interval;
    QString label;
    int rows;
    QStringList checked;
  };
  for (const Case& c : {Case{"Binance at 15m", "Binance", "15m", "M15", 15, {"M15"}},
                        Case{"an interval of no entry", "Binance", "7m", "7m", 15, {}},
                        Case{"a data source of no row", "Kraken", "15m", "15m", 0, {}}}) {
    SCOPED_TRACE(c.name);
    // Set before build(), so the bar starts out with this source and interval.
    config_->defaultDataSource().set(c.source);
    host_.interval = c.interval;
    host_.calls.clear();
    build();
    EXPECT_EQ(bar_->findChild<TextWidget*>("chartToolbarIntervalLabel")->options().text, c.label);
    AppDropdown* menu = dropdownOf("chartToolbarInterval");
    EXPECT_EQ(button("chartToolbarInterval")->options().tooltip,
              c.rows ? std::optional<QString>("timeframe") : std::nullopt);
    if (!c.rows) {
      EXPECT_EQ(menu, nullptr);
      continue;
    }
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->options().items.size(), size_t(c.rows));
    EXPECT_EQ(menu->options().menuWidth, 140);
    QStringList checked;
    for (const AppDropdownItem& item : menu->options().items) {
      if (rowIcon(item) == "checked.svg") checked << item.text;
    }
    EXPECT_EQ(checked, c.checked);
    menu->options().onChanged(Value("4h"));
    // An empty value is ignored: the two calls leave a single "interval 4h".
    menu->options().onChanged(Value());
    EXPECT_EQ(host_.calls, QStringList{"interval 4h"});
  }
}

TEST_F(ChartToolsBarCoreTest, ChartTypePicker) {
  host_.chartStyle.set(ChartStyle::hollowCandles);
  build();
  EXPECT_EQ(iconOf(button("chartToolbarChartStyle")), "assets/svg/hollow_candles.svg");
  EXPECT_EQ(button("chartToolbarChartStyle")->options().tooltip, "hollowCandles");
  AppDropdown* menu = dropdownOf("chartToolbarChartStyle");
  ASSERT_TRUE(menu);
  QStringList rows;
  for (const AppDropdownItem& item : menu->options().items) rows << item.text + ":" + rowIcon(item);
  EXPECT_EQ(rows, (QStringList{"bars:bars.svg", "candles:candle.svg", "hollowCandles:hollow_candles.svg",
                               "volumeCandles:volume_candles.svg", "line:line.svg",
                               "lineWithMarkers:line_with_markers.svg", "stepLine:step_line.svg", "area:area.svg",
                               "hlcArea:hlc_area.svg", "baseline:base_line.svg"}));
  // The choice goes to the host, which is expected to note it, and the button's icon follows the
  // chart type without another build().
  menu->options().onChanged(Value("area"));
  EXPECT_EQ(host_.calls, QStringList{"style area"});
  EXPECT_EQ(iconOf(button("chartToolbarChartStyle")), "assets/svg/area.svg");
  // A type the toolbar does not offer shows the candle icon.
  host_.chartStyle.set(ChartStyle::renko);
  EXPECT_EQ(iconOf(button("chartToolbarChartStyle")), "assets/svg/candle.svg");
}

TEST_F(ChartToolsBarCoreTest, IndicatorPickerHandsChoicesToTheToggle) {
  CapturedDiagnostics diagnostics;
  build();
  // This bar was built without openIndicators, so the tap can only leave a diagnostic.
  tap("chartToolbarIndicators");
  EXPECT_EQ(diagnostics.count("The indicator window is not available yet"), 1);

  ObservableList<ChartIndicator>* opened = nullptr;
  build({.openIndicators = [&](QWidget* where, ObservableList<ChartIndicator>& list,
                               std::function<void(const ChartIndicatorOption&)> toggle) {
    // The lambda looks up bar_ when it runs, by which time it is the new bar.
    EXPECT_EQ(where, bar_.get());
    opened = &list;
    // Calls the toggle from inside the opener, so the choice reaches the host during the tap
    // itself.
    toggle(*chartIndicatorOptionFor("RSIRenderer"));
  }});
  tap("chartToolbarIndicators");
  // The picker must get the host's own list, not a copy of it; comparing addresses tells the two
  // apart.
  EXPECT_EQ(opened, &host_.indicators);
  EXPECT_EQ(host_.calls, QStringList{"indicator RSI"});
}

TEST_F(ChartToolsBarCoreTest, AutoTradingSwitchSavesTheSettingOnce) {
  ASSERT_TRUE(config_->autoTradingEnabled().current());
  build();
  EXPECT_EQ(iconOf(button("chartToolbarAutoTrading")), "assets/svg/play.svg");
  EXPECT_TRUE(tr(*button("chartToolbarAutoTrading")->options().tooltip).startsWith("Auto trading enabled"));
  // With the file gone, one found after the tap can only have been written because of it.
  QFile::remove(configPath());
  tap("chartToolbarAutoTrading");
  // Delivers what the tap has posted before the setting, the file and the rebuilt button are read.
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(config_->autoTradingEnabled().current());
  QFile saved(configPath());
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().contains("auto_trading_enabled = false\n"));
  EXPECT_EQ(iconOf(button("chartToolbarAutoTrading")), "assets/svg/stop.svg");
  EXPECT_EQ(button("chartToolbarAutoTrading")->options().tooltip, "auto_trading_disabled");
  // The rebuild writes nothing more, and neither does the value it already has.
  QFile::remove(configPath());
  QCoreApplication::sendPostedEvents();
  // The setting is already false, so saving false again must not bring the file back.
  awaitSync(ChartToolbarSettings::current()->updateAutoTradingEnabled(false));
  EXPECT_FALSE(QFileInfo::exists(configPath()));
}

// Compares build counts before and after each change. The armed tool concerns the four groups,
// measure and clear, while the remembered tools concern the groups alone.
TEST_F(ChartToolsBarCoreTest, OnlyTheSlotsThatReadAChangeRebuild) {
  const QStringList tools{"ToolGroup_line", "ToolGroup_fib", "ToolGroup_shape", "ToolGroup_text", "Measure", "Clear"};
  const QStringList pickers{"PointerMouse", "PointerCrosshair", "Interval", "ChartStyle", "Indicators"};
  struct Case {
    const char* name;
    std::function<void(ChartToolsBarCoreTest&)> change;
    QStringList rebuilt;
  };
  // Run in order on one bar: the last case expects no rebuild only because the one before it has
  // already set the mouse mode.
  const std::vector<Case> cases{
      {"the armed tool", [](auto& t) { t.host_.activeToolName.set("Circle"); }, tools},
      {"the remembered tools",
       [](auto& t) { t.host_.lastToolByGroup.update([](ChartToolGroupMap& m) { m["fib"] = "Fib Channel"; }); },
       {"ToolGroup_line", "ToolGroup_fib", "ToolGroup_shape", "ToolGroup_text"}},
      {"the auto-trading setting", [](auto& t) { t.config_->autoTradingEnabled().set(false); }, {"AutoTrading"}},
      {"the chart type", [](auto& t) { t.host_.chartStyle.set(ChartStyle::line); }, {"ChartStyle"}},
      {"the pointer mode", [](auto& t) { t.pointerMode_.set(ChartPointerMode::mouse); }, pickers},
      {"an unchanged pointer mode", [](auto& t) { t.pointerMode_.set(ChartPointerMode::mouse); }, {}},
  };
  build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken afresh for each case, so earlier rebuilds do not count.
    const std::vector<int> before = bar_->buildCounts();
    // No events are processed before the check, so the rebuild has to happen within the change
    // itself.
    c.change(*this);
    EXPECT_EQ(rebuiltSince(before), c.rebuilt);
  }
  const std::vector<int> before = bar_->buildCounts();
  contextChanged_.emit();
  EXPECT_EQ(rebuiltSince(before).size(), size_t(ChartToolsBarCore::kSlotCount)) << "another panel: every slot";
}

TEST_F(ChartToolsBarCoreTest, APointerModeChangeClosesAnOpenPickerMenu) {
  build();
  QCoreApplication::processEvents();
  for (const char* name : {"chartToolbarInterval", "chartToolbarChartStyle"}) {
    SCOPED_TRACE(name);
    AppDropdown* menu = dropdownOf(name);
    ASSERT_TRUE(menu);
    menu->showMenu();
    ASSERT_EQ(AppDropdown::openDropdown(), menu);
    // Flips the mode, because setting the value it already has rebuilds nothing. The first round
    // goes from crosshair to mouse, the second back again.
    pointerMode_.set(pointerMode_.current() == ChartPointerMode::mouse ? ChartPointerMode::crosshair
                                                                       : ChartPointerMode::mouse);
    EXPECT_EQ(AppDropdown::openDropdown(), nullptr);
    // The old pointer is compared but not followed, since the rebuild has replaced its dropdown.
    EXPECT_NE(dropdownOf(name), menu);
  }
}

// A strip narrower than its row: the labels go from the right end, as many
// as needed, so none is cut at the edge; with room again they come back.
TEST_F(ChartToolsBarCoreTest, LabelsGiveWayFromTheRightWhenTheRowIsShort) {
  ChartToolsBarCore& bar = build();
  // The width at which the row fits with its labels; the cases below are measured from it.
  const int full = bar.sizeHint().width();
  // The labels share one object name across slots, so the search has to start from the slot.
  const auto labelOf = [&](const char* slot) {
    return bar.slotNamed(QString::fromLatin1(slot))->findChild<TextWidget*>(QString::fromLatin1(chart_toolbar_parts::kLabelName));
  };
  // From the right end inwards, which is the order in which the labels disappear.
  const char* order[] = {"slotRefresh", "slotNewOrder", "slotAutoTrading"};
  const auto shownLabels = [&] {
    QStringList out;
    for (const char* slot : order) {
      if (TextWidget* label = labelOf(slot); label && label->isVisible()) out << QString::fromLatin1(slot).mid(4);
    }
    return out;
  };
  struct Case {
    int width;
    QStringList shown;
  };
  // One pixel short already costs the Refresh label. The third width lacks that label's width and
  // 10 more, which hiding it alone does not win back, so NewOrder goes too. The label is measured
  // here, before any resize hides it. The last width follows the one with no labels, so it shows
  // them returning.
  const Case cases[] = {{full, {"Refresh", "NewOrder", "AutoTrading"}},
                        {full - 1, {"NewOrder", "AutoTrading"}},
                        {full - 10 - labelOf("slotRefresh")->width(), {"AutoTrading"}},
                        {full / 2, {}},
                        {full + 100, {"Refresh", "NewOrder", "AutoTrading"}}};
  for (const Case& c : cases) {
    bar.resize(c.width, ChartToolsBarCore::kHeight);
    // The new width takes effect on the labels once pending events have been handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownLabels(), c.shown) << c.width;
    EXPECT_EQ(bar.sizeHint().width(), full) << "the strip still asks for its whole row";
    for (const char* slot : order) {
      TextWidget* label = labelOf(slot);
      if (!label->isVisible()) continue;
      // The label's right edge, in the strip's coordinates, may touch the strip's edge but not
      // pass it.
      EXPECT_LE(label->mapTo(&bar, QPoint(label->width(), 0)).x(), c.width) << slot << " cut at " << c.width;
    }
  }
}

// Where even the bare buttons do not fit, a wheel turned over the strip
// brings the rest of the row in, and no further than its end.
TEST_F(ChartToolsBarCoreTest, AWheelMovesAShortStripSideways) {
  ChartToolsBarCore& bar = build();
  bar.resize(400, ChartToolsBarCore::kHeight);
  QCoreApplication::processEvents();
  auto* scroll = bar.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QWidget* refresh = button("chartToolbarRefresh");
  // Measured anew on each call, since scrolling moves the button within the strip.
  const auto refreshRight = [&] { return refresh->mapTo(&bar, QPoint(refresh->width(), 0)).x(); };
  EXPECT_GT(refreshRight(), 400);
  // A purely vertical turn: the horizontal delta is 0. At 120 units a notch, -12000 is 100
  // notches, far more than the row needs, so the scroll bar must stop at its maximum.
  QWheelEvent wheel(QPointF(10, 10), bar.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -12000), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // Sent to the viewport, the widget over which a scroll area receives its wheel events.
  QCoreApplication::sendEvent(scroll->viewport(), &wheel);
  EXPECT_EQ(scroll->horizontalScrollBar()->value(), scroll->horizontalScrollBar()->maximum());
  EXPECT_LE(refreshRight(), 400);
}

TEST_F(ChartToolsBarCoreTest, GoldenWithAChart) {
  // An armed tool puts a selected button in the picture.
  host_.activeToolName.set("Trend Line");
  build();
  // Sized to the full row, so that no label is hidden.
  bar_->resize(bar_->sizeHint().width(), ChartToolsBarCore::kHeight);
  QCoreApplication::processEvents();
  QImage picture(bar_->size(), QImage::Format_ARGB32);
  // Only the children are rendered, without the strip's own background, so the picture needs an
  // opaque ground of its own.
  picture.fill(QColor::fromRgba(0xFF141414));
  bar_->render(&picture, {}, {}, QWidget::DrawChildren);
  EXPECT_TRUE(testing::matchesGoldenIn(picture, "kit/components/golden", "chart_tools_bar_with_chart_en"));
}

}  // namespace
}  // namespace kw
