#include "kit/components/chart/tools_bar/chart_drawing_tool_menu.h"

#include "chart_tools_bar_test_host.h"
#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "kit/components/chart/tools_bar/chart_tool_more_button.h"
#include "kit/components/chart/tools_bar/chart_toolbar_slot.h"
#include "kit/widgets/menus/app_dropdown_menu.h"
#include "support/scoped_locale.h"

#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <typeinfo>

namespace kw {
namespace {

using test::buttonNamed;
using test::iconOf;
using test::looksSelected;

TEST(ChartDrawingToolMetas, TwentyEightToolsInOrder) {
  test::ScopedLocale english(kLocaleEnUs);
  const ChartDrawingToolMetas metas = buildChartDrawingToolMetas();
  QStringList keys;
  for (const auto& [key, meta] : metas) {
    keys << key;
    // A label that equals its key counts as untranslated here, so the two must differ.
    EXPECT_NE(tr(meta.labelKey), meta.labelKey) << key.toStdString();
  }
  EXPECT_EQ(keys, (QStringList{"Trend Line", "Ray Line", "Horizontal Line", "Horizontal Ray", "Vertical Line",
                               "Cross Line", "Trend Angle", "Fib Retracement", "Fib Channel", "Trend-Based Fib",
                               "Fib Time Zone", "Extended Line", "Parallel Channel", "Pitchfork", "Brush",
                               "Highlighter", "Arrow Marker", "Arrow Mark Up", "Arrow Mark Down", "Rectangle",
                               "Triangle", "Circle", "Measure", "Text", "Price Note", "Note", "Regression Trend",
                               "Remove Objects"}));
  DrawingController drawings;
  struct Case {
    const char* key;
    const std::type_info& type;
    const char* icon;
    const char* english;
  };
  for (const Case& c : {Case{"Trend Line", typeid(LineTool), "assets/svg/trend_line.svg", "Trend line"},
                        Case{"Fib Retracement", typeid(FibRetracementTool), "assets/svg/fib_retacement.svg",
                             "Fib retracement"},
                        Case{"Trend-Based Fib", typeid(TrendBasedFibExtensionTool),
                             "assets/svg/trend_based_fib_extension.svg", "Trend-based fib"},
                        Case{"Measure", typeid(MeasureTool), "assets/svg/measure.svg", "Measure"},
                        Case{"Remove Objects", typeid(RemoveObjectsTool), "assets/svg/remove.svg", "Remove objects"}}) {
    const ChartDrawingToolMeta& meta = metas.at(c.key);
    const std::shared_ptr<BaseTool> tool = meta.createTool(drawings);
    // typeid on a reference to a polymorphic object gives its dynamic type, so this names the
    // concrete tool and not BaseTool.
    const BaseTool& made = *tool;
    EXPECT_EQ(typeid(made), c.type) << c.key;
    // The first tool is still held by `tool`, so the second cannot reuse its address and the
    // comparison means something.
    EXPECT_NE(tool, meta.createTool(drawings)) << "a fresh tool each time";
    EXPECT_EQ(meta.iconAsset, c.icon);
    EXPECT_EQ(tr(meta.labelKey), c.english);
  }
  // Every grouped tool has a meta; measure and clear stand alone.
  for (const ChartDrawingToolGroup& group : chartDrawingToolGroups()) {
    for (const QString& key : group.tools) EXPECT_TRUE(metas.contains(key)) << key.toStdString();
    EXPECT_FALSE(group.tools.contains(kMeasureToolKey) || group.tools.contains(kRemoveObjectsToolKey));
  }
}

// The drawing part of a strip: the four groups, measure and clear, each in
// its own slot, over one stand-in host (or none).
class ChartDrawingToolMenuTest : public ::testing::Test {
 public:
  void SetUp() override { build(); }

  // Can be called again after hasChart_ changes: the new strip replaces the old one, and its slots
  // are built from the state at that moment.
  void build() {
    strip_ = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(strip_.get());
    // Reads hasChart_ and host_ when it is called, not when it is made, since it captures only the
    // fixture.
    const auto resolver = [this]() -> std::optional<ChartToolsBarContext> {
      if (!hasChart_) return std::nullopt;
      return host_.context();
    };
    // Shared among the slot builders, which each hold a copy of the pointer, so the table lives as
    // long as any of them.
    const auto metas = std::make_shared<const ChartDrawingToolMetas>(buildChartDrawingToolMetas());
    for (const ChartDrawingToolGroup& group : chartDrawingToolGroups()) {
      // The layout sits on strip_, so a slot added to it becomes a child of the strip and is
      // deleted with it.
      layout->addWidget(new ChartToolbarSlot(
          "slot_" + group.key, resolver,
          [group, metas](const auto& context, ChartToolbarSlot& slot) {
            return ChartDrawingToolMenu::buildToolGroup(context, slot, group.key, group.tools, metas);
          },
          nullptr));
    }
    layout->addWidget(new ChartToolbarSlot(
        "slot_measure", resolver,
        [metas](const auto& context, ChartToolbarSlot& slot) {
          return ChartDrawingToolMenu::buildMeasureButton(context, slot, metas);
        },
        nullptr));
    layout->addWidget(new ChartToolbarSlot(
        "slot_clear", resolver,
        [metas](const auto& context, ChartToolbarSlot& slot) {
          return ChartDrawingToolMenu::buildClearButton(context, slot, metas);
        },
        nullptr));
    strip_->resize(600, 40);
    strip_->show();
  }

  ButtonWidget* button(const QString& name) { return buttonNamed(*strip_, name); }
  void tap(const QString& name) {
    ButtonWidget* b = button(name);
    ASSERT_TRUE(b) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }
  // Calls the flyout's change callback directly, with no menu open. That also lets a test pass a
  // key that no row offers, such as "Lasso".
  void choose(const QString& group, const QString& tool) {
    auto* more = button("chartToolGroupMore_" + group)->findChild<ChartToolMoreButton*>();
    ASSERT_TRUE(more);
    more->dropdown()->options().onChanged(Value(tool));
  }
  // "line:Trend Line" for each group, with a "*" on a selected one.
  QStringList groups() {
    QStringList out;
    for (const ChartDrawingToolGroup& group : chartDrawingToolGroups()) {
      ButtonWidget* main = button("chartToolGroup_" + group.key);
      // Cuts the icon path down to its bare name: "assets/svg/pitchfork.svg" becomes
      // "pitchfork.svg", then "pitchfork", so a selected line group reads "line:pitchfork*".
      out << group.key + ":" + iconOf(main).section('/', -1).section('.', 0, 0) + (looksSelected(main) ? "*" : "");
    }
    return out;
  }
  // Empty when no tool is armed. The name text depends on the compiler, so it is only ever
  // compared with typeOf(), which gets its text the same way.
  QString armedType() const {
    const auto& tool = host_.chart.currentTool();
    if (!tool) return QString();
    const BaseTool& armed = *tool;
    return QString(typeid(armed).name());
  }
  template <class T>
  static QString typeOf() {
    return typeid(T).name();
  }

  // Declared before strip_, so the strip is destroyed first and its slots do not outlive the host
  // that their resolver reads.
  test::StandInChartHost host_;
  bool hasChart_ = true;
  std::unique_ptr<QWidget> strip_;
};

TEST_F(ChartDrawingToolMenuTest, FreshChartShowsEachGroupsFirstTool) {
  EXPECT_EQ(groups(), (QStringList{"line:trend_line", "fib:fib_retacement", "shape:brush", "text:text"}));
  EXPECT_FALSE(looksSelected(button("chartToolMeasure")));
  EXPECT_EQ(button("chartToolGroup_fib")->options().tooltip, "drawing_fib_retracement");
  EXPECT_EQ(button("chartToolGroupMore_line")->options().tooltip, "more_label");
  // Eleven rows in the line flyout; the press test below relies on this count to find the last
  // one.
  EXPECT_EQ(button("chartToolGroupMore_line")->findChild<ChartToolMoreButton*>()->dropdown()->options().items.size(),
            11u);
}

// The steps share one fixture and each starts from what the one before left, so they cannot be
// reordered or dropped singly. After the pitchfork is disarmed, for instance, later steps still
// expect "line:pitchfork" without the star.
TEST_F(ChartDrawingToolMenuTest, ArmDisarmAndRemember) {
  struct Step {
    const char* what;
    std::function<void(ChartDrawingToolMenuTest&)> act;
    QString active;
    QString armed;
    QStringList groups;
  };
  // Serves both as "no active name" and as "no armed type", since an empty QString is what
  // armedType() returns without a tool.
  const QString none;
  const std::vector<Step> steps{
      {"pitchfork from the line flyout", [](auto& t) { t.choose("line", "Pitchfork"); }, "Pitchfork",
       typeOf<PitchforkTool>(), {"line:pitchfork*", "fib:fib_retacement", "shape:brush", "text:text"}},
      {"its main button disarms, the pitchfork stays shown", [](auto& t) { t.tap("chartToolGroup_line"); }, none,
       none, {"line:pitchfork", "fib:fib_retacement", "shape:brush", "text:text"}},
      {"rectangle from the shapes", [](auto& t) { t.choose("shape", "Rectangle"); }, "Rectangle",
       typeOf<RectangleTool>(), {"line:pitchfork", "fib:fib_retacement", "shape:rectangle*", "text:text"}},
      {"fib channel replaces it; shapes keep the rectangle", [](auto& t) { t.choose("fib", "Fib Channel"); },
       "Fib Channel", typeOf<FibChannelTool>(), {"line:pitchfork", "fib:fib_channel*", "shape:rectangle", "text:text"}},
      {"measure leaves the groups unselected", [](auto& t) { t.tap("chartToolMeasure"); }, "Measure",
       typeOf<MeasureTool>(), {"line:pitchfork", "fib:fib_channel", "shape:rectangle", "text:text"}},
      {"measure again disarms", [](auto& t) { t.tap("chartToolMeasure"); }, none, none,
       {"line:pitchfork", "fib:fib_channel", "shape:rectangle", "text:text"}},
      {"the text group's main button arms its shown tool", [](auto& t) { t.tap("chartToolGroup_text"); }, "Text",
       typeOf<TextTool>(), {"line:pitchfork", "fib:fib_channel", "shape:rectangle", "text:text*"}},
      {"an unknown key changes nothing", [](auto& t) { t.choose("text", "Lasso"); }, "Text", typeOf<TextTool>(),
       {"line:pitchfork", "fib:fib_channel", "shape:rectangle", "text:text*"}},
      {"the chart finishes the drawing and its host clears the name",
       [](auto& t) {
         // The chart holds the armed tool and the host holds the name, so both have to be cleared
         // for this step to expect none in either.
         t.host_.chart.setTool(nullptr);
         t.host_.activeToolName.set(QString());
       },
       none, none, {"line:pitchfork", "fib:fib_channel", "shape:rectangle", "text:text"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(*this);
    EXPECT_EQ(host_.activeToolName.current(), step.active);
    EXPECT_EQ(armedType(), step.armed);
    EXPECT_EQ(groups(), step.groups);
    // Measure belongs to no group, so groups() cannot show its state and it is checked on its own
    // after each step.
    EXPECT_EQ(looksSelected(button("chartToolMeasure")), step.active == kMeasureToolKey);
  }
  // What is left of the whole run: "Text" came from a main button rather than a flyout, while
  // Measure and the unknown "Lasso" added or replaced nothing.
  EXPECT_EQ(host_.lastToolByGroup.current(),
            (ChartToolGroupMap{{"line", "Pitchfork"}, {"shape", "Rectangle"}, {"fib", "Fib Channel"}, {"text", "Text"}}));
}

// Takes the path a user takes, with real presses on the flyout and its row, where choose() goes
// straight to the callback.
TEST_F(ChartDrawingToolMenuTest, APressOnAFlyoutRowArmsItsTool) {
  // Handles pending events, layout requests among them, before clicks are aimed at fixed points.
  QCoreApplication::processEvents();
  auto* more = button("chartToolGroupMore_line")->findChild<ChartToolMoreButton*>();
  ASSERT_TRUE(more);
  QTest::mouseClick(more->dropdown(), Qt::LeftButton, {}, QPoint(5, 10));
  ASSERT_TRUE(more->isMenuOpen());
  ASSERT_EQ(more->dropdown()->menu()->rows().size(), 11u);
  // Index 10 is the last of the eleven rows, the pitchfork.
  QTest::mouseClick(more->dropdown()->menu()->rows()[10], Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(host_.activeToolName.current(), "Pitchfork");
  EXPECT_EQ(armedType(), typeOf<PitchforkTool>());
  // The press must also close the menu, leaving no dropdown open.
  EXPECT_EQ(AppDropdown::openDropdown(), nullptr);
  EXPECT_EQ(groups().front(), "line:pitchfork*");
}

// Choosing from the flyout never toggles: the second "Brush" arms another brush, and only the main
// button's tap at the end disarms it.
TEST_F(ChartDrawingToolMenuTest, ChoosingTheArmedToolAgainArmsAFreshOne) {
  choose("shape", "Brush");
  // Holding the first tool keeps it alive, so a new one cannot appear at the same address and pass
  // for it.
  const std::shared_ptr<BaseTool> first = host_.chart.currentTool();
  choose("shape", "Brush");
  EXPECT_NE(host_.chart.currentTool(), first);
  EXPECT_EQ(host_.activeToolName.current(), "Brush");
  tap("chartToolGroup_shape");
  EXPECT_EQ(host_.chart.currentTool(), nullptr);
}

TEST_F(ChartDrawingToolMenuTest, ClearRemovesThisChartsDrawingsAndDisarms) {
  test::StandInChartHost other;
  // A drawing on a second host shows that clearing reaches only the chart the strip belongs to:
  // two drawings go here, one stays there.
  other.drawings.addObject(std::make_shared<test::BlankDrawing>());
  host_.drawings.addObject(std::make_shared<test::BlankDrawing>());
  host_.drawings.addObject(std::make_shared<test::BlankDrawing>());
  choose("line", "Ray Line");
  tap("chartToolClear");
  EXPECT_TRUE(host_.drawings.objects().empty());
  EXPECT_EQ(other.drawings.objects().size(), 1u);
  EXPECT_EQ(host_.chart.currentTool(), nullptr);
  EXPECT_EQ(host_.activeToolName.current(), "");
  // Clearing disarms the tool but leaves the group's memory, so the line button can still offer
  // the ray.
  EXPECT_EQ(host_.lastToolByGroup.current().at("line"), "Ray Line");
  // Only an armed "Remove Objects" gives the clear button its look.
  host_.activeToolName.set(kRemoveObjectsToolKey);
  // The name was set by hand because a tap on clear leaves it empty. The colour is in ARGB order:
  // FF is full opacity, 303030 the grey.
  EXPECT_EQ(button("chartToolClear")->options().backgroundColor->resolve(), QColor::fromRgba(0xFF303030));
}

TEST_F(ChartDrawingToolMenuTest, WithoutAChartTapsDoNothing) {
  hasChart_ = false;
  // SetUp has already built a strip with a chart, so it is built anew once the flag is off.
  build();
  // Gives the clear button something it could remove, so that the count of 1 at the end proves it
  // did nothing.
  host_.drawings.addObject(std::make_shared<test::BlankDrawing>());
  // With no host to ask, each group falls back to the same tool it shows on a fresh chart.
  EXPECT_EQ(groups(), (QStringList{"line:trend_line", "fib:fib_retacement", "shape:brush", "text:text"}));
  for (const char* name : {"chartToolGroup_line", "chartToolMeasure", "chartToolClear"}) tap(name);
  choose("fib", "Fib Channel");
  EXPECT_EQ(host_.chart.currentTool(), nullptr);
  EXPECT_EQ(host_.activeToolName.current(), "");
  EXPECT_TRUE(host_.lastToolByGroup.current().empty());
  EXPECT_EQ(host_.drawings.objects().size(), 1u);
}

}  // namespace
}  // namespace kw
